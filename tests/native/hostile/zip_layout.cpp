/*
 * Finds the records and numeric fields of a ZIP archive and edits archives with that knowledge.
 * Walk runs a Walker once: FindEndRecords sets centralStart and adjustment, then either
 * WalkDirectory or WalkLocalsFromFront fills the members, both through WalkLocal, and Run sorts
 * the records last. AddRecord and AddField collect into one shared layout, and reads go through
 * ReadLittle, which yields zero past the end. Splice needs the layout of the very bytes it edits:
 * it patches fields at their old positions, then moves the bytes.
 */
#include "zip_layout.h"

#include <algorithm>
#include <set>
#include <utility>

namespace hostile {

namespace {

// Fixed part of each record in bytes, signature included. MemberLayout repeats 30 and 46 as
// literals in its name and extra positions, so the two places must change together.
constexpr size_t kLocalFixed = 30;
constexpr size_t kCentralFixed = 46;
constexpr size_t kEndFixed = 22;
constexpr size_t kZip64EndFixed = 56;
constexpr size_t kLocatorSize = 20;
// More members than any archive here holds; a hostile directory stops there.
constexpr size_t kMostMembers = 200000;

// The order of the tests matters: at <= size comes before the subtraction, which would otherwise
// wrap and let the indexing run past the end.
bool HasSignature(const Bytes& a, size_t at, uint8_t third, uint8_t fourth) {
  return at != kNowhere && at <= a.size() && a.size() - at >= 4 && a[at] == 'P' && a[at + 1] == 'K' &&
         a[at + 2] == third && a[at + 3] == fourth;
}

// How many of length bytes from start really exist. In a 100-byte archive, start 90 with length 30
// gives 10, and start 100 gives 0.
size_t Clip(const Bytes& a, size_t start, uint64_t length) {
  if (start >= a.size()) return 0;
  return static_cast<size_t>(std::min<uint64_t>(length, a.size() - start));
}

// Good for a single Run, since the results pile up in the members below and are not reset.
class Walker {
 public:
  explicit Walker(const Bytes& archive) : a(archive) {}

  ZipLayout Run() {
    FindEndRecords();
    if (layout.HasDirectory()) {
      WalkDirectory();
    } else {
      WalkLocalsFromFront();
    }
    std::sort(layout.records.begin(), layout.records.end(), [](const Record& x, const Record& y) {
      // An empty record (the data of an empty member) before the one that follows it.
      if (x.start != y.start) return x.start < y.start;
      // An empty data record and the descriptor after it share a start, so length has to decide
      // before kind does.
      if (x.length != y.length) return x.length < y.length;
      return x.kind < y.kind;
    });
    // Two central headers can point at the same local header, which records it twice. unique
    // compares neighbours, so this depends on the sort above.
    layout.records.erase(std::unique(layout.records.begin(), layout.records.end(),
                                     [](const Record& x, const Record& y) {
                                       return x.start == y.start && x.kind == y.kind;
                                     }),
                         layout.records.end());
    return layout;
  }

 private:
  void AddRecord(RecordKind kind, size_t start, uint64_t length, int member) {
    layout.records.push_back({kind, start, Clip(a, start, length), member});
  }
  // A field must lie wholly inside the archive, and the first one to claim a position keeps it.
  // When two members share a local header, its fields therefore belong to the member walked first.
  void AddField(FieldKind kind, size_t at, int width, int member) {
    if (at + static_cast<size_t>(width) > a.size() || !fieldPositions.insert(at).second) return;
    layout.fields.push_back({kind, at, width, member});
  }
  uint64_t Get(size_t at, int width) const { return ReadLittle(a, at, width); }

