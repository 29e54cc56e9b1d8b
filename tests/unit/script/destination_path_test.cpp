// The Path command as the start dialog shows it in its path field (control
// 102): absolute, relative ".\", below the program files folder, quoted,
// empty, ignored forms; and the remembered destination of SavePath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/script/path_memory.h"
#include "app/script/script_stages.h"
#include "script_test_support.h"

namespace {

using script_test::ScriptStateTest;
using script_test::StartDialog;

// The program files folder as the system reports it, read here on its own.
std::wstring ProgramFilesFolder() {
  // The buffer starts zeroed, so a failed read yields an empty string, which the path test rejects
  // before it compares anything.
  wchar_t folder[2048] = {};
  // The registry call counts in bytes, not characters: 2048 characters are 4096 bytes.
  DWORD bytes = sizeof(folder);
  RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir",
               RRF_RT_REG_SZ, nullptr, folder, &bytes);
  return folder;
}

// Replaces the first {PF} with the folder and a backslash; text without the marker passes through
// unchanged. With C:\Program Files as the folder, {PF}Tool becomes C:\Program Files\Tool.
std::wstring WithProgramFiles(std::wstring text) {
  const size_t at = text.find(L"{PF}");
  if (at != std::wstring::npos) text.replace(at, 4, ProgramFilesFolder() + L"\\");
  return text;
}

struct PathCase {
  const char* label;
  std::wstring script;
  std::wstring commandLineDest;
  std::wstring shown;  // text of the path field; "{PF}" is the program files folder and '\'
  // Expected stored default; empty means that the script's Path must not have been taken.
  std::wstring defaultDestination;
};

// ScriptStateTest already brings the gtest base class, so just the parameter interface is added;
// TestWithParam would bring that base in a second time.
class PathCommandTest : public ScriptStateTest, public testing::WithParamInterface<PathCase> {};

TEST_P(PathCommandTest, ShowsTheDefaultDestination) {
  const PathCase& c = GetParam();
  ASSERT_FALSE(ProgramFilesFolder().empty());
  StartDialog& dialog = script_test::SharedStartDialog();
  ASSERT_NE(dialog.Window(), nullptr);
  // The dialog is shared between tests and may hold older text. The marker also separates a
  // command that was ignored from one that wrote an empty path.
  SetDlgItemTextW(dialog.Window(), IDC_START_PATH, L"untouched");
  lstrcpynW(sfx.cmdDestPath, c.commandLineDest.c_str(), kPathChars);
  RunScriptStage(dialog.Window(), c.script.c_str(), STAGE_DIALOG_INIT);
  EXPECT_EQ(dialog.PathText(), WithProgramFiles(c.shown));
  EXPECT_EQ(std::wstring(sfx.script.defaultDestination), WithProgramFiles(c.defaultDestination));
  // The list is checked just where a default is expected. It must then hold that one entry, since
  // none of these scripts uses SavePath.
  if (!c.defaultDestination.empty()) {
    EXPECT_EQ(dialog.PathList(), std::vector<std::wstring>{WithProgramFiles(c.defaultDestination)});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, PathCommandTest,
    testing::Values(
        PathCase{"absolute", L"Path=C:\\Apps\\Tool", L"", L"C:\\Apps\\Tool", L"C:\\Apps\\Tool"},
        PathCase{"below_program_files", L"Path=Tool", L"", L"{PF}Tool", L"{PF}Tool"},
        PathCase{"relative_dot", L"Path=.\\Tool", L"", L"Tool", L"Tool"},
        PathCase{"quoted", L"Path=\"C:\\My Apps\\Tool\"", L"", L"C:\\My Apps\\Tool", L"C:\\My Apps\\Tool"},
        PathCase{"quoted_name_below_program_files", L"Path=\"My Tool\"", L"", L"{PF}My Tool", L"{PF}My Tool"},
        PathCase{"empty_is_program_files", L"Path=", L"", L"{PF}", L"{PF}"},
        PathCase{"network_path", L"Path=\\\\server\\share\\x", L"", L"\\\\server\\share\\x", L"\\\\server\\share\\x"},
        PathCase{"bare_dot_ignored", L"Path=.\\", L"", L"untouched", L""},
        PathCase{"too_long_ignored", L"Path=C:\\" + std::wstring(2046, L'x'), L"", L"untouched", L""},
        PathCase{"space_before_equals_ignored", L"Path =C:\\x", L"", L"untouched", L""},
        PathCase{"command_line_destination_wins", L"Path=C:\\x", L"D:\\given", L"untouched", L""},
        PathCase{"outside_its_stage_nothing", L"", L"", L"untouched", L""}),
    script_test::LabelOf<PathCase>);

TEST(PathMemory, ValueNameReplacesDriveAndSeparators) {
  const struct {
    const wchar_t* path;
    const wchar_t* name;
  } cases[] = {
      {L"D:\\Apps\\Tool", L"D%%Apps%Tool"},
      {L"\\\\server/share\\x", L"%%server%share%x"},
      {L"plain", L"plain"},
  };
  for (const auto& c : cases) {
    wchar_t name[2048];
    MakeRegistryValueName(c.path, name, 2048);
    EXPECT_STREQ(name, c.name) << "for " << testing::PrintToString(std::wstring(c.path));
  }
}

constexpr wchar_t kMemoryKey[] = L"Software\\Ostrel SFX";

// The marker keeps a missing value distinct from a stored empty one.
std::wstring Remembered(const std::wstring& valueName) {
  wchar_t data[2048] = {};
  DWORD bytes = sizeof(data);
  if (RegGetValueW(HKEY_CURRENT_USER, kMemoryKey, valueName.c_str(), RRF_RT_REG_SZ, nullptr, data, &bytes) !=
      ERROR_SUCCESS) {
    return L"<none>";
  }
  return data;
}

// Counts the values directly under the key. A key that cannot be opened counts as 0, so the test
// also works where nothing has ever been saved.
DWORD RememberedCount() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kMemoryKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  DWORD count = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  return count;
}

