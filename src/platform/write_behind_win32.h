// WriteBehind: the blocks of one file handed to a thread of their own, so
// that the decoder goes on with the next block while the system writes the
// last one. Blocks are copied into one of two slots and written in the order
// they came, each with one call. One object serves one file at a time
// (Attach, Detach), and its thread stays for the next file: starting a
// thread for each file would cost more than it saves on most of them.
//
// Nothing is lost: a block whose write failed stays queued, and the thread
// writes nothing after it. The failure surfaces at the next Write, which
// writes the failed block again itself before it takes its own (and takes
// nothing when that fails too, so the caller may pass the same block again),
// or at Finish. The owner calls Finish before anything else it does with the
// file, and Drop before it removes the file.
//
// Nothing uses it yet: under Win32FileSystem it made no run faster, even
// with a core idle, and cost memory (see docs/performance.md). It is kept,
// with its tests, for an output path that writes several members at once.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "platform/win_handles.h"

class WriteBehind {
 public:
  // Writes count bytes of data to target as one block; true when all were
  // written, false with the thread's last error set otherwise.
  using WriteFunction = bool (*)(void* target, const void* data, uint32_t count);

  static constexpr uint32_t kSlotBytes = 256 * 1024;

  WriteBehind() = default;
  // Drops what is still queued (see Drop) and ends the thread.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The file the next blocks go to; the one before must be finished or
  // dropped.
  void Attach(WriteFunction write, void* target);
  // Takes a copy of the whole block, or nothing: false when an earlier
  // block failed and failed again when written once more here (the last
  // error is that write's). A block larger than a slot, and every block when
  // no thread could be started, is written here once the queue is empty.
  bool Write(const void* data, uint32_t count);
  // Waits until every block taken is written; false (the last error that of
  // the write) when one failed. The failed block stays queued.
  bool Finish();
  // Forgets every queued block; waits only for a write in progress.
  void Drop();

 private:
  struct Slot {
    std::unique_ptr<unsigned char[]> bytes;
    uint32_t size = 0;
    bool queued = false;  // handed to the thread (being written or waiting)
  };

  static DWORD WINAPI ThreadMain(void* self);
  void Run();
  bool Start();
  // Under the lock: queues the slot being filled when it holds anything.
  void QueueFilling();
  // Under the lock: waits until the thread has nothing left, or failed.
  void WaitIdle();
  // Writes the failed block here; false when it fails again. Called with the
  // lock released, while the thread waits.
  bool RetryFailed();
  // Queues what is being filled, waits, and writes a failed block again.
  bool Settle();

  WriteFunction write_ = nullptr;
  void* target_ = nullptr;
  Slot slots_[2];
  int filling_ = 0;     // the slot Write copies into
  int next_ = 0;        // the slot the thread writes next (the older queued one)
  bool writing_ = false;  // the thread holds slots_[next_] outside the lock
  bool failed_ = false;   // slots_[next_] failed; the thread waits
  bool stop_ = false;
  bool started_ = false;
  bool noThread_ = false;  // the thread could not be started: write here
  DWORD failedError_ = 0;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  UniqueKernelHandle thread_;
};
