// What the elevated copy is started with must come back whole through the
// switch reader: the hand-off reference, blanks and double quotes in the
// setup parameters and the -o switch. The destination, the password and the
// log file travel in the hand-off block only, never on this line.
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
  } cases[] = {
      {1234, 0x1c4, L"1234:0x1c4", L"/q /log \"C:\\a b.log\"", OverwriteSwitch::NotGiven},
      {4294967295u, 0xfffffffc, L"4294967295:0xfffffffc", L"\"", OverwriteSwitch::Replace},
      {8, 4, L"8:0x4", L"", OverwriteSwitch::Keep},
      {77, 0x10, L"77:0x10", L"a\"\"b", OverwriteSwitch::Ask},
  };
  for (const Case& c : cases) {
    wchar_t parameters[8972];
    FormatRelaunchParameters(parameters, 8972, c.processId, c.handle, c.params, c.overwrite);
    std::wstring line = std::wstring(L"\"C:\\dl\\setup.exe\" -dC:\\before -psecret ") + parameters;
    sfx.silentMode = SilentMode::Interactive;
    sfx.elevatedInstance = false;
    sfx.handoffReference[0] = 0;
    sfx.cmdOverwrite = OverwriteSwitch::NotGiven;
    sfx.cmdLogPath[0] = 0;
    ParseSwitches(line.c_str());
    EXPECT_TRUE(sfx.elevatedInstance) << parameters;
    EXPECT_STREQ(sfx.handoffReference, c.reference) << parameters;
    EXPECT_EQ(sfx.silentMode, SilentMode::ProgressOnly) << parameters;
    EXPECT_STREQ(sfx.cmdSetupParams, c.params) << parameters;
    EXPECT_EQ(sfx.cmdOverwrite, c.overwrite) << parameters;
    EXPECT_STREQ(sfx.cmdLogPath, L"") << parameters;
    // Nothing on the line replaces what came before it: no -d, no -p.
    EXPECT_STREQ(sfx.cmdDestPath, L"C:\\before") << parameters;
    wchar_t password[128];
    cmdPassword.GetText(password, 128);
    EXPECT_STREQ(password, L"secret") << parameters;
  }
  sfx.silentMode = SilentMode::Interactive;
  sfx.elevatedInstance = false;
  sfx.handoffReference[0] = 0;
  sfx.cmdDestPath[0] = sfx.cmdSetupParams[0] = sfx.cmdLogPath[0] = 0;
  sfx.cmdOverwrite = OverwriteSwitch::NotGiven;
  cmdPassword.Clear();
}

// A file handle of this process to put into a block: the test program's own file.
UniqueFile OpenOwnFile() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return UniqueFile(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

uint64_t ValueOf(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

// A mapping that holds a block of this layout naming the given program file.
UniqueKernelHandle GoodBlock(uint64_t moduleFile) {
  UniqueKernelHandle mapping(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(HandoffBlock), nullptr));
  UniqueMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, 0));
  if (view) {
    auto* block = static_cast<HandoffBlock*>(view.Get());
    block->size = sizeof(HandoffBlock);
    block->version = kHandoffVersion;
    wcscpy(block->commandLine, L"setup.exe -s2");
    block->moduleFile = moduleFile;
  }
  return mapping;
}

// A reference that does not name this process's parent is refused before
// anything is read, even when the handle it names holds a good block; and a
// handle that is no mapping is refused too.
TEST(ReceiveHandoff, TakesABlockOnlyFromTheParent) {
  UniqueFile own = OpenOwnFile();
  ASSERT_TRUE(own);
  UniqueKernelHandle mapping = GoodBlock(ValueOf(own.Get()));
  ASSERT_TRUE(mapping);
  UniqueKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));  // a handle, but not a mapping
  ASSERT_TRUE(event);
  const std::wstring self = std::to_wstring(GetCurrentProcessId());
  ModuleImage image;
  LogFile log(L"");
  HandedFiles files{image, log};
  for (const std::wstring& reference :
       {std::wstring(L""), std::wstring(L"x"), std::wstring(L"12"), std::wstring(L"12:"),
        std::wstring(L"0:0x4"), std::wstring(L"4294967294:0x4"), self + L":0", self + L":0x4junk",
        self + L":" + std::to_wstring(ValueOf(mapping.Get()))}) {
    EXPECT_EQ(ReceiveHandoff(reference.c_str(), files), HandoffResult::BadReference) << reference;
  }
  EXPECT_EQ(OpenParentProcess(GetCurrentProcessId()), nullptr);
  for (uint64_t value : {uint64_t{0xfff0}, ValueOf(event.Get())}) {
    EXPECT_EQ(TakeHandoff(GetCurrentProcess(), value, files), HandoffResult::BadReference) << value;
  }
  EXPECT_FALSE(image.IsOpen());
  // The same block taken from a process accepted as the parent.
  EXPECT_EQ(TakeHandoff(GetCurrentProcess(), ValueOf(mapping.Get()), files), HandoffResult::Received);
  EXPECT_TRUE(image.IsOpen());
  EXPECT_FALSE(log.IsOpen());
  std::memset(&sfx.handoff, 0, sizeof(sfx.handoff));
}

