// The program's switches and the environment variables that describe a run.
#pragma once

#include <cstddef>

// Fills the command-line fields of the program state from the switches
// -d<path>, -el[:<pid>:<handle>], -l<file>, -o, -o+, -o-, -p<password>, -s, -s1, -s2,
// -sp<parameters>, -t and -? ("/" works as "-"). The log file's name is made a full path
// against the current folder at the time of the call.
// A -d value of kPathChars characters or more, or a -p value of
// ProtectedText::kChars or more, is not kept: destinationTooLong or
// passwordTooLong says so, and the run is refused.
void ParseSwitches(const wchar_t* commandLine);
// The command line without any -p switch (and the blanks before it), into
// out (size characters, cut to fit).
void RemovePasswordSwitch(const wchar_t* commandLine, wchar_t* out, size_t size);
// Sets "sfxcmd" to the command line and "sfxpar" to what follows the program
// name, both without the -p switch.
void PublishCommandLine(const wchar_t* commandLine);
// Overwrites every -p switch in the process's own command line (in place,
// with blanks) and in the runtime's argument copies, once they are read.
void WipePasswordSwitch(wchar_t* commandLine);
// Remakes the ANSI copy of the command line (ansi, its size in bytes with
// the terminator) from the wiped wide line, blanks after it to the old end.
// A blank is one byte in every ANSI code page, so the copy never grows; one
// that would not fit is blanked whole rather than left with the password.
void RewriteAnsiCommandLine(char* ansi, size_t size, const wchar_t* wipedLine);
// Sets "sfxname" to the module path and "sfxstime" to the local start time.
void PublishRunVariables(const wchar_t* modulePath);
