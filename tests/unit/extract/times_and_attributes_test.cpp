// Times and attributes the extracted files and folders carry. The tests run
// with TZ=UTC, so DOS times (local) equal UTC.
#include <gtest/gtest.h>

#include "extract/extraction_harness.h"
#include "formats/zip/dos_times.h"
#include "formats/zip/zip_status.h"

namespace {

struct Times {
  uint64_t modified = 0;
  uint64_t created = 0;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
};

Times TimesOf(const fs::path& path) {
  Times t;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return t;
  t.modified = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
               data.ftLastWriteTime.dwLowDateTime;
  t.created = (static_cast<uint64_t>(data.ftCreationTime.dwHighDateTime) << 32) |
              data.ftCreationTime.dwLowDateTime;
  t.attributes = data.dwFileAttributes;
  return t;
}

// 2021-06-15 12:30:44 UTC, the time every zipfile fixture member carries.
constexpr uint64_t kFixtureTime = 132682338440000000ULL;

TEST(MemberTimes, DosTimeOnFilesAndFolders) {
  fs::path out = FreshFolder(L"dos_times");
  ASSERT_EQ(RunExtraction(Fixture(L"py_stored.zip"), out).status, ZR_OK);
  EXPECT_EQ(TimesOf(out / L"a.txt").modified, kFixtureTime);
  EXPECT_EQ(TimesOf(out / L"dir" / L"sub" / L"b.bin").modified, kFixtureTime);
  // Folders are stamped at the end, after their contents were written.
  EXPECT_EQ(TimesOf(out / L"emptydir").modified, kFixtureTime);
}

TEST(MemberTimes, NtfsBlockGivesHundredNanosecondPrecision) {
  fs::path out = FreshFolder(L"ntfs_times");
  ASSERT_EQ(RunExtraction(Fixture(L"7z_ntfs.zip"), out).status, ZR_OK);
  // 1600000000.1234567 s after 1970, in 100 ns units since 1601.
  constexpr uint64_t kExpected = 1600000000ULL * 10000000ULL + 1234567ULL + 116444736000000000ULL;
  EXPECT_EQ(TimesOf(out / L"timed.txt").modified, kExpected);
}

TEST(MemberTimes, DosConversionEdges) {
  EXPECT_EQ(DosTimeToFileTime(0), 0u);  // month 0
  uint32_t date = ((2021 - 1980) << 25) | (6 << 21) | (15 << 16);
  uint32_t time = (12 << 11) | (30 << 5);
  EXPECT_EQ(DosTimeToFileTime(date | time | 22), kFixtureTime);
  EXPECT_EQ(DosTimeToFileTime(date | time | 29), kFixtureTime + 14 * 10000000ULL);  // 58 s
  EXPECT_EQ(DosTimeToFileTime(date | time | 30), 0u);                             // 60 s
}

TEST(MemberAttributes, DosHostsKeepTheirBitsOthersGetPlainOnes) {
  fs::path out = FreshFolder(L"attrs");
  ASSERT_EQ(RunExtraction(Fixture(L"hm_attrs.zip"), out).status, ZR_OK);
  EXPECT_EQ(TimesOf(out / L"ro.txt").attributes & 0x31, 0x21u);
  EXPECT_TRUE(fs::is_directory(out / L"fatdir"));  // folder bit, size 0, no slash
  EXPECT_EQ(ReadBytesOf(out / L"fatfile"), "12345");  // folder bit with data: a file
  SetFileAttributesW((out / L"ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);

  fs::path unix = FreshFolder(L"attrs_unix");
  ASSERT_EQ(RunExtraction(Fixture(L"iz_unix.zip"), unix).status, ZR_OK);
  EXPECT_EQ(TimesOf(unix / L"a.txt").attributes & 0x31, 0x20u);
  EXPECT_TRUE(fs::is_directory(unix / L"emptydir" / L"deeper"));
}

}  // namespace
