// The Win32 file system behind the extraction: DiskFile for open files, the
// name-based operations of file_operations and dir_scanner for the rest.
#include "platform/win32_file_system.h"

#include <windows.h>

#include <new>

#include "platform/dir_scanner.h"
#include "platform/disk_file.h"
#include "platform/file_operations.h"
#include "platform/paths.h"
#include "platform/write_behind_win32.h"

namespace {

// The name to hand to the system: a name with a device component only in
// its long-path form (null when that cannot be built); others as they are.
class SystemName {
 public:
  explicit SystemName(const wchar_t* name) {
    if (!HasDeviceComponent(name)) {
      value = name;
    } else if (ToLongPath(name, longForm, kPathBufferChars)) {
      value = longForm;
    }
  }
  const wchar_t* Get() const { return value; }

 private:
  const wchar_t* value = nullptr;
  wchar_t longForm[kPathBufferChars];
};

bool WriteToDisk(void* file, const void* data, uint32_t count) {
  return static_cast<DiskFile*>(file)->WriteBlock(data, count);
}

class Win32OpenFile final : public FileStream {
 public:
  // A queued block is written, or dropped, before the file closes.
  ~Win32OpenFile() override { ReturnWriter(); }

  DiskFile file;
  // The program's own file: read through the image's handle, at a position
  // of this reader's own, and only up to the image's content length.
  void* image = nullptr;
  int64_t imagePosition = 0;
  int64_t imageLength = 0;

  int64_t Read(void* buffer, uint32_t count) override {
    if (image == nullptr) return file.ReadBlock(buffer, count);
    if (imagePosition >= imageLength) return 0;
    if (count > imageLength - imagePosition) count = static_cast<uint32_t>(imageLength - imagePosition);
    const int got = ReadImageAt(image, imagePosition, static_cast<uint8_t*>(buffer), count);
    if (got > 0) imagePosition += got;
    return got;
  }
  // A created file's blocks go through the writer thread, when it is free,
  // once the file has taken kWriteBehindFrom bytes by itself.
  Win32FileSystem* owner = nullptr;
  WriteBehind* behind = nullptr;
  int64_t writtenHere = 0;

  bool Write(const void* data, uint32_t count) override {
    if (behind == nullptr && writtenHere >= kWriteBehindFrom && owner != nullptr) {
      behind = owner->BorrowWriter();
      if (behind != nullptr) behind->Attach(WriteToDisk, &file);
    }
    if (behind != nullptr) return behind->Write(data, count);
    if (!file.WriteBlock(data, count)) return false;
    writtenHere += count;
    return true;
  }
  // Everything but Write sees the file as if each block had been written at
  // once: the queue is emptied first, and a failed block fails the call.
  bool Settled() { return behind == nullptr || behind->Finish(); }
  void ReturnWriter() {
    if (behind == nullptr) return;
    behind->Drop();
    owner->ReturnWriter();
    behind = nullptr;
  }
  bool Seek(int64_t position) override {
    if (position < 0 || !Settled()) return false;
    if (image == nullptr) return file.SeekTo(position, SEEK_FROM_START);
    imagePosition = position;
    return true;
  }
  int64_t Position() override {
    if (image != nullptr) return imagePosition;
    return Settled() ? file.CurrentOffset() : -1;
  }
  int64_t Length() override {
    if (image != nullptr) return imageLength;
    return Settled() ? file.TotalLength() : -1;
  }
  bool SetEndHere() override { return Settled() && file.CutAtCurrentOffset(); }
  bool SetTimes(uint64_t modified, uint64_t created, uint64_t accessed) override {
    return Settled() && file.StampTimes(&modified, &created, &accessed);
  }
  // The image's handle stays with the image, open for the whole run. A
  // block that could not be written fails the close, after the handle is
  // closed all the same.
  bool Close() override {
    if (image != nullptr) return true;
    const bool settled = Settled();
    ReturnWriter();
    const bool closed = file.IsOpen() && file.Close();
    return settled && closed;
  }
};

}  // namespace

