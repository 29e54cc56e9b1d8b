// Listing the entries that match a wildcard path, one at a time, and looking
// up a single file's size, attributes and times without opening it. Nothing
// found, a missing path and a denied access all end with false and no
// message: the callers decide what a missing file means.
#pragma once
#include <cstdint>

#include "platform/paths.h"
#include "platform/win_handles.h"

struct FoundFile {
  wchar_t path[kPathBufferChars];  // the searched path with the entry's name as its name part
  uint64_t size;
  uint32_t attributes;  // Win32 file attributes
  bool isDirectory;
  uint64_t modified;  // FILETIME values: 100 ns units since 1601 UTC
  uint64_t created;
  uint64_t accessed;
  uint32_t reparseTag;  // the entry's reparse tag; 0 when it is no reparse point
};

class DirScanner {
 public:
  DirScanner();
  // Closes a search still open.
  ~DirScanner();
  DirScanner(const DirScanner&) = delete;
  DirScanner& operator=(const DirScanner&) = delete;

  // A new path with wildcards in its name part; the next Next starts a new
  // search. A search still open stays open until destruction.
  void SetMask(const wchar_t* path);
  // Fills record with the next entry other than "." and ".."; false when
  // there is none (every later call too) or the mask is empty.
  bool Next(FoundFile& record);

 private:
  wchar_t mask[kPathBufferChars];
  bool firstCall;
  UniqueFind search;
};

// Looks up one existing file or folder (a folder's own entry, not its
// contents). False for a path holding '*' or '?' (no search then) or when
// nothing is found. Retried with the long-path form.
bool QueryFile(const wchar_t* path, FoundFile& record);
// Not INVALID_FILE_ATTRIBUTES and FILE_ATTRIBUTE_DIRECTORY set.
bool IsDirectoryAttr(uint32_t attributes);
// A reparse point that names another place: a junction, a symbolic link, a
// mounted volume. Other reparse points (cloud placeholders, deduplicated
// files) are ordinary files and folders to everything here.
bool IsLinkEntry(const FoundFile& record);
// None of read-only, hidden and system set.
bool HasNoSpecialAttrs(uint32_t attributes);
