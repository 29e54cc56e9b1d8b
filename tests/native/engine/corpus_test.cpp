// Archives from the libarchive test corpus, read from the source tree: the
// encrypted one with right, wrong and missing passwords, and every archive of
// the corpus run through the engine with its expected ending.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine_support.h"
#include "formats/zip/zip_status.h"

#ifndef OSTREL_SOURCE_DIR
#error "OSTREL_SOURCE_DIR must name the source tree"
#endif

namespace {

namespace fs = std::filesystem;

fs::path CorpusFolder() { return fs::path(OSTREL_SOURCE_DIR) / "tests" / "corpus" / "libarchive"; }

Bytes ReadCorpus(const std::string& name) {
  std::ifstream in(CorpusFolder() / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ---------------------------------------------------------------------------
// Traditional encryption: two Deflate members with data descriptors,
// password "12345678".

TEST(EncryptedMembers, PasswordDecidesWhatComesOut) {
  struct Case {
    const char* what;
    const wchar_t* stored;    // in the password store beforehand
    const wchar_t* answered;  // the observer's answer when asked
    ZipStatus status;
    ExitCode exitCode;
    int questions;
    size_t badPassword;  // BadPassword lines
    bool files;
  };
  const Case cases[] = {
      {"given beforehand", L"12345678", nullptr, ZR_OK, EXIT_OK, 0, 0, true},
      // Asked once: the answer is kept for the second member.
      {"typed at the prompt", nullptr, L"12345678", ZR_OK, EXIT_OK, 1, 0, true},
      // The check byte refuses both members; nothing undecryptable is written.
      {"wrong password", L"abcdefgh", nullptr, ZR_BADPASSWORD, EXIT_WARNING, 0, 2, false},
      {"wrong password typed", nullptr, L"abcdefgh", ZR_BADPASSWORD, EXIT_WARNING, 1, 2, false},
      // No answer ends the run at the first member, and that is no success.
      {"none given", nullptr, nullptr, ZR_WARN, EXIT_WARNING, 1, 0, false},
  };
  const Bytes zip = ReadCorpus("test_read_format_zip_traditional_encryption_data.zip");
  ASSERT_EQ(zip.size(), 396u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extraction x;
    if (c.stored) x.password.SetText(c.stored);
    x.observer.passwordAnswer = c.answered;
    const RunOutcome outcome = x.Run(zip);
    EXPECT_FALSE(outcome.aborted);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(x.observer.passwordQuestions, c.questions);
    EXPECT_EQ(x.observer.Count(MessageKind::BadPassword), c.badPassword);
    EXPECT_EQ(x.observer.Count(MessageKind::CrcEncrypted), 0u);
    for (const char* name : {"bar.txt", "foo.txt"}) {
      const std::optional<Bytes> got = ContentOf(x.out, name);
      if (!c.files) {
        EXPECT_FALSE(got) << name;
        continue;
      }
      // The engine checked the CRC; the sizes come from the central directory.
      ASSERT_TRUE(got) << name;
      EXPECT_EQ(got->size(), 495u) << name;
    }
    if (c.files) {
      EXPECT_EQ(Crc32Of(*ContentOf(x.out, "bar.txt")), 0xA4D8FD47u);
      EXPECT_EQ(Crc32Of(*ContentOf(x.out, "foo.txt")), 0xB493C7EBu);
    }
    EXPECT_EQ(TemporaryFiles(x.out), std::vector<std::string>{});
  }
}

// ---------------------------------------------------------------------------
// Every archive of the corpus. The statuses are those of a reader of Stored,
// Deflate and Deflate64 with the traditional cipher and AES, which refuses other
// methods and ciphers; the files listed must come out.

struct Expected {
  ZipStatus status;
  std::vector<std::u16string> present;
  const wchar_t* password = nullptr;
};

const std::map<std::string, Expected>& CorpusTable() {
  static const std::map<std::string, Expected> table = {
      {"test_compat_zip_2.zip", {ZR_OK, {u"file1", u"file2"}}},
      {"test_compat_zip_5.zip",
       {ZR_OK,
        {u"Documents\\1\\Resources\\Fonts\\3DFDBC8B-4514-41F1-A808-DEA1C79BAC2B.odttf",
         u"[Content_Types].xml"}}},
      {"test_read_format_zip.zip", {ZR_ERR, {u"file1"}}},
      {"test_read_format_zip_bzip2.zipx", {ZR_UNSUPPORTED, {}}},
      {"test_read_format_zip_comment_stored_1.zip", {ZR_OK, {}}},
      {"test_read_format_zip_comment_stored_2.zip", {ZR_OK, {}}},
      {"test_read_format_zip_deflate64.zip", {ZR_OK, {}}},
      {"test_read_format_zip_high_compression.zip", {ZR_OK, {}}},
      {"test_read_format_zip_implode.zip", {ZR_UNSUPPORTED, {}}},
      {"test_read_format_zip_jar.jar", {ZR_OK, {}}},
      {"test_read_format_zip_length_at_end.zip", {ZR_OK, {}}},
      {"test_read_format_zip_lzma.zipx", {ZR_UNSUPPORTED, {}}},
      {"test_read_format_zip_malformed1.zip", {ZR_ERR, {}}},
      {"test_read_format_zip_nested.zip", {ZR_OK, {}}},
      {"test_read_format_zip_ntfs_timestamp.zip", {ZR_OK, {}}},
      {"test_read_format_zip_padded1.zip", {ZR_OK, {}}},
      {"test_read_format_zip_padded2.zip", {ZR_OK, {}}},
      {"test_read_format_zip_padded3.zip", {ZR_OK, {}}},
      {"test_read_format_zip_ppmd8.zipx", {ZR_UNSUPPORTED, {}}},
      {"test_read_format_zip_symlink.zip", {ZR_OK, {}}},
      {"test_read_format_zip_winzip_aes128.zip", {ZR_OK, {u"README"}, L"password"}},
      {"test_read_format_zip_winzip_aes256.zip", {ZR_OK, {u"README"}, L"password"}},
      {"test_read_format_zip_winzip_aes256_stored.zip", {ZR_OK, {u"README"}, L"password"}},
      {"test_read_format_zip_xz_multi.zipx", {ZR_UNSUPPORTED, {}}},
      {"test_read_format_zip_zip64a.zip", {ZR_OK, {}}},
      {"test_read_format_zip_zip64b.zip", {ZR_OK, {}}},
      {"test_read_format_zip_zstd.zipx", {ZR_UNSUPPORTED, {}}},
      {"test_read_format_zip_7075_utf8_paths.zip",
       {ZR_OK, {u"File 1.txt", u"File 2 - \u00f6.txt", u"File 3 - \u00e4.txt", u"File 4 - \u00e5.txt"}}},
      {"test_read_format_zip_7z_deflate.zip",
       {ZR_OK, {u"libxkbcommon-x11.so", u"libxkbcommon-x11.so.0.0.0"}}},
      {"test_read_format_zip_7z_lzma.zip", {ZR_UNSUPPORTED, {}}},
      {"test_read_format_zip_deflate64_descriptor.zip",
       {ZR_OK,
        {u"dirlink", u"xyzxyzxyzxyzxyzxyzxyzxyzxyzxyz\\abcabcabcabcabcabcabcabcabcabc.txt",
         u"xyzxyzxyzxyzxyzxyzxyzxyzxyzxyz\\symlink.txt"}}},
      {"test_read_format_zip_encrypted_symlink_zipcrypto.zip",
       {ZR_OK, {u"file.txt", u"link"}, L"password1234"}},
      {"test_read_format_zip_traditional_encryption_data.zip",
       {ZR_OK, {u"bar.txt", u"foo.txt"}, L"12345678"}},
      {"test_read_format_zip_encryption_data.zip", {ZR_NOMATCH, {}, L"12345678"}},
      {"test_read_format_zip_encryption_partially.zip", {ZR_WARN, {u"bar.txt"}, L"12345678"}},
      {"test_read_format_zip_encryption_header.zip", {ZR_BADERR, {}, L"12345678"}},
      {"test_read_format_zip_extra_padding.zip", {ZR_ERR, {}}},
      {"test_read_format_zip_filename_cp932.zip", {ZR_OK, {}}},
      {"test_read_format_zip_filename_utf8_jp.zip",
       {ZR_OK, {u"\u8868\u3060\u3088\\\u4e00\u89a7\u8868.txt", u"\u8868\u3060\u3088\\\u6f22\u5b57.txt"}}},
      {"test_read_format_zip_msdos.zip", {ZR_OK, {u"abc", u"def\\foo"}}},
      {"test_read_format_zip_nofiletype.zip", {ZR_OK, {u"file1"}}},
      {"test_read_format_zip_pkware_unix.zip", {ZR_OK, {u"file1"}}},
      {"test_read_format_zip_uncompressed_size_off_by_4gib.zip", {ZR_OK, {u"hello.txt"}}},
      {"test_read_format_zip_ux.zip", {ZR_OK, {u"file1"}}},
      {"test_read_format_zip_with_invalid_traditional_eocd.zip", {ZR_OK, {u"test1.txt", u"test2.txt"}}},
  };
  return table;
}

TEST(LibarchiveCorpus, EveryArchiveEndsAsExpected) {
  size_t archives = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(CorpusFolder())) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    if (extension != ".zip" && extension != ".zipx" && extension != ".jar") continue;
    ++archives;
    SCOPED_TRACE(name);
    const auto known = CorpusTable().find(name);
    ASSERT_NE(known, CorpusTable().end()) << "no expectation for this archive";
    const Expected& expected = known->second;

    Extraction x;
    if (expected.password) x.password.SetText(expected.password);
    const RunOutcome outcome = x.Run(ReadCorpus(name));
    EXPECT_FALSE(outcome.aborted);
    EXPECT_EQ(outcome.status, expected.status);
    EXPECT_EQ(x.out.EscapeAttempts(), 0u) << Utf8(x.out.FirstEscape());
    EXPECT_EQ(x.observer.unexpectedQuestions, 0);
    EXPECT_EQ(x.observer.passwordQuestions, 0);
    EXPECT_EQ(TemporaryFiles(x.out), std::vector<std::string>{});
    for (const std::u16string& file : expected.present) {
      FileFacts facts;
      EXPECT_TRUE(x.out.Lookup(Wide(file), facts) && !facts.isDirectory) << Utf8(file);
    }
  }
  // Every archive of the table was met: a corpus folder that went missing
  // must not pass as an empty one.
  EXPECT_EQ(archives, CorpusTable().size());
}

}  // namespace
