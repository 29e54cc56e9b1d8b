// One of the module's dialogs, made from its template with a procedure that
// does nothing, and a pane to show in it; both are gone at scope end.
#pragma once
#include <windows.h>
#include <richedit.h>

#include <string>

#include "ui/pane/html_pane.h"
#include "unit_support/module_dialog.h"

inline INT_PTR CALLBACK TrivialDialogProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

class PaneDialog {
 public:
  PaneDialog(const wchar_t* dialogName, int placeholderId) {
    dialog = CreateModuleDialog(dialogName, TrivialDialogProc);
    placeholder = GetDlgItem(dialog, placeholderId);
    pane.dpiPercent = 100;
  }
  ~PaneDialog() {
    DestroyWindow(dialog);
    pane.ReleaseBrowser();
  }
  PaneDialog(const PaneDialog&) = delete;
  PaneDialog& operator=(const PaneDialog&) = delete;

  void Show(const wchar_t* text) { pane.ShowText(GetModuleHandleW(nullptr), placeholder, text); }

  // The placeholder's text with CR LF line ends (rich edit keeps a bare CR).
  std::wstring PlaceholderText() const {
    wchar_t text[4096] = {};
    wchar_t className[64] = {};
    GetClassNameW(placeholder, className, 64);
    if (std::wstring(className) == L"RichEdit20W") {
      GETTEXTEX request = {sizeof(text), GT_USECRLF, 1200, nullptr, nullptr};
      SendMessageW(placeholder, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request),
                   reinterpret_cast<LPARAM>(text));
    } else {
      GetWindowTextW(placeholder, text, 4096);
    }
    return text;
  }
  // The placeholder's rectangle in the dialog's client coordinates.
  RECT PlaceholderArea() const {
    RECT area;
    GetWindowRect(placeholder, &area);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&area), 2);
    return area;
  }

  HWND dialog = nullptr;
  HWND placeholder = nullptr;
  HtmlPane pane;
};

