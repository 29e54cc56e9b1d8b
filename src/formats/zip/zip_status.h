// The status codes of the archive reader and the extraction. Every reading and
// extraction step returns one; where several are combined the larger number
// wins, so the numeric order is part of the meaning.
#pragma once

enum ZipStatus : int {
  ZR_OK = 0,             // success
  ZR_WARN = 1,           // something skipped or slightly damaged; the run went on
  ZR_ERR = 2,            // error in the archive or a member; that member is lost
  ZR_BADERR = 3,         // a header or an offset cannot be used
  ZR_MEM = 4,            // the input buffer cannot be allocated
  ZR_MEM_PASSWORD = 5,   // no memory for the password copy
  ZR_MEM_INFLATE = 6,    // the decoder ran out of memory
  ZR_NOZIP = 9,          // the archive file is missing or cannot be opened
  ZR_NOMATCH = 11,       // no member was selected
  ZR_EOF = 51,           // the archive data ended inside a record
  ZR_CREATE = 52,        // an output file could not be created
  ZR_ISDIR = 76,         // the archive name names a directory
  ZR_UNSUPPORTED = 81,   // members skipped for an unknown method, version or cipher
  ZR_BADPASSWORD = 82,   // every selected member failed the password check
};

inline int CombineStatus(int a, int b) { return a > b ? a : b; }