Win32FileSystem::Win32FileSystem(const ModuleImage* image) : image_(image) {}

Win32FileSystem::~Win32FileSystem() = default;

WriteBehind* Win32FileSystem::BorrowWriter() {
  if (writerLent_) return nullptr;
  if (!writer_) writer_.reset(new (std::nothrow) WriteBehind());
  if (!writer_) return nullptr;
  writerLent_ = true;
  return writer_.get();
}

void Win32FileSystem::ReturnWriter() { writerLent_ = false; }

std::unique_ptr<FileStream> Win32FileSystem::OpenForReading(const wchar_t* name) {
  if (image_ != nullptr && image_->Serves(name)) {
    if (!image_->IsOpen()) return nullptr;
    auto opened = std::make_unique<Win32OpenFile>();
    opened->image = image_->Handle();
    opened->imageLength = image_->ContentLength();
    return opened;
  }
  SystemName system(name);
  if (!system.Get()) return nullptr;
  auto opened = std::make_unique<Win32OpenFile>();
  if (!opened->file.OpenExisting(system.Get(), FILE_MODE_READ)) return nullptr;
  return opened;
}

std::unique_ptr<FileStream> Win32FileSystem::CreateForWriting(const wchar_t* name) {
  SystemName system(name);
  if (!system.Get()) return nullptr;
  auto created = std::make_unique<Win32OpenFile>();
  created->owner = this;
  if (!created->file.CreateReplacing(system.Get(),
                                     FILE_MODE_WRITE | FILE_MODE_CREATE_SHARED | FILE_MODE_CREATE_NEW))
    return nullptr;
  return created;
}

bool Win32FileSystem::Replace(const wchar_t* from, const wchar_t* to) {
  SystemName systemFrom(from);
  SystemName systemTo(to);
  return systemFrom.Get() && systemTo.Get() && ReplaceByName(systemFrom.Get(), systemTo.Get());
}

bool Win32FileSystem::RemoveFile(const wchar_t* name) {
  SystemName system(name);
  return system.Get() && DeleteByName(system.Get());
}

FolderResult Win32FileSystem::CreateFolder(const wchar_t* name) {
  SystemName system(name);
  if (!system.Get()) return FolderResult::Failed;
  switch (MakeDirectory(system.Get(), false, 0)) {
    case 0: return FolderResult::Created;
    case 2: return FolderResult::ParentMissing;
    default: return FolderResult::Failed;
  }
}

bool Win32FileSystem::Lookup(const wchar_t* name, FileFacts& facts) {
  if (image_ != nullptr && image_->Serves(name)) {
    if (!image_->IsOpen()) return false;
    facts = FileFacts{};
    facts.size = static_cast<uint64_t>(image_->ContentLength());
    return true;
  }
  SystemName system(name);
  FoundFile found;
  if (!system.Get() || !QueryFile(system.Get(), found)) return false;
  facts.size = found.size;
  facts.attributes = found.attributes;
  facts.isDirectory = found.isDirectory;
  facts.modified = found.modified;
  facts.created = found.created;
  facts.accessed = found.accessed;
  facts.isLink = IsLinkEntry(found);
  return true;
}

bool Win32FileSystem::SetAttributes(const wchar_t* name, uint32_t attributes) {
  SystemName system(name);
  return system.Get() && ::SetAttributes(system.Get(), attributes);
}

bool Win32FileSystem::SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created,
                                     uint64_t accessed) {
  SystemName system(name);
  if (!system.Get()) return false;
  SetDirectoryTimes(system.Get(), &modified, &created, &accessed);
  return true;
}

bool Win32FileSystem::FreeSpace(const wchar_t* name, uint64_t& bytes) {
  SystemName system(name);
  ULARGE_INTEGER available;
  const wchar_t* folder = system.Get() && system.Get()[0] ? system.Get() : nullptr;
  if (!GetDiskFreeSpaceExW(folder, &available, nullptr, nullptr)) return false;
  bytes = available.QuadPart;
  return true;
}
