// Shortcut creation for the script's Shortcut command, and the lookup of the
// user's special folders (also handed to an elevated instance).
#pragma once

// Fills path (2048 characters) with the folder of a CSIDL number; the buffer
// keeps what it held when the folder cannot be had.
void GetSpecialFolderPath(wchar_t* path, int csidl);
