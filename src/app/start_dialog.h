// The start dialog "STARTDLG": the program's only main window, where the
// whole run happens.
#pragma once
#include <windows.h>

INT_PTR CALLBACK StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Prepares the extraction options and runs ExtractAndRecord; catches what escapes.
void RunExtraction(HWND window, const wchar_t* archivePath);
// A hidden run (silent mode 1) from start to end without any window: no
// dialog is made, so nothing of the display, the theme or the rich edit is
// loaded. A question nothing answered beforehand still opens its prompt.
void RunHiddenWithoutWindow();
// Runs one extraction of the prepared options with the Win32 file system and
// the start dialog as its observer, and records its exit code in exitStatus.
void ExtractAndRecord();
// The ending after an exception escaped the extraction.
void AbortAfterFatalError(HWND window);
// Folder picker, opened at start (when not empty); true when a folder was
// chosen (path: 2048 characters).
bool BrowseForFolder(HWND owner, const wchar_t* title, const wchar_t* start, wchar_t* path);
// Cuts path back to the nearest folder that exists, itself included; empty
// when none does (a destination is often a folder still to be made).
void NearestExistingFolder(wchar_t* path);
// File-system autocomplete for the combo's edit field.
void EnablePathAutoComplete(HWND combo);
