// DiskFile: the one file class of the program. It wraps a Win32 file handle
// and the name it was opened or created under. Opening and creating report
// nothing (the caller decides what a missing file means); failures on an open
// file either return a plain result or go through exitStatus, which logs and
// throws ZELT_EXIT (which one is stated per operation below). Every call that
// takes a name is retried once with the long-path form when the plain call fails.
//
// The archive reader reaches the file only through the virtual operations
// (and TotalLength), so a volume-switching reader can stand in; their slot
// order is fixed: destructor, OpenExisting, ReadBlock, SeekTo, CurrentOffset.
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
};

// Seek origins.
enum SeekOrigin : int { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

class DiskFile {
 public:
  DiskFile();
  // Closes an open file; a file this object created and never closed is
  // removed instead (CloseAndRemove). A close failure aborts through
  // CloseErrorAbort unless an abort is already unwinding the stack, in which
  // case it is ignored: a second exception would terminate the process.
  virtual ~DiskFile() noexcept(false);
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  // Opens an existing file (sequential scan). False, with the object closed
  // and no report, when it cannot be opened. Clears createdHere.
  virtual bool OpenExisting(const wchar_t* name, unsigned mode = FILE_MODE_READ);
  // Reads up to count bytes; returns how many, 0 at the end of the file.
  // A read failure aborts (ReadErrorAbort, exit code 2).
  virtual int ReadBlock(void* buffer, uint32_t count);
  // Moves the position; a failure aborts (SeekErrorAbort, exit code 2).
  virtual void SeekTo(int64_t offset, int origin);
  // The current position; aborts (SeekErrorAbort) on a closed object or failure.
  virtual int64_t CurrentOffset();

  // Creates the file, replacing an existing one. The name is stored and
  // createdHere set even when creation fails. A name ending in '.' or ' '
  // goes straight to the long-path form, which keeps that last character.
  bool CreateReplacing(const wchar_t* name, unsigned mode);
  // Closes the handle when open; true for a closed object. A failing
  // CloseHandle aborts (CloseErrorAbort, exit code 2).
  bool Close();
  // Close, then delete the file by its stored name; returns whether the
  // deletion succeeded.
  bool CloseAndRemove();
  // Writes the whole block in one call; count 0 is true with no call. On
  // failure asks the user (Retry/Cancel); a partial write is undone before the
  // retry; Cancel aborts (WriteErrorAbort, exit code 5).
  bool WriteBlock(const void* data, uint32_t count);
  // One ReadFile call; -1 on failure, after retrying smaller reads for a
  // character device or pipe (20000 bytes) and after a lock violation
  // (32768 bytes). No report.
  int RawRead(void* buffer, uint32_t count);
  // Moves the position; true at once on a closed object. A negative offset
  // from the current position or the end is turned into an absolute one first.
  // False on failure, no report.
  bool RawSeek(int64_t offset, int origin);
  // The length of the file; the position is left (and, if an abort passes,
  // put back) where it was.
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