  void FindEndRecords() {
    const size_t n = a.size();
    if (n < kEndFixed) return;
    // The last end record within the reach of the longest comment, as a
    // reader searching backward finds it.
    const size_t lowest = n - kEndFixed > 65535 + 64 ? n - kEndFixed - (65535 + 64) : 0;
    size_t end = kNowhere;
    // The decrement happens in the condition, so the body sees n - 22 first and lowest last, and
    // the unsigned p is not used after wrapping when lowest is 0.
    for (size_t p = n - kEndFixed + 1; p-- > lowest;) {
      if (HasSignature(a, p, 5, 6)) {
        end = p;
        break;
      }
    }
    if (end == kNowhere) return;
    layout.end = end;
    // The two bytes at offset 20 give the length of the archive comment, which counts as part of
    // this record.
    AddRecord(RecordKind::End, end, kEndFixed + Get(end + 20, 2), -1);
    AddField(FieldKind::EndEntriesHere, end + 8, 2, -1);
    AddField(FieldKind::EndEntries, end + 10, 2, -1);
    AddField(FieldKind::EndDirectorySize, end + 12, 4, -1);
    AddField(FieldKind::EndDirectoryOffset, end + 16, 4, -1);
    uint64_t directorySize = Get(end + 12, 4);
    uint64_t directoryOffset = Get(end + 16, 4);
    // Moves forward to the ZIP64 end record if one is found, because the directory ends before
    // that.
    size_t directoryEnd = end;

    // The locator has to sit directly in front of the end record. The size test keeps the
    // subtraction from wrapping.
    if (end >= kLocatorSize && HasSignature(a, end - kLocatorSize, 6, 7)) {
      const size_t locator = end - kLocatorSize;
      layout.locator = locator;
      AddRecord(RecordKind::Zip64Locator, locator, kLocatorSize, -1);
      AddField(FieldKind::LocatorOffset, locator + 8, 8, -1);
      size_t record = kNowhere;
      // The place right before the locator is tried first, so the record is found even when bytes
      // put in front of the archive have made the locator's offset stale. The stored offset, taken
      // as a file position, is the fallback.
      if (locator >= kZip64EndFixed && HasSignature(a, locator - kZip64EndFixed, 6, 6)) {
        record = locator - kZip64EndFixed;
      } else {
        const uint64_t pointed = Get(locator + 8, 8);
        if (pointed < n && HasSignature(a, static_cast<size_t>(pointed), 6, 6)) record = static_cast<size_t>(pointed);
      }
      if (record != kNowhere && n - record >= kZip64EndFixed) {
        layout.zip64End = record;
        const uint64_t rest = Get(record + 4, 8);
        // The stored size leaves out the signature and the size field itself, 12 bytes together: a
        // stored 44 means a record of 56. A size beyond n is replaced by n before adding, so the
        // sum cannot overflow, and AddRecord clips the rest.
        AddRecord(RecordKind::Zip64End, record, rest > n ? n : 12 + rest, -1);
        AddField(FieldKind::Zip64EndEntriesHere, record + 24, 8, -1);
        AddField(FieldKind::Zip64EndEntries, record + 32, 8, -1);
        AddField(FieldKind::Zip64EndDirectorySize, record + 40, 8, -1);
        AddField(FieldKind::Zip64EndDirectoryOffset, record + 48, 8, -1);
        // All ones in a 32-bit field says the real value is in the ZIP64 record. Any other value
        // stands, even when that record exists.
        if (directorySize == 0xFFFFFFFFu) directorySize = Get(record + 40, 8);
        if (directoryOffset == 0xFFFFFFFFu) directoryOffset = Get(record + 48, 8);
        if (record < directoryEnd) directoryEnd = record;
      }
    }

    // The directory ends where the end records begin; its offset then tells
    // how archive offsets map to file positions. Offsets that are already
    // file positions are tried second.
    if (directoryOffset > static_cast<uint64_t>(INT64_MAX)) return;
    // With directoryEnd 1000, size 200 and offset 700, the directory starts at 800 and adjustment
    // is 100, as when 100 bytes precede the archive. A size of 0 is accepted without a signature,
    // as an empty directory has no header to check.
    if (directorySize <= directoryEnd &&
        (directorySize == 0 || HasSignature(a, directoryEnd - static_cast<size_t>(directorySize), 1, 2))) {
      layout.centralStart = directoryEnd - static_cast<size_t>(directorySize);
      layout.adjustment = static_cast<int64_t>(layout.centralStart) - static_cast<int64_t>(directoryOffset);
    } else if (directoryOffset < n && HasSignature(a, static_cast<size_t>(directoryOffset), 1, 2)) {
      layout.centralStart = static_cast<size_t>(directoryOffset);
      layout.adjustment = 0;
    }
  }

  // The first ZIP64 block of an extra field: where its data starts and how
  // long it is, or kNowhere.
  std::pair<size_t, size_t> Zip64Block(size_t extra, size_t length) const {
    size_t pos = 0;
    // Clipping first keeps the loop inside the archive. An extra field that starts past the end
    // gets length 0 and reports no block.
    length = Clip(a, extra, length);
    while (length - pos >= 4) {
      const uint64_t tag = Get(extra + pos, 2);
      const size_t size = static_cast<size_t>(Get(extra + pos + 2, 2));
      // A block that claims more than is left ends the search. This also keeps pos <= length, on
      // which the unsigned subtraction in the loop condition relies.
      if (size > length - pos - 4) break;
      if (tag == 0x0001) return {extra + pos + 4, size};
      pos += 4 + size;
    }
    return {kNowhere, 0};
  }

