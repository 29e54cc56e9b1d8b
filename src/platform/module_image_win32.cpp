// The module image over one Win32 handle. Every read names its own position
// (ReadFile with an OVERLAPPED offset), so the readers of the image never
// move each other's position, and a duplicate of the handle in another
// process does not disturb them either. The readers themselves are the
// disk's open files (file_system_win32.cpp) in their image form.
#include "platform/module_image.h"

#include <windows.h>

#include <cwchar>

#include "platform/paths.h"

int ReadImageAt(void* handle, int64_t position, uint8_t* buffer, size_t size) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
  DWORD got = 0;
  if (!ReadFile(static_cast<HANDLE>(handle), buffer, static_cast<DWORD>(size), &got, &at)) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return static_cast<int>(got);
}

bool ModuleImage::Open(const wchar_t* path) {
  // No write and no delete sharing: the file stays what it is, under its
  // name, while this run lasts.
  auto open = [](const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE handle = open(path);
  wchar_t longPath[kPathBufferChars];
  if (handle == INVALID_HANDLE_VALUE && ToLongPath(path, longPath, kPathBufferChars)) handle = open(longPath);
  if (handle != INVALID_HANDLE_VALUE && Adopt(handle, path)) return true;
  // The path stays this image's: a file that could not be opened once is
  // not opened by name later either.
  path_ = path;
  return false;
}

bool ModuleImage::Adopt(void* handle, const wchar_t* path) {
  Close();
  LARGE_INTEGER size;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(static_cast<HANDLE>(handle), &size)) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(static_cast<HANDLE>(handle));
    return false;
  }
  handle_ = handle;
  path_ = path;
  extent_ = FindSignedExtent(ReadImageAt, handle, size.QuadPart, &contentLength_);
  return true;
}

void ModuleImage::Close() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  path_ = nullptr;
  contentLength_ = 0;
  extent_ = SignedExtent::Unsigned;
}

bool ModuleImage::Serves(const wchar_t* name) const {
  return path_ != nullptr && name != nullptr && std::wcscmp(name, path_) == 0;
}
