// The Shortcut command after extraction: links made in the folders handed
// over for the three kinds, target and parameters told apart by what exists,
// names and subfolders, read back through the shell's own link object.
#include <gtest/gtest.h>
#include <objidl.h>
#include <shlobj.h>

#include <string>

#include "platform/win_handles.h"
#include "app/script/script_stages.h"
#include "app/script/shortcuts.h"
#include "script_test_support.h"

namespace {

using script_test::CurrentFolder;
using script_test::Exists;
using script_test::ScratchFolder;
using script_test::ScriptStateTest;
using script_test::WriteBytes;

// What a saved link holds, copied into plain strings so that the tests can compare it after the
// shell object is gone.
struct LinkContents {
  std::wstring target;
  std::wstring arguments;
  std::wstring workingFolder;
  std::wstring description;
  std::wstring icon;
};

// Returns false, with out untouched, when the link object can't be created or the file can't be
// loaded. COM must already be initialised on the calling thread, or CoCreateInstance fails.
bool LoadLink(const std::wstring& path, LinkContents& out) {
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid()))) {
    return false;
  }
  ComPtr<IPersistFile> file;
  if (FAILED(link.As(file)) || FAILED(file->Load(path.c_str(), STGM_READ))) return false;
  // One buffer serves all five getters, whose results aren't checked. Emptying it before each call
  // makes a getter that writes nothing read as an empty field, not as the field before it.
  wchar_t text[2048];
  text[0] = 0;
  // The raw path is the one stored in the link, with any environment variables left unexpanded.
  link->GetPath(text, 2048, nullptr, SLGP_RAWPATH);
  out.target = text;
  text[0] = 0;
  link->GetArguments(text, 2048);
  out.arguments = text;
  text[0] = 0;
  link->GetWorkingDirectory(text, 2048);
  out.workingFolder = text;
  text[0] = 0;
  link->GetDescription(text, 2048);
  out.description = text;
  text[0] = 0;
  // GetIconLocation needs somewhere to put the index; only the icon's path is kept for comparison.
  int index = 0;
  link->GetIconLocation(text, 2048, &index);
  out.icon = text;
  return true;
}

class ShortcutTest : public ScriptStateTest {
 protected:
  void SetUp() override {
    ScriptStateTest::SetUp();
    for (const wchar_t* name : {L"dest", L"desktop", L"programs", L"startup"}) {
      CreateDirectoryW((root / name).c_str(), nullptr);
    }
    dest = root / L"dest";
    // Only the existence of these files matters, not their two bytes of content. The name with a
    // space is there for the cases where the target's end has to be found among several words. A
    // failed write is fatal, so gtest skips the test body.
    for (const wchar_t* name : {L"setup.exe", L"tool.exe", L"my app.exe", L"app.ico"}) {
      ASSERT_TRUE(WriteBytes(dest + L"\\" + name, "MZ"));
    }
    // An elevated instance gets these from the one that relaunched it; here
    // they keep the links inside the test's folder.
    lstrcpynW(sfx.handoff.desktopFolder, (root / L"desktop").c_str(), 2048);
    // The count includes the terminating null, so a path longer than 2047 characters would be cut.
    lstrcpynW(sfx.handoff.programsFolder, (root / L"programs").c_str(), 2048);
    lstrcpynW(sfx.handoff.startupFolder, (root / L"startup").c_str(), 2048);
  }
  // The destination is the current folder during the run because the scripts give bare names such
  // as tool.exe, which the tests expect to resolve there. No dialog window is passed.
  void RunAfterExtract(const std::wstring& script) {
    CurrentFolder inside(dest);
    RunScriptStage(nullptr, script.c_str(), STAGE_AFTER_EXTRACT);
  }

  ScratchFolder root;
  // Has no trailing backslash, so the tests add one before a file name.
  std::wstring dest;
};

struct ShortcutCase {
  const char* label;
  // The text after "Shortcut=": kind, target with parameters, subfolder, description, name.
  // "P,tool.exe,My Suite,Starts the tool,Tool" gives programs\My Suite\Tool.lnk, and empty fields
  // hold the place of those left out.
  std::wstring value;
  std::wstring link;  // below the test folder
  std::wstring target;  // below the destination
  std::wstring arguments;
  std::wstring description;
};

class ShortcutCaseTest : public ShortcutTest, public testing::WithParamInterface<ShortcutCase> {};

// Paths in a case are relative, so the link is looked up below root and the target is compared
// below dest. The working folder is the destination in every case, even when the link sits in a
// subfolder.
TEST_P(ShortcutCaseTest, MakesTheLink) {
  const ShortcutCase& c = GetParam();
  RunAfterExtract(L"Shortcut=" + c.value);
  LinkContents link;
  ASSERT_TRUE(LoadLink(root / c.link, link)) << "no link " << testing::PrintToString(c.link);
  EXPECT_EQ(link.target, dest + L"\\" + c.target);
  EXPECT_EQ(link.arguments, c.arguments);
  EXPECT_EQ(link.workingFolder, dest);
  EXPECT_EQ(link.description, c.description);
}

