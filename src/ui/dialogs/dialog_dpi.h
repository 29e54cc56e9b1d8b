// What a dialog does about its scale: the icons in its caption at the sizes
// of its DPI, and, when Windows moves it to a monitor of another scale
// (WM_DPICHANGED), the window, its controls, their font, the logo and the
// text pane scaled to the new DPI. Everything the dialog makes for this is
// its own and goes with it.
#pragma once
#include <windows.h>

// WM_INITDIALOG: notes the dialog's DPI, sets its caption icons (when it has
// a caption) and turns off the system's own rescaling of dialogs, which
// would otherwise scale what this code scales a second time.
void AttachDialogDpi(HWND dialog);
// WM_DPICHANGED: the window to the suggested rectangle (none: it keeps its
// place), the controls' rectangles and the dialog font by newDpi / old DPI,
// the logo from its original bitmap, the text pane over its placeholder and
// zoomed for newDpi.
void ApplyDialogDpi(HWND dialog, int newDpi, const RECT* suggested);
// WM_DESTROY: the scaled logo leaves the dialog's static, before the
// controls go.
void DetachDialogBitmaps(HWND dialog);
// WM_NCDESTROY: deletes the fonts and icons the dialog made, now that no
// control uses them.
void DetachDialogDpi(HWND dialog);
