// The worker thread of the native build: std::thread, a mutex and a
// condition variable, so that the sanitizers see the hand-over.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/worker_thread.h"

struct WorkerThread::State {
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  Job job = nullptr;
  void* context = nullptr;
  bool posted = false;  // a job waits for the thread
  bool ended = false;   // the job posted last has ended
  bool quit = false;

  void Run() {
    for (;;) {
      Job next;
      void* argument;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return posted || quit; });
        if (!posted) return;
        posted = false;
        next = job;
        argument = context;
      }
      next(argument);
      {
        const std::lock_guard<std::mutex> hold(lock);
        // A job posted while this one ran is the one the owner waits for.
        ended = !posted;
      }
      changed.notify_all();
    }
  }
};

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() {
  if (!state || !state->thread.joinable()) return;
  {
    const std::lock_guard<std::mutex> hold(state->lock);
    state->quit = true;
  }
  state->changed.notify_all();
  state->thread.join();
}

bool WorkerThread::Start() {
  state.reset(new (std::nothrow) State);
  if (!state) return false;
  try {
    state->thread = std::thread([s = state.get()] { s->Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void WorkerThread::Post(Job job, void* context) {
  {
    const std::lock_guard<std::mutex> hold(state->lock);
    state->job = job;
    state->context = context;
    state->posted = true;
    state->ended = false;
  }
  state->changed.notify_all();
}

bool WorkerThread::WaitFor(unsigned milliseconds) {
  std::unique_lock<std::mutex> hold(state->lock);
  return state->changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return state->ended; });
}
