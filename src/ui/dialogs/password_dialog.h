// The password prompt "GETPASSWORD1" and the rule that decides when it is
// shown: once a password is known for the archive (from the command line or
// typed once), it is handed out without a dialog for the rest of the process.
#pragma once
#include <windows.h>

#include "platform/protected_text.h"

// Fills store with the archive password, asking with the dialog (showing
// memberName) when none is known yet. True when store then holds a password.
// A cancelled dialog also requests the run's stop.
bool PromptForPassword(const wchar_t* memberName, ProtectedText& store);

// Dialog parameter: the member's name. Result 1 confirmed (the typed
// password is in uiState), 0 cancelled.
INT_PTR CALLBACK PasswordDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
