// Hand-off between an instance and the elevated copy of itself that it starts
// when the destination needs administrator rights.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/sfx_state.h"

// The exit code of an elevated copy that could not take over: its -el switch
// names no process and mapping it can use, or the block there is not one of
// this version.
constexpr int kExitHandoffRefused = 10;

enum class HandoffResult {
  Received,
  BadReference,  // no such process, no such handle, or no mapping behind it
  BadBlock,      // too small, or another size or version
};

// Child side: reference is the -el switch's "<pid>:<handle>". Duplicates the
// mapping out of that process, checks its size and version, copies the block,
// acknowledges it, publishes the parent's command line and takes the
// destination and the password (wiping the plain copies).
HandoffResult ReceiveHandoff(const wchar_t* reference);
// Parent side: starts the elevated copy; true when it was started. The
// destination is made a full path against the start-up folder first.
bool RelaunchElevated(HWND dialog, const wchar_t* destination);
// The new instance's switches: "-el:<pid>:0x<handle> -s2 \"-sp<params>\"",
// then the -o switch that was given (-o, -o+ or -o-) and \"-l<log file>\"
// when there is one; every double quote inside a value doubled so that the
// switch reader gives the value back whole. out: 8972 characters.
void FormatRelaunchParameters(wchar_t* out, size_t size, DWORD processId, uint64_t mappingHandle,
                              const wchar_t* setupParams, OverwriteSwitch overwrite,
                              const wchar_t* logPath);
