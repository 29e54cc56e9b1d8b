// The extraction driver: one run over the archive named in the extraction
// options, writing members relative to the current directory. The caller
// clears the reader state (ClearZipReader) before and catches ZELT_EXIT.
#pragma once
#include <cstdint>

// The final status of the run (ZR_ codes); 0 also for an archive name that
// names a folder.
int ExtractArchive();
int ProcessArchive();
int ExtractMembers();

// Decides whether an entry is a folder and normalises its attributes: a
// trailing separator (removed from name) or the folder bit of a DOS-like host
// with size 0. Other hosts get 0x10 or 0x20.
bool IsDirectoryEntry(wchar_t* name, int host, int64_t uncompressedSize, uint32_t& attributes);
