// Setup and Presetup: how a command line splits into the file and its
// parameters (and the verb of a setup information file), and real starts of
// a recording helper program: its arguments, current folder and "sfx..."
// variables, waiting, SetupCode's 1000 + exit code, and the pause left after
// a target that is not an .exe.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/script/script_stages.h"
#include "app/script/setup_runner.h"
#include "app/exit_status.h"
#include "ui/log_file.h"
#include "ui/ui_state.h"
#include "script_test_support.h"

namespace {

using script_test::CurrentFolder;
using script_test::Exists;
using script_test::ScratchFolder;
using script_test::ScriptStateTest;

struct RequestCase {
  const char* label;
  std::wstring line;
  bool presetup;
  std::wstring switchParameters;  // what -sp gave
  bool started;
  std::wstring file;
  std::optional<std::wstring> parameters;
  bool install;
};

class SetupRequestTest : public ScriptStateTest, public testing::WithParamInterface<RequestCase> {};

TEST_P(SetupRequestTest, SplitsFileAndParameters) {
  const RequestCase& c = GetParam();
  lstrcpynW(sfx.cmdSetupParams, c.switchParameters.c_str(), kPathChars);
  std::wstring line = c.line;
  SetupRequest request;
  ASSERT_EQ(BuildSetupRequest(line.data(), c.presetup, request), c.started);
  if (!c.started) return;
  EXPECT_EQ(std::wstring(request.file), c.file);
  EXPECT_EQ(request.parameters != nullptr ? std::optional<std::wstring>(request.parameters) : std::nullopt,
            c.parameters);
  EXPECT_EQ(request.verb != nullptr ? std::wstring(request.verb) : L"", c.install ? L"Install" : L"");
}

INSTANTIATE_TEST_SUITE_P(
    Runner, SetupRequestTest,
    testing::Values(
        RequestCase{"name_and_parameters", L"setup.exe /silent", false, L"", true, L"setup.exe", L"/silent", false},
        RequestCase{"quoted_name_with_spaces", L"\"C:\\My Apps\\setup.exe\" /q", false, L"", true,
                    L"C:\\My Apps\\setup.exe", L" /q", false},
        RequestCase{"switch_parameters_for_setup", L"setup.exe", false, L"-from-switch", true, L"setup.exe",
                    L"-from-switch", false},
        RequestCase{"empty_parameters_take_the_switch", L"setup.exe ", false, L"-from-switch", true, L"setup.exe",
                    L"-from-switch", false},
        RequestCase{"own_parameters_win", L"setup.exe -own", false, L"-from-switch", true, L"setup.exe", L"-own",
                    false},
        RequestCase{"presetup_never_takes_the_switch", L"pre.exe", true, L"-from-switch", true, L"pre.exe",
                    std::nullopt, false},
        RequestCase{"inf_is_installed", L"driver.INF", false, L"", true, L"driver.INF", std::nullopt, true},
        RequestCase{"inf_in_quotes_with_parameters", L"\"my driver.inf\" x", false, L"", true, L"my driver.inf",
                    L" x", true},
        RequestCase{"unclosed_quote_is_all_file", L"\"C:\\Odd Name.exe -a", false, L"", true, L"C:\\Odd Name.exe -a",
                    std::nullopt, false},
        RequestCase{"switch_glued_to_name", L"setup.exe/s /v", false, L"", true, L"setup.exe", L"/s /v", false},
        // A forward slash after a folder name separates path parts: the
        // program is run, not its folder opened.
        RequestCase{"forward_slash_path", L"dir/x.exe", false, L"", true, L"dir\\x.exe", std::nullopt, false},
        RequestCase{"forward_slashes_with_parameters", L"bin/tools/x.exe /q", false, L"", true,
                    L"bin\\tools\\x.exe", L"/q", false},
        RequestCase{"switch_glued_after_a_path", L"dir/x.exe/s", false, L"", true, L"dir\\x.exe", L"/s", false},
        RequestCase{"empty_line", L"", false, L"", false, L"", std::nullopt, false},
        RequestCase{"line_of_2038", std::wstring(2038, L'x'), false, L"", false, L"", std::nullopt, false},
        RequestCase{"line_of_2037", std::wstring(2037, L'x'), false, L"", true, std::wstring(2037, L'x'), std::nullopt,
                    false}),
    script_test::LabelOf<RequestCase>);

TEST_F(ScriptStateTest, ExistingFileIsMadeFull) {
  ScratchFolder folder;
  ASSERT_TRUE(script_test::WriteBytes(folder / L"tool.exe", "MZ"));
  CurrentFolder inside(folder.Path());
  wchar_t line[] = L"tool.exe -a";
  SetupRequest request;
  ASSERT_TRUE(BuildSetupRequest(line, false, request));
  EXPECT_EQ(std::wstring(request.file), folder / L"tool.exe");
}

// One recorded start of the helper: its lines between "run" and "end".
struct RecordedRun {
  std::vector<std::wstring> args;
  std::wstring cwd;
  std::vector<std::wstring> env;
};

std::vector<RecordedRun> ReadRuns(const std::wstring& logPath) {
  std::vector<RecordedRun> runs;
  const std::string bytes = script_test::ReadBytes(logPath);
  if (bytes == "<missing>") return runs;
  const std::wstring text = script_test::Wide(bytes);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    start = end + 1;
    if (line == L"run") runs.emplace_back();
    if (runs.empty()) continue;
    if (line.rfind(L"arg=", 0) == 0) runs.back().args.push_back(line.substr(4));
    if (line.rfind(L"cwd=", 0) == 0) runs.back().cwd = line.substr(4);
    if (line.rfind(L"env:", 0) == 0) runs.back().env.push_back(line.substr(4));
  }
  return runs;
}

