// The -l log file. Lines go out in one WriteFile each, so that the lines of
// two instances appending to the same file (the elevated copy and the one
// that waits for it) never mix inside a line.
#include "ui/log_file.h"

#include <cwchar>
#include <memory>
#include <new>

#include "platform/paths.h"

namespace {

HANDLE OpenForAppending(const wchar_t* path) {
  // Append access alone: every write lands at the end of the file, whatever
  // another writer did meanwhile.
  return CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

LogFile::LogFile(const wchar_t* path) {
  if (path == nullptr || path[0] == 0) return;
  file_.Reset(OpenForAppending(path));
  if (file_) return;
  // A name beyond MAX_PATH opens only in the long-path form.
  wchar_t longPath[kPathBufferChars];
  if (ToLongPath(path, longPath, kPathBufferChars)) file_.Reset(OpenForAppending(longPath));
}

void LogFile::WriteLine(const wchar_t* text) {
  if (!file_ || text == nullptr) return;
  LastErrorKeeper keepError;
  const int length = static_cast<int>(std::wcslen(text));
  // Three bytes of UTF-8 at most for each UTF-16 unit (a pair gives four
  // for two), and the line end.
  const size_t capacity = static_cast<size_t>(length) * 3 + 2;
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[capacity]);
  if (!bytes) return;
  int used = length == 0 ? 0
                         : WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.get(),
                                               static_cast<int>(capacity - 2), nullptr, nullptr);
  if (used < 0) used = 0;
  bytes[used++] = '\r';
  bytes[used++] = '\n';
  DWORD written = 0;
  WriteFile(file_.Get(), bytes.get(), static_cast<DWORD>(used), &written, nullptr);
}
