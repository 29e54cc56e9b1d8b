// The host file system on Linux and other POSIX systems: names are bytes,
// taken to be UTF-8.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "mksfx/host_files.h"

namespace mksfx {
namespace {

// Turns errno into text, so it belongs directly after the call that failed: another library call
// in between could replace the value.
std::string Reason() { return std::strerror(errno); }

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// Copies the facts of a stat result but leaves name and isLink to the caller. A folder's st_size
// describes the directory itself, not its contents, so folders get size 0. Mode 0444 counts as
// read-only; 0644 does not, since the owner may write.
void FillEntry(const struct stat& st, HostEntry& entry) {
  entry.isFolder = S_ISDIR(st.st_mode);
  // Read-only as Windows means it: nobody may write the file.
  entry.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  entry.size = entry.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
  entry.modified = static_cast<int64_t>(st.st_mtime);
}

}  // namespace

struct OutputFile::Handle {
  // Null when the open failed or Commit has already closed the stream; the destructor then has
  // nothing to close.
  FILE* file = nullptr;
  ~Handle() {
    if (file != nullptr) std::fclose(file);
  }
};

struct InputFile::Handle {
  std::unique_ptr<FILE, FileCloser> file;
};

std::vector<HostEntry> ListFolder(const std::string& path) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir) throw ToolError("cannot read the folder " + path + ": " + Reason());
  std::vector<HostEntry> entries;
  while (const dirent* item = readdir(dir.get())) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    HostEntry entry;
    entry.name = name;
    struct stat st {};
    // lstat describes the link itself, which is the only way to notice it; for a link, stat then
    // overwrites st with the target's facts, so everything below works on what the link leads to.
    if (lstat((path + "/" + name).c_str(), &st) != 0)
      throw ToolError("cannot read " + path + "/" + name + ": " + Reason());
    entry.isLink = S_ISLNK(st.st_mode);
    if (entry.isLink && stat((path + "/" + name).c_str(), &st) != 0)
      throw ToolError(path + "/" + name + ": a link to something that cannot be read: " + Reason());
    // Tested after links are resolved, so a link to a device or a pipe is refused just as the
    // device or pipe itself is.
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
      throw ToolError(path + "/" + name + " is neither a file nor a folder");
    FillEntry(st, entry);
    entries.push_back(entry);
  }
  return entries;
}

std::string CanonicalPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc; it is copied and then has to
  // be released with free.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string out = resolved;
  std::free(resolved);
  return out;
}

bool StatPath(const std::string& path, HostEntry& entry) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  FillEntry(st, entry);
  return true;
}

Bytes ReadWholeFile(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw ToolError("cannot open " + path + ": " + Reason());
  FILE* raw = file.get();
  Bytes data;
  unsigned char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, raw)) > 0) data.insert(data.end(), buffer, buffer + n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  if (std::ferror(raw)) throw ToolError("cannot read " + path + ": " + Reason());
  return data;
}

bool FileExists(const std::string& path) {
  HostEntry entry;
  return StatPath(path, entry) && !entry.isFolder;
}

std::string ToolFolder() {
  char buffer[4096];
  // readlink adds no terminating zero, so the string is built from the returned length. Where
  // /proc is not available the call gives -1 and the folder is unknown.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.find_last_of('/');
  // "/usr/bin/mksfx" gives "/usr/bin".
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

LocalParts ToLocalTime(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  localtime_r(&t, &parts);
  // struct tm counts years from 1900 and months from 0: January 2024 arrives as 124 and 0 and
  // leaves as 2024 and 1.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

OutputFile::OutputFile(const std::string& path) : handle_(new Handle), path_(path) {
  // Opened for update too: a scratch file is read back through the same handle.
  handle_->file = std::fopen(path.c_str(), "w+b");
  // A throw from the constructor means the destructor does not run, so nothing at path is removed.
  if (handle_->file == nullptr) throw ToolError("cannot create " + path + ": " + Reason());
}

OutputFile::~OutputFile() {
  if (committed_) return;
  handle_.reset();
  std::remove(path_.c_str());
}

void OutputFile::Write(const void* data, size_t count) {
  if (count == 0) return;
  // The stream is buffered, so a full disk may show up only in a later write, in StartReading or
  // when Commit closes the file.
  if (std::fwrite(data, 1, count, handle_->file) != count)
    throw ToolError("cannot write " + path_ + ": " + Reason());
  written_ += count;
}

void OutputFile::Commit() {
  FILE* file = handle_->file;
  // Cleared before fclose because the stream is gone even when fclose fails; otherwise the
  // handle's destructor would close it a second time. On failure committed_ stays false and the
  // destructor removes the file.
  handle_->file = nullptr;
  if (std::fclose(file) != 0) throw ToolError("cannot write " + path_ + ": " + Reason());
  committed_ = true;
}

void OutputFile::StartReading() {
  // C requires a flush or a seek between writing and reading on one stream; the explicit flush
  // also reports a failed write here.
  if (std::fflush(handle_->file) != 0 || fseeko(handle_->file, 0, SEEK_SET) != 0)
    throw ToolError("cannot read back " + path_ + ": " + Reason());
}

size_t OutputFile::Read(void* buffer, size_t count) {
  const size_t n = std::fread(buffer, 1, count, handle_->file);
  if (n < count && std::ferror(handle_->file)) throw ToolError("cannot read back " + path_ + ": " + Reason());
  return n;
}

InputFile::InputFile(const std::string& path) : handle_(new Handle), path_(path) {
  handle_->file.reset(std::fopen(path.c_str(), "rb"));
  if (!handle_->file) throw ToolError("cannot open " + path + ": " + Reason());
  struct stat st {};
  // Asks the open stream, not the path, so the size belongs to the file that will be read even if
  // the name is replaced meanwhile.
  if (fstat(fileno(handle_->file.get()), &st) != 0) throw ToolError("cannot read " + path + ": " + Reason());
  size_ = static_cast<uint64_t>(st.st_size);
}

InputFile::~InputFile() = default;

size_t InputFile::Read(void* buffer, size_t count) {
  FILE* file = handle_->file.get();
  const size_t n = std::fread(buffer, 1, count, file);
  if (n < count && std::ferror(file)) throw ToolError("cannot read " + path_ + ": " + Reason());
  return n;
}

void InputFile::Seek(uint64_t position) {
  // A successful seek also clears the end-of-file mark, so reading can go on after the end was
  // reached.
  if (fseeko(handle_->file.get(), static_cast<off_t>(position), SEEK_SET) != 0)
    throw ToolError("cannot read " + path_ + ": " + Reason());
}

// The result is ignored: a missing file is the normal case.
void RemoveFileIfPresent(const std::string& path) { std::remove(path.c_str()); }

}  // namespace mksfx
