// Scaling of the dialogs' bitmaps (the logo) to the scale of the monitor a
// dialog is on. The program declares itself DPI-aware, so Windows does not
// stretch its bitmaps; this does, always from the bitmap the dialog was
// given, never from an earlier scaled copy, so that moving between monitors
// does not blur the picture further each time.
#pragma once
#include <windows.h>

// A new bitmap of the given width, at most maxHeight high, proportions kept,
// drawn with halftone resampling; null when it cannot be made.
HBITMAP StretchBitmap(HBITMAP bitmap, int width, int maxHeight);
// Scales every bitmap static of the dialog to the dialog's own DPI.
void ScaleDialogBitmaps(HWND dialog);
// Scales every bitmap static to the given DPI from the bitmap it was first
// given; the copy made for the previous DPI is deleted. At 96 DPI the
// original is shown again.
void ScaleDialogBitmapsTo(HWND dialog, int dpi);
// Takes the scaled copies out of the dialog's statics and deletes them (and
// any copy a static made of its own); the original bitmaps are not the
// dialog's and stay. For WM_DESTROY, while the statics still exist.
void ReleaseDialogBitmaps(HWND dialog);
