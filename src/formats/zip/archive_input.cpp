// The buffered archive input: one block of the archive file, a read pointer
// and a count. Header readers copy runs of bytes out of it; member data is
// handed out through NextByte and spans, which refill, cross volumes and
// stop at the member's end.
#include <cstring>

#include "formats/zip/member_names.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"
#include "platform/crc32.h"
#include "platform/paths.h"

int64_t ZipReader::ArchivePosition() {
  const int64_t position = archiveFile ? archiveFile->Position() : -1;
  if (position < 0) events.ArchiveUnreadable(MessageKind::Seek, archivePath);
  return position;
}

void ZipReader::SeekArchive(int64_t position) {
  if (!archiveFile || !archiveFile->Seek(position)) events.ArchiveUnreadable(MessageKind::Seek, archivePath);
}

int ZipReader::ReadArchive(void* destination, uint32_t count) {
  if (!archiveFile) return 0;
  const int64_t got = archiveFile->Read(destination, count);
  if (got < 0) events.ArchiveUnreadable(MessageKind::Read, archivePath);
  return static_cast<int>(got);
}

ZipStatus ZipReader::SeekToOffset(int64_t offset) {
  int64_t request;
  if (__builtin_add_overflow(offset, Adjustment(), &request) || request < 0) return ZR_BADERR;
  if (!archiveFile) return ZR_EOF;
  int64_t within = request % kBlockSize;
  int64_t block = request - within;
  if (block == blockStart) {
    available += (readPointer - blockBuffer) - within;
    readPointer = blockBuffer + within;
    return ZR_OK;
  }
  SeekArchive(block);
  blockStart = ArchivePosition();
  int got = ReadArchive(blockBuffer, kBlockSize);
  available = got;
  readPointer = blockBuffer;
  if (got <= 0) {
    available = 0;
    return ZR_EOF;
  }
  readPointer = blockBuffer + within;
  available -= within;
  return ZR_OK;
}

int32_t ZipReader::ReadBytes(void* destination, int32_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  int32_t copied = 0;
  while (copied < count) {
    if (available <= 0) {
      int n = ReadSpanning(blockBuffer, kBlockSize);
      if (n <= 0) {
        available = 0;
        return copied;
      }
      available = n;
      readPointer = blockBuffer;
      blockStart += kBlockSize;
    }
    int64_t step = count - copied;
    if (step > available) step = available;
    std::memcpy(out + copied, readPointer, static_cast<size_t>(step));
    readPointer += step;
    available -= step;
    copied += static_cast<int32_t>(step);
  }
  return count;
}

bool ZipReader::SkipBytes(int32_t count) {
  // Read rather than seek: the bytes may run on into the next volume.
  unsigned char scratch[512];
  while (count > 0) {
    const int32_t step = count < 512 ? count : 512;
    if (ReadBytes(scratch, step) < step) return false;
    count -= step;
  }
  return true;
}

int ZipReader::NextByteRefill() {
  if (memberRemaining <= 0) {
    memberRemaining -= 1;
    available = 0;
    return -1;
  }
  int n = ReadSpanning(blockBuffer, kBlockSize);
  available = n > 0 ? n : 0;
  if (n <= 0) return -1;
  blockStart += kBlockSize;
  readPointer = blockBuffer;
  ClampToMember();
  if (available <= 0) return -1;  // a clamp that left nothing: the member has ended
  available -= 1;
  return *readPointer++;
}

ZipStatus ZipReader::ReadHeaderField(uint16_t length, int kind, uint16_t* flags, int host) {
  // A field that is not there leaves no name or extra field of an earlier
  // header behind.
  if (kind == FIELD_NAME) memberName[0] = 0;
  if (kind == FIELD_EXTRA) extraLength = 0;
  if (length == 0) return ZR_OK;
  if (kind == FIELD_SKIP) return SkipBytes(length) ? ZR_OK : ZR_EOF;
  if (kind == FIELD_NAME) {
    int rest = 0;
    ZipStatus result = ZR_OK;
    int want = length;
    if (length >= kNameChars) {
      rest = length - (kNameChars - 1);
      want = kNameChars - 1;
      result = ZR_WARN;
    }
    nameCrc = 0;
    nameHasNul = false;
    char raw[kNameChars];
    // A name cut short by the end of the data is never taken from whatever
    // the buffer held before: it counts as a record cut short.
    if (ReadBytes(raw, want) < want) return ZR_EOF;
    nameCrc = ~UpdateCrc32(0xFFFFFFFFu, raw, static_cast<size_t>(want));
    nameHasNul = std::memchr(raw, 0, static_cast<size_t>(want)) != nullptr;
    raw[want] = 0;
    DecodeMemberName(raw, flags, host);
    CopyWithBackslashes(memberName, memberName, kNameChars);
    if (rest > 0 && !SkipBytes(rest)) return ZR_EOF;
    return result;
  }
  if (kind == FIELD_EXTRA) {
    if (ReadBytes(extraBuffer, length) < length) return ZR_EOF;
    extraLength = length;
    return ZR_OK;
  }
  return ZR_OK;
}
