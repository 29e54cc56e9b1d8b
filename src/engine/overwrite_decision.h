// Whether a file member is written over an existing file: the decision table
// of the update, freshen and overwrite modes, and the point where the user
// is asked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/overwrite_prompt.h"

enum class Action { Extract, Skip, Cancel, Ask };

// -1: no such file or folder; 1: the existing one is as new as the member or
// newer; 0: the member is newer.
int CompareWithExisting(const wchar_t* name, uint64_t memberModified);

// The pure decision: comparison result and modes in, action out (Ask where
// the user must decide).
Action DecideAction(int comparison, int overwriteMode, bool updateMode, bool freshenMode);

// The decision for the current member (zipReader.memberName and its modified
// time), asking the user where the modes leave it open. A rename changes
// memberName and outputPath. Never returns Ask.
Action ChooseAction();

// Where the user is asked; a parameter so the answers can be given without a dialog.
using OverwriteAsker = OverwriteAnswer (*)(wchar_t* name, uint64_t size, uint64_t time);

// Applies the overwrite mode or the user's answer to the existing file name
// (a buffer of capacity characters, rewritten by a rename). 0 write, 1 skip,
// 6 cancel. YesToAll and NoToAll set the overwrite mode for the rest of the
// process.
int ConfirmOverwrite(wchar_t* name, size_t capacity, uint64_t size, uint64_t time,
                     OverwriteAsker ask = AskOverwrite);
