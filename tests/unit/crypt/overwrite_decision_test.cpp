// Deciding about an existing file: the overwrite, update and freshen modes
// against real files with chosen times, and the answers of the prompt applied
// by ConfirmOverwrite (the prompt itself replaced by a list of answers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <memory>

#include "app/sfx_state.h"
#include "engine/extraction_run.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/win32_file_system.h"
#include "ui/dialog_observer.h"
#include "unit_support/recording_observer.h"

// The steps of a member the tests drive one at a time.
struct ExtractionRunProbe {
  static Action ChooseAction(ExtractionRun& run) { return run.ChooseAction(); }
  // The current member is name, modified at time.
  static void SetMember(ExtractionRun& run, const std::wstring& name, uint64_t time) {
    CopyBounded(run.memberName, name.c_str(), kNameChars);
    CopyBounded(run.outputPath, name.c_str(), kNameChars);
    run.modified = time;
    run.memberSize = 10;
    run.memberDosTime = 0x4F216000;
  }
};

namespace {

ExtractOptions testOptions;
Win32FileSystem files;
ProtectedText noPassword;

constexpr uint64_t kSecond = 10000000;                 // FILETIME units
constexpr uint64_t kMemberTime = 132000000000000000;  // some day in 2019

void SetModified(const std::wstring& path, uint64_t time, bool folder = false) {
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME ft = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
}


void ResetModes() {
  testOptions.overwriteMode = OverwriteMode::Ask;
  testOptions.updateMode = false;
  testOptions.freshenMode = false;
}

enum class Outcome { Extract, Skip, Ask };

// What ChooseAction does for the member name, telling a question apart by
// answering it once with the script's "overwrite all" and once with "skip
// existing" (the start dialog's observer answers from the script).
Outcome Decide(const std::wstring& name, OverwriteMode mode, bool update, bool freshen) {
  Action answers[2];
  for (int i = 0; i < 2; ++i) {
    testOptions.overwriteMode = mode;
    testOptions.updateMode = update;
    testOptions.freshenMode = freshen;
    DialogObserver observer({i == 0, i == 1});
    auto run = std::make_unique<ExtractionRun>(RunContext{files, observer, testOptions, noPassword, 0});
    ExtractionRunProbe::SetMember(*run, name, kMemberTime);
    answers[i] = ExtractionRunProbe::ChooseAction(*run);
  }
  ResetModes();
  if (answers[0] == Action::Extract && answers[1] == Action::Skip) return Outcome::Ask;
  EXPECT_EQ(answers[0], answers[1]);
  return answers[0] == Action::Extract ? Outcome::Extract : Outcome::Skip;
}

TEST(ChooseAction, FollowsModesAndTimesOfRealFiles) {
  using enum OverwriteMode;
  enum Existing { None, Older, SameTime, Newer, Folder };
  struct Case {
    Existing existing;
    OverwriteMode mode;
    bool update;
    bool freshen;
    Outcome outcome;
  } cases[] = {
      {None, Ask, false, false, Outcome::Extract},
      {None, SkipAll, false, false, Outcome::Extract},
      {None, Ask, false, true, Outcome::Skip},
      {Older, Ask, false, false, Outcome::Ask},
      {Older, ReplaceAll, false, false, Outcome::Extract},
      {Older, SkipAll, false, false, Outcome::Skip},
      // An older file is asked about whatever update and freshen say.
      {Older, Ask, true, false, Outcome::Ask},
      {Older, Ask, false, true, Outcome::Ask},
      {SameTime, Ask, false, false, Outcome::Ask},
      {SameTime, Ask, true, false, Outcome::Skip},
      {SameTime, ReplaceAll, false, true, Outcome::Skip},
      {Newer, ReplaceAll, false, false, Outcome::Extract},
      {Newer, ReplaceAll, true, false, Outcome::Skip},
      {Newer, SkipAll, false, false, Outcome::Skip},
      // A folder of the member's name counts as an existing file.
      {Folder, Ask, false, false, Outcome::Ask},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    std::wstring name = folder / L"member.txt";
    if (c.existing == Folder) {
      ASSERT_TRUE(CreateDirectoryW(name.c_str(), nullptr));
      SetModified(name, kMemberTime, true);
    } else if (c.existing != None) {
      ASSERT_TRUE(WriteWholeFile(name, "old"));
      uint64_t time = c.existing == Older ? kMemberTime - kSecond
                      : c.existing == Newer ? kMemberTime + kSecond
                                            : kMemberTime;
      SetModified(name, time);
    }
    EXPECT_EQ(Decide(name, c.mode, c.update, c.freshen), c.outcome)
        << "existing " << c.existing << " mode " << static_cast<int>(c.mode) << " update " << c.update
        << " freshen " << c.freshen;
  }
}

// The prompt, replaced: each call takes the next answer, records the name it
// was shown and, for a rename, puts the typed text into the buffer.
struct Scripted {
  OverwriteAnswer answer;
  std::wstring typed;
};
std::vector<Scripted> script;
std::vector<std::wstring> shown;

OverwriteAnswer Answer(wchar_t* name) {
  shown.push_back(name);
  if (script.empty()) {
    ADD_FAILURE() << "asked once too often";
    return OverwriteAnswer::Cancel;
  }
  Scripted next = script.front();
  script.erase(script.begin());
  if (next.answer == OverwriteAnswer::Rename) CopyBounded(name, next.typed.c_str(), kPathBufferChars);
  return next.answer;
}

// An observer whose overwrite question is answered by Answer.
class ScriptedAsk final : public RecordingObserver {
 public:
  OverwriteAnswer AskOverwrite(wchar_t* name, size_t, uint64_t, uint64_t) override { return Answer(name); }
};

// ConfirmOverwrite of a run whose questions ScriptedAsk answers.
Action Confirm(wchar_t* name) {
  ScriptedAsk observer;
  auto run = std::make_unique<ExtractionRun>(RunContext{files, observer, testOptions, noPassword, 0});
  return run->ConfirmOverwrite(name, kPathBufferChars, 1, kMemberTime);
}

struct ConfirmCase {
  const char* what;
  std::vector<Scripted> answers;
  Action result;
  const wchar_t* finalName;  // relative to the folder
  OverwriteMode modeAfter;
  size_t asked;
};

TEST(ConfirmOverwrite, AppliesEachAnswer) {
  using enum OverwriteMode;
  const ConfirmCase cases[] = {
      {"yes", {{OverwriteAnswer::Yes, L""}}, Action::Extract, L"a.txt", Ask, 1},
      {"no", {{OverwriteAnswer::No, L""}}, Action::Skip, L"a.txt", Ask, 1},
      {"cancel", {{OverwriteAnswer::Cancel, L""}}, Action::Cancel, L"a.txt", Ask, 1},
      {"yes to all", {{OverwriteAnswer::YesToAll, L""}}, Action::Extract, L"a.txt", ReplaceAll, 1},
      {"no to all", {{OverwriteAnswer::NoToAll, L""}}, Action::Skip, L"a.txt", SkipAll, 1},
      {"bare new name", {{OverwriteAnswer::Rename, L"fresh.txt"}}, Action::Extract, L"fresh.txt", Ask, 1},
      {"existing name asks again",
       {{OverwriteAnswer::Rename, L"b.txt"}, {OverwriteAnswer::No, L""}}, Action::Skip, L"b.txt", Ask, 2},
      {"unchanged name asks again",
       {{OverwriteAnswer::Rename, L"a.txt"}, {OverwriteAnswer::Yes, L""}}, Action::Extract, L"a.txt", Ask, 2},
  };
  for (const ConfirmCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder / L"a.txt", "a"));
    ASSERT_TRUE(WriteWholeFile(folder / L"b.txt", "b"));
    wchar_t name[kPathBufferChars];
    CopyBounded(name, (folder / L"a.txt").c_str(), kPathBufferChars);
    script = c.answers;
    shown.clear();
    testOptions.overwriteMode = OverwriteMode::Ask;
    EXPECT_EQ(Confirm(name), c.result);
    EXPECT_EQ(std::wstring(name), folder / c.finalName);
    EXPECT_EQ(testOptions.overwriteMode, c.modeAfter);
    EXPECT_EQ(shown.size(), c.asked);
    if (shown.size() == 2) {
      EXPECT_EQ(shown[1], folder / c.finalName);
    }
    // An answer for all files settles every later question without asking.
    if (c.modeAfter != OverwriteMode::Ask) {
      size_t before = shown.size();
      EXPECT_EQ(Confirm(name), c.modeAfter == OverwriteMode::ReplaceAll ? Action::Extract : Action::Skip);
      EXPECT_EQ(shown.size(), before);
    }
    ResetModes();
  }
}

