// Test support for the decoder: an in-memory I/O object that records every
// call the decoder makes, a bit writer to build streams field by field, and
// zlib as the encoder of reference streams.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/inflate/inflate.h"

using Bytes = std::vector<unsigned char>;

struct MemoryIo {
  const unsigned char* next = nullptr;
  const unsigned char* end = nullptr;
  Bytes output;
  std::vector<unsigned> flushSizes;
  int fetchesAfterEnd = 0;   // NextByte calls after it had returned -1
  bool ended = false;
  int blocksUntilStop = -1;  // IsStopRequested answers true on this call (0 = first)
  int progressCalls = 0;

  explicit MemoryIo(const Bytes& input) : next(input.data()), end(input.data() + input.size()) {}
  int NextByte() {
    if (next < end) return *next++;
    if (ended) ++fetchesAfterEnd;
    ended = true;
    return -1;
  }
  void FlushOutput(const unsigned char* bytes, unsigned count) {
    output.insert(output.end(), bytes, bytes + count);
    flushSizes.push_back(count);
  }
  bool IsStopRequested() { return blocksUntilStop-- == 0; }
  void ShowProgress() { ++progressCalls; }
};

// The same input also lent as a span, in pieces of at most `chunk` bytes
// that end where an archive's input buffer would end (every `chunk` bytes
// of the input), so the decoder meets span ends, NextByte refills and the
// data's end in every combination.
struct SpanIo : MemoryIo {
  SpanIo(const Bytes& input, size_t chunkSize) : MemoryIo(input), start(input.data()), chunk(chunkSize) {}
  const unsigned char* start;
  size_t chunk;
  size_t lent = 0;         // size of the last span handed out
  bool overrun = false;    // SkipInput went past the span it was given
  size_t InputSpan(const unsigned char** span) {
    *span = next;
    const size_t used = static_cast<size_t>(next - start);
    const size_t toChunkEnd = chunk - used % chunk;
    const size_t left = static_cast<size_t>(end - next);
    lent = left < toChunkEnd ? left : toChunkEnd;
    return lent;
  }
  void SkipInput(size_t count) {
    if (count > lent) overrun = true;
    next += count;
    lent -= count < lent ? count : lent;
  }
};

struct Decoded {
  InflateResult result;
  Bytes output;
  std::vector<unsigned> flushSizes;
  int progressCalls;

  bool operator==(const Decoded&) const = default;
};

// Decodes `input` with a fresh decoder state (zeroed window).
template <bool kPlain = false>
Decoded Decode(const Bytes& input, bool isDeflate64, int blocksUntilStop = -1) {
  auto state = std::make_unique<Inflater>();
  MemoryIo io(input);
  io.blocksUntilStop = blocksUntilStop;
  const InflateResult result = kPlain ? InflatePlain(*state, io, isDeflate64) : Inflate(*state, io, isDeflate64);
  ReleaseFixedTables(*state);
  return Decoded{result, std::move(io.output), std::move(io.flushSizes), io.progressCalls};
}

// Decodes `input` with a fresh state through a SpanIo of `chunk` bytes; the
// span must never be overrun.
inline Decoded DecodeSpan(const Bytes& input, bool isDeflate64, size_t chunk, int blocksUntilStop = -1) {
  auto state = std::make_unique<Inflater>();
  SpanIo io(input, chunk);
  io.blocksUntilStop = blocksUntilStop;
  const InflateResult result = Inflate(*state, io, isDeflate64);
  ReleaseFixedTables(*state);
  // An overrun span shows as a result the decoder never gives.
  return Decoded{io.overrun ? static_cast<InflateResult>(-1) : result, std::move(io.output),
                 std::move(io.flushSizes), io.progressCalls};
}

// Writes Deflate fields: values least significant bit first, Huffman codes
// most significant bit first.
class BitWriter {
 public:
  BitWriter& Put(unsigned count, uint32_t value) {
    for (unsigned i = 0; i < count; ++i) PushBit((value >> i) & 1u);
    return *this;
  }
  BitWriter& Code(unsigned length, uint32_t code) {
    for (unsigned i = length; i-- > 0;) PushBit((code >> i) & 1u);
    return *this;
  }
  BitWriter& AlignToByte() {
    while (bitCount_ % 8 != 0) PushBit(0);
    return *this;
  }
  BitWriter& Byte(unsigned char b) { return Put(8, b); }
  Bytes Finish() {
    AlignToByte();
    return bytes_;
  }

 private:
  void PushBit(unsigned bit) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<unsigned char>(bytes_.back() | (bit << (bitCount_ % 8)));
    ++bitCount_;
  }
  Bytes bytes_;
  size_t bitCount_ = 0;
};

// Fixed Huffman literal/length code of a symbol: {length, code}.
inline std::pair<unsigned, unsigned> FixedLiteralCode(unsigned symbol) {
  if (symbol < 144) return {8, 0x30 + symbol};
  if (symbol < 256) return {9, 0x190 + symbol - 144};
  if (symbol < 280) return {7, symbol - 256};
  return {8, 0xC0 + symbol - 280};
}

inline BitWriter& FixedSymbol(BitWriter& w, unsigned symbol) {
  const auto [length, code] = FixedLiteralCode(symbol);
  return w.Code(length, code);
}

// Raw Deflate stream of `data` made by zlib.
inline Bytes ZlibDeflate(const Bytes& data, int level, int strategy = Z_DEFAULT_STRATEGY,
                         int windowBits = 15, int memLevel = 8) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -windowBits, memLevel, strategy) != Z_OK) return {};
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : Bytes{};
}

// A whole zlib stream (header, Deflate, Adler-32) of `data`, level 9: what
// the build packs the stub's logo and texts as.
inline Bytes ZlibPack(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes packed(size);
  if (compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK) return {};
  packed.resize(size);
  return packed;
}

// zlib's raw inflate: true and the output when the stream is complete.
inline bool ZlibInflate(const Bytes& input, Bytes* output, size_t limit = size_t{1} << 26) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  output->clear();
  unsigned char chunk[16384];
  int rc;
  do {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    output->insert(output->end(), chunk, chunk + (sizeof chunk - z.avail_out));
  } while (rc == Z_OK && output->size() < limit);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// Deterministic sample data of a few kinds.
enum class Sample { Text, Binary, Random, Runs };

inline Bytes MakeSample(Sample kind, size_t size, uint32_t seed) {
  Bytes out;
  out.reserve(size);
  uint32_t x = seed * 2654435761u + 1;
  auto rnd = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  static const char* const kWords[] = {"archive ", "member ", "the ", "window ", "of ",
                                       "setup ", "folder\n", "data ", "and ", "files, "};
  while (out.size() < size) {
    switch (kind) {
      case Sample::Text: {
        const char* word = kWords[rnd() % 10];
        out.insert(out.end(), word, word + std::char_traits<char>::length(word));
        break;
      }
      case Sample::Binary: {
        // Little-endian records with slowly changing fields, like tables in
        // an executable.
        const uint32_t v = static_cast<uint32_t>(out.size() / 16) * 3 + (rnd() % 4);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
        break;
      }
      case Sample::Random:
        out.push_back(static_cast<unsigned char>(rnd()));
        break;
      case Sample::Runs:
        out.insert(out.end(), 1 + rnd() % 300, static_cast<unsigned char>(rnd() % 3));
        break;
    }
  }
  out.resize(size);
  return out;
}
