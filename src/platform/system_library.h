// Loading a system DLL by name, safely, and looking up its functions.
#pragma once
#include <windows.h>

// Loads a system DLL from the system folder only, never from the folder of a
// downloaded setup.exe (where anyone may have dropped a DLL of that name).
HMODULE LoadSystemLibrary(const wchar_t* name);

// Sets function to the export name of module, typed as the caller declared
// it; false (and a null function) when the module or the export is missing.
template <typename Function>
bool FindFunction(HMODULE module, const char* name, Function& function) {
  function = module != nullptr
                 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                 : nullptr;
  return function != nullptr;
}
