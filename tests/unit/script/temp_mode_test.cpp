// TempMode: the Prepare run switches to a temporary folder and starts by
// itself; the run after the licence makes a new "ZeltSFX<random number>" in
// the temporary folder, never one that exists, puts it into the path field
// and asks the script's question, whose No stops the run. The removal at the
// end deletes exactly that folder and what is in it, waiting while
// something still holds it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "app/script/script_stages.h"
#include "app/script/temp_folder.h"
#include "script_test_support.h"

namespace {

using script_test::BoxAnswerer;
using script_test::Exists;
using script_test::ScratchFolder;
using script_test::ScriptStateTest;

// Points the temporary folder at a scratch folder for the test.
class TempModeTest : public ScriptStateTest {
 protected:
  void SetUp() override {
    ScriptStateTest::SetUp();
    GetEnvironmentVariableW(L"TMP", savedTmp, MAX_PATH);
    SetEnvironmentVariableW(L"TMP", temp.Path().c_str());
  }
  void TearDown() override {
    RemoveRunTempFolder(0);
    SetEnvironmentVariableW(L"TMP", savedTmp[0] != 0 ? savedTmp : nullptr);
    ScriptStateTest::TearDown();
  }
  ScratchFolder temp;
  wchar_t savedTmp[MAX_PATH] = {};
};

TEST_F(TempModeTest, PrepareRunSwitchesModeAndStartsByItself) {
  RunScriptStage(nullptr, L"TempMode", STAGE_PREPARE);
  EXPECT_TRUE(sfx.script.tempMode);
  EXPECT_EQ(sfx.silentMode, SilentMode::ProgressOnly);
  script_test::ResetScriptState();
  RunScriptStage(nullptr, L"TempMode", STAGE_DIALOG_INIT);
  EXPECT_FALSE(sfx.script.tempMode);
}

// The folder's name: the prefix and a decimal number, directly in the
// temporary folder.
bool IsFolderName(const std::wstring& path, const std::wstring& temp) {
  return path.compare(0, temp.size() + 1, temp + L"\\") == 0 &&
         std::regex_match(path.substr(temp.size() + 1), std::wregex(L"ZeltSFX[0-9]{1,10}"));
}

TEST_F(TempModeTest, AFreshFolderGoesToThePathFieldWithoutQuestion) {
  auto& dialog = script_test::SharedStartDialog();
  BoxAnswerer answerer(dialog.Window(), IDNO);
  RunScriptStage(dialog.Window(), L"TempMode", STAGE_AFTER_LICENCE);
  answerer.Stop();
  EXPECT_FALSE(answerer.seen);
  const std::wstring made = RunTempFolder();
  EXPECT_TRUE(IsFolderName(made, temp.Path())) << testing::PrintToString(made);
  EXPECT_EQ(dialog.PathText(), made);
  EXPECT_TRUE(Exists(made)) << "made at once, so that no other run takes it";
  EXPECT_FALSE(uiState.stopRequested);

  // The number is drawn, not counted: the next run's folder has another.
  RemoveRunTempFolder(0);
  sfx.silentSwitch = true;
  RunScriptStage(nullptr, L"TempMode", STAGE_AFTER_LICENCE);
  EXPECT_TRUE(IsFolderName(RunTempFolder(), temp.Path()));
  EXPECT_NE(std::wstring(RunTempFolder()), made);
}

uint32_t FixedNumber() { return 41; }

// A name that exists, whoever made it and whatever it is, is never taken
// over: the next number is tried, and after many taken names none is made.
TEST_F(TempModeTest, AnExistingNameIsNeverReused) {
  auto* previous = tempFolderNumber;
  tempFolderNumber = FixedNumber;
  CreateDirectoryW((temp / L"ZeltSFX41").c_str(), nullptr);
  ASSERT_TRUE(script_test::WriteBytes(temp / L"ZeltSFX41\\planted.dll", "someone else's"));
  ASSERT_TRUE(script_test::WriteBytes(temp / L"ZeltSFX42", "a file takes the name too"));
  sfx.silentSwitch = true;
  RunScriptStage(nullptr, L"TempMode", STAGE_AFTER_LICENCE);
  EXPECT_EQ(std::wstring(RunTempFolder()), temp / L"ZeltSFX43");
  RemoveRunTempFolder(0);
  EXPECT_TRUE(Exists(temp / L"ZeltSFX41\\planted.dll")) << "the removal leaves the taken folder alone";
  EXPECT_TRUE(Exists(temp / L"ZeltSFX42"));

  for (int n = 43; n < 41 + 64; ++n) CreateDirectoryW((temp / (L"ZeltSFX" + std::to_wstring(n))).c_str(), nullptr);
  RunScriptStage(nullptr, L"TempMode", STAGE_AFTER_LICENCE);
  EXPECT_STREQ(RunTempFolder(), L"") << "every name tried was taken";
  EXPECT_FALSE(Exists(temp / L"ZeltSFX105"));
  tempFolderNumber = previous;
}

TEST_F(TempModeTest, RemovalDeletesOnlyTheFolderThisRunMade) {
  // The current folder carries the prefix but belongs to someone else.
  const std::wstring foreign = temp / L"ZeltSFX7";
  CreateDirectoryW(foreign.c_str(), nullptr);
  ASSERT_TRUE(script_test::WriteBytes(foreign + L"\\keep.txt", "not ours"));
  script_test::CurrentFolder inForeign(foreign);
  RemoveRunTempFolder();
  EXPECT_TRUE(Exists(foreign + L"\\keep.txt")) << "no folder was made: nothing is removed";

  sfx.silentSwitch = true;
  RunScriptStage(nullptr, L"TempMode", STAGE_AFTER_LICENCE);
  const std::wstring made = RunTempFolder();
  ASSERT_TRUE(IsFolderName(made, temp.Path()));
  // What an extraction leaves: nested folders, read-only and hidden entries.
  CreateDirectoryW((made + L"\\sub").c_str(), nullptr);
  CreateDirectoryW((made + L"\\sub\\deeper").c_str(), nullptr);
  ASSERT_TRUE(script_test::WriteBytes(made + L"\\sub\\member.txt", "extracted"));
  ASSERT_TRUE(script_test::WriteBytes(made + L"\\sub\\deeper\\locked.txt", "read-only"));
  SetFileAttributesW((made + L"\\sub\\deeper\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW((made + L"\\sub\\deeper").c_str(), FILE_ATTRIBUTE_READONLY);
  {
    // The run works inside its folder, as the extraction does.
    script_test::CurrentFolder inMade(made + L"\\sub");
    RemoveRunTempFolder();
    EXPECT_FALSE(Exists(made));
  }
  EXPECT_TRUE(Exists(foreign + L"\\keep.txt"));
  EXPECT_STREQ(RunTempFolder(), L"");
}

// A process that ended a moment ago (a console host outliving the setup
// program) or a scanner may still hold the folder: the removal waits for it.
TEST_F(TempModeTest, RemovalWaitsWhileTheFolderIsHeld) {
  struct Case {
    const char* label;
    uint32_t retryMs;
    bool removed;
  } cases[] = {
      {"retried until released", kTempRemovalRetryMs, true},
      {"given up at once", 0, false},
  };
  for (const Case& c : cases) {
    sfx.silentSwitch = true;
    RunScriptStage(nullptr, L"TempMode", STAGE_AFTER_LICENCE);
    const std::wstring made = RunTempFolder();
    ASSERT_FALSE(made.empty()) << c.label;
    ASSERT_TRUE(script_test::WriteBytes(made + L"\\member.txt", "extracted"));
    // Opened as a process's current folder is: no sharing of deletion.
    HANDLE held = CreateFileW(made.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.label;
    std::thread release([held] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      CloseHandle(held);
    });
    RemoveRunTempFolder(c.retryMs);
    const bool gone = !Exists(made);
    release.join();
    EXPECT_EQ(gone, c.removed) << c.label;
    EXPECT_FALSE(Exists(made + L"\\member.txt")) << c.label;
    RemoveDirectoryW(made.c_str());
  }
}

// A document handed to another program is read after the hand-over: its
// pause is spent before the folder goes, not after.
TEST_F(TempModeTest, DocumentPauseComesBeforeTheRemoval) {
  sfx.silentSwitch = true;
  RunScriptStage(nullptr, L"TempMode", STAGE_AFTER_LICENCE);
  const std::wstring made = RunTempFolder();
  ASSERT_FALSE(made.empty());
  sfx.script.exitDelayMs = 600;
  std::atomic<bool> presentDuringPause{false};
  std::thread watcher([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    presentDuringPause = Exists(made);
  });
  const auto start = std::chrono::steady_clock::now();
  RemoveRunTempFolder();
  const auto spent = std::chrono::steady_clock::now() - start;
  watcher.join();
  EXPECT_TRUE(presentDuringPause.load());
  EXPECT_FALSE(Exists(made));
  EXPECT_GE(spent, std::chrono::milliseconds(550));
  EXPECT_EQ(sfx.script.exitDelayMs, 0u) << "spent: the process does not wait again";
}

TEST_F(TempModeTest, SilentSwitchOrHiddenRunAsksNothing) {
  using enum SilentMode;
  struct Case {
    const char* label;
    bool silentSwitch;
    SilentMode silentMode;
  } cases[] = {
      {"-s2", true, ProgressOnly},
      {"-s1", true, Hidden},
      {"the script's Silent=1", false, Hidden},
  };
  for (const Case& c : cases) {
    sfx.silentSwitch = c.silentSwitch;
    sfx.silentMode = c.silentMode;
    auto& dialog = script_test::SharedStartDialog();
    BoxAnswerer answerer(dialog.Window(), IDNO);
    RunScriptStage(dialog.Window(), L"TempMode=Continue?", STAGE_AFTER_LICENCE);
    answerer.Stop();
    EXPECT_FALSE(answerer.seen) << c.label;
    EXPECT_FALSE(sfx.script.tempDeclined) << c.label;
  }
}

struct QuestionCase {
  const char* label;
  std::wstring value;
  std::wstring question;
  std::wstring caption;
};

class TempQuestionTest : public TempModeTest, public testing::WithParamInterface<QuestionCase> {};

TEST_P(TempQuestionTest, NoStopsTheRun) {
  auto& dialog = script_test::SharedStartDialog();
  BoxAnswerer answerer(dialog.Window(), IDNO);
  RunScriptStage(dialog.Window(), (L"TempMode=" + GetParam().value).c_str(), STAGE_AFTER_LICENCE);
  answerer.Stop();
  ASSERT_TRUE(answerer.seen);
  EXPECT_EQ(answerer.text, GetParam().question);
  EXPECT_EQ(answerer.caption, GetParam().caption);
  EXPECT_TRUE(sfx.script.tempDeclined);
  EXPECT_TRUE(uiState.stopRequested);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((temp / L"ZeltSFX*").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a declined run leaves no folder";
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, TempQuestionTest,
    testing::Values(QuestionCase{"at_sign_caption", L"Installare ora?\\nSicuro?@Conferma", L"Installare ora?\nSicuro?",
                                 L"Conferma"},
                    QuestionCase{"comma_caption", L"Install now?,Setup", L"Install now?", L"Setup"},
                    QuestionCase{"comma_wins_over_at_sign", L"Mail me@home?,Setup", L"Mail me@home?", L"Setup"},
                    QuestionCase{"escaped_backslash", L"C:\\\\Temp is used,Setup", L"C:\\Temp is used", L"Setup"}),
    script_test::LabelOf<QuestionCase>);

TEST_F(TempModeTest, YesLetsTheRunGoOn) {
  auto& dialog = script_test::SharedStartDialog();
  BoxAnswerer answerer(dialog.Window(), IDYES);
  RunScriptStage(dialog.Window(), L"TempMode=Go?,Setup", STAGE_AFTER_LICENCE);
  answerer.Stop();
  ASSERT_TRUE(answerer.seen);
  EXPECT_FALSE(sfx.script.tempDeclined);
  EXPECT_FALSE(uiState.stopRequested);
}

}  // namespace