// The destination holds the helper under the name the script uses; the
// helper records into a log beside it.
class SetupProgramTest : public ScriptStateTest {
 protected:
  void SetUp() override {
    ScriptStateTest::SetUp();
    dest = root / L"dest";
    CreateDirectoryW(dest.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(script_test::ToolPath(L"record-args.exe").c_str(), (dest + L"\\rec.exe").c_str(), FALSE))
        << "build the record-args helper first";
    log = root / L"runs.log";
    SetEnvironmentVariableW(L"RECORDARGS_FILE", log.c_str());
    SetEnvironmentVariableW(L"RECORDARGS_EXIT", nullptr);
    SetEnvironmentVariableW(L"RECORDARGS_SLEEP", nullptr);
  }
  void TearDown() override {
    for (const wchar_t* name : {L"RECORDARGS_FILE", L"RECORDARGS_EXIT", L"RECORDARGS_SLEEP", L"sfxname"}) {
      SetEnvironmentVariableW(name, nullptr);
    }
    ScriptStateTest::TearDown();
  }
  void RunStage(const std::wstring& script, int stage, HWND window = nullptr) {
    CurrentFolder inside(dest);
    RunScriptStage(window, script.c_str(), stage);
  }
  // A program that was not waited for is given time to finish recording.
  std::vector<RecordedRun> AwaitRuns(size_t count) {
    for (int i = 0; i < 500 && ReadRuns(log).size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ReadRuns(log);
  }

  ScratchFolder root;
  std::wstring dest;
  std::wstring log;
};

TEST_F(SetupProgramTest, SetupGetsItsArgumentsFolderAndVariablesAndReturnsItsCode) {
  SetEnvironmentVariableW(L"sfxname", L"C:\\media\\setup.exe");
  SetEnvironmentVariableW(L"RECORDARGS_EXIT", L"3");
  RunStage(L"SetupCode\nSetup=rec.exe first \"two words\"", STAGE_FINISH);
  const std::vector<RecordedRun> runs = ReadRuns(log);
  ASSERT_EQ(runs.size(), 1u) << "SetupCode waits for the program";
  EXPECT_EQ(runs[0].args, (std::vector<std::wstring>{L"first", L"two words"}));
  EXPECT_EQ(runs[0].cwd, dest);
  EXPECT_NE(std::find(runs[0].env.begin(), runs[0].env.end(), L"sfxname=C:\\media\\setup.exe"), runs[0].env.end());
  EXPECT_EQ(sfx.script.setupExitCode, 1003u);
  EXPECT_EQ(sfx.script.exitDelayMs, 0u) << "no pause after an .exe";
}

TEST_F(SetupProgramTest, LargestSetupCodeWins) {
  sfx.script.returnSetupCode = true;
  const struct {
    const wchar_t* exitCode;
    uint32_t recorded;
  } steps[] = {{L"0", 1000u}, {L"5", 1005u}, {L"2", 1005u}};
  for (const auto& step : steps) {
    SetEnvironmentVariableW(L"RECORDARGS_EXIT", step.exitCode);
    wchar_t line[] = L"rec.exe";
    CurrentFolder inside(dest);
    RunSetupProgram(nullptr, line, false);
    EXPECT_EQ(sfx.script.setupExitCode, step.recorded) << "after exit code " << step.exitCode;
  }
}

TEST_F(SetupProgramTest, SwitchParametersGoToSetupButNotToPresetup) {
  lstrcpynW(sfx.cmdSetupParams, L"-from-switch", kPathChars);
  const wchar_t* script = L"SetupCode\nPresetup=rec.exe\nSetup=rec.exe";
  RunStage(script, STAGE_BEFORE_EXTRACT);
  RunStage(script, STAGE_FINISH);
  const std::vector<RecordedRun> runs = ReadRuns(log);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].args.empty());
  EXPECT_EQ(runs[1].args, std::vector<std::wstring>{L"-from-switch"});
}

