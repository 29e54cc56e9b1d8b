// A window laid out like the start dialog's progress part: status line 101,
// rich-edit log 104 and progress bar 106, for tests of the reporting code.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <string>

#include "resources/resource_ids.h"
#include "app/sfx_state.h"

// Points the global uiState at a real window for this object's lifetime, so that reporting code
// writes into controls whose text and character formats a test can read back. The constructor
// builds the controls and clears the log state left by earlier tests; the destructor unhooks the
// window before destroying it. Because uiState is shared, instances must not overlap.
class LogWindow {
 public:
  LogWindow() {
    // Loading the DLL registers the RichEdit20W class, without which the log control could not be
    // created.
    library = LoadLibraryW(L"riched20.dll");
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                             nullptr, nullptr, nullptr);
    Child(L"STATIC", IDC_START_STATUS, 0);
    Child(L"RichEdit20W", IDC_START_TEXT, ES_MULTILINE | ES_READONLY);
    // As in the dialog: a regular-weight font (the system default is bold).
    SendMessageW(Log(), WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    Child(PROGRESS_CLASSW, IDC_START_PROGRESS, 0);
    uiState.progressWindow = uiState.ownerWindow = window;
    uiState.logShown = false;
    uiState.loggedCount = 0;
    uiState.stopRequested = false;
  }
  ~LogWindow() {
    uiState.progressWindow = uiState.ownerWindow = nullptr;
    // The rich-edit window procedure lives in the DLL, so the window must go before the library is
    // freed.
    DestroyWindow(window);
    if (library != nullptr) FreeLibrary(library);
  }
  LogWindow(const LogWindow&) = delete;
  LogWindow& operator=(const LogWindow&) = delete;

  HWND Log() const { return GetDlgItem(window, IDC_START_TEXT); }

  std::wstring LogText() const {
    wchar_t text[8192];
    // The size counts bytes (16384 for 8192 wide characters), 1200 selects UTF-16, and GT_USECRLF
    // returns each CR as CR LF.
    GETTEXTEX request = {sizeof(text), GT_USECRLF, 1200, nullptr, nullptr};
    SendMessageW(Log(), EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request),
                 reinterpret_cast<LPARAM>(text));
    return text;
  }

  // Character format of the characters [start, start + 1).
  CHARFORMATW FormatAt(LONG start) const {
    // The format is read through the selection, so each call moves it.
    SendMessageW(Log(), EM_SETSEL, start, start + 1);
    CHARFORMATW format = {};
    format.cbSize = sizeof(format);
    SendMessageW(Log(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return format;
  }

  std::wstring ItemText(int id) const {
    wchar_t text[1024];
    GetDlgItemTextW(window, id, text, 1024);
    return text;
  }

  HWND window = nullptr;

 private:
  void Child(const wchar_t* cls, int id, DWORD style) {
    // For a child window the menu argument carries the control id that GetDlgItem looks up.
    CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 500, 100, window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  HMODULE library = nullptr;
};
