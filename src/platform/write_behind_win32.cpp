// The writer thread under the Win32 file stream (see the header). Two slots
// are enough: while the thread writes one, Write fills the other; a third
// would only hold more memory, as the disk is the slower side whenever both
// are full.
#include "platform/write_behind_win32.h"

#include <cstring>
#include <new>

WriteBehind::~WriteBehind() {
  Drop();
  if (!thread_) return;
  AcquireSRWLockExclusive(&lock_);
  stop_ = true;
  WakeAllConditionVariable(&changed_);
  ReleaseSRWLockExclusive(&lock_);
  WaitForSingleObject(thread_.Get(), INFINITE);
}

void WriteBehind::Attach(WriteFunction write, void* target) {
  AcquireSRWLockExclusive(&lock_);
  write_ = write;
  target_ = target;
  ReleaseSRWLockExclusive(&lock_);
}

DWORD WINAPI WriteBehind::ThreadMain(void* self) {
  static_cast<WriteBehind*>(self)->Run();
  return 0;
}

void WriteBehind::Run() {
  AcquireSRWLockExclusive(&lock_);
  for (;;) {
    while (!stop_ && (failed_ || !slots_[next_].queued)) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    if (stop_) break;
    Slot& slot = slots_[next_];
    writing_ = true;
    ReleaseSRWLockExclusive(&lock_);
    const bool written = write_(target_, slot.bytes.get(), slot.size);
    const DWORD error = written ? 0 : GetLastError();
    AcquireSRWLockExclusive(&lock_);
    writing_ = false;
    if (written) {
      slot.queued = false;
      slot.size = 0;
      next_ = 1 - next_;
    } else {
      failed_ = true;
      failedError_ = error;
    }
    WakeAllConditionVariable(&changed_);
  }
  ReleaseSRWLockExclusive(&lock_);
}

bool WriteBehind::Start() {
  started_ = true;
  for (Slot& slot : slots_) {
    slot.bytes.reset(new (std::nothrow) unsigned char[kSlotBytes]);
    if (!slot.bytes) return false;
  }
  // The thread needs little stack: it only calls the write function.
  thread_.Reset(CreateThread(nullptr, 64 * 1024, ThreadMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  return thread_.IsValid();
}

void WriteBehind::QueueFilling() {
  Slot& slot = slots_[filling_];
  if (slot.size == 0) return;
  slot.queued = true;
  // The other slot, when queued too, was queued first and goes first.
  if (!slots_[1 - filling_].queued) next_ = filling_;
  filling_ = 1 - filling_;
  WakeAllConditionVariable(&changed_);
}

void WriteBehind::WaitIdle() {
  while (!failed_ && (slots_[0].queued || slots_[1].queued)) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
}

bool WriteBehind::RetryFailed() {
  Slot& slot = slots_[next_];
  const bool written = write_(target_, slot.bytes.get(), slot.size);
  const DWORD error = written ? 0 : GetLastError();
  AcquireSRWLockExclusive(&lock_);
  if (written) {
    slot.queued = false;
    slot.size = 0;
    next_ = 1 - next_;
    failed_ = false;
    WakeAllConditionVariable(&changed_);
  } else {
    failedError_ = error;
  }
  ReleaseSRWLockExclusive(&lock_);
  SetLastError(error);
  return written;
}

bool WriteBehind::Settle() {
  AcquireSRWLockExclusive(&lock_);
  QueueFilling();
  for (;;) {
    WaitIdle();
    if (!failed_) break;
    ReleaseSRWLockExclusive(&lock_);
    if (!RetryFailed()) return false;
    AcquireSRWLockExclusive(&lock_);
  }
  ReleaseSRWLockExclusive(&lock_);
  return true;
}

bool WriteBehind::Write(const void* data, uint32_t count) {
  if (count == 0) return true;
  if (!started_ && !Start()) noThread_ = true;
  if (noThread_ || count > kSlotBytes) return Settle() && write_(target_, data, count);
  AcquireSRWLockExclusive(&lock_);
  for (;;) {
    if (failed_) {
      ReleaseSRWLockExclusive(&lock_);
      if (!RetryFailed()) return false;  // nothing of this block was taken
      AcquireSRWLockExclusive(&lock_);
      continue;
    }
    Slot& slot = slots_[filling_];
    if (slot.queued) {  // the thread still writes it
      SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
      continue;
    }
    // A block goes whole into one slot, so that it is taken all or not at all.
    if (slot.size + count > kSlotBytes) {
      QueueFilling();
      continue;
    }
    std::memcpy(slot.bytes.get() + slot.size, data, count);
    slot.size += count;
    if (slot.size == kSlotBytes) QueueFilling();
    break;
  }
  ReleaseSRWLockExclusive(&lock_);
  return true;
}

bool WriteBehind::Finish() { return Settle(); }

void WriteBehind::Drop() {
  AcquireSRWLockExclusive(&lock_);
  while (writing_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
  for (Slot& slot : slots_) {
    slot.queued = false;
    slot.size = 0;
  }
  failed_ = false;
  ReleaseSRWLockExclusive(&lock_);
}
