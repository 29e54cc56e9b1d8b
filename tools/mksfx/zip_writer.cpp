// The archive writer. Each member is compressed before its local header is
// written, so the header carries the real sizes and CRC and no member needs a
// data descriptor: every reader is served, and the header can be written
// the same way to a volume that is already closed. A member that Deflate
// does not make smaller is stored: the stub then copies it instead of
// decoding it.
//
// Memory stays bounded: a member up to the whole-member limit is held and
// compressed in memory; a larger one is read in pieces, once for its CRC and
// size while zlib compresses it into a scratch file, and once more from the
// scratch file (or from itself when it is stored) to be written. Reading it
// twice also gives the traditional cipher the CRC its header needs.
#include "mksfx/zip_writer.h"

#include <algorithm>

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

// Pieces of a member too large to hold.
constexpr size_t kPiece = size_t{1} << 20;

class BytesSource final : public MemberSource {
 public:
  explicit BytesSource(const Bytes& bytes) : bytes_(bytes) {}
  size_t Read(unsigned char* buffer, size_t count) override {
    const size_t n = std::min(count, bytes_.size() - at_);
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n),
              buffer);
    at_ += n;
    return n;
  }
  void Rewind() override { at_ = 0; }

 private:
  const Bytes& bytes_;
  size_t at_ = 0;
};

class ScratchSource final : public MemberSource {
 public:
  explicit ScratchSource(OutputFile& file) : file_(file) { file_.StartReading(); }
  size_t Read(unsigned char* buffer, size_t count) override { return file_.Read(buffer, count); }
  void Rewind() override { file_.StartReading(); }

 private:
  OutputFile& file_;
};

// The whole source into out when it holds at most limit bytes; false when
// it holds more (a file that grew since the payload was walked).
bool ReadWhole(MemberSource& source, uint64_t expected, uint64_t limit, Bytes& out) {
  out.resize(static_cast<size_t>(expected) + 1);
  size_t have = 0;
  for (;;) {
    if (have == out.size()) {
      if (have > limit) return false;
      out.resize(std::min<size_t>(have * 2, static_cast<size_t>(limit) + 1));
    }
    const size_t n = source.Read(out.data() + have, out.size() - have);
    if (n == 0) break;
    have += n;
  }
  out.resize(have);
  return have <= limit;
}

}  // namespace

struct ZipWriter::Packed {
  Bytes inMemory;
  std::unique_ptr<OutputFile> scratch;  // removed when this goes
  std::unique_ptr<MemberSource> owned;
  MemberSource* stored = nullptr;  // the bytes that go into the archive, before encryption
  bool rereadsContent = false;     // stored is the member's own file, read a second time
};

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

unsigned char* ZipWriter::Buffer() {
  // One for the whole archive: a fresh megabyte per member would cost more
  // than most members.
  if (!buffer_) buffer_.reset(new unsigned char[kPiece]);
  return buffer_.get();
}

void ZipWriter::Pack(const PayloadItem& item, MemberSource& content, MemberRecord& m, Packed& packed) {
  Bytes whole;
  if (item.size > options_.wholeMemberLimit || !ReadWhole(content, item.size, options_.wholeMemberLimit, whole)) {
    whole = Bytes();
    content.Rewind();
    PackInPieces(item, content, m, packed);
    return;
  }
  m.uncompressedSize = whole.size();
  m.crc = Crc32(whole.data(), whole.size());
  if (!whole.empty() && options_.level > 0) {
    Bytes data = DeflateRaw(whole.data(), whole.size(), options_.level, options_.deflater);
    if (data.size() < whole.size()) {
      m.method = kMethodDeflated;
      m.versionNeeded = 20;
      whole = std::move(data);
    }
  }
  m.compressedSize = whole.size();
  packed.inMemory = std::move(whole);
  packed.owned = std::make_unique<BytesSource>(packed.inMemory);
  packed.stored = packed.owned.get();
}

void ZipWriter::PackInPieces(const PayloadItem& item, MemberSource& content, MemberRecord& m, Packed& packed) {
  bool deflating = options_.level > 0;
  std::unique_ptr<StreamDeflater> deflater;
  if (deflating) {
    if (options_.scratchPath.empty()) throw ToolError(item.hostPath + ": no scratch file to compress it into");
    packed.scratch = std::make_unique<OutputFile>(options_.scratchPath);
    deflater = std::make_unique<StreamDeflater>(options_.level, [&](const unsigned char* data, size_t size) {
      if (!deflating) return;
      packed.scratch->Write(data, size);
      // Past the member's own size Deflate has lost: it will be stored, and
      // the scratch file need not grow any further.
      if (packed.scratch->Size() >= item.size) deflating = false;
    });
  }
  unsigned char* buffer = Buffer();
  uint32_t crc = 0;
  uint64_t size = 0;
  for (size_t n = 0; (n = content.Read(buffer, kPiece)) > 0;) {
    crc = Crc32Update(crc, buffer, n);
    size += n;
    if (deflating) deflater->Feed(buffer, n);
  }
  if (deflating) deflater->Finish();
  m.crc = crc;
  m.uncompressedSize = size;
  if (deflating && packed.scratch->Size() < size) {
    m.method = kMethodDeflated;
    m.versionNeeded = 20;
    m.compressedSize = packed.scratch->Size();
    packed.owned = std::make_unique<ScratchSource>(*packed.scratch);
    packed.stored = packed.owned.get();
    return;
  }
  packed.scratch.reset();
  content.Rewind();
  m.compressedSize = size;
  packed.stored = &content;
  packed.rereadsContent = true;
}

