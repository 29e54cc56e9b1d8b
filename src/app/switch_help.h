// The help of -? (or /?): the switches and the exit codes, from the string
// table in the user's language (or the message block's), printed to the
// console the program was started from, else shown in a message box. It
// never starts a run.
#pragma once
#include <cstddef>

// Shows the help; returns the exit code, 0.
int ShowSwitchHelp();
// The help laid out for a console: each tab moves the text after it to one
// column shared by every line (after the longest lead, within limits), and
// lines end with CR LF. Cut to size characters with the terminator.
void LayOutForConsole(const wchar_t* text, wchar_t* out, size_t size);
