// The archive writer. Each member is compressed whole before its local header
// is written, so the header carries the real sizes and CRC and no member
// needs a data descriptor. A member that Deflate does not make smaller is
// stored: the stub then copies it instead of decoding it.
#include "mksfx/zip_writer.h"

namespace mksfx {
namespace {

bool HasNonAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

DosStamp UtcDosStamp(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  LocalParts parts{};
  CivilFromDays(days, parts.year, parts.month, parts.day);
  parts.hour = static_cast<int>(rest / 3600);
  parts.minute = static_cast<int>(rest / 60 % 60);
  parts.second = static_cast<int>(rest % 60);
  return ToDosStamp(parts);
}

ZipWriter::ZipWriter(ArchiveSink& sink, const WriterOptions& options)
    : sink_(sink), options_(options), random_(options.reproducible), salts_(options.reproducible) {}

void ZipWriter::CheckRoom(const std::string& name, uint64_t size) const {
  if (size > kLargest32 || sink_.Where().offset > kLargest32)
    throw ToolError(name + ": the archive would need ZIP64 records (over 4 GiB), which mksfx does not write");
  if (members_.size() >= kMostMembers)
    throw ToolError("more than 65534 members would need ZIP64 records, which mksfx does not write");
}

void ZipWriter::AddItem(const PayloadItem& item, const Bytes& content) {
  CheckRoom(item.hostPath, content.size() + 64);
  MemberRecord m;
  m.name = item.name;
  if (HasNonAscii(m.name)) m.flags |= kFlagUtf8;
  const int64_t time = options_.reproducible ? options_.fixedTime : item.modified;
  const DosStamp stamp = options_.reproducible ? UtcDosStamp(time) : ToDosStamp(ToLocalTime(time));
  m.dosTime = stamp.time;
  m.dosDate = stamp.date;
  m.extra = NtfsTimesBlock(time);
  m.externalAttributes = (item.isFolder ? kDosFolder : 0u) | (item.readOnly ? kDosReadOnly : 0u);
  m.uncompressedSize = content.size();
  m.crc = Crc32(content.data(), content.size());
  m.versionNeeded = item.isFolder ? 20 : 10;

  Bytes data;
  if (!item.isFolder && !content.empty() && options_.level > 0) {
    data = DeflateRaw(content.data(), content.size(), options_.level, options_.deflater);
    if (data.size() < content.size()) {
      m.method = kMethodDeflated;
      m.versionNeeded = 20;
    } else {
      data.clear();
    }
  }
  const Bytes& plainData = m.method == kMethodDeflated ? data : content;
  Bytes encrypted;
  if (!options_.password.empty() && !item.isFolder && options_.aes) {
    unsigned char salt[kAesSalt256];
    salts_.Make(options_.password, m.name, plainData, salt);
    encrypted = EncryptAesMember(plainData, options_.password, salt);
    const Bytes block = AesExtraBlock(m.method);
    m.extra.insert(m.extra.end(), block.begin(), block.end());
    m.method = kMethodAes;
    m.crc = 0;
    m.flags |= kFlagEncrypted;
    m.versionNeeded = 51;
  } else if (!options_.password.empty() && !item.isFolder) {
    encrypted = EncryptMember(plainData, options_.password, m.crc, random_);
    m.flags |= kFlagEncrypted;
    m.versionNeeded = 20;
  }
  const Bytes& stored = m.flags & kFlagEncrypted ? encrypted : plainData;
  m.compressedSize = stored.size();
  CheckRoom(item.hostPath, stored.size());

  const ArchivePosition at = sink_.Where();
  m.disk = at.disk;
  m.localOffset = at.offset;
  sink_.Write(LocalHeader(m));
  sink_.Write(stored);
  plainBytes_ += content.size();
  storedBytes_ += stored.size();
  members_.push_back(m);
}

void ZipWriter::AddCopied(const CopiedMember& member, const Bytes& zip) {
  CheckRoom(member.record.name, member.end - member.start);
  MemberRecord m = member.record;
  const ArchivePosition at = sink_.Where();
  m.disk = at.disk;
  m.localOffset = at.offset;
  sink_.Write(Bytes(zip.begin() + static_cast<std::ptrdiff_t>(member.start),
                    zip.begin() + static_cast<std::ptrdiff_t>(member.end)));
  plainBytes_ += m.uncompressedSize;
  storedBytes_ += m.compressedSize;
  members_.push_back(m);
}

uint32_t ZipWriter::Finish(const Bytes& comment) {
  uint64_t directorySize = 0;
  for (const MemberRecord& m : members_) directorySize += CentralHeader(m).size();
  const Bytes endProbe = EndRecord(EndValues{}, comment);
  const uint64_t shift = sink_.WholeFileShift(directorySize + endProbe.size());

  EndValues end;
  end.entries = members_.size();
  const ArchivePosition start = sink_.Where();
  end.directoryDisk = start.disk;
  end.directoryOffset = start.offset + shift;
  end.directorySize = directorySize;
  if (end.directoryOffset + directorySize > kLargest32)
    throw ToolError("the archive would need ZIP64 records (over 4 GiB), which mksfx does not write");
  for (MemberRecord& m : members_) {
    m.localOffset += shift;
    const ArchivePosition here = sink_.Where();
    sink_.Write(CentralHeader(m));
    // Counted by the volume each entry starts on.
    if (here.disk != end.thisDisk) {
      end.thisDisk = here.disk;
      end.entriesHere = 0;
    }
    ++end.entriesHere;
  }
  const ArchivePosition last = sink_.Where();
  if (last.disk != end.thisDisk) {
    end.thisDisk = last.disk;
    end.entriesHere = 0;
  }
  return sink_.Finish(EndRecord(end, comment));
}

}  // namespace mksfx
