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
  stop.store(false, std::memory_order_relaxed);
  running = true;
  worker.Post(&DecodeAhead::Decode, this);
}

bool DecodeAhead::WaitFor(unsigned milliseconds) {
  if (running && worker.WaitFor(milliseconds)) running = false;
  return !running;
}

void DecodeAhead::Drop() {
  if (!running) return;
  Cancel();
  while (!WaitFor(1000)) {
  }
}

void DecodeAhead::Decode(void* self) {
  DecodeAhead& d = *static_cast<DecodeAhead*>(self);
  BufferSink sink(d.output.get(), d.outputLimit, d.stop);
  DecoderIo io(d.input.get(), d.inputCount, sink);
  d.overflowed = false;
  try {
    d.result = Inflate(*d.inflater, io, d.isDeflate64);
  } catch (const BufferSink::Overflow&) {
    d.overflowed = true;
    d.result = InflateResult::BadData;
  }
  d.produced = sink.produced;
}
