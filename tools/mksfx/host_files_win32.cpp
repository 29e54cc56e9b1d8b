// The host file system on Windows: names are UTF-16 there, converted from and
// to the tool's UTF-8 at this edge only. Long paths are not prefixed: a
// payload is a folder an author packs, not a tree at the limits.
#include <windows.h>

#include <io.h>

#include <cstdio>

#include "mksfx/host_files.h"
#include "mksfx/text_codec.h"

namespace mksfx {
namespace {

// FILETIME of 1970-01-01 in 100 ns units.
constexpr int64_t kUnixEpochFileTime = 116444736000000000LL;

// wchar_t is 16 bits on Windows, so the UTF-16 units are copied one for one, surrogate pairs
// included.
std::wstring Wide(const std::string& utf8) {
  std::u16string units;
  Utf8ToUtf16(utf8, units);
  return std::wstring(units.begin(), units.end());
}

std::string Narrow(const wchar_t* text) { return WideToUtf8(text); }

std::string Reason() {
  wchar_t text[512] = {};
  // Uses the thread's last error, so it has to follow the failed call directly. Inserts are
  // ignored because no arguments are passed for placeholders such as %1.
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                 512, nullptr);
  // System messages end in a line break, which would split the tool's own line: "Access is
  // denied.\r\n" becomes "Access is denied.". If no message is found, the text stays empty.
  std::string out = Narrow(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

// Joins the two 32-bit halves, moves the origin from 1601 to 1970 and divides 100 ns units down to
// seconds: 116444736010000000 gives 1.
int64_t ToUnixSeconds(const FILETIME& time) {
  const int64_t value = (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (value - kUnixEpochFileTime) / 10000000;
}

// Search handles must be closed with FindClose, other handles with CloseHandle, hence two closers.
// A failed open gives INVALID_HANDLE_VALUE, which is not null, so callers test for it before
// handing the handle to a unique pointer.
struct FindCloser {
  void operator()(HANDLE h) const { FindClose(h); }
};
struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using UniqueFind = std::unique_ptr<void, FindCloser>;
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// A reparse point that leads to another place: a symbolic link, a junction,
// a mounted volume (not a cloud placeholder or a deduplicated file). A tag
// of 0 is what a system that does not say gives.
bool IsLinkData(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (data.dwReserved0 == 0 || IsReparseTagNameSurrogate(data.dwReserved0));
}

// Opens what path leads to, links followed; folders too.
HANDLE OpenTarget(const std::string& path) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened. FILE_FLAG_OPEN_REPARSE_POINT
  // is left out so that links are followed. Asking only for attributes and sharing everything lets
  // this succeed while others have the file in use.
  return CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

struct OutputFile::Handle {
  UniqueHandle file;
};

struct InputFile::Handle {
  UniqueHandle file;
};

namespace {

// ReadFile takes 32-bit counts; larger requests are cut, callers loop anyway.
size_t ReadSome(HANDLE file, void* buffer, size_t count, const std::string& path, const char* what) {
  // A request for 3 GiB reads at most 1 GiB, so a short count does not mean the end; only 0 does.
  const DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
  DWORD got = 0;
  if (!ReadFile(file, buffer, chunk, &got, nullptr)) throw ToolError(what + path + ": " + Reason());
  return got;
}

// The position counts from the start of the file. One past the end is accepted here, and the next
// read then gives 0.
void SeekTo(HANDLE file, uint64_t position, const std::string& path, const char* what) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) throw ToolError(what + path + ": " + Reason());
}

}  // namespace

std::vector<HostEntry> ListFolder(const std::string& path) {
  WIN32_FIND_DATAW data{};
  // This call already fills data with the first entry, so the loop below handles an entry before
  // it asks for the next.
  HANDLE raw = FindFirstFileW(Wide(path + "\\*").c_str(), &data);
  if (raw == INVALID_HANDLE_VALUE) throw ToolError("cannot read the folder " + path + ": " + Reason());
  UniqueFind find(raw);
  std::vector<HostEntry> entries;
  do {
    const std::string name = Narrow(data.cFileName);
    // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on to the
    // next entry.
    if (name == "." || name == "..") continue;
    HostEntry entry;
    entry.name = name;
    // Decided before the target's attributes overwrite the link's own in data; afterwards the
    // reparse flag would be lost.
    entry.isLink = IsLinkData(data);
    if (entry.isLink) {
      // The find data describe the link; what it leads to is what is packed.
      const std::string linkPath = path + "\\" + name;
      HANDLE rawTarget = OpenTarget(linkPath);
      if (rawTarget == INVALID_HANDLE_VALUE)
        throw ToolError(linkPath + ": a link to something that cannot be read: " + Reason());
      UniqueHandle target(rawTarget);
      BY_HANDLE_FILE_INFORMATION info{};
      if (!GetFileInformationByHandle(rawTarget, &info)) throw ToolError("cannot read " + linkPath + ": " + Reason());
      // The target's facts replace the link's in the same structure, so the lines below serve
      // links and plain entries alike. The name was taken earlier and remains the link's.
      data.dwFileAttributes = info.dwFileAttributes;
      data.nFileSizeHigh = info.nFileSizeHigh;
      data.nFileSizeLow = info.nFileSizeLow;
      data.ftLastWriteTime = info.ftLastWriteTime;
    }
    entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // The size comes as two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
    entry.size = entry.isFolder ? 0 : (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entry.modified = ToUnixSeconds(data.ftLastWriteTime);
    entries.push_back(entry);
  } while (FindNextFileW(raw, &data));
  return entries;
}

std::string CanonicalPath(const std::string& path) {
  HANDLE raw = OpenTarget(path);
  if (raw == INVALID_HANDLE_VALUE) return "";
  UniqueHandle file(raw);
  wchar_t buffer[32768];
  const DWORD n = GetFinalPathNameByHandleW(raw, buffer, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // On success n is the length without the terminator; when the buffer is too small it is the size
  // needed, which is caught here before the buffer is used.
  if (n == 0 || n >= 32768) return "";
  std::wstring full(buffer, n);
  // The system gives the long-path form; the walk compares plain paths.
  if (full.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    // Tested first because the shorter prefix matches this form too. Position 7 is the backslash
    // before the server name, so \\?\UNC\server\share becomes \\server\share.
    full = L"\\" + full.substr(7);
  } else if (full.compare(0, 4, L"\\\\?\\") == 0) {
    // \\?\C:\data becomes C:\data.
    full = full.substr(4);
  }
  return Narrow(full.c_str());
}

// Leaves the entry's name and isLink as they were, and the whole entry untouched when it returns
// false.
bool StatPath(const std::string& path, HostEntry& entry) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return false;
  entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  entry.size = entry.isFolder ? 0 : (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  entry.modified = ToUnixSeconds(data.ftLastWriteTime);
  return true;
}

Bytes ReadWholeFile(const std::string& path) {
  // Sharing only for reading keeps others from opening the file for writing while it is read; if
  // somebody already has it open for writing, this open fails.
  HANDLE raw = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) throw ToolError("cannot open " + path + ": " + Reason());
  UniqueHandle file(raw);
  Bytes data;
  unsigned char buffer[65536];
  DWORD got = 0;
  for (;;) {
    if (!ReadFile(raw, buffer, sizeof buffer, &got, nullptr)) throw ToolError("cannot read " + path + ": " + Reason());
    // A successful read of 0 bytes is how ReadFile reports the end of a file.
    if (got == 0) break;
    data.insert(data.end(), buffer, buffer + got);
  }
  return data;
}

bool FileExists(const std::string& path) {
  HostEntry entry;
  return StatPath(path, entry) && !entry.isFolder;
}

std::string ToolFolder() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A path that does not fit is cut and reported with the full buffer size, so it counts as
  // unknown rather than being used in part.
  if (n == 0 || n >= MAX_PATH) return "";
  std::string out = Narrow(path);
  const size_t slash = out.find_last_of("\\/");
  return slash == std::string::npos ? "" : out.substr(0, slash);
}

bool ErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

LocalParts ToLocalTime(int64_t seconds) {
  // The reverse of ToUnixSeconds; the next line splits the value into the two halves FILETIME
  // holds.
  const int64_t value = seconds * 10000000 + kUnixEpochFileTime;
  FILETIME utc{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
  FILETIME local{};
  SYSTEMTIME parts{};
  FileTimeToLocalFileTime(&utc, &local);
  FileTimeToSystemTime(&local, &parts);
  return {parts.wYear, parts.wMonth, parts.wDay, parts.wHour, parts.wMinute, parts.wSecond};
}

OutputFile::OutputFile(const std::string& path) : handle_(new Handle), path_(path) {
  // Read access too: a scratch file is read back through the same handle.
  HANDLE raw = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  // Throwing here skips the destructor, so a file that could not be opened for writing is not
  // deleted.
  if (raw == INVALID_HANDLE_VALUE) throw ToolError("cannot create " + path + ": " + Reason());
  handle_->file.reset(raw);
}

OutputFile::~OutputFile() {
  if (committed_) return;
  // The handle must be closed before the delete: it was opened without sharing, and DeleteFileW
  // fails on a file held that way.
  handle_.reset();
  DeleteFileW(Wide(path_).c_str());
}

void OutputFile::Write(const void* data, size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (count > 0) {
    const DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    DWORD done = 0;
    // A short write counts as a failure too. written_ grows chunk by chunk, so after a throw it
    // covers the chunks that were written completely.
    if (!WriteFile(handle_->file.get(), bytes, chunk, &done, nullptr) || done != chunk)
      throw ToolError("cannot write " + path_ + ": " + Reason());
    bytes += chunk;
    count -= chunk;
    written_ += chunk;
  }
}

// WriteFile is called directly, with no buffer in this process, so there is nothing to flush
// before reading back.
void OutputFile::StartReading() { SeekTo(handle_->file.get(), 0, path_, "cannot read back "); }

size_t OutputFile::Read(void* buffer, size_t count) {
  return ReadSome(handle_->file.get(), buffer, count, path_, "cannot read back ");
}

InputFile::InputFile(const std::string& path) : handle_(new Handle), path_(path) {
  HANDLE raw = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) throw ToolError("cannot open " + path + ": " + Reason());
  handle_->file.reset(raw);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(raw, &size)) throw ToolError("cannot read " + path + ": " + Reason());
  // Others cannot open the file for writing while this handle is open, so the size stays valid for
  // the reads that follow.
  size_ = static_cast<uint64_t>(size.QuadPart);
}

InputFile::~InputFile() = default;

size_t InputFile::Read(void* buffer, size_t count) {
  return ReadSome(handle_->file.get(), buffer, count, path_, "cannot read ");
}

void InputFile::Seek(uint64_t position) { SeekTo(handle_->file.get(), position, path_, "cannot read "); }

void OutputFile::Commit() {
  // Ownership is given up before closing so that the handle is not closed twice. If closing fails,
  // committed_ stays false and the destructor deletes the file.
  HANDLE raw = handle_->file.release();
  if (!CloseHandle(raw)) throw ToolError("cannot write " + path_ + ": " + Reason());
  committed_ = true;
}

void RemoveFileIfPresent(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

}  // namespace mksfx
