// The Delete command in the Cleanup run: matching files and folders of the
// destination go (read-only ones too), nothing outside the destination is
// touched whatever the mask says, and an entry that cannot be deleted is
// renamed aside to the first free ".<n>.tmp" name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/script/script_stages.h"
#include "script_test_support.h"

namespace {

using script_test::CurrentFolder;
using script_test::Exists;
using script_test::ScratchFolder;
using script_test::ScriptStateTest;
using script_test::WriteBytes;

class DeleteCommandTest : public ScriptStateTest {
 protected:
  void SetUp() override {
    ScriptStateTest::SetUp();
    dest = root / L"dest";
    CreateDirectoryW(dest.c_str(), nullptr);
  }
  void Make(const std::wstring& relative) {
    const std::wstring path = dest + L"\\" + relative;
    if (path.back() == L'\\') {
      CreateDirectoryW(path.substr(0, path.size() - 1).c_str(), nullptr);
    } else {
      ASSERT_TRUE(WriteBytes(path, "data"));
    }
  }
  bool Has(const std::wstring& relative) const { return Exists(dest + L"\\" + relative); }
  void RunCleanup(const std::wstring& script) {
    CurrentFolder inside(dest);
    RunScriptStage(nullptr, script.c_str(), STAGE_CLEANUP);
  }

  ScratchFolder root;
  std::wstring dest;
};

TEST_F(DeleteCommandTest, MaskTakesFilesAndFoldersOfTheDestination) {
  for (const wchar_t* name : {L"a.tmp", L"B.TMP", L"keep.txt", L"sub.tmp\\", L"sub.tmp\\inner.txt", L"other\\",
                              L"other\\deep.tmp", L"ro.tmp"}) {
    Make(name);
  }
  SetFileAttributesW((dest + L"\\ro.tmp").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  RunCleanup(L"Delete=*.tmp");
  for (const wchar_t* gone : {L"a.tmp", L"B.TMP", L"sub.tmp", L"ro.tmp"}) EXPECT_FALSE(Has(gone)) << gone;
  // One folder only: the scan does not descend.
  for (const wchar_t* kept : {L"keep.txt", L"other\\deep.tmp"}) EXPECT_TRUE(Has(kept)) << kept;
}

TEST_F(DeleteCommandTest, MaskWithASubfolderStaysInThatFolder) {
  for (const wchar_t* name : {L"x.log", L"logs\\", L"logs\\x.log", L"logs\\y.txt"}) Make(name);
  RunCleanup(L"Delete=logs\\*.log");
  EXPECT_FALSE(Has(L"logs\\x.log"));
  EXPECT_TRUE(Has(L"logs\\y.txt"));
  EXPECT_TRUE(Has(L"x.log"));
}

TEST_F(DeleteCommandTest, LeadingSeparatorStillMeansTheDestination) {
  Make(L"lead.tmp");
  ASSERT_TRUE(WriteBytes(root / L"lead.tmp", "beside the destination"));
  RunCleanup(L"Delete=\\lead.tmp");
  EXPECT_FALSE(Has(L"lead.tmp"));
  EXPECT_TRUE(Exists(root / L"lead.tmp"));
}

TEST_F(DeleteCommandTest, OnlyTheCleanupRunDeletes) {
  Make(L"a.tmp");
  CurrentFolder inside(dest);
  for (int stage : {STAGE_PREPARE, STAGE_DIALOG_INIT, STAGE_BEFORE_EXTRACT, STAGE_AFTER_EXTRACT, STAGE_FINISH}) {
    RunScriptStage(nullptr, L"Delete=a.tmp", stage);
  }
  EXPECT_TRUE(Has(L"a.tmp"));
}

TEST_F(DeleteCommandTest, MasksThatLeaveTheDestinationDeleteNothing) {
  // Files beside and above the destination, reachable only by climbing out.
  ASSERT_TRUE(WriteBytes(root / L"victim.txt", "keep me"));
  CreateDirectoryW((root / L"sibling").c_str(), nullptr);
  ASSERT_TRUE(WriteBytes(root / L"sibling\\victim.txt", "keep me"));
  Make(L"sub\\");
  const std::wstring victim = root / L"victim.txt";
  const std::vector<std::wstring> masks = {
      L"..\\victim.txt", L"..\\*",           L"sub\\..\\..\\*.txt", L"../sibling/*",
      L"...\\*",         L".. \\victim.txt", victim,                L"\\..\\*",
      L"",
  };
  for (const std::wstring& mask : masks) {
    RunCleanup(L"Delete=" + mask);
    EXPECT_TRUE(Exists(root / L"victim.txt")) << "mask " << testing::PrintToString(mask);
    EXPECT_TRUE(Exists(root / L"sibling\\victim.txt")) << "mask " << testing::PrintToString(mask);
    EXPECT_TRUE(Exists(dest)) << "mask " << testing::PrintToString(mask);
  }
}

TEST_F(DeleteCommandTest, LockedFileIsMovedAsideToTheNextFreeName) {
  // A loaded program image cannot be deleted, but it can be renamed.
  const std::wstring busy = dest + L"\\busy.exe";
  ASSERT_TRUE(CopyFileW(script_test::ToolPath(L"record-args.exe").c_str(), busy.c_str(), FALSE));
  Make(L"busy.exe.0.tmp");  // an earlier leftover keeps its name
  HMODULE image = LoadLibraryExW(busy.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(image, nullptr);
  ASSERT_FALSE(DeleteFileW(busy.c_str())) << "the image is expected to be undeletable while loaded";
  RunCleanup(L"Delete=busy.exe");
  FreeLibrary(image);
  EXPECT_FALSE(Has(L"busy.exe"));
  EXPECT_TRUE(Has(L"busy.exe.0.tmp"));
  EXPECT_TRUE(Has(L"busy.exe.1.tmp"));
}

}  // namespace
