// The Win32 file system behind the extraction: DiskFile for open files, the
// name-based operations of file_operations and dir_scanner for the rest.
#include "platform/win32_file_system.h"

#include <windows.h>

#include "platform/dir_scanner.h"
#include "platform/disk_file.h"
#include "platform/file_operations.h"
#include "platform/paths.h"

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

class Win32OpenFile final : public FileStream {
 public:
  DiskFile file;

  int64_t Read(void* buffer, uint32_t count) override { return file.ReadBlock(buffer, count); }
  bool Write(const void* data, uint32_t count) override { return file.WriteBlock(data, count); }
  bool Seek(int64_t position) override { return position >= 0 && file.SeekTo(position, SEEK_FROM_START); }
  int64_t Position() override { return file.CurrentOffset(); }
  int64_t Length() override { return file.TotalLength(); }
  bool SetEndHere() override { return file.CutAtCurrentOffset(); }
  bool SetTimes(uint64_t modified, uint64_t created, uint64_t accessed) override {
    return file.StampTimes(&modified, &created, &accessed);
  }
  bool Close() override { return file.IsOpen() && file.Close(); }
};

}  // namespace

std::unique_ptr<FileStream> Win32FileSystem::OpenForReading(const wchar_t* name) {
  if (image_ != nullptr && image_->Serves(name)) return image_->OpenStream();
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
