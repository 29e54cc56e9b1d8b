// The Win32 file system behind the extraction: DiskFile for open files, the
// name-based operations of file_operations and dir_scanner for the rest.
#include "platform/win32_file_system.h"

#include <windows.h>

#include "platform/dir_scanner.h"
#include "platform/disk_file.h"
#include "platform/file_operations.h"
#include "platform/paths.h"
#include "platform/tree_removal.h"

namespace {

// The name to hand to the system: a name with a device component only in
// its long-path form (null when that cannot be built); others as they are.
class SystemName {
 public:
  // For "C:\out\nul.txt" the plain form would reach the NUL device, so value becomes
  // "\\?\C:\out\nul.txt", an ordinary file name. If that form cannot be built, value stays null
  // and the callers must check Get before using it.
  explicit SystemName(const wchar_t* name) {
    if (!HasDeviceComponent(name)) {
      value = name;
    } else if (ToLongPath(name, longForm, kPathBufferChars)) {
      value = longForm;
    }
  }
  // The pointer leads either to the caller's string or into this object's own buffer, so it must
  // not outlive either one. A copied SystemName would still point into the buffer of the first.
  const wchar_t* Get() const { return value; }

 private:
  const wchar_t* value = nullptr;
  wchar_t longForm[kPathBufferChars];
};

// One stream type over two sources. While image is null, calls go to the DiskFile; once
// OpenForReading sets image, reading, seeking and the length use the image fields instead and the
// DiskFile stays unopened.
class Win32OpenFile final : public FileStream {
 public:
  DiskFile file;
  // The program's own file: read through the image's handle, at a position
  // of this reader's own, and only up to the image's content length.
  void* image = nullptr;
  // May lie past imageLength after a Seek, which the interface allows; Read then reports the end
  // with 0.
  int64_t imagePosition = 0;
  int64_t imageLength = 0;

  int64_t Read(void* buffer, uint32_t count) override {
    if (image == nullptr) return file.ReadBlock(buffer, count);
    if (imagePosition >= imageLength) return 0;
    // Stops at the content length even if the image goes on behind it: at position 90 of 100, a
    // request for 64 becomes 10. The cast loses nothing, because the difference is smaller than
    // count.
    if (count > imageLength - imagePosition) count = static_cast<uint32_t>(imageLength - imagePosition);
    const int got = ReadImageAt(image, imagePosition, static_cast<uint8_t*>(buffer), count);
    // Moves on by what was really read, so a short read continues at the right place and a failed
    // one leaves the position alone.
    if (got > 0) imagePosition += got;
    return got;
  }
  bool Write(const void* data, uint32_t count) override { return file.WriteBlock(data, count); }
  bool Seek(int64_t position) override {
    // Refused here for both sources, so imagePosition cannot become negative.
    if (position < 0) return false;
    if (image == nullptr) return file.SeekTo(position, SEEK_FROM_START);
    imagePosition = position;
    return true;
  }
  int64_t Position() override { return image != nullptr ? imagePosition : file.CurrentOffset(); }
  int64_t Length() override { return image != nullptr ? imageLength : file.TotalLength(); }
  bool SetEndHere() override { return file.CutAtCurrentOffset(); }
  // Reading the image leaves nothing to write out, so there it simply succeeds.
  bool Flush() override { return image != nullptr || file.FlushToDisk(); }
  bool SetTimes(uint64_t modified, uint64_t created, uint64_t accessed) override {
    return file.StampTimes(&modified, &created, &accessed);
  }
  // The image's handle stays with the image, open for the whole run.
  bool Close() override { return image != nullptr || (file.IsOpen() && file.Close()); }
};

}  // namespace

