// Central and local header records. A record of which only part exists
// before the end of the data counts as cut short: its missing bytes are never
// taken from whatever the buffer held before.
#include <cstdint>

#include "formats/zip/extra_fields.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"

namespace {

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The member bytes left to read for a compressed size. A ZIP64 size may be
// anything; one beyond the largest file position runs to the archive's end,
// as any size too large does, and the count stays far from overflowing.
int64_t RemainingFor(uint64_t compressedSize) {
  return compressedSize > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                           : static_cast<int64_t>(compressedSize);
}

}  // namespace

ZipStatus ZipReader::ReadCentralHeader() {
  ZipReader& r = *this;
  unsigned char b[42];
  if (ReadBytes(b, 42) < 42) return ZR_EOF;
  CentralHeader& c = r.central;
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
  if (c.compressedSize == 0xFFFFFFFFu || c.uncompressedSize == 0xFFFFFFFFu) r.zip64Seen = true;
  if (r.currentEntry) {
    r.currentEntry->host = c.madeByHost < 18 ? c.madeByHost : 18;
    r.currentEntry->diskStart = c.diskStart;
  }
  return ZR_OK;
}

ZipStatus ZipReader::ReadLocalHeader() {
  ZipReader& r = *this;
  unsigned char b[26];
  if (ReadBytes(b, 26) < 26) return ZR_EOF;
  LocalHeader& l = r.local;
  l.flags = Get16(b + 2);
  l.method = Get16(b + 4);
  l.dosTime = Get16(b + 6);
  l.dosDate = Get16(b + 8);
  l.crc = Get32(b + 10);
  l.compressedSize = Get32(b + 14);
  l.uncompressedSize = Get32(b + 18);
  l.nameLength = Get16(b + 22);
  l.extraLength = Get16(b + 24);
  if ((l.flags & 0x0008) && r.currentEntry) {
    l.crc = r.currentEntry->crc;
    l.compressedSize = static_cast<uint64_t>(r.currentEntry->compressedSize);
    l.uncompressedSize = static_cast<uint64_t>(r.currentEntry->uncompressedSize);
  }
  r.memberRemaining = RemainingFor(l.compressedSize);
  r.memberSize = l.uncompressedSize;
  return ZR_OK;
}

ExtraView ZipReader::CurrentExtra(unsigned headerExtraLength) const {
  const ZipReader& r = *this;
  if (headerExtraLength == 0 || r.extraLength == 0) return {nullptr, 0};
  return {r.extraBuffer, r.extraLength};
}

void ZipReader::ApplyCentralZip64(ExtraView extra) {
  ZipReader& r = *this;
  CentralHeader& c = r.central;
  Zip64Values v = {c.uncompressedSize, c.compressedSize, c.localHeaderOffset, c.diskStart};
  if (!ApplyZip64Extra(extra.bytes, extra.length, false, v)) return;
  r.zip64Seen = true;
  c.uncompressedSize = v.uncompressedSize;
  c.compressedSize = v.compressedSize;
  c.localHeaderOffset = v.localHeaderOffset;
  c.diskStart = static_cast<uint16_t>(v.diskStart);
  if (r.currentEntry) r.currentEntry->diskStart = c.diskStart;
}

void ZipReader::ApplyLocalZip64(ExtraView extra) {
  ZipReader& r = *this;
  LocalHeader& l = r.local;
  Zip64Values v = {l.uncompressedSize, l.compressedSize, 0, 0};
  if (!ApplyZip64Extra(extra.bytes, extra.length, true, v)) return;
  r.zip64Seen = true;
  if (v.uncompressedSize != l.uncompressedSize) {
    l.uncompressedSize = v.uncompressedSize;
    r.memberSize = v.uncompressedSize;
  }
  if (v.compressedSize != l.compressedSize) {
    l.compressedSize = v.compressedSize;
    r.memberRemaining = RemainingFor(v.compressedSize);
  }
}

void ZipReader::ApplyAesToMethod(ExtraView extra, unsigned short& method) {
  ZipReader& r = *this;
  AesInfo info = {false, r.aesVersion1, 0};
  uint16_t m = method;
  ApplyAesExtra(extra.bytes, extra.length, m, info);
  method = m;
  r.aesMember = info.aesMember;
  r.aesVersion1 = info.aesVersion1;
  r.aesStrength = info.strength;
}