// The split shows in the spaces: "my app.exe -q  /x" loses the one space after the target but
// keeps the two inside "-q  /x", while a quoted target leaves its parameters with the leading
// space, " -a b". "Tool 1.5" still gets .lnk, as .5 doesn't count as the link's extension.
INSTANTIATE_TEST_SUITE_P(
    Stages, ShortcutCaseTest,
    testing::Values(
        ShortcutCase{"desktop_default_name", L"D,setup.exe", L"desktop\\setup.exe.lnk", L"setup.exe", L"", L""},
        ShortcutCase{"programs_subfolder_description_name", L"P,tool.exe,My Suite,Starts the tool,Tool",
                     L"programs\\My Suite\\Tool.lnk", L"tool.exe", L"", L"Starts the tool"},
        ShortcutCase{"startup_with_parameters", L"t,tool.exe -min,,,Tool", L"startup\\Tool.lnk", L"tool.exe",
                     L"-min", L""},
        ShortcutCase{"unknown_kind_is_desktop", L"X,tool.exe,,,Tool", L"desktop\\Tool.lnk", L"tool.exe", L"", L""},
        ShortcutCase{"longest_existing_prefix", L"D,my app.exe -q  /x,,,App", L"desktop\\App.lnk", L"my app.exe",
                     L"-q  /x", L""},
        ShortcutCase{"slash_parameters_keep_the_slash", L"D,tool.exe/s,,,Slash", L"desktop\\Slash.lnk", L"tool.exe",
                     L"/s", L""},
        ShortcutCase{"quoted_target", L"D,\"\"my app.exe\"\" -a b,,,Quoted", L"desktop\\Quoted.lnk", L"my app.exe",
                     L" -a b", L""},
        ShortcutCase{"name_without_field_is_the_target_name", L"D,tool.exe -min", L"desktop\\tool.exe.lnk",
                     L"tool.exe", L"-min", L""},
        ShortcutCase{"version_number_gets_lnk", L"D,tool.exe,,,Tool 1.5", L"desktop\\Tool 1.5.lnk", L"tool.exe", L"",
                     L""},
        ShortcutCase{"lnk_kept_whatever_its_case", L"D,tool.exe,,,Tool.LNK", L"desktop\\Tool.LNK", L"tool.exe", L"",
                     L""},
        ShortcutCase{"only_the_name_part_of_the_name", L"D,tool.exe,,,..\\..\\Away", L"desktop\\Away.lnk",
                     L"tool.exe", L"", L""},
        ShortcutCase{"nested_subfolders_created", L"P,tool.exe,Suite\\Tools,,Tool", L"programs\\Suite\\Tools\\Tool.lnk",
                     L"tool.exe", L"", L""}),
    script_test::LabelOf<ShortcutCase>);

// The sixth field names the icon file. It is given relative and must be stored with the
// destination in front.
TEST_F(ShortcutTest, IconFileIsMadeFull) {
  RunAfterExtract(L"Shortcut=D,tool.exe,,,Tool,app.ico");
  LinkContents link;
  ASSERT_TRUE(LoadLink(root / L"desktop\\Tool.lnk", link));
  EXPECT_EQ(link.icon, dest + L"\\app.ico");
}

TEST_F(ShortcutTest, SubfolderThatClimbsOutMakesNoLink) {
  // Climbing directly, climbing behind an ordinary name, a drive path and a leading backslash.
  // None may fall back to a link in the desktop folder itself, which the second check covers.
  for (const wchar_t* subfolder : {L"..\\..", L"Suite\\..\\..\\..", L"C:\\Windows", L"\\..\\.."}) {
    RunAfterExtract(std::wstring(L"Shortcut=D,tool.exe,") + subfolder + L",,Escaped");
    EXPECT_FALSE(Exists(root / L"Escaped.lnk")) << testing::PrintToString(std::wstring(subfolder));
    EXPECT_FALSE(Exists(root / L"desktop\\Escaped.lnk"));
  }
  // Only the links made by the test's own folders exist below them.
  WIN32_FIND_DATAW data;
  // FindFirstFileW returns INVALID_HANDLE_VALUE when nothing matches, which is the passing result
  // here; a handle exists to be closed only when a link was found.
  HANDLE search = FindFirstFileW((root / L"desktop\\*.lnk").c_str(), &data);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

// Calls RunScriptStage directly because RunAfterExtract fixes the stage. The line is one that does
// make desktop\Tool.lnk after extraction, so its absence comes from the stage.
TEST_F(ShortcutTest, OnlyTheAfterExtractRunMakesLinks) {
  CurrentFolder inside(dest);
  for (int stage : {STAGE_PREPARE, STAGE_DIALOG_INIT, STAGE_CLEANUP, STAGE_FINISH}) {
    RunScriptStage(nullptr, L"Shortcut=D,tool.exe,,,Tool", stage);
  }
  EXPECT_FALSE(Exists(root / L"desktop\\Tool.lnk"));
}

TEST(SpecialFolders, DesktopIsAnExistingFolderAndAFailureKeepsTheBuffer) {
  // Starts empty, so a first character other than null shows that the call wrote a path.
  wchar_t path[2048] = L"";
  GetSpecialFolderPath(path, CSIDL_DESKTOPDIRECTORY);
  ASSERT_NE(path[0], 0);
  const DWORD attributes = GetFileAttributesW(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would also pass for a
  // path that doesn't exist.
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  // A failed lookup must leave the caller's text as it was, so a default put in beforehand
  // survives.
  wchar_t kept[2048] = L"kept";
  GetSpecialFolderPath(kept, 0x7FFF);  // no such folder
  EXPECT_STREQ(kept, L"kept");
}

}  // namespace
