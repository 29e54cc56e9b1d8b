// What a member costs in name operations: on a real disk each look-up or
// creation of a name that does not exist yet is a scan of its folder, so a
// new file must cost its creation alone, and the look-up, the questions and
// the temporary name only come in when the creation finds the name taken.
// The outcome is the one the decision made before: the same files, the same
// questions.
#include <gtest/gtest.h>

#include <string>

#include "engine/staged_run.h"
#include "engine_support.h"
#include "unit_support/counting_file_system.h"

namespace {

// The builder's members are of 2021-06-15 (local time); these are two days
// either side, so older and newer in any time zone (FILETIME units).
constexpr uint64_t kOlder = 132680160000000000;  // 2021-06-13
constexpr uint64_t kNewer = 132683616000000000;  // 2021-06-17

enum class Before { Nothing, FolderOnly, OlderFile, NewerFile };
enum class After { New, Old, Missing };

struct Case {
  const char* what;
  Before before;
  OverwriteMode mode;
  bool update;
  bool freshen;
  bool encrypted;  // with a wrong password
  bool staged;     // into a destination that existed: written through the staging folder
  After after;
  int questions;
  // Calls naming sub\b.txt (the second member of its folder) on the disk
  // below the run; -1: not held to a number. The free-space count before
  // the run looks the file up where its folder is there (it may be
  // replaced), a commit where the destination has the folder.
  int lookups;
  int creations;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

ZipMember Encrypted(const std::string& name, const Bytes& plain) {
  ZipMember m = Member(name, plain);
  m.encrypted = true;
  // Not the cipher text of any password: the header check refuses it.
  m.rawData = Bytes(12 + plain.size(), 0x5A);
  return m;
}

class NameOperations : public ::testing::TestWithParam<Case> {};

TEST_P(NameOperations, NewFileCostsItsCreationAlone) {
  const Case& c = GetParam();
  const Bytes fresh = BytesOf("new b\n");
  ZipMember a = Member("sub/a.txt", BytesOf("new a\n"));
  ZipMember b = c.encrypted ? Encrypted("sub/b.txt", fresh) : Member("sub/b.txt", fresh);
  const Bytes zip = ZipBuilder().Add(a).Add(b).Build();

  MemoryFileSystem archive;
  archive.AddFile(L"setup.exe", zip.data(), zip.size());
  MemoryFileSystem disk;
  if (c.before != Before::Nothing) disk.AddFolder(L"sub");
  const uint64_t oldTime = c.before == Before::NewerFile ? kNewer : kOlder;
  if (c.before == Before::OlderFile || c.before == Before::NewerFile)
    disk.AddFile(L"sub\\b.txt", "old b", 5, 0, oldTime);
  CountingFileSystem counted(disk);

  RecordingObserver observer;
  observer.overwriteAnswers = {OverwriteAnswer::Yes};
  observer.passwordAnswer = L"wrong";
  ExtractOptions options;
  PrepareExtractOptions(options, L"setup.exe", false, false);
  options.overwriteMode = c.mode;
  options.updateMode = c.update;
  options.freshenMode = c.freshen;
  options.stageOutput = c.staged;
  ProtectedText password;
  const RunContext context{counted, observer, options, password, 0, &archive};
  ExtractAllOrNothing(context);

  const std::optional<Bytes> got = ContentOf(disk, "sub\\b.txt");
  switch (c.after) {
    case After::New:
      EXPECT_EQ(got, fresh);
      break;
    case After::Old:
      EXPECT_EQ(got, BytesOf("old b"));
      break;
    case After::Missing:
      EXPECT_FALSE(got.has_value());
      break;
  }
  EXPECT_EQ(observer.askedOverwrite.size(), static_cast<size_t>(c.questions));
  EXPECT_TRUE(TemporaryFiles(disk).empty());
  if (c.lookups >= 0) EXPECT_EQ(counted.Lookups(u"sub\\b.txt"), static_cast<size_t>(c.lookups));
  if (c.creations >= 0) {
    const std::u16string created = c.staged ? u"~ostrel-staging.tmp\\new\\sub\\b.txt" : u"sub\\b.txt";
    EXPECT_EQ(counted.Creations(created), static_cast<size_t>(c.creations));
  }
}

using enum OverwriteMode;
INSTANTIATE_TEST_SUITE_P(
    Modes, NameOperations,
    ::testing::Values(
        // A new file: created under its own name, not looked up by the
        // decision, whatever the mode.
        Case{"new destination", Before::Nothing, Ask, false, false, false, false, After::New, 0, 0, 1},
        Case{"new file in an old folder", Before::FolderOnly, Ask, false, false, false, false, After::New, 0, 1, 1},
        Case{"new file, skip existing", Before::FolderOnly, SkipAll, false, false, false, false, After::New, 0, 1, 1},
        Case{"new file, update", Before::FolderOnly, Ask, true, false, false, false, After::New, 0, 1, 1},
        // Freshen writes only over a file that is there: nothing is created.
        Case{"freshen, no file", Before::FolderOnly, ReplaceAll, false, true, false, false, After::Missing, 0, -1, 0},
        Case{"freshen, older file", Before::OlderFile, ReplaceAll, false, true, false, false, After::New, 0, -1, -1},
        // A name that is taken goes the way of the questions.
        Case{"existing file, asked", Before::OlderFile, Ask, false, false, false, false, After::New, 1, -1, -1},
        Case{"existing file, skip existing", Before::OlderFile, SkipAll, false, false, false, false, After::Old, 0, -1,
             -1},
        Case{"update, newer file kept", Before::NewerFile, ReplaceAll, true, false, false, false, After::Old, 0, -1,
             -1},
        // A member that its password may yet leave out makes no file first.
        Case{"wrong password", Before::FolderOnly, Ask, false, false, true, false, After::Missing, 0, -1, 0},
        // Staged: the creation's own check of the destination is the
        // decision's one look-up.
        Case{"staged, new folder", Before::Nothing, Ask, false, false, false, true, After::New, 0, 1, 1},
        Case{"staged, new file in an old folder", Before::FolderOnly, Ask, false, false, false, true, After::New, 0, 3,
             1},
        Case{"staged, existing file, asked", Before::OlderFile, Ask, false, false, false, true, After::New, 1, -1,
             -1}));

}  // namespace
