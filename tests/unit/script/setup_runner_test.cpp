// Setup and Presetup: how a command line splits into the file and its
// parameters (and the verb of a setup information file), what is started for
// a program and an installer package, and real starts of a recording helper
// program: its own full path, its arguments, current folder and "sfx..."
// variables, waiting, SetupCode's 1000 + exit code, the pause left after a
// target that is not an .exe, and a start that fails.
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

// Exercises program starts in layers: first the split of a script line into a request, then the
// choice of launch and its command line as plain text, and last real processes started through
// RunScriptStage. For the real starts a helper program appends what it received to a log, which
// ReadRuns turns back into records to compare. The layers share the global sfx state, which the
// fixtures reset around each test, while exitStatus and uiState.loggedCount are not part of that
// reset, so tests that check them set them first. Environment variables steer the helper and are
// inherited by it.
struct RequestCase {
  const char* label;
  std::wstring line;
  bool presetup;
  std::wstring switchParameters;  // what -sp gave
  // The expected return of BuildSetupRequest; when false, the fields below are not compared.
  bool started;
  std::wstring file;
  // nullopt stands for a null pointer, which is different from parameters that are present.
  std::optional<std::wstring> parameters;
  // True expects the verb "Install", false expects a null verb.
  bool install;
};

// WithParamInterface is used because ScriptStateTest already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class SetupRequestTest : public ScriptStateTest, public testing::WithParamInterface<RequestCase> {};

TEST_P(SetupRequestTest, SplitsFileAndParameters) {
  const RequestCase& c = GetParam();
  // Plays the part of the command line switch. The fixture has just emptied this field, so an
  // empty string here means that no switch was given.
  lstrcpynW(sfx.cmdSetupParams, c.switchParameters.c_str(), kPathChars);
  // BuildSetupRequest takes a writable line, and the parameter object is const, hence the copy.
  std::wstring line = c.line;
  SetupRequest request;
  ASSERT_EQ(BuildSetupRequest(line.data(), c.presetup, request), c.started);
  if (!c.started) return;
  EXPECT_EQ(std::wstring(request.file), c.file);
  // Null is mapped to nullopt first, since a std::wstring must not be built from a null pointer.
  EXPECT_EQ(request.parameters != nullptr ? std::optional<std::wstring>(request.parameters) : std::nullopt,
            c.parameters);
  EXPECT_EQ(request.verb != nullptr ? std::wstring(request.verb) : L"", c.install ? L"Install" : L"");
}

// An unquoted name loses the space that separates it from its parameters ("/silent"), while after
// a closing quote the space stays (" /q"). A slash after the extension starts the parameters, an
// earlier one becomes a backslash: "dir/x.exe/s" gives "dir\x.exe" and "/s". The longest accepted
// line is 2037 characters. The names stay relative here because no such files exist in the current
// folder; an existing one would be made full.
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

// From the script's line to what CreateProcessW gets: a program is started
// by its own path, an installer package by the system folder's msiexec, and
// neither through the user's file associations.
struct LaunchCase {
  // Presetup is set in some cases without parameters so that the switch text, which the test sets
  // for all of them, does not get in.
  const char* label;
  std::wstring line;
  bool presetup;
  SetupLaunch launch;
  std::wstring application;
  std::wstring command;
};

// Needs the same reset as the request tests, because the switch parameters live in the global sfx.
class LaunchCommandTest : public ScriptStateTest, public testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchCommandTest, BuildsTheProgramAndItsCommandLine) {
  const LaunchCase& c = GetParam();
  // Set for every case, so a Setup line with no parameters of its own must end in this text, and
  // one with parameters must not contain it.
  lstrcpynW(sfx.cmdSetupParams, L"-from-switch", kPathChars);
  std::wstring line = c.line;
  SetupRequest request;
  ASSERT_TRUE(BuildSetupRequest(line.data(), c.presetup, request));
  ASSERT_EQ(LaunchOf(request.file), c.launch);
  // A target left to the shell has no command line to build, so its expected application and
  // command are empty and unused.
  if (c.launch == SetupLaunch::Shell) return;
  wchar_t application[kPathBufferChars];
  // Twice a path buffer, as the line holds the quoted file and its parameters, and for a package
  // the msiexec path as well.
  wchar_t command[2 * kPathBufferChars];
  // The system folder is passed in as text, so the expected strings do not depend on where Windows
  // is installed.
  ASSERT_TRUE(BuildLaunchCommand(c.launch, request.file, request.parameters, L"C:\\Win\\System32", application,
                                 kPathBufferChars, command, 2 * kPathBufferChars));
  EXPECT_EQ(std::wstring(application), c.application);
  EXPECT_EQ(std::wstring(command), c.command);
}