  // Works in two passes: the central headers in a row, then the local header of each member.
  // pending runs parallel to layout.members and carries the values that MemberLayout has no place
  // for.
  void WalkDirectory() {
    struct Pending {
      uint64_t packed;
      uint64_t offset;
      bool zip64;
    };
    std::vector<Pending> pending;
    size_t p = layout.centralStart;
    while (HasSignature(a, p, 1, 2) && a.size() - p >= kCentralFixed && layout.members.size() < kMostMembers) {
      const int index = static_cast<int>(layout.members.size());
      MemberLayout m;
      m.central = p;
      m.centralNameLength = static_cast<size_t>(Get(p + 28, 2));
      m.centralExtraLength = static_cast<size_t>(Get(p + 30, 2));
      m.flags = static_cast<uint16_t>(Get(p + 8, 2));
      m.method = static_cast<uint16_t>(Get(p + 10, 2));
      m.crc = static_cast<uint32_t>(Get(p + 16, 4));
      // The last term is the length of the member's comment, which follows the name and extra
      // field.
      const size_t length = kCentralFixed + m.centralNameLength + m.centralExtraLength + Get(p + 32, 2);
      AddRecord(RecordKind::Central, p, length, index);
      AddField(FieldKind::CentralPacked, p + 20, 4, index);
      AddField(FieldKind::CentralSize, p + 24, 4, index);
      AddField(FieldKind::CentralOffset, p + 42, 4, index);
      uint64_t packed = Get(p + 20, 4);
      uint64_t size = Get(p + 24, 4);
      uint64_t offset = Get(p + 42, 4);
      const std::pair<size_t, size_t> found = Zip64Block(m.CentralExtra(), m.centralExtraLength);
      const size_t block = found.first;
      const size_t blockSize = found.second;
      if (block != kNowhere) {
        size_t at = 0;
        // Reads the next 8 bytes of the block, but just for a value whose 32-bit field is all
        // ones. at advances after a successful read, so blockSize - at cannot wrap.
        auto take = [&](uint64_t& value, FieldKind kind) {
          if (value != 0xFFFFFFFFu || blockSize - at < 8) return;
          AddField(kind, block + at, 8, index);
          value = Get(block + at, 8);
          at += 8;
        };
        // The order is that of the format and must stay: size, packed, offset. Values not deferred
        // take no room, so if size and offset are all ones but packed is not, size is at 0 and
        // offset at 8.
        take(size, FieldKind::CentralZip64Size);
        take(packed, FieldKind::CentralZip64Packed);
        take(offset, FieldKind::CentralZip64Offset);
      }
      layout.members.push_back(m);
      pending.push_back({packed, offset, block != kNowhere});
      // A header cut off by the archive's end is still kept as a member, but nothing can follow
      // it.
      if (length > a.size() - p) {
        p = a.size();
        break;
      }
      p += length;
    }
    // Taken from where the headers stop, not from the size the end record states.
    layout.centralEnd = p;
    for (size_t i = 0; i < layout.members.size(); ++i) {
      const Pending& info = pending[i];
      if (info.offset > static_cast<uint64_t>(INT64_MAX)) continue;
      int64_t position = 0;
      // A member whose offset maps to no file position stays in the list with local at kNowhere.
      // The same holds when WalkLocal finds no local header there.
      if (__builtin_add_overflow(static_cast<int64_t>(info.offset), layout.adjustment, &position) || position < 0)
        continue;
      WalkLocal(static_cast<size_t>(position), static_cast<int>(i), info.packed, info.zip64);
    }
  }