class PathMemoryTest : public ScriptStateTest {
 protected:
  // The tests write to the real registry of the current user, so the value is removed to keep it
  // from leaking into the next test.
  void TearDown() override {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kMemoryKey, kValueName);
    ScriptStateTest::TearDown();
  }
  // One start of the archive: the dialog's initialisation runs.
  void Initialise(StartDialog& dialog, const wchar_t* script) {
    // Clearing the script state first imitates a new process: what carries over from an earlier
    // start is the registry.
    script_test::ResetScriptState();
    RunScriptStage(dialog.Window(), script, STAGE_PREPARE);
    RunScriptStage(dialog.Window(), script, STAGE_DIALOG_INIT);
  }
  // The value name comes from the script's default path, not from the folder the user chose, so it
  // must match the Path lines below.
  static constexpr wchar_t kValueName[] = L"C%%Apps%MemoTool";
};

TEST_F(PathMemoryTest, SavedFolderIsOfferedNextTimeWithTheDefault) {
  const wchar_t* script = L"SavePath\nPath=C:\\Apps\\MemoTool";
  {
    StartDialog& dialog = script_test::SharedStartDialog();
    Initialise(dialog, script);
    EXPECT_EQ(dialog.PathText(), L"C:\\Apps\\MemoTool");
    SaveDestinationPath(L"D:\\Tool");
  }
  EXPECT_EQ(Remembered(kValueName), L"D:\\Tool");
  StartDialog& again = script_test::SharedStartDialog();
  Initialise(again, script);
  EXPECT_EQ(again.PathText(), L"D:\\Tool");
  // The default comes first and the remembered folder second, though the field shows the
  // remembered one.
  EXPECT_EQ(again.PathList(), (std::vector<std::wstring>{L"C:\\Apps\\MemoTool", L"D:\\Tool"}));
}

TEST_F(PathMemoryTest, WithoutSavePathTheMemoryIsNeitherReadNorChanged) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kMemoryKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t kOld[] = L"E:\\Earlier";
  // The size covers the terminating null: 11 characters, 22 bytes.
  RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(kOld), sizeof(kOld));
  RegCloseKey(key);

  StartDialog& dialog = script_test::SharedStartDialog();
  Initialise(dialog, L"Path=C:\\Apps\\MemoTool");
  EXPECT_EQ(dialog.PathText(), L"C:\\Apps\\MemoTool");
  SaveDestinationPath(L"F:\\Other");
  // The older value survives, so the save did nothing; the field showing the script's path proved
  // that it was not read either.
  EXPECT_EQ(Remembered(kValueName), L"E:\\Earlier");
}

TEST_F(PathMemoryTest, WithoutPathNothingIsStored) {
  // Without a Path there is no known value name to look up, so the test compares the number of
  // values before and after.
  const DWORD before = RememberedCount();
  StartDialog& dialog = script_test::SharedStartDialog();
  Initialise(dialog, L"SavePath");
  SaveDestinationPath(L"F:\\Other");
  EXPECT_EQ(RememberedCount(), before);
}

}  // namespace
