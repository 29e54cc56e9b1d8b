// Shell links (".lnk" files) and the special folders they go to. The
// special-folder lookup is also used just before an elevated relaunch, so
// that the elevated instance makes links in the invoking user's folders.
#pragma once

// The path of a special folder (CSIDL number) into path (2048 characters);
// the buffer keeps what it held when the folder cannot be had.
void GetSpecialFolderPath(wchar_t* path, int csidl);

// Saves a link at linkPath pointing at target. The optional texts are null
// for none. True when the link file was saved.
bool CreateShortcutFile(const wchar_t* target, const wchar_t* linkPath, const wchar_t* workingFolder,
                        const wchar_t* description, const wchar_t* iconPath, const wchar_t* parameters);
