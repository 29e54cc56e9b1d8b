// Reading the setup script: the archive comment found at the end of the
// module file, and the grammar of its lines, blocks and fields.
#pragma once
#include <cstddef>

// Reads the archive comment of the module file as UTF-16 (ANSI code page).
// Returns the heap text (freed by the caller with free) and its length in
// characters through *length; null and 0 when there is no script.
wchar_t* LoadSetupScript(const wchar_t* modulePath, size_t* length);
