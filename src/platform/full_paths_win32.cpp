// Drive letters, roots, absolute paths and the long-path form. The long-path
// form ("\\?\C:\..." or "\\?\UNC\server\share\...") lifts the usual length
// limit and the special meaning of trailing dots and spaces and of device
// names such as "aux"; every Win32 call that takes a path is retried once
// with it when the plain call fails.
#include <windows.h>

#include <cwchar>

#include "platform/paths.h"
#include "platform/strings.h"

namespace {

constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC";

bool StartsWithTwoBackslashes(const wchar_t* path) {
  return path[0] == L'\\' && path[1] == L'\\';
}

}  // namespace

bool HasDriveLetter(const wchar_t* path) {
  if (path[0] == 0) return false;
  const wchar_t upper = UpperChar(path[0]);
  return upper >= L'A' && upper <= L'Z' && path[1] == L':';
}

bool IsFullPath(const wchar_t* path) {
  return StartsWithTwoBackslashes(path) || (HasDriveLetter(path) && IsPathSeparator(path[2]));
}

void RootOfPath(const wchar_t* path, wchar_t* dest, size_t size) {
  if (size == 0) return;
  dest[0] = 0;
  if (HasDriveLetter(path)) {
    FormatText(dest, size, L"%c:\\", path[0]);
    return;
  }
  if (!StartsWithTwoBackslashes(path)) return;
  const wchar_t* afterServer = std::wcschr(path + 2, L'\\');
  if (afterServer == nullptr) return;  // "\\server" alone has no root
  const wchar_t* afterShare = std::wcschr(afterServer + 1, L'\\');
  const size_t length =
      afterShare != nullptr ? static_cast<size_t>(afterShare - path) + 1 : std::wcslen(path);
  if (length >= size) return;
  std::wmemcpy(dest, path, length);
  dest[length] = 0;
}

bool ToLongPath(const wchar_t* path, wchar_t* dest, size_t size) {
  if (path == nullptr || path[0] == 0) return false;
  const size_t length = std::wcslen(path);

  if (IsFullPath(path) && !StartsWithTwoBackslashes(path)) {  // C:\...
    if (length + 4 >= size) return false;
    CopyBounded(dest, kLongPrefix, size);
    AppendBounded(dest, path, size);
    return true;
  }
  if (StartsWithTwoBackslashes(path)) {  // \\server\share\... keeps one '\' after "UNC"
    if (length + 6 >= size) return false;
    CopyBounded(dest, kLongUncPrefix, size);
    AppendBounded(dest, path + 1, size);
    return true;
  }

  wchar_t current[kPathBufferChars];
  const DWORD got = GetCurrentDirectoryW(kPathBufferChars - 1, current);
  if (got == 0 || got > kPathBufferChars - 1) return false;

  if (!IsPathSeparator(path[0])) {  // relative to the current folder
    AddTrailingBackslash(current, kPathBufferChars);
    if (std::wcslen(current) + length + 4 >= size) return false;
    CopyBounded(dest, kLongPrefix, size);
    AppendBounded(dest, current, size);
    const wchar_t* rest = path;
    if (rest[0] == L'.' && IsPathSeparator(rest[1])) rest += 2;
    AppendBounded(dest, rest, size);
    return true;
  }

  // Rooted on the current drive: "\a" -> "\\?\D:\a".
  if (length + 6 >= size) return false;
  const wchar_t drive[3] = {current[0], current[1], 0};
  CopyBounded(dest, kLongPrefix, size);
  AppendBounded(dest, drive, size);
  AppendBounded(dest, path, size);
  return true;
}

bool LongFormMayHelp(const wchar_t* path, unsigned long error) {
  if (error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_INVALID_NAME) return true;
  // The plain form's limit is MAX_PATH, less 12 for a folder; near it the
  // system may report a missing path rather than a long one.
  return std::wcslen(path) >= MAX_PATH - 12;
}

void MakeFullPath(const wchar_t* path, wchar_t* dest, size_t size) {
  if (path == nullptr || path[0] == 0) {
    if (size > 0) dest[0] = 0;
    return;
  }
  wchar_t full[kPathBufferChars];
  DWORD got = GetFullPathNameW(path, kPathBufferChars, full, nullptr);
  if (got == 0 || got > kPathBufferChars) {
    wchar_t longPath[kPathBufferChars];
    if (ToLongPath(path, longPath, kPathBufferChars)) {
      got = GetFullPathNameW(longPath, kPathBufferChars, full, nullptr);
    }
  }
  if (got > 0 && got < kPathBufferChars) {
    CopyBounded(dest, full, size);
  } else if (dest != path) {
    CopyBounded(dest, path, size);
  }
}
