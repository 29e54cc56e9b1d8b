// The visible dialog (message box or dialog box) of this process, if any:
// what the helpers that answer or cancel the code's questions look for.
#pragma once
#include <windows.h>

inline BOOL CALLBACK FindOwnDialogCallback(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t className[16];
  if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
      GetClassNameW(window, className, 16) && lstrcmpW(className, L"#32770") == 0) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

inline HWND FindOwnDialog() {
  HWND found = nullptr;
  EnumWindows(FindOwnDialogCallback, reinterpret_cast<LPARAM>(&found));
  return found;
}
