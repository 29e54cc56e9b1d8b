// Volume names and switching for split archives. The archive name in the
// extraction options is changed in place at every switch, so it always names
// the volume that is open.
#include "formats/zip/volumes.h"

#include "formats/zip/zip_reader.h"
#include "platform/paths.h"
#include "platform/strings.h"

namespace {

void SetLastVolumeExtension(wchar_t* path, size_t capacity) {
  SetExtension(path, IsZipxName(path) ? L"zipx" : L"zip", capacity);
}

}  // namespace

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

void ZipReader::OpenVolume(int n, bool announce) {
  ZipReader& r = *this;
  wchar_t* name = archivePath;
  if (n == r.end.thisDisk)
    SetLastVolumeExtension(name, kPathBufferChars);
  else
    MakeVolumeName(name, kPathBufferChars, n);
  r.currentVolume = n;
  CloseArchive();
  OpenArchiveFile();
  if (announce) events.VolumeOpened(name);
}

int ZipReader::ReadSpanning(void* destination, uint32_t count) {
  ZipReader& r = *this;
  int got = ReadArchive(destination, count);
  if (!r.multiVolume || got == static_cast<int>(count) || got == -1 || r.currentVolume == -1 ||
      r.currentVolume >= r.end.thisDisk)
    return got;
  wchar_t* name = archivePath;
  FileFacts found;
  if (files.Lookup(name, found)) r.volumeBase += static_cast<int64_t>(found.size);
  r.currentVolume += 1;
  if (name[0]) {
    if (r.currentVolume == r.end.thisDisk)
      SetLastVolumeExtension(name, kPathBufferChars);
    else
      MakeVolumeName(name, kPathBufferChars, r.currentVolume);
  }
  CloseArchive();
  if (OpenArchiveFile() != 0) return got;
  events.VolumeOpened(name);
  int more = ReadArchive(static_cast<unsigned char*>(destination) + got, count - got);
  return got + more;
}

int64_t ZipReader::SumVolumeSizes(const wchar_t* archiveName) {
  int64_t total = 0;
  wchar_t name[kPathBufferChars];
  for (int n = 0;; ++n) {
    CopyBounded(name, archiveName, kPathBufferChars);
    MakeVolumeName(name, kPathBufferChars, n);
    FileFacts found;
    if (!files.Lookup(name, found)) break;
    total += static_cast<int64_t>(found.size);
  }
  return total;
}
