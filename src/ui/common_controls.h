// The common controls library, loaded when the first window is made instead
// of imported: its start-up registers its classes and themes them, which
// brings up the display driver and the theme library, and a run without a
// window (-s1, a test of the archive) needs neither.
#pragma once
#include <windows.h>
#include <commctrl.h>

// The library's calls the program makes, through the loaded library.
struct CommonControls {
  decltype(&SetWindowSubclass) setWindowSubclass;
  decltype(&RemoveWindowSubclass) removeWindowSubclass;
  decltype(&DefSubclassProc) defSubclassProc;
};

// Loads comctl32 from the system folder (the manifest binds the name to
// version 6) and registers the control classes the dialogs use. The first
// call does the work; the library then stays for the rest of the process,
// as windows of its classes may outlive any one caller. Null when the
// library or one of its calls is missing.
const CommonControls* LoadCommonControls();
