// The exit status of the process: one ExitStatus whose messages go to the
// start dialog's log. The extraction run keeps its own and hands its code
// over when it ends.
#pragma once

#include "engine/exit_status.h"

extern ExitStatus exitStatus;

// A printf-style line in the log (msvcrt's formatter: %s takes a wide string).
void ReportText(const wchar_t* format, ...);

// Runs body and returns its exit code. An abort that no run caught (one
// thrown during start-up or shut-down) ends it with the code the abort
// carries, after the destructors on the way out.
int RunCatchingAbort(int (*body)());
