// Whether a file member is written over an existing file: the decision table
// of the update, freshen and overwrite modes, and the point where the user
// is asked.
#pragma once
#include <cstdint>

enum class Action { Extract, Skip, Cancel, Ask };

// -1: no such file or folder; 1: the existing one is as new as the member or
// newer; 0: the member is newer.
int CompareWithExisting(const wchar_t* name, uint64_t memberModified);

// The pure decision: comparison result and modes in, action out (Ask where
// the user must decide).
Action DecideAction(int comparison, int overwriteMode, bool updateMode, bool freshenMode);

// The decision for the current member (zipReader.outputPath and its modified
// time). Where the user would have to be asked, the member is skipped until
// the overwrite prompt is part of the program: an existing file is never
// replaced without an answer.
Action ChooseAction();