TEST_F(SetupProgramTest, SetupIsNotWaitedForWithoutSetupCodeOrTempMode) {
  SetEnvironmentVariableW(L"RECORDARGS_SLEEP", L"1500");
  SetEnvironmentVariableW(L"RECORDARGS_EXIT", L"4");
  RunStage(L"Setup=rec.exe", STAGE_FINISH);
  EXPECT_TRUE(ReadRuns(log).empty()) << "returned only after the program had ended";
  EXPECT_EQ(AwaitRuns(1).size(), 1u);
  EXPECT_EQ(sfx.script.setupExitCode, 0u);
}

TEST_F(SetupProgramTest, PresetupIsAlwaysWaitedForAndShowsTheDialogAgain) {
  auto& dialog = script_test::SharedStartDialog();
  ASSERT_TRUE(IsWindowVisible(dialog.Window()));
  SetEnvironmentVariableW(L"RECORDARGS_SLEEP", L"300");
  RunStage(L"Presetup=rec.exe", STAGE_BEFORE_EXTRACT, dialog.Window());
  EXPECT_EQ(ReadRuns(log).size(), 1u);
  EXPECT_TRUE(IsWindowVisible(dialog.Window()));
  EXPECT_EQ(sfx.script.setupExitCode, 0u) << "only SetupCode records a code";
  // A waited-for Setup leaves the dialog hidden: the run is about to end.
  RunStage(L"SetupCode\nSetup=rec.exe", STAGE_FINISH, dialog.Window());
  EXPECT_EQ(ReadRuns(log).size(), 2u);
  EXPECT_FALSE(IsWindowVisible(dialog.Window()));
}

TEST_F(SetupProgramTest, QueueIsDrainedWhileWaiting) {
  // Left in the queue, these would be handled once the dialog is back: the
  // wait throws them away instead.
  for (int i = 0; i < 5; ++i) PostThreadMessageW(GetCurrentThreadId(), WM_APP + 7, static_cast<WPARAM>(i), 0);
  SetEnvironmentVariableW(L"RECORDARGS_SLEEP", L"500");
  RunStage(L"Presetup=rec.exe", STAGE_BEFORE_EXTRACT);
  ASSERT_EQ(ReadRuns(log).size(), 1u);
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE));
}