std::unique_ptr<MemberCipher> ZipWriter::MakeCipher(MemberRecord& m, MemberSource& stored) {
  m.flags |= kFlagEncrypted;
  if (!options_.aes) {
    m.versionNeeded = 20;
    return MakeTraditionalCipher(options_.password, m.crc, random_);
  }
  unsigned char salt[kAesSalt256];
  salts_.Make(options_.password, m.name, [&stored](unsigned char* buffer, size_t count) { return stored.Read(buffer, count); },
              salt);
  if (salts_.ReadsBytes()) stored.Rewind();
  const Bytes block = AesExtraBlock(m.method);
  m.extra.insert(m.extra.end(), block.begin(), block.end());
  m.method = kMethodAes;
  m.crc = 0;
  m.versionNeeded = 51;
  return MakeAesCipher(options_.password, salt);
}

void ZipWriter::AddItem(const PayloadItem& item, MemberSource* content) {
  MemberRecord m;
  m.name = item.name;
  if (HasNonAscii(m.name)) m.flags |= kFlagUtf8;
  const int64_t time = options_.reproducible ? options_.fixedTime : item.modified;
  const DosStamp stamp = options_.reproducible ? UtcDosStamp(time) : ToDosStamp(ToLocalTime(time));
  m.dosTime = stamp.time;
  m.dosDate = stamp.date;
  m.extra = NtfsTimesBlock(time);
  m.externalAttributes = (item.isFolder ? kDosFolder : 0u) | (item.readOnly ? kDosReadOnly : 0u);
  m.versionNeeded = item.isFolder ? 20 : 10;
  Packed packed;
  std::unique_ptr<MemberCipher> cipher;
  if (!item.isFolder) {
    if (content == nullptr) throw ToolError(item.hostPath + ": no content to pack");
    Pack(item, *content, m, packed);
  }
  const uint32_t plainCrc = m.crc;
  const uint64_t packedSize = m.compressedSize;
  if (!item.isFolder && !options_.password.empty()) {
    cipher = MakeCipher(m, *packed.stored);
    m.compressedSize += cipher->Overhead();
  }

  const ArchivePosition at = sink_.Where();
  m.disk = at.disk;
  m.localOffset = at.offset;
  sink_.Write(LocalHeader(m));
  if (cipher) sink_.Write(cipher->Prefix());
  if (packed.stored != nullptr) {
    unsigned char* buffer = Buffer();
    uint64_t done = 0;
    uint32_t crc = 0;
    for (size_t n = 0; done <= packedSize && (n = packed.stored->Read(buffer, kPiece)) > 0;) {
      if (packed.rereadsContent) crc = Crc32Update(crc, buffer, n);
      done += n;
      if (cipher) cipher->Encrypt(buffer, n);
      if (done <= packedSize) sink_.Write(buffer, n);
    }
    // The header is out already: a file that changed between the two
    // readings cannot be written any more.
    if (done != packedSize || (packed.rereadsContent && crc != plainCrc))
      throw ToolError(item.hostPath + ": the file changed while it was being packed");
  }
  if (cipher) sink_.Write(cipher->Suffix());
  plainBytes_ += m.uncompressedSize;
  storedBytes_ += m.compressedSize;
  members_.push_back(std::move(m));
}

void ZipWriter::AddCopied(const CopiedMember& member, InputFile& zip) {
  MemberRecord m = member.record;
  const ArchivePosition at = sink_.Where();
  m.disk = at.disk;
  m.localOffset = at.offset;
  unsigned char* buffer = Buffer();
  zip.Seek(member.start);
  for (uint64_t left = member.end - member.start; left > 0;) {
    const size_t n = zip.Read(buffer, static_cast<size_t>(std::min<uint64_t>(left, kPiece)));
    if (n == 0) throw ToolError(zip.Path() + ": the archive ends too soon");
    sink_.Write(buffer, n);
    left -= n;
  }
  plainBytes_ += m.uncompressedSize;
  storedBytes_ += m.compressedSize;
  members_.push_back(m);
}

uint32_t ZipWriter::Finish(const Bytes& comment) {
  auto directoryBytes = [this] {
    uint64_t size = 0;
    for (const MemberRecord& m : members_) size += CentralHeader(m).size();
    return size;
  };
  const ArchivePosition start = sink_.Where();
  EndValues end;
  end.entries = members_.size();
  end.entriesHere = members_.size();
  end.thisDisk = start.disk;
  end.directoryDisk = start.disk;
  end.directoryOffset = start.offset;
  end.directorySize = directoryBytes();
  const uint64_t tail = EndRecord(EndValues{}, comment).size() + (EndNeedsZip64(end) ? kZip64EndBytes : 0);
  const uint64_t shift = sink_.WholeFileShift(end.directorySize + tail);
  if (shift != 0) {
    // Offsets that grow past 4 GiB here take ZIP64 blocks, and room.
    for (MemberRecord& m : members_) m.localOffset += shift;
    end.directorySize = directoryBytes();
  }
  end.directoryOffset = start.offset + shift;
  end.thisDisk = 0;
  end.entriesHere = 0;
  for (const MemberRecord& m : members_) {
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
  // The ZIP64 end record and its locator go with the end record, on the
  // last volume.
  Bytes records;
  if (EndNeedsZip64(end)) {
    records = Zip64EndRecord(end);
    const Bytes locator = Zip64Locator(last.disk, last.offset + shift, last.disk + 1);
    records.insert(records.end(), locator.begin(), locator.end());
  }
  const Bytes endRecord = EndRecord(end, comment);
  records.insert(records.end(), endRecord.begin(), endRecord.end());
  return sink_.Finish(records);
}

}  // namespace mksfx
