// The licence dialog "LICENSEDLG": shown during the start dialog's
// initialisation when the script has a License text. Result 1 accepted, 0 declined.
#pragma once
#include <windows.h>

INT_PTR CALLBACK LicenceDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
