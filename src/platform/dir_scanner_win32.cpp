// Listing directory entries through the Win32 find functions, and looking up
// one file without opening it. A find is retried once with the long-path
// form, so names beyond the plain length limit are found too.
#include "platform/dir_scanner.h"

#include <windows.h>

#include <cwchar>

namespace {

uint64_t JoinHalves(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

uint64_t FromFiletime(const FILETIME& t) { return JoinHalves(t.dwHighDateTime, t.dwLowDateTime); }

// Finds one entry: the first match of path when search is invalid, else the
// next one of search. Fills record and returns the search handle, or
// INVALID_HANDLE_VALUE when there is none (an existing search stays open).
HANDLE FindOneEntry(HANDLE search, const wchar_t* path, FoundFile& record) {
  WIN32_FIND_DATAW data;
  if (search == INVALID_HANDLE_VALUE) {
    search = FindFirstFileW(path, &data);
    if (search == INVALID_HANDLE_VALUE && LongFormMayHelp(path, GetLastError())) {
      wchar_t longPath[kPathBufferChars];
      if (ToLongPath(path, longPath, kPathBufferChars)) search = FindFirstFileW(longPath, &data);
    }
    if (search == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  } else if (!FindNextFileW(search, &data)) {
    return INVALID_HANDLE_VALUE;
  }
  CopyBounded(record.path, path, kPathBufferChars);
  ReplaceNamePart(record.path, data.cFileName, kPathBufferChars);
  record.size = JoinHalves(data.nFileSizeHigh, data.nFileSizeLow);
  record.attributes = data.dwFileAttributes;
  record.modified = FromFiletime(data.ftLastWriteTime);
  record.created = FromFiletime(data.ftCreationTime);
  record.accessed = FromFiletime(data.ftLastAccessTime);
  // The find functions give the tag in dwReserved0, for reparse points only.
  record.reparseTag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
  return search;
}

}  // namespace

DirScanner::DirScanner() : mask{}, firstCall(true), searchHandle(INVALID_HANDLE_VALUE) {}

DirScanner::~DirScanner() {
  if (searchHandle != INVALID_HANDLE_VALUE) FindClose(searchHandle);
}

void DirScanner::SetMask(const wchar_t* path) {
  CopyBounded(mask, path, kPathBufferChars);
  firstCall = true;
}

bool DirScanner::Next(FoundFile& record) {
  if (mask[0] == 0) return false;
  for (;;) {
    if (firstCall) {
      // A search left from an earlier mask is done with; starting a new one
      // over it would leak its handle.
      if (searchHandle != INVALID_HANDLE_VALUE) {
        FindClose(searchHandle);
        searchHandle = INVALID_HANDLE_VALUE;
      }
      searchHandle = FindOneEntry(INVALID_HANDLE_VALUE, mask, record);
      if (searchHandle == INVALID_HANDLE_VALUE) return false;
    } else if (searchHandle == INVALID_HANDLE_VALUE ||
               FindOneEntry(searchHandle, mask, record) == INVALID_HANDLE_VALUE) {
      return false;
    }
    record.isDirectory = IsDirectoryAttr(record.attributes);
    firstCall = false;
    const wchar_t* entry = NamePartOf(record.path);
    if (std::wcscmp(entry, L".") != 0 && std::wcscmp(entry, L"..") != 0) return true;
  }
}

bool QueryFile(const wchar_t* path, FoundFile& record) {
  if (HasWildcards(path)) return false;  // a pattern is not one file; no search
  const HANDLE search = FindOneEntry(INVALID_HANDLE_VALUE, path, record);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  record.isDirectory = IsDirectoryAttr(record.attributes);
  return true;
}

bool IsDirectoryAttr(uint32_t attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLinkEntry(const FoundFile& record) {
  // No file system gives a reparse point the tag 0; a system that leaves it
  // out (Wine shows a Unix symbolic link so) is taken to show a link.
  return (record.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (record.reparseTag == 0 || IsReparseTagNameSurrogate(record.reparseTag));
}

bool HasNoSpecialAttrs(uint32_t attributes) {
  return (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}
