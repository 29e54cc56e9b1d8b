// Name-based file system calls of the extraction. Each first tries the name
// as given and, when that fails, once more in its long-path form, so names
// beyond the usual length limit and names ending in a dot or space work.
#include "platform/file_operations.h"

#include <windows.h>

#include <cwchar>

#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/win_handles.h"

namespace {

// Calls op(name) and, when it fails and a long-path form can be built, op(long form).
template <class Op>
auto WithLongPathRetry(const wchar_t* path, Op op) -> decltype(op(path)) {
  // The error code has to be read straight after op, before another system call can overwrite it.
  // When no long form can be built, the first failure is returned as it was. The result is tested
  // for truth, so op must return something that is false on failure.
  auto result = op(path);
  if (result || !LongFormMayHelp(path, GetLastError())) return result;
  wchar_t longPath[kPathBufferChars];
  if (!ToLongPath(path, longPath, kPathBufferChars)) return result;
  return op(longPath);
}

// MakeDirectory asks this because the plain Win32 form drops such a trailing character: "abc."
// would quietly become "abc".
bool EndsInDotOrSpace(const wchar_t* path) {
  wchar_t last = *LastCharOf(path);
  return last == '.' || last == ' ';
}

// Compares one bare word, already cut at its dot and stripped of spaces by HasDeviceComponent. The
// length check comes before the copy, so four characters at most go into word and its last element
// stays 0 as the terminator.
bool IsDeviceWord(const wchar_t* start, size_t length) {
  static const wchar_t* const kPlain[] = {L"CON", L"PRN", L"AUX", L"NUL"};
  wchar_t word[5] = {};
  if (length < 3 || length > 4) return false;
  for (size_t i = 0; i < length; ++i) word[i] = UpperChar(start[i]);
  if (length == 3) {
    for (const wchar_t* name : kPlain)
      if (std::wcscmp(word, name) == 0) return true;
    return false;
  }
  bool port = std::wcsncmp(word, L"COM", 3) == 0 || std::wcsncmp(word, L"LPT", 3) == 0;
  // The digit must be 1 to 9: "com1" is upper-cased to "COM1" and matches, while "COM0" and a bare
  // "COM" do not.
  return port && word[3] >= '1' && word[3] <= '9';
}

}  // namespace

// Checks the path one component at a time, since a device word counts in a folder's place too. In
// "C:\aux.txt\b" the components are "C:", "aux.txt" and "b"; the second is cut to "aux" and gives
// true. Empty components, as between doubled separators, have length 0 and never match.
bool HasDeviceComponent(const wchar_t* path) {
  const wchar_t* component = path;
  for (const wchar_t* p = path;; ++p) {
    if (*p == 0 || IsPathSeparator(*p)) {
      // The device is named by what comes before the first dot (and before
      // any trailing spaces there): "con.txt" and "con .txt" both open it.
      size_t length = 0;
      while (component + length < p && component[length] != '.') ++length;
      while (length > 0 && component[length - 1] == ' ') --length;
      if (IsDeviceWord(component, length)) return true;
      if (*p == 0) return false;
      component = p + 1;
    }
  }
}

// Does its own retry instead of using WithLongPathRetry: the failure value here is 0xFFFFFFFF,
// which that template would take for success because it is not zero.
uint32_t AttributesOf(const wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES || !LongFormMayHelp(path, GetLastError())) return attributes;
  wchar_t longPath[kPathBufferChars];
  if (!ToLongPath(path, longPath, kPathBufferChars)) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(longPath);
}

bool SetAttributes(const wchar_t* path, uint32_t attributes) {
  return WithLongPathRetry(path, [&](const wchar_t* p) {
    return SetFileAttributesW(p, attributes) != 0;
  });
}

bool ClearAttributes(const wchar_t* path) { return SetAttributes(path, 0); }

// Works on files only: DeleteFileW fails on a folder, and also on a read-only file, whose
// attribute has to be cleared beforehand.
bool DeleteByName(const wchar_t* path) {
  return WithLongPathRetry(path, [](const wchar_t* p) { return DeleteFileW(p) != 0; });
}

