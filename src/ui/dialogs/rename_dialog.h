// The rename prompt "RENAMEDLG", opened from the overwrite prompt: the user
// gives another name (a bare name or a path) for a member whose target exists.
#pragma once
#include <windows.h>

// Dialog parameter: a 2048-character path buffer. Result 1 confirmed (the
// buffer holds the typed text), 0 cancelled (the buffer is unchanged).
INT_PTR CALLBACK RenameDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
