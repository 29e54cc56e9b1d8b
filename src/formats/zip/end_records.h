// Finding the archive inside the module file: the end-of-central-directory
// record searched backwards from the end, an optional ZIP64 end record, the
// offset adjustment (the size of whatever precedes an archive whose offsets
// are relative to its own start), and the first central header.
#pragma once
#include <cstdint>

// On ZR_OK the archive is open and the input sits on the first central header.
int LocateArchive();
// Opens the archive name read-only into a new archiveFile (kept even when the
// open fails). 0 on success; 1 after reporting "cannot open".
int OpenArchiveFile();
int FindEndRecord(int64_t searchLength);
// 0 found (the input sits on it), 2 not found.
int FindSignatureBackward(int64_t searchLength, const unsigned char* signature, int recordLength);
int ReadZip64EndRecord(int64_t searchLength);
