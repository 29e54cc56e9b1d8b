// Remembered destination paths in the registry (HKEY_CURRENT_USER), one value
// per default destination, used only when the script holds SavePath.
#pragma once
#include <cstddef>

// The value name of a default destination: ':', '\' and '/' become '%'.
void MakeRegistryValueName(const wchar_t* path, wchar_t* out, size_t size);
// Stores the destination under the value name of sfx.script.defaultDestination;
// nothing without SavePath or a default destination.
void SaveDestinationPath(const wchar_t* path);
// Replaces the default destination in path (size characters) by the one
// remembered for it; true when one was found. Nothing without SavePath.
bool LoadSavedDestinationPath(wchar_t* path, size_t size);
