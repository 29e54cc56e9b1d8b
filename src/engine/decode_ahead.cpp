/*
 * Inflates one member at a time in memory, on the worker thread or on the caller's, with an atomic
 * phase deciding which. After Start has succeeded, a member goes through Prepare, Begin and
 * Finish. Begin publishes the inputs by storing Posted with release order, and a compare-exchange
 * out of Posted then picks the one thread that decodes. The results are plain fields, so they may
 * be read only once the phase is Done.
 */
#include "engine/decode_ahead.h"

#include <cstring>
#include <new>

#include "engine/decoder_io.h"
#include "formats/inflate/inflate.h"

namespace {

// The worker's output: a buffer that takes exactly what the run's own
// FlushOutput would have written.
class BufferSink final : public DecoderIo::Sink {
 public:
  // Thrown past the declared size, so the decoder stops at once, as the
  // run's own FlushOutput makes it.
  struct Overflow {};

  BufferSink(unsigned char* out, size_t limit, const std::atomic<bool>& stopFlag)
      : output(out), outputLimit(limit), stop(stopFlag) {}
  void FlushOutput(const unsigned char* bytes, unsigned count) override {
    // Comparing with the room left cannot wrap, because produced never passes outputLimit: with
    // limit 10 and 8 produced, a count of 3 exceeds 2 and throws before anything is copied.
    if (count > outputLimit - produced) throw Overflow{};
    if (count != 0) std::memcpy(output + produced, bytes, count);
    produced += count;
  }
  bool IsStopRequested() override { return stop.load(std::memory_order_relaxed); }
  void ShowProgress() override {}

  size_t produced = 0;

 private:
  unsigned char* output;
  size_t outputLimit;
  const std::atomic<bool>& stop;
};

}  // namespace

DecodeAhead::DecodeAhead() = default;

DecodeAhead::~DecodeAhead() {
  // The worker may still be using the inflater, so it must be out of Decode before the tables go.
  Drop();
  if (inflater) ReleaseFixedTables(*inflater);
}

bool DecodeAhead::Start() {
  inflater.reset(new (std::nothrow) Inflater());
  return inflater && worker.Start();
}

namespace {

// Grows buffer to hold count bytes; false without memory (it is then empty).
bool Grow(std::unique_ptr<unsigned char[]>& buffer, size_t& capacity, size_t count) {
  if (count <= capacity) return true;
  // Freed before the new allocation, so the two blocks never coexist; the old contents are lost.
  buffer.reset();
  capacity = 0;
  buffer.reset(new (std::nothrow) unsigned char[count]);
  if (!buffer) return false;
  capacity = count;
  return true;
}

}  // namespace

unsigned char* DecodeAhead::Prepare(size_t packed, uint64_t declared) {
  outputLimit = static_cast<size_t>(declared);
  if (!Grow(input, inputCapacity, packed) || !Grow(output, outputCapacity, outputLimit)) return nullptr;
  return input.get();
}

void DecodeAhead::Begin(bool deflate64, size_t count) {
  inputCount = count;
  isDeflate64 = deflate64;
  // Clears a stop left by an earlier Cancel or Drop, which would otherwise end this member too.
  stop.store(false, std::memory_order_relaxed);
  phase.store(Posted, std::memory_order_release);
  worker.Post(&DecodeAhead::DecodeOnWorker, this);
}

bool DecodeAhead::Finish(unsigned milliseconds) {
  int expected = Posted;
  // On failure expected receives the actual phase, which the test below relies on.
  if (phase.compare_exchange_strong(expected, TakenBack, std::memory_order_acquire)) {
    Decode();
    phase.store(Done, std::memory_order_relaxed);
    return true;
  }
  // The wait can time out, so the phase is read again; false means the member is not decoded yet.
  if (expected == Decoding) worker.WaitFor(milliseconds);
  return phase.load(std::memory_order_acquire) == Done;
}

void DecodeAhead::Drop() {
  int expected = Posted;
  if (phase.compare_exchange_strong(expected, TakenBack, std::memory_order_acquire)) return;
  Cancel();
  while (phase.load(std::memory_order_acquire) == Decoding) worker.WaitFor(1000);
}

void DecodeAhead::DecodeOnWorker(void* self) {
  DecodeAhead& d = *static_cast<DecodeAhead*>(self);
  int expected = Posted;
  if (!d.phase.compare_exchange_strong(expected, Decoding, std::memory_order_acquire)) return;
  d.Decode();
  // Release pairs with the acquire load in Finish, making the output and result fields visible
  // there.
  d.phase.store(Done, std::memory_order_release);
}

void DecodeAhead::Decode() {
  BufferSink sink(output.get(), outputLimit, stop);
  DecoderIo io(input.get(), inputCount, sink);
  overflowed = false;
  try {
    result = Inflate(*inflater, io, isDeflate64);
  } catch (const BufferSink::Overflow&) {
    // BadData also stands for damaged input; this flag tells the two apart.
    overflowed = true;
    result = InflateResult::BadData;
  }
  produced = sink.produced;
}
