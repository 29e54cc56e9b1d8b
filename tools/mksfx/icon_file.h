// An icon file (.ico) and how it becomes a program's icon: one icon-group
// resource that lists the images, and one icon resource per image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mksfx/pe_resources.h"

namespace mksfx {

struct IconImage {
  uint8_t width = 0, height = 0, colours = 0;  // 0 width or height: 256
  uint16_t planes = 0, bitCount = 0;
  Bytes bytes;  // a bitmap without its file header, or a PNG
};

// Every image of the file. Throws ToolError naming source for a file that is
// not an icon, is cut short or holds an image that is neither a bitmap nor a
// PNG.
std::vector<IconImage> ParseIconFile(const Bytes& file, const std::string& source);

// The program's icon group groupId becomes images (in every language it had;
// neutral when it had none). The icons only the old group used go; the new
// ones take numbers no other icon has.
void ReplaceIconGroup(ResourceTree& tree, uint16_t groupId, const std::vector<IconImage>& images);

// The images an icon group lists, each with the number of its icon resource.
struct IconGroupEntry {
  IconImage image;  // without bytes
  uint32_t size = 0;
  uint16_t iconId = 0;
};
std::vector<IconGroupEntry> ReadIconGroup(const Bytes& group);

}  // namespace mksfx
