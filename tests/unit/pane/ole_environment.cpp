// OLE for the whole test program, as the program initialises it at start-up,
// and the libraries behind the dialogs' controls (rich edit, progress bar).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

namespace {

class OleEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    richEdit = LoadLibraryW(L"riched20.dll");
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
  }
  void TearDown() override {
    if (richEdit != nullptr) FreeLibrary(richEdit);
    OleUninitialize();
  }
  HMODULE richEdit = nullptr;
};
testing::Environment* const oleEnvironment = testing::AddGlobalTestEnvironment(new OleEnvironment);

}  // namespace