  // The local header at p, its data and descriptor. centralPacked: the
  // central header's compressed size, which a header with flag bit 3 defers to.
  bool WalkLocal(size_t p, int index, uint64_t centralPacked, bool centralZip64) {
    // Nothing has been changed at this point, so a caller that gets false can drop or keep the
    // member as it was.
    if (!HasSignature(a, p, 3, 4) || a.size() - p < kLocalFixed) return false;
    MemberLayout& m = layout.members[static_cast<size_t>(index)];
    m.local = p;
    m.localNameLength = static_cast<size_t>(Get(p + 26, 2));
    m.localExtraLength = static_cast<size_t>(Get(p + 28, 2));
    const uint16_t flags = static_cast<uint16_t>(Get(p + 6, 2));
    // Members found without a directory have no central header to take these from. For the others
    // the central values stand, while the local flags still steer the walk below.
    if (m.central == kNowhere) {
      m.flags = flags;
      m.method = static_cast<uint16_t>(Get(p + 8, 2));
      m.crc = static_cast<uint32_t>(Get(p + 14, 4));
    }
    AddRecord(RecordKind::Local, p, kLocalFixed + m.localNameLength + m.localExtraLength, index);
    AddField(FieldKind::LocalPacked, p + 18, 4, index);
    AddField(FieldKind::LocalSize, p + 22, 4, index);
    uint64_t packed = Get(p + 18, 4);
    uint64_t size = Get(p + 22, 4);
    const std::pair<size_t, size_t> found = Zip64Block(m.LocalExtra(), m.localExtraLength);
    const size_t block = found.first;
    const size_t blockSize = found.second;
    if (block != kNowhere) {
      size_t at = 0;
      // Size comes before packed in the block. It is recorded as a field but its value is not
      // needed, as the walk advances by the packed length.
      if (size == 0xFFFFFFFFu && blockSize >= 8) {
        AddField(FieldKind::LocalZip64Size, block, 8, index);
        at = 8;
      }
      if (packed == 0xFFFFFFFFu && blockSize - at >= 8) {
        AddField(FieldKind::LocalZip64Packed, block + at, 8, index);
        packed = Get(block + at, 8);
      }
    }
    // Either header having a ZIP64 block makes the descriptor's two sizes 8 bytes wide instead of
    // 4.
    const bool zip64 = centralZip64 || block != kNowhere;
    m.data = p + kLocalFixed + m.localNameLength + m.localExtraLength;
    if (m.data > a.size()) m.data = a.size();
    // With bit 3 set the local packed size may be just a placeholder, so the central one is used
    // where there is a central header.
    uint64_t dataLength = (flags & 0x0008) != 0 && m.central != kNowhere ? centralPacked : packed;
    if ((flags & 0x0008) != 0 && m.central == kNowhere && dataLength == 0) {
      // Streamed without a directory: the data runs to the descriptor's signature.
      size_t q = m.data;
      while (q < a.size() && !HasSignature(a, q, 7, 8)) ++q;
      // If no signature turns up, q has reached the archive's end and all that remains counts as
      // data.
      dataLength = q - m.data;
    }
    m.dataLength = Clip(a, m.data, dataLength);
    AddRecord(RecordKind::Data, m.data, m.dataLength, index);
    // Clipped data means the archive ended inside it, so there is no place for a descriptor.
    if ((flags & 0x0008) != 0 && m.dataLength == dataLength) {
      const size_t d = m.data + m.dataLength;
      // The descriptor's signature is optional. With 4-byte sizes the length is 16 with it and 12
      // without; with 8-byte sizes it is 24 or 20. The extra 4 is the CRC, which the field
      // positions below skip.
      const size_t signature = HasSignature(a, d, 7, 8) ? 4 : 0;
      const int width = zip64 ? 8 : 4;
      m.descriptor = d;
      m.descriptorLength = Clip(a, d, signature + 4 + 2 * static_cast<size_t>(width));
      AddRecord(RecordKind::Descriptor, d, m.descriptorLength, index);
      AddField(FieldKind::DescriptorPacked, d + signature + 4, width, index);
      AddField(FieldKind::DescriptorSize, d + signature + 4 + static_cast<size_t>(width), width, index);
    }
    return true;
  }

  // Skips any bytes before the first local header, then expects each next header exactly where the
  // previous member ends. The first position without one, such as the start of a central
  // directory, ends the walk.
  void WalkLocalsFromFront() {
    size_t p = 0;
    while (p < a.size() && !HasSignature(a, p, 3, 4)) ++p;
    while (layout.members.size() < kMostMembers) {
      // The member has to exist before the call, since WalkLocal fills it in by index. It is
      // removed again if no header is found.
      layout.members.push_back(MemberLayout{});
      const int index = static_cast<int>(layout.members.size() - 1);
      if (!WalkLocal(p, index, 0, false)) {
        layout.members.pop_back();
        return;
      }
      const size_t next = layout.members.back().LocalRecordEnd();
      // Without progress the same header would be added over and over until kMostMembers.
      if (next <= p) return;
      p = next;
    }
  }

