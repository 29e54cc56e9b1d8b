// The run's progress on the program's taskbar button, and on the dialog's
// own bar, with the paused and error states: a user who switched to another
// window still sees how far the run is and whether it needs attention.
#pragma once
#include <windows.h>

#include <cstdint>

// The bar's position (done of total) on the taskbar button of window.
void ShowTaskbarProgress(HWND window, uint64_t done, uint64_t total);
// Paused while the user holds the run; both bars show it.
void ShowRunPaused(HWND window, bool paused);
// An error was logged: both bars show it from now on.
void ShowRunError(HWND window);
// The run's window is going: the button loses its bar, and the taskbar
// object is released (before COM is shut down).
void ReleaseTaskbarButton(HWND window);
