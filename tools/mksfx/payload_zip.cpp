// Reading an existing .zip for copying. Only the records are parsed: member
// data is copied byte for byte, so its CRC, compression and encryption stay
// exactly as the archive's maker wrote them.
#include <algorithm>

#include "formats/zip/end_record_search.h"
#include "mksfx/payload.h"
#include "platform/signed_extent.h"

namespace mksfx {
namespace {

constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;

[[noreturn]] void Refuse(const std::string& path, const std::string& why) { throw ToolError(path + ": " + why); }

}  // namespace

std::vector<CopiedMember> ReadZipPayload(const Bytes& zip, const std::string& path) {
  const unsigned char* z = zip.data();
  // A signed self-extracting file: its archive ends where the signature
  // begins, as the stub reads it.
  int64_t content = 0;
  if (FindSignedExtent(ReadFromBytes, const_cast<Bytes*>(&zip), static_cast<int64_t>(zip.size()), &content) ==
      SignedExtent::Changed)
    Refuse(path, "the file was changed after it was signed (its certificate table is not the last thing in it)");
  const size_t n = static_cast<size_t>(content);
  // The archive's end record, chosen as the stub chooses it.
  const size_t window = std::min(n, kEndRecordWindow);
  const int64_t found = ChooseEndRecord(z + n - window, window);
  if (found < 0) Refuse(path, "not a ZIP archive (no end record)");
  const size_t end = n - window + static_cast<size_t>(found);
  if (GetU16(z + end + 4) != 0 || GetU16(z + end + 6) != 0) Refuse(path, "a split archive cannot be copied");
  const uint64_t entries = GetU16(z + end + 10);
  const uint64_t directorySize = GetU32(z + end + 12);
  const uint64_t directoryOffset = GetU32(z + end + 16);
  if (entries == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu)
    Refuse(path, "ZIP64 archives are not copied");
  if (directorySize + directoryOffset > end) Refuse(path, "the central directory is damaged");
  // Data in front of the archive (a self-extracting .zip): offsets may be
  // relative to the archive or to the file; the end record tells which.
  const uint64_t shift = end - directorySize - directoryOffset;

  std::vector<CopiedMember> members;
  size_t at = static_cast<size_t>(end - directorySize);
  for (uint64_t k = 0; k < entries; ++k) {
    if (at + kCentralSize > end || GetU32(z + at) != 0x02014B50) Refuse(path, "the central directory is damaged");
    const unsigned char* c = z + at;
    MemberRecord r;
    r.copied = true;
    r.madeBy = GetU16(c + 4);
    r.versionNeeded = GetU16(c + 6);
    r.flags = GetU16(c + 8);
    r.method = GetU16(c + 10);
    r.dosTime = GetU16(c + 12);
    r.dosDate = GetU16(c + 14);
    r.crc = GetU32(c + 16);
    r.compressedSize = GetU32(c + 20);
    r.uncompressedSize = GetU32(c + 24);
    const size_t nameLength = GetU16(c + 28);
    const size_t extraLength = GetU16(c + 30);
    const size_t commentLength = GetU16(c + 32);
    r.internalAttributes = GetU16(c + 36);
    r.externalAttributes = GetU32(c + 38);
    const uint64_t localOffset = GetU32(c + 42) + shift;
    if (r.compressedSize == 0xFFFFFFFFu || r.uncompressedSize == 0xFFFFFFFFu || GetU32(c + 42) == 0xFFFFFFFFu)
      Refuse(path, "ZIP64 members are not copied");
    if (at + kCentralSize + nameLength + extraLength + commentLength > end)
      Refuse(path, "the central directory is damaged");
    r.name.assign(reinterpret_cast<const char*>(c + kCentralSize), nameLength);
    r.centralExtra.assign(c + kCentralSize + nameLength, c + kCentralSize + nameLength + extraLength);
    r.comment.assign(c + kCentralSize + nameLength + extraLength,
                     c + kCentralSize + nameLength + extraLength + commentLength);
    at += kCentralSize + nameLength + extraLength + commentLength;

    if (localOffset + kLocalSize > n || GetU32(z + localOffset) != 0x04034B50)
      Refuse(path, "the local header of " + r.name + " is missing");
    const unsigned char* l = z + localOffset;
    uint64_t stop = localOffset + kLocalSize + GetU16(l + 26) + GetU16(l + 28) + r.compressedSize;
    if ((r.flags & 0x0008) != 0) {
      // The data descriptor, with or without its optional signature.
      stop += stop + 4 <= n && GetU32(z + stop) == 0x08074B50 ? 16 : 12;
    }
    if (stop > end - directorySize) Refuse(path, "the data of " + r.name + " runs past the archive");
    CopiedMember member;
    member.record = r;
    member.start = static_cast<size_t>(localOffset);
    member.end = static_cast<size_t>(stop);
    members.push_back(member);
  }
  // Members that share bytes would be copied twice; such an archive is
  // built to fool readers, not to be shipped.
  std::vector<std::pair<size_t, size_t>> ranges;
  for (const CopiedMember& m : members) ranges.emplace_back(m.start, m.end);
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second) Refuse(path, "members overlap one another");
  return members;
}

}  // namespace mksfx
