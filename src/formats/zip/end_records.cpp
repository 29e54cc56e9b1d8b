// Finding the archive in its file: the end record among the last bytes of
// the file (chosen by end_record_search.h), a ZIP64 end record in front of
// it, and the offset adjustment of an archive behind a program image.
#include <cstdint>
#include <cstring>

#include "formats/zip/end_record_search.h"
#include "formats/zip/volumes.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"
#include "platform/paths.h"

namespace {

const unsigned char kZip64EndSignature[4] = {0x50, 0x4B, 0x06, 0x06};
const unsigned char kCentralSignature[4] = {0x50, 0x4B, 0x01, 0x02};
constexpr int kEndRecordSize = static_cast<int>(kEndRecordBytes);
constexpr int kZip64RecordSize = 56;
constexpr int64_t kEndSearchWindow = static_cast<int64_t>(kEndRecordWindow);

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const unsigned char* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

bool Matches(const unsigned char* p, const unsigned char* signature) {
  return std::memcmp(p, signature, 4) == 0;
}

}  // namespace

void ZipReader::StopAt(int64_t p, int64_t got) {
  readPointer = blockBuffer + p;
  available = got - p;
}

int ZipReader::OpenArchiveFile() {
  archiveFile = files.OpenForReading(archivePath);
  if (archiveFile) return 0;
  events.ArchiveNotOpened(archivePath);
  return 1;
}

ZipStatus ZipReader::FindEndRecord(int64_t searchLength) {
  ZipReader& r = *this;
  unsigned char* buf = r.blockBuffer;
  // The whole window comes in one read (it is smaller than a block), so a
  // record is always seen whole and the choice among several can be made.
  const int64_t window = searchLength < r.archiveLength ? searchLength : r.archiveLength;
  r.blockStart = r.archiveLength - window;
  SeekArchive(r.blockStart);
  const int got = ReadArchive(buf, static_cast<uint32_t>(window));
  if (got < window) return ZR_ERR;
  const int64_t p = ChooseEndRecord(buf, static_cast<size_t>(window));
  if (p < 0) return ZR_ERR;
  StopAt(p, got);
  r.endRecordPosition = r.blockStart + p;

  unsigned char record[kEndRecordSize];
  if (ReadBytes(record, kEndRecordSize) < kEndRecordSize) return ZR_EOF;
  EndRecord& e = r.end;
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
  r.expectedEndPosition =
      static_cast<int64_t>(e.centralDirectoryOffset + e.centralDirectorySize);
  return ZR_OK;
}

int ZipReader::FindSignatureBackward(int64_t searchLength, const unsigned char* signature, int recordLength) {
  ZipReader& r = *this;
  unsigned char* buf = r.blockBuffer;
  // Only in front of the end record: a ZIP64 record behind it belongs to an
  // archive inside the comment.
  const int64_t before = r.endRecordPosition;
  const int64_t window = searchLength < before ? searchLength : before;
  r.blockStart = before - window;
  SeekArchive(r.blockStart);
  const int got = window >= recordLength ? ReadArchive(buf, static_cast<uint32_t>(window)) : 0;
  if (got >= window) {
    for (int64_t p = window - recordLength; p >= 0; --p) {
      if (buf[p] == 0x50 && Matches(buf + p, signature)) {
        StopAt(p, got);
        return 0;
      }
    }
  }
  // The buffer holds no block the input may use.
  r.blockStart = -1;
  r.readPointer = buf;
  r.available = 0;
  return 2;
}

