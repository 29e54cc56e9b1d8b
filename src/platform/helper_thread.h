// One more thread for work the caller shares with it, and the lock and the
// condition the two meet at. The thread is always waited for: Join, or the
// destructor, returns only once its body has returned, so nothing it uses
// can go away under it on any way out of the caller (error, stop, exception).
#pragma once

class HelperThread {
 public:
  HelperThread();
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Runs body(context) on a new thread; what it returns is not looked at
  // (the type is the one Windows calls). False when the system gave none
  // (the caller then does the work alone) or one is running already.
  bool Start(unsigned long (*body)(void*), void* context);
  // Waits for the body to return; at once when no thread runs.
  void Join();
  bool Running() const;

  void Lock();
  void Unlock();
  // With the lock held: gives it up until WakeAll (or a spurious wake-up, so
  // callers test their condition in a loop) and takes it again.
  void Wait();
  void WakeAll();

 private:
  // On Windows the thread's handle, a slim lock and a condition variable,
  // each the size of a pointer, kept here so that the stub allocates
  // nothing for them; the native build points the first at its own.
  void* parts_[3] = {};
};
