// Listing directory entries through the Win32 find functions, and looking up
// one file without opening it. A find is retried once with the long-path
// form, so names beyond the plain length limit are found too.
#include "platform/dir_scanner.h"

#include <windows.h>

#include <cwchar>

namespace {

uint64_t JoinHalves(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

uint64_t FromFiletime(const FILETIME& t) { return JoinHalves(t.dwHighDateTime, t.dwLowDateTime); }

void Fill(FoundFile& record, const wchar_t* path, const WIN32_FIND_DATAW& data) {
  CopyBounded(record.path, path, kPathBufferChars);
  ReplaceNamePart(record.path, data.cFileName, kPathBufferChars);
  record.size = JoinHalves(data.nFileSizeHigh, data.nFileSizeLow);
  record.attributes = data.dwFileAttributes;
  record.modified = FromFiletime(data.ftLastWriteTime);
  record.created = FromFiletime(data.ftCreationTime);
  record.accessed = FromFiletime(data.ftLastAccessTime);
  // The find functions give the tag in dwReserved0, for reparse points only.
  record.reparseTag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
}

// The first match of path, filled into record; the search stays open in
// the result, which is invalid when nothing matched.
UniqueFind FindFirst(const wchar_t* path, FoundFile& record) {
  WIN32_FIND_DATAW data;
  UniqueFind search(FindFirstFileW(path, &data));
  if (!search && LongFormMayHelp(path, GetLastError())) {
    wchar_t longPath[kPathBufferChars];
    if (ToLongPath(path, longPath, kPathBufferChars)) search.Reset(FindFirstFileW(longPath, &data));
  }
  if (search) Fill(record, path, data);
  return search;
}

// The next match of an open search; false when there is none.
bool FindNext(const UniqueFind& search, const wchar_t* path, FoundFile& record) {
  WIN32_FIND_DATAW data;
  if (!FindNextFileW(search.Get(), &data)) return false;
  Fill(record, path, data);
  return true;
}

}  // namespace

DirScanner::DirScanner() : mask{}, firstCall(true) {}

DirScanner::~DirScanner() = default;

void DirScanner::SetMask(const wchar_t* path) {
  CopyBounded(mask, path, kPathBufferChars);
  firstCall = true;
}

bool DirScanner::Next(FoundFile& record) {
  if (mask[0] == 0) return false;
  for (;;) {
    if (firstCall) {
      // A search left from an earlier mask is closed as the new one takes its place.
      search = FindFirst(mask, record);
      if (!search) return false;
    } else if (!search || !FindNext(search, mask, record)) {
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
  if (!FindFirst(path, record)) return false;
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
