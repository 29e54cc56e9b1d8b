// Loading a system DLL by name, safely.
#pragma once
#include <windows.h>

// Loads a system DLL from the system folder only, never from the folder of a
// downloaded setup.exe (where anyone may have dropped a DLL of that name).
HMODULE LoadSystemLibrary(const wchar_t* name);
