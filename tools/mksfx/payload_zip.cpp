// Reading an existing .zip for copying. Only the records are parsed: member
// data is copied byte for byte, so its CRC, compression and encryption stay
// exactly as the archive's maker wrote them. Only the end record's window,
// the central directory and one local header at a time are read into
// memory; the data is copied later, in pieces.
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
  return ReadZipPayload(ReadFromBytes, const_cast<Bytes*>(&zip), zip.size(), path);
}

std::vector<CopiedMember> ReadZipPayload(ExtentReader read, void* source, uint64_t size, const std::string& path) {
  // The bytes at position, all of them, or a refusal.
  auto readAt = [&](uint64_t position, size_t count) {
    Bytes out(count);
    if (count > 0 && read(source, static_cast<int64_t>(position), out.data(), count) != static_cast<int>(count))
      Refuse(path, "the archive ends too soon");
    return out;
  };
  // A signed self-extracting file: its archive ends where the signature
  // begins, as the stub reads it.
  int64_t content = 0;
  if (FindSignedExtent(read, source, static_cast<int64_t>(size), &content) == SignedExtent::Changed)
    Refuse(path, "the file was changed after it was signed (its certificate table is not the last thing in it)");
  const uint64_t n = static_cast<uint64_t>(content);
  // The archive's end record, chosen as the stub chooses it.
  const size_t window = static_cast<size_t>(std::min<uint64_t>(n, kEndRecordWindow));
  const Bytes tail = readAt(n - window, window);
  const int64_t found = ChooseEndRecord(tail.data(), window);
  if (found < 0) Refuse(path, "not a ZIP archive (no end record)");
  const unsigned char* e = tail.data() + found;
  const uint64_t end = n - window + static_cast<uint64_t>(found);
  if (GetU16(e + 4) != 0 || GetU16(e + 6) != 0) Refuse(path, "a split archive cannot be copied");
  const uint64_t entries = GetU16(e + 10);
  const uint64_t directorySize = GetU32(e + 12);
  const uint64_t directoryOffset = GetU32(e + 16);
  if (entries == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu)
    Refuse(path, "ZIP64 archives are not copied");
  if (directorySize + directoryOffset > end) Refuse(path, "the central directory is damaged");
  // Data in front of the archive (a self-extracting .zip): offsets may be
  // relative to the archive or to the file; the end record tells which.
  const uint64_t shift = end - directorySize - directoryOffset;
  const uint64_t directoryStart = end - directorySize;
  const Bytes directory = readAt(directoryStart, static_cast<size_t>(directorySize));

  std::vector<CopiedMember> members;
  size_t at = 0;
  for (uint64_t k = 0; k < entries; ++k) {
    if (at + kCentralSize > directory.size() || GetU32(directory.data() + at) != 0x02014B50)
      Refuse(path, "the central directory is damaged");
    const unsigned char* c = directory.data() + at;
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
    if (at + kCentralSize + nameLength + extraLength + commentLength > directory.size())
      Refuse(path, "the central directory is damaged");
    r.name.assign(reinterpret_cast<const char*>(c + kCentralSize), nameLength);
    r.centralExtra.assign(c + kCentralSize + nameLength, c + kCentralSize + nameLength + extraLength);
    r.comment.assign(c + kCentralSize + nameLength + extraLength,
                     c + kCentralSize + nameLength + extraLength + commentLength);
    at += kCentralSize + nameLength + extraLength + commentLength;

    if (localOffset + kLocalSize > directoryStart) Refuse(path, "the local header of " + r.name + " is missing");
    const Bytes local = readAt(localOffset, kLocalSize);
    if (GetU32(local.data()) != 0x04034B50) Refuse(path, "the local header of " + r.name + " is missing");
    uint64_t stop = localOffset + kLocalSize + GetU16(local.data() + 26) + GetU16(local.data() + 28) + r.compressedSize;
    if ((r.flags & 0x0008) != 0 && stop + 4 <= directoryStart) {
      // The data descriptor, with or without its optional signature.
      stop += GetU32(readAt(stop, 4).data()) == 0x08074B50 ? 16 : 12;
    }
    if (stop > directoryStart) Refuse(path, "the data of " + r.name + " runs past the archive");
    CopiedMember member;
    member.record = r;
    member.start = localOffset;
    member.end = stop;
    members.push_back(member);
  }
  // Members that share bytes would be copied twice; such an archive is
  // built to fool readers, not to be shipped.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (const CopiedMember& m : members) ranges.emplace_back(m.start, m.end);
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second) Refuse(path, "members overlap one another");
  return members;
}

}  // namespace mksfx
