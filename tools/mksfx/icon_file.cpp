/*
 * Turns the images of an .ico file into the icon resources of an executable. ParseIconFile checks
 * the file's directory and copies out each image, throwing ToolError on damage; ReplaceIconGroup
 * then puts those images into a resource tree in place of one icon group. It uses ReadIconGroup to
 * learn which icons the groups already in the tree refer to, so that icons shared with another
 * group survive. The tree is changed in memory only.
 */
#include "mksfx/icon_file.h"

#include <algorithm>
#include <set>

#include "mksfx/zip_records.h"

namespace mksfx {
namespace {

bool IsPng(const Bytes& b) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() >= 8 && std::equal(kSignature, kSignature + 8, b.begin());
}
// A bitmap header of any of the sizes Windows writes (40 is the usual one).
bool IsBitmap(const Bytes& b) {
  if (b.size() < 40) return false;
  // The header's first field is its own length, which also has to fit within the image.
  const uint32_t header = GetU32(b.data() + 0);
  return header >= 40 && header <= 124 && header <= b.size();
}

}  // namespace

std::vector<IconImage> ParseIconFile(const Bytes& file, const std::string& source) {
  const std::string notIcon = source + ": not an icon file (.ico)";
  if (file.size() < 6 || GetU16(file.data() + 0) != 0 || GetU16(file.data() + 2) != 1) throw ToolError(notIcon);
  const uint16_t count = GetU16(file.data() + 4);
  if (count == 0) throw ToolError(source + ": the icon file holds no image");
  // The directory follows a 6-byte header with 16 bytes per image: three images need at least 54
  // bytes.
  if (file.size() < 6 + 16u * count)
    throw ToolError(source + ": the icon file is cut short (its directory lists " + std::to_string(count) +
                    " images)");
  std::vector<IconImage> images;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t at = 6 + 16u * i;
    IconImage image;
    // Width and height stay raw bytes, where 0 stands for 256; the group resource uses the same
    // coding, so they pass through unchanged.
    image.width = file[at];
    image.height = file[at + 1];
    image.colours = file[at + 2];
    image.planes = GetU16(file.data() + at + 4);
    image.bitCount = GetU16(file.data() + at + 6);
    const uint32_t size = GetU32(file.data() + at + 8);
    const uint32_t offset = GetU32(file.data() + at + 12);
    const std::string which = source + ": image " + std::to_string(i + 1) + " of " + std::to_string(count);
    if (size == 0) throw ToolError(which + " is empty");
    // Added in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFFF0 plus size 0x20 would
    // become 0x10 and pass. An offset that points into the header or directory is refused as well.
    if (offset < 6 + 16u * count || uint64_t{offset} + size > file.size())
      throw ToolError(which + " lies past the end of the file (the file is cut short or damaged)");
    image.bytes.assign(file.begin() + offset, file.begin() + offset + size);
    if (!IsPng(image.bytes) && !IsBitmap(image.bytes)) throw ToolError(which + " is neither a bitmap nor a PNG");
    images.push_back(std::move(image));
  }
  return images;
}

// A group resource resembles an .ico directory, but its entries take 14 bytes and end in a 16-bit
// icon number instead of a file offset. Entries that do not fit are dropped: a group of 30 bytes
// listing two images yields one. image.bytes stays empty.
std::vector<IconGroupEntry> ReadIconGroup(const Bytes& group) {
  std::vector<IconGroupEntry> entries;
  if (group.size() < 6) return entries;
  const uint16_t count = GetU16(group.data() + 4);
  for (uint16_t i = 0; i < count && 6 + 14u * (i + 1) <= group.size(); ++i) {
    const size_t at = 6 + 14u * i;
    IconGroupEntry e;
    e.image.width = group[at];
    e.image.height = group[at + 1];
    e.image.colours = group[at + 2];
    e.image.planes = GetU16(group.data() + at + 4);
    e.image.bitCount = GetU16(group.data() + at + 6);
    e.size = GetU32(group.data() + at + 8);
    e.iconId = GetU16(group.data() + at + 12);
    entries.push_back(e);
  }
  return entries;
}

void ReplaceIconGroup(ResourceTree& tree, uint16_t groupId, const std::vector<IconImage>& images) {
  ResourceNames& groups = tree[ResourceKey::Id(kRtGroupIcon)];
  ResourceNames& icons = tree[ResourceKey::Id(kRtIcon)];
  const ResourceKey groupKey = ResourceKey::Id(groupId);

  // The icons the old group listed, less those another group lists too.
  std::set<uint16_t> unused;
  // The languages the old group existed in; the new group is written once for each of them.
  std::set<uint16_t> languages;
  auto found = groups.find(groupKey);
  if (found != groups.end())
    for (const auto& language : found->second) {
      languages.insert(language.first);
      for (const IconGroupEntry& e : ReadIconGroup(language.second.bytes)) unused.insert(e.iconId);
    }
  for (const auto& group : groups)
    if (!(group.first.named == groupKey.named && group.first.id == groupId))
      for (const auto& language : group.second)
        for (const IconGroupEntry& e : ReadIconGroup(language.second.bytes)) unused.erase(e.iconId);
  // If the old group lists 1, 2 and 3 and another group lists 3, only 1 and 2 go.
  for (uint16_t id : unused) icons.erase(ResourceKey::Id(id));
  // With no old group to follow, the new one is stored as language-neutral, 0.
  if (languages.empty()) languages.insert(0);

  // Numbering starts above the highest number still in use, after the erasing: with 1, 2 and 5
  // left it starts at 6. 32 bits keep 65535 + 1 from wrapping to 0.
  uint32_t next = 1;
  for (const auto& icon : icons)
    if (!icon.first.named && icon.first.id >= next) next = icon.first.id + 1u;
  // Each language gets its own copies, so 4 images in 2 languages take 8 numbers.
  if (next + images.size() * languages.size() > 0xFFFF) throw ToolError("the stub has no free icon numbers left");

  groups[groupKey].clear();
  for (uint16_t language : languages) {
    Bytes group;
    PutU16(group, 0);
    PutU16(group, 1);
    PutU16(group, static_cast<uint32_t>(images.size()));
    for (const IconImage& image : images) {
      const uint16_t id = static_cast<uint16_t>(next++);
      group.push_back(image.width);
      group.push_back(image.height);
      group.push_back(image.colours);
      // The reserved byte of the entry.
      group.push_back(0);
      PutU16(group, image.planes);
      PutU16(group, image.bitCount);
      PutU32(group, static_cast<uint32_t>(image.bytes.size()));
      PutU16(group, id);
      // Stored under the number just written to the group entry, which is the only link between
      // the two.
      icons[ResourceKey::Id(id)][language].bytes = image.bytes;
    }
    groups[groupKey][language].bytes = group;
  }
}

}  // namespace mksfx
