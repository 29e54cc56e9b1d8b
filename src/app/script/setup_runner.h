// Starting the programs named by the script's Setup and Presetup lines,
// waiting for them when asked, and recording their exit code and the pause
// before the program ends. A program (.exe) and an installer package (.msi)
// are started by their full path, never through the user's file
// associations, which any program of that user could have changed; other
// documents go to the shell and open in their own program. A program or
// package must be the file named, in the destination or by its full path:
// nothing is looked for beside setup.exe, where a download may have put
// anything, nor on a PATH the user may change.
#pragma once
#include <windows.h>

#include "platform/paths.h"

// What one command line names.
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

// How a target is started, by its extension.
enum class SetupLaunch {
  Shell,      // a document or a setup information file: the shell opens it
  Program,    // .exe: CreateProcessW on the file itself
  Installer,  // .msi: the system folder's msiexec with /i
};
SetupLaunch LaunchOf(const wchar_t* file);

// The program to start for a Program or an Installer target and its whole
// command line: the program's path in quotes, then (for an installer) /i and
// the package in quotes, then the parameters after one space. systemFolder
// is where msiexec.exe lives. False when either does not fit its capacity.
bool BuildLaunchCommand(SetupLaunch launch, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* systemFolder, wchar_t* application, size_t applicationCapacity,
                        wchar_t* commandLine, size_t commandCapacity);

// Starts the command line (see LaunchOf). A presetup, a temporary-folder
// run and SetupCode wait for the program (with the window hidden meanwhile);
// SetupCode records 1000 + its exit code in sfx.script.setupExitCode, the
// largest one winning; a target that is not an .exe sets exitDelayMs. A
// start that fails is logged as an error (counted, so the dialog ends with
// its summary) and sets the exit status to EXIT_OPEN, which then also wins
// over any program's SetupCode; from then on no further program is started
// (sfx.script.setupStartFailed).
void RunSetupProgram(HWND window, wchar_t* commandLine, bool presetup);
