// The text pane from the keyboard: Tab reaches it where its placeholder
// stands in the dialog's tab order, focus on the pane window goes on into the
// control, and while the focus is in the pane the message loop's keys go to
// the control first, so that it scrolls and follows its links; anywhere else
// the dialog keeps them. The close path deactivates the control before its
// window goes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_browser.h"
#include "pane_dialog.h"
#include "resources/resource_ids.h"
#include "ui/pane/html_pane.h"
#include "ui/ui_state.h"

namespace {

// The pane is the start pane of the program while the test runs.
class StartPaneScope {
 public:
  explicit StartPaneScope(HtmlPane& pane) { uiState.startPane = &pane; }
  ~StartPaneScope() { uiState.startPane = nullptr; }
  StartPaneScope(const StartPaneScope&) = delete;
  StartPaneScope& operator=(const StartPaneScope&) = delete;
};

bool Called(const FakeBrowser& fake, const wchar_t* call) {
  return std::find(fake.calls.begin(), fake.calls.end(), call) != fake.calls.end();
}

TEST(PaneKeyboard, TabReachesThePaneRightAfterTheControlBeforeItsPlaceholder) {
  FakeBrowser fake;
  FakeBrowserRegistration registration(fake);
  ASSERT_TRUE(registration.registered);
  PaneDialog d(L"STARTDLG", IDC_START_TEXT);
  d.Show(L"testo");
  ASSERT_NE(d.pane.browser.Get(), nullptr);
  ASSERT_TRUE(IsWindowVisible(d.pane.window));

  EXPECT_EQ(GetWindow(d.placeholder, GW_HWNDNEXT), d.pane.window);
  // The control that stands before the placeholder in the template: Browse.
  HWND before = GetDlgItem(d.dialog, IDC_START_BROWSE);
  EXPECT_EQ(GetNextDlgTabItem(d.dialog, before, FALSE), d.pane.window);

  // Reached, the pane hands the focus on to the control.
  fake.calls.clear();
  SetFocus(d.pane.window);
  EXPECT_TRUE(Called(fake, L"DoVerb -4"));
  d.pane.ReleaseBrowser();
}

TEST(PaneKeyboard, APaneWithoutItsPageIsNoTabStop) {
  // No document: the pane window is out of sight and the placeholder, with
  // the plain text, is the tab stop.
  FakeBrowser fake;
  fake.documentAfterPolls = -1;
  FakeBrowserRegistration registration(fake);
  ASSERT_TRUE(registration.registered);
  PaneDialog d(L"STARTDLG", IDC_START_TEXT);
  d.Show(L"testo");
  HWND before = GetDlgItem(d.dialog, IDC_START_BROWSE);
  EXPECT_EQ(GetNextDlgTabItem(d.dialog, before, FALSE), d.placeholder);
  d.pane.ReleaseBrowser();
}

struct KeyCase {
  const char* name;
  bool focusInPane;
  UINT message;
  HRESULT browserAnswer;
  bool offered;  // reached the control's TranslateAccelerator
  bool taken;    // the loop is told to skip the message
};

TEST(PaneKeyboard, KeysGoToTheControlOnlyWhileTheFocusIsInThePane) {
  const KeyCase cases[] = {
      {"arrow in the pane, taken", true, WM_KEYDOWN, S_OK, true, true},
      {"arrow in the pane, declined", true, WM_KEYDOWN, S_FALSE, true, false},
      {"key up in the pane", true, WM_KEYUP, S_OK, true, true},
      {"character in the pane", true, WM_CHAR, S_OK, true, true},
      {"system key in the pane", true, WM_SYSKEYDOWN, S_FALSE, true, false},
      {"mouse in the pane", true, WM_MOUSEMOVE, S_OK, false, false},
      {"arrow on a button", false, WM_KEYDOWN, S_OK, false, false},
      {"character on a button", false, WM_CHAR, S_OK, false, false},
  };
  for (const auto& c : cases) {
    FakeBrowser fake;
    fake.acceleratorResult = c.browserAnswer;
    FakeBrowserRegistration registration(fake);
    ASSERT_TRUE(registration.registered);
    PaneDialog d(L"STARTDLG", IDC_START_TEXT);
    StartPaneScope scope(d.pane);
    d.Show(L"testo");
    HWND target = c.focusInPane ? d.pane.window : GetDlgItem(d.dialog, IDOK);
    SetFocus(target);
    ASSERT_EQ(GetFocus(), target) << c.name;

    MSG message = {target, c.message, VK_DOWN, 0, 0, {0, 0}};
    EXPECT_EQ(PaneTranslateAccelerator(&message), c.taken) << c.name;
    EXPECT_EQ(fake.accelerators.size(), c.offered ? 1u : 0u) << c.name;
    if (c.offered && !fake.accelerators.empty()) {
      EXPECT_EQ(fake.accelerators[0], c.message) << c.name;
    }
    d.pane.ReleaseBrowser();
  }
}

TEST(PaneKeyboard, NoPaneNoControlNoMessageAreNeverTaken) {
  MSG message = {nullptr, WM_KEYDOWN, VK_DOWN, 0, 0, {0, 0}};
  EXPECT_FALSE(PaneTranslateAccelerator(&message));  // no panes at all
  EXPECT_FALSE(PaneTranslateAccelerator(nullptr));

  // A pane whose control was released keeps its window but offers nothing.
  FakeBrowser fake;
  FakeBrowserRegistration registration(fake);
  ASSERT_TRUE(registration.registered);
  PaneDialog d(L"STARTDLG", IDC_START_TEXT);
  StartPaneScope scope(d.pane);
  d.Show(L"testo");
  SetFocus(d.pane.window);
  d.pane.ReleaseBrowser();
  message.hwnd = d.pane.window;
  EXPECT_FALSE(PaneTranslateAccelerator(&message));
  EXPECT_TRUE(fake.accelerators.empty());
}

TEST(PaneKeyboard, ClosingDeactivatesTheControlBeforeItsWindowGoes) {
  FakeBrowser fake;
  FakeBrowserRegistration registration(fake);
  ASSERT_TRUE(registration.registered);
  {
    PaneDialog d(L"STARTDLG", IDC_START_TEXT);
    d.Show(L"testo");
    HWND window = d.pane.window;
    fake.calls.clear();
    d.pane.CloseWindow();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(fake.calls, (CallLog{L"UIDeactivate", L"InPlaceDeactivate"}));
    // Released later, the control is closed only, not deactivated twice.
    fake.calls.clear();
    d.pane.ReleaseBrowser();
    EXPECT_EQ(fake.calls, (CallLog{L"Close 1", L"SetClientSite none"}));
  }
  {
    // A window that dies with its dialog, the close path never taken: the
    // release still deactivates first, and nothing touches the dead window.
    PaneDialog d(L"STARTDLG", IDC_START_TEXT);
    d.Show(L"testo");
    DestroyWindow(d.dialog);
    EXPECT_EQ(d.pane.window, nullptr);
    fake.calls.clear();
    d.pane.ReleaseBrowser();
    EXPECT_EQ(fake.calls, (CallLog{L"UIDeactivate", L"InPlaceDeactivate", L"Close 1", L"SetClientSite none"}));
  }
  EXPECT_EQ(fake.references, 1);
}

}  // namespace
