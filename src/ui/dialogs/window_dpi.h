// The scale a window is shown at. With per-monitor awareness each window has
// its own, which changes when it moves to a monitor of another scale; a
// value read once for the whole screen would be wrong on the second monitor.
#pragma once
#include <windows.h>

// The window's DPI: the system's own answer where the call exists (Windows
// 10 1607 on), else the screen's, 96 when neither can be read.
int WindowDpi(HWND window);
// The screen's DPI, the one the system metrics are given for; 96 when it
// cannot be read.
int SystemDpi();
// length (in pixels at 96 DPI) at the given DPI.
inline int ScaleForDpi(int length, int dpi) { return MulDiv(length, dpi, 96); }
