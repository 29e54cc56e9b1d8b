// Reaching a member and reading its bytes: the local header found from the
// central offset (with the offset adjustment guessed again where the first
// member is not where it should be), and the member's data bounded to its
// compressed size, with a trailer (an AES authentication code) held back.
#include <cstdint>
#include <cstring>

#include "formats/zip/zip_fields.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"

void ZipReader::BeginMember(MemberEntry& entry) {
  currentEntry = &entry;
  volumeFailed = false;
  trailerRemaining = 0;
}

LocalSeek ZipReader::SeekLocalHeader(const MemberEntry& entry, bool firstMember) {
  LocalSeek result = {false, ZR_OK, 0, false};
  auto fail = [&](ZipStatus status) {
    result.damageReports += 1;
    result.status = CombineStatus(result.status, status);
    return result;
  };
  adjustmentGuessed = false;
  if (!archiveFile) return result;  // a missing volume, already reported
  int64_t request;
  // A ZIP64 offset may be anything: one that overflows is out of range too.
  if (__builtin_add_overflow(Adjustment(), entry.localHeaderOffset, &request)) request = -1;
  if (request < 0) {
    if (!firstMember || Adjustment() == 0) return fail(ZR_BADERR);
    result.damageReports += 1;
    savedAdjustment = offsetAdjustment;
    offsetAdjustment = 0;
    adjustmentGuessed = true;
    result.status = ZR_ERR;
    request = entry.localHeaderOffset;
    if (request < 0) return fail(ZR_BADERR);
  }
  // A header beyond the end of its volume: the volume is cut short.
  if (multiVolume) {
    const int64_t length = archiveFile->Length();
    if (length >= 0 && request >= length) {
      volumeFailed = true;
      result.volumeCutShort = true;
      result.status = CombineStatus(result.status, ZR_ERR);
      return result;
    }
  }
  const int64_t within = request % kBlockSize;
  const int64_t block = request - within;
  if (block == blockStart && !multiVolume) {
    available += (readPointer - blockBuffer) - within;
    readPointer = blockBuffer + within;
  } else {
    SeekArchive(block);
    blockStart = ArchivePosition();
    const int got = ReadSpanning(blockBuffer, kBlockSize);
    if (got <= within) {
      available = 0;
      return fail(ZR_BADERR);
    }
    readPointer = blockBuffer + within;
    available = got - within;
  }
  unsigned char signature[4];
  if (ReadBytes(signature, 4) < 4) return fail(ZR_BADERR);
  if (HasSignature(signature, kLocalSignature)) {
    result.found = true;
    return result;
  }

  fail(ZR_ERR);
  if (multiVolume) return result;
  if (firstMember && offsetAdjustment != 0) {
    savedAdjustment = offsetAdjustment;
    offsetAdjustment = 0;
  } else if (offsetAdjustment == 0 && savedAdjustment != 0) {
    offsetAdjustment = savedAdjustment;
  } else {
    return result;
  }
  adjustmentGuessed = true;
  if (SeekToOffset(entry.localHeaderOffset) != ZR_OK || ReadBytes(signature, 4) < 4 ||
      !HasSignature(signature, kLocalSignature))
    return fail(ZR_BADERR);
  result.found = true;
  return result;
}

bool ZipReader::LocalNameFits(const MemberEntry& entry) {
  if (!adjustmentGuessed || nameCrc == entry.nameCrc) return true;
  if (savedAdjustment != 0) offsetAdjustment = savedAdjustment;
  return false;
}

void ZipReader::UseCentralValues(const MemberEntry& entry) {
  local.crc = entry.crc;
  memberSize = static_cast<uint64_t>(entry.uncompressedSize);
  memberRemaining = entry.compressedSize;
}

namespace {

// Up to count bytes through NextByte; how many there were.
size_t TakeBytes(ZipReader& reader, unsigned char* bytes, size_t count) {
  size_t got = 0;
  for (; got < count; ++got) {
    const int byte = reader.NextByte();
    if (byte < 0) break;
    bytes[got] = static_cast<unsigned char>(byte);
  }
  return got;
}

}  // namespace

size_t ZipReader::ReadMemberHead(unsigned char* bytes, size_t count) {
  ClampToMember();
  const size_t got = TakeBytes(*this, bytes, count);
  ReleaseMemberClamp();
  return got;
}

void ZipReader::HoldBackTrailer(int64_t trailerBytes) {
  memberRemaining -= trailerBytes;
  trailerRemaining = trailerBytes;
}

size_t ZipReader::ReadTrailer(unsigned char* bytes, size_t count) {
  // The trailer follows the data; it is read under a clamp of its own,
  // which the member's end releases as it would the data's.
  ReleaseMemberClamp();
  memberRemaining = trailerRemaining;
  trailerRemaining = 0;
  ClampToMember();
  return TakeBytes(*this, bytes, count);
}

void ZipReader::ClampToMember() {
  int64_t visible = static_cast<int32_t>(available);
  if (visible > memberRemaining) {
    int64_t keep = memberRemaining > 0 ? memberRemaining : 0;
    deferredCount = available - keep;
    deferredPointer = readPointer + keep;
    available = keep;
    memberRemaining -= keep;
  } else {
    deferredCount = 0;
    memberRemaining -= available;
  }
}

void ZipReader::ReleaseMemberClamp() {
  if (available > 0) memberRemaining += available;
  if (deferredCount > 0) {
    int64_t rest = static_cast<int32_t>(static_cast<uint32_t>(memberRemaining));
    // Reads past the member's end (each -1) take nothing from the buffer, so
    // they must not move the pointer past bytes that follow the member.
    if (rest < 0) rest = 0;
    available = deferredCount + rest;
    readPointer = deferredPointer - rest;
    deferredCount = 0;
  } else if (available < 0) {
    available = 0;
  }
}
