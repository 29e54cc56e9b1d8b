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
  volumes.SetVolumeFailed(false);
  input.ForgetHeldBack();
}

LocalSeek ZipReader::SeekLocalHeader(const MemberEntry& entry, bool firstMember) {
  LocalSeek result = {false, ZR_OK, 0, false};
  auto fail = [&](ZipStatus status) {
    result.damageReports += 1;
    result.status = CombineStatus(result.status, status);
    return result;
  };
  // Drops the offset adjustment as a guess (LocalNameFits may undo it).
  auto dropAdjustment = [&] {
    savedAdjustment = volumes.OffsetAdjustment();
    volumes.SetOffsetAdjustment(0);
  };
  adjustmentGuessed = false;
  if (!volumes.IsOpen()) return result;  // a missing volume, already recorded
  int64_t request;
  // A ZIP64 offset may be anything: one that overflows is out of range too.
  if (__builtin_add_overflow(volumes.Adjustment(), entry.localHeaderOffset, &request)) request = -1;
  if (request < 0) {
    if (!firstMember || volumes.Adjustment() == 0) return fail(ZR_BADERR);
    result.damageReports += 1;
    dropAdjustment();
    adjustmentGuessed = true;
    result.status = ZR_ERR;
    request = entry.localHeaderOffset;
    if (request < 0) return fail(ZR_BADERR);
  }
  // A header beyond the end of its volume: the volume is cut short.
  if (volumes.IsMultiVolume()) {
    const int64_t length = volumes.Length();
    if (length >= 0 && request >= length) {
      volumes.SetVolumeFailed(true);
      result.volumeCutShort = true;
      result.status = CombineStatus(result.status, ZR_ERR);
      return result;
    }
  }
  if (!input.SeekToHeader(request)) return fail(ZR_BADERR);
  unsigned char signature[4];
  if (input.ReadBytes(signature, 4) < 4) return fail(ZR_BADERR);
  if (HasSignature(signature, kLocalSignature)) {
    result.found = true;
    return result;
  }

  fail(ZR_ERR);
  if (volumes.IsMultiVolume()) return result;
  if (firstMember && volumes.OffsetAdjustment() != 0) {
    dropAdjustment();
  } else if (volumes.OffsetAdjustment() == 0 && savedAdjustment != 0) {
    volumes.SetOffsetAdjustment(savedAdjustment);
  } else {
    return result;
  }
  adjustmentGuessed = true;
  if (SeekToOffset(entry.localHeaderOffset) != ZR_OK || input.ReadBytes(signature, 4) < 4 ||
      !HasSignature(signature, kLocalSignature))
    return fail(ZR_BADERR);
  result.found = true;
  return result;
}

bool ZipReader::LocalNameFits(const MemberEntry& entry) {
  if (!adjustmentGuessed || nameCrc == entry.nameCrc) return true;
  if (savedAdjustment != 0) volumes.SetOffsetAdjustment(savedAdjustment);
  return false;
}

void ZipReader::UseCentralValues(const MemberEntry& entry) {
  local.crc = entry.crc;
  memberSize = static_cast<uint64_t>(entry.uncompressedSize);
  input.SetMemberRemaining(entry.compressedSize);
}

size_t ZipReader::ReadMemberHead(unsigned char* bytes, size_t count) {
  input.Clamp();
  const size_t got = input.Take(bytes, count);
  input.Release();
  return got;
}

ZipStatus ZipReader::SeekToOffset(int64_t offset) {
  int64_t request;
  if (__builtin_add_overflow(offset, volumes.Adjustment(), &request) || request < 0) return ZR_BADERR;
  if (!volumes.IsOpen()) return ZR_EOF;
  return input.SeekTo(request);
}
