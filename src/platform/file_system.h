// The file system as the extraction sees it: a narrow interface of whole
// operations by name, and one open-file object. The product uses the Win32
// implementation; the native tests and the fuzz targets use an in-memory one,
// so that everything that reads archive bytes can run without Windows.
//
// Names are UTF-16 paths as the extraction builds them (either separator).
// Nothing here reports to the user or throws: every operation returns whether
// it worked, and the caller decides what a failure means.
#pragma once
#include <cstdint>
#include <memory>

// Win32 attribute bits the extraction sets or tests; the same values in the
// in-memory file system.
enum : uint32_t {
  kAttributeReadOnly = 0x01,
  kAttributeHidden = 0x02,
  kAttributeSystem = 0x04,
  kAttributeDirectory = 0x10,
  kAttributeArchive = 0x20,
  kAttributeReparsePoint = 0x400,
  kNoAttributes = 0xFFFFFFFFu,  // what Attributes gives for a missing name
};

// What a lookup by name finds. Times are FILETIME values: 100 ns units since
// 1601 UTC, 0 when unknown.
struct FileFacts {
  uint64_t size = 0;
  uint32_t attributes = 0;
  bool isDirectory = false;
  uint64_t modified = 0;
  uint64_t created = 0;
  uint64_t accessed = 0;
  // A link to another place (a junction, a symbolic link, a mounted volume),
  // seen as itself: Lookup never follows the last component. Nothing is
  // ever written or made through one that is already there.
  bool isLink = false;
};

// Why a folder could not be made.
enum class FolderResult { Created, ParentMissing, Failed };

// One open file. Destroying an open file closes it without a report.
class FileStream {
 public:
  virtual ~FileStream() = default;
  // Up to count bytes at the position; the count read, 0 at the end, -1 on failure.
  virtual int64_t Read(void* buffer, uint32_t count) = 0;
  // The whole block at the position, or false (nothing is undone).
  virtual bool Write(const void* data, uint32_t count) = 0;
  // Absolute positions only; a position past the end is allowed.
  virtual bool Seek(int64_t position) = 0;
  // -1 on failure.
  virtual int64_t Position() = 0;
  // -1 on failure.
  virtual int64_t Length() = 0;
  // Cuts (or extends) the file at the position.
  virtual bool SetEndHere() = 0;
  // Each time is applied when its value is not 0.
  virtual bool SetTimes(uint64_t modified, uint64_t created, uint64_t accessed) = 0;
  // Everything written so far is on the disk (as far as the disk tells the
  // truth), or false.
  virtual bool Flush() = 0;
  // Flushes and closes; false when the system reports the close failed
  // (written data may be lost). Further calls fail.
  virtual bool Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // An existing file for reading (others may read too); null when it cannot be opened.
  virtual std::unique_ptr<FileStream> OpenForReading(const wchar_t* name) = 0;
  // A new file for writing; null on failure, also when anything of that name
  // exists already: an existing file is never opened, and a link planted
  // under the name is never followed.
  virtual std::unique_ptr<FileStream> CreateForWriting(const wchar_t* name) = 0;
  // Renames a file, replacing an existing file (never a folder) at to.
  virtual bool Replace(const wchar_t* from, const wchar_t* to) = 0;
  virtual bool RemoveFile(const wchar_t* name) = 0;
  // Renames a file or a folder, with everything in it, to a name that must be
  // free: nothing is ever replaced. A link is moved as itself. Both names on
  // one volume; the rename is whole or not at all.
  virtual bool Move(const wchar_t* from, const wchar_t* to) = 0;
  // Removes a file, or a folder with everything in it (read-only entries
  // too); a link inside is removed as itself, never followed. True when
  // nothing of that name is left.
  virtual bool RemoveTree(const wchar_t* name) = 0;
  // One folder; its parent must exist.
  virtual FolderResult CreateFolder(const wchar_t* name) = 0;
  // False when nothing of that name exists (wildcards never match). A link
  // as the last component is reported as the link (isLink), not its target.
  virtual bool Lookup(const wchar_t* name, FileFacts& facts) = 0;
  virtual bool SetAttributes(const wchar_t* name, uint32_t attributes) = 0;
  // A folder's times; 0 leaves a time as it is.
  virtual bool SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created,
                              uint64_t accessed) = 0;
  // Bytes free for this user on the volume that holds name (a folder); false
  // when unknown.
  virtual bool FreeSpace(const wchar_t* name, uint64_t& bytes) = 0;
};
