// A new folder that belongs to this run's user alone.
#pragma once

// Creates the folder path with an access list of its own, inherited by
// everything made inside it and nothing inherited from its parent: full
// control for the user this process runs as, SYSTEM and the Administrators,
// and nobody else. Fails (GetLastError ERROR_ALREADY_EXISTS) when anything of
// that name exists: an existing folder, which somebody else may have made
// and filled, is never taken over. Windows only.
bool CreatePrivateFolder(const wchar_t* path);

// The security descriptor CreatePrivateFolder gives the folder, for the user
// this process runs as; the caller frees it with LocalFree. Null when the
// process's token cannot be read.
void* NewPrivateFolderSecurity();
