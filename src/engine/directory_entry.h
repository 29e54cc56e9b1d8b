// Folder or file, from what an entry's name and attributes say.
#pragma once
#include <cstdint>

// Decides whether an entry is a folder and normalises its attributes: a
// trailing separator (removed from name) or the folder bit of a DOS-like host
// with size 0. Other hosts get 0x10 or 0x20.
bool IsDirectoryEntry(wchar_t* name, int host, int64_t uncompressedSize, uint32_t& attributes);
