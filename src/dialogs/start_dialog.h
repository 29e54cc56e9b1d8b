// The start dialog "STARTDLG": the program's only main window, where the
// whole run happens.
#pragma once
#include <windows.h>

INT_PTR CALLBACK StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
