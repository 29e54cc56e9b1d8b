// The worker thread on Win32: two auto-reset events carry a job over and its
// end back.
#include "platform/worker_thread.h"

#include "platform/win_handles.h"

struct WorkerThread::State {
  UniqueKernelHandle thread;
  UniqueKernelHandle jobPosted{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  UniqueKernelHandle jobEnded{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  Job job = nullptr;  // null with jobPosted set: the thread ends
  void* context = nullptr;

  static DWORD WINAPI Run(void* self) {
    State& s = *static_cast<State*>(self);
    for (;;) {
      WaitForSingleObject(s.jobPosted.Get(), INFINITE);
      if (!s.job) return 0;
      s.job(s.context);
      SetEvent(s.jobEnded.Get());
    }
  }
};

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() {
  if (!state || !state->thread) return;
  state->job = nullptr;
  SetEvent(state->jobPosted.Get());
  WaitForSingleObject(state->thread.Get(), INFINITE);
}

bool WorkerThread::Start() {
  state.reset(new (std::nothrow) State);
  if (!state || !state->jobPosted || !state->jobEnded) return false;
  // The decoder's locals are small: 64 KB of stack is plenty.
  state->thread.Reset(CreateThread(nullptr, 64 * 1024, &State::Run, state.get(),
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  return static_cast<bool>(state->thread);
}

void WorkerThread::Post(Job job, void* context) {
  state->job = job;
  state->context = context;
  SetEvent(state->jobPosted.Get());
}

bool WorkerThread::WaitFor(unsigned milliseconds) {
  return WaitForSingleObject(state->jobEnded.Get(), milliseconds) == WAIT_OBJECT_0;
}
