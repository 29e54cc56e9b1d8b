// DiskFile: opening, creating, reading, writing, seeking and closing one file
// through its Win32 handle. Nothing here reports or throws: every failure is a
// plain result, and the caller (the file system behind the extraction, the
// message block reader) decides what it means. So destruction, which may run
// while an abort unwinds the stack, can never throw a second exception.
#include "platform/disk_file.h"

#include <windows.h>

#include <exception>

#include "platform/win_handles.h"

namespace {

// A device or pipe may refuse large reads; these sizes are known to pass.
constexpr uint32_t kDeviceReadChunk = 20000;
// A read that crosses a region another process has locked may fail as a
// whole while the part in front of it can still be read.
constexpr uint32_t kLockedReadChunk = 32768;

HANDLE OpenWithLongPathRetry(const wchar_t* name, bool tryPlain, DWORD access, DWORD share,
                             DWORD disposition, DWORD flags) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (tryPlain) h = CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE && (!tryPlain || LongFormMayHelp(name, GetLastError()))) {
    wchar_t longName[kPathBufferChars];
    if (ToLongPath(name, longName, kPathBufferChars)) {
      h = CreateFileW(longName, access, share, nullptr, disposition, flags, nullptr);
    }
  }
  return h;
}

bool DeleteWithLongPathRetry(const wchar_t* name) {
  if (DeleteFileW(name)) return true;
  if (!LongFormMayHelp(name, GetLastError())) return false;
  wchar_t longName[kPathBufferChars];
  return ToLongPath(name, longName, kPathBufferChars) && DeleteFileW(longName);
}

// SetFilePointer reports failure as INVALID_SET_FILE_POINTER, which is also
// a valid low half of a position; only the last error tells them apart.
bool MovePointer(HANDLE h, int64_t offset, DWORD method, int64_t* newPosition) {
  LONG high = static_cast<LONG>(offset >> 32);
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(h, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  if (newPosition != nullptr) {
    *newPosition = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
  }
  return true;
}

}  // namespace

DiskFile::DiskFile() : handle(INVALID_HANDLE_VALUE), name{}, createdHere(false) {}

DiskFile::~DiskFile() {
  if (!IsOpen()) return;
  // A file its creator did not close regularly is incomplete: remove it.
  if (createdHere) {
    CloseAndRemove();
  } else {
    Close();
  }
}

bool DiskFile::IsOpen() const { return handle != INVALID_HANDLE_VALUE; }

bool DiskFile::OpenExisting(const wchar_t* fileName, unsigned mode) {
  DWORD access = GENERIC_READ;
  if (mode & FILE_MODE_UPDATE) access |= GENERIC_WRITE;
  if (mode & FILE_MODE_WRITE) access = GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ;
  if (mode & FILE_MODE_SHARED_WRITE) share |= FILE_SHARE_WRITE;
  if (mode & FILE_MODE_EXCLUSIVE) share &= ~static_cast<DWORD>(FILE_SHARE_READ);

  // Reopening without a Close must not leak the previous handle.
  Close();
  handle = OpenWithLongPathRetry(fileName, true, access, share, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN);
  if (!IsOpen()) return false;
  CopyBounded(name, fileName, kPathBufferChars);
  createdHere = false;
  return true;
}

bool DiskFile::CreateReplacing(const wchar_t* fileName, unsigned mode) {
  const DWORD access = (mode & FILE_MODE_WRITE) ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  const DWORD share = (mode & FILE_MODE_CREATE_SHARED) ? FILE_SHARE_READ : 0;
  // The plain call would silently drop a trailing dot or space and create a
  // different name; only the long-path form keeps it.
  const wchar_t last = *LastCharOf(fileName);
  const bool tryPlain = last != L'.' && last != L' ';

  Close();
  // Stored before the attempt: an error report names what was tried.
  CopyBounded(name, fileName, kPathBufferChars);
  createdHere = true;
  const DWORD disposition = (mode & FILE_MODE_CREATE_NEW) ? CREATE_NEW : CREATE_ALWAYS;
  handle = OpenWithLongPathRetry(fileName, tryPlain, access, share, disposition, 0);
  return IsOpen();
}

