// The buffered archive input: one block of the archive file, a read pointer
// and a count. Header readers copy runs of bytes out of it; member data is
// handed out byte by byte through NextByte, which refills, crosses volumes,
// clamps to the member and decrypts only once per block.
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

int64_t ZipReader::CurrentArchiveOffset() const {
  const ZipReader& r = *this;
  return r.blockStart + (r.readPointer - r.blockBuffer) - r.Adjustment();
}

ZipStatus ZipReader::SeekToOffset(int64_t offset) {
  ZipReader& r = *this;
  int64_t request;
  if (__builtin_add_overflow(offset, r.Adjustment(), &request) || request < 0) return ZR_BADERR;
  if (!archiveFile) return ZR_EOF;
  int64_t within = request % kBlockSize;
  int64_t block = request - within;
  if (block == r.blockStart) {
    r.available += (r.readPointer - r.blockBuffer) - within;
    r.readPointer = r.blockBuffer + within;
    return ZR_OK;
  }
  SeekArchive(block);
  r.blockStart = ArchivePosition();
  int got = ReadArchive(r.blockBuffer, kBlockSize);
  r.available = got;
  r.readPointer = r.blockBuffer;
  if (got <= 0) {
    r.available = 0;
    return ZR_EOF;
  }
  r.readPointer = r.blockBuffer + within;
  r.available -= within;
  return ZR_OK;
}

int32_t ZipReader::ReadBytes(void* destination, int32_t count) {
  ZipReader& r = *this;
  auto* out = static_cast<unsigned char*>(destination);
  int32_t copied = 0;
  while (copied < count) {
    if (r.available <= 0) {
      int n = ReadSpanning(r.blockBuffer, kBlockSize);
      if (n <= 0) {
        r.available = 0;
        return copied;
      }
      r.available = n;
      r.readPointer = r.blockBuffer;
      r.blockStart += kBlockSize;
    }
    int64_t step = count - copied;
    if (step > r.available) step = r.available;
    std::memcpy(out + copied, r.readPointer, static_cast<size_t>(step));
    r.readPointer += step;
    r.available -= step;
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
  ZipReader& r = *this;
  if (r.memberRemaining <= 0) {
    r.memberRemaining -= 1;
    r.available = 0;
    return -1;
  }
  int n = ReadSpanning(r.blockBuffer, kBlockSize);
  r.available = n > 0 ? n : 0;
  if (n <= 0) return -1;
  r.blockStart += kBlockSize;
  r.readPointer = r.blockBuffer;
  ClampToMember();
  if (r.decryptor && r.currentEntry && (r.currentEntry->bits & MEMBER_ENCRYPTED) &&
      r.available > 0)
    r.decryptor->DecryptBlock(r.readPointer, r.available);
  if (r.available <= 0) return -1;  // a clamp that left nothing: the member has ended
  r.available -= 1;
  return *r.readPointer++;
}

void ZipReader::ClampToMember() {
  ZipReader& r = *this;
  int64_t visible = static_cast<int32_t>(r.available);
  if (visible > r.memberRemaining) {
    int64_t keep = r.memberRemaining > 0 ? r.memberRemaining : 0;
    r.deferredCount = r.available - keep;
    r.deferredPointer = r.readPointer + keep;
    r.available = keep;
    r.memberRemaining -= keep;
  } else {
    r.deferredCount = 0;
    r.memberRemaining -= r.available;
  }
}

void ZipReader::ReleaseMemberClamp() {
  ZipReader& r = *this;
  if (r.available > 0) r.memberRemaining += r.available;
  if (r.deferredCount > 0) {
    int64_t rest = static_cast<int32_t>(static_cast<uint32_t>(r.memberRemaining));
    // Reads past the member's end (each -1) take nothing from the buffer, so
    // they must not move the pointer past bytes that follow the member.
    if (rest < 0) rest = 0;
    r.available = r.deferredCount + rest;
    r.readPointer = r.deferredPointer - rest;
    r.deferredCount = 0;
  } else if (r.available < 0) {
    r.available = 0;
  }
}

ZipStatus ZipReader::ReadHeaderField(uint16_t length, int kind, uint16_t* flags, int host) {
  ZipReader& r = *this;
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
    r.nameCrc = 0;
    r.nameHasNul = false;
    char raw[kNameChars];
    // A name cut short by the end of the data is never taken from whatever
    // the buffer held before: it counts as a record cut short.
    if (ReadBytes(raw, want) < want) return ZR_EOF;
    r.nameCrc = ~UpdateCrc32(0xFFFFFFFFu, raw, static_cast<size_t>(want));
    r.nameHasNul = std::memchr(raw, 0, static_cast<size_t>(want)) != nullptr;
    raw[want] = 0;
    DecodeMemberName(raw, flags, host);
    CopyWithBackslashes(r.memberName, r.memberName, kNameChars);
    if (rest > 0 && !SkipBytes(rest)) return ZR_EOF;
    return result;
  }
  if (kind == FIELD_EXTRA) {
    r.extraLength = 0;
    if (ReadBytes(r.extraBuffer, length) < length) return ZR_EOF;
    r.extraLength = length;
    return ZR_OK;
  }
  return ZR_OK;
}
