// The status codes of the archive reader and the extraction. Every reading and
// extraction step returns one; where several are combined the larger number
// wins, so the numeric order is part of the meaning.
#pragma once

enum class ZipStatus : int {
  Ok = 0,            // success
  Warn = 1,          // something skipped or slightly damaged; the run went on
  Err = 2,           // error in the archive or a member; that member is lost
  BadErr = 3,        // a header or an offset cannot be used
  MemInflate = 6,    // the decoder ran out of memory
  NoZip = 9,         // the archive file is missing or cannot be opened
  NoMatch = 11,      // no member was selected
  Eof = 51,          // the archive data ended inside a record
  Create = 52,       // an output file could not be created
  IsDir = 76,        // the archive name names a directory
  Unsupported = 81,  // members skipped for an unknown method, version or cipher
  BadPassword = 82,  // every selected member failed the password check
};

// The names the program has always used for them.
inline constexpr ZipStatus ZR_OK = ZipStatus::Ok;
inline constexpr ZipStatus ZR_WARN = ZipStatus::Warn;
inline constexpr ZipStatus ZR_ERR = ZipStatus::Err;
inline constexpr ZipStatus ZR_BADERR = ZipStatus::BadErr;
inline constexpr ZipStatus ZR_MEM_INFLATE = ZipStatus::MemInflate;
inline constexpr ZipStatus ZR_NOZIP = ZipStatus::NoZip;
inline constexpr ZipStatus ZR_NOMATCH = ZipStatus::NoMatch;
inline constexpr ZipStatus ZR_EOF = ZipStatus::Eof;
inline constexpr ZipStatus ZR_CREATE = ZipStatus::Create;
inline constexpr ZipStatus ZR_ISDIR = ZipStatus::IsDir;
inline constexpr ZipStatus ZR_UNSUPPORTED = ZipStatus::Unsupported;
inline constexpr ZipStatus ZR_BADPASSWORD = ZipStatus::BadPassword;

inline constexpr ZipStatus CombineStatus(ZipStatus a, ZipStatus b) { return a > b ? a : b; }