  // Held by reference, so the archive must outlive the Walker. The layout holds positions and no
  // pointers into the bytes.
  const Bytes& a;
  ZipLayout layout;
  // Start positions already taken by a field, for the duplicate check in AddField.
  std::set<size_t> fieldPositions;
};

}  // namespace

// The switch has no default, so compilers that check enum switches can point out a new kind
// without a name. The fallback serves values outside the enum.
const char* NameOf(RecordKind kind) {
  switch (kind) {
    case RecordKind::Local: return "local";
    case RecordKind::Data: return "data";
    case RecordKind::Descriptor: return "descriptor";
    case RecordKind::Central: return "central";
    case RecordKind::Zip64End: return "zip64-end";
    case RecordKind::Zip64Locator: return "zip64-locator";
    case RecordKind::End: return "end";
  }
  return "?";
}

const char* NameOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::LocalPacked: return "local.packed";
    case FieldKind::LocalSize: return "local.size";
    case FieldKind::LocalZip64Size: return "local.zip64.size";
    case FieldKind::LocalZip64Packed: return "local.zip64.packed";
    case FieldKind::DescriptorPacked: return "descriptor.packed";
    case FieldKind::DescriptorSize: return "descriptor.size";
    case FieldKind::CentralPacked: return "central.packed";
    case FieldKind::CentralSize: return "central.size";
    case FieldKind::CentralOffset: return "central.offset";
    case FieldKind::CentralZip64Size: return "central.zip64.size";
    case FieldKind::CentralZip64Packed: return "central.zip64.packed";
    case FieldKind::CentralZip64Offset: return "central.zip64.offset";
    case FieldKind::EndEntriesHere: return "end.entries-here";
    case FieldKind::EndEntries: return "end.entries";
    case FieldKind::EndDirectorySize: return "end.directory-size";
    case FieldKind::EndDirectoryOffset: return "end.directory-offset";
    case FieldKind::Zip64EndEntriesHere: return "zip64-end.entries-here";
    case FieldKind::Zip64EndEntries: return "zip64-end.entries";
    case FieldKind::Zip64EndDirectorySize: return "zip64-end.directory-size";
    case FieldKind::Zip64EndDirectoryOffset: return "zip64-end.directory-offset";
    case FieldKind::LocatorOffset: return "locator.offset";
  }
  return "?";
}

// Splice shifts the fields named here when their target moves. A new offset kind left out of this
// list would go stale after an insertion.
bool IsOffset(FieldKind kind) {
  return kind == FieldKind::CentralOffset || kind == FieldKind::CentralZip64Offset ||
         kind == FieldKind::EndDirectoryOffset || kind == FieldKind::Zip64EndDirectoryOffset ||
         kind == FieldKind::LocatorOffset;
}

// Splice leaves these alone, so adding or removing a central header does not update the entry
// counts.
bool IsCount(FieldKind kind) {
  return kind == FieldKind::EndEntriesHere || kind == FieldKind::EndEntries ||
         kind == FieldKind::Zip64EndEntriesHere || kind == FieldKind::Zip64EndEntries;
}

// Gives kNowhere for a member without a local header, so callers must check before doing
// arithmetic on the result.
size_t MemberLayout::LocalRecordEnd() const {
  if (local == kNowhere) return kNowhere;
  if (descriptor != kNowhere) return descriptor + descriptorLength;
  return data + dataLength;
}

std::vector<size_t> ZipLayout::Boundaries(size_t archiveSize) const {
  // The set removes duplicates, as one record's end is often the next one's start, and puts the
  // cuts in ascending order.
  std::set<size_t> cuts;
  for (const Record& r : records) {
    cuts.insert(r.start);
    cuts.insert(r.start + r.length);
  }
  for (const MemberLayout& m : members) {
    if (m.central != kNowhere) {
      // Right after the signature, so a cut here leaves a header that can be recognized but has no
      // contents.
      cuts.insert(m.central + 4);
      cuts.insert(m.CentralName());
      cuts.insert(m.CentralExtra());
      cuts.insert(m.CentralExtra() + m.centralExtraLength);
    }
    if (m.local != kNowhere) {
      cuts.insert(m.local + 4);
      cuts.insert(m.LocalName());
      cuts.insert(m.LocalExtra());
    }
  }
  // Where the archive comment begins. Without a comment this equals the end of the record.
  if (end != kNowhere) cuts.insert(end + kEndFixed);
  std::vector<size_t> out;
  // A cut at archiveSize would remove nothing, so it is dropped along with anything beyond.
  for (size_t cut : cuts)
    if (cut < archiveSize) out.push_back(cut);
  return out;
}