TEST(ConfirmOverwrite, RenameToAPathReplacesTheWholeName) {
  TempFolder folder;
  TempFolder elsewhere;
  ASSERT_TRUE(WriteWholeFile(folder / L"a.txt", "a"));
  wchar_t name[kPathBufferChars];
  CopyBounded(name, (folder / L"a.txt").c_str(), kPathBufferChars);
  script = {{OverwriteAnswer::Rename, elsewhere / L"moved.txt"}};
  shown.clear();
  EXPECT_EQ(Confirm(name), Action::Extract);
  EXPECT_EQ(std::wstring(name), elsewhere / L"moved.txt");
}

// The answer alone changes nothing on the disk: the attributes go only when
// a verified member replaces the file, so a member that fails leaves it whole.
TEST(ConfirmOverwrite, YesLeavesTheAttributesToTheReplace) {
  TempFolder folder;
  std::wstring path = folder / L"ro.txt";
  ASSERT_TRUE(WriteWholeFile(path, "a"));
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  wchar_t name[kPathBufferChars];
  CopyBounded(name, path.c_str(), kPathBufferChars);
  script = {{OverwriteAnswer::Yes, L""}};
  EXPECT_EQ(Confirm(name), Action::Extract);
  EXPECT_EQ(GetFileAttributesW(path.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ResetModes();
}

}  // namespace
