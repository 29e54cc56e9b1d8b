// Central and local header records. A record of which only part exists
// before the end of the data counts as cut short: its missing bytes are never
// taken from whatever the buffer held before.
#include <cstdint>
#include <cstring>

#include "formats/zip/extra_fields.h"
#include "formats/zip/member_names.h"
#include "formats/zip/zip_fields.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"
#include "platform/crc32.h"
#include "platform/paths.h"

namespace {

// The member bytes left to read for a compressed size. A ZIP64 size may be
// anything; one beyond the largest file position runs to the archive's end,
// as any size too large does, and the count stays far from overflowing.
int64_t RemainingFor(uint64_t compressedSize) {
  return compressedSize > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                           : static_cast<int64_t>(compressedSize);
}

}  // namespace

ZipStatus ZipReader::ReadCentralHeader() {
  unsigned char b[42];
  if (input.ReadBytes(b, 42) < 42) return ZR_EOF;
  CentralHeader& c = central;
  c.madeByVersion = b[0];
  c.madeByHost = b[1];
  c.neededVersion = b[2];
  c.neededHost = b[3];
  c.flags = Get16(b + 4);
  c.method = Get16(b + 6);
  c.dosTime = Get16(b + 8);
  c.dosDate = Get16(b + 10);
  c.crc = Get32(b + 12);
  c.compressedSize = Get32(b + 16);
  c.uncompressedSize = Get32(b + 20);
  c.nameLength = Get16(b + 24);
  c.extraLength = Get16(b + 26);
  c.commentLength = Get16(b + 28);
  c.diskStart = Get16(b + 30);
  c.internalAttributes = Get16(b + 32);
  c.externalAttributes = Get32(b + 34);
  c.localHeaderOffset = Get32(b + 38);
  if (c.compressedSize == 0xFFFFFFFFu || c.uncompressedSize == 0xFFFFFFFFu) zip64Seen = true;
  if (currentEntry) {
    currentEntry->host = c.madeByHost < 18 ? c.madeByHost : 18;
    currentEntry->diskStart = c.diskStart;
  }
  return ZR_OK;
}

ZipStatus ZipReader::ReadLocalHeader() {
  unsigned char b[26];
  if (input.ReadBytes(b, 26) < 26) return ZR_EOF;
  LocalHeader& l = local;
  l.flags = Get16(b + 2);
  l.method = Get16(b + 4);
  l.dosTime = Get16(b + 6);
  l.dosDate = Get16(b + 8);
  l.crc = Get32(b + 10);
  l.compressedSize = Get32(b + 14);
  l.uncompressedSize = Get32(b + 18);
  l.nameLength = Get16(b + 22);
  l.extraLength = Get16(b + 24);
  if ((l.flags & 0x0008) && currentEntry) {
    l.crc = currentEntry->crc;
    l.compressedSize = static_cast<uint64_t>(currentEntry->compressedSize);
    l.uncompressedSize = static_cast<uint64_t>(currentEntry->uncompressedSize);
  }
  input.SetMemberRemaining(RemainingFor(l.compressedSize));
  memberSize = l.uncompressedSize;
  return ZR_OK;
}

ExtraView ZipReader::CurrentExtra(unsigned headerExtraLength) const {
  if (headerExtraLength == 0 || extraLength == 0) return {nullptr, 0};
  return {extraBuffer, extraLength};
}

void ZipReader::ApplyCentralZip64(ExtraView extra) {
  CentralHeader& c = central;
  Zip64Values v = {c.uncompressedSize, c.compressedSize, c.localHeaderOffset, c.diskStart};
  if (!ApplyZip64Extra(extra.bytes, extra.length, false, v)) return;
  zip64Seen = true;
  c.uncompressedSize = v.uncompressedSize;
  c.compressedSize = v.compressedSize;
  c.localHeaderOffset = v.localHeaderOffset;
  c.diskStart = static_cast<uint16_t>(v.diskStart);
  if (currentEntry) currentEntry->diskStart = c.diskStart;
}

void ZipReader::ApplyLocalZip64(ExtraView extra) {
  LocalHeader& l = local;
  Zip64Values v = {l.uncompressedSize, l.compressedSize, 0, 0};
  if (!ApplyZip64Extra(extra.bytes, extra.length, true, v)) return;
  zip64Seen = true;
  if (v.uncompressedSize != l.uncompressedSize) {
    l.uncompressedSize = v.uncompressedSize;
    memberSize = v.uncompressedSize;
  }
  if (v.compressedSize != l.compressedSize) {
    l.compressedSize = v.compressedSize;
    input.SetMemberRemaining(RemainingFor(v.compressedSize));
  }
}

void ZipReader::ApplyAesToMethod(ExtraView extra, unsigned short& method) {
  AesInfo info = {false, aesVersion1, 0};
  uint16_t m = method;
  ApplyAesExtra(extra.bytes, extra.length, m, info);
  method = m;
  aesMember = info.aesMember;
  aesVersion1 = info.aesVersion1;
  aesStrength = info.strength;
}

void ZipReader::ApplyLocalAes(ExtraView extra) { ApplyAesToMethod(extra, local.method); }

ZipStatus ZipReader::ReadHeaderField(uint16_t length, int kind, uint16_t* flags, int host) {
  // A field that is not there leaves no name or extra field of an earlier
  // header behind.
  if (kind == FIELD_NAME) memberName[0] = 0;
  if (kind == FIELD_EXTRA) extraLength = 0;
  if (length == 0) return ZR_OK;
  if (kind == FIELD_SKIP) return input.SkipBytes(length) ? ZR_OK : ZR_EOF;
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
    if (input.ReadBytes(raw, want) < want) return ZR_EOF;
    nameCrc = ~UpdateCrc32(0xFFFFFFFFu, raw, static_cast<size_t>(want));
    nameHasNul = std::memchr(raw, 0, static_cast<size_t>(want)) != nullptr;
    raw[want] = 0;
    DecodeMemberName(raw, flags, host);
    CopyWithBackslashes(memberName, memberName, kNameChars);
    if (rest > 0 && !input.SkipBytes(rest)) return ZR_EOF;
    return result;
  }
  if (kind == FIELD_EXTRA) {
    if (input.ReadBytes(extraBuffer, length) < length) return ZR_EOF;
    extraLength = length;
    return ZR_OK;
  }
  return ZR_OK;
}
