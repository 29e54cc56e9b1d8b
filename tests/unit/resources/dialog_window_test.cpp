// The dialog manager builds every dialog from its template: each class
// exists (the rich edit and the progress bar need their libraries loaded,
// as the stub does at start-up), and the live controls carry the ids,
// classes, texts and styles the dialog procedures work with.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <type_traits>

#include "expected_dialogs.h"
#include "unit_support/module_dialog.h"

namespace {

INT_PTR CALLBACK PassiveDialogProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG;  // nothing else is handled
}

class DialogWindowTest : public testing::TestWithParam<ExpectedDialog> {
 protected:
  static void SetUpTestSuite() {
    LoadLibraryW(L"riched20.dll");
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
  }
};

struct WindowDestroyer {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using WindowGuard = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

TEST_P(DialogWindowTest, LiveControlsMatchInOrder) {
  const ExpectedDialog& want = GetParam();
  WindowGuard dialog(CreateModuleDialog(want.name, PassiveDialogProc));
  ASSERT_NE(dialog, nullptr) << "error " << GetLastError();

  wchar_t text[1024];
  GetWindowTextW(dialog.get(), text, 1024);
  EXPECT_STREQ(text, want.caption);
  // The system adds WS_CLIPSIBLINGS to every top-level window.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(dialog.get(), GWL_STYLE)) & ~WS_CLIPSIBLINGS & 0xFFFF0000u,
            want.style & 0xFFFF0000u);

  // Children come in creation order, which is also the tab order.
  HWND child = GetWindow(dialog.get(), GW_CHILD);
  for (size_t i = 0; i < want.controls.size(); ++i) {
    const ExpectedControl& w = want.controls[i];
    SCOPED_TRACE("control #" + std::to_string(i) + " id " + std::to_string(w.id));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetDlgCtrlID(child), w.id);
    wchar_t className[80];
    GetClassNameW(child, className, 80);
    EXPECT_STREQ(className, w.className);
    GetWindowTextW(child, text, 1024);
    EXPECT_STREQ(text, w.text);
    DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
    // Controls rework some frame bits of their own (a border becomes a client
    // edge, a combo box draws its own scroll bar); what the dialog manager
    // navigates by is kept as written, and so are the control's own bits.
    const DWORD navigation = WS_VISIBLE | WS_DISABLED | WS_TABSTOP | WS_GROUP;
    EXPECT_EQ(style & navigation, w.style & navigation) << std::hex << style;
    EXPECT_EQ(style & w.style & 0xFFFFu, w.style & 0xFFFFu) << std::hex << style;
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr) << "more controls than expected";
}

std::string NameOf(const testing::TestParamInfo<ExpectedDialog>& param) {
  return DialogTestName(param.param);
}

INSTANTIATE_TEST_SUITE_P(AllDialogs, DialogWindowTest, testing::ValuesIn(ExpectedDialogs()), NameOf);

}  // namespace
