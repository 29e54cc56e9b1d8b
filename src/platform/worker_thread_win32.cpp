// The worker thread on Win32: a slim lock and a condition variable carry a
// job over and its end back. Not events: under Wine every event call is a
// round trip to its server, several per member, while these wait on the
// address itself.
#include "platform/worker_thread.h"

#include "platform/win_handles.h"

struct WorkerThread::State {
  UniqueKernelHandle thread;
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
  Job job = nullptr;
  void* context = nullptr;
  bool posted = false;  // a job waits for the thread
  bool ended = false;   // the job posted last has ended
  bool quit = false;

  static DWORD WINAPI Run(void* self) {
    State& s = *static_cast<State*>(self);
    for (;;) {
      AcquireSRWLockExclusive(&s.lock);
      while (!s.posted && !s.quit) SleepConditionVariableSRW(&s.changed, &s.lock, INFINITE, 0);
      const bool run = s.posted;
      s.posted = false;
      ReleaseSRWLockExclusive(&s.lock);
      if (!run) return 0;
      s.job(s.context);
      AcquireSRWLockExclusive(&s.lock);
      // A job posted while this one ran is the one the owner waits for.
      s.ended = !s.posted;
      ReleaseSRWLockExclusive(&s.lock);
      WakeAllConditionVariable(&s.changed);
    }
  }
};

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() {
  if (!state || !state->thread) return;
  AcquireSRWLockExclusive(&state->lock);
  state->quit = true;
  ReleaseSRWLockExclusive(&state->lock);
  WakeAllConditionVariable(&state->changed);
  WaitForSingleObject(state->thread.Get(), INFINITE);
}

bool WorkerThread::Start() {
  state.reset(new (std::nothrow) State);
  if (!state) return false;
  // The decoder's locals are small: 64 KB of stack is plenty.
  state->thread.Reset(CreateThread(nullptr, 64 * 1024, &State::Run, state.get(),
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  return static_cast<bool>(state->thread);
}

void WorkerThread::Post(Job job, void* context) {
  AcquireSRWLockExclusive(&state->lock);
  state->job = job;
  state->context = context;
  state->posted = true;
  state->ended = false;
  ReleaseSRWLockExclusive(&state->lock);
  WakeAllConditionVariable(&state->changed);
}

bool WorkerThread::WaitFor(unsigned milliseconds) {
  AcquireSRWLockExclusive(&state->lock);
  // One timed sleep: a caller that is woken early asks again.
  if (!state->ended) SleepConditionVariableSRW(&state->changed, &state->lock, milliseconds, 0);
  const bool ended = state->ended;
  ReleaseSRWLockExclusive(&state->lock);
  return ended;
}
