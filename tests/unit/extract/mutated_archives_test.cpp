// Hostile archives by the hundred: real archives (one with encrypted
// members, opened with its password) with header fields, data
// bytes and lengths changed at random (a fixed seed, so every run meets the
// same ones). Whatever the damage, a run must end with a known status and
// ask nothing, write nothing outside the destination, and never call a run
// clean while a file it wrote differs from every member of the original.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/protected_text.h"
#include "extract/extraction_harness.h"
#include "app/sfx_state.h"
#include "formats/zip/zip_status.h"

namespace {

struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  size_t Below(size_t n) { return n == 0 ? 0 : Next() % n; }
};

// Headers are where the reader decides things, so most changes go to the
// first bytes (a local header) or the last ones (central directory and end
// records); the rest land anywhere or cut the archive short.
std::string Mutate(std::string bytes, Random& random) {
  const size_t size = bytes.size();
  const int changes = 1 + static_cast<int>(random.Below(4));
  for (int i = 0; i < changes && !bytes.empty(); ++i) {
    size_t at;
    switch (random.Below(4)) {
      case 0: at = random.Below(bytes.size()); break;
      case 1: at = random.Below(std::min<size_t>(bytes.size(), 160)); break;
      case 2: {
        size_t tail = std::min<size_t>(bytes.size(), 600);
        at = bytes.size() - 1 - random.Below(tail);
        break;
      }
      default:
        bytes.resize(random.Below(size));
        continue;
    }
    switch (random.Below(4)) {
      case 0: bytes[at] = static_cast<char>(random.Next()); break;
      case 1: bytes[at] = static_cast<char>(bytes[at] ^ (1 << random.Below(8))); break;
      case 2:  // a field of four bytes at its largest or at zero
      case 3: {
        const char fill = random.Below(4) == 2 ? '\xFF' : '\0';
        for (size_t k = at; k < at + 4 && k < bytes.size(); ++k) bytes[k] = fill;
        break;
      }
    }
  }
  return bytes;
}

// Contents of every regular file below root.
std::set<std::string> ContentsBelow(const fs::path& root) {
  std::set<std::string> contents;
  for (auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) contents.insert(ReadBytesOf(entry.path()));
  return contents;
}

bool IsKnownStatus(ZipStatus status) {
  switch (status) {
    case ZR_OK: case ZR_WARN: case ZR_ERR: case ZR_BADERR:
    case ZR_MEM_INFLATE: case ZR_NOZIP: case ZR_NOMATCH: case ZR_EOF: case ZR_CREATE:
    case ZR_ISDIR: case ZR_UNSUPPORTED: case ZR_BADPASSWORD:
      return true;
    default:
      return false;
  }
}

struct Source {
  const wchar_t* archive;  // below the fixtures folder
  const wchar_t* password;  // of its encrypted members, or null
};

class MutatedArchive : public ::testing::TestWithParam<Source> {};

TEST_P(MutatedArchive, EndsCleanlyWhateverTheDamage) {
  const std::wstring source = fs::path(GetParam().archive).filename().wstring();
  const std::string original = ReadBytesOf(Fixture(GetParam().archive));
  ASSERT_FALSE(original.empty());
  // A changed encryption bit must meet a wrong password, not a prompt.
  cmdPassword.SetText(GetParam().password ? GetParam().password : L"not the password");

  // What the undamaged archive gives is the only content a clean run may write.
  fs::path reference = FreshFolder(L"mut_ref_" + source);
  ASSERT_EQ(RunExtraction(Fixture(GetParam().archive), reference).status, ZR_OK);
  const std::set<std::string> members = ContentsBelow(reference);

  const fs::path area = FreshFolder(L"mut_" + source);
  const fs::path archive = area / L"mutant.zip";
  Random random{2463534242u ^ static_cast<uint32_t>(source.size() * 2654435761u)};
  std::map<int, int> seen;  // status -> runs, printed for the curious
  for (int n = 0; n < 80; ++n) {
    const std::string mutant = Mutate(original, random);
    WriteBytesTo(archive, mutant);
    const fs::path out = area / L"d";
    RemoveTreeLiterally(L"\\\\?\\" + out.wstring());
    fs::create_directories(out);

    RunResult run = RunExtraction(archive, out);
    seen[run.aborted ? -1 : static_cast<int>(run.status)] += 1;
    SCOPED_TRACE("mutant " + std::to_string(n));
    if (!run.aborted) {
      EXPECT_TRUE(IsKnownStatus(run.status)) << static_cast<int>(run.status);
    }
    // Nothing but the archive and the destination beside each other.
    for (auto& entry : fs::directory_iterator(area))
      EXPECT_TRUE(entry.path() == archive || entry.path() == out) << Utf8(entry.path().wstring());
    // However a member ends, its temporary file is gone.
    for (auto& entry : fs::recursive_directory_iterator(out))
      EXPECT_NE(entry.path().filename().wstring().rfind(L"~zt", 0), 0u) << Utf8(entry.path().wstring());
    if (!run.aborted && run.status == ZR_OK) {
      // An empty file is what a member turned from a folder into a file
      // (a changed name or attribute) rightly becomes.
      for (const std::string& content : ContentsBelow(out))
        EXPECT_TRUE(content.empty() || members.count(content)) << "a clean run wrote " << content.size()
                                             << " bytes that no member holds";
    }
    if (HasFailure()) break;  // one mutant's report is enough to go on
  }
  cmdPassword.Clear();
  std::string summary;
  for (auto& [status, runs] : seen) summary += " " + std::to_string(status) + ":" + std::to_string(runs);
  std::printf("%s statuses (-1 aborted):%s\n", Utf8(source).c_str(), summary.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, MutatedArchive,
    ::testing::Values(Source{L"hm_good.zip", nullptr}, Source{L"py_descriptor.zip", nullptr},
                      Source{L"py_zip64.zip", nullptr}, Source{L"py_utf8.zip", nullptr},
                      Source{L"py_dirs_only.zip", nullptr}, Source{L"iz_unix.zip", nullptr},
                      Source{L"7z_deflate64.zip", nullptr}, Source{L"py_comment.zip", nullptr},
                      // The traditional cipher, Deflate and data descriptors, with the right password.
                      Source{L"corpus\\test_read_format_zip_traditional_encryption_data.zip", L"12345678"}));

}  // namespace
