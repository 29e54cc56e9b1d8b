// DiskFile: the one Win32 file class of the program. It wraps a file handle
// and the name it was opened or created under. Nothing here reports or
// throws: every failure is a plain result and the caller decides what it
// means. Every call that takes a name is retried once with the long-path form
// when the plain call fails.
#pragma once
#include <cstdint>

#include "platform/paths.h"

// Mode flags for OpenExisting and CreateReplacing, combined with '|'.
enum DiskFileMode : unsigned {
  FILE_MODE_READ = 0,             // read, others may read
  FILE_MODE_UPDATE = 1,           // OpenExisting: read and write
  FILE_MODE_WRITE = 2,            // write only (wins over UPDATE)
  FILE_MODE_SHARED_WRITE = 4,     // OpenExisting: others may also write
  FILE_MODE_EXCLUSIVE = 8,        // OpenExisting: others may not read
  FILE_MODE_CREATE_SHARED = 0x10, // CreateReplacing: others may read
  FILE_MODE_CREATE_NEW = 0x20,    // CreateReplacing: fail when the name exists
                                  // (a file, a folder or a link: none is followed)
};

// Seek origins.
enum SeekOrigin : int { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

class DiskFile {
 public:
  DiskFile();
  // Closes an open file; a file this object created and never closed is
  // removed instead (CloseAndRemove).
  ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  // Opens an existing file (sequential scan). False, with the object closed
  // and no report, when it cannot be opened. Clears createdHere.
  bool OpenExisting(const wchar_t* name, unsigned mode = FILE_MODE_READ);
  // Reads up to count bytes; returns how many, 0 at the end of the file, -1
  // on failure.
  int ReadBlock(void* buffer, uint32_t count);
  // Moves the position; false on failure or on a closed object.
  bool SeekTo(int64_t offset, int origin);
  // The current position; -1 on a closed object or failure.
  int64_t CurrentOffset();

  // Creates the file, replacing an existing one. The name is stored and
  // createdHere set even when creation fails. A name ending in '.' or ' '
  // goes straight to the long-path form, which keeps that last character.
  bool CreateReplacing(const wchar_t* name, unsigned mode);
  // Closes the handle when open; true for a closed object, false when
  // CloseHandle failed (the handle is gone either way).
  bool Close();
  // Everything written is handed to the disk; false on a closed object or failure.
  bool FlushToDisk();
  // Close, then delete the file by its stored name; returns whether the
  // deletion succeeded.
  bool CloseAndRemove();
  // Writes the whole block in one call; count 0 is true with no call. On
  // failure a partial write is undone (the position goes back to where the
  // block started) so that the caller may write the block again, and the
  // thread's last error is that of the write.
  bool WriteBlock(const void* data, uint32_t count);
  // One ReadFile call; -1 on failure, after retrying smaller reads for a
  // character device or pipe (20000 bytes) and after a lock violation
  // (32768 bytes). No report.
  int RawRead(void* buffer, uint32_t count);
  // Moves the position; true at once on a closed object. A negative offset
  // from the current position or the end is turned into an absolute one first.
  // False on failure, no report.
  bool RawSeek(int64_t offset, int origin);
  // The length of the file, -1 on failure; the position is left where it was.
  int64_t TotalLength();
  // Truncates (or extends) the file at the current position. No report.
  bool CutAtCurrentOffset();
  // Each time in FILETIME units is applied when its pointer is present and the
  // value not 0. No report.
  bool StampTimes(const uint64_t* lastWrite, const uint64_t* creation, const uint64_t* lastAccess);
  // Open and a character device or a pipe.
  bool IsStreamDevice() const;

  bool IsOpen() const;
  const wchar_t* Name() const { return name; }
  // The Win32 handle (HANDLE), INVALID_HANDLE_VALUE while closed.
  void* Handle() const { return handle; }

 private:
  void* handle;                    // HANDLE; INVALID_HANDLE_VALUE while closed
  wchar_t name[kPathBufferChars];  // last opened or created name, cut to 2047
  bool createdHere;                // created by this object: destruction removes it
};
