// The backward searches for the end records work block by block from the end
// of the file. The block buffer has three spare bytes behind its 8192 (the
// spill area); before the search moves to the block in front, the first three
// bytes of the current block are copied there, so a signature that straddles
// two blocks is seen whole at the end of the earlier one.
#include <cstdint>
#include <cstring>

#include "formats/zip/volumes.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"
#include "platform/paths.h"

namespace {

const unsigned char kEndSignature[4] = {0x50, 0x4B, 0x05, 0x06};
const unsigned char kZip64EndSignature[4] = {0x50, 0x4B, 0x06, 0x06};
const unsigned char kCentralSignature[4] = {0x50, 0x4B, 0x01, 0x02};
constexpr int kEndRecordSize = 22;
constexpr int kZip64RecordSize = 56;
constexpr int64_t kEndSearchWindow = 66000;  // 22 + the longest comment, with room

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const unsigned char* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

bool Matches(const unsigned char* p, const unsigned char* signature) {
  return std::memcmp(p, signature, 4) == 0;
}

void SaveSpill(unsigned char* buffer) { std::memcpy(buffer + kBlockSize, buffer, 3); }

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
  const int64_t length = r.archiveLength;
  bool found = false;
  if (length <= kBlockSize) {
    SeekArchive(0);
    int got = ReadSpanning(buf, static_cast<uint32_t>(length));
    if (got < length) return ZR_ERR;
    for (int64_t p = length - kEndRecordSize; p >= 0; --p) {
      if (Matches(buf + p, kEndSignature)) {
        StopAt(p, got);
        found = true;
        break;
      }
    }
    if (!found) return ZR_ERR;
  } else {
    const int64_t tail = length % kBlockSize;
    if (tail > 18) {
      SeekArchive(length - tail);
      r.blockStart = ArchivePosition();
      int got = ReadSpanning(buf, static_cast<uint32_t>(tail));
      if (got < tail) return ZR_ERR;
      for (int64_t p = tail - kEndRecordSize; p >= 0; --p) {
        if (Matches(buf + p, kEndSignature)) {
          StopAt(p, got);
          found = true;
          break;
        }
      }
      if (!found) SaveSpill(buf);
    } else {
      r.blockStart = length - tail;
    }
    if (!found) {
      int64_t blocks = (searchLength - tail + kBlockSize - 1) / kBlockSize;
      for (int64_t i = 1; i <= blocks && !found; ++i) {
        r.blockStart -= kBlockSize;
        if (r.blockStart < 0) break;
        SeekArchive(r.blockStart);
        int got = ReadSpanning(buf, kBlockSize);
        if (got < kBlockSize) break;
        for (int64_t p = kBlockSize - 1; p >= 0; --p) {
          if (Matches(buf + p, kEndSignature)) {
            StopAt(p, got);
            found = true;
            break;
          }
        }
        if (!found) SaveSpill(buf);
      }
    }
    if (!found) return ZR_ERR;
  }
  r.endRecordPosition = r.blockStart + (r.readPointer - buf);

  unsigned char record[kEndRecordSize];
  // The whole record must be there: bytes the file does not hold are never
  // taken from what the buffer held before.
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
  const int64_t length = r.archiveLength;
  const int64_t tail = length % kBlockSize;
  bool found = false;
  auto scan = [&](int64_t from, int got) {
    for (int64_t p = from; p >= 0; --p) {
      if (buf[p] == 0x50 && Matches(buf + p, signature)) {
        StopAt(p, got);
        return true;
      }
    }
    return false;
  };
  // Until something is found the buffer holds no block the input may use.
  r.readPointer = buf;
  r.available = 0;
  if (tail > recordLength) {
    SeekArchive(length - tail);
    r.blockStart = ArchivePosition();
    int got = ReadArchive(buf, static_cast<uint32_t>(tail));
    if (got >= tail) {
      found = scan(tail - (recordLength + 4), got);
      if (!found) SaveSpill(buf);
    } else {
      r.blockStart = length - tail;
    }
  } else {
    r.blockStart = length - tail;
  }
  if (!found) {
    int64_t blocks = (searchLength - tail + kBlockSize - 1) / kBlockSize;
    for (int64_t i = 1; i <= blocks && r.blockStart >= kBlockSize; ++i) {
      r.blockStart -= kBlockSize;
      SeekArchive(r.blockStart);
      int got = ReadArchive(buf, kBlockSize);
      if (got < kBlockSize) break;
      found = scan(kBlockSize - 1, got);
      if (found) break;
      SaveSpill(buf);
    }
  }
  if (!found) {
    r.blockStart = -1;
    r.readPointer = buf;
    r.available = 0;
    return 2;
  }
  return 0;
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