std::unique_ptr<FileStream> Win32FileSystem::OpenForReading(const wchar_t* name) {
  // The image is asked first, with the name as the caller gave it. If it serves the name but is
  // not open, the result is null; there is no second attempt to open the file by name.
  if (image_ != nullptr && image_->Serves(name)) {
    if (!image_->IsOpen()) return nullptr;
    auto opened = std::make_unique<Win32OpenFile>();
    // Borrowed, not owned: the image has to stay open for as long as this stream is read.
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
  // FILE_MODE_CREATE_NEW carries the interface's promise that a name already taken gives null, so
  // it must stay in the flags although the method is named for replacing.
  if (!created->file.CreateReplacing(system.Get(),
                                     FILE_MODE_WRITE | FILE_MODE_CREATE_SHARED | FILE_MODE_CREATE_NEW))
    return nullptr;
  return created;
}

bool Win32FileSystem::Replace(const wchar_t* from, const wchar_t* to) {
  SystemName systemFrom(from);
  SystemName systemTo(to);
  // Each name is converted by itself, so one may be in long form while the other is plain. Nothing
  // is renamed unless both could be formed.
  return systemFrom.Get() && systemTo.Get() && ReplaceByName(systemFrom.Get(), systemTo.Get());
}

bool Win32FileSystem::RemoveFile(const wchar_t* name) {
  SystemName system(name);
  return system.Get() && DeleteByName(system.Get());
}

bool Win32FileSystem::Move(const wchar_t* from, const wchar_t* to) {
  SystemName systemFrom(from);
  SystemName systemTo(to);
  return systemFrom.Get() && systemTo.Get() && MoveByName(systemFrom.Get(), systemTo.Get());
}

bool Win32FileSystem::RemoveTree(const wchar_t* name) {
  SystemName system(name);
  if (!system.Get()) return false;
  // A name that is already gone counts as success, since the interface asks only that nothing of
  // it is left. GetLastError must directly follow AttributesOf. Other errors, a missing parent
  // among them, go on to RemoveFolderTree.
  if (AttributesOf(system.Get()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) return true;
  return RemoveFolderTree(system.Get());
}

FolderResult Win32FileSystem::CreateFolder(const wchar_t* name) {
  SystemName system(name);
  if (!system.Get()) return FolderResult::Failed;
  // Passing false leaves the new folder with the attributes the system gives it. A short name that
  // already exists comes back as 1 and so becomes Failed, not Created; a caller that accepts
  // existing folders has to look them up.
  switch (MakeDirectory(system.Get(), false, 0)) {
    case 0: return FolderResult::Created;
    case 2: return FolderResult::ParentMissing;
    default: return FolderResult::Failed;
  }
}

bool Win32FileSystem::Lookup(const wchar_t* name, FileFacts& facts) {
  if (image_ != nullptr && image_->Serves(name)) {
    if (!image_->IsOpen()) return false;
    // Only the size is filled in for the program's own file. The reset clears whatever facts held
    // before, so attributes and times read 0 and both flags false.
    facts = FileFacts{};
    facts.size = static_cast<uint64_t>(image_->ContentLength());
    return true;
  }
  SystemName system(name);
  FoundFile found;
  // facts is written only after this check, so a failed lookup leaves the caller's values
  // untouched.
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
  // The leading :: picks the free function of file_operations. Without it the name would find this
  // method, which takes the same arguments, and call itself without end.
  return system.Get() && ::SetAttributes(system.Get(), attributes);
}

bool Win32FileSystem::SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created,
                                     uint64_t accessed) {
  SystemName system(name);
  if (!system.Get()) return false;
  // The values go by address because SetDirectoryTimes takes pointers; a 0 behind one is treated
  // there like a null pointer and leaves that time as it is.
  SetDirectoryTimes(system.Get(), &modified, &created, &accessed);
  return true;
}

bool Win32FileSystem::FreeSpace(const wchar_t* name, uint64_t& bytes) {
  SystemName system(name);
  ULARGE_INTEGER available;
  // An empty name becomes null, for which GetDiskFreeSpaceExW reports on the disk of the current
  // folder.
  const wchar_t* folder = system.Get() && system.Get()[0] ? system.Get() : nullptr;
  // The first result is the space available to the calling user, which a disk quota can make
  // smaller than the volume's total free space; that total is the last parameter and is not
  // requested.
  if (!GetDiskFreeSpaceExW(folder, &available, nullptr, nullptr)) return false;
  bytes = available.QuadPart;
  return true;
}
