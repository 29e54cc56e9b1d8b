/*
 * Turns a ZIP archive into a damaged one: Mutate copies the bytes into a Mutator, Apply runs the
 * chosen mutation on that copy, and the notes it leaves become the description returned with the
 * result. The steps share one buffer, one random stream started from the seed and the mutation,
 * and the layout that Walk finds. A layout describes the bytes as they were when it was made, so
 * after bytes are inserted or removed, positions behind the edit must be found by a new Walk or
 * moved by hand. Mutations that find nothing to work on usually flip bits instead.
 */
#include "mutations.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "hostile_inputs.h"
#include "zip_layout.h"

namespace hostile {

namespace {

struct NamedMutation {
  Mutation mutation;
  const char* name;
};

// The one table behind AllMutations, NameOf and ParseMutation. Its order matters: Mixed draws its
// steps from a pool built in this order, so adding or moving a row can change what an existing
// Mixed seed produces. A new row also needs a case in Mutator::Apply, which does nothing for a
// value without one.
const NamedMutation kNames[] = {
    {Mutation::BitFlips, "bit-flips"},         {Mutation::InsertDelete, "insert-delete"},
    {Mutation::Truncate, "truncate"},          {Mutation::CutData, "cut-data"},
    {Mutation::SizeField, "size-field"},       {Mutation::Zip64Sizes, "zip64-sizes"},
    {Mutation::EntryCounts, "entry-counts"},   {Mutation::Name, "name"},
    {Mutation::ExtraOverrun, "extra-overrun"}, {Mutation::Zip64Markers, "zip64-markers"},
    {Mutation::Bomb, "bomb"},                  {Mutation::BombLarge, "bomb-large"},
    {Mutation::Overlap, "overlap"},            {Mutation::SelfPointing, "self-pointing"},
    {Mutation::Split, "split"},                {Mutation::Mixed, "mixed"},
};

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Lowest byte first, as ZIP stores its numbers: Little(0x1234, 2) gives 34 12. Bytes above the
// width are dropped, and the width must be at most 8 to keep the shift below 64.
Bytes Little(uint64_t value, int width) {
  Bytes out(static_cast<size_t>(width));
  for (int i = 0; i < width; ++i) out[static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
  return out;
}

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// The declared size is separate from the data so that a block can lie about its length; the
// overload below declares the true one. The result takes 4 bytes more than the data.
Bytes Block(uint16_t tag, const Bytes& data, size_t declaredSize) {
  Bytes out = Little(tag, 2);
  Append(out, Little(declaredSize, 2));
  Append(out, data);
  return out;
}
Bytes Block(uint16_t tag, const Bytes& data) { return Block(tag, data, data.size()); }

uint32_t CrcOf(const Bytes& data) { return Crc32Of(data); }

// Values a size or offset may be set to: the edges of its width and the
// neighbours of the real value.
std::vector<uint64_t> LiesAbout(uint64_t real, int width) {
  std::vector<uint64_t> values = {0,           1,           real - 1,    real + 1,   real * 2,
                                  real / 2,    0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu, 0x80000000u};
  if (width == 8) {
    // The sum with 2^32 keeps the low half of the real value: 100 becomes 0x100000064, which a
    // reader that drops the high 32 bits takes for 100.
    const std::vector<uint64_t> wide = {~uint64_t{0},          ~uint64_t{0} - 1,     uint64_t{1} << 63,
                                        (uint64_t{1} << 63) - 1, uint64_t{1} << 62,   (uint64_t{1} << 62) + 1,
                                        (uint64_t{1} << 32) + real, real + (uint64_t{1} << 40)};
    values.insert(values.end(), wide.begin(), wide.end());
  }
  // Replaces the list instead of extending it, since the 32-bit edges would only mask down to 0,
  // 0xFFFF and 0xFFFE here.
  if (width == 2) values = {0, 1, real - 1, real + 1, real * 2, 0xFFFF, 0xFFFE};
  // Width 8 needs its own mask because shifting a 64-bit value by 64 is undefined. The mask also
  // folds values that wrapped: a real 0 of width 4 gives 0 - 1 = 0xFFFFFFFF.
  const uint64_t mask = width == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
  for (uint64_t& v : values) v &= mask;
  // Runs after the masking, so values are compared as they would be stored. Every list starts with
  // 0 and 1, which cannot both equal the real value, so the result is never empty and can go to
  // random.Pick. Duplicates stay and are drawn more often.
  values.erase(std::remove(values.begin(), values.end(), real & mask), values.end());
  return values;
}

// The member's layout, or one where nothing was found when the walk no
// longer sees that member (an earlier step damaged the directory).
MemberLayout MemberOf(const ZipLayout& layout, int member) {
  // Also covers -1, the answer of PickMember when there is no candidate. The result is a copy and
  // outlives the layout, but its positions are still those from before any later splice.
  if (member < 0 || static_cast<size_t>(member) >= layout.members.size()) return MemberLayout{};
  return layout.members[static_cast<size_t>(member)];
}

// Writes into the header starting at `header`, when there is one.
void Patch(Bytes& a, size_t header, size_t field, int width, uint64_t value) {
  if (header != kNowhere) WriteLittle(a, header + field, width, value);
}
// A header that was not found reads as 0, the same as a stored 0, so callers for whom the
// difference matters test for kNowhere themselves.
uint64_t Peek(const Bytes& a, size_t header, size_t field, int width) {
  return header == kNowhere ? 0 : ReadLittle(a, header + field, width);
}

// Gives an index into layout.members, or -1 when no member qualifies, so that nothing is drawn
// from an empty list.
int PickMember(const ZipLayout& layout, Random& random, bool needLocal = false) {
  std::vector<int> candidates;
  for (size_t i = 0; i < layout.members.size(); ++i)
    if (!needLocal || layout.members[i].local != kNowhere) candidates.push_back(static_cast<int>(i));
  return candidates.empty() ? -1 : random.Pick(candidates);
}

// Member -1 stands for fields that belong to the whole archive, such as those of the end records.
// The pointer leads into layout.fields, so the layout must stay alive and unassigned while it is
// used.
const Field* FindField(const ZipLayout& layout, FieldKind kind, int member = -1) {
  for (const Field& f : layout.fields)
    if (f.kind == kind && f.member == member) return &f;
  return nullptr;
}

// Writes a member's size (FieldKind::...Size) or compressed size in the
// local and/or central header, into the ZIP64 field where the header keeps
// it there.
enum class Which { Size, Packed };
// Walks the archive itself, so it may be called straight after a splice. It overwrites in place
// and moves nothing, which is why one layout serves both headers.
void SetMemberValue(Bytes& a, int member, Which which, uint64_t value, bool local, bool central) {
  const ZipLayout layout = Walk(a);
  if (member < 0 || static_cast<size_t>(member) >= layout.members.size()) return;
  auto set = [&](FieldKind narrow, FieldKind wide) {
    const Field* n = FindField(layout, narrow, member);
    const Field* w = FindField(layout, wide, member);
    // The wide field counts only when the narrow one holds the marker and a ZIP64 field was found;
    // otherwise the narrow field is overwritten, even if it holds a marker.
    if (n != nullptr && ReadField(a, *n) == 0xFFFFFFFFu && w != nullptr) {
      WriteField(a, *w, value);
    } else if (n != nullptr) {
      WriteField(a, *n, value);
    }
  };
  if (local) {
    set(which == Which::Size ? FieldKind::LocalSize : FieldKind::LocalPacked,
        which == Which::Size ? FieldKind::LocalZip64Size : FieldKind::LocalZip64Packed);
    // The descriptor repeats the sizes behind the data, so it is changed together with the local
    // header.
    const Field* d = FindField(layout, which == Which::Size ? FieldKind::DescriptorSize : FieldKind::DescriptorPacked, member);
    if (d != nullptr) WriteField(a, *d, value);
  }
  if (central)
    set(which == Which::Size ? FieldKind::CentralSize : FieldKind::CentralPacked,
        which == Which::Size ? FieldKind::CentralZip64Size : FieldKind::CentralZip64Packed);
}

void SetCrc(Bytes& a, int member, uint32_t crc) {
  const ZipLayout layout = Walk(a);
  const MemberLayout& m = MemberOf(layout, member);
  if (m.central != kNowhere) WriteLittle(a, m.central + 16, 4, crc);
  if (m.local != kNowhere) WriteLittle(a, m.local + 14, 4, crc);
  // The descriptor's signature is optional. With it the CRC is at byte 4, without it at byte 0.
  if (m.descriptor != kNowhere) WriteLittle(a, m.descriptor + (ReadLittle(a, m.descriptor, 4) == 0x08074b50 ? 4 : 0), 4, crc);
}

void SetMethod(Bytes& a, int member, uint16_t method) {
  const ZipLayout layout = Walk(a);
  const MemberLayout& m = MemberOf(layout, member);
  if (m.central != kNowhere) WriteLittle(a, m.central + 10, 2, method);
  if (m.local != kNowhere) WriteLittle(a, m.local + 8, 2, method);
}

// Points a member's central header at an archive offset (the ZIP64 field
// when the header keeps its offset there).
void SetLocalOffset(Bytes& a, int member, uint64_t offset) {
  const ZipLayout layout = Walk(a);
  const Field* n = FindField(layout, FieldKind::CentralOffset, member);
  const Field* w = FindField(layout, FieldKind::CentralZip64Offset, member);
  if (n != nullptr && ReadField(a, *n) == 0xFFFFFFFFu && w != nullptr) {
    WriteField(a, *w, offset);
  } else if (n != nullptr) {
    // An offset too wide for 32 bits becomes the marker instead of being cut to its low half:
    // 0x100000010 is stored as 0xFFFFFFFF, not as 0x10.
    WriteField(a, *n, offset > 0xFFFFFFFEu ? 0xFFFFFFFFu : offset);
  }
}

// Turns a position in the buffer into the offset the archive would store for it. With an
// adjustment of 4000, position 4100 becomes offset 100.
uint64_t ArchiveOffset(const ZipLayout& layout, size_t position) {
  int64_t offset = 0;
  // A position before the archive's own start, or a subtraction that overflows, gives offset 0.
  if (__builtin_sub_overflow(static_cast<int64_t>(position), layout.adjustment, &offset) || offset < 0) return 0;
  return static_cast<uint64_t>(offset);
}

// Appends bytes to a member's extra field in the local or central header.
void AppendToExtra(Bytes& a, int member, bool central, const Bytes& more) {
  const ZipLayout layout = Walk(a);
  const MemberLayout& m = MemberOf(layout, member);
  const size_t header = central ? m.central : m.local;
  if (header == kNowhere) return;
  const size_t extra = central ? m.CentralExtra() : m.LocalExtra();
  const size_t length = central ? m.centralExtraLength : m.localExtraLength;
  // The length field has 16 bits. With 0xFFF0 bytes there, 20 more would not fit, so the archive
  // is left as it is.
  if (length + more.size() > 0xFFFF) return;
  // The new bytes go behind the existing blocks, which makes them the end of the field. The last
  // argument is true for splices inside the central directory and left false elsewhere in these
  // mutations.
  a = Splice(a, layout, extra + length, 0, more, central);
  // The header's start is still valid after the splice because the insertion was behind it.
  WriteLittle(a, header + (central ? 30 : 28), 2, length + more.size());
}

// Sets the name, its length and the UTF-8 flag in each header asked for. Changing only one of the
// two leaves the headers naming different files.
void ReplaceName(Bytes& a, int member, const Bytes& name, bool central, bool local, bool utf8) {
  if (central) {
    const ZipLayout layout = Walk(a);
    const MemberLayout& m = MemberOf(layout, member);
    if (m.central != kNowhere) {
      a = Splice(a, layout, m.CentralName(), m.centralNameLength, name, true);
      WriteLittle(a, m.central + 28, 2, name.size());
      const uint64_t flags = ReadLittle(a, m.central + 8, 2);
      // Bit 0x800 marks the name as UTF-8. It is set or cleared explicitly, so the flag of the old
      // name never carries over to the new bytes.
      WriteLittle(a, m.central + 8, 2, utf8 ? flags | 0x800 : flags & ~uint64_t{0x800});
    }
  }
  if (local) {
    // Walks again because the central splice above may have changed the length, and Splice needs
    // the layout that matches the bytes it is given.
    const ZipLayout layout = Walk(a);
    const MemberLayout& m = MemberOf(layout, member);
    if (m.local != kNowhere) {
      a = Splice(a, layout, m.LocalName(), m.localNameLength, name);
      WriteLittle(a, m.local + 26, 2, name.size());
      const uint64_t flags = ReadLittle(a, m.local + 6, 2);
      WriteLittle(a, m.local + 6, 2, utf8 ? flags | 0x800 : flags & ~uint64_t{0x800});
    }
  }
}

// Adds the entry counts by delta in every end record that has them.
void AddToCounts(Bytes& a, int64_t delta) {
  const ZipLayout layout = Walk(a);
  for (const Field& f : layout.fields) {
    if (!IsCount(f.kind)) continue;
    const uint64_t value = ReadField(a, f);
    // A 16-bit 0xFFFF is the marker that sends a reader to the ZIP64 record. Adding to it would
    // turn it into an ordinary count.
    if (f.width == 2 && value == 0xFFFF) continue;
    // The cast lets a negative delta work through unsigned wraparound: adding -1 to 5 gives 4.
    WriteField(a, f, value + static_cast<uint64_t>(delta));
  }
}

// Puts a ZIP64 end record and locator in front of the end record, with the
// directory's real values; the end record's own fields become markers.
void AddZip64EndRecord(Bytes& a, Random& random, std::string& what) {
  const ZipLayout layout = Walk(a);
  // Leaves an archive without an end record, or with a ZIP64 one already, as it is. Callers that
  // need the record look for it with a new Walk.
  if (layout.end == kNowhere || layout.zip64End != kNowhere) return;
  const uint64_t entries = ReadLittle(a, layout.end + 10, 2);
  const uint64_t size = ReadLittle(a, layout.end + 12, 4);
  const uint64_t offset = ReadLittle(a, layout.end + 16, 4);
  Bytes record = Little(0x06064b50, 4);
  // The record's size field leaves out the signature and itself: 56 bytes less 12 is 44.
  Append(record, Little(44, 8));
  Append(record, Little(45, 2));
  Append(record, Little(45, 2));
  Append(record, Little(0, 4));
  Append(record, Little(0, 4));
  Append(record, Little(entries, 8));
  Append(record, Little(entries, 8));
  Append(record, Little(size, 8));
  Append(record, Little(offset, 8));
  Append(record, Little(0x07064b50, 4));
  Append(record, Little(0, 4));
  // The new record is spliced in exactly where the end record stood, so the old position of the
  // end record is where the locator must point.
  Append(record, Little(ArchiveOffset(layout, layout.end), 8));
  Append(record, Little(1, 4));
  a = Splice(a, layout, layout.end, 0, record);
  // The end record now lies behind what was inserted, 56 bytes of record and 20 of locator, so it
  // is 76 bytes further on.
  const size_t end = layout.end + record.size();
  // All markers, or only some: a reader takes the ZIP64 value only for a marker.
  const int which = static_cast<int>(random.Below(3));
  // 0 marks all fields, 1 only the directory's size and offset, 2 only the two counts.
  if (which != 1) {
    WriteLittle(a, end + 8, 2, 0xFFFF);
    WriteLittle(a, end + 10, 2, 0xFFFF);
  }
  if (which != 2) {
    WriteLittle(a, end + 12, 4, 0xFFFFFFFFu);
    WriteLittle(a, end + 16, 4, 0xFFFFFFFFu);
  }
  what += " zip64-end-added(markers " + std::to_string(which) + ")";
}

// ---------------------------------------------------------------------------

class Mutator {
 public:
  // The mutation is part of the starting value, so one seed gives different draws under different
  // mutations. Any draw added, removed or moved in a mutation changes what its existing seeds
  // produce.
  Mutator(const Bytes& archive, uint64_t seed, Mutation mutation)
      : a(archive), seed_(seed), random(seed * 0x2545F4914F6CDD1Dull + static_cast<uint64_t>(mutation) + 1) {}

  Mutated Run(Mutation mutation) {
    Apply(mutation);
    // Note puts a space before each text, so the first one is cut off. The description is empty
    // when a mutation stopped without a note, for example when Overlap picks a member that has no
    // local header.
    return {a, volumes, what.empty() ? std::string("unchanged") : what.substr(what[0] == ' ' ? 1 : 0)};
  }

 private:
  void Note(const std::string& text) { what += " " + text; }

  void Apply(Mutation mutation) {
    switch (mutation) {
      case Mutation::BitFlips: BitFlips(); break;
      case Mutation::InsertDelete: InsertDelete(); break;
      case Mutation::Truncate: Truncate(seed_); break;
      case Mutation::CutData: CutData(seed_); break;
      case Mutation::SizeField: SizeField(); break;
      case Mutation::Zip64Sizes: Zip64Sizes(); break;
      case Mutation::EntryCounts: EntryCounts(); break;
      case Mutation::Name: Name(); break;
      case Mutation::ExtraOverrun: ExtraOverrun(); break;
      case Mutation::Zip64Markers: Zip64Markers(); break;
      case Mutation::Bomb: Bomb(false); break;
      case Mutation::BombLarge: Bomb(true); break;
      case Mutation::Overlap: Overlap(); break;
      case Mutation::SelfPointing: SelfPointing(); break;
      case Mutation::Split: Split(); break;
      case Mutation::Mixed: Mixed(); break;
    }
  }

  // A member to work on, or -1 after falling back to bit flips.
  int MemberOrFallBack(bool needLocal) {
    const int member = PickMember(Walk(a), random, needLocal);
    if (member < 0) {
      Note("(no member found: bit flips instead)");
      BitFlips();
    }
    return member;
  }

  // Half the time any byte of the archive, otherwise a byte in a record that is not member data,
  // so that small headers are hit as often as large data. The archive must not be empty.
  size_t PositionInHeaders() {
    const ZipLayout layout = Walk(a);
    std::vector<const Record*> headers;
    for (const Record& r : layout.records)
      if (r.kind != RecordKind::Data && r.length > 0) headers.push_back(&r);
    if (headers.empty() || random.OneIn(2)) return random.Below(a.size());
    const Record* r = random.Pick(headers);
    return r->start + random.Below(r->length);
  }

  void BitFlips() {
    // An empty archive has no position to draw, so it gets a single random byte instead.
    if (a.empty()) {
      a.push_back(static_cast<unsigned char>(random.Next()));
      Note("byte added to an empty input");
      return;
    }
    const size_t count = 1 + random.Below(8);
    std::string places;
    for (size_t i = 0; i < count; ++i) {
      // Found anew for each flip, since an earlier one may have changed what the walk sees. The
      // same bit can be drawn twice, which puts it back.
      const size_t at = PositionInHeaders();
      const int bit = static_cast<int>(random.Below(8));
      a[at] ^= static_cast<unsigned char>(1 << bit);
      places += (i ? "," : "") + std::to_string(at) + "." + std::to_string(bit);
    }
    Note("flipped " + places);
  }

  void InsertDelete() {
    const size_t operations = 1 + random.Below(3);
    for (size_t i = 0; i < operations; ++i) {
      // Each operation moves the bytes behind it, so the boundaries are looked up again every
      // time.
      const ZipLayout layout = Walk(a);
      const std::vector<size_t> cuts = layout.Boundaries(a.size());
      // The extra 1 lets the position be the very end, where nothing can be deleted and the step
      // always inserts.
      size_t at = cuts.empty() || random.OneIn(2) ? random.Below(a.size() + 1) : random.Pick(cuts);
      if (random.OneIn(2) && at < a.size()) {
        // Kept inside the archive: at position 98 of 100 a draw of 10 deletes 2 bytes. Bytes are
        // erased and inserted directly, not through Splice, so the sizes and offsets stored
        // elsewhere keep their old values.
        const size_t count = std::min(a.size() - at, 1 + random.Below(16));
        a.erase(a.begin() + static_cast<long>(at), a.begin() + static_cast<long>(at + count));
        Note("deleted " + std::to_string(count) + "@" + std::to_string(at));
      } else {
        static const std::vector<Bytes> kSignatures = {{'P', 'K', 1, 2}, {'P', 'K', 3, 4}, {'P', 'K', 5, 6},
                                                       {'P', 'K', 6, 6}, {'P', 'K', 6, 7}, {'P', 'K', 7, 8}};
        Bytes inserted;
        if (random.OneIn(4)) {
          inserted = random.Pick(kSignatures);
        } else {
          inserted.resize(1 + random.Below(16));
          for (unsigned char& b : inserted) b = static_cast<unsigned char>(random.Next());
        }
        a.insert(a.begin() + static_cast<long>(at), inserted.begin(), inserted.end());
        Note("inserted " + std::to_string(inserted.size()) + "@" + std::to_string(at));
      }
    }
  }

  // Seeds count the boundaries three times: on, one before and one after.
  void Truncate(uint64_t index) {
    const std::vector<size_t> cuts = Walk(a).Boundaries(a.size());
    if (cuts.empty()) {
      a.clear();
      Note("cut to nothing");
      return;
    }
    // The index picks the boundary first and the side second. With 10 boundaries, 0 to 9 cut one
    // byte before them, 10 to 19 on them and 20 to 29 one after, so index 23 cuts one byte behind
    // boundary 3. BoundarySeeds relies on this numbering.
    const size_t cut = cuts[index % cuts.size()];
    const int side = static_cast<int>((index / cuts.size()) % 3) - 1;
    size_t at = cut;
    // A boundary at 0 has no byte before it, so the cut stays at 0; the line below likewise stops
    // at the archive's end. resize therefore never makes the archive longer.
    if (side < 0 && cut > 0) at = cut - 1;
    if (side > 0) at = std::min(a.size(), cut + 1);
    a.resize(at);
    Note("cut at " + std::to_string(at) + " (boundary " + std::to_string(cut) + ")");
  }

  void CutData(uint64_t index) {
    const ZipLayout layout = Walk(a);
    if (!layout.HasDirectory()) {
      Note("(no central directory: truncated instead)");
      Truncate(index);
      return;
    }
    std::vector<size_t> cuts;
    for (size_t cut : layout.Boundaries(a.size()))
      if (cut < layout.centralStart) cuts.push_back(cut);
    // With no boundary in front of the directory, everything from the archive's start up to it
    // goes.
    if (cuts.empty()) cuts.push_back(0);
    const size_t from = cuts[index % cuts.size()];
    // The directory and end record stay but move forward without their offsets being corrected.
    // With the directory at 500 and a cut from 120, 380 bytes go and the directory then starts at
    // 120.
    a.erase(a.begin() + static_cast<long>(from), a.begin() + static_cast<long>(layout.centralStart));
    Note("removed " + std::to_string(layout.centralStart - from) + " bytes before the directory from " +
         std::to_string(from));
  }

  void SizeField() {
    const ZipLayout layout = Walk(a);
    std::vector<const Field*> fields;
    for (const Field& f : layout.fields)
      if (!IsCount(f.kind)) fields.push_back(&f);
    if (fields.empty()) {
      Note("(no size or offset found: bit flips instead)");
      BitFlips();
      return;
    }
    const size_t changes = random.OneIn(3) ? 2 : 1;
    for (size_t i = 0; i < changes; ++i) {
      const Field& f = *random.Pick(fields);
      // Read from the changed archive, so when the second change picks the same field it starts
      // from the first lie. The field positions stay good because values are overwritten in place.
      const uint64_t real = ReadField(a, f);
      const uint64_t value = random.Pick(LiesAbout(real, f.width));
      WriteField(a, f, value);
      Note(std::string(NameOf(f.kind)) + "[" + std::to_string(f.member) + "] " + Hex(real) + "->" + Hex(value));
      // The same lie in the other header of the member, so the two agree.
      if (f.member >= 0 && random.OneIn(2)) {
        const Which which = f.kind == FieldKind::LocalSize || f.kind == FieldKind::CentralSize ||
                                    f.kind == FieldKind::LocalZip64Size || f.kind == FieldKind::CentralZip64Size
                                ? Which::Size
                                : Which::Packed;
        // Offsets are left out because a local header holds none that could be made to agree.
        if (!IsOffset(f.kind)) {
          SetMemberValue(a, f.member, which, value, true, true);
          Note("(both headers)");
        }
      }
    }
  }

  // One time in four this is the real value, so a mutation that asks twice can lie about one size
  // and tell the truth about the other.
  uint64_t SizeLie(uint64_t real) {
    static const std::vector<uint64_t> kHuge = {uint64_t{1} << 32,       (uint64_t{1} << 40) + 5,
                                                (uint64_t{1} << 62) - 1, uint64_t{1} << 62,
                                                (uint64_t{1} << 62) + 1, uint64_t{1} << 63,
                                                ~uint64_t{0} - 1,        ~uint64_t{0}};
    switch (random.Below(4)) {
      case 0: return real;
      case 1: return random.Pick(kHuge);
      case 2: return random.Pick(LiesAbout(real, 8));
      default: return real + (uint64_t{1} << 32);
    }
  }

  // A ZIP64 block holding a member's sizes (and offset), its header's own
  // fields made markers; or a ZIP64 end record for the whole archive.
  void Zip64Sizes() {
    if (random.OneIn(4)) {
      // Adds nothing when the archive already has such a record; the lie below then goes into the
      // existing one.
      AddZip64EndRecord(a, random, what);
      const ZipLayout layout = Walk(a);
      if (layout.zip64End != kNowhere && random.OneIn(2)) {
        const Field* f = FindField(layout, random.OneIn(2) ? FieldKind::Zip64EndDirectorySize
                                                           : FieldKind::Zip64EndDirectoryOffset);
        if (f != nullptr) {
          const uint64_t real = ReadField(a, *f);
          const uint64_t value = SizeLie(real);
          WriteField(a, *f, value);
          Note(std::string(NameOf(f->kind)) + " " + Hex(real) + "->" + Hex(value));
        }
      }
      return;
    }
    const int member = MemberOrFallBack(false);
    if (member < 0) return;
    ZipLayout layout = Walk(a);
    const MemberLayout m = MemberOf(layout, member);
    // These come from the central header's 32-bit fields and are 0 when there is no central
    // header.
    const uint64_t size = Peek(a, m.central, 24, 4);
    const uint64_t packed = Peek(a, m.central, 20, 4);
    const uint64_t offset = Peek(a, m.central, 42, 4);
    const uint64_t sizeValue = SizeLie(size), packedValue = SizeLie(packed);
    const int where = static_cast<int>(random.Below(3));  // 0 both, 1 central only, 2 local only
    if (where != 2 && m.central != kNowhere) {
      // The order is fixed by the format: size, compressed size, then offset. A reader takes one
      // value for each marker it met, so the offset may be in the block only when its own field
      // becomes a marker too.
      Bytes data = Little(sizeValue, 8);
      Append(data, Little(packedValue, 8));
      const bool withOffset = random.OneIn(2);
      if (withOffset) Append(data, Little(offset, 8));
      AppendToExtra(a, member, true, Block(0x0001, data));
      // The block moved everything behind it, so the header is looked up again before its fields
      // become markers.
      layout = Walk(a);
      const MemberLayout& c = MemberOf(layout, member);
      Patch(a, c.central, 24, 4, 0xFFFFFFFFu);
      Patch(a, c.central, 20, 4, 0xFFFFFFFFu);
      if (withOffset) Patch(a, c.central, 42, 4, 0xFFFFFFFFu);
    }
    if (where != 1 && m.local != kNowhere) {
      // A local header has no offset field, so its block holds just the two sizes.
      Bytes data = Little(sizeValue, 8);
      Append(data, Little(packedValue, 8));
      AppendToExtra(a, member, false, Block(0x0001, data));
      layout = Walk(a);
      const MemberLayout& l = MemberOf(layout, member);
      if (l.local != kNowhere) {
        WriteLittle(a, l.local + 22, 4, 0xFFFFFFFFu);
        WriteLittle(a, l.local + 18, 4, 0xFFFFFFFFu);
      }
    }
    Note("zip64 block in " + std::string(where == 0 ? "both headers" : where == 1 ? "central" : "local") +
         " of member " + std::to_string(member) + ": size " + Hex(size) + "->" + Hex(sizeValue) + ", packed " +
         Hex(packed) + "->" + Hex(packedValue));
  }

  void EntryCounts() {
    // Gives some archives 64-bit counts to lie about as well.
    if (Walk(a).zip64End == kNowhere && random.OneIn(3)) AddZip64EndRecord(a, random, what);
    const ZipLayout layout = Walk(a);
    std::vector<const Field*> counts;
    for (const Field& f : layout.fields)
      if (IsCount(f.kind)) counts.push_back(&f);
    if (counts.empty()) {
      Note("(no end record: bit flips instead)");
      BitFlips();
      return;
    }
    const size_t changes = 1 + random.Below(2);
    for (size_t i = 0; i < changes; ++i) {
      const Field& f = *random.Pick(counts);
      const uint64_t real = ReadField(a, f);
      // The real count is not filtered out here, so a pick can leave the field as it was: a real
      // count of 1 meets the 1 in this list. A count of 0 less one wraps to all ones.
      std::vector<uint64_t> values = {0, 1, real - 1, real + 1, real + 64, 0xFFFF, real * 2};
      if (f.width == 8) {
        // Has the same low 16 bits as the real count: 3 becomes 0x10003, which reads as 3 when
        // only two bytes are kept.
        values.push_back(real + 0x10000);
        values.push_back(~uint64_t{0});
        values.push_back(uint64_t{1} << 32);
      }
      const uint64_t value = random.Pick(values);
      WriteField(a, f, value);
      Note(std::string(NameOf(f.kind)) + " " + Hex(real) + "->" + Hex(value));
    }
  }

  struct HostileName {
    // Raw bytes as they go into the header, not necessarily valid text; the flag beside them
    // decides whether the header calls them UTF-8.
    std::string bytes;
    bool utf8;
  };

  // Built once and drawn from by index, so inserting or moving a name changes what existing Name
  // seeds give. A name that contains a zero byte must be built with its length, as the constructor
  // from a plain literal would stop at that byte.
  static const std::vector<HostileName>& HostileNames() {
    static const std::vector<HostileName> names = [] {
      std::vector<HostileName> out = {
          {"../up.txt", false}, {"..\\up.txt", false}, {"a/../../up.txt", false}, {"a/b/../../../up.txt", false},
          {"..", false}, {"../", false}, {"x/..", false}, {".", false}, {"./", false}, {"", false},
          {"/abs.txt", false}, {"\\abs.txt", false}, {"//server/share/x.txt", false},
          {"\\\\server\\share\\x.txt", false}, {"\\\\?\\C:\\x.txt", false}, {"\\\\.\\CON", false},
          {"C:\\x.txt", false}, {"C:x.txt", false}, {"C:/x.txt", false}, {"c:..\\x.txt", false},
          {"CON", false}, {"con.txt", false}, {"CON/x.txt", false}, {"dir/NUL", false}, {"AUX.tar.gz", false},
          {"PRN", false}, {"LPT1", false}, {"COM1", false}, {"CONOUT$", false}, {"CONIN$", false},
          {"COM\xC2\xB9", true}, {"LPT\xC2\xB2.txt", true}, {"COM\xB9", false}, {"NUL ", false},
          {"con .txt", false}, {"CON.", false}, {":x", false}, {"a:b", false}, {"a:b:$DATA", false},
          {"x::$DATA", false}, {"dir/:stream", false}, {"::", false}, {"a.txt", false}, {"A.TXT", false},
          {"readonly.txt", false}, {"dir", false}, {"dir/b.bin/x", false}, {"~zt00000000.tmp", false},
          {std::string("a\0b.txt", 7), false}, {"tab\there.txt", false}, {"x.", false}, {"x ", false},
          {"\xff\xfe.txt", true}, {"\xc0\xaf..\xc0\xafup.txt", true}, {"\xe0\x80\xaf", true},
          {"\xed\xa0\x80.txt", true}, {"dir\\", false}, {"dir/sub/", false}};
      // This length and the next are neighbours, one on each side of 2048.
      out.push_back({std::string(2047, 'a'), false});
      out.push_back({std::string(2048, 'b'), false});
      out.push_back({std::string(4096, 'c'), false});
      // Grows by two bytes and stops at 2046, so with the final x the name has 2047 bytes in 1024
      // parts.
      std::string deep;
      while (deep.size() < 2045) deep += "d/";
      out.push_back({deep + "x", false});
      // Stops at exactly 2100 bytes, which is 700 steps up, before the file name is added.
      std::string climb;
      while (climb.size() < 2100) climb += "../";
      out.push_back({climb + "up.txt", false});
      std::string wide;
      while (wide.size() < 4096) wide += "\xc3\xbc";  // 2048 characters in 4096 bytes
      out.push_back({wide, true});
      std::string wider;
      while (wider.size() < 4095) wider += "\xe8\xa1\xa8";  // 1365 characters in 4095 bytes
      out.push_back({wider, true});
      return out;
    }();
    return names;
  }

  // Keeps descriptions to printable ASCII on one line. A name of 4096 letters is shown as its
  // first 24 followed by "...(4096 bytes)".
  static std::string Shown(const std::string& name) {
    std::string out;
    for (unsigned char c : name) out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    if (out.size() > 40) out = out.substr(0, 24) + "...(" + std::to_string(name.size()) + " bytes)";
    return out;
  }

  void Name() {
    const int member = MemberOrFallBack(false);
    if (member < 0) return;
    const HostileName& name = random.Pick(HostileNames());
    const Bytes bytes(name.bytes.begin(), name.bytes.end());
    if (random.OneIn(8)) {
      // The Unicode path field replaces the name when its CRC matches the raw one.
      const ZipLayout layout = Walk(a);
      const MemberLayout& m = MemberOf(layout, member);
      // Both ends are held to the archive's size, since a damaged header can declare a name that
      // runs past it.
      const Bytes raw(a.begin() + static_cast<long>(std::min(a.size(), m.CentralName())),
                      a.begin() + static_cast<long>(std::min(a.size(), m.CentralName() + m.centralNameLength)));
      // The field's layout is a version byte of 1, the CRC-32 of the header's own name, then the
      // replacing name. The header's name itself is left alone, as changing it would break the
      // match.
      Bytes data = {1};
      Append(data, Little(CrcOf(raw), 4));
      Append(data, bytes);
      if (data.size() <= 0xFFF0) AppendToExtra(a, member, true, Block(0x7075, data));
      Note("unicode path of member " + std::to_string(member) + " \"" + Shown(name.bytes) + "\"");
      return;
    }
    const int where = static_cast<int>(random.Below(4));  // 0-1 both, 2 central only, 3 local only
    ReplaceName(a, member, bytes, where != 3, where != 2, name.utf8);
    Note("member " + std::to_string(member) + " named \"" + Shown(name.bytes) + "\" in " +
         (where < 2 ? "both headers" : where == 2 ? "central" : "local"));
  }

  void ExtraOverrun() {
    const int member = MemberOrFallBack(false);
    if (member < 0) return;
    const bool central = random.OneIn(2);
    static const std::vector<uint16_t> kTags = {0x0001, 0x000a, 0x7075, 0x9901, 0x0017, 0x5455, 0xCAFE};
    const uint16_t tag = random.Pick(kTags);
    const std::string header = central ? "central" : "local";
    switch (random.Below(5)) {
      case 0: {
        // A block whose size runs past the field's end.
        Bytes data(random.Below(12));
        for (unsigned char& b : data) b = static_cast<unsigned char>(random.Next());
        static const std::vector<size_t> kOver = {1, 2, 8, 100, 0xFFFF};
        // Only the block's own size lies; the header's extra length counts the bytes really added.
        // With 5 bytes of data and 8 over, the block declares 13.
        const size_t declared = std::min<size_t>(0xFFFF, data.size() + random.Pick(kOver));
        AppendToExtra(a, member, central, Block(tag, data, declared));
        Note(header + " extra block " + Hex(tag) + " declares " + std::to_string(declared) + " of " +
             std::to_string(data.size()) + " bytes");
        break;
      }
      case 1: {
        // Only part of a block header.
        Bytes tail = Little(tag, 2);
        // Leaves 1 to 3 of the 4 bytes a block header takes. At 3 the resize adds a zero, the low
        // byte of a size whose high byte is missing.
        tail.resize(1 + random.Below(3));
        AppendToExtra(a, member, central, tail);
        Note(header + " extra ends in " + std::to_string(tail.size()) + " bytes of a block header");
        break;
      }
      case 2: {
        // The header's extra length reaches into the data or the next header.
        const ZipLayout layout = Walk(a);
        const MemberLayout& m = MemberOf(layout, member);
        const size_t at = central ? m.central + 30 : m.local + 28;
        if ((central ? m.central : m.local) == kNowhere) break;
        const uint64_t real = ReadLittle(a, at, 2);
        static const std::vector<uint64_t> kMore = {1, 4, 30, 46, 1000, 0xFFFF};
        const uint64_t value = std::min<uint64_t>(0xFFFF, real + random.Pick(kMore));
        // Only the length changes and no bytes are added, so the field swallows what follows it:
        // 20 raised by 46 makes a reader take 66 bytes. The sum stops at 0xFFFF, the most the
        // field can hold.
        WriteLittle(a, at, 2, value);
        Note(header + " extra length " + std::to_string(real) + "->" + std::to_string(value));
        break;
      }
      case 3: {
        // Blocks whose own contents claim more than the block holds.
        Bytes ntfs = Little(0, 4);
        Append(ntfs, Little(0x0001, 2));
        Append(ntfs, Little(24, 2));
        Append(ntfs, Little(0x01D7000000000000ull, 8));
        // An AES block needs 7 bytes, and this one ends after the version and vendor.
        Bytes aes = {1, 0, 'A', 'E'};
        Bytes unicode = {1};
        Append(unicode, Little(0, 2));
        const std::vector<Bytes> shortBlocks = {Block(0x000a, ntfs), Block(0x9901, aes), Block(0x7075, unicode),
                                                Block(0x0001, Little(5, 4)), Block(0x0017, Bytes{2, 0})};
        AppendToExtra(a, member, central, random.Pick(shortBlocks));
        Note(header + " extra block shorter than its contents");
        break;
      }
      default: {
        // The extra length cut inside a block.
        const ZipLayout layout = Walk(a);
        const MemberLayout& m = MemberOf(layout, member);
        if ((central ? m.central : m.local) == kNowhere) break;
        const size_t length = central ? m.centralExtraLength : m.localExtraLength;
        if (length == 0) {
          // With no extra field to cut, a broken one is added: it declares 16 bytes, two values,
          // and holds 8.
          AppendToExtra(a, member, central, Block(0x0001, Little(7, 8), 16));
          Note(header + " zip64 block declaring 16 of 8 bytes");
          break;
        }
        // Always below the length, so at least one byte goes. The header's length is set to match,
        // which leaves the last block broken unless the cut falls between two blocks.
        const size_t cut = random.Below(length);
        a = Splice(a, layout, (central ? m.CentralExtra() : m.LocalExtra()) + cut, length - cut, {}, central);
        WriteLittle(a, (central ? m.central + 30 : m.local + 28), 2, cut);
        Note(header + " extra cut from " + std::to_string(length) + " to " + std::to_string(cut) + " bytes");
        break;
      }
    }
  }

  void Zip64Markers() {
    const int variant = static_cast<int>(random.Below(6));
    if (variant == 5) {
      // A second ZIP64 end record and locator, whose values lie, in front of the real ones.
      AddZip64EndRecord(a, random, what);
      const ZipLayout layout = Walk(a);
      if (layout.zip64End == kNowhere) return;
      // Takes the ZIP64 end record and everything up to the end record, so the locator is copied
      // along with it.
      Bytes copy(a.begin() + static_cast<long>(layout.zip64End), a.begin() + static_cast<long>(layout.end));
      WriteLittle(copy, 40, 8, SizeLie(ReadLittle(copy, 40, 8)));
      WriteLittle(copy, 48, 8, SizeLie(ReadLittle(copy, 48, 8)));
      // Raises only the total count. The count for this disk, at byte 24, keeps its value, so the
      // copy also disagrees with itself.
      WriteLittle(copy, 32, 8, ReadLittle(copy, 32, 8) + 1);
      a = Splice(a, layout, layout.zip64End, 0, copy);
      Note("second zip64 end record and locator in front");
      return;
    }
    const int member = MemberOrFallBack(false);
    if (member < 0) return;
    const bool central = random.OneIn(2);
    const std::string header = central ? "central" : "local";
    const ZipLayout layout = Walk(a);
    const MemberLayout& m = MemberOf(layout, member);
    const size_t start = central ? m.central : m.local;
    if (start == kNowhere) {
      Note("(member has no " + header + " header)");
      return;
    }
    const uint64_t size = ReadLittle(a, central ? start + 24 : start + 22, 4);
    const uint64_t packed = ReadLittle(a, central ? start + 20 : start + 18, 4);
    // Must be called before markers(): it reads the central header's offset from the archive at
    // that moment and would otherwise pick up the marker instead of the real offset.
    auto values = [&](uint64_t s, uint64_t p) {
      Bytes data = Little(s, 8);
      Append(data, Little(p, 8));
      if (central) Append(data, Little(ReadLittle(a, start + 42, 4), 8));
      return data;
    };
    // Looks the header up again because it runs after blocks were added. It makes markers of the
    // fields that values() supplies, with the offset only in the central header.
    auto markers = [&] {
      const ZipLayout again = Walk(a);
      const MemberLayout& n = MemberOf(again, member);
      const size_t h = central ? n.central : n.local;
      Patch(a, h, central ? 24 : 22, 4, 0xFFFFFFFFu);
      Patch(a, h, central ? 20 : 18, 4, 0xFFFFFFFFu);
      if (central) Patch(a, h, 42, 4, 0xFFFFFFFFu);
    };
    switch (variant) {
      case 0: {
        // Two ZIP64 blocks: which one counts?
        const bool lieFirst = random.OneIn(2);
        const Bytes lie = values(SizeLie(size), SizeLie(packed));
        const Bytes real = values(size, packed);
        Bytes blocks = Block(0x0001, lieFirst ? lie : real);
        Append(blocks, Block(0x0001, lieFirst ? real : lie));
        AppendToExtra(a, member, central, blocks);
        markers();
        Note(header + " has two zip64 blocks, the " + (lieFirst ? "first" : "second") + " lying");
        break;
      }
      case 1: {
        // A ZIP64 block inside another block's data.
        Bytes inner = Block(0x0001, values(SizeLie(size), SizeLie(packed)));
        // The outer block's size is true, so a reader that steps from block to block passes over
        // the inner one.
        AppendToExtra(a, member, central, Block(random.OneIn(2) ? 0xCAFE : 0x000a, inner));
        if (random.OneIn(2)) markers();
        Note(header + " zip64 block nested in another block");
        break;
      }
      case 2: {
        // Values without the markers that call for them.
        AppendToExtra(a, member, central, Block(0x0001, values(SizeLie(size), SizeLie(packed))));
        Note(header + " zip64 block without markers");
        break;
      }
      case 3: {
        // Markers with a block too short for them.
        Bytes shortened = values(size, packed);
        // Leaves 0, 4 or 8 bytes, while the markers call for 16 in a local header and 24 in a
        // central one.
        shortened.resize(random.Below(3) * 4);
        AppendToExtra(a, member, central, Block(0x0001, shortened));
        markers();
        Note(header + " zip64 block of " + std::to_string(shortened.size()) + " bytes behind markers");
        break;
      }
      default: {
        // Markers and no block at all.
        markers();
        Note(header + " markers without a zip64 block");
        break;
      }
    }
  }

  void Bomb(bool large) {
    const ZipLayout layout = Walk(a);
    // Members without a local header are left out because their data cannot be replaced. A member
    // that is already deflated is preferred, and any other is used only when there is none.
    std::vector<int> deflated, any;
    for (size_t i = 0; i < layout.members.size(); ++i) {
      if (layout.members[i].local == kNowhere) continue;
      any.push_back(static_cast<int>(i));
      if (layout.members[i].method == 8) deflated.push_back(static_cast<int>(i));
    }
    if (any.empty()) {
      Note("(no member found: bit flips instead)");
      BitFlips();
      return;
    }
    const int member = deflated.empty() ? random.Pick(any) : random.Pick(deflated);
    // 0 and 3 declare little and carry the CRC of all the zeros, 1 has the CRC of the declared
    // part only, 2 keeps the old compressed size, and 4 declares much over the member's own data.
    // The large form draws only from the first three, so it always holds the big stream.
    const int variant = static_cast<int>(random.Below(large ? 3 : 5));
    if (variant == 4) {
      // Much declared over little data; the 32-bit headers keep what fits of the lie.
      uint64_t lie = SizeLie(1);
      const bool viaZip64 = random.OneIn(2);
      // Keeps the low half of the lie: 2^40 + 5 is written as 5.
      if (!viaZip64) lie &= 0xFFFFFFFFu;
      if (viaZip64) {
        Bytes data = Little(lie, 8);
        // The compressed size in the block is the real one, so only the uncompressed size can be
        // false.
        Append(data, Little(MemberOf(layout, member).dataLength, 8));
        AppendToExtra(a, member, false, Block(0x0001, data));
        AppendToExtra(a, member, true, Block(0x0001, data));
        const ZipLayout again = Walk(a);
        const MemberLayout& m = MemberOf(again, member);
        Patch(a, m.local, 22, 4, 0xFFFFFFFFu);
        Patch(a, m.local, 18, 4, 0xFFFFFFFFu);
        Patch(a, m.central, 24, 4, 0xFFFFFFFFu);
        Patch(a, m.central, 20, 4, 0xFFFFFFFFu);
      } else {
        SetMemberValue(a, member, Which::Size, lie, true, true);
      }
      Note("member " + std::to_string(member) + " declares " + Hex(lie) + " bytes" + (viaZip64 ? " (zip64)" : ""));
      return;
    }
    // Enough to dwarf any declared size here; now and then more than the input block and window hold many times.
    const size_t zeros = large ? (size_t{70} << 20) : random.OneIn(16) ? (size_t{8} << 20) : (size_t{1} << 18);
    const Bytes& stream = ZeroStream(zeros);
    const MemberLayout& m = MemberOf(layout, member);
    // Replaces the data but leaves the method, sizes and CRC describing the old content, which is
    // why the calls below set them one by one.
    a = Splice(a, layout, m.data, m.dataLength, stream);
    SetMethod(a, member, 8);
    // Cut short (the old compressed size kept) or whole.
    if (variant != 2) SetMemberValue(a, member, Which::Packed, stream.size(), true, true);
    static const std::vector<uint64_t> kSmall = {0, 1, 100, 1000, 65536, 65537};
    const uint64_t small = random.Pick(kSmall);
    SetMemberValue(a, member, Which::Size, small, true, true);
    // The CRC of every zero, or of as many as the header declares.
    SetCrc(a, member, ZeroCrc(variant == 1 ? static_cast<size_t>(small) : zeros));
    Note("member " + std::to_string(member) + " inflates " + std::to_string(zeros) + " zero bytes, declares " +
         std::to_string(small) + (variant == 1 ? ", CRC of the declared part" : ", CRC of all") +
         (variant == 2 ? ", stream cut at the old size" : ""));
  }

  void Overlap() {
    const ZipLayout layout = Walk(a);
    if (layout.members.empty() || !layout.HasDirectory()) {
      Note("(no central directory: bit flips instead)");
      BitFlips();
      return;
    }
    // Both draws can give the same member, and in an archive of one member they always do.
    const int i = PickMember(layout, random);
    const int j = PickMember(layout, random);
    const MemberLayout mi = MemberOf(layout, i);
    const MemberLayout mj = MemberOf(layout, j);
    switch (random.Below(5)) {
      case 0:
      case 1: {
        // The same central header twice, or a copy under another name.
        const size_t length = 46 + mi.centralNameLength + mi.centralExtraLength +
                              Peek(a, mi.central, 32, 2);
        const size_t endOfHeader = std::min(a.size(), mi.central + length);
        const Bytes copy(a.begin() + static_cast<long>(mi.central), a.begin() + static_cast<long>(endOfHeader));
        a = Splice(a, layout, endOfHeader, 0, copy, true);
        // The end records must count the added header, or a reader that stops at the stated count
        // would leave out the last one.
        AddToCounts(a, 1);
        if (random.OneIn(2)) {
          // The copy was inserted right behind its original, so it is member i + 1. Its local
          // header keeps the old name.
          ReplaceName(a, i + 1, BytesOf("copy-" + std::to_string(i) + ".bin"), true, false, false);
          Note("central header " + std::to_string(i) + " copied under another name");
        } else {
          Note("central header " + std::to_string(i) + " twice");
        }
        break;
      }
      case 2: {
        if (mi.local == kNowhere) break;
        SetLocalOffset(a, j, ArchiveOffset(layout, mi.local));
        Note("member " + std::to_string(j) + " points at the local header of member " + std::to_string(i));
        break;
      }
      case 3: {
        // A copy of member j's local record at the start of member i's data,
        // i's sizes grown to cover it, j's central header pointing at it.
        if (mi.local == kNowhere || mj.local == kNowhere) break;
        // Copied out before the splice, which would move the positions that mark the record. The
        // end is held to the archive's size because damaged sizes can reach past it.
        const Bytes record(a.begin() + static_cast<long>(mj.local),
                           a.begin() + static_cast<long>(std::min(a.size(), mj.LocalRecordEnd())));
        a = Splice(a, layout, mi.data, 0, record);
        const ZipLayout grown = Walk(a);
        const MemberLayout& gi = MemberOf(grown, i);
        if (gi.data == kNowhere) break;
        // The old data plus the inserted record: 100 bytes of data and a record of 60 make 160.
        const uint64_t packed = mi.dataLength + record.size();
        SetMemberValue(a, i, Which::Packed, packed, true, true);
        const bool stored = mi.method == 0;
        // A stored member's size equals its compressed size, so both grow. For other methods the
        // size stays, and the data now begins with a header instead of a compressed stream.
        if (stored) {
          SetMemberValue(a, i, Which::Size, packed, true, true);
          // Half the time the CRC is made to fit the grown data, so that a wrong CRC does not give
          // member i away.
          if (random.OneIn(2))
            SetCrc(a, i, CrcOf(Bytes(a.begin() + static_cast<long>(gi.data),
                                     a.begin() + static_cast<long>(std::min(a.size(), gi.data + packed)))));
        }
        // Member i's data starts with the copy, so that start is where member j's local header is
        // now found. The layout from before the sizes were changed still serves, as those changes
        // moved nothing.
        SetLocalOffset(a, j, ArchiveOffset(grown, gi.data));
        Note("member " + std::to_string(j) + " found inside the data of member " + std::to_string(i));
        break;
      }
      default: {
        // With no data there is no position inside it to draw.
        if (mi.dataLength == 0) break;
        SetLocalOffset(a, j, ArchiveOffset(layout, mi.data + random.Below(mi.dataLength)));
        Note("member " + std::to_string(j) + " points into the data of member " + std::to_string(i));
        break;
      }
    }
  }

  void SelfPointing() {
    const ZipLayout layout = Walk(a);
    if (layout.end == kNowhere) {
      Note("(no end record: bit flips instead)");
      BitFlips();
      return;
    }
    // Places an offset can be aimed at, most of them structures of the wrong kind. The one-byte
    // step past the directory's start makes a reader see its headers shifted.
    std::vector<std::pair<std::string, size_t>> targets = {{"end", layout.end}, {"start", 0}};
    if (layout.zip64End != kNowhere) targets.push_back({"zip64-end", layout.zip64End});
    if (layout.locator != kNowhere) targets.push_back({"locator", layout.locator});
    if (layout.HasDirectory()) {
      targets.push_back({"directory", layout.centralStart});
      targets.push_back({"directory+1", layout.centralStart + 1});
      if (!layout.members.empty()) targets.push_back({"last-central", layout.members.back().central});
      if (layout.members.size() > 1) targets.push_back({"second-central", layout.members[1].central});
    }
    const auto& [label, position] = random.Pick(targets);
    const uint64_t offset = ArchiveOffset(layout, position);
    // 0 moves a member's offset, 1 the locator's, 2 the directory's size and offset, 3 its offset
    // alone. When the archive lacks what 0 or 1 needs, control falls through and the directory's
    // offset is moved instead.
    const int variant = static_cast<int>(random.Below(4));
    if (variant == 0 && !layout.members.empty()) {
      const int member = PickMember(layout, random);
      SetLocalOffset(a, member, offset);
      Note("member " + std::to_string(member) + " local header at " + label);
      return;
    }
    if (variant == 1 && layout.locator != kNowhere) {
      WriteLittle(a, layout.locator + 8, 8, offset);
      Note("locator points at " + label);
      return;
    }
    if (variant == 2 && layout.HasDirectory()) {
      // The directory's size moved so that it seems to start at the target.
      const size_t directoryEnd = layout.zip64End != kNowhere ? layout.zip64End : layout.end;
      // A reader that finds the directory by counting back from its end lands on the target: an
      // end at 900 and a target at 0 need a size of 900. A target behind the directory keeps the
      // old size, since the subtraction would wrap.
      if (position <= directoryEnd) {
        const Field* size = FindField(layout, layout.zip64End != kNowhere ? FieldKind::Zip64EndDirectorySize
                                                                           : FieldKind::EndDirectorySize);
        if (size != nullptr) WriteField(a, *size, directoryEnd - position);
      }
    }
    const Field* narrow = FindField(layout, FieldKind::EndDirectoryOffset);
    const Field* wide = FindField(layout, FieldKind::Zip64EndDirectoryOffset);
    // When the narrow field holds the marker, the offset that counts is in the ZIP64 record.
    if (narrow != nullptr && ReadField(a, *narrow) == 0xFFFFFFFFu && wide != nullptr) {
      WriteField(a, *wide, offset);
    } else if (narrow != nullptr) {
      WriteField(a, *narrow, offset);
    }
    Note(std::string(variant == 2 ? "directory size and offset" : "directory offset") + " at " + label);
  }

  // The archive cut into two or three volumes with the disk numbers and
  // offsets a split archive has, then, half the time, one of them lying.
  void Split() {
    const ZipLayout layout = Walk(a);
    // The end record must also have something in front of it, because cuts are drawn from 1 up to
    // its position.
    if (!layout.HasDirectory() || layout.end == kNowhere || layout.end == 0) {
      Note("(no central directory: bit flips instead)");
      BitFlips();
      return;
    }
    // Cuts stop at the start of the end record, so that record is never divided and always lies in
    // the last volume.
    std::vector<size_t> candidates;
    for (size_t cut : layout.Boundaries(a.size()))
      if (cut > 0 && cut <= layout.end) candidates.push_back(cut);
    // A set keeps the cuts sorted and distinct, so no volume starts out empty.
    std::set<size_t> cuts;
    const size_t wanted = 1 + random.Below(2);
    // The limit on tries is needed because a short archive may not have enough distinct positions.
    // The first insertion always succeeds, so there are at least two volumes.
    for (size_t tries = 0; cuts.size() < wanted && tries < 16; ++tries)
      cuts.insert(candidates.empty() || random.OneIn(4) ? 1 + random.Below(layout.end) : random.Pick(candidates));
    std::vector<size_t> starts = {0};
    starts.insert(starts.end(), cuts.begin(), cuts.end());
    const uint64_t last = starts.size() - 1;
    // The last volume that starts at or before the position. With starts 0, 100 and 250, position
    // 180 is in volume 1, and within() below gives 80.
    auto volumeOf = [&](size_t position) {
      uint64_t v = 0;
      while (v < last && starts[v + 1] <= position) ++v;
      return v;
    };
    auto within = [&](size_t position) { return position - starts[volumeOf(position)]; };
    auto setOffset = [&](FieldKind narrow, FieldKind wide, int member, uint64_t value) {
      const Field* n = FindField(layout, narrow, member);
      const Field* w = FindField(layout, wide, member);
      if (n != nullptr && ReadField(a, *n) == 0xFFFFFFFFu && w != nullptr) {
        WriteField(a, *w, value);
      } else if (n != nullptr) {
        WriteField(a, *n, value);
      }
    };
    for (size_t i = 0; i < layout.members.size(); ++i) {
      const MemberLayout& m = layout.members[i];
      if (m.local == kNowhere) continue;
      // A split archive stores the number of the volume a member starts in and an offset counted
      // from that volume's start. The fields are patched in the uncut buffer while the layout
      // still fits; none of the patches changes a length.
      Patch(a, m.central, 34, 2, volumeOf(m.local));
      setOffset(FieldKind::CentralOffset, FieldKind::CentralZip64Offset, static_cast<int>(i), within(m.local));
    }
    uint64_t entriesHere = 0;
    // Counts the central headers that lie in the last volume, which is what the end record's count
    // for its own disk means.
    for (const MemberLayout& m : layout.members) entriesHere += volumeOf(m.central) == last;
    const uint64_t directoryDisk = volumeOf(layout.centralStart);
    Patch(a, layout.end, 4, 2, last);
    Patch(a, layout.end, 6, 2, directoryDisk);
    // A marker stays a marker, and the real number then goes into the ZIP64 record below.
    if (ReadLittle(a, layout.end + 8, 2) != 0xFFFF) Patch(a, layout.end, 8, 2, entriesHere);
    setOffset(FieldKind::EndDirectoryOffset, FieldKind::Zip64EndDirectoryOffset, -1, within(layout.centralStart));
    if (layout.zip64End != kNowhere) {
      Patch(a, layout.zip64End, 16, 4, last);
      Patch(a, layout.zip64End, 20, 4, directoryDisk);
      Patch(a, layout.zip64End, 24, 8, entriesHere);
      Patch(a, layout.zip64End, 48, 8, within(layout.centralStart));
    }
    if (layout.locator != kNowhere && layout.zip64End != kNowhere) {
      Patch(a, layout.locator, 4, 4, volumeOf(layout.zip64End));
      Patch(a, layout.locator, 8, 8, within(layout.zip64End));
      // The locator holds how many volumes there are, not the number of the last one, hence one
      // more.
      Patch(a, layout.locator, 16, 4, last + 1);
    }
    std::string lie = "true";
    if (random.OneIn(2)) {
      const int member = PickMember(layout, random);
      static const std::vector<uint64_t> kDisks = {1, 2, 3, 98, 99, 0xFFFE, 0xFFFF};
      const uint64_t disk = random.Pick(kDisks);
      switch (random.Below(5)) {
        case 0:
          Patch(a, MemberOf(layout, member).central, 34, 2, disk);
          lie = "member " + std::to_string(member) + " on disk " + std::to_string(disk);
          break;
        case 1:
          Patch(a, layout.end, 4, 2, disk);
          lie = "end record on disk " + std::to_string(disk);
          break;
        case 2:
          Patch(a, layout.end, 6, 2, disk);
          lie = "directory on disk " + std::to_string(disk);
          break;
        case 3:
          // Offsets of the whole archive kept, as if it were not split.
          for (size_t i = 0; i < layout.members.size(); ++i)
            if (layout.members[i].local != kNowhere)
              setOffset(FieldKind::CentralOffset, FieldKind::CentralZip64Offset, static_cast<int>(i),
                        ArchiveOffset(layout, layout.members[i].local));
          lie = "offsets of the whole archive";
          break;
        default:
          // Only chosen here. The volume is emptied further down, once the buffer has been cut.
          lie = "a volume empty";
          break;
      }
    }
    std::vector<Bytes> cut;
    for (size_t v = 0; v <= last; ++v) {
      const size_t end = v == last ? a.size() : starts[v + 1];
      cut.emplace_back(a.begin() + static_cast<long>(starts[v]), a.begin() + static_cast<long>(end));
    }
    // Draws from every volume but the last, so the end record is still there.
    if (lie == "a volume empty") cut[random.Below(last)].clear();
    // The last volume becomes the working archive because it holds the end record; the earlier
    // ones go to volumes in order.
    a = cut.back();
    cut.pop_back();
    volumes = cut;
    std::string at;
    for (size_t v = 1; v < starts.size(); ++v) at += (v > 1 ? "," : "") + std::to_string(starts[v]);
    Note("split in " + std::to_string(last + 1) + " volumes at " + at + ", disks and offsets " + lie);
  }

  void Mixed() {
    // Mixed would call itself, and a second Split would replace the volumes of the first.
    std::vector<Mutation> pool;
    for (Mutation m : AllMutations())
      if (m != Mutation::Mixed && m != Mutation::BombLarge && m != Mutation::Split) pool.push_back(m);
    size_t steps = 2 + random.Below(2);
    if (random.OneIn(4)) {
      // Split first: the steps after it damage the last volume.
      Note("split:");
      Split();
      --steps;
    }
    for (size_t i = 0; i < steps; ++i) {
      const Mutation next = random.Pick(pool);
      Note(std::string(i ? "+ " : "") + NameOf(next) + ":");
      if (next == Mutation::Truncate || next == Mutation::CutData) {
        // Apply would hand these two the case's own seed, so a repeated step would use the same
        // index again. A fresh draw gives each step its own.
        const uint64_t index = random.Next();
        next == Mutation::Truncate ? Truncate(index) : CutData(index);
      } else {
        Apply(next);
      }
    }
  }

  // The archive being changed; after Split it is only the last volume, and later steps do not
  // touch the others.
  Bytes a;
  // The volumes before the last one, in order. Empty unless Split has cut the archive.
  std::vector<Bytes> volumes;
  // Kept beside the random stream because Truncate and CutData use the seed itself as an index,
  // which lets consecutive seeds go through every boundary.
  uint64_t seed_;
  Random random;
  // Collects the notes of every step in the order they ran, so a Mixed case tells its whole story.
  std::string what;
};

}  // namespace

const std::vector<Mutation>& AllMutations() {
  static const std::vector<Mutation> all = [] {
    std::vector<Mutation> out;
    for (const NamedMutation& n : kNames) out.push_back(n.mutation);
    return out;
  }();
  return all;
}

const char* NameOf(Mutation mutation) {
  for (const NamedMutation& n : kNames)
    if (n.mutation == mutation) return n.name;
  return "?";
}

// Accepts exact names only. When nothing matches, the caller's value is left unchanged.
bool ParseMutation(const std::string& name, Mutation& mutation) {
  for (const NamedMutation& n : kNames) {
    if (name == n.name) {
      mutation = n.mutation;
      return true;
    }
  }
  return false;
}

// Hashes the name with FNV-1a and mixes in the number, so each input gets its own series of seeds
// that depends on its name and not on its place in a list.
uint64_t SeedFor(const std::string& name, uint64_t number) {
  uint64_t hash = 0xcbf29ce484222325ull;
  // Goes through unsigned char because a plain char may be signed, and a byte such as 0xC3 would
  // then flip the upper bits of the hash as well.
  for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3ull;
  Random mix(hash ^ (number * 0x9E3779B97F4A7C15ull));
  return mix.Next();
}

Mutated Mutate(const Bytes& archive, Mutation mutation, uint64_t seed) {
  return Mutator(archive, seed, mutation).Run(mutation);
}

// Tells how many consecutive seeds from 0 go through every cut of this archive. It must count the
// way Truncate and CutData index, so a change there has to be made here too.
size_t BoundarySeeds(const Bytes& archive, Mutation mutation) {
  const ZipLayout layout = Walk(archive);
  // Three sides for each boundary: 10 boundaries need the seeds 0 to 29. At least 3 are reported
  // even when no boundary is found.
  if (mutation == Mutation::Truncate) return 3 * std::max<size_t>(1, layout.Boundaries(archive.size()).size());
  if (mutation == Mutation::CutData && layout.HasDirectory()) {
    size_t count = 0;
    // The same filter as in CutData, adding 1 for each boundary in front of the directory.
    for (size_t cut : layout.Boundaries(archive.size())) count += cut < layout.centralStart;
    return std::max<size_t>(1, count);
  }
  // Mutations driven by random draws have no fixed number of cases, so they report one.
  return 1;
}

}  // namespace hostile
