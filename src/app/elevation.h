// Hand-off between an instance and the elevated copy of itself that it starts
// when the destination needs administrator rights.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/sfx_state.h"
#include "platform/module_image.h"
#include "ui/log_file.h"

// The exit code of an elevated copy that could not take over: its -el switch
// names no process and mapping it can use, or the block there is not one of
// this version.
constexpr int kExitHandoffRefused = 10;

enum class HandoffResult {
  Received,
  BadReference,  // not the parent, no such handle, or no mapping behind it
  BadBlock,      // too small, another size or version, or files that cannot be taken over
};

// Where the files the first instance hands over with the block go: the
// program's own file, which the copy reads instead of opening its path again,
// and the log file (none without -l), which the copy appends to instead of
// opening a path that the user can write to with administrator rights.
struct HandedFiles {
  ModuleImage& module;
  LogFile& log;
};

// Child side: reference is the -el switch's "<pid>:<handle>". The process it
// names must be this one's parent (OpenParentProcess); then TakeHandoff.
HandoffResult ReceiveHandoff(const wchar_t* reference, HandedFiles& files);
// The process processId, opened to duplicate handles out of it, when it is
// this process's parent: the system names it as the parent, and it started
// no later than this one (a parent that has ended may have left its id to a
// process started since). Null otherwise.
HANDLE OpenParentProcess(DWORD processId);
// Duplicates the mapping mappingHandle out of process, checks the block's
// size and version, duplicates the handed files, copies the block,
// acknowledges it, publishes the parent's command line and takes the
// destination and the password (wiping the plain copies).
HandoffResult TakeHandoff(HANDLE process, uint64_t mappingHandle, HandedFiles& files);
// Parent side: starts the elevated copy; true when it was started. The
// destination is made a full path against the start-up folder first. The
// block stays in this process (sfx.handoffMapping) until the copy has ended.
bool RelaunchElevated(HWND dialog, const wchar_t* destination);
// The new instance's switches: "-el:<pid>:0x<handle> -s2 \"-sp<params>\"",
// then the -o switch that was given (-o, -o+ or -o-); every double quote
// inside a value doubled so that the switch reader gives the value back
// whole. out: 8972 characters.
void FormatRelaunchParameters(wchar_t* out, size_t size, DWORD processId, uint64_t mappingHandle,
                              const wchar_t* setupParams, OverwriteSwitch overwrite);
