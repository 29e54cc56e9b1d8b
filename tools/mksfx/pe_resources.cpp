// The resource section is rebuilt whole rather than patched in place: a new
// icon or version block rarely fits where the old one was, and a section
// written from the tree has no holes to account for. When it grows, the
// sections behind it move; that is safe only for the relocation section,
// which nothing addresses by position, so any other section behind it makes
// the rewrite refuse.
#include "mksfx/pe_resources.h"

#include <vector>

#include "platform/little_endian.h"

namespace mksfx {
namespace {

constexpr uint32_t kInitialisedData = 0x40;

// The image's fields at an offset: one that would run past its end means
// the stub is cut short.
const unsigned char* Field(const Bytes& b, size_t at, size_t size) {
  if (at + size > b.size()) throw ToolError("the stub is cut short");
  return b.data() + at;
}
uint16_t Get16(const Bytes& b, size_t at) { return ::Get16(Field(b, at, 2)); }
uint32_t Get32(const Bytes& b, size_t at) { return ::Get32(Field(b, at, 4)); }
void Put16(Bytes& b, size_t at, uint32_t v) { ::Put16(b.data() + at, v); }
void Put32(Bytes& b, size_t at, uint32_t v) { ::Put32(b.data() + at, v); }
// Rounds up to a multiple of alignment, which must not be zero; ReadPeLayout refuses headers that
// hold a zero alignment. AlignUp(0x1234, 0x200) is 0x1400, and a value already aligned stays as it
// is.
uint32_t AlignUp(uint32_t v, uint32_t alignment) { return (v + alignment - 1) / alignment * alignment; }

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

struct Section {
  uint32_t header;  // file offset of its entry in the section table
  uint32_t virtualSize, virtualAddress, rawSize, rawOffset, characteristics;
};

Section ReadSection(const Bytes& image, const PeLayout& layout, uint16_t index) {
  Section s;
  s.header = layout.sectionTable + 40u * index;
  s.virtualSize = Get32(image, s.header + 8);
  s.virtualAddress = Get32(image, s.header + 12);
  s.rawSize = Get32(image, s.header + 16);
  s.rawOffset = Get32(image, s.header + 20);
  s.characteristics = Get32(image, s.header + 36);
  return s;
}

// Returns the section's index, or -1 when the resource directory is absent. The directory must
// begin exactly where a section does, because TreeReader takes the section's first byte as the
// root table and ReplaceResources swaps the section as a whole.
int FindResourceSection(const Bytes& image, const PeLayout& layout) {
  const uint32_t rva = DirectoryRva(image, layout, kResourceDirectory);
  if (rva == 0) return -1;
  for (uint16_t i = 0; i < layout.sectionCount; ++i) {
    const Section s = ReadSection(image, layout, i);
    if (rva == s.virtualAddress) return i;
  }
  throw ToolError("the stub's resources do not start a section of their own");
}

// Holds image and section by reference, so both must outlive the reader. The constructor proves
// that the section's raw bytes lie inside the image, so At need only compare with rawSize.
class TreeReader {
 public:
  TreeReader(const Bytes& image, const Section& section) : image_(image), section_(section) {
    if (uint64_t{section.rawOffset} + section.rawSize > image.size())
      throw ToolError("the stub's resource section lies past its end");
  }

  ResourceTree Read() {
    ResourceTree tree;
    ForEntries(0, [&](const ResourceKey& type, uint32_t names) {
      ForEntries(Directory(names), [&](const ResourceKey& name, uint32_t languages) {
        ForEntries(Directory(languages), [&](const ResourceKey& language, uint32_t entry) {
          // The top bit of a target marks a further table. Directory demands it on the two upper
          // levels; here, at the third, it must be clear, since a language leads straight to a
          // data entry.
          if (language.named || (entry & 0x80000000u) != 0) throw ToolError("the stub's resource tree is malformed");
          tree[type][name][language.id] = Leaf(entry);
        });
      });
    });
    return tree;
  }

