// Volume names and switching for split archives. The archive name in the
// extraction options is changed in place at every switch, so it always names
// the volume that is open.
#include "formats/zip/volumes.h"

#include "platform/dir_scanner.h"
#include "platform/disk_file.h"
#include "engine/extract_options.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "ui/reporting.h"
#include "formats/zip/end_records.h"
#include "formats/zip/zip_reader.h"

namespace {

void SetLastVolumeExtension(wchar_t* path, size_t capacity) {
  SetExtension(path, IsZipxName(path) ? L"zipx" : L"zip", capacity);
}

void AnnounceVolume(const wchar_t* path) { AnnounceArchive(NamePartOf(path)); }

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

void OpenVolume(int n, bool announce) {
  ZipReader& r = zipReader;
  wchar_t* name = extractOptions.archivePath;
  if (n == r.end.thisDisk)
    SetLastVolumeExtension(name, kPathBufferChars);
  else
    MakeVolumeName(name, kPathBufferChars, n);
  r.currentVolume = n;
  DestroyArchiveFile();
  OpenArchiveFile();
  if (announce) AnnounceVolume(name);
}

int ReadSpanning(void* destination, uint32_t count) {
  ZipReader& r = zipReader;
  int got = r.archiveFile ? r.archiveFile->ReadBlock(destination, count) : 0;
  if (!r.multiVolume || got == static_cast<int>(count) || got == -1 || r.currentVolume == -1 ||
      r.currentVolume >= r.end.thisDisk)
    return got;
  wchar_t* name = extractOptions.archivePath;
  FoundFile found;
  if (QueryFile(name, found)) r.volumeBase += static_cast<int64_t>(found.size);
  r.currentVolume += 1;
  if (name[0]) {
    if (r.currentVolume == r.end.thisDisk)
      SetLastVolumeExtension(name, kPathBufferChars);
    else
      MakeVolumeName(name, kPathBufferChars, r.currentVolume);
  }
  DestroyArchiveFile();
  if (OpenArchiveFile() != 0) return got;
  AnnounceVolume(name);
  int more = r.archiveFile->ReadBlock(static_cast<unsigned char*>(destination) + got, count - got);
  if (more < 0) return -1;
  return got + more;
}

int64_t SumVolumeSizes(const wchar_t* archiveName) {
  int64_t total = 0;
  wchar_t name[kPathBufferChars];
  for (int n = 0;; ++n) {
    CopyBounded(name, archiveName, kPathBufferChars);
    MakeVolumeName(name, kPathBufferChars, n);
    FoundFile found;
    if (!QueryFile(name, found)) break;
    total += static_cast<int64_t>(found.size);
  }
  return total;
}
