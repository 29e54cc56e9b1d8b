// The libarchive test corpus: every archive ends as it should for a reader of
// Stored, Deflate and Deflate64 that refuses other methods and ciphers.
// Encrypted members are refused as long as the program has no cipher.
#include <gtest/gtest.h>

#include <array>

#include "extract/extraction_harness.h"
#include "zip/zip_status.h"

namespace {

// Up to four names; the rest stay null. (Plain arrays: an initializer list in
// a table entry would point at a temporary.)
using Names = std::array<const wchar_t*, 4>;

struct CorpusCase {
  const wchar_t* archive;
  int status;
  Names present;  // regular files that must come out
  Names absent;
};

class Corpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(Corpus, EndsAsExpected) {
  const CorpusCase& c = GetParam();
  fs::path out = FreshFolder(std::wstring(L"corpus_") + c.archive);
  RunResult run = RunExtraction(FixtureRoot() / L"corpus" / c.archive, out);
  EXPECT_FALSE(run.aborted);
  EXPECT_EQ(run.status, c.status) << fs::path(run.log).string();
  for (const wchar_t* name : c.present)
    if (name) {
      EXPECT_TRUE(fs::is_regular_file(out / name)) << fs::path(name).string();
    }
  for (const wchar_t* name : c.absent)
    if (name) {
      EXPECT_FALSE(fs::exists(out / name)) << fs::path(name).string();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Libarchive, Corpus,
    ::testing::Values(
        CorpusCase{L"test_compat_zip_2.zip", ZR_OK, {L"file1", L"file2"}, {}},
        CorpusCase{L"test_compat_zip_5.zip", ZR_OK,
                   {L"Documents\\1\\Resources\\Fonts\\3DFDBC8B-4514-41F1-A808-DEA1C79BAC2B.odttf",
                    L"[Content_Types].xml"}, {}},
        CorpusCase{L"test_read_format_zip.zip", ZR_ERR, {L"file1"}, {L"file2"}},
        CorpusCase{L"test_read_format_zip_bzip2.zipx", ZR_UNSUPPORTED, {}, {}},
        CorpusCase{L"test_read_format_zip_comment_stored_1.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_comment_stored_2.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_deflate64.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_high_compression.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_implode.zip", ZR_UNSUPPORTED, {}, {}},
        CorpusCase{L"test_read_format_zip_jar.jar", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_length_at_end.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_lzma.zipx", ZR_UNSUPPORTED, {}, {}},
        CorpusCase{L"test_read_format_zip_malformed1.zip", ZR_ERR, {}, {}},
        CorpusCase{L"test_read_format_zip_nested.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_ntfs_timestamp.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_padded1.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_padded2.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_padded3.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_ppmd8.zipx", ZR_UNSUPPORTED, {}, {}},
        CorpusCase{L"test_read_format_zip_symlink.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_winzip_aes128.zip", ZR_UNSUPPORTED, {}, {}},
        CorpusCase{L"test_read_format_zip_winzip_aes256.zip", ZR_UNSUPPORTED, {}, {}},
        CorpusCase{L"test_read_format_zip_winzip_aes256_stored.zip", ZR_UNSUPPORTED, {}, {}},
        CorpusCase{L"test_read_format_zip_xz_multi.zipx", ZR_UNSUPPORTED, {}, {}},
        CorpusCase{L"test_read_format_zip_zip64a.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_zip64b.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_zstd.zipx", ZR_UNSUPPORTED, {}, {}}));

}  // namespace