bool DiskFile::Close() {
  if (!IsOpen()) return true;
  const BOOL closed = CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  return closed != FALSE;
}

bool DiskFile::FlushToDisk() { return IsOpen() && FlushFileBuffers(handle) != FALSE; }

bool DiskFile::CloseAndRemove() {
  Close();
  return DeleteWithLongPathRetry(name);
}

bool DiskFile::WriteBlock(const void* data, uint32_t count) {
  if (count == 0) return true;
  DWORD written = 0;
  // A call that reports success with fewer bytes written would lose data
  // silently; it is treated as the failure it is.
  if (WriteFile(handle, data, count, &written, nullptr) && written == count) return true;
  // The caller may write the block again as a whole: undo the part that
  // made it, keeping the error the write left.
  const DWORD error = GetLastError();
  if (written > 0 && written < count) {
    const int64_t at = CurrentOffset();
    if (at >= 0) RawSeek(at - written, SEEK_FROM_START);
  }
  SetLastError(error);
  return false;
}

int DiskFile::ReadBlock(void* buffer, uint32_t count) { return RawRead(buffer, count); }

int DiskFile::RawRead(void* buffer, uint32_t count) {
  DWORD got = 0;
  if (ReadFile(handle, buffer, count, &got, nullptr)) return static_cast<int>(got);
  const DWORD error = GetLastError();  // before GetFileType can change it
  if (count > kDeviceReadChunk && IsStreamDevice()) return RawRead(buffer, kDeviceReadChunk);
  if (count > kLockedReadChunk && error == ERROR_LOCK_VIOLATION) {
    return RawRead(buffer, kLockedReadChunk);
  }
  return -1;
}

bool DiskFile::SeekTo(int64_t offset, int origin) { return IsOpen() && RawSeek(offset, origin); }

bool DiskFile::RawSeek(int64_t offset, int origin) {
  if (!IsOpen()) return true;
  // A negative distance is made absolute first, so that a seek before the
  // start fails instead of wrapping.
  if (offset < 0 && origin == SEEK_FROM_CURRENT) {
    offset += CurrentOffset();
    origin = SEEK_FROM_START;
  } else if (offset < 0 && origin == SEEK_FROM_END) {
    offset += TotalLength();
    origin = SEEK_FROM_START;
  }
  const DWORD method = origin == SEEK_FROM_CURRENT ? FILE_CURRENT
                       : origin == SEEK_FROM_END   ? FILE_END
                                                   : FILE_BEGIN;
  return MovePointer(handle, offset, method, nullptr);
}

int64_t DiskFile::CurrentOffset() {
  int64_t position = 0;
  if (!IsOpen() || !MovePointer(handle, 0, FILE_CURRENT, &position)) return -1;
  return position;
}

int64_t DiskFile::TotalLength() {
  const int64_t saved = CurrentOffset();
  if (saved < 0 || !SeekTo(0, SEEK_FROM_END)) return -1;
  const int64_t length = CurrentOffset();
  SeekTo(saved, SEEK_FROM_START);
  return length;
}

bool DiskFile::CutAtCurrentOffset() { return SetEndOfFile(handle) != FALSE; }

bool DiskFile::StampTimes(const uint64_t* lastWrite, const uint64_t* creation,
                          const uint64_t* lastAccess) {
  FILETIME times[3];  // last write, creation, last access
  const FILETIME* applied[3] = {nullptr, nullptr, nullptr};
  const uint64_t* given[3] = {lastWrite, creation, lastAccess};
  for (int i = 0; i < 3; ++i) {
    if (given[i] == nullptr || *given[i] == 0) continue;  // 0 means "unknown", not 1601
    times[i].dwLowDateTime = static_cast<DWORD>(*given[i] & 0xFFFFFFFF);
    times[i].dwHighDateTime = static_cast<DWORD>(*given[i] >> 32);
    applied[i] = &times[i];
  }
  return SetFileTime(handle, applied[1], applied[2], applied[0]) != FALSE;
}

bool DiskFile::IsStreamDevice() const {
  if (!IsOpen()) return false;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}
