// Volume names, switching and the reads of the open file. The archive path
// is changed at every switch, so it always names the volume that is open;
// the last volume is the file the run started with, whatever its name.
#include "formats/zip/volumes.h"

#include <cstdint>

#include "formats/zip/archive_unreadable.h"
#include "platform/paths.h"
#include "platform/strings.h"

bool IsZipxName(const wchar_t* path) {
  const wchar_t* ext = ExtensionOf(path);
  if (!ext) return false;
  return CompareNoCase(ext, L".zipx") == 0 || CompareNoCaseN(ext, L".zx", 3) == 0;
}

void MakeVolumeName(wchar_t* path, size_t capacity, int n) {
  wchar_t suffix[20];
  const wchar_t* x = IsZipxName(path) ? L"x" : L"";
  FormatText(suffix, 20, n < 99 ? L"z%s%02d" : L"z%s%d", x, n + 1);
  SetExtension(path, suffix, capacity);
}

bool ArchiveVolumes::OpenFirst() {
  archiveFile = files.OpenForReading(archivePath);
  if (!archiveFile) return false;
  ++opens;
  CopyBounded(lastVolumePath, archivePath, kPathBufferChars);
  return true;
}

void ArchiveVolumes::SetLastVolume(int last) {
  lastVolume = last;
  multiVolume = last != 0;
  currentVolume = -1;
}

void ArchiveVolumes::NameOf(int n, wchar_t* name) const {
  CopyBounded(name, lastVolumePath, kPathBufferChars);
  if (n != lastVolume) MakeVolumeName(name, kPathBufferChars, n);
}

bool ArchiveVolumes::SwitchTo(int n, bool announce) {
  NameOf(n, archivePath);
  currentVolume = n;
  Close();
  archiveFile = files.OpenForReading(archivePath);
  ++opens;
  if (!archiveFile) {
    volumeFailed = true;
    Record(VolumeEvent::What::Missing, n);
    return false;
  }
  // The last volume may be the program with the volume appended: reading on
  // into it starts where the volume does.
  if (n == lastVolume && offsetAdjustment > 0) Seek(offsetAdjustment);
  if (announce) Record(VolumeEvent::What::Opened, n);
  return true;
}

int64_t ArchiveVolumes::SizeOf(int n) const {
  wchar_t name[kPathBufferChars];
  NameOf(n, name);
  FileFacts found;
  if (!files.Lookup(name, found) || found.isDirectory) return -1;
  return found.size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(found.size);
}

void ArchiveVolumes::RecordMissing(int n) { Record(VolumeEvent::What::Missing, n); }

bool ArchiveVolumes::TakeEvent(VolumeEvent& event) {
  if (taken >= events.size()) return false;
  event = events[taken++];
  if (taken == events.size()) {
    events.clear();
    taken = 0;
  }
  return true;
}

int64_t ArchiveVolumes::Position() {
  const int64_t position = archiveFile ? archiveFile->Position() : -1;
  if (position < 0) throw ArchiveUnreadable{MessageKind::Seek, archivePath};
  return position;
}

void ArchiveVolumes::Seek(int64_t position) {
  if (!archiveFile || !archiveFile->Seek(position)) throw ArchiveUnreadable{MessageKind::Seek, archivePath};
}

int ArchiveVolumes::Read(void* destination, uint32_t count) {
  if (!archiveFile) return 0;
  const int64_t got = archiveFile->Read(destination, count);
  if (got < 0) throw ArchiveUnreadable{MessageKind::Read, archivePath};
  return static_cast<int>(got);
}

int ArchiveVolumes::ReadSpanning(void* destination, uint32_t count) {
  if (!archiveFile) return 0;
  int got = Read(destination, count);
  if (!multiVolume || got == static_cast<int>(count) || got < 0 || currentVolume < 0 ||
      currentVolume >= lastVolume)
    return got;
  // The volume ended inside the request. What it held comes back alone: the
  // next volume is opened only by a read that starts at its beginning, so a
  // volume that is missing fails only what lies on it, never the end of a
  // member on this one that a large read ran past.
  if (got > 0) return got;
  if (!SwitchTo(currentVolume + 1, true)) return got;
  int more = Read(static_cast<unsigned char*>(destination) + got, count - got);
  return got + (more > 0 ? more : 0);
}