 private:
  uint32_t Directory(uint32_t offset) {
    if ((offset & 0x80000000u) == 0) throw ToolError("the stub's resource tree is malformed");
    return offset & 0x7FFFFFFFu;
  }
  // Turns an offset within the section into a file offset once size bytes from there are known to
  // fit. The 64-bit sum keeps a huge offset from wrapping round to a small one.
  uint32_t At(uint32_t offset, uint32_t size) const {
    if (uint64_t{offset} + size > section_.rawSize) throw ToolError("the stub's resource tree points past its section");
    return section_.rawOffset + offset;
  }
  template <typename Visit>
  void ForEntries(uint32_t offset, Visit visit) {
    // Counted over the whole reader, not per level: entries may point at the same table again and
    // again, and the limit keeps such a tree from multiplying the work.
    if (++tables_ > 4096) throw ToolError("the stub's resource tree is malformed");
    const uint32_t at = At(offset, 16);
    const uint32_t count = uint32_t{Get16(image_, at + 12)} + Get16(image_, at + 14);
    At(offset + 16, 8 * count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t name = Get32(image_, at + 16 + 8 * i);
      const uint32_t target = Get32(image_, at + 20 + 8 * i);
      visit(Key(name), target);
    }
  }
  ResourceKey Key(uint32_t name) const {
    ResourceKey key;
    if ((name & 0x80000000u) == 0) {
      if (name > 0xFFFF) throw ToolError("the stub's resource tree is malformed");
      key.id = static_cast<uint16_t>(name);
      return key;
    }
    key.named = true;
    const uint32_t at = At(name & 0x7FFFFFFFu, 2);
    const uint16_t length = Get16(image_, at);
    At((name & 0x7FFFFFFFu) + 2, 2u * length);
    for (uint16_t i = 0; i < length; ++i) key.name.push_back(static_cast<char16_t>(Get16(image_, at + 2 + 2 * i)));
    return key;
  }
  // Tables use offsets from the section's start, but a data entry locates its bytes by their
  // address in the loaded image. With the section at 0x5000, address 0x50A0 is section offset
  // 0xA0, which At checks.
  ResourceData Leaf(uint32_t offset) const {
    const uint32_t at = At(offset, 16);
    const uint32_t rva = Get32(image_, at);
    const uint32_t size = Get32(image_, at + 4);
    if (rva < section_.virtualAddress) throw ToolError("the stub's resource data lies outside its section");
    const uint32_t start = At(rva - section_.virtualAddress, size);
    ResourceData data;
    data.codePage = Get32(image_, at + 8);
    data.bytes.assign(image_.begin() + start, image_.begin() + start + size);
    return data;
  }

