// Reading the setup script: the archive comment found at the end of the
// module file, and the grammar of its lines, blocks and fields
// (script_grammar.h), with values expanded from the environment.
#pragma once
#include <cstddef>

#include "formats/script/script_grammar.h"
#include "platform/file_system.h"

// Reads the archive comment of the module file, opened through files, as
// UTF-16 (ANSI code page). Returns the heap text (freed by the caller with
// free) and its length in characters through *length; null and 0 when there
// is no script.
wchar_t* LoadSetupScript(FileSystem& files, const wchar_t* modulePath, size_t* length);

// The expansion of script values: %NAME% references replaced through the
// process environment. False, leaving the value unexpanded, when the system
// call fails or the result does not fit in outSize characters.
bool ExpandWithEnvironment(const wchar_t* text, wchar_t* out, size_t outSize);
