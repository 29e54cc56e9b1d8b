// The bytes of an RCDATA resource of a module, where the program keeps what
// it stores packed (the logo, the texts).
#pragma once
#include <windows.h>

#include <cstddef>

// Null when the module has no such resource; the bytes live as long as the
// module stays loaded.
const unsigned char* ModuleRcData(HMODULE module, const wchar_t* name, size_t* size);