  const Bytes& image_;
  const Section& section_;
  int tables_ = 0;
};

// The section's bytes for tree, its data addressed from rva.
Bytes WriteTree(const ResourceTree& tree, uint32_t rva) {
  // Two passes over the tree: the first only hands out offsets, with size as the running end, and
  // the second writes to them. Both must visit in the same order, because nameTables,
  // languageTables and the leaf counter are matched by position.
  auto tableSize = [](size_t entries) { return static_cast<uint32_t>(16 + 8 * entries); };
  // Where everything goes: the tables, then the names, the data entries and
  // the data.
  uint32_t size = tableSize(tree.size());
  std::vector<uint32_t> nameTables, languageTables;
  for (const auto& type : tree) {
    nameTables.push_back(size);
    size += tableSize(type.second.size());
  }
  for (const auto& type : tree)
    for (const auto& name : type.second) {
      languageTables.push_back(size);
      size += tableSize(name.second.size());
    }
  std::map<std::u16string, uint32_t> strings;
  // emplace fails for a name already placed, so a string shared by several keys is stored once.
  // Each takes a 16-bit length and its characters with no terminator: ICON needs 2 + 2 * 4 = 10
  // bytes.
  auto placeString = [&](const ResourceKey& key) {
    if (key.named && strings.emplace(key.name, size).second)
      size += static_cast<uint32_t>(2 + 2 * key.name.size());
  };
  for (const auto& type : tree) {
    placeString(type.first);
    for (const auto& name : type.second) placeString(name.first);
  }
  size = AlignUp(size, 4);
  const uint32_t entries = size;
  uint32_t leaves = 0;
  for (const auto& type : tree)
    for (const auto& name : type.second) leaves += static_cast<uint32_t>(name.second.size());
  size = AlignUp(size + 16 * leaves, 8);

  // Holds tables, strings and data entries, zeroed, so header fields that table does not set stay
  // 0. The data itself is appended later; writing by offset rather than by pointer stays valid
  // when the vector reallocates.
  Bytes out(size, 0);
  auto table = [&](uint32_t at, size_t named, size_t ids) {
    Put16(out, at + 12, static_cast<uint32_t>(named));
    Put16(out, at + 14, static_cast<uint32_t>(ids));
  };
  auto entry = [&](uint32_t at, const ResourceKey& key, uint32_t target) {
    Put32(out, at, key.named ? (strings.at(key.name) | 0x80000000u) : key.id);
    Put32(out, at + 4, target);
  };
  // Splits a level into named and numbered entries for the table header. The two counts fit the
  // order of the entries only because ResourceKey sorts named keys before numbered ones.
  auto count = [](const auto& map, size_t& named, size_t& ids) {
    named = ids = 0;
    for (const auto& item : map) ++(item.first.named ? named : ids);
  };
  for (const auto& s : strings) {
    Put16(out, s.second, static_cast<uint32_t>(s.first.size()));
    for (size_t i = 0; i < s.first.size(); ++i) Put16(out, s.second + 2 + 2 * static_cast<uint32_t>(i), s.first[i]);
  }
  size_t named = 0, ids = 0;
  count(tree, named, ids);
  table(0, named, ids);
  size_t t = 0, n = 0, leaf = 0;
  for (const auto& type : tree) {
    entry(16 + 8 * static_cast<uint32_t>(t), type.first, nameTables[t] | 0x80000000u);
    count(type.second, named, ids);
    table(nameTables[t], named, ids);
    uint32_t nameIndex = 0;
    for (const auto& name : type.second) {
      entry(nameTables[t] + 16 + 8 * nameIndex++, name.first, languageTables[n] | 0x80000000u);
      table(languageTables[n], 0, name.second.size());
      uint32_t languageIndex = 0;
      for (const auto& language : name.second) {
        const uint32_t dataEntry = entries + 16 * static_cast<uint32_t>(leaf++);
        entry(languageTables[n] + 16 + 8 * languageIndex++, ResourceKey::Id(language.first), dataEntry);
        const Bytes& bytes = language.second.bytes;
        // The end of out is where this leaf's bytes will go, so the address is taken before the
        // insert. With rva 0x5000 and out at 0xA0 bytes it is 0x50A0; five bytes are then padded
        // to 8, and the next leaf starts at 0x50A8.
        Put32(out, dataEntry, rva + static_cast<uint32_t>(out.size()));
        Put32(out, dataEntry + 4, static_cast<uint32_t>(bytes.size()));
        Put32(out, dataEntry + 8, language.second.codePage);
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.resize(AlignUp(static_cast<uint32_t>(out.size()), 8), 0);
      }
      ++n;
    }
    ++t;
  }
  return out;
}

}  // namespace

// A resource table lists names before numbers, each group ascending, and WriteTree takes its order
// from this comparison. Names compare without ASCII case, and a name that is the start of a longer
// one comes first.
bool ResourceKey::operator<(const ResourceKey& other) const {
  if (named != other.named) return named;
  if (!named) return id < other.id;
  const size_t common = name.size() < other.name.size() ? name.size() : other.name.size();
  for (size_t i = 0; i < common; ++i)
    if (Upper(name[i]) != Upper(other.name[i])) return Upper(name[i]) < Upper(other.name[i]);
  if (name.size() != other.name.size()) return name.size() < other.name.size();
  // Names equal but for case are still two keys; the exact comparison orders them, so ICON comes
  // before Icon and neither replaces the other in the tree.
  return name < other.name;
}

// Collects the offsets the other functions work from. With the PE signature at 0x80, headerOffset
// is 0x98; a 64-bit stub with 16 directories has an optional header of 240 bytes, which puts
// directories at 0x108 and sectionTable at 0x188.
PeLayout ReadPeLayout(const Bytes& image) {
  if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') throw ToolError("the stub is not a Windows program");
  const uint32_t pe = Get32(image, 0x3C);
  if (Get32(image, pe) != 0x00004550) throw ToolError("the stub is not a Windows program");
  PeLayout layout;
  layout.sectionCount = Get16(image, pe + 6);
  const uint16_t optionalSize = Get16(image, pe + 20);
  layout.headerOffset = pe + 24;
  const uint16_t magic = Get16(image, layout.headerOffset);
  if (magic != 0x10B && magic != 0x20B) throw ToolError("the stub's optional header is of an unknown kind");
  layout.plus = magic == 0x20B;
  layout.sectionAlignment = Get32(image, layout.headerOffset + 32);
  layout.fileAlignment = Get32(image, layout.headerOffset + 36);
  layout.directoryCount = Get32(image, layout.headerOffset + (layout.plus ? 108 : 92));
  layout.directories = layout.headerOffset + (layout.plus ? 112 : 96);
  layout.sectionTable = layout.headerOffset + optionalSize;
  if (layout.fileAlignment == 0 || layout.sectionAlignment == 0 || layout.directoryCount > 16 ||
      layout.directories + 8 * layout.directoryCount > layout.sectionTable ||
      uint64_t{layout.sectionTable} + 40u * layout.sectionCount > image.size())
    throw ToolError("the stub's headers are malformed");
  return layout;
}

// An index past the directory count reads as 0, the same as an empty directory, so callers need
// one test for absence.
uint32_t DirectoryRva(const Bytes& image, const PeLayout& layout, uint32_t index) {
  return index < layout.directoryCount ? Get32(image, layout.directories + 8 * index) : 0;
}
uint32_t DirectorySize(const Bytes& image, const PeLayout& layout, uint32_t index) {
  return index < layout.directoryCount ? Get32(image, layout.directories + 8 * index + 4) : 0;
}

ResourceTree ReadResources(const Bytes& image) {
  const PeLayout layout = ReadPeLayout(image);
  const int index = FindResourceSection(image, layout);
  if (index < 0) return ResourceTree();
  const Section section = ReadSection(image, layout, static_cast<uint16_t>(index));
  return TreeReader(image, section).Read();
}

Bytes ReplaceResources(const Bytes& image, const ResourceTree& tree) {
  const PeLayout layout = ReadPeLayout(image);
  if (DirectorySize(image, layout, kSecurityDirectory) != 0)
    throw ToolError("the stub is signed, and changing it would break the signature: build from an unsigned stub "
                    "and sign the finished setup.exe");
  const int index = FindResourceSection(image, layout);
  if (index < 0) throw ToolError("the stub has no resource section to rewrite");
  const Section rsrc = ReadSection(image, layout, static_cast<uint16_t>(index));
  const uint32_t oldEnd = rsrc.rawOffset + rsrc.rawSize;
  if (oldEnd > image.size()) throw ToolError("the stub's resource section lies past its end");

  // Only base relocations may follow: nothing in the program refers to them
  // by address, so they can move. Anything else would leave stale addresses.
  const uint32_t relocations = DirectoryRva(image, layout, kRelocationDirectory);
  for (uint16_t i = static_cast<uint16_t>(index + 1); i < layout.sectionCount; ++i) {
    const Section s = ReadSection(image, layout, i);
    if (s.virtualAddress <= rsrc.virtualAddress || s.rawOffset < oldEnd)
      throw ToolError("the stub's sections are not in address order");
    if (s.virtualAddress != relocations)
      throw ToolError("a section other than the relocations follows the stub's resources; it cannot be moved");
    // Another directory pointing into the moved section would keep its old address, as only the
    // relocation directory is updated below.
    for (uint32_t d = 0; d < layout.directoryCount; ++d) {
      const uint32_t rva = DirectoryRva(image, layout, d);
      if (d != kRelocationDirectory && rva >= s.virtualAddress && rva < s.virtualAddress + s.virtualSize)
        throw ToolError("the section behind the stub's resources holds more than relocations; it cannot be moved");
    }
  }

  const Bytes section = WriteTree(tree, rsrc.virtualAddress);
  const uint32_t rawSize = AlignUp(static_cast<uint32_t>(section.size()), layout.fileAlignment);
  // Signed, since the new tree can be smaller. File and memory shifts differ because each has its
  // own alignment: a tree of 0x1234 bytes with alignments 0x200 and 0x1000, replacing 0x1000 raw
  // and 0xF80 virtual bytes, gives rawSize 0x1400, rawShift 0x400 and virtualShift 0x2000 - 0x1000
  // = 0x1000.
  const int64_t rawShift = int64_t{rawSize} - rsrc.rawSize;
  const int64_t virtualShift = int64_t{AlignUp(static_cast<uint32_t>(section.size()), layout.sectionAlignment)} -
                               AlignUp(rsrc.virtualSize, layout.sectionAlignment);

  Bytes out(image.begin(), image.begin() + rsrc.rawOffset);
  out.insert(out.end(), section.begin(), section.end());
  out.resize(rsrc.rawOffset + rawSize, 0);
  out.insert(out.end(), image.begin() + oldEnd, image.end());

  // Set before the loop, which reads the sections back from out and needs the new size to work out
  // imageEnd. The virtual size is the exact length, the raw size the padded one.
  Put32(out, rsrc.header + 8, static_cast<uint32_t>(section.size()));
  Put32(out, rsrc.header + 16, rawSize);
  uint32_t imageEnd = 0;
  for (uint16_t i = 0; i < layout.sectionCount; ++i) {
    Section s = ReadSection(out, layout, i);
    if (i > index) {
      s.virtualAddress = static_cast<uint32_t>(s.virtualAddress + virtualShift);
      if (s.rawOffset != 0) s.rawOffset = static_cast<uint32_t>(s.rawOffset + rawShift);
      Put32(out, s.header + 12, s.virtualAddress);
      Put32(out, s.header + 20, s.rawOffset);
    }
    const uint32_t end = AlignUp(s.virtualAddress + s.virtualSize, layout.sectionAlignment);
    if (end > imageEnd) imageEnd = end;
  }
  // A relocation section in front of the resources has not moved, so its directory entry stays.
  if (relocations != 0 && relocations > rsrc.virtualAddress)
    Put32(out, layout.directories + 8 * kRelocationDirectory, static_cast<uint32_t>(relocations + virtualShift));
  Put32(out, layout.directories + 8 * kResourceDirectory + 4, static_cast<uint32_t>(section.size()));
  Put32(out, layout.headerOffset + 56, imageEnd);
  if ((rsrc.characteristics & kInitialisedData) != 0) {
    const uint32_t initialised = Get32(out, layout.headerOffset + 8);
    Put32(out, layout.headerOffset + 8, static_cast<uint32_t>(initialised + rawShift));
  }
  // The symbol table of an unstripped program lies behind the sections.
  const uint32_t pe = Get32(out, 0x3C);
  const uint32_t symbols = Get32(out, pe + 12);
  if (symbols >= oldEnd) Put32(out, pe + 12, static_cast<uint32_t>(symbols + rawShift));
  // Comes last, because the checksum covers the header fields changed above.
  Put32(out, layout.headerOffset + 64, PeChecksum(out));
  return out;
}

// Adds the file up as little-endian 16-bit words, feeding each carry out of the low 16 bits back
// in at the bottom, then adds the file's length. The checksum field is left out, so its old value
// does not matter.
uint32_t PeChecksum(const Bytes& image) {
  const PeLayout layout = ReadPeLayout(image);
  const size_t field = layout.headerOffset + 64;
  uint64_t sum = 0;
  for (size_t i = 0; i < image.size(); i += 2) {
    if (i == field || i == field + 2) continue;
    uint32_t word = image[i];
    if (i + 1 < image.size()) word |= static_cast<uint32_t>(image[i + 1]) << 8;
    sum += word;
    // A sum of 0xFFFF + 0x0002 = 0x10001 folds to 0x0001 + 1 = 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + image.size());
}

}  // namespace mksfx