INSTANTIATE_TEST_SUITE_P(
    Runner, LaunchCommandTest,
    testing::Values(
        LaunchCase{"program_with_parameters", L"C:\\d\\setup.exe /silent", false, SetupLaunch::Program,
                   L"C:\\d\\setup.exe", L"\"C:\\d\\setup.exe\" /silent"},
        LaunchCase{"program_any_case", L"C:\\d\\SETUP.EXE", true, SetupLaunch::Program, L"C:\\d\\SETUP.EXE",
                   L"\"C:\\d\\SETUP.EXE\""},
        LaunchCase{"quoted_program_keeps_one_space", L"\"C:\\My Apps\\setup.exe\" /q", false, SetupLaunch::Program,
                   L"C:\\My Apps\\setup.exe", L"\"C:\\My Apps\\setup.exe\" /q"},
        LaunchCase{"program_takes_the_switch", L"C:\\d\\setup.exe", false, SetupLaunch::Program,
                   L"C:\\d\\setup.exe", L"\"C:\\d\\setup.exe\" -from-switch"},
        LaunchCase{"package_to_msiexec", L"C:\\d\\app.msi /qn TARGETDIR=\"C:\\A B\"", false,
                   SetupLaunch::Installer, L"C:\\Win\\System32\\msiexec.exe",
                   L"\"C:\\Win\\System32\\msiexec.exe\" /i \"C:\\d\\app.msi\" /qn TARGETDIR=\"C:\\A B\""},
        LaunchCase{"quoted_package_without_parameters", L"\"C:\\My Apps\\App.MSI\"", true, SetupLaunch::Installer,
                   L"C:\\Win\\System32\\msiexec.exe",
                   L"\"C:\\Win\\System32\\msiexec.exe\" /i \"C:\\My Apps\\App.MSI\""},
        LaunchCase{"package_switch_glued", L"C:\\d\\app.msi/qn", true, SetupLaunch::Installer,
                   L"C:\\Win\\System32\\msiexec.exe",
                   L"\"C:\\Win\\System32\\msiexec.exe\" /i \"C:\\d\\app.msi\" /qn"},
        LaunchCase{"document_to_the_shell", L"readme.txt", false, SetupLaunch::Shell, L"", L""},
        LaunchCase{"information_file_to_the_shell", L"driver.inf", false, SetupLaunch::Shell, L"", L""},
        LaunchCase{"no_extension_to_the_shell", L"C:\\d\\setup", false, SetupLaunch::Shell, L"", L""}),
    script_test::LabelOf<LaunchCase>);

// Each call overflows a 64-character buffer in its own way. The long name has 77 characters and
// does not fit application. The short name fits there, but quoted (10) with a space and 60
// parameter characters it makes a command of 71. In the last call the system folder plus
// "\msiexec.exe" comes to 72.
TEST(LaunchCommand, ALineTooLongForTheBufferIsNotStarted) {
  wchar_t application[64];
  wchar_t command[64];
  const std::wstring longName = L"C:\\" + std::wstring(70, L'x') + L".exe";
  EXPECT_FALSE(BuildLaunchCommand(SetupLaunch::Program, longName.c_str(), nullptr, L"C:\\S", application, 64,
                                  command, 64));
  EXPECT_FALSE(BuildLaunchCommand(SetupLaunch::Program, L"C:\\a.exe", std::wstring(60, L'p').c_str(), L"C:\\S",
                                  application, 64, command, 64));
  EXPECT_FALSE(BuildLaunchCommand(SetupLaunch::Installer, L"C:\\a.msi", nullptr, std::wstring(60, L's').c_str(),
                                  application, 64, command, 64));
}

// A relative name that exists in the current folder comes back as a full path, so the later start
// does not depend on a search.
TEST_F(ScriptStateTest, ExistingFileIsMadeFull) {
  ScratchFolder folder;
  ASSERT_TRUE(script_test::WriteBytes(folder / L"tool.exe", "MZ"));
  // Declared after folder, so it is destroyed first: the process must leave the directory before
  // it can be removed.
  CurrentFolder inside(folder.Path());
  // An array, not a pointer to the literal, because the line is passed as writable text.
  wchar_t line[] = L"tool.exe -a";
  SetupRequest request;
  ASSERT_TRUE(BuildSetupRequest(line, false, request));
  EXPECT_EQ(std::wstring(request.file), folder / L"tool.exe");
}

