// The start dialog moved to a monitor at twice the scale (WM_DPICHANGED from
// 96 to 192 DPI, as Windows sends it, with the rectangle it suggests): the
// window takes the rectangle, every control's rectangle and the dialog font
// double, the logo is redrawn at twice its size from the original, the text
// pane lies over its placeholder again and its page is zoomed to 200 %; back
// at 96 DPI the original logo shows again. Opening, rescaling and closing
// the dialog again and again leaves no bitmap, font or icon behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "fake_browser.h"
#include "resources/resource_ids.h"
#include "ui/dialogs/bitmap_scaling.h"
#include "ui/dialogs/dialog_localization.h"
#include "ui/dialogs/packed_bitmap.h"
#include "ui/pane/html_pane.h"
#include "ui/ui_state.h"
#include "unit_support/module_dialog.h"

namespace {

// The start dialog's own steps that matter here: the common handler first,
// then the logo and the pane, as the program does them.
INT_PTR CALLBACK StartLikeDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DialogCommonHandler(window, message, wParam, lParam, L"STARTDLG")) return TRUE;
  if (message == WM_INITDIALOG) {
    SendDlgItemMessageW(window, IDC_START_LOGO, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(uiState.logoBitmap));
    ScaleDialogBitmaps(window);
    if (uiState.startPane != nullptr) {
      uiState.startPane->ShowText(GetModuleHandleW(nullptr), GetDlgItem(window, IDC_START_TEXT), L"testo");
    }
    return TRUE;
  }
  return FALSE;
}

// The program's shared state as it is during a run with a start pane.
class RunState {
 public:
  RunState() {
    uiState.moduleHandle = GetModuleHandleW(nullptr);
    uiState.logoBitmap = LoadPackedBitmap(uiState.moduleHandle, MAKEINTRESOURCEW(IDB_LOGO));
    pane.dpiPercent = 100;
    uiState.startPane = &pane;
  }
  ~RunState() {
    uiState.startPane = nullptr;
    pane.ReleaseBrowser();
    DeleteObject(uiState.logoBitmap);
    uiState.logoBitmap = nullptr;
  }
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
  HtmlPane pane;
};

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info = {};
  GetObjectW(bitmap, sizeof(info), &info);
  return SIZE{info.bmWidth, info.bmHeight};
}

RECT ClientRectOf(HWND control, HWND dialog) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

HBITMAP LogoShown(HWND dialog) {
  return reinterpret_cast<HBITMAP>(SendDlgItemMessageW(dialog, IDC_START_LOGO, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

LONG FontHeight(HFONT font) {
  LOGFONTW info = {};
  GetObjectW(font, sizeof(info), &info);
  return info.lfHeight < 0 ? -info.lfHeight : info.lfHeight;
}

// Sends the message as Windows does: the new DPI in both halves of wParam
// and the suggested window rectangle, here the old one twice as large.
void ChangeDpi(HWND dialog, int dpi, const RECT& suggested) {
  SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

RECT Doubled(const RECT& r) { return RECT{r.left, r.top, r.left + 2 * (r.right - r.left), r.top + 2 * (r.bottom - r.top)}; }

bool Near(LONG got, LONG want) { return std::abs(got - want) <= 1; }

TEST(DialogDpi, EverythingDoublesFromNinetySixToOneNinetyTwoAndComesBack) {
  FakeBrowser fake;
  FakeBrowserRegistration registration(fake);
  ASSERT_TRUE(registration.registered);
  RunState run;
  HWND dialog = CreateModuleDialog(L"STARTDLG", StartLikeDialogProc);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(run.pane.browser.Get(), nullptr);

  const std::vector<HWND> children = Children(dialog);
  std::vector<RECT> before;
  for (HWND child : children) before.push_back(ClientRectOf(child, dialog));
  const HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  const SIZE logo = BitmapSize(uiState.logoBitmap);
  ASSERT_EQ(LogoShown(dialog), uiState.logoBitmap);  // at 96 DPI the original itself
  RECT window;
  GetWindowRect(dialog, &window);

  fake.calls.clear();
  ChangeDpi(dialog, 192, Doubled(window));

  RECT now;
  GetWindowRect(dialog, &now);
  const RECT suggested = Doubled(window);
  EXPECT_TRUE(EqualRect(&now, &suggested));
  const SIZE scaledLogo = BitmapSize(LogoShown(dialog));
  EXPECT_EQ(scaledLogo.cx, 2 * logo.cx);
  EXPECT_EQ(scaledLogo.cy, 2 * logo.cy);
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(GetDlgCtrlID(children[i]));
    if (children[i] == run.pane.window) continue;  // follows its placeholder, below
    const RECT r = ClientRectOf(children[i], dialog);
    EXPECT_TRUE(Near(r.left, 2 * before[i].left)) << r.left;
    EXPECT_TRUE(Near(r.top, 2 * before[i].top)) << r.top;
    EXPECT_TRUE(Near(r.right - r.left, 2 * (before[i].right - before[i].left))) << r.right - r.left;
    // A closed combo box is as high as its font makes it, not as it is told.
    wchar_t className[32] = {};
    GetClassNameW(children[i], className, 32);
    if (lstrcmpiW(className, L"ComboBox") != 0) {
      EXPECT_TRUE(Near(r.bottom - r.top, 2 * (before[i].bottom - before[i].top))) << r.bottom - r.top;
    }
  }
  HWND status = GetDlgItem(dialog, IDC_START_STATUS);
  const HFONT scaledFont = reinterpret_cast<HFONT>(SendMessageW(status, WM_GETFONT, 0, 0));
  EXPECT_NE(scaledFont, dialogFont);
  EXPECT_TRUE(Near(FontHeight(scaledFont), 2 * FontHeight(dialogFont)));

  const RECT placeholder = ClientRectOf(GetDlgItem(dialog, IDC_START_TEXT), dialog);
  const RECT pane = ClientRectOf(run.pane.window, dialog);
  EXPECT_EQ(pane.left, placeholder.left + 1);
  EXPECT_EQ(pane.right, placeholder.right - 1);
  EXPECT_EQ(pane.top, placeholder.top);
  EXPECT_EQ(pane.bottom, placeholder.bottom);
  EXPECT_EQ(fake.calls, (CallLog{L"ExecWB 63 2"}));
  EXPECT_EQ(fake.zoomIn.lVal, 200);

  // Back: the original logo, the dialog's own font, the page at 100 %.
  ChangeDpi(dialog, 96, window);
  EXPECT_EQ(LogoShown(dialog), uiState.logoBitmap);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(status, WM_GETFONT, 0, 0)), dialogFont);
  EXPECT_EQ(fake.zoomIn.lVal, 100);
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i] == run.pane.window) continue;
    const RECT r = ClientRectOf(children[i], dialog);
    EXPECT_TRUE(Near(r.left, before[i].left) && Near(r.right, before[i].right)) << GetDlgCtrlID(children[i]);
  }
  DestroyWindow(dialog);
}

