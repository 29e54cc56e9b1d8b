// Finding the archive in its file: the end record among the last bytes of
// the file (chosen by end_record_search.h), a ZIP64 end record in front of
// it, and the offset adjustment of an archive behind a program image.
#include <cstdint>
#include <cstring>

#include "formats/zip/end_record_search.h"
#include "formats/zip/volumes.h"
#include "formats/zip/zip_fields.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"
#include "platform/paths.h"

namespace {

constexpr int kEndRecordSize = static_cast<int>(kEndRecordBytes);
constexpr int kZip64RecordSize = 56;
constexpr int64_t kEndSearchWindow = static_cast<int64_t>(kEndRecordWindow);

}  // namespace

void ZipReader::StopAt(int64_t p, int64_t got) {
  readPointer = blockBuffer + p;
  available = got - p;
}

void ZipReader::SetArchivePath(const wchar_t* path) { CopyBounded(archivePath, path, kPathBufferChars); }

int ZipReader::OpenArchiveFile() {
  archiveFile = files.OpenForReading(archivePath);
  if (archiveFile) return 0;
  events.ArchiveNotOpened(archivePath);
  return 1;
}

int64_t ZipReader::ReadWindowBefore(int64_t limit, int64_t searchLength) {
  // The window is at most the end record's search window and a ZIP64
  // record, far less than a block: it comes in one read, so a record is
  // always seen whole and the choice among several can be made.
  const int64_t window = searchLength < limit ? searchLength : limit;
  blockStart = limit - window;
  SeekArchive(blockStart);
  const int got = window > 0 ? ReadArchive(blockBuffer, static_cast<uint32_t>(window)) : 0;
  return got < window ? -1 : window;
}

ZipStatus ZipReader::FindEndRecord(int64_t searchLength) {
  const int64_t window = ReadWindowBefore(archiveLength, searchLength);
  if (window < 0) return ZR_ERR;
  const int64_t p = ChooseEndRecord(blockBuffer, static_cast<size_t>(window));
  if (p < 0) return ZR_ERR;
  StopAt(p, window);
  endRecordPosition = blockStart + p;

  unsigned char record[kEndRecordSize];
  if (ReadBytes(record, kEndRecordSize) < kEndRecordSize) return ZR_EOF;
  EndRecord& e = end;
  e.thisDisk = Get16(record + 4);
  e.centralDirectoryDisk = Get16(record + 6);
  e.entriesOnThisDisk = Get16(record + 8);
  e.totalEntries = Get16(record + 10);
  e.centralDirectorySize = Get32(record + 12);
  e.centralDirectoryOffset = Get32(record + 16);
  e.commentLength = Get16(record + 20);

  ZipStatus status = ReadZip64EndRecord(searchLength + 76);
  if (status != ZR_OK) return status;
  // ZIP64 gives 64 bits: values no real archive has are damage, not
  // something to compute offsets from.
  if (e.centralDirectorySize > kLargestZip64Value || e.centralDirectoryOffset > kLargestZip64Value ||
      e.totalEntries > kLargestZip64Value)
    return ZR_ERR;
  expectedEndPosition = static_cast<int64_t>(e.centralDirectoryOffset + e.centralDirectorySize);
  return ZR_OK;
}

bool ZipReader::FindZip64EndRecord(int64_t searchLength) {
  // Only in front of the end record: a ZIP64 record behind it belongs to an
  // archive inside the comment.
  const int64_t window = ReadWindowBefore(endRecordPosition, searchLength);
  const int64_t p = window < 0 ? -1
                               : ScanBackward(blockBuffer, static_cast<size_t>(window), kZip64RecordSize,
                                              kZip64EndSignature, [](size_t) { return true; });
  if (p >= 0) {
    StopAt(p, window);
    return true;
  }
  // The buffer holds no block the input may use.
  blockStart = -1;
  readPointer = blockBuffer;
  available = 0;
  return false;
}