// One recorded start of the helper: its lines between "run" and "end".
struct RecordedRun {
  // The program file that the helper reports it was loaded from, as opposed to the text of its
  // command line.
  std::wstring module;
  std::wstring commandLine;
  // The arguments in the order logged, one per "arg=" line.
  std::vector<std::wstring> args;
  std::wstring cwd;
  // Entries keep the form name=value; the "env:" prefix is removed.
  std::vector<std::wstring> env;
};

// Parses the log into runs. A run is counted as soon as its "run" line is there, and the "end"
// line is not checked, so a log read while the helper is still writing can give an incomplete last
// record.
std::vector<RecordedRun> ReadRuns(const std::wstring& logPath) {
  std::vector<RecordedRun> runs;
  const std::string bytes = script_test::ReadBytes(logPath);
  // No log yet means that no helper has recorded anything, which is a valid result for the tests
  // that expect no start.
  if (bytes == "<missing>") return runs;
  const std::wstring text = script_test::Wide(bytes);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    // The last line may lack its line feed, for instance while it is being written.
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    start = end + 1;
    if (line == L"run") runs.emplace_back();
    // Lines before the first "run" belong to no record, and runs.back() on an empty vector would
    // be undefined.
    if (runs.empty()) continue;
    // rfind with position 0 can match only at the start of the line, so an argument that itself
    // contains "cwd=" is not mistaken for a folder.
    if (line.rfind(L"arg=", 0) == 0) runs.back().args.push_back(line.substr(4));
    if (line.rfind(L"cwd=", 0) == 0) runs.back().cwd = line.substr(4);
    if (line.rfind(L"module=", 0) == 0) runs.back().module = line.substr(7);
    if (line.rfind(L"commandline=", 0) == 0) runs.back().commandLine = line.substr(12);
    if (line.rfind(L"env:", 0) == 0) runs.back().env.push_back(line.substr(4));
  }
  return runs;
}

// The destination holds the helper under the name the script uses; the
// helper records into a log beside it.
class SetupProgramTest : public ScriptStateTest {
 protected:
  // Resets the script state first, then prepares the folder. If the helper cannot be copied, the
  // fatal assertion keeps gtest from running the test body.
  void SetUp() override {
    ScriptStateTest::SetUp();
    dest = root / L"dest";
    CreateDirectoryW(dest.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(script_test::ToolPath(L"record-args.exe").c_str(), (dest + L"\\rec.exe").c_str(), FALSE))
        << "build the record-args helper first";
    // Kept outside dest, so the destination holds just the programs that a script may start.
    log = root / L"runs.log";
    // Child processes inherit the environment, which is how the helper learns where to record. The
    // next two calls delete leftovers, so by default it exits with 0 and without a delay.
    SetEnvironmentVariableW(L"RECORDARGS_FILE", log.c_str());
    SetEnvironmentVariableW(L"RECORDARGS_EXIT", nullptr);
    SetEnvironmentVariableW(L"RECORDARGS_SLEEP", nullptr);
  }
  // The environment belongs to the whole test process, so values left behind would reach the
  // children of later tests. The sfxname that one test sets is removed here too.
  void TearDown() override {
    for (const wchar_t* name : {L"RECORDARGS_FILE", L"RECORDARGS_EXIT", L"RECORDARGS_SLEEP", L"sfxname"}) {
      SetEnvironmentVariableW(name, nullptr);
    }
    ScriptStateTest::TearDown();
  }
  // Runs one stage with dest as the current folder, as in a real run, and goes back before
  // returning. The helper can therefore be named as plain "rec.exe", and the folder is not in use
  // at cleanup.
  void RunStage(const std::wstring& script, int stage, HWND window = nullptr) {
    CurrentFolder inside(dest);
    RunScriptStage(window, script.c_str(), stage);
  }
  // A program that was not waited for is given time to finish recording.
  std::vector<RecordedRun> AwaitRuns(size_t count) {
    // Polls for up to 500 × 20 ms, about 10 seconds, and stops early once enough runs have begun.
    for (int i = 0; i < 500 && ReadRuns(log).size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The count is reached at the "run" line, so this gives the helper time to write the rest, and
    // lets a surplus start show up in the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ReadRuns(log);
  }

  ScratchFolder root;
  std::wstring dest;
  std::wstring log;
};

// Covers the full path from script text to recorded run. The log is read without polling because
// SetupCode makes the stage wait; exit code 3 is stored as 1000 + 3.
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
  // RunSetupProgram is called directly, with no script to parse, so the flag that a SetupCode line
  // sets is set by hand.
  sfx.script.returnSetupCode = true;
  const struct {
    const wchar_t* exitCode;
    uint32_t recorded;
  } steps[] = {{L"0", 1000u}, {L"5", 1005u}, {L"2", 1005u}};
  for (const auto& step : steps) {
    SetEnvironmentVariableW(L"RECORDARGS_EXIT", step.exitCode);
    // A new array on each pass, since the callee receives it as writable text.
    wchar_t line[] = L"rec.exe";
    CurrentFolder inside(dest);
    RunSetupProgram(nullptr, line, false);
    EXPECT_EQ(sfx.script.setupExitCode, step.recorded) << "after exit code " << step.exitCode;
  }
}