TEST_F(SetupProgramTest, TargetOtherThanExeLeavesAPause) {
  ASSERT_TRUE(script_test::WriteBytes(dest + L"\\run.bat", "@rec.exe from-batch\r\n"));
  const struct {
    const wchar_t* script;
    int stage;
    bool tempMode;
    uint32_t delay;
  } cases[] = {
      {L"SetupCode\nSetup=run.bat", STAGE_FINISH, false, 1000u},
      {L"Setup=run.bat", STAGE_FINISH, true, 7000u},
      {L"Presetup=run.bat", STAGE_BEFORE_EXTRACT, true, 200u},
  };
  size_t expectedRuns = 0;
  for (const auto& c : cases) {
    script_test::ResetScriptState();
    sfx.script.tempMode = c.tempMode;
    RunStage(c.script, c.stage);
    EXPECT_EQ(sfx.script.exitDelayMs, c.delay) << testing::PrintToString(std::wstring(c.script));
    ++expectedRuns;
  }
  const std::vector<RecordedRun> runs = AwaitRuns(expectedRuns);
  ASSERT_EQ(runs.size(), expectedRuns);
  EXPECT_EQ(runs[0].args, std::vector<std::wstring>{L"from-batch"});
}

TEST_F(SetupProgramTest, ProgramInAFolderNamedWithForwardSlashesIsRun) {
  // A folder whose name has a dot: the slash after it still separates parts.
  const std::wstring sub = dest + L"\\tools.v2";
  CreateDirectoryW(sub.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW((dest + L"\\rec.exe").c_str(), (sub + L"\\rec.exe").c_str(), FALSE));
  RunStage(L"SetupCode\nSetup=tools.v2/rec.exe /x", STAGE_FINISH);
  const std::vector<RecordedRun> runs = ReadRuns(log);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, std::vector<std::wstring>{L"/x"});
  EXPECT_EQ(sfx.script.setupExitCode, 1000u);
}

// A program that cannot be started is an error of the run: with SetupCode it
// must not read as a program that ran and returned 0.
TEST_F(SetupProgramTest, RefusedStartIsLoggedAndGivesTheOpenError) {
  exitStatus.exitCode = EXIT_OK;
  const std::wstring logPath = root / L"sfx.log";
  {
    LogFile file(logPath.c_str());
    uiState.logFile = &file;
    sfx.script.returnSetupCode = true;
    RunStage(L"Setup=missing.exe", STAGE_FINISH);
    uiState.logFile = nullptr;
  }
  EXPECT_EQ(exitStatus.exitCode, EXIT_OPEN);
  EXPECT_EQ(sfx.script.setupExitCode, 0u);
  const std::string text = script_test::ReadBytes(logPath);
  EXPECT_NE(text.find("Impossibile avviare il programma"), std::string::npos) << text;
  EXPECT_NE(text.find("missing.exe"), std::string::npos) << text;
  exitStatus.exitCode = EXIT_OK;
}

TEST_F(SetupProgramTest, RefusedStartShowsNoBoxAndRunsNothing) {
  exitStatus.exitCode = EXIT_OK;
  sfx.script.returnSetupCode = true;
  // Nor does the shell show a box of its own (one would be closed here, so
  // that a failure does not hang the test).
  script_test::BoxAnswerer shellBox(nullptr, IDOK, script_test::SharedStartDialog().Window());
  RunStage(L"Setup=missing.txt\nPresetup=missing.exe\nSetup=<>", STAGE_FINISH);
  RunStage(L"Presetup=missing.exe", STAGE_BEFORE_EXTRACT);
  shellBox.Stop();
  EXPECT_FALSE(shellBox.seen) << shellBox.caption;
  EXPECT_EQ(sfx.script.exitDelayMs, 0u);
  EXPECT_EQ(sfx.script.setupExitCode, 0u);
  EXPECT_TRUE(ReadRuns(log).empty());
  exitStatus.exitCode = EXIT_OK;
}

}  // namespace
