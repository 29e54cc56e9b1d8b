// Dialog localization. A translator gives each dialog text a replacement in
// the message block (type "$", the dialog's resource name as context), may
// give the empty text of a dialog a scale "x*y" in percent for languages
// whose texts are longer, and may switch every dialog to right-to-left.
#include "ui/dialogs/dialog_localization.h"

#include <cwchar>
#include <initializer_list>

#include "formats/texts/message_block.h"
#include "platform/strings.h"
#include "ui/dialogs/dialog_dpi.h"
#include "ui/dialogs/window_dpi.h"
#include "ui/message_table.h"
#include "ui/pane/html_pane.h"
#include "ui/ui_state.h"

namespace {
constexpr int kMaxChildren = 512;
constexpr int kTextChars = 1024;

// The text pane a dialog shows, by the dialog's resource name; null for the
// dialogs without one.
HtmlPane* PaneOf(const wchar_t* dialogName) {
  if (std::wcscmp(dialogName, L"STARTDLG") == 0) return uiState.startPane;
  if (std::wcscmp(dialogName, L"LICENSEDLG") == 0) return uiState.licencePane;
  return nullptr;
}

// The text panes shown in this dialog are deactivated and closed while the
// dialog and their windows still exist.
void ClosePanesOf(HWND dialog) {
  for (HtmlPane* pane : {uiState.startPane, uiState.licencePane}) {
    if (pane != nullptr && pane->window != nullptr && GetParent(pane->window) == dialog) pane->CloseWindow();
  }
}
}  // namespace

bool DialogScale(const wchar_t* context, int* xPercent, int* yPercent) {
  wchar_t entry[512];
  Translate(L"", entry, 512, TEXT_DIALOG, context);
  return ParseDialogScale(entry, xPercent, yPercent);
}

void LocalizeDialog(HWND window, const wchar_t* context) {
  int sx = 100;
  int sy = 100;
  bool scaled = DialogScale(context, &sx, &sy);

  RECT outer;
  RECT client;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  int frameX = width - client.right;
  int frameY = height - client.bottom;

  if (scaled) {
    int newWidth = MulDiv(client.right, sx, 100) + frameX;
    int newHeight = MulDiv(client.bottom, sy, 100) + frameY;
    int x = outer.left + (width - newWidth) / 2;
    int y = outer.top + (height - newHeight) / 2;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    UINT flags = SWP_NOZORDER | SWP_NOOWNERZORDER;
    // A centred dialog stays on its old centre, any other keeps its corner.
    if ((GetWindowLongW(window, GWL_STYLE) & DS_CENTER) == 0) flags |= SWP_NOMOVE;
    SetWindowPos(window, nullptr, x, y, newWidth, newHeight, flags);
  }

  wchar_t text[kTextChars];
  GetWindowTextW(window, text, kTextChars);
  Translate(text, text, kTextChars, TEXT_DIALOG, context);
  SetWindowTextW(window, text);

  HWND first = GetWindow(window, GW_CHILD);
  HWND child = first;
  for (int i = 0; i < kMaxChildren && child != nullptr; i++) {
    if (GetWindowTextW(child, text, kTextChars) > 0 && text[0] != 0) {
      Translate(text, text, kTextChars, TEXT_DIALOG, context);
      SetWindowTextW(child, text);
    }
    if (scaled) {
      // The control's rectangle in the dialog's client coordinates, which
      // SetWindowPos takes: mapping both corners at once also mirrors them
      // when the dialog is laid out right to left.
      RECT r;
      GetWindowRect(child, &r);
      MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&r), 2);
      const int x = MulDiv(r.left, sx, 100);
      const int y = MulDiv(r.top, sy, 100);
      const int w = MulDiv(r.right - r.left, sx, 100);
      const int h = MulDiv(r.bottom - r.top, sy, 100);
      SetWindowPos(child, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}

bool DialogCommonHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const wchar_t* dialogName) {
  switch (message) {
    case WM_SETFONT:
      if (uiState.messageTable.rtlLayout) {
        SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
      }
      break;
    case WM_INITDIALOG:
      LocalizeDialog(window, dialogName);
      AttachDialogDpi(window);
      // The page is zoomed for the monitor the dialog opens on, which need
      // not be the one the program started on.
      if (HtmlPane* pane = PaneOf(dialogName)) pane->dpiPercent = MulDiv(WindowDpi(window), 100, 96);
      break;
    case WM_DPICHANGED:
      ApplyDialogDpi(window, LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
      return true;
    case WM_DESTROY:
      ClosePanesOf(window);
      DetachDialogBitmaps(window);
      break;
    case WM_NCDESTROY:
      DetachDialogDpi(window);
      break;
    default:
      break;
  }
  return false;
}
