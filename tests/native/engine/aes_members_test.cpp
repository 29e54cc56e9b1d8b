// AES-encrypted members through the whole engine, with libcrypto under the
// cryptography: archives written by tests/fixtures/make_aes_archives.py
// (vendor versions 1 and 2, the three strengths, Stored and Deflate, and
// copies with one thing damaged), by 7z (-mem=AES128/192/256) and the
// libarchive corpus's. The password is found exactly as for the traditional
// cipher; a member that fails its verifier, code or CRC never replaces
// anything, and leaves no temporary file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_support.h"
#include "formats/zip/zip_status.h"

#ifndef OSTREL_SOURCE_DIR
#error "OSTREL_SOURCE_DIR must name the source tree"
#endif

namespace {

namespace fs = std::filesystem;

const char kPassword[] = "Segreto-42";
const wchar_t kPasswordWide[] = L"Segreto-42";

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool RunShell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A folder of this process's own, removed when the program ends.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& what)
      : path_(fs::temp_directory_path() / ("ostrel-" + what + "-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The generator's archives, made once for the whole program.
const fs::path& Generated() {
  static ScratchFolder folder("aes-archives");
  static const bool made = RunShell("python3 '" + std::string(OSTREL_SOURCE_DIR) +
                               "/tests/fixtures/make_aes_archives.py' '" + folder.Path().string() + "'");
  if (!made) ADD_FAILURE() << "make_aes_archives.py failed";
  return folder.Path();
}

// Every member of plain/ (the generator's contents) came out equal.
void ExpectPlainMembers(Extraction& x, const fs::path& plain, const std::string& except = "") {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(plain)) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), plain).string();
    for (char& c : name)
      if (c == '/') c = '\\';
    if (name == except) continue;
    const std::optional<Bytes> got = ContentOf(x.out, name);
    ASSERT_TRUE(got) << name;
    EXPECT_TRUE(*got == ReadFile(entry.path())) << name;
  }
}

TEST(AesMembers, EveryVersionStrengthAndMethodComesOut) {
  const char* const archives[] = {
      "ae1-aes128-stored.zip", "ae1-aes128-deflate.zip", "ae1-aes192-stored.zip", "ae1-aes192-deflate.zip",
      "ae1-aes256-stored.zip", "ae1-aes256-deflate.zip", "ae2-aes128-stored.zip", "ae2-aes128-deflate.zip",
      "ae2-aes192-stored.zip", "ae2-aes192-deflate.zip", "ae2-aes256-stored.zip", "ae2-aes256-deflate.zip",
  };
  for (const char* archive : archives) {
    SCOPED_TRACE(archive);
    Extraction x;
    x.password.SetText(kPasswordWide);
    const RunOutcome outcome = x.Run(ReadFile(Generated() / archive));
    EXPECT_FALSE(outcome.aborted);
    EXPECT_EQ(outcome.status, ZR_OK);
    EXPECT_EQ(outcome.exitCode, EXIT_OK);
    EXPECT_EQ(x.observer.passwordQuestions, 0);
    ExpectPlainMembers(x, Generated() / "plain");
    EXPECT_EQ(TemporaryFiles(x.out), std::vector<std::string>{});
  }
}

TEST(AesMembers, PasswordIsFoundAsForTheTraditionalCipher) {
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
      {"given beforehand", kPasswordWide, nullptr, ZR_OK, EXIT_OK, 0, 0, true},
      // Asked once; the answer serves the other three members.
      {"typed at the prompt", nullptr, kPasswordWide, ZR_OK, EXIT_OK, 1, 0, true},
      // The verifier refuses every member; nothing is written.
      {"wrong password", L"segreto-42", nullptr, ZR_BADPASSWORD, EXIT_WARNING, 0, 4, false},
      {"wrong password typed", nullptr, L"Segreto-43", ZR_BADPASSWORD, EXIT_WARNING, 1, 4, false},
      {"none given", nullptr, nullptr, ZR_WARN, EXIT_WARNING, 1, 0, false},
  };
  const Bytes zip = ReadFile(Generated() / "ae2-aes256-deflate.zip");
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
    if (c.files)
      ExpectPlainMembers(x, Generated() / "plain");
    else
      EXPECT_EQ(Tree(x.out), std::vector<std::string>{});
    // The typed password is kept for the process, as the traditional one is.
    EXPECT_EQ(x.password.IsPresent(), c.stored != nullptr || c.answered != nullptr);
  }
}

TEST(AesMembers, DamageNeverReplacesAFile) {
  struct Case {
    const char* archive;
    const char* what;
  };
  const Case cases[] = {
      {"bad-code.zip", "one bit of the authentication code"},
      {"bad-data.zip", "one bit of the ciphertext"},
      // Vendor version 1 keeps the CRC, and it is checked besides the code.
      {"bad-crc-ae1.zip", "a CRC that does not match, with a sound code"},
      {"too-short.zip", "data shorter than the salt, verifier and code"},
  };
  const Bytes precious = BytesOf("the file the damaged member would replace\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extraction x;
    x.password.SetText(kPasswordWide);
    x.options.overwriteMode = OverwriteMode::ReplaceAll;  // replace without asking: only the checks can stop it
    x.out.AddFile(L"noise.bin", precious.data(), precious.size());
    const RunOutcome outcome = x.Run(ReadFile(Generated() / c.archive));
    EXPECT_FALSE(outcome.aborted);
    EXPECT_EQ(outcome.status, ZR_ERR);
    EXPECT_EQ(outcome.exitCode, EXIT_DAMAGED);
    EXPECT_EQ(x.Reported(MessageKind::CrcEncrypted, "noise.bin"), 1u);
    EXPECT_EQ(ContentOf(x.out, "noise.bin"), precious);
    // The members around it are sound and come out.
    ExpectPlainMembers(x, Generated() / "plain", "noise.bin");
    EXPECT_EQ(TemporaryFiles(x.out), std::vector<std::string>{});
  }
}

