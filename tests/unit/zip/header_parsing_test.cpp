// Extra-field blocks, UTF-8 names and the clamp of the archive input, on
// small byte fixtures that show each rule.
#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <vector>

#include "platform/win32_file_system.h"
#include "formats/zip/extra_fields.h"
#include "formats/zip/member_names.h"
#include "formats/zip/zip_reader.h"

// The reader's cursor and last header, set by hand for the tests below.
struct ZipReaderProbe {
  static void SetHeader(ZipReader& r, MemberEntry& entry, uint8_t madeByVersion) {
    r.currentEntry = &entry;
    r.central.madeByVersion = madeByVersion;
  }
  // The buffer holds bytes, of which the first memberBytes are the member's.
  static void SetInput(ZipReader& r, const unsigned char* bytes, int64_t count, int64_t memberBytes) {
    ArchiveInput& in = r.input;
    std::memcpy(in.buffer, bytes, static_cast<size_t>(count));
    in.readPointer = in.buffer;
    in.available = count;
    in.memberRemaining = memberBytes;
  }
  static int64_t Available(const ZipReader& r) { return r.input.available; }
};

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Put64(Bytes& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v));
  Put32(b, static_cast<uint32_t>(v >> 32));
}

TEST(Zip64Extra, TakesOnlyValuesWhoseHeaderFieldsAreMarkers) {
  struct Case {
    const char* what;
    bool isLocal;
    Zip64Values before;
    std::vector<uint64_t> block;  // 8-byte values in the block
    size_t cut;                   // bytes removed from the end of the block
    Zip64Values after;
  };
  const uint64_t M = 0xFFFFFFFFu;
  const Case cases[] = {
      {"compressed only is a marker", false, {1000, M, 5, 0}, {77}, 0, {1000, 77, 5, 0}},
      {"local, both markers", true, {M, M, 0, 0}, {11, 22}, 0, {11, 22, 0, 0}},
      {"central, all three", false, {M, M, M, 0}, {1, 2, 3}, 0, {1, 2, 3, 0}},
      // A block shorter than the markers ask for gives only its whole values.
      {"short block", false, {M, M, M, 0}, {1, 2, 3}, 4, {1, 2, M, 0}},
      {"block of 7 bytes", true, {M, M, 0, 0}, {9}, 1, {M, M, 0, 0}},
  };
  for (const Case& c : cases) {
    Bytes extra;
    Bytes data;
    for (uint64_t v : c.block) Put64(data, v);
    data.resize(data.size() - c.cut);
    Put16(extra, 0x0001);
    Put16(extra, static_cast<unsigned>(data.size()));
    extra.insert(extra.end(), data.begin(), data.end());
    Zip64Values v = c.before;
    EXPECT_TRUE(ApplyZip64Extra(extra.data(), extra.size(), c.isLocal, v)) << c.what;
    EXPECT_EQ(v.uncompressedSize, c.after.uncompressedSize) << c.what;
    EXPECT_EQ(v.compressedSize, c.after.compressedSize) << c.what;
    EXPECT_EQ(v.localHeaderOffset, c.after.localHeaderOffset) << c.what;
  }
}

TEST(NtfsExtra, OnlyAFirstAttributeOfTagOneCounts) {
  auto block = [](unsigned firstTag) {
    Bytes b;
    Put16(b, 0x000a);
    Put16(b, 60);  // reserved word and two attributes of 4 + 24 bytes
    Put32(b, 0);
    for (unsigned tag : {firstTag, 1u}) {
      Put16(b, tag);
      Put16(b, 24);
      Put64(b, 111);
      Put64(b, 222);
      Put64(b, 333);
    }
    return b;
  };
  uint64_t m = 0, a = 0, c = 0;
  Bytes good = block(1);
  EXPECT_TRUE(ReadNtfsTimes(good.data(), good.size(), &m, &a, &c));
  EXPECT_EQ(m, 111u);
  EXPECT_EQ(a, 222u);
  EXPECT_EQ(c, 333u);
  Bytes second = block(2);
  EXPECT_FALSE(ReadNtfsTimes(second.data(), second.size(), &m, &a, &c));
  // A block whose size overruns the field ends the walk.
  EXPECT_FALSE(ReadNtfsTimes(good.data(), good.size() - 1, &m, &a, &c));
}

