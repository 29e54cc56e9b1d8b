// The decoder and CRC-32 as cross-built for Windows: check values, split and
// alignment independence, and the decoding of streams made by zlib at run
// time of the build (embedded below) and of a stream built here.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "formats/inflate/inflate.h"
#include "platform/crc32.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct VectorIo {
  explicit VectorIo(const Bytes& bytes) : input(bytes) {}
  const Bytes& input;
  size_t at = 0;
  Bytes output;
  std::vector<unsigned> flushes;
  int NextByte() { return at < input.size() ? input[at++] : -1; }
  void FlushOutput(const unsigned char* bytes, unsigned count) {
    output.insert(output.end(), bytes, bytes + count);
    flushes.push_back(count);
  }
  bool IsStopRequested() { return false; }
  void ShowProgress() {}
};

TEST(InflateCross, Crc32CheckValuesAndSplits) {
  EXPECT_EQ(~UpdateCrc32(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(~UpdateCrc32(0xFFFFFFFFu, "abc", 3), 0x352441C2u);
  alignas(8) unsigned char data[300];
  for (int i = 0; i < 300; ++i) data[i] = static_cast<unsigned char>(i * 13 + 5);
  const uint32_t whole = UpdateCrc32(0xFFFFFFFFu, data + 3, 257);
  for (size_t split = 0; split <= 257; split += 5) {
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(0xFFFFFFFFu, data + 3, split), data + 3 + split, 257 - split), whole);
  }
  // The same bytes at another alignment.
  unsigned char moved[301];
  std::copy(data + 3, data + 260, moved + 1);
  EXPECT_EQ(UpdateCrc32(0xFFFFFFFFu, moved + 1, 257), whole);
}

// The 140000 bytes of the embedded stream.
Bytes RepeatedText() {
  Bytes out;
  for (int i = 0; i < 20000; ++i) {
    for (char c : {'O', 's', 't', 'r', 'e', 'l', ' '}) out.push_back(static_cast<unsigned char>(c));
  }
  return out;
}

TEST(InflateCross, DecodesAZlibStreamAcrossWindowFlushes) {
  // Made with Python: zlib.compressobj(9, zlib.DEFLATED, -15).
  const Bytes stream = {
#include "repeated_text_stream.inc"
  };
  auto state = std::make_unique<Inflater>();
  VectorIo io(stream);
  ASSERT_EQ(Inflate(*state, io, false), kInflateOk);
  EXPECT_EQ(io.output, RepeatedText());
  EXPECT_EQ(io.flushes, (std::vector<unsigned>{65536, 65536, 140000 - 131072}));
  ReleaseFixedTables(*state);
}

TEST(InflateCross, Deflate64LongMatchAndBadBlockType) {
  // Fixed block: literal 'z', then length code 285 with 16 extra bits
  // (3 + 1000) at distance 1, end of block. Bits least significant first.
  Bytes stream;
  uint32_t acc = 0;
  int n = 0;
  auto put = [&](int count, uint32_t value) {
    for (int i = 0; i < count; ++i) {
      acc |= ((value >> i) & 1u) << n;
      if (++n == 8) stream.push_back(static_cast<unsigned char>(acc)), acc = 0, n = 0;
    }
  };
  auto code = [&](int count, uint32_t value) {
    for (int i = count; i-- > 0;) put(1, (value >> i) & 1u);
  };
  put(1, 1);             // BFINAL
  put(2, 1);             // BTYPE: fixed
  code(8, 0x30 + 'z');   // literal 'z'
  code(8, 0xC5);         // length code 285
  put(16, 1000);         // extra bits: length 1003
  code(5, 0);            // distance code 0: distance 1
  code(7, 0);            // end of block
  if (n != 0) stream.push_back(static_cast<unsigned char>(acc));
  auto state = std::make_unique<Inflater>();
  VectorIo io(stream);
  ASSERT_EQ(Inflate(*state, io, true), kInflateOk);
  EXPECT_EQ(io.output, Bytes(1004, 'z'));
  // In Deflate the same code means 258 with no extra bits: different data.
  VectorIo io8(stream);
  Inflate(*state, io8, false);
  EXPECT_NE(io8.output, io.output);

  const Bytes badType = {0x07};  // BFINAL 1, BTYPE 3
  VectorIo bad(badType);
  EXPECT_EQ(Inflate(*state, bad, false), kInflateBadHeader);
  ReleaseFixedTables(*state);
}

}  // namespace
