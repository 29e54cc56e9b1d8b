// The packed logo: the stream the build makes unpacks to the drawn bitmap
// byte for byte, and anything damaged or inconsistent, in the stream or in
// the bitmap header inside it, gives no bitmap at all.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ui/dialogs/packed_dib.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kBmpFileHeader = 14;

Bytes ReadArt(const char* name) {
  std::ifstream file(std::string(OSTREL_ART_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The drawn logo without its file header: what the stub hands to GDI.
Bytes DrawnDib() {
  const Bytes bmp = ReadArt("logo.bmp");
  return bmp.size() > kBmpFileHeader ? Bytes(bmp.begin() + kBmpFileHeader, bmp.end()) : Bytes();
}

Bytes Pack(const Bytes& dib) {
  uLongf size = compressBound(static_cast<uLong>(dib.size()));
  Bytes packed(size);
  EXPECT_EQ(compress2(packed.data(), &size, dib.data(), static_cast<uLong>(dib.size()), 9), Z_OK);
  packed.resize(size);
  return packed;
}

void Put32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

void Put16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<unsigned char>(value);
  bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

// Where the header fields sit (BITMAPINFOHEADER).
constexpr size_t kWidth = 4, kHeight = 8, kPlanes = 12, kBitCount = 14, kCompression = 16, kImageSize = 20,
                 kColoursUsed = 32;

// Unpacks and checks that a refusal leaves nothing behind.
bool Unpacks(const Bytes& packed, UnpackedDib& dib) {
  dib.size = 123;  // whatever a caller's object held before
  const bool ok = UnpackDib(packed.data(), packed.size(), dib);
  if (!ok) {
    EXPECT_EQ(dib.bytes, nullptr);
    EXPECT_EQ(dib.size, 0u);
  }
  return ok;
}

TEST(PackedDib, TheBuildsStreamUnpacksToTheDrawnLogo) {
  const Bytes drawn = DrawnDib();
  const Bytes packed = ReadArt("logo.packed");
  ASSERT_FALSE(drawn.empty());
  ASSERT_FALSE(packed.empty());

  UnpackedDib dib;
  ASSERT_TRUE(Unpacks(packed, dib));
  ASSERT_EQ(dib.size, drawn.size());
  EXPECT_EQ(std::memcmp(dib.bytes.get(), drawn.data(), drawn.size()), 0);
  EXPECT_EQ(dib.width, 93);
  EXPECT_EQ(dib.height, 302);
  EXPECT_EQ(dib.bitsOffset, 40u + 16 * 4);
}

TEST(PackedDib, DamagedStreamGivesNothing) {
  const Bytes good = ReadArt("logo.packed");
  ASSERT_GT(good.size(), 100u);
  const size_t middle = good.size() / 2;
  const struct {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"header and checksum only", [](Bytes& b) { b = {0x78, 0xDA, 0, 0, 0, 1}; }},
      {"cut in half", [&](Bytes& b) { b.resize(middle); }},
      {"checksum cut short", [](Bytes& b) { b.pop_back(); }},
      {"no checksum", [](Bytes& b) { b.resize(b.size() - 4); }},
      {"a byte appended", [](Bytes& b) { b.push_back(0); }},
      {"not Deflate", [](Bytes& b) { b[0] = 0x77; b[1] = 0x09; /* method 7, check bits right */ }},
      {"window over 32 KiB", [](Bytes& b) { b[0] = 0x88; b[1] = 0x1C; }},
      {"header check wrong", [](Bytes& b) { b[1] ^= 0x01; }},
      {"preset dictionary", [](Bytes& b) { b[0] = 0x78; b[1] = 0xBB; }},
      {"garbled in the middle", [&](Bytes& b) { b[middle] ^= 0x5A; }},
      {"garbled near the start", [](Bytes& b) { b[10] ^= 0x01; }},
      {"checksum wrong", [](Bytes& b) { b.back() ^= 0x01; }},
      {"raw Deflate without the zlib frame", [](Bytes& b) { b = Bytes(b.begin() + 2, b.end() - 4); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes packed = good;
    c.damage(packed);
    UnpackedDib dib;
    EXPECT_FALSE(Unpacks(packed, dib));
  }
  UnpackedDib dib;
  EXPECT_FALSE(UnpackDib(nullptr, 10, dib));
}

// Streams that are whole and correct, holding a header that does or does
// not describe the bytes that come with it.
TEST(PackedDib, HeaderMustDescribeExactlyTheBytesThatFollow) {
  const Bytes drawn = DrawnDib();
  ASSERT_GT(drawn.size(), 40u);
  const uint32_t rows = static_cast<uint32_t>(drawn.size() - 40 - 64);
  const struct {
    const char* what;
    std::function<void(Bytes&)> edit;
    bool accepted;
  } cases[] = {
      {"as drawn", [](Bytes&) {}, true},
      {"image size left 0", [](Bytes& d) { Put32(d, kImageSize, 0); }, true},
      {"colour count left 0 (all 16)", [](Bytes& d) { Put32(d, kColoursUsed, 0); }, true},
      {"image size one row too big", [&](Bytes& d) { Put32(d, kImageSize, rows + 48); }, false},
      {"image size one row short", [&](Bytes& d) { Put32(d, kImageSize, rows - 48); }, false},
      {"a row more than sent", [](Bytes& d) { Put32(d, kHeight, 303); }, false},
      {"a row less than sent", [](Bytes& d) { Put32(d, kHeight, 301); }, false},
      {"wider rows than sent", [](Bytes& d) { Put32(d, kWidth, 100); }, false},
      {"15 colours, 16 sent", [](Bytes& d) { Put32(d, kColoursUsed, 15); }, false},
      {"17 colours at 4 bits, 16 sent", [](Bytes& d) { Put32(d, kColoursUsed, 17); }, false},
      {"17 colours at 4 bits, 17 sent",
       [](Bytes& d) {
         Put32(d, kColoursUsed, 17);
         d.insert(d.begin() + 40 + 64, 4, 0);
       },
       false},
      {"colour count huge", [](Bytes& d) { Put32(d, kColoursUsed, 0x40000000); }, false},
      {"top-down", [](Bytes& d) { Put32(d, kHeight, static_cast<uint32_t>(-302)); }, false},
      {"no width", [](Bytes& d) { Put32(d, kWidth, 0); }, false},
      {"negative width", [](Bytes& d) { Put32(d, kWidth, static_cast<uint32_t>(-93)); }, false},
      {"wider than the limit", [](Bytes& d) { Put32(d, kWidth, kMaxDibSide + 1); }, false},
      {"two planes", [](Bytes& d) { Put16(d, kPlanes, 2); }, false},
      {"5 bits per pixel", [](Bytes& d) { Put16(d, kBitCount, 5); }, false},
      {"run-length compressed", [](Bytes& d) { Put32(d, kCompression, 2); }, false},
      {"a larger header kind", [](Bytes& d) { Put32(d, 0, 108); }, false},
      {"header only", [](Bytes& d) { d.resize(40); }, false},
      {"shorter than a header", [](Bytes& d) { d.resize(39); }, false},
      {"last byte missing", [](Bytes& d) { d.pop_back(); }, false},
      {"a byte left over", [](Bytes& d) { d.push_back(0); }, false},
      // Within the side limits but over the byte limit: refused before any
      // buffer of that size is asked for.
      {"64 MiB claimed",
       [](Bytes& d) {
         Put32(d, kWidth, 4096);
         Put32(d, kHeight, 4096);
         Put16(d, kBitCount, 32);
         Put32(d, kColoursUsed, 0);
         Put32(d, kImageSize, 0);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes dib = drawn;
    c.edit(dib);
    UnpackedDib unpacked;
    ASSERT_EQ(Unpacks(Pack(dib), unpacked), c.accepted);
    if (c.accepted) {
      ASSERT_EQ(unpacked.size, dib.size());
      EXPECT_EQ(std::memcmp(unpacked.bytes.get(), dib.data(), dib.size()), 0);
    }
  }
}

// A bitmap larger than the decoder's 64 KiB window comes out in several
// pieces: they are joined in order, and a header that claims less than all
// of them is caught in a later piece.
TEST(PackedDib, BitmapLargerThanTheWindow) {
  constexpr int32_t kSide = 300;  // 8 bits: 90,000 bytes of rows
  Bytes dib(40 + 256 * 4 + kSide * kSide);
  Put32(dib, 0, 40);
  Put32(dib, kWidth, kSide);
  Put32(dib, kHeight, kSide);
  Put16(dib, kPlanes, 1);
  Put16(dib, kBitCount, 8);
  uint32_t noise = 12345;  // incompressible enough to take many blocks
  for (size_t i = 40; i < dib.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    dib[i] = static_cast<unsigned char>(noise >> 24);
  }
  UnpackedDib unpacked;
  ASSERT_TRUE(Unpacks(Pack(dib), unpacked));
  ASSERT_EQ(unpacked.size, dib.size());
  EXPECT_EQ(std::memcmp(unpacked.bytes.get(), dib.data(), dib.size()), 0);
  EXPECT_EQ(unpacked.bitsOffset, 40u + 256 * 4);

  Put32(dib, kHeight, kSide - 1);
  EXPECT_FALSE(Unpacks(Pack(dib), unpacked));
}

}  // namespace
