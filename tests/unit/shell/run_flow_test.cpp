// The run's flow over a view that records what it is told: which steps a
// run takes and how it ends, for hidden, progress-only and interactive runs,
// a declined licence, the elevated copy, and a refused destination. The
// archive is a small one built here, with or without a script as its comment.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/destination_field.h"
#include "app/exit_status.h"
#include "app/run_flow.h"
#include "app/sfx_state.h"
#include "platform/crc32.h"
#include "platform/strings.h"
#include "script/script_test_support.h"

namespace {

using script_test::CurrentFolder;
using script_test::Exists;
using script_test::ReadBytes;
using script_test::ScratchFolder;
using script_test::WriteBytes;

std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; i++) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// One stored member, and the script (if any) as the archive's comment.
std::string StoredArchive(const std::string& name, const std::string& data, const std::string& comment) {
  const uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, data.data(), data.size());
  const std::string fields = Le(0, 2) + Le(0, 2) + Le(0x21, 2) + Le(crc, 4) + Le(static_cast<uint32_t>(data.size()), 4) +
                             Le(static_cast<uint32_t>(data.size()), 4) + Le(static_cast<uint32_t>(name.size()), 2) +
                             Le(0, 2);
  const std::string local = "PK\x03\x04" + Le(20, 2) + Le(0, 2) + fields + name + data;
  const std::string central = "PK\x01\x02" + Le(20, 2) + Le(20, 2) + Le(0, 2) + fields + Le(0, 2) + Le(0, 2) +
                              Le(0, 2) + Le(0, 4) + Le(0, 4) + name;
  return local + central + "PK\x05\x06" + Le(0, 2) + Le(0, 2) + Le(1, 2) + Le(1, 2) +
         Le(static_cast<uint32_t>(central.size()), 4) + Le(static_cast<uint32_t>(local.size()), 4) +
         Le(static_cast<uint32_t>(comment.size()), 2) + comment;
}

class RecordingView final : public RunView {
 public:
  bool acceptsLicence = true;
  std::vector<std::string> calls;

  void UseExtractWording() override { calls.push_back("extract wording"); }
  void ShowText(const wchar_t*) override { calls.push_back("text"); }
  bool AcceptLicence(bool ask) override {
    calls.push_back(ask ? "licence asked" : "licence not asked");
    return !ask || acceptsLicence;
  }
  void LockDestination(bool browseToo) override { calls.push_back(browseToo ? "lock all" : "lock field"); }
  void StartSoon() override { calls.push_back("start soon"); }
  void BeginTry(bool afterRefusal, bool clearLog) override {
    calls.push_back(std::string("try") + (afterRefusal ? " after refusal" : "") + (clearLog ? ", log cleared" : ""));
  }
  void Warn(const wchar_t*) override { calls.push_back("warn"); }
  void OfferAnotherDestination() override { calls.push_back("another destination"); }
  void ShowInstalling(bool installing) override { calls.push_back(installing ? "installing" : "installed"); }
  void ShowErrorSummary(unsigned) override { calls.push_back("error summary"); }
  void ShowFatalError(bool) override { calls.push_back("fatal error"); }
  void End() override { calls.push_back("end"); }

  std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

class RunFlowTest : public testing::Test {
 protected:
  void SetUp() override {
    Reset();
    CopyBounded(sfx.startFolder, scratch.Path().c_str(), kPathChars);
    // A file where a folder is expected: the destination's test refuses it
    // without asking for rights.
    ASSERT_TRUE(WriteBytes(refused, "not a folder"));
  }
  void TearDown() override { Reset(); }

  void Reset() {
    script_test::ResetScriptState();
    std::free(sfx.scriptText);
    sfx.scriptText = nullptr;
    sfx.scriptLength = 0;
    sfx.cmdLogPath[0] = 0;
    sfx.cmdOverwrite = OverwriteSwitch::NotGiven;
    sfx.startFolder[0] = 0;
    uiState.loggedCount = 0;
    uiState.logShown = false;
    exitStatus.exitCode = EXIT_OK;
    extractOptions.overwriteMode = OverwriteMode::Ask;
    extractOptions.destinationShown[0] = 0;
  }

  // The program's own file: the archive, with the script as its comment.
  void UseArchive(const std::string& script) {
    const std::wstring module = scratch / L"setup.bin";
    ASSERT_TRUE(WriteBytes(module, StoredArchive("hello.txt", "hi", script)));
    CopyBounded(sfx.modulePath, module.c_str(), kPathChars);
  }

  void Destination(const std::wstring& path) {
    CopyBounded(sfx.cmdDestPath, path.c_str(), kPathChars);
    SetDestinationField(nullptr, path.c_str());
  }

  int ExitCodeNow() const { return static_cast<int>(exitStatus.exitCode); }