ZipStatus ZipReader::ReadZip64EndRecord(int64_t searchLength) {
  ZipReader& r = *this;
  if (FindSignatureBackward(searchLength, kZip64EndSignature, kZip64RecordSize) != 0) return ZR_OK;
  int64_t position = r.blockStart + (r.readPointer - r.blockBuffer);
  unsigned char record[60] = {};
  // The record itself (56 bytes) must be whole; the 4 bytes after it are not needed.
  if (ReadBytes(record, 60) < kZip64RecordSize) return ZR_EOF;
  EndRecord& e = r.end;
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
  r.endRecordPosition = position;
  r.zip64Seen = true;
  if (e.thisDisk == 0xFFFF) e.thisDisk = disk;
  if (e.centralDirectoryDisk == 0xFFFF) e.centralDirectoryDisk = cdDisk;
  if (e.entriesOnThisDisk == 0xFFFF) e.entriesOnThisDisk = onDisk;
  if (e.totalEntries == 0xFFFF) e.totalEntries = total;
  if (e.centralDirectorySize == 0xFFFFFFFFu) e.centralDirectorySize = size;
  if (e.centralDirectoryOffset == 0xFFFFFFFFu) e.centralDirectoryOffset = offset;
  return ZR_OK;
}

ZipStatus ZipReader::LocateArchive() {
  ZipReader& r = *this;
  FileFacts found;
  if (!files.Lookup(archivePath, found)) return ZR_NOZIP;
  if (found.isDirectory) return ZR_ISDIR;
  if (OpenArchiveFile() != 0) return ZR_NOZIP;
  CopyBounded(r.lastVolumePath, archivePath, kPathBufferChars);
  r.archiveLength = r.archiveFile->Length();
  if (r.archiveLength < 0) events.ArchiveUnreadable(MessageKind::Seek, archivePath);
  r.blockStart = 0;
  r.readPointer = r.blockBuffer;
  r.available = 0;

  int64_t window = r.archiveLength < kEndSearchWindow ? r.archiveLength : kEndSearchWindow;
  if (FindEndRecord(window) != ZR_OK) {
    CloseArchive();
    return ZR_ERR;
  }
  r.multiVolume = r.end.thisDisk != 0;
  r.currentVolume = -1;

  const EndRecord& e = r.end;
  // Of a split archive only the part of the central directory on the last
  // volume lies in front of the end record; the volumes before it give the rest.
  int64_t expectedEnd = r.expectedEndPosition;
  if (r.multiVolume && e.centralDirectoryDisk < e.thisDisk) {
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
  } else if (r.multiVolume && e.centralDirectoryDisk > e.thisDisk) {
    CloseArchive();
    return ZR_ERR;
  }
  r.offsetAdjustment = r.endRecordPosition - expectedEnd;
  ZipStatus status = ZR_OK;
  if (r.offsetAdjustment < 0) {
    status = ZR_ERR;
  } else if (r.offsetAdjustment > 0 && e.centralDirectoryOffset == 0 &&
             e.centralDirectorySize != 0 && !r.multiVolume) {
    r.end.centralDirectoryOffset = static_cast<uint64_t>(r.offsetAdjustment);
    r.offsetAdjustment = 0;
    status = ZR_ERR;
  }
  if (r.expectedEndPosition == 0 && e.centralDirectorySize == 0) {
    // No central directory: the input sits on the end record, where one would end.
    if (!r.multiVolume) SeekToOffset(0);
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
  r.offsetAdjustment = 0;
  seek = SeekToCentralDirectory();
  if (seek == ZR_OK) return CombineStatus(status, seek);
  CloseArchive();
  return seek != ZR_OK && seek != ZR_ERR ? seek : ZR_BADERR;
}

ZipStatus ZipReader::SeekToCentralDirectory() {
  ZipReader& r = *this;
  const EndRecord& e = r.end;
  if (r.multiVolume && e.centralDirectoryDisk != e.thisDisk) {
    if (!OpenVolume(e.centralDirectoryDisk, false)) return ZR_ERR;
  } else if (r.multiVolume && r.currentVolume >= 0 && r.currentVolume != e.thisDisk) {
    if (!OpenVolume(e.thisDisk, false)) return ZR_ERR;
    r.currentVolume = -1;
  }
  ZipStatus seek = SeekToOffset(static_cast<int64_t>(e.centralDirectoryOffset));
  if (seek != ZR_OK) return seek;
  unsigned char signature[4];
  if (ReadBytes(signature, 4) != 4 || !Matches(signature, kCentralSignature)) return ZR_ERR;
  // Back onto the signature: the member loop reads it again.
  return SeekToOffset(static_cast<int64_t>(e.centralDirectoryOffset));
}
