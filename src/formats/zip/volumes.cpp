// Volume names and switching for split archives. The reader's archive path is
// changed at every switch, so it always names the volume that is open; the
// last volume is the file the run started with, whatever its name.
#include "formats/zip/volumes.h"

#include <cstdint>

#include "formats/zip/zip_reader.h"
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

bool ZipReader::OpenVolume(int n, bool announce) {
  wchar_t* name = archivePath;
  CopyBounded(name, lastVolumePath, kPathBufferChars);
  if (n != end.thisDisk) MakeVolumeName(name, kPathBufferChars, n);
  currentVolume = n;
  // The buffer holds bytes of another file now: no seek may reuse it.
  blockStart = -1;
  CloseArchive();
  archiveFile = files.OpenForReading(name);
  if (!archiveFile) {
    volumeFailed = true;
    events.VolumeMissing(n, name);
    return false;
  }
  // The last volume may be the program with the volume appended: reading on
  // into it starts where the volume does.
  if (n == end.thisDisk && offsetAdjustment > 0) SeekArchive(offsetAdjustment);
  if (announce) events.VolumeOpened(name);
  return true;
}

int ZipReader::ReadSpanning(void* destination, uint32_t count) {
  if (!archiveFile) return 0;
  int got = ReadArchive(destination, count);
  if (!multiVolume || got == static_cast<int>(count) || got < 0 || currentVolume < 0 ||
      currentVolume >= end.thisDisk)
    return got;
  // The volume ended inside the request. What it held comes back alone: the
  // next volume is opened only by a read that starts at its beginning, so a
  // volume that is missing fails only what lies on it, never the end of a
  // member on this one that a large read ran past.
  if (got > 0) return got;
  if (!OpenVolume(currentVolume + 1, true)) return got;
  int more = ReadArchive(static_cast<unsigned char*>(destination) + got, count - got);
  return got + (more > 0 ? more : 0);
}

int64_t ZipReader::VolumeSize(int n) {
  wchar_t name[kPathBufferChars];
  CopyBounded(name, lastVolumePath, kPathBufferChars);
  if (n != end.thisDisk) MakeVolumeName(name, kPathBufferChars, n);
  FileFacts found;
  if (!files.Lookup(name, found) || found.isDirectory) return -1;
  return found.size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(found.size);
}
