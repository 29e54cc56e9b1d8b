// The zlib frame around the archive decoder: header check, the decoder fed
// from memory, the output gathered into one growing buffer and checked
// against the trailing Adler-32.
#include "formats/inflate/zlib_stream.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "formats/inflate/inflate.h"

namespace {

constexpr uint32_t kAdlerBase = 65521;
constexpr size_t kZlibHeaderBytes = 2;
constexpr size_t kAdlerBytes = 4;

bool IsZlibHeader(const unsigned char* p) {
  const unsigned method = p[0] & 0x0Fu;   // 8: Deflate
  const unsigned windowLog = p[0] >> 4;   // window of 2^(8 + windowLog) bytes
  const bool presetDictionary = (p[1] & 0x20u) != 0;
  return method == 8 && windowLog <= 7 && !presetDictionary && (p[0] * 256u + p[1]) % 31 == 0;
}

// The decoder's input (the Deflate part of the stream) and its output,
// appended to a buffer that doubles as it fills, up to the limit.
class ZlibIo final : public InflateStream {
 public:
  ZlibIo(const unsigned char* data, size_t size, size_t maxBytes, InflatedBytes& out)
      : next_(data), end_(data + size), maxBytes_(maxBytes), out_(out) {}

  int NextByte() override { return next_ < end_ ? *next_++ : -1; }
  size_t InputSpan(const unsigned char** next) override {
    *next = next_;
    return static_cast<size_t>(end_ - next_);
  }
  void SkipInput(size_t count) override { next_ += count; }

  void FlushOutput(const unsigned char* bytes, unsigned count) override {
    if (failed_ || count == 0) return;
    if (count > maxBytes_ - out_.size || !Reserve(out_.size + count)) {
      failed_ = true;
      return;
    }
    std::memcpy(out_.bytes.get() + out_.size, bytes, count);
    out_.size += count;
    for (unsigned i = 0; i < count; ++i) {
      adlerLow_ = (adlerLow_ + bytes[i]) % kAdlerBase;
      adlerHigh_ = (adlerHigh_ + adlerLow_) % kAdlerBase;
    }
  }

  // A failure seen in the output ends decoding after the current block.
  bool IsStopRequested() override { return failed_; }
  void ShowProgress() override {}

  bool Complete(uint32_t adler) const { return !failed_ && (adlerHigh_ << 16 | adlerLow_) == adler; }

 private:
  bool Reserve(size_t needed) {
    if (needed <= capacity_) return true;
    size_t capacity = capacity_ < kWindowSize ? kWindowSize : capacity_;
    while (capacity < needed) capacity = capacity > maxBytes_ / 2 ? maxBytes_ : capacity * 2;
    if (capacity > maxBytes_) capacity = maxBytes_;
    std::unique_ptr<unsigned char[]> larger(new (std::nothrow) unsigned char[capacity]);
    if (!larger) return false;
    if (out_.size != 0) std::memcpy(larger.get(), out_.bytes.get(), out_.size);
    out_.bytes = std::move(larger);
    capacity_ = capacity;
    return true;
  }

  const unsigned char* next_;
  const unsigned char* end_;
  size_t maxBytes_;
  InflatedBytes& out_;
  size_t capacity_ = 0;
  uint32_t adlerLow_ = 1;
  uint32_t adlerHigh_ = 0;
  bool failed_ = false;
};

}  // namespace

bool InflateZlib(const unsigned char* packed, size_t packedSize, size_t maxBytes, InflatedBytes& out) {
  out = InflatedBytes{};
  if (packed == nullptr || packedSize < kZlibHeaderBytes + kAdlerBytes || !IsZlibHeader(packed)) return false;
  // The checksum closes the stream; the decoder is given only what lies
  // before it, so its look-ahead reads the end of input there.
  const unsigned char* trailer = packed + packedSize - kAdlerBytes;
  const uint32_t adler = uint32_t{trailer[0]} << 24 | uint32_t{trailer[1]} << 16 | uint32_t{trailer[2]} << 8 | trailer[3];

  std::unique_ptr<Inflater> inflater(new (std::nothrow) Inflater());
  if (!inflater) return false;
  ZlibIo io(packed + kZlibHeaderBytes, packedSize - kZlibHeaderBytes - kAdlerBytes, maxBytes, out);
  // The members' decoder, shared: a second decoder only for these few
  // kilobytes would cost the program its size.
  const InflateResult result = InflateStreamed(*inflater, io, false);
  ReleaseFixedTables(*inflater);
  if (result != kInflateOk || !io.Complete(adler)) {
    out = InflatedBytes{};
    return false;
  }
  return true;
}
