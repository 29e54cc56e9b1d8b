// Scaling of the logo for high-DPI screens: the program declares itself
// DPI-aware, so Windows does not stretch its bitmaps; this does, with a
// high-quality resampler on true-colour screens.
#pragma once
#include <windows.h>

int ScaleX(int length);
int ScaleY(int length);
bool IsHighDpi();
bool IsTrueColorScreen();
// A new bitmap of the given width, at most maxHeight high, proportions kept;
// the given bitmap itself when scaling failed.
HBITMAP ScaleBitmap(HBITMAP bitmap, int width, int maxHeight);
HBITMAP StretchBitmap(HBITMAP bitmap, int width, int maxHeight);
// Scales every bitmap static of the dialog when the screen is at 125 % or more.
void ScaleDialogBitmaps(HWND dialog);
