// Read-only text the user may scroll and copy from (the log, the licence):
// entering it with Tab, or being given the focus by the dialog, must not
// select all of it as the dialog manager does for edits.
#pragma once
#include <windows.h>

void KeepSelectionOnFocus(HWND edit);
