// Finding the archive in its file: the end record among the last bytes of
// the file (chosen by end_record_search.h), a ZIP64 end record in front of
// it, and the offset adjustment of an archive behind a program image.
#include <cstdint>
#include <cstring>

#include "formats/zip/end_record_search.h"
#include "formats/zip/zip_fields.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"
#include "platform/paths.h"

namespace {

constexpr int kEndRecordSize = static_cast<int>(kEndRecordBytes);
constexpr int kZip64RecordSize = 56;
constexpr int64_t kEndSearchWindow = static_cast<int64_t>(kEndRecordWindow);

}  // namespace

ZipStatus ZipReader::FindEndRecord(int64_t searchLength) {
  int64_t window = 0;
  const unsigned char* bytes = input.ReadWindowBefore(archiveLength, searchLength, &window);
  if (bytes == nullptr) return ZR_ERR;
  const int64_t p = ChooseEndRecord(bytes, static_cast<size_t>(window));
  if (p < 0) return ZR_ERR;
  input.StopAt(p, window);
  endRecordPosition = input.Position();

  unsigned char record[kEndRecordSize];
  if (input.ReadBytes(record, kEndRecordSize) < kEndRecordSize) return ZR_EOF;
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
  int64_t window = 0;
  const unsigned char* bytes = input.ReadWindowBefore(endRecordPosition, searchLength, &window);
  const int64_t p = bytes == nullptr ? -1
                                     : ScanBackward(bytes, static_cast<size_t>(window), kZip64RecordSize,
                                                    kZip64EndSignature, [](size_t) { return true; });
  if (p >= 0) {
    input.StopAt(p, window);
    return true;
  }
  input.Forget();
  return false;
}

ZipStatus ZipReader::ReadZip64EndRecord(int64_t searchLength) {
  if (!FindZip64EndRecord(searchLength)) return ZR_OK;
  const int64_t position = input.Position();
  unsigned char record[60] = {};
  // The record itself (56 bytes) must be whole; the 4 bytes after it are not needed.
  if (input.ReadBytes(record, 60) < kZip64RecordSize) return ZR_EOF;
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
  notOpened = false;
  FileFacts found;
  if (!files.Lookup(volumes.Path(), found)) return ZR_NOZIP;
  if (found.isDirectory) return ZR_ISDIR;
  if (!volumes.OpenFirst()) {
    notOpened = true;
    return ZR_NOZIP;
  }
  savedAdjustment = 0;
  adjustmentGuessed = false;
  archiveLength = volumes.Length();
  if (archiveLength < 0) throw ArchiveUnreadable{MessageKind::Seek, volumes.Path()};
  input.Reset();

  int64_t window = archiveLength < kEndSearchWindow ? archiveLength : kEndSearchWindow;
  if (FindEndRecord(window) != ZR_OK) {
    CloseArchive();
    return ZR_ERR;
  }
  volumes.SetLastVolume(end.thisDisk);
  const bool multiVolume = volumes.IsMultiVolume();

  const EndRecord& e = end;
  // Of a split archive only the part of the central directory on the last
  // volume lies in front of the end record; the volumes before it give the rest.
  int64_t expectedEnd = expectedEndPosition;
  if (multiVolume && e.centralDirectoryDisk < e.thisDisk) {
    int64_t before = -static_cast<int64_t>(e.centralDirectoryOffset);
    for (int n = e.centralDirectoryDisk; n < e.thisDisk; ++n) {
      const int64_t size = volumes.SizeOf(n);
      if (size < 0) {
        volumes.RecordMissing(n);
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
  const int64_t adjustment = endRecordPosition - expectedEnd;
  volumes.SetOffsetAdjustment(adjustment);
  ZipStatus status = ZR_OK;
  if (adjustment < 0) {
    status = ZR_ERR;
  } else if (adjustment > 0 && e.centralDirectoryOffset == 0 && e.centralDirectorySize != 0 && !multiVolume) {
    end.centralDirectoryOffset = static_cast<uint64_t>(adjustment);
    volumes.SetOffsetAdjustment(0);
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
  volumes.SetOffsetAdjustment(0);
  seek = SeekToCentralDirectory();
  if (seek == ZR_OK) return CombineStatus(status, seek);
  CloseArchive();
  return seek != ZR_OK && seek != ZR_ERR ? seek : ZR_BADERR;
}