ZipStatus ZipReader::ReadZip64EndRecord(int64_t searchLength) {
  if (!FindZip64EndRecord(searchLength)) return ZR_OK;
  int64_t position = blockStart + (readPointer - blockBuffer);
  unsigned char record[60] = {};
  // The record itself (56 bytes) must be whole; the 4 bytes after it are not needed.
  if (ReadBytes(record, 60) < kZip64RecordSize) return ZR_EOF;
  EndRecord& e = end;
  uint16_t disk = static_cast<uint16_t>(Get32(record + 16));
  uint16_t cdDisk = static_cast<uint16_t>(Get32(record + 20));
  uint64_t onDisk = Get64(record + 24);
  uint64_t total = Get64(record + 32);
  uint64_t size = Get64(record + 40);
  uint64_t offset = Get64(record + 48);
  if ((e.thisDisk != 0xFFFF && e.thisDisk != disk) ||
      (e.centralDirectoryDisk != 0xFFFF && e.centralDirectoryDisk != cdDisk) ||
      (e.entriesOnThisDisk != 0xFFFF && e.entriesOnThisDisk != onDisk) ||
      (e.totalEntries != 0xFFFF && e.totalEntries != total) ||
      (e.centralDirectorySize != 0xFFFFFFFFu && e.centralDirectorySize != size) ||
      (e.centralDirectoryOffset != 0xFFFFFFFFu && e.centralDirectoryOffset != offset))
    return ZR_OK;
  endRecordPosition = position;
  zip64Seen = true;
  if (e.thisDisk == 0xFFFF) e.thisDisk = disk;
  if (e.centralDirectoryDisk == 0xFFFF) e.centralDirectoryDisk = cdDisk;
  if (e.entriesOnThisDisk == 0xFFFF) e.entriesOnThisDisk = onDisk;
  if (e.totalEntries == 0xFFFF) e.totalEntries = total;
  if (e.centralDirectorySize == 0xFFFFFFFFu) e.centralDirectorySize = size;
  if (e.centralDirectoryOffset == 0xFFFFFFFFu) e.centralDirectoryOffset = offset;
  return ZR_OK;
}

ZipStatus ZipReader::LocateArchive() {
  FileFacts found;
  if (!files.Lookup(archivePath, found)) return ZR_NOZIP;
  if (found.isDirectory) return ZR_ISDIR;
  if (OpenArchiveFile() != 0) return ZR_NOZIP;
  CopyBounded(lastVolumePath, archivePath, kPathBufferChars);
  savedAdjustment = 0;
  adjustmentGuessed = false;
  archiveLength = archiveFile->Length();
  if (archiveLength < 0) events.ArchiveUnreadable(MessageKind::Seek, archivePath);
  blockStart = 0;
  readPointer = blockBuffer;
  available = 0;

  int64_t window = archiveLength < kEndSearchWindow ? archiveLength : kEndSearchWindow;
  if (FindEndRecord(window) != ZR_OK) {
    CloseArchive();
    return ZR_ERR;
  }
  multiVolume = end.thisDisk != 0;
  currentVolume = -1;

  const EndRecord& e = end;
  // Of a split archive only the part of the central directory on the last
  // volume lies in front of the end record; the volumes before it give the rest.
  int64_t expectedEnd = expectedEndPosition;
  if (multiVolume && e.centralDirectoryDisk < e.thisDisk) {
    int64_t before = -static_cast<int64_t>(e.centralDirectoryOffset);
    for (int n = e.centralDirectoryDisk; n < e.thisDisk; ++n) {
      const int64_t size = VolumeSize(n);
      if (size < 0) {
        wchar_t name[kPathBufferChars];
        CopyBounded(name, lastVolumePath, kPathBufferChars);
        MakeVolumeName(name, kPathBufferChars, n);
        events.VolumeMissing(n, name);
        CloseArchive();
        return ZR_ERR;
      }
      before += size;
    }
    expectedEnd = static_cast<int64_t>(e.centralDirectorySize) - before;
  } else if (multiVolume && e.centralDirectoryDisk > e.thisDisk) {
    CloseArchive();
    return ZR_ERR;
  }
  offsetAdjustment = endRecordPosition - expectedEnd;
  ZipStatus status = ZR_OK;
  if (offsetAdjustment < 0) {
    status = ZR_ERR;
  } else if (offsetAdjustment > 0 && e.centralDirectoryOffset == 0 &&
             e.centralDirectorySize != 0 && !multiVolume) {
    end.centralDirectoryOffset = static_cast<uint64_t>(offsetAdjustment);
    offsetAdjustment = 0;
    status = ZR_ERR;
  }
  if (expectedEndPosition == 0 && e.centralDirectorySize == 0) {
    // No central directory: the input sits on the end record, where one would end.
    if (!multiVolume) SeekToOffset(0);
    return status;
  }

  ZipStatus seek = SeekToCentralDirectory();
  if (seek == ZR_BADERR) {
    CloseArchive();
    return ZR_BADERR;
  }
  if (seek == ZR_OK) return status;

  // The offsets may already be file positions (data after the end record
  // makes the adjustment come out wrong): try without it.
  offsetAdjustment = 0;
  seek = SeekToCentralDirectory();
  if (seek == ZR_OK) return CombineStatus(status, seek);
  CloseArchive();
  return seek != ZR_OK && seek != ZR_ERR ? seek : ZR_BADERR;
}
