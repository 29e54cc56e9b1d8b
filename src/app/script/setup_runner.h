// Starting the programs named by the script's Setup and Presetup lines
// through the shell, waiting for them when asked, and recording their exit
// code and the pause before the program ends.
#pragma once
#include <windows.h>

#include "platform/paths.h"

// What is handed to the shell for one command line.
struct SetupRequest {
  wchar_t file[kPathBufferChars];  // made full when it names an existing entry
  const wchar_t* parameters;       // into the command line or the -sp text; null for none
  const wchar_t* verb;             // "Install" for a setup information file, else null
};

// Splits a command line (changed in place: a closing quote becomes a space)
// into the file and its parameters. An unquoted file ends at the first space
// or before a '/' that follows it directly; a quoted one at its closing
// quote. A Setup line without parameters takes those of the command-line
// switch; a Presetup line never does. False when the line is empty or 2038
// characters or longer: nothing is to be started.
bool BuildSetupRequest(wchar_t* commandLine, bool presetup, SetupRequest& request);

// Starts the command line through the shell. A presetup, a temporary-folder
// run and SetupCode wait for the program (with the window hidden meanwhile);
// SetupCode records 1000 + its exit code in sfx.script.setupExitCode, the
// largest one winning; a target that is not an .exe sets exitDelayMs. A
// start the shell refuses is logged as an error and raises the exit status
// to EXIT_OPEN.
void RunSetupProgram(HWND window, wchar_t* commandLine, bool presetup);