// A mapping of the wrong size or layout version, or a block whose files
// cannot be taken over, is refused, and nothing of it reaches the program's
// state.
TEST(ReceiveHandoff, ChecksSizeVersionAndFiles) {
  UniqueFile own = OpenOwnFile();
  ASSERT_TRUE(own);
  struct Case {
    const char* name;
    DWORD mappingBytes;
    uint32_t size;
    uint32_t version;
    uint64_t moduleFile;
    uint64_t logFile;
    HandoffResult result;
  } cases[] = {
      {"too small a mapping", 4096, sizeof(HandoffBlock), kHandoffVersion, ValueOf(own.Get()), 0,
       HandoffResult::BadBlock},
      {"another size", sizeof(HandoffBlock), 28674, kHandoffVersion, ValueOf(own.Get()), 0, HandoffResult::BadBlock},
      {"another version", sizeof(HandoffBlock), sizeof(HandoffBlock), 2, ValueOf(own.Get()), 0,
       HandoffResult::BadBlock},
      {"no program file", sizeof(HandoffBlock), sizeof(HandoffBlock), kHandoffVersion, 0, 0, HandoffResult::BadBlock},
      {"a log handle that names nothing", sizeof(HandoffBlock), sizeof(HandoffBlock), kHandoffVersion,
       ValueOf(own.Get()), 0xfff0, HandoffResult::BadBlock},
      {"this layout", sizeof(HandoffBlock), sizeof(HandoffBlock), kHandoffVersion, ValueOf(own.Get()),
       ValueOf(own.Get()), HandoffResult::Received},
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
      block->moduleFile = c.moduleFile;
      block->logFile = c.logFile;
    }
    sfx.cmdDestPath[0] = 0;
    cmdPassword.Clear();
    ModuleImage image;
    LogFile log(L"");
    HandedFiles files{image, log};
    EXPECT_EQ(TakeHandoff(GetCurrentProcess(), ValueOf(mapping.Get()), files), c.result);
    wchar_t password[128];
    cmdPassword.GetText(password, 128);
    if (c.result == HandoffResult::Received) {
      EXPECT_STREQ(sfx.cmdDestPath, L"C:\\Program Files\\App");
      EXPECT_STREQ(password, L"from the block");
      EXPECT_EQ(block->ack, 1u);
      // The handed files are this process's own handles now.
      EXPECT_TRUE(image.IsOpen());
      EXPECT_NE(image.Handle(), own.Get());
      EXPECT_TRUE(log.IsOpen());
      // The password's plain copies are wiped: the shared view and the state's block.
      EXPECT_EQ(block->password[0], 0);
      EXPECT_EQ(sfx.handoff.password[0], 0);
      wchar_t value[256];
      ASSERT_GT(GetEnvironmentVariableW(L"sfxcmd", value, 256), 0u);
      EXPECT_STREQ(value, L"setup.exe -s2");
    } else {
      EXPECT_STREQ(sfx.cmdDestPath, L"");
      EXPECT_STREQ(password, L"");
      EXPECT_EQ(block->ack, 0u);
    }
  }
  sfx.cmdDestPath[0] = 0;
  cmdPassword.Clear();
  std::memset(&sfx.handoff, 0, sizeof(sfx.handoff));
}

}  // namespace
