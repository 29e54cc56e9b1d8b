// Decoding a member on the worker thread while the run's own thread settles
// its name, its overwrite question and its output file. The run reads the
// member's packed bytes into memory (the archive reader is the run's thread's
// alone) and hands them over; the worker inflates them into a buffer as the
// member would have been written, stopping where the member would have
// stopped: past its declared size, at damaged data, on a stop request.
// Everything the user sees, and every file operation, stays on the run's
// thread, in the archive's order.
//
// The worker may not run at once: on a busy machine no core is idle, and a
// thread woken for a member can wait longer for its turn than the member
// takes to decode. So a member the worker has not begun when the run needs
// it is decoded on the run's thread instead (Finish), and the run never
// waits for a worker that is not working.
//
// Memory stays bounded: a member goes to the worker only when both its packed
// and its declared size are at most kLargest; the buffers grow to the largest
// such member and stay for the run. Larger members gain little anyway: their
// decoding takes far longer than the file operations it could overlap.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/worker_thread.h"

struct Inflater;
enum class InflateResult : int;

class DecodeAhead {
 public:
  static constexpr uint64_t kLargest = 1u << 20;

  DecodeAhead();
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // Makes the worker thread and the decoder's state; false when either
  // cannot be had (members are then decoded the usual way).
  bool Start();
  // Room for a member's packed bytes (the buffer returned) and for the
  // `declared` bytes it may write; null without memory for both.
  unsigned char* Prepare(size_t packed, uint64_t declared);
  // Starts decoding the first count bytes of the prepared buffer: Deflate,
  // or Deflate64.
  void Begin(bool isDeflate64, size_t count);
  // The member, now: decoded here when the worker has not begun it, else
  // waited for up to milliseconds; true once it is decoded.
  bool Finish(unsigned milliseconds);
  // Asks the decoder to stop after the block it is in.
  void Cancel() { stop.store(true, std::memory_order_relaxed); }
  // Cancels the member under way, if any, and waits for the worker.
  void Drop();

  // Whether the member posted last is decoded, without taking it (tests
  // wait for the worker with it).
  bool Decoded() const { return phase.load(std::memory_order_acquire) == Done; }

  // Once Finish said so: what the member came to.
  InflateResult Result() const { return result; }
  // It would have written more than it declares: Output holds what it may.
  bool Overflowed() const { return overflowed; }
  // The bytes the member would have written, in order.
  const unsigned char* Output() const { return output.get(); }
  size_t Produced() const { return produced; }

 private:
  // Where the member posted last is: handed over and not begun, being
  // decoded by the worker, decoded (by either thread), or taken back
  // undecoded. Whoever moves it from Posted decodes it; nobody else does.
  enum Phase : int { Idle, Posted, Decoding, Done, TakenBack };

  // The worker's job: the member, unless the run took it back first.
  static void DecodeOnWorker(void* self);
  // Decodes the member posted last, on the calling thread.
  void Decode();

  std::unique_ptr<Inflater> inflater;
  std::atomic<int> phase{Idle};
  std::atomic<bool> stop{false};

  std::unique_ptr<unsigned char[]> input;
  size_t inputCapacity = 0;
  size_t inputCount = 0;
  std::unique_ptr<unsigned char[]> output;
  size_t outputCapacity = 0;
  size_t outputLimit = 0;
  bool isDeflate64 = false;

  // Written by the thread that decodes, read once the phase is Done.
  InflateResult result{};
  bool overflowed = false;
  size_t produced = 0;

  // Last, so that it goes first: its thread ends before anything it may
  // touch goes.
  WorkerThread worker;
};
