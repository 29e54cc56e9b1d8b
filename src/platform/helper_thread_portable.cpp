// The helper thread of the native build, from the C++ library, so that the
// tests under the sanitizers run the same sharing as the stub.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/helper_thread.h"

namespace {

struct Parts {
  std::thread thread;
  std::mutex lock;
  std::condition_variable condition;
};

Parts& PartsOf(void* const* parts) { return *static_cast<Parts*>(parts[0]); }

}  // namespace

HelperThread::HelperThread() { parts_[0] = new Parts; }

HelperThread::~HelperThread() {
  Join();
  delete &PartsOf(parts_);
}

bool HelperThread::Start(unsigned long (*body)(void*), void* context) {
  if (PartsOf(parts_).thread.joinable()) return false;
  PartsOf(parts_).thread = std::thread(body, context);
  return true;
}

void HelperThread::Join() {
  if (PartsOf(parts_).thread.joinable()) PartsOf(parts_).thread.join();
}

bool HelperThread::Running() const { return PartsOf(parts_).thread.joinable(); }

void HelperThread::Lock() { PartsOf(parts_).lock.lock(); }

void HelperThread::Unlock() { PartsOf(parts_).lock.unlock(); }

void HelperThread::Wait() {
  // The caller holds the lock: adopt it for the wait and hand it back held.
  std::unique_lock<std::mutex> held(PartsOf(parts_).lock, std::adopt_lock);
  PartsOf(parts_).condition.wait(held);
  held.release();
}

void HelperThread::WakeAll() { PartsOf(parts_).condition.notify_all(); }