// The same script goes through both stages, and each stage starts just its own command: two runs
// in all, Presetup first.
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
  // The helper records after this delay, so a log that is still empty when the stage returns
  // proves that nobody waited.
  SetEnvironmentVariableW(L"RECORDARGS_SLEEP", L"1500");
  SetEnvironmentVariableW(L"RECORDARGS_EXIT", L"4");
  RunStage(L"Setup=rec.exe", STAGE_FINISH);
  EXPECT_TRUE(ReadRuns(log).empty()) << "returned only after the program had ended";
  // Also lets the helper finish before cleanup, as Windows does not delete the file of a running
  // program.
  EXPECT_EQ(AwaitRuns(1).size(), 1u);
  EXPECT_EQ(sfx.script.setupExitCode, 0u);
}

// The delay of 300 ms makes a missing wait visible, because the log would still be empty when the
// stage returns.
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
  // Keeps the helper running long enough for the wait to go through the queued messages.
  SetEnvironmentVariableW(L"RECORDARGS_SLEEP", L"500");
  RunStage(L"Presetup=rec.exe", STAGE_BEFORE_EXTRACT);
  ASSERT_EQ(ReadRuns(log).size(), 1u);
  MSG message;
  // The filter is limited to the posted number, so other messages in the queue cannot affect the
  // result.
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE));
}

TEST_F(SetupProgramTest, TargetOtherThanExeLeavesAPause) {
  // The batch file starts the helper by its bare name, which works because the stage runs with
  // dest as the current folder.
  ASSERT_TRUE(script_test::WriteBytes(dest + L"\\run.bat", "@rec.exe from-batch\r\n"));
  // The pause depends on how the target was started: 1000 ms for a Setup with SetupCode, 7000 for
  // one in temp mode, and 200 for a Presetup, even when temp mode is on.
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
    // The flag and the delay from the previous case would otherwise carry over. The log is not
    // cleared, so the expected number of runs grows to 3.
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
  // The dot in "tools.v2" must not be read as a file extension, which would turn "/rec.exe" into a
  // glued switch as in "setup.exe/s".
  RunStage(L"SetupCode\nSetup=tools.v2/rec.exe /x", STAGE_FINISH);
  const std::vector<RecordedRun> runs = ReadRuns(log);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, std::vector<std::wstring>{L"/x"});
  EXPECT_EQ(sfx.script.setupExitCode, 1000u);
}

// The module shows which file really ran, and the command line shows that its full path was put in
// quotes, with the parameter one space behind.
TEST_F(SetupProgramTest, ProgramStartsByItsOwnFullPath) {
  RunStage(L"SetupCode\nSetup=rec.exe one", STAGE_FINISH);
  const std::vector<RecordedRun> runs = ReadRuns(log);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].module, dest + L"\\rec.exe");
  EXPECT_EQ(runs[0].commandLine, L"\"" + dest + L"\\rec.exe\" one");
}