// True for folders as well as files. A name whose attributes cannot be read for some other reason
// counts as missing.
bool ExistsByName(const wchar_t* path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

namespace {

// Shared by ReplaceByName and MoveByName, which differ only in flags. MOVEFILE_COPY_ALLOWED is not
// among them, so a rename across volumes fails rather than turning into a copy.
bool RenameByName(const wchar_t* from, const wchar_t* to, DWORD flags) {
  if (MoveFileExW(from, to, flags)) return true;
  // Kept in a variable because it is tested against both names. One name that may gain from the
  // long form is enough to retry, and then both are converted.
  const DWORD error = GetLastError();
  if (!LongFormMayHelp(from, error) && !LongFormMayHelp(to, error)) return false;
  wchar_t longFrom[kPathBufferChars];
  wchar_t longTo[kPathBufferChars];
  if (!ToLongPath(from, longFrom, kPathBufferChars) || !ToLongPath(to, longTo, kPathBufferChars))
    return false;
  return MoveFileExW(longFrom, longTo, flags) != 0;
}

}  // namespace

bool ReplaceByName(const wchar_t* from, const wchar_t* to) {
  return RenameByName(from, to, MOVEFILE_REPLACE_EXISTING);
}

bool MoveByName(const wchar_t* from, const wchar_t* to) { return RenameByName(from, to, 0); }

int MakeDirectory(const wchar_t* path, bool setAttributes, uint32_t attributes) {
  // A name ending in a dot or a space exists only in the long-path form.
  const bool plainUsable = !EndsInDotOrSpace(path);
  bool created = plainUsable && CreateDirectoryW(path, nullptr);
  // GetLastError is consulted only if the plain call was really made; for a name ending in a dot
  // or space there is no error to look at yet. The long form is tried only while AttributesOf
  // finds nothing under the name.
  if (!created && (!plainUsable || LongFormMayHelp(path, GetLastError())) &&
      AttributesOf(path) == INVALID_FILE_ATTRIBUTES) {
    wchar_t longPath[kPathBufferChars];
    created = ToLongPath(path, longPath, kPathBufferChars) && CreateDirectoryW(longPath, nullptr);
  }
  if (created) {
    // The result is ignored on purpose of the return code: 0 speaks for the creation alone.
    if (setAttributes) SetAttributes(path, attributes);
    return 0;
  }
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 2 : 1;
}

bool MakePath(const wchar_t* path, bool parentsOnly) {
  if (!path || !*path) return false;
  bool ok = true;
  wchar_t part[kPathBufferChars];
  // Makes each prefix that ends before a separator, from the outermost inwards. For "C:\a\b" the
  // separator at 2 is skipped, the one at 4 makes "C:\a", and the call after the loop makes the
  // whole path. Starting at 1 keeps a leading separator from producing an empty name.
  for (size_t i = 1; i < kPathBufferChars && path[i]; ++i) {
    if (!IsPathSeparator(path[i])) continue;
    if (i == 2 && path[1] == ':' && HasDriveLetter(path)) continue;  // the root of a drive
    CopyBounded(part, path, i + 1);
    // A folder that already exists gives false here, so the loop must go on after a failure; ok
    // keeps only the latest outcome.
    ok = MakeDirectory(part, true, 0) == 0;
  }
  // With no separator in path, as in "a", no parent was tried and this returns true.
  if (parentsOnly) return ok;
  // With a trailing separator the loop has already made the last folder; making it again would
  // fail and hide that success.
  if (IsPathSeparator(*LastCharOf(path))) return ok;
  return MakeDirectory(path, true, 0) == 0;
}

void SetDirectoryTimes(const wchar_t* path, const uint64_t* modified, const uint64_t* created,
                       const uint64_t* accessed) {
  // Splits the 64-bit time into the two halves of a FILETIME, or gives null, which tells
  // SetFileTime to leave that time alone. The result points into out, so m, c and a must live
  // until the SetFileTime call.
  auto pick = [](const uint64_t* value, FILETIME& out) -> const FILETIME* {
    if (!value || *value == 0) return nullptr;
    out.dwLowDateTime = static_cast<DWORD>(*value);
    out.dwHighDateTime = static_cast<DWORD>(*value >> 32);
    return &out;
  };
  FILETIME m, c, a;
  const FILETIME* pm = pick(modified, m);
  const FILETIME* pc = pick(created, c);
  const FILETIME* pa = pick(accessed, a);
  uint32_t attributes = AttributesOf(path);
  // The saved attributes are written back whole at the end, since ClearAttributes drops every
  // settable bit and not just read-only.
  bool restore = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  if (restore) ClearAttributes(path);
  auto open = [](const wchar_t* p) {
    // CreateFileW opens a folder only when FILE_FLAG_BACKUP_SEMANTICS is given.
    return UniqueFile(CreateFileW(p, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  };
  UniqueFile handle = open(path);
  if (!handle && LongFormMayHelp(path, GetLastError())) {
    wchar_t longPath[kPathBufferChars];
    if (ToLongPath(path, longPath, kPathBufferChars)) handle = open(longPath);
  }
  // SetFileTime takes created, accessed, modified, an order unlike this function's own parameters.
  if (handle) SetFileTime(handle.Get(), pc, pa, pm);
  // Runs even when the folder could not be opened, so a failure does not leave it without its
  // attributes.
  if (restore) SetAttributes(path, attributes);
}
