// Splits a command line into tokens the way the program's switches are read:
// blanks separate tokens, double quotes group, two double quotes in a row
// stand for one.
#pragma once
#include <cstddef>

// Copies the next token into out (when not null, at most size - 1 characters,
// the rest dropped) and returns the position of the character that ended it;
// null when only blanks remain.
const wchar_t* NextToken(const wchar_t* p, wchar_t* out, size_t size);