// A bare name that is not in the destination is not looked for: neither
// beside this program nor on the PATH, where anybody may have put one. The
// system's own programs are named by their folder.
TEST_F(SetupProgramTest, ProgramIsOnlyTheFileNamedNeverOneFoundElsewhere) {
  // Both planted copies are the recording helper itself, so a start from either place would leave
  // a run in the log.
  ScratchFolder onPath;
  const std::wstring beside = script_test::ToolPath(L"planted-probe.exe");
  ASSERT_TRUE(CopyFileW((dest + L"\\rec.exe").c_str(), beside.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((dest + L"\\rec.exe").c_str(), (onPath / L"planted-probe.exe").c_str(), FALSE));
  wchar_t savedPath[8192];
  const DWORD pathLength = GetEnvironmentVariableW(L"PATH", savedPath, 8192);
  // The planted folder goes in front, where a search of the PATH would meet it first.
  SetEnvironmentVariableW(L"PATH", (onPath.Path() + L";" + std::wstring(savedPath, pathLength)).c_str());
  exitStatus.exitCode = EXIT_OK;
  // Makes the stage wait, so a program started by mistake would have recorded itself before the
  // log is checked.
  sfx.script.returnSetupCode = true;
  RunStage(L"Setup=planted-probe.exe", STAGE_FINISH);
  // PATH is restored and the copy beside the test program deleted before the checks, so a failed
  // check leaves neither behind.
  SetEnvironmentVariableW(L"PATH", savedPath);
  DeleteFileW(beside.c_str());
  EXPECT_TRUE(ReadRuns(log).empty()) << "started from beside the program or from the PATH";
  EXPECT_EQ(exitStatus.exitCode, EXIT_OPEN);

  // Clears what the failed start left in the script state before the second half; the flag has to
  // be set again because the reset clears it too.
  script_test::ResetScriptState();
  exitStatus.exitCode = EXIT_OK;
  sfx.script.returnSetupCode = true;
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  RunStage(L"Setup=" + std::wstring(system) + L"\\cmd.exe /c exit 7", STAGE_FINISH);
  EXPECT_EQ(sfx.script.setupExitCode, 1007u) << "the system folder's cmd.exe by its path";
  EXPECT_EQ(exitStatus.exitCode, EXIT_OK);
}

// After a start that failed, nothing further starts, the failure is counted
// for the dialog's summary, and the open error wins over an earlier program's
// SetupCode. The dialog an earlier Setup hid comes back for the summary.
TEST_F(SetupProgramTest, FailedStartIsCountedStopsLaterProgramsAndWinsOverSetupCode) {
  auto& dialog = script_test::SharedStartDialog();
  exitStatus.exitCode = EXIT_OK;
  uiState.loggedCount = 0;
  // The first program returns 0 and would give 1000. The missing second one sets the code back to
  // 0 and reports EXIT_OPEN, and the third is not started.
  RunStage(L"SetupCode\nSetup=rec.exe\nSetup=missing.exe\nSetup=rec.exe", STAGE_FINISH, dialog.Window());
  EXPECT_EQ(ReadRuns(log).size(), 1u) << "only the program before the failure";
  EXPECT_EQ(uiState.loggedCount, 1);
  EXPECT_EQ(exitStatus.exitCode, EXIT_OPEN);
  EXPECT_EQ(sfx.script.setupExitCode, 0u) << "1000 of the first program must not win";
  EXPECT_TRUE(IsWindowVisible(dialog.Window()));
  // These two globals lie outside the fixture's reset, so they are put back for the tests that
  // follow.
  uiState.loggedCount = 0;
  exitStatus.exitCode = EXIT_OK;
}

// A program that cannot be started is an error of the run: with SetupCode it
// must not read as a program that ran and returned 0.
TEST_F(SetupProgramTest, RefusedStartIsLoggedAndGivesTheOpenError) {
  exitStatus.exitCode = EXIT_OK;
  const std::wstring logPath = root / L"sfx.log";
  {
    // The inner block closes the log before it is read back, and the global pointer is cleared
    // while the object still exists.
    LogFile file(logPath.c_str());
    uiState.logFile = &file;
    sfx.script.returnSetupCode = true;
    RunStage(L"Setup=missing.exe", STAGE_FINISH);
    uiState.logFile = nullptr;
  }
  EXPECT_EQ(exitStatus.exitCode, EXIT_OPEN);
  EXPECT_EQ(sfx.script.setupExitCode, 0u);
  const std::string text = script_test::ReadBytes(logPath);
  // The log must hold both the message and the name of the program that could not be started.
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
  // missing.txt is neither a program nor a package, so this start takes the route through the
  // shell, where a box could appear.
  RunStage(L"Setup=missing.txt\nPresetup=missing.exe\nSetup=<>", STAGE_FINISH);
  RunStage(L"Presetup=missing.exe", STAGE_BEFORE_EXTRACT);
  // Joins the answering thread, so seen and caption can be read without a race.
  shellBox.Stop();
  EXPECT_FALSE(shellBox.seen) << shellBox.caption;
  // A target that is not an .exe leaves a pause only when its start succeeded.
  EXPECT_EQ(sfx.script.exitDelayMs, 0u);
  EXPECT_EQ(sfx.script.setupExitCode, 0u);
  EXPECT_TRUE(ReadRuns(log).empty());
  exitStatus.exitCode = EXIT_OK;
}

}  // namespace
