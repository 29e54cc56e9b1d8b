// The GUI entry point. Its parameters are not used: the command line is read
// with GetCommandLineW, and everything else happens in RunProgram.
#include <windows.h>

#include "app/exit_status.h"
#include "app/lifecycle.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // An abort that no run caught (one during start-up) still ends the program
  // with its exit code, after the destructors on the way out.
  try {
    return RunProgram();
  } catch (ZELT_EXIT abort) {
    exitStatus.Update(CodeOf(abort));
    return static_cast<int>(exitStatus.exitCode);
  }
}
