// A second thread that runs one job at a time for its owner: the owner posts
// a job, goes on with its own work, and waits for the job's end before it
// touches what the job touched. The thread is made once and kept, since
// making one per job costs more than a small job under Wine. The owner's
// destructor waits for a job under way and ends the thread, so no thread
// outlives its owner, an abort's unwinding included.
//
// Two versions: Win32 threads and events in the stub (no C++ thread library
// there), std::thread in the native build, where the tests and fuzzers run
// the same jobs on a real second thread.
#pragma once
#include <memory>

class WorkerThread {
 public:
  using Job = void (*)(void* context);

  WorkerThread();
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Makes the thread; false when the system would not (nothing may be
  // posted then).
  bool Start();
  // Hands the thread a job. One posted before and not yet begun runs once
  // only (the owner's job must see that it has nothing left to do).
  void Post(Job job, void* context);
  // Waits up to milliseconds for the job posted last; true once it has
  // ended (false also when woken sooner: ask again).
  bool WaitFor(unsigned milliseconds);

 private:
  struct State;
  std::unique_ptr<State> state;
};