TEST(DialogDpi, OpeningRescalingAndClosingLeavesNothingBehind) {
  FakeBrowser fake;
  FakeBrowserRegistration registration(fake);
  ASSERT_TRUE(registration.registered);
  RunState run;
  DWORD objectsAfterFirst = 0;
  for (int cycle = 0; cycle < 5; ++cycle) {
    SCOPED_TRACE(cycle);
    HWND dialog = CreateModuleDialog(L"STARTDLG", StartLikeDialogProc);
    ASSERT_NE(dialog, nullptr);
    RECT window;
    GetWindowRect(dialog, &window);
    ChangeDpi(dialog, 192, Doubled(window));
    const HBITMAP firstCopy = LogoShown(dialog);
    ChangeDpi(dialog, 144, window);  // a second copy replaces the first
    EXPECT_EQ(GetObjectType(firstCopy), 0u) << "the copy for 192 DPI was not deleted";
    const HBITMAP secondCopy = LogoShown(dialog);
    const HFONT font =
        reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDC_START_STATUS, WM_GETFONT, 0, 0));
    const auto smallIcon = reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(smallIcon, nullptr);
    ASSERT_EQ(GetObjectType(secondCopy), static_cast<DWORD>(OBJ_BITMAP));
    ASSERT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));

    DestroyWindow(dialog);
    EXPECT_EQ(GetObjectType(secondCopy), 0u) << "scaled logo left behind";
    EXPECT_EQ(GetObjectType(font), 0u) << "scaled font left behind";
    ICONINFO parts = {};
    EXPECT_FALSE(GetIconInfo(smallIcon, &parts)) << "caption icon left behind";
    EXPECT_EQ(GetObjectType(uiState.logoBitmap), static_cast<DWORD>(OBJ_BITMAP)) << "shared logo deleted";

    // Where the system counts the process's GDI objects, the count is flat
    // from the second round on (the first loads what stays loaded). Wine
    // answers 0: there the checks of each object above are what tell.
    const DWORD objects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (cycle == 1) objectsAfterFirst = objects;
    if (cycle > 1) {
      EXPECT_LE(objects, objectsAfterFirst);
    }
  }
}

TEST(DialogDpi, DialogsWithACaptionShowTheIconInBothSizes) {
  RunState run;
  HWND dialog = CreateModuleDialog(L"STARTDLG", StartLikeDialogProc);
  ASSERT_NE(dialog, nullptr);
  for (WPARAM which : {ICON_SMALL, ICON_BIG}) {
    const int want = GetSystemMetrics(which == ICON_SMALL ? SM_CXSMICON : SM_CXICON);
    auto icon = reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, which, 0));
    ASSERT_NE(icon, nullptr) << which;
    ICONINFO parts = {};
    ASSERT_TRUE(GetIconInfo(icon, &parts));
    BITMAP colour = {};
    GetObjectW(parts.hbmColor, sizeof(colour), &colour);
    EXPECT_EQ(colour.bmWidth, want) << which;
    if (parts.hbmColor != nullptr) DeleteObject(parts.hbmColor);
    if (parts.hbmMask != nullptr) DeleteObject(parts.hbmMask);
  }
  DestroyWindow(dialog);
}

}  // namespace
