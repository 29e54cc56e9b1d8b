// Decoding a member on the worker thread while the run's own thread settles
// its name, its overwrite question and its output file. The run reads the
// member's packed bytes into memory (the archive reader is the run's thread's
// alone) and hands them over; the worker inflates them into a buffer as the
// member would have been written, stopping where the member would have
// stopped: past its declared size, at damaged data, on a stop request.
// Everything the user sees, and every file operation, stays on the run's
// thread, in the archive's order.
//
// Memory stays bounded: a member goes to the worker only when both its packed
// and its declared size are at most kLargest; the buffers grow to the largest
// such member and stay for the run.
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
  static constexpr uint64_t kLargest = 4u << 20;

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
  // Waits up to milliseconds for the member; true once it is decoded.
  bool WaitFor(unsigned milliseconds);
  // Asks the decoder to stop after the block it is in.
  void Cancel() { stop.store(true, std::memory_order_relaxed); }
  // Cancels the member under way, if any, and waits for the worker.
  void Drop();

  // Once WaitFor said so: what the member came to.
  InflateResult Result() const { return result; }
  // It would have written more than it declares: Output holds what it may.
  bool Overflowed() const { return overflowed; }
  // The bytes the member would have written, in order.
  const unsigned char* Output() const { return output.get(); }
  size_t Produced() const { return produced; }

 private:
  static void Decode(void* self);

  WorkerThread worker;
  std::unique_ptr<Inflater> inflater;
  bool running = false;  // posted, and not yet seen to end
  std::atomic<bool> stop{false};

  std::unique_ptr<unsigned char[]> input;
  size_t inputCapacity = 0;
  size_t inputCount = 0;
  std::unique_ptr<unsigned char[]> output;
  size_t outputCapacity = 0;
  size_t outputLimit = 0;
  bool isDeflate64 = false;

  // Written by the worker, read once WaitFor has seen it end.
  InflateResult result{};
  bool overflowed = false;
  size_t produced = 0;
};
