// What the tool needs from the host's file system, with UTF-8 names on both
// hosts: listing a folder, reading a whole file, writing one through an
// owned handle, and where the tool itself lives. One implementation per host
// (host_files_posix.cpp, host_files_win32.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace mksfx {

// A failure the tool reports and ends with exit code 1.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Bytes = std::vector<unsigned char>;

struct HostEntry {
  std::string name;  // UTF-8, the last component only
  bool isLink = false;  // a symbolic link or junction; the other facts are its target's
  bool isFolder = false;
  bool readOnly = false;
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970 UTC
};

// The entries of a folder (not "." and ".."), in no particular order.
// A link is reported as one, with its target's facts. Throws ToolError
// naming the folder when it cannot be read, and naming a link that leads
// nowhere.
std::vector<HostEntry> ListFolder(const std::string& path);
// The absolute path of what path leads to, every link resolved; "" when it
// leads nowhere.
std::string CanonicalPath(const std::string& path);
// What is at path: false when nothing is.
bool StatPath(const std::string& path, HostEntry& entry);
// The whole file; throws ToolError naming it.
Bytes ReadWholeFile(const std::string& path);
// Reads up to size bytes at position from the Bytes that source points to:
// the byte source the program's own readers (the signed extent, the
// message block) take, over a file held in memory.
int ReadFromBytes(void* source, int64_t position, uint8_t* buffer, size_t size);
// Whether a file (not a folder) exists.
bool FileExists(const std::string& path);
// The folder the running tool's executable is in, or "" when unknown.
std::string ToolFolder();
// Whether standard error is a terminal (progress lines are shown only there).
bool ErrorIsTerminal();
// Local time of a moment, as the DOS fields of a ZIP header want it.
struct LocalParts {
  int year, month, day, hour, minute, second;
};
LocalParts ToLocalTime(int64_t seconds);

// A file being written. The destructor of a file that was not committed
// removes it, so a failed build leaves no half-written setup.exe.
class OutputFile {
 public:
  // Creates or empties path; throws ToolError naming it.
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* data, size_t count);
  uint64_t Size() const { return written_; }
  // Reading back what was written, for a scratch file: StartReading goes to
  // the first byte, Read gives up to count bytes (0 at the end).
  void StartReading();
  size_t Read(void* buffer, size_t count);
  // Flushes and closes; the file stays.
  void Commit();
  const std::string& Path() const { return path_; }

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::string path_;
  uint64_t written_ = 0;
  bool committed_ = false;
};

// A file read in pieces through an owned handle, so that a file of any size
// passes through a buffer of the caller's size.
class InputFile {
 public:
  // Throws ToolError naming path when it cannot be opened.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Up to count bytes from the current position; 0 at the end. Throws
  // ToolError on a read error.
  size_t Read(void* buffer, size_t count);
  void Seek(uint64_t position);
  // The size when it was opened.
  uint64_t Size() const { return size_; }
  const std::string& Path() const { return path_; }

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::string path_;
  uint64_t size_ = 0;
};

// ReadFromBytes over an InputFile that source points to.
int ReadFromInputFile(void* source, int64_t position, uint8_t* buffer, size_t size);

// Removes a file when it exists (volumes of an earlier build).
void RemoveFileIfPresent(const std::string& path);

}  // namespace mksfx