TEST(AesMembers, AesBlockWithoutTheEncryptionFlagIsRefused) {
  Extraction x;
  x.password.SetText(kPasswordWide);
  const RunOutcome outcome = x.Run(ReadFile(Generated() / "unmarked.zip"));
  EXPECT_EQ(outcome.status, ZR_UNSUPPORTED);
  EXPECT_EQ(outcome.exitCode, EXIT_WARNING);
  EXPECT_EQ(x.Reported(MessageKind::UnknownEncryption, "noise.bin"), 1u);
  EXPECT_FALSE(ContentOf(x.out, "noise.bin"));
  ExpectPlainMembers(x, Generated() / "plain", "noise.bin");
}

// 7z's own AES writer (Stored, Deflate and Deflate64 under the cipher), the
// traditional cipher alone, and both in one archive (7z copies the members
// already there when it adds more), so the run switches ciphers between
// members with one password. The noise runs over several of the reader's
// blocks, so its ciphertext is decrypted across refills, in spans and byte
// by byte.
TEST(AesMembers, SevenZipArchivesComeOut) {
  if (!RunShell("command -v 7z")) GTEST_SKIP() << "7z is not installed";
  ScratchFolder folder("aes-7z");
  const fs::path payload = folder.Path() / "payload";
  fs::create_directories(payload / "sub");
  std::vector<std::pair<std::string, Bytes>> files = {
      {"text.txt", BytesOf(std::string(40000, 'a') + "fine\n")},
      {"sub\\small.txt", BytesOf("7z AES\n")},
      {"empty.txt", {}},
  };
  Bytes noise(600000);
  uint32_t state = 5;
  for (unsigned char& b : noise) b = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 24);
  files.emplace_back("noise.bin", noise);
  for (const auto& [name, data] : files) {
    std::string path = name;
    for (char& ch : path)
      if (ch == '\\') ch = '/';
    std::ofstream(payload / path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                          static_cast<std::streamsize>(data.size()));
  }
  const std::string add = "cd '" + payload.string() + "' && 7z a -tzip -mmt=1 -p" + kPassword + " ";
  struct Variant {
    const char* archive;
    std::vector<std::string> commands;  // each followed by the archive's path
  };
  const std::string aes128 = add + "-mem=AES128 -mx0 ";
  const Variant variants[] = {
      {"aes128-stored.zip", {aes128 + "%s text.txt sub empty.txt noise.bin"}},
      {"aes192.zip", {add + "-mem=AES192 %s text.txt sub empty.txt noise.bin"}},
      {"aes256.zip", {add + "-mem=AES256 %s text.txt sub empty.txt noise.bin"}},
      {"aes256-deflate64.zip", {add + "-mm=Deflate64 -mem=AES256 %s text.txt sub empty.txt noise.bin"}},
      {"zipcrypto-stored.zip", {add + "-mx0 -mem=ZipCrypto %s text.txt sub empty.txt noise.bin"}},
      {"zipcrypto.zip", {add + "-mem=ZipCrypto %s text.txt sub empty.txt noise.bin"}},
      {"mixed.zip",
       {add + "-mem=AES256 %s text.txt noise.bin", add + "-mem=ZipCrypto %s sub empty.txt"}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.archive);
    const fs::path archive = folder.Path() / v.archive;
    for (std::string command : v.commands) {
      command.replace(command.find("%s"), 2, "'" + archive.string() + "'");
      ASSERT_TRUE(RunShell(command)) << command;
    }
    Extraction x;
    x.password.SetText(kPasswordWide);
    const RunOutcome outcome = x.Run(ReadFile(archive));
    EXPECT_EQ(outcome.status, ZR_OK);
    EXPECT_EQ(outcome.exitCode, EXIT_OK);
    for (const auto& [name, data] : files) {
      const std::optional<Bytes> got = ContentOf(x.out, name);
      ASSERT_TRUE(got) << name;
      EXPECT_TRUE(*got == data) << name;
    }
    EXPECT_EQ(TemporaryFiles(x.out), std::vector<std::string>{});
  }
}

// The corpus's AES archives (vendor version 2: CRC 0, the code is the only
// check) hold one README whose CRC 7z reports as 864d90bb.
TEST(AesMembers, CorpusArchivesComeOut) {
  for (const char* name : {"test_read_format_zip_winzip_aes128.zip", "test_read_format_zip_winzip_aes256.zip",
                           "test_read_format_zip_winzip_aes256_stored.zip"}) {
    SCOPED_TRACE(name);
    Extraction x;
    x.password.SetText(L"password");
    const RunOutcome outcome =
        x.Run(ReadFile(fs::path(OSTREL_SOURCE_DIR) / "tests" / "corpus" / "libarchive" / name));
    EXPECT_EQ(outcome.status, ZR_OK);
    const std::optional<Bytes> readme = ContentOf(x.out, "README");
    ASSERT_TRUE(readme);
    EXPECT_EQ(readme->size(), 6818u);
    EXPECT_EQ(Crc32Of(*readme), 0x864D90BBu);
  }
}

}  // namespace
