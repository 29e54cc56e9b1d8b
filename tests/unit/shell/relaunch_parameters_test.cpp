// What the elevated copy is started with must come back whole through the
// switch reader: the hand-off reference, blanks and double quotes in the
// setup parameters, the -o switch and the log file. The destination and the
// password travel in the hand-off block only, never on this line.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "app/command_line.h"
#include "app/elevation.h"
#include "app/sfx_state.h"
#include "platform/win_handles.h"

namespace {

TEST(RelaunchParameters, RoundTripThroughTheSwitchReader) {
  struct Case {
    DWORD processId;
    uint64_t handle;
    const wchar_t* reference;
    const wchar_t* params;
    OverwriteSwitch overwrite;
    const wchar_t* logPath;
  } cases[] = {
      {1234, 0x1c4, L"1234:0x1c4", L"/q /log \"C:\\a b.log\"", OverwriteSwitch::NotGiven, L""},
      {4294967295u, 0xfffffffc, L"4294967295:0xfffffffc", L"\"", OverwriteSwitch::Replace,
       L"C:\\My Logs\\run.log"},
      {8, 4, L"8:0x4", L"", OverwriteSwitch::Keep, L"D:\\l.log"},
      {77, 0x10, L"77:0x10", L"a\"\"b", OverwriteSwitch::Ask, L""},
  };
  for (const Case& c : cases) {
    wchar_t parameters[8972];
    FormatRelaunchParameters(parameters, 8972, c.processId, c.handle, c.params, c.overwrite, c.logPath);
    std::wstring line = std::wstring(L"\"C:\\dl\\setup.exe\" -dC:\\before -psecret ") + parameters;
    sfx.silentMode = 0;
    sfx.elevatedInstance = false;
    sfx.handoffReference[0] = 0;
    sfx.cmdOverwrite = OverwriteSwitch::NotGiven;
    sfx.cmdLogPath[0] = 0;
    ParseSwitches(line.c_str());
    EXPECT_TRUE(sfx.elevatedInstance) << parameters;
    EXPECT_STREQ(sfx.handoffReference, c.reference) << parameters;
    EXPECT_EQ(sfx.silentMode, 2) << parameters;
    EXPECT_STREQ(sfx.cmdSetupParams, c.params) << parameters;
    EXPECT_EQ(sfx.cmdOverwrite, c.overwrite) << parameters;
    EXPECT_STREQ(sfx.cmdLogPath, c.logPath) << parameters;
    // Nothing on the line replaces what came before it: no -d, no -p.
    EXPECT_STREQ(sfx.cmdDestPath, L"C:\\before") << parameters;
    wchar_t password[128];
    cmdPassword.GetText(password, 128);
    EXPECT_STREQ(password, L"secret") << parameters;
  }
  sfx.silentMode = 0;
  sfx.elevatedInstance = false;
  sfx.handoffReference[0] = 0;
  sfx.cmdDestPath[0] = sfx.cmdSetupParams[0] = sfx.cmdLogPath[0] = 0;
  sfx.cmdOverwrite = OverwriteSwitch::NotGiven;
  cmdPassword.Clear();
}

// A reference that does not name a live process and a mapping handle in it
// is refused before anything is read.
TEST(ReceiveHandoff, RefusesReferencesThatNameNoMapping) {
  UniqueKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));  // a handle, but not a mapping
  ASSERT_TRUE(event);
  const std::wstring self = std::to_wstring(GetCurrentProcessId());
  const std::wstring eventRef = self + L":" + std::to_wstring(reinterpret_cast<uintptr_t>(event.Get()));
  const std::wstring unusedHandle = self + L":0xfff0";
  for (const std::wstring& reference :
       {std::wstring(L""), std::wstring(L"x"), std::wstring(L"12"), std::wstring(L"12:"),
        std::wstring(L"0:0x4"), std::wstring(L"4294967294:0x4"), self + L":0", self + L":0x4junk",
        unusedHandle, eventRef}) {
    EXPECT_EQ(ReceiveHandoff(reference.c_str()), HandoffResult::BadReference) << reference;
  }
}

// A mapping of the wrong size or layout version is refused, and nothing of
// it reaches the program's state.
TEST(ReceiveHandoff, ChecksSizeAndVersion) {
  struct Case {
    const char* name;
    DWORD mappingBytes;
    uint32_t size;
    uint32_t version;
    HandoffResult result;
  } cases[] = {
      {"too small a mapping", 4096, sizeof(HandoffBlock), kHandoffVersion, HandoffResult::BadBlock},
      {"another size", sizeof(HandoffBlock), 28674, kHandoffVersion, HandoffResult::BadBlock},
      {"another version", sizeof(HandoffBlock), sizeof(HandoffBlock), 1, HandoffResult::BadBlock},
      {"this layout", sizeof(HandoffBlock), sizeof(HandoffBlock), kHandoffVersion, HandoffResult::Received},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueKernelHandle mapping(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, c.mappingBytes, nullptr));
    ASSERT_TRUE(mapping);
    UniqueMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_TRUE(view);
    auto* block = static_cast<HandoffBlock*>(view.Get());
    block->size = c.size;
    block->version = c.version;
    if (c.mappingBytes >= sizeof(HandoffBlock)) {
      wcscpy(block->commandLine, L"setup.exe -s2 -pold");
      wcscpy(block->destination, L"C:\\Program Files\\App");
      wcscpy(block->password, L"from the block");
    }
    sfx.cmdDestPath[0] = 0;
    cmdPassword.Clear();
    const std::wstring reference = std::to_wstring(GetCurrentProcessId()) + L":" +
                                   std::to_wstring(reinterpret_cast<uintptr_t>(mapping.Get()));
    EXPECT_EQ(ReceiveHandoff(reference.c_str()), c.result);
    wchar_t password[128];
    cmdPassword.GetText(password, 128);
    if (c.result == HandoffResult::Received) {
      EXPECT_STREQ(sfx.cmdDestPath, L"C:\\Program Files\\App");
      EXPECT_STREQ(password, L"from the block");
      EXPECT_EQ(block->ack, 1u);
      // The password's plain copies are wiped: the shared view and the state's block.
      EXPECT_EQ(block->password[0], 0);
      EXPECT_EQ(sfx.handoff.password[0], 0);
      wchar_t value[256];
      ASSERT_GT(GetEnvironmentVariableW(L"sfxcmd", value, 256), 0u);
      EXPECT_STREQ(value, L"setup.exe -s2");
    } else {
      EXPECT_STREQ(sfx.cmdDestPath, L"");
      EXPECT_STREQ(password, L"");
    }
  }
  sfx.cmdDestPath[0] = 0;
  cmdPassword.Clear();
  std::memset(&sfx.handoff, 0, sizeof(sfx.handoff));
}

}  // namespace
