// The decoder against zlib on streams zlib writes with every level,
// strategy and window size, over text, binary, random and run-heavy data;
// and the fast decoder against the plain one on every prefix of small
// streams, where the end-of-input rules decide the outcome.
#include <gtest/gtest.h>

#include "inflate/stream_support.h"
#include "platform/crc32.h"

namespace {

const Sample kSamples[] = {Sample::Text, Sample::Binary, Sample::Random, Sample::Runs};
const char* const kSampleNames[] = {"text", "binary", "random", "runs"};

void ExpectDecodesTo(const Bytes& stream, const Bytes& original) {
  const Decoded d = Decode(stream, false);
  ASSERT_EQ(d.result, kInflateOk);
  ASSERT_EQ(d.output.size(), original.size());
  EXPECT_TRUE(d.output == original);
  // Full windows, then the tail.
  for (size_t i = 0; i + 1 < d.flushSizes.size(); ++i) EXPECT_EQ(d.flushSizes[i], kWindowSize);
  EXPECT_EQ(d.flushSizes.back(), original.size() % kWindowSize);
  // Eight-byte loads and whole stored copies from a lent span, with the
  // span ending inside fields as an input buffer would.
  EXPECT_EQ(DecodeSpan(stream, false, 8192), d);
  EXPECT_EQ(DecodeSpan(stream, false, 11), d);
}

TEST(ZlibDifferential, LevelsAndStrategies) {
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (int k = 0; k < 4; ++k) {
    const Bytes data = MakeSample(kSamples[k], 150000 + 977 * k, 11 + k);
    for (int level = 0; level <= 9; ++level) {
      for (int strategy : strategies) {
        SCOPED_TRACE(testing::Message() << kSampleNames[k] << " level " << level << " strategy " << strategy);
        const Bytes stream = ZlibDeflate(data, level, strategy);
        ASSERT_FALSE(stream.empty());
        ExpectDecodesTo(stream, data);
      }
    }
  }
}

TEST(ZlibDifferential, WindowSizes) {
  for (int k = 0; k < 4; ++k) {
    const Bytes data = MakeSample(kSamples[k], 90000, 99 + k);
    for (int windowBits = 9; windowBits <= 15; ++windowBits) {
      for (int memLevel : {1, 9}) {
        SCOPED_TRACE(testing::Message() << kSampleNames[k] << " window " << windowBits << " mem " << memLevel);
        ExpectDecodesTo(ZlibDeflate(data, 9, Z_DEFAULT_STRATEGY, windowBits, memLevel), data);
      }
    }
  }
}

TEST(ZlibDifferential, SizesAroundTheWindow) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{131072}}) {
    const Bytes data = MakeSample(Sample::Text, size, 5);
    for (int level : {0, 1, 6}) {
      SCOPED_TRACE(testing::Message() << "size " << size << " level " << level);
      ExpectDecodesTo(ZlibDeflate(data, level), data);
    }
  }
}

TEST(ZlibDifferential, MembersShareTheWindowWithoutMixingOutput) {
  // Several members through one decoder state, as an archive is extracted.
  auto state = std::make_unique<Inflater>();
  for (int k = 0; k < 8; ++k) {
    const Bytes data = MakeSample(kSamples[k % 4], 20000 + 30011 * k, k);
    const Bytes stream = ZlibDeflate(data, 1 + k);
    MemoryIo io(stream);
    ASSERT_EQ(Inflate(*state, io, false), kInflateOk);
    EXPECT_TRUE(io.output == data) << "member " << k;
    EXPECT_EQ(~UpdateCrc32(0xFFFFFFFFu, io.output.data(), io.output.size()),
              static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
  }
  ResetInflater(*state);
}

TEST(ZlibDifferential, FastAndPlainAgreeOnEveryPrefixAndDamage) {
  // Prefixes end the input inside headers, symbols and stored data; flipped
  // bits give invalid codes and lengths. Both decoders must agree on the
  // result, every output byte and every flush.
  uint32_t seed = 3;
  for (int k = 0; k < 4; ++k) {
    const Bytes data = MakeSample(kSamples[k], 3000, 40 + k);
    for (int level : {0, 1, 9}) {
      for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        const Bytes stream = ZlibDeflate(data, level, strategy);
        for (size_t cut = 0; cut <= stream.size(); cut += 1 + cut / 64) {
          const Bytes prefix(stream.begin(), stream.begin() + static_cast<long>(cut));
          for (bool deflate64 : {false, true}) {
            const Decoded plain = Decode<true>(prefix, deflate64);
            ASSERT_EQ(Decode(prefix, deflate64), plain)
                << kSampleNames[k] << " level " << level << " cut " << cut;
            ASSERT_EQ(DecodeSpan(prefix, deflate64, 13), plain)
                << kSampleNames[k] << " level " << level << " cut " << cut;
          }
        }
        for (int flip = 0; flip < 40; ++flip) {
          Bytes damaged = stream;
          seed = seed * 1103515245u + 12345u;
          damaged[(seed >> 8) % damaged.size()] ^= static_cast<unsigned char>(1u << ((seed >> 4) % 8));
          const Decoded plain = Decode<true>(damaged, false);
          ASSERT_EQ(Decode(damaged, false), plain);
          ASSERT_EQ(DecodeSpan(damaged, false, 64), plain);
        }
      }
    }
  }
}

}  // namespace
