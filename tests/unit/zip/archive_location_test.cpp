// Locating the archive: the end record, the ZIP64 end record, and the offset
// adjustment of an archive behind a program image.
#include <gtest/gtest.h>

#include <cstring>

#include <memory>

#include "extract/extraction_harness.h"
#include "formats/zip/zip_status.h"
#include "platform/win32_file_system.h"
#include "formats/zip/zip_reader.h"

namespace {

struct Located {
  ZipStatus status;
  struct {
    int64_t endRecordPosition;
    EndRecord end;
    int64_t offsetAdjustment;
    bool zip64Seen;
  } reader;  // the reader's state right after the search
};

Located Locate(const fs::path& archive) {
  Win32FileSystem files;
  auto reader = std::make_unique<ZipReader>(files);
  reader->SetArchivePath(archive.c_str());
  Located result;
  result.status = reader->LocateArchive();
  result.reader = {reader->EndRecordPosition(), reader->End(), reader->OffsetAdjustment(), reader->Zip64Seen()};
  return result;
}

TEST(LocateArchive, EndRecordSearchAroundBlockBoundaries) {
  // Lengths 8192 (one piece), 8193 (a 1-byte tail not read), tails of 19, 20
  // and 21 bytes (read but not searched: the signature straddles the block
  // boundary and is found through the spill area), and 22.
  for (int64_t length : {8192, 8193, 8211, 8212, 8213, 8214, 16404}) {
    Located l = Locate(Fixture(L"edge_" + std::to_wstring(length) + L".zip"));
    EXPECT_EQ(l.status, ZR_OK) << length;
    EXPECT_EQ(l.reader.endRecordPosition, length - 22) << length;
    EXPECT_EQ(l.reader.end.totalEntries, 1u) << length;
    EXPECT_EQ(l.reader.offsetAdjustment, 0) << length;
  }
}

TEST(LocateArchive, OffsetAdjustmentIsTheImageInFront) {
  Located relative = Locate(Fixture(L"stub_prefixed.exe"));
  EXPECT_EQ(relative.status, ZR_OK);
  EXPECT_EQ(relative.reader.offsetAdjustment, 5002);  // "MZ" and 5000 bytes
  Located adjusted = Locate(Fixture(L"stub_adjusted.exe"));
  EXPECT_EQ(adjusted.status, ZR_OK);
  EXPECT_EQ(adjusted.reader.offsetAdjustment, 0);
}

TEST(LocateArchive, Zip64EndRecordCarriesTheTotalBeyond16Bits) {
  Located l = Locate(Fixture(L"py_many.zip"));
  EXPECT_EQ(l.status, ZR_OK);
  EXPECT_EQ(l.reader.end.totalEntries, 65600u);
  EXPECT_TRUE(l.reader.zip64Seen);
  EXPECT_EQ(l.reader.offsetAdjustment, 0);
}

TEST(LocateArchive, LongestCommentAndEmptyArchive) {
  Located comment = Locate(Fixture(L"py_comment.zip"));
  EXPECT_EQ(comment.status, ZR_OK);
  EXPECT_EQ(comment.reader.end.commentLength, 65535);
  Located empty = Locate(Fixture(L"hm_empty.zip"));
  EXPECT_EQ(empty.status, ZR_OK);
  EXPECT_EQ(empty.reader.end.totalEntries, 0u);
}

TEST(LocateArchive, FailuresGiveTheirStatus) {
  EXPECT_EQ(Locate(Fixture(L"missing.zip")).status, ZR_NOZIP);
  EXPECT_EQ(Locate(FixtureRoot()).status, ZR_ISDIR);
  EXPECT_EQ(Locate(FixtureRoot() / L"corpus" / L"test_read_format_zip_malformed1.zip").status, ZR_ERR);
}

}  // namespace