// The pointers lead into this layout's fields and are valid as long as that vector lives
// unchanged. Passing -1 gives the fields of the end records and the locator.
std::vector<const Field*> ZipLayout::FieldsOf(int member) const {
  std::vector<const Field*> out;
  for (const Field& f : fields)
    if (f.member == member) out.push_back(&f);
  return out;
}

ZipLayout Walk(const Bytes& archive) { return Walker(archive).Run(); }

// Goes from the highest byte down, so the bytes 34 12 (hex) give 0x1234. Bytes past the end count
// as 0, which lets the walk read lengths from cut-off records.
uint64_t ReadLittle(const Bytes& archive, size_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    const size_t p = at + static_cast<size_t>(i);
    value = (value << 8) | (p < archive.size() ? archive[p] : 0);
  }
  return value;
}

// Bytes that would fall past the end are dropped and the archive does not grow. Storing 0x12345
// with width 2 writes 45 23 (hex).
void WriteLittle(Bytes& archive, size_t at, int width, uint64_t value) {
  for (int i = 0; i < width; ++i) {
    const size_t p = at + static_cast<size_t>(i);
    if (p < archive.size()) archive[p] = static_cast<unsigned char>(value >> (8 * i));
  }
}

uint64_t ReadField(const Bytes& archive, const Field& field) { return ReadLittle(archive, field.at, field.width); }
void WriteField(Bytes& archive, const Field& field, uint64_t value) {
  WriteLittle(archive, field.at, field.width, value);
}

// The given layout describes the old bytes. Once lengths have changed, walk the result again
// before the next Splice.
Bytes Splice(const Bytes& archive, const ZipLayout& layout, size_t at, size_t removed, const Bytes& inserted,
             bool intoDirectory) {
  at = std::min(at, archive.size());
  removed = std::min(removed, archive.size() - at);
  // May be negative. Adding it as uint64_t wraps to the right result: 500 with a delta of -20
  // becomes 480.
  const int64_t delta = static_cast<int64_t>(inserted.size()) - static_cast<int64_t>(removed);
  Bytes out = archive;
  for (const Field& f : layout.fields) {
    // Fields that start in the removed range disappear with it, so there is nothing to patch.
    if (f.at >= at && f.at < at + removed) continue;
    const uint64_t value = ReadField(archive, f);
    const bool isDirectoryOffset =
        f.kind == FieldKind::EndDirectoryOffset || f.kind == FieldKind::Zip64EndDirectoryOffset;
    if (IsOffset(f.kind)) {
      if (f.width == 4 && value == 0xFFFFFFFFu) continue;  // the value is in a ZIP64 record
      if (value > static_cast<uint64_t>(INT64_MAX)) continue;
      int64_t target = 0;
      if (__builtin_add_overflow(static_cast<int64_t>(value), layout.adjustment, &target) || target < 0) continue;
      // With at = 100, 10 bytes removed and 4 inserted, a target of 110 moves to 104. A target of
      // 105 lay in the removed bytes, so its offset is left as it is.
      bool moves = static_cast<uint64_t>(target) >= at + removed;
      // A new first central header becomes the directory's start, so the offset that led to the
      // old first header must now lead to the new one.
      if (intoDirectory && isDirectoryOffset && static_cast<size_t>(target) == at && at == layout.centralStart)
        moves = false;
      if (moves) WriteField(out, f, value + static_cast<uint64_t>(delta));
    } else if (f.kind == FieldKind::EndDirectorySize || f.kind == FieldKind::Zip64EndDirectorySize) {
      if (!layout.HasDirectory() || (f.width == 4 && value == 0xFFFFFFFFu)) continue;
      // For a directory at 800 to 1000, an insertion at 800 or 1000 counts as inside just with
      // intoDirectory. Otherwise the change must lie strictly between the two.
      const bool inside = intoDirectory ? at >= layout.centralStart && at + removed <= layout.centralEnd
                                        : at > layout.centralStart && at + removed < layout.centralEnd;
      if (inside) WriteField(out, f, value + static_cast<uint64_t>(delta));
    }
  }
  // Done after the patching, because the field positions refer to the archive before any bytes
  // moved.
  out.erase(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + removed));
  out.insert(out.begin() + static_cast<long>(at), inserted.begin(), inserted.end());
  return out;
}

}  // namespace hostile
