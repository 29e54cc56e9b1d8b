// CRC-32: check values, and independence from alignment and from how a
// buffer is split into calls (the eight-byte path must agree with the
// single-byte path everywhere).
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "platform/crc32.h"

namespace {

uint32_t Crc(const void* p, size_t n) { return ~UpdateCrc32(0xFFFFFFFFu, p, n); }

TEST(Crc32, CheckValues) {
  EXPECT_EQ(Crc("abc", 3), 0x352441C2u);
  EXPECT_EQ(Crc("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(UpdateCrc32(0x12345678u, "x", 0), 0x12345678u);
  EXPECT_EQ(CrcBaseTable()[1], 0x77073096u);
}

TEST(Crc32, AlignmentAndSplitsDoNotMatter) {
  // Lengths around the 64-byte folds and 16-byte blocks of the carry-less
  // form, the three-lane rounds (3072 bytes) and eight-byte steps of the
  // tables, and a whole window.
  std::vector<unsigned char> data(65536 + 64);
  uint32_t x = 12345;
  for (auto& b : data) b = static_cast<unsigned char>((x = x * 1664525u + 1013904223u) >> 24);
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{15}, size_t{16},
                          size_t{17}, size_t{63}, size_t{64}, size_t{79}, size_t{80},
                          size_t{100}, size_t{127}, size_t{128}, size_t{3071}, size_t{3072},
                          size_t{3079}, size_t{4096}, size_t{9300}, size_t{65536}}) {
      const unsigned char* p = data.data() + offset;
      const uint32_t expected = static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(length)));
      EXPECT_EQ(Crc(p, length), expected) << offset << " " << length;
      // The table form, whichever form this processor gets from UpdateCrc32.
      EXPECT_EQ(~UpdateCrc32ByTables(0xFFFFFFFFu, p, length), expected) << offset << " " << length;
      for (size_t split = 0; split <= length; split += 1 + split / 3) {
        const uint32_t r = UpdateCrc32(UpdateCrc32(0xFFFFFFFFu, p, split), p + split, length - split);
        ASSERT_EQ(~r, expected) << offset << " " << length << " " << split;
      }
    }
  }
}

TEST(Crc32, TableBuilderFillsOnceAndSkipsAFilledTable) {
  uint32_t table[256] = {};
  BuildCrcTable(table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], CrcBaseTable()[i]);
  table[7] = 0xDEADBEEFu;  // entry 1 is non-zero: left as it is
  BuildCrcTable(table);
  EXPECT_EQ(table[7], 0xDEADBEEFu);
}

}  // namespace
