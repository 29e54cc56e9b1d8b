// The program's switches and the environment variables that describe a run.
#pragma once

// Fills the command-line fields of the program state from the switches
// -d<path>, -el, -l<file>, -o, -o+, -o-, -p<password>, -s, -s1, -s2,
// -sp<parameters> ("/" works as "-"). The log file's name is made a full path
// against the current folder at the time of the call.
void ParseSwitches(const wchar_t* commandLine);
// Sets "sfxcmd" to the command line and "sfxpar" to what follows the program name.
void PublishCommandLine(const wchar_t* commandLine);
// Sets "sfxname" to the module path and "sfxstime" to the local start time.
void PublishRunVariables(const wchar_t* modulePath);
