// A dialog's scale entry from the message block: the dialog's client area and
// every control grow by the entry's percentages, measured in the dialog's own
// client coordinates, which a right-to-left dialog mirrors. Entries beyond the
// allowed range are cut to it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "ui/dialogs/dialog_localization.h"
#include "platform/win32_file_system.h"
#include "ui/message_table.h"

namespace {

constexpr char kKeyTestDialogScale[] = "682a3976";  // "$" + "TESTDLG" + "" (the scale entry)

// Built at run time, so that this program's own file holds no marker.
const std::string kMarker = std::string(3, '*') + "messages" + std::string(3, '*');

struct WindowOwner {
  HWND window;
  ~WindowOwner() {
    if (window != nullptr) DestroyWindow(window);
  }
};

class DialogScaleTest : public ::testing::Test {
 protected:
  void LoadScale(const std::string& entry) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    path = std::wstring(folder) + L"ostrel_scale_test.bin";
    const std::string bytes = kMarker + "\n" + kKeyTestDialogScale + "=\"" + entry + "\"\n";
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    Win32FileSystem files;
    LoadMessageBlock(files, path.c_str());
  }
  void TearDown() override {
    FreeMessageBlock();
    DeleteFileW(path.c_str());
  }
  std::wstring path;
};

// The control's rectangle in its dialog's client coordinates.
RECT ClientRectOf(HWND control, HWND dialog) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(DialogScaleTest, ControlsMoveInTheDialogsOwnCoordinatesInBothDirections) {
  const struct {
    const char* label;
    DWORD exStyle;
    const char* entry;
    int sx;
    int sy;
  } cases[] = {
      {"left to right", 0, "200*150", 200, 150},
      {"right to left", WS_EX_LAYOUTRTL, "200*150", 200, 150},
      {"cut to the limits", WS_EX_LAYOUTRTL, "9999*10", 300, 50},
  };
  for (const auto& c : cases) {
    LoadScale(c.entry);
    WindowOwner dialog{CreateWindowExW(c.exStyle, L"STATIC", L"", WS_POPUP | WS_CAPTION, 50, 50, 300, 200, nullptr,
                                       nullptr, nullptr, nullptr)};
    ASSERT_NE(dialog.window, nullptr) << c.label;
    HWND button = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE, 30, 20, 80, 20, dialog.window, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(button, nullptr) << c.label;
    RECT clientBefore;
    GetClientRect(dialog.window, &clientBefore);
    const RECT before = ClientRectOf(button, dialog.window);
    ASSERT_EQ(before.left, 30) << c.label;

    LocalizeDialog(dialog.window, L"TESTDLG");

    RECT clientAfter;
    GetClientRect(dialog.window, &clientAfter);
    EXPECT_EQ(clientAfter.right, MulDiv(clientBefore.right, c.sx, 100)) << c.label;
    EXPECT_EQ(clientAfter.bottom, MulDiv(clientBefore.bottom, c.sy, 100)) << c.label;
    const RECT after = ClientRectOf(button, dialog.window);
    EXPECT_EQ(after.left, MulDiv(30, c.sx, 100)) << c.label;
    EXPECT_EQ(after.top, MulDiv(20, c.sy, 100)) << c.label;
    EXPECT_EQ(after.right - after.left, MulDiv(80, c.sx, 100)) << c.label;
    EXPECT_EQ(after.bottom - after.top, MulDiv(20, c.sy, 100)) << c.label;
    FreeMessageBlock();
  }
}

}  // namespace
