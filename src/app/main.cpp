// The GUI entry point. Its parameters are not used: the command line is read
// with GetCommandLineW, and everything else happens in RunProgram.
#include <windows.h>

#include "app/exit_status.h"
#include "app/lifecycle.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return RunCatchingAbort(RunProgram); }
