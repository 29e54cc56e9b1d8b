// The libarchive test corpus: every archive ends as it should for a reader of
// Stored, Deflate and Deflate64 with the traditional cipher and AES, which
// refuses other methods and ciphers.
#include <gtest/gtest.h>

#include "platform/protected_text.h"
#include "extract/extraction_harness.h"
#include "app/sfx_state.h"
#include "formats/zip/zip_status.h"

namespace {

struct CorpusCase {
  const wchar_t* archive;
  ZipStatus status;
  Names present;  // regular files that must come out
  Names absent;
  const wchar_t* password = nullptr;  // given as the command line's -p would
};

class Corpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(Corpus, EndsAsExpected) {
  const CorpusCase& c = GetParam();
  fs::path out = FreshFolder(std::wstring(L"corpus_") + c.archive);
  if (c.password) cmdPassword.SetText(c.password);
  RunResult run = RunExtraction(FixtureRoot() / L"corpus" / c.archive, out);
  cmdPassword.Clear();
  EXPECT_FALSE(run.aborted);
  EXPECT_EQ(run.status, c.status) << fs::path(run.log).string();
  ExpectFiles(out, c.present, c.absent);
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
        CorpusCase{L"test_read_format_zip_winzip_aes128.zip", ZR_OK, {L"README"}, {}, L"password"},
        CorpusCase{L"test_read_format_zip_winzip_aes256.zip", ZR_OK, {L"README"}, {}, L"password"},
        CorpusCase{L"test_read_format_zip_winzip_aes256_stored.zip", ZR_OK, {L"README"}, {}, L"password"},
        CorpusCase{L"test_read_format_zip_xz_multi.zipx", ZR_UNSUPPORTED, {}, {}},
        CorpusCase{L"test_read_format_zip_zip64a.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_zip64b.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_zstd.zipx", ZR_UNSUPPORTED, {}, {}},
        // Names: the central names are OEM bytes (437 here); the fourth's
        // comes out as the same name either way.
        CorpusCase{L"test_read_format_zip_7075_utf8_paths.zip", ZR_OK,
                   {L"File 1.txt", L"File 2 - \u00f6.txt", L"File 3 - \u00e4.txt",
                    L"File 4 - \u00e5.txt"},
                   {}},
        // Symbolic links come out as files holding the link's target.
        CorpusCase{L"test_read_format_zip_7z_deflate.zip", ZR_OK,
                   {L"libxkbcommon-x11.so", L"libxkbcommon-x11.so.0.0.0"}, {}},
        CorpusCase{L"test_read_format_zip_7z_lzma.zip", ZR_UNSUPPORTED, {},
                   {L"_installdir\\abc_tools\\2000.9-beta11\\bin\\abc_measurement_analysis_sample"}},
        CorpusCase{L"test_read_format_zip_deflate64_descriptor.zip", ZR_OK,
                   {L"dirlink", L"xyzxyzxyzxyzxyzxyzxyzxyzxyzxyz\\abcabcabcabcabcabcabcabcabcabc.txt",
                    L"xyzxyzxyzxyzxyzxyzxyzxyzxyzxyz\\symlink.txt"},
                   {}},
        CorpusCase{L"test_read_format_zip_encrypted_symlink_zipcrypto.zip", ZR_OK, {L"file.txt", L"link"},
                   {}, L"password1234"},
        CorpusCase{L"test_read_format_zip_traditional_encryption_data.zip", ZR_OK,
                   {L"bar.txt", L"foo.txt"}, {}, L"12345678"},
        // Strong encryption: refused member by member; an encrypted central
        // directory cannot be read at all. A refused member is never success.
        CorpusCase{L"test_read_format_zip_encryption_data.zip", ZR_NOMATCH, {}, {L"bar.txt", L"foo.txt"},
                   L"12345678"},
        CorpusCase{L"test_read_format_zip_encryption_partially.zip", ZR_WARN, {L"bar.txt"}, {L"foo.txt"},
                   L"12345678"},
        CorpusCase{L"test_read_format_zip_encryption_header.zip", ZR_BADERR, {}, {}, L"12345678"},
        CorpusCase{L"test_read_format_zip_extra_padding.zip", ZR_ERR, {}, {}},
        // Shift-JIS names without the UTF-8 flag come out in the OEM code page.
        CorpusCase{L"test_read_format_zip_filename_cp932.zip", ZR_OK, {}, {}},
        CorpusCase{L"test_read_format_zip_filename_utf8_jp.zip", ZR_OK,
                   {L"\u8868\u3060\u3088\\\u4e00\u89a7\u8868.txt", L"\u8868\u3060\u3088\\\u6f22\u5b57.txt"}, {}},
        CorpusCase{L"test_read_format_zip_msdos.zip", ZR_OK, {L"abc", L"def\\foo"}, {}},
        CorpusCase{L"test_read_format_zip_nofiletype.zip", ZR_OK, {L"file1"}, {}},
        CorpusCase{L"test_read_format_zip_pkware_unix.zip", ZR_OK, {L"file1"}, {}},
        // The ZIP64 size lies (2^32 + 5 for five stored bytes): no 4 GiB
        // reservation, and the CRC of the five bytes proves them.
        CorpusCase{L"test_read_format_zip_uncompressed_size_off_by_4gib.zip", ZR_OK, {L"hello.txt"}, {}},
        CorpusCase{L"test_read_format_zip_ux.zip", ZR_OK, {L"file1"}, {}},
        CorpusCase{L"test_read_format_zip_with_invalid_traditional_eocd.zip", ZR_OK,
                   {L"test1.txt", L"test2.txt"}, {}}));

}  // namespace

// A size field that lies must not make the engine reserve that much disk:
// a reservation is only cut back when the member fails, so a file of 4 GiB
// would be left behind here.
TEST(CorpusSizes, LyingSizeReservesNothing) {
  fs::path out = FreshFolder(L"corpus_lying_size");
  RunResult run =
      RunExtraction(FixtureRoot() / L"corpus" / L"test_read_format_zip_uncompressed_size_off_by_4gib.zip", out);
  EXPECT_EQ(run.status, ZR_OK);
  EXPECT_EQ(ReadBytesOf(out / L"hello.txt"), "hello");
}
