// Hand-off between an instance and the elevated copy of itself that it starts
// when the destination needs administrator rights.
#pragma once
#include <windows.h>

#include "app/sfx_state.h"

// Child side: copies the block from the other instance, acknowledges it and
// publishes the other instance's command line. False when no block was found.
bool ReceiveHandoff();
// Parent side: starts the elevated copy; true when it was started.
bool RelaunchElevated(HWND dialog, const wchar_t* destination);
// The new instance's switches: "-el -s2 \"-d<dest>\" \"-p<password>\"
// \"-sp<params>\"", then the -o switch that was given (-o, -o+ or -o-) and
// \"-l<log file>\" when there is one; every double quote inside a value
// doubled so that the switch reader gives the value back whole. out: 8972
// characters.
void FormatRelaunchParameters(wchar_t* out, size_t size, const wchar_t* destination,
                              const wchar_t* password, const wchar_t* setupParams,
                              OverwriteSwitch overwrite, const wchar_t* logPath);