TEST(AesExtra, ChangesOnlyMethod99AndTheLastBlockDecides) {
  auto aes = [](unsigned version, unsigned strength, unsigned method) {
    Bytes b;
    Put16(b, 0x9901);
    Put16(b, 7);
    Put16(b, version);
    Put16(b, 0x4541);
    b.push_back(static_cast<unsigned char>(strength));
    Put16(b, method);
    return b;
  };
  Bytes two = aes(1, 3, 8);
  Bytes later = aes(2, 1, 0);
  two.insert(two.end(), later.begin(), later.end());
  uint16_t method = 99;
  AesInfo info{};
  EXPECT_TRUE(ApplyAesExtra(two.data(), two.size(), method, info));
  EXPECT_EQ(method, 0);
  EXPECT_FALSE(info.aesVersion1);

  method = 8;
  EXPECT_FALSE(ApplyAesExtra(two.data(), two.size(), method, info));
  EXPECT_EQ(method, 8);

  Bytes strong = aes(1, 4, 8);  // strength above 3: the method stays unknown
  method = 99;
  EXPECT_FALSE(ApplyAesExtra(strong.data(), strong.size(), method, info));
  EXPECT_EQ(method, 99);
}

TEST(DecodeUtf8, ValidatesAndFillsWithinCapacity) {
  wchar_t out[8];
  EXPECT_TRUE(DecodeUtf8("caf\xc3\xa9", out, 8));
  EXPECT_STREQ(out, L"caf\u00e9");
  EXPECT_FALSE(DecodeUtf8("ab\xff" "cd", out, 8));  // stops at the bad byte
  EXPECT_STREQ(out, L"ab");
  EXPECT_FALSE(DecodeUtf8("a\xc3", out, 8));  // continuation missing at the end
  EXPECT_STREQ(out, L"a");
  EXPECT_TRUE(DecodeUtf8("\xf0\x9f\x98\x80", out, 8));  // surrogate pair
  EXPECT_EQ(out[0], 0xD83D);
  EXPECT_EQ(out[1], 0xDE00);
  EXPECT_TRUE(DecodeUtf8("ab\xf0\x9f\x98\x80", out, 4));  // one unit of room left: stops
  EXPECT_STREQ(out, L"ab");
  EXPECT_TRUE(DecodeUtf8("plain", nullptr, 0));
}

// A reader of its own for a test that feeds it by hand.
struct TestReader {
  Win32FileSystem files;
  std::unique_ptr<ZipReader> reader = std::make_unique<ZipReader>(files);
};

TEST(MemberNames, Utf8IsGuessedOnlyForUnixArchives) {
  TestReader test;
  ZipReader& r = *test.reader;
  MemberEntry entry{};
  ZipReaderProbe::SetHeader(r, entry, 63);
  char raw[2048] = "\xc3\xa9";
  uint16_t flags = 0;
  entry.host = 3;
  r.DecodeMemberName(raw, &flags, 3);
  EXPECT_STREQ(r.MemberName(), L"\u00e9");
  EXPECT_EQ(flags & 0x800, 0x800);

  std::strcpy(raw, "\xc3\xa9");
  flags = 0;
  entry.host = 0;
  r.DecodeMemberName(raw, &flags, 0);  // OEM 437 then ANSI: two characters
  EXPECT_EQ(std::wcslen(r.MemberName()), 2u);
  EXPECT_EQ(flags & 0x800, 0);
}

TEST(ArchiveInput, ClampDeliversExactlyTheMemberThenReleasesTheRest) {
  TestReader test;
  ZipReader& r = *test.reader;
  unsigned char bytes[30];
  for (int i = 0; i < 30; ++i) bytes[i] = static_cast<unsigned char>(i);
  ZipReaderProbe::SetInput(r, bytes, 30, 10);  // a 10-byte member followed by 20 other bytes
  r.ClampToMember();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r.NextByte(), i);
  EXPECT_EQ(r.NextByte(), -1);
  EXPECT_EQ(r.NextByte(), -1);  // reading on past the end takes nothing away
  r.ReleaseMemberClamp();
  EXPECT_EQ(ZipReaderProbe::Available(r), 20);
  EXPECT_EQ(r.NextByte(), 10);

  ZipReaderProbe::SetInput(r, bytes, 30, 0);  // an empty member ends at once
  r.ClampToMember();
  EXPECT_EQ(r.NextByte(), -1);
  r.ReleaseMemberClamp();
  EXPECT_EQ(r.NextByte(), 0);
}

}  // namespace
