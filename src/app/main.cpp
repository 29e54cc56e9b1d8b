// The GUI entry point. Its parameters are not used: the command line is read
// with GetCommandLineW, and everything else happens in RunProgram.
//
// The process starts at StubStart (the link names it the entry point), not
// at the C runtime's start-up code: that code sets up what a console
// program or one that reads its arguments through the runtime needs (its
// argument copies, floating-point and math error hooks, an exception filter
// that only forwards to signal handlers, run-time relocations for data
// imported from DLLs, none of which this program uses), about 9 KB of the
// file with its imports. What the program does need is here: the runtime
// told that this is a window program (its own error reports then come as a
// message box, as before), the static objects constructed, and at the end
// the runtime's exit, which destroys them again in reverse order. The
// runtime's argument copies are never made, so a password on the command
// line is not copied there either (WipePasswordSwitch still wipes any).
#include <windows.h>

#include <cstdlib>

#include "app/exit_status.h"
#include "app/lifecycle.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return RunCatchingAbort(RunProgram); }

extern "C" {
// The runtime library's (msvcrt), and the compiler support library's
// __main, which runs the static constructors and has their destructors run
// at exit.
void __cdecl __set_app_type(int type);
void __main();

// Static destructors are registered through atexit; the runtime's table of
// them is the one its exit runs. The start-up code this replaces held the
// only atexit of the program. (A function of no parameters and no result
// converts to any function pointer type without a warning; the runtime
// ignores the result.)
int __cdecl atexit(void(__cdecl* function)()) {
  return _onexit(reinterpret_cast<_onexit_t>(function)) != nullptr ? 0 : -1;
}

void StubStart() {
  constexpr int kWindowProgram = 2;
  __set_app_type(kWindowProgram);
  __main();
  std::exit(wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT));
}
}
