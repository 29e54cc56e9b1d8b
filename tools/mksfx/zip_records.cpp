// ZIP records, field by field.
#include "mksfx/zip_records.h"

#include <algorithm>
#include <vector>

namespace mksfx {
namespace {

// Turns member and directory values into ZIP records by appending little-endian fields to a byte
// buffer. The headers and the end record put all ones in a field whose value does not fit, and the
// true value goes into a ZIP64 block or the ZIP64 end record. The same limit tests decide both, so
// a marked field and its 64-bit value stay in step. The rest makes the DOS and NTFS forms of a
// member's time.
constexpr int64_t kUnixEpochFileTime = 116444736000000000LL;

void PutBytes(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void PutText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

constexpr uint16_t kZip64Version = 45;

bool Over32(uint64_t value) { return value > kLargest32; }
bool Over16(uint64_t value) { return value > kLargest16; }
uint64_t Field32(uint64_t value) { return Over32(value) ? 0xFFFFFFFFu : value; }
uint32_t Field16(uint64_t value) { return Over16(value) ? 0xFFFFu : static_cast<uint32_t>(value); }

// The ZIP64 extra block with the given values, in the order the format
// fixes: plain size, packed size, local header offset, disk.
Bytes Zip64Block(const std::vector<uint64_t>& eights, bool withDisk, uint32_t disk) {
  Bytes out;
  PutU16(out, 0x0001);
  // The size leaves out the block's own four-byte head: two sizes give 16, one offset with a disk
  // gives 12.
  PutU16(out, static_cast<uint32_t>(eights.size() * 8 + (withDisk ? 4 : 0)));
  for (uint64_t value : eights) PutU64(out, value);
  if (withDisk) PutU32(out, disk);
  return out;
}


}  // namespace

void PutU16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

// Keeps only the low 32 bits, so 64-bit sizes and offsets must pass Field32 or a ZIP64 test first.
void PutU32(Bytes& out, uint64_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void PutU64(Bytes& out, uint64_t value) {
  PutU32(out, value & 0xFFFFFFFFu);
  PutU32(out, value >> 32);
}

uint16_t GetU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const unsigned char* p) {
  // The cast matters for a top byte of 0x80 or more, which would not fit a signed int after the
  // shift.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool LocalNeedsZip64(const MemberRecord& m) { return Over32(m.compressedSize) || Over32(m.uncompressedSize); }

Bytes LocalHeader(const MemberRecord& m) {
  const bool zip64 = LocalNeedsZip64(m);
  Bytes extra;
  // Plain size comes first here, though the header's own fields have the packed size first.
  if (zip64) extra = Zip64Block({m.uncompressedSize, m.compressedSize}, false, 0);
  PutBytes(extra, m.extra);
  Bytes out;
  PutU32(out, 0x04034B50);
  // max raises 20 to 45 but leaves a higher need, such as the 51 of an AES member, alone.
  PutU16(out, zip64 ? std::max(m.versionNeeded, kZip64Version) : m.versionNeeded);
  PutU16(out, m.flags);
  PutU16(out, m.method);
  PutU16(out, m.dosTime);
  PutU16(out, m.dosDate);
  PutU32(out, m.crc);
  // The block holds both sizes, so both fields point to it: a reader takes
  // the block's values in order for the fields that hold all ones.
  PutU32(out, zip64 ? 0xFFFFFFFFu : m.compressedSize);
  PutU32(out, zip64 ? 0xFFFFFFFFu : m.uncompressedSize);
  PutU16(out, static_cast<uint32_t>(m.name.size()));
  PutU16(out, static_cast<uint32_t>(extra.size()));
  PutText(out, m.name);
  PutBytes(out, extra);
  return out;
}

Bytes CentralHeader(const MemberRecord& m) {
  std::vector<uint64_t> eights;
  // Unlike the local header, only values that do not fit go in. A reader matches them to the
  // all-ones fields by order, so these three tests must keep their order and agree with Field32
  // below.
  if (Over32(m.uncompressedSize)) eights.push_back(m.uncompressedSize);
  if (Over32(m.compressedSize)) eights.push_back(m.compressedSize);
  if (Over32(m.localOffset)) eights.push_back(m.localOffset);
  const bool zip64 = !eights.empty() || Over16(m.disk);
  Bytes extra;
  if (zip64) extra = Zip64Block(eights, Over16(m.disk), m.disk);
  // A copied member's central extra field can differ from its local one, so it has a field of its
  // own.
  PutBytes(extra, m.copied ? m.centralExtra : m.extra);
  Bytes out;
  PutU32(out, 0x02014B50);
  PutU16(out, zip64 ? std::max(m.madeBy, kZip64Version) : m.madeBy);
  PutU16(out, zip64 ? std::max(m.versionNeeded, kZip64Version) : m.versionNeeded);
  PutU16(out, m.flags);
  PutU16(out, m.method);
  PutU16(out, m.dosTime);
  PutU16(out, m.dosDate);
  PutU32(out, m.crc);
  PutU32(out, Field32(m.compressedSize));
  PutU32(out, Field32(m.uncompressedSize));
  PutU16(out, static_cast<uint32_t>(m.name.size()));
  PutU16(out, static_cast<uint32_t>(extra.size()));
  PutU16(out, static_cast<uint32_t>(m.comment.size()));
  PutU16(out, Field16(m.disk));
  PutU16(out, m.internalAttributes);
  PutU32(out, m.externalAttributes);
  PutU32(out, Field32(m.localOffset));
  PutText(out, m.name);
  PutBytes(out, extra);
  PutBytes(out, m.comment);
  return out;
}

bool EndNeedsZip64(const EndValues& v) {
  return Over16(v.thisDisk) || Over16(v.directoryDisk) || Over16(v.entriesHere) || Over16(v.entries) ||
         Over32(v.directorySize) || Over32(v.directoryOffset);
}

Bytes EndRecord(const EndValues& v, const Bytes& comment) {
  Bytes out;
  PutU32(out, 0x06054B50);
  PutU16(out, Field16(v.thisDisk));
  PutU16(out, Field16(v.directoryDisk));
  PutU16(out, Field16(v.entriesHere));
  PutU16(out, Field16(v.entries));
  PutU32(out, Field32(v.directorySize));
  PutU32(out, Field32(v.directoryOffset));
  PutU16(out, static_cast<uint32_t>(comment.size()));
  PutBytes(out, comment);
  return out;
}

Bytes Zip64EndRecord(const EndValues& v) {
  Bytes out;
  PutU32(out, 0x06064B50);
  // 44 is the 56 bytes of the record less the signature and this field. With the 20-byte locator
  // that makes kZip64EndBytes, which the writer counts on before the records exist, so a change in
  // size must be made there too.
  PutU64(out, 44);  // the record's size after this field
  PutU16(out, kZip64Version);
  PutU16(out, kZip64Version);
  PutU32(out, v.thisDisk);
  PutU32(out, v.directoryDisk);
  // The true values go in here, including those that also fit the plain end record.
  PutU64(out, v.entriesHere);
  PutU64(out, v.entries);
  PutU64(out, v.directorySize);
  PutU64(out, v.directoryOffset);
  return out;
}

// totalDisks is a count while recordDisk starts at 0, so an archive in one file passes 0 and 1.
Bytes Zip64Locator(uint32_t recordDisk, uint64_t recordOffset, uint32_t totalDisks) {
  Bytes out;
  PutU32(out, 0x07064B50);
  PutU32(out, recordDisk);
  PutU64(out, recordOffset);
  PutU32(out, totalDisks);
  return out;
}

DosStamp ToDosStamp(const LocalParts& t) {
  if (t.year < 1980) return {0, (1 << 5) | 1};
  // The year has seven bits, 1980 + 127 = 2107, and seconds are stored halved, so 29 means 58.
  if (t.year > 2107) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
  DosStamp stamp;
  // 13:45:31 becomes 26624 + 1440 + 15 = 28079; the odd second is lost.
  stamp.time = static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  stamp.date = static_cast<uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
  return stamp;
}

Bytes NtfsTimesBlock(int64_t unixSeconds) {
  // NTFS counts steps of 100 nanoseconds from 1601, ten million a second; the constant is the
  // distance to 1970, so Unix time 0 gives exactly that constant.
  const uint64_t fileTime = static_cast<uint64_t>(unixSeconds * 10000000 + kUnixEpochFileTime);
  Bytes out;
  PutU16(out, 0x000A);
  // 4 reserved bytes, 2 for the tag, 2 for its size and 24 for the times make 32.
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
