// Run-time localization of every dialog from the message block: caption and
// control texts translated, an optional per-dialog scale, right-to-left layout;
// and what every dialog does about its size, icons and end.
#pragma once
#include <windows.h>

// Called first by every dialog procedure with its resource name: localizes
// the dialog and sets its icons (WM_INITDIALOG), follows a change of the
// monitor's scale (WM_DPICHANGED, the one message it consumes: true), closes
// the dialog's text pane and frees what the dialog made for its scale
// (WM_DESTROY, WM_NCDESTROY). False for every other message.
bool DialogCommonHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                         const wchar_t* dialogName);
// Translates and rescales one dialog; the context is its resource name.
void LocalizeDialog(HWND window, const wchar_t* context);
// Reads the dialog's scale entry ("x*y" percentages); true when it is to be rescaled.
bool DialogScale(const wchar_t* context, int* xPercent, int* yPercent);
