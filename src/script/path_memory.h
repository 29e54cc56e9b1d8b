// Remembered destination paths in the registry (HKEY_CURRENT_USER).
#pragma once

// Stores the destination under the script's value name when SavePath is on.
void SaveDestinationPath(const wchar_t* path);
// Reads a remembered path into out (2048 characters); false when none.
bool LoadSavedDestinationPath(wchar_t* out, unsigned size);
