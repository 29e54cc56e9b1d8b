// The helper thread on Windows: CreateThread, and a slim reader/writer lock
// with a condition variable, which wait in the process (under Wine on a
// futex) instead of a round trip to the kernel's objects for every hand-over.
#include "platform/helper_thread.h"

#include <windows.h>

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "the lock and the condition fit their places");

namespace {

// The lock and the condition start as all zeros (SRWLOCK_INIT,
// CONDITION_VARIABLE_INIT), as the places do.
PSRWLOCK LockOf(void** parts) { return reinterpret_cast<PSRWLOCK>(&parts[1]); }
PCONDITION_VARIABLE ConditionOf(void** parts) { return reinterpret_cast<PCONDITION_VARIABLE>(&parts[2]); }

}  // namespace

HelperThread::HelperThread() = default;

HelperThread::~HelperThread() { Join(); }

bool HelperThread::Start(unsigned long (*body)(void*), void* context) {
  if (parts_[0] != nullptr) return false;
  // The body needs little stack: reserve 64 KB, not the image's default.
  parts_[0] = ::CreateThread(nullptr, 64 * 1024, body, context, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  return parts_[0] != nullptr;
}

void HelperThread::Join() {
  if (parts_[0] == nullptr) return;
  ::WaitForSingleObject(parts_[0], INFINITE);
  ::CloseHandle(parts_[0]);
  parts_[0] = nullptr;
}

bool HelperThread::Running() const { return parts_[0] != nullptr; }

void HelperThread::Lock() { ::AcquireSRWLockExclusive(LockOf(parts_)); }

void HelperThread::Unlock() { ::ReleaseSRWLockExclusive(LockOf(parts_)); }

void HelperThread::Wait() { ::SleepConditionVariableSRW(ConditionOf(parts_), LockOf(parts_), INFINITE, 0); }

void HelperThread::WakeAll() { ::WakeAllConditionVariable(ConditionOf(parts_)); }