  ScratchFolder scratch;
  CurrentFolder inScratch{scratch.Path()};
  const std::wstring target = scratch / L"out";
  const std::wstring refused = scratch / L"taken";
  RecordingView view;
};

TEST_F(RunFlowTest, BeginTakesTheStepsItsModeAllows) {
  using enum SilentMode;
  struct Case {
    const char* label;
    SilentMode silentMode;
    bool elevated;
    const char* script;  // null: no script
    bool acceptsLicence;
    bool refusedDestination;
    Calls calls;
    int exitCode;
    bool stopped;
    bool extracted;
  } cases[] = {
      {"hidden run to its end", Hidden, false, nullptr, true, false,
       {"extract wording", "try, log cleared", "installing", "installed", "end"}, 0, false, true},
      // Nobody is there to pick another folder: the run ends with code 1.
      {"hidden run refused", Hidden, false, nullptr, true, true, {"extract wording", "try, log cleared", "end"}, 1,
       false, false},
      // The script's Silent=1 hides the run and skips the licence.
      {"script hides the run", Interactive, false, "Silent=1\r\n", false, false,
       {"extract wording", "try, log cleared", "installing", "installed", "end"}, 0, false, true},
      {"licence declined", Interactive, false, "Title=x\r\n", false, false,
       {"extract wording", "licence asked", "end"}, 0, true, false},
      // The elevated copy was started after the licence was accepted.
      {"elevated copy", ProgressOnly, true, "Title=x\r\n", false, false,
       {"extract wording", "licence not asked", "lock field", "start soon"}, 0, false, false},
      {"interactive waits", Interactive, false, nullptr, true, false, {"extract wording", "text"}, 0, false, false},
      // A progress-only run asks nothing of the destination and starts by itself.
      {"progress only", Interactive, false, "Setup=<>\r\nSilent=2\r\n", true, false,
       {"licence asked", "lock field", "start soon"}, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reset();
    CopyBounded(sfx.startFolder, scratch.Path().c_str(), kPathChars);
    sfx.silentMode = c.silentMode;
    sfx.elevatedInstance = c.elevated;
    UseArchive(c.script != nullptr ? c.script : "");
    Destination(c.refusedDestination ? refused : target);
    view.acceptsLicence = c.acceptsLicence;

    RunFlow flow(view);
    flow.Begin();

    EXPECT_EQ(view.Take(), c.calls);
    EXPECT_EQ(ExitCodeNow(), c.exitCode);
    EXPECT_EQ(uiState.stopRequested, c.stopped);
    EXPECT_EQ(ReadBytes(target + L"\\hello.txt"), c.extracted ? "hi" : "<missing>");
    script_test::ScratchFolder::RemoveTree(target);
  }
}

TEST_F(RunFlowTest, ARefusedDestinationLeavesTheChoiceToTheUser) {
  UseArchive("");
  Destination(refused);
  RunFlow flow(view);
  flow.Begin();
  view.Take();

  flow.Proceed();
  EXPECT_EQ(view.Take(), (Calls{"try, log cleared", "warn", "another destination"}));
  EXPECT_EQ(ExitCodeNow(), 0) << "the user may still choose another folder";
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  EXPECT_EQ(std::wstring(current), scratch.Path()) << "a relative name is taken from the start folder";

  // What the refusal logged does not count against the next try.
  SetDestinationField(nullptr, target.c_str());
  flow.Proceed();
  EXPECT_EQ(view.Take(), (Calls{"try after refusal, log cleared", "installing", "installed", "end"}));
  EXPECT_EQ(ExitCodeNow(), 0);
  EXPECT_EQ(ReadBytes(target + L"\\hello.txt"), "hi");
}

TEST_F(RunFlowTest, CancelAfterARefusalEndsAsTheRefusalWould) {
  UseArchive("");
  Destination(refused);
  RunFlow flow(view);
  flow.Begin();
  flow.Proceed();
  view.Take();

  flow.Cancel();
  EXPECT_EQ(view.Take(), Calls{"end"});
  EXPECT_EQ(ExitCodeNow(), 1);
  EXPECT_TRUE(uiState.stopRequested);
  EXPECT_FALSE(Exists(target));
}

TEST_F(RunFlowTest, ARunThatLoggedErrorsStaysForItsSummaryUntilClosed) {
  // A member whose bytes no longer match their checksum.
  UseArchive("");
  std::string bytes = ReadBytes(sfx.modulePath);
  bytes[30 + 9] = 'H';  // after the local header and the name
  ASSERT_TRUE(WriteBytes(sfx.modulePath, bytes));
  Destination(target);
  RunFlow flow(view);
  flow.Begin();
  view.Take();

  flow.Proceed();
  EXPECT_EQ(view.Take(), (Calls{"try, log cleared", "installing", "installed", "error summary"}));
  EXPECT_NE(ExitCodeNow(), 0);
  flow.Proceed();
  EXPECT_EQ(view.Take(), Calls{"end"}) << "the main button now closes";
}

}  // namespace
