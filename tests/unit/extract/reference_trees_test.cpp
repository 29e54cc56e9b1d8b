// Archives written by zipfile, Info-ZIP and 7z come out exactly as unzip or
// 7z extract them: the same files and folders, byte for byte, with no report.
#include <gtest/gtest.h>

#include "extract/extraction_harness.h"
#include "formats/zip/zip_status.h"

namespace {

struct ReferenceCase {
  const wchar_t* archive;
  const wchar_t* reference;  // folder below ref\ made by the reference tool
};

class ReferenceTree : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceTree, MatchesWhatTheReferenceToolExtracts) {
  const ReferenceCase& c = GetParam();
  fs::path out = FreshFolder(std::wstring(L"ref_") + c.archive);
  RunResult run = RunExtraction(Fixture(c.archive), out);
  EXPECT_EQ(run.status, ZR_OK);
  EXPECT_EQ(run.exitCode, 0);
  fs::path reference = FixtureRoot() / L"ref" / c.reference;
  std::vector<std::wstring> expected = ListTree(reference);
  ASSERT_EQ(ListTree(out), expected);
  for (const std::wstring& name : expected) {
    if (name.back() == L'\\') continue;
    EXPECT_EQ(ReadBytesOf(out / name), ReadBytesOf(reference / name)) << fs::path(name).string();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ReferenceTree,
    ::testing::Values(ReferenceCase{L"py_stored.zip", L"py_stored.zip"},
                      ReferenceCase{L"py_deflated.zip", L"py_deflated.zip"},
                      ReferenceCase{L"py_zip64.zip", L"py_zip64.zip"},
                      ReferenceCase{L"py_descriptor.zip", L"py_descriptor.zip"},
                      ReferenceCase{L"py_utf8.zip", L"py_utf8.zip"},
                      ReferenceCase{L"py_comment.zip", L"py_comment.zip"},
                      ReferenceCase{L"py_65.zip", L"py_65.zip"},
                      ReferenceCase{L"py_dirs_only.zip", L"py_dirs_only.zip"},
                      ReferenceCase{L"iz_unix.zip", L"iz_unix.zip"},
                      ReferenceCase{L"7z_ntfs.zip", L"7z_ntfs.zip"},
                      ReferenceCase{L"7z_deflate64.zip", L"7z_deflate64.zip"},
                      // Behind a program image, with offsets relative to the
                      // archive (adjusted by the reader) and adjusted by zip -A.
                      ReferenceCase{L"stub_prefixed.exe", L"iz_plain.zip"},
                      ReferenceCase{L"stub_adjusted.exe", L"iz_plain.zip"},
                      ReferenceCase{L"split.zip", L"split.zip"}));

TEST(SplitArchive, AnnouncesEachVolumeItReadsFrom) {
  fs::path out = FreshFolder(L"split_log");
  RunResult run = RunExtraction(Fixture(L"split.zip"), out);
  ASSERT_EQ(run.status, ZR_OK);
  // The big member runs from the first volume over into the later ones.
  EXPECT_NE(run.log.find(L"Estrazione da split.z01"), std::wstring::npos) << run.log;
  EXPECT_NE(run.log.find(L"Estrazione da split.z02"), std::wstring::npos) << run.log;
}

}  // namespace
