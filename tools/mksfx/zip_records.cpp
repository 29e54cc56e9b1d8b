// ZIP records, field by field.
#include "mksfx/zip_records.h"

namespace mksfx {
namespace {

constexpr int64_t kUnixEpochFileTime = 116444736000000000LL;

void PutBytes(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void PutText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
void PutU64(Bytes& out, uint64_t value) {
  PutU32(out, value & 0xFFFFFFFFu);
  PutU32(out, value >> 32);
}

}  // namespace

void PutU16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

void PutU32(Bytes& out, uint64_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

uint16_t GetU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

Bytes LocalHeader(const MemberRecord& m) {
  Bytes out;
  PutU32(out, 0x04034B50);
  PutU16(out, m.versionNeeded);
  PutU16(out, m.flags);
  PutU16(out, m.method);
  PutU16(out, m.dosTime);
  PutU16(out, m.dosDate);
  PutU32(out, m.crc);
  PutU32(out, m.compressedSize);
  PutU32(out, m.uncompressedSize);
  PutU16(out, static_cast<uint32_t>(m.name.size()));
  PutU16(out, static_cast<uint32_t>(m.extra.size()));
  PutText(out, m.name);
  PutBytes(out, m.extra);
  return out;
}

Bytes CentralHeader(const MemberRecord& m) {
  const Bytes& extra = m.copied ? m.centralExtra : m.extra;
  Bytes out;
  PutU32(out, 0x02014B50);
  PutU16(out, m.madeBy);
  PutU16(out, m.versionNeeded);
  PutU16(out, m.flags);
  PutU16(out, m.method);
  PutU16(out, m.dosTime);
  PutU16(out, m.dosDate);
  PutU32(out, m.crc);
  PutU32(out, m.compressedSize);
  PutU32(out, m.uncompressedSize);
  PutU16(out, static_cast<uint32_t>(m.name.size()));
  PutU16(out, static_cast<uint32_t>(extra.size()));
  PutU16(out, static_cast<uint32_t>(m.comment.size()));
  PutU16(out, m.disk);
  PutU16(out, m.internalAttributes);
  PutU32(out, m.externalAttributes);
  PutU32(out, m.localOffset);
  PutText(out, m.name);
  PutBytes(out, extra);
  PutBytes(out, m.comment);
  return out;
}

Bytes EndRecord(const EndValues& v, const Bytes& comment) {
  Bytes out;
  PutU32(out, 0x06054B50);
  PutU16(out, v.thisDisk);
  PutU16(out, v.directoryDisk);
  PutU16(out, static_cast<uint32_t>(v.entriesHere));
  PutU16(out, static_cast<uint32_t>(v.entries));
  PutU32(out, v.directorySize);
  PutU32(out, v.directoryOffset);
  PutU16(out, static_cast<uint32_t>(comment.size()));
  PutBytes(out, comment);
  return out;
}

DosStamp ToDosStamp(const LocalParts& t) {
  if (t.year < 1980) return {0, (1 << 5) | 1};
  if (t.year > 2107) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
  DosStamp stamp;
  stamp.time = static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  stamp.date = static_cast<uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
  return stamp;
}

Bytes NtfsTimesBlock(int64_t unixSeconds) {
  const uint64_t fileTime = static_cast<uint64_t>(unixSeconds * 10000000 + kUnixEpochFileTime);
  Bytes out;
  PutU16(out, 0x000A);
  PutU16(out, 32);
  PutU32(out, 0);   // reserved
  PutU16(out, 1);   // attribute tag 1: the three times
  PutU16(out, 24);
  PutU64(out, fileTime);  // modified
  PutU64(out, fileTime);  // accessed
  PutU64(out, fileTime);  // created
  return out;
}

}  // namespace mksfx
