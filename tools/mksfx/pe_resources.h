// The resources of a Windows program file, read into a tree and written back
// as a new resource section, with no resource compiler at hand. The rewrite
// keeps the headers true: the section table, the resource and relocation
// entries of the data directory, the image size, the initialised-data size
// and the checksum.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "mksfx/host_files.h"

namespace mksfx {

// A resource type or name: a number, or a string (ordered before numbers,
// as the directory keeps them).
struct ResourceKey {
  bool named = false;
  uint16_t id = 0;
  std::u16string name;

  static ResourceKey Id(uint16_t value) {
    ResourceKey key;
    key.id = value;
    return key;
  }
  bool operator<(const ResourceKey& other) const;
};

struct ResourceData {
  uint32_t codePage = 0;
  Bytes bytes;
};

using ResourceLanguages = std::map<uint16_t, ResourceData>;
using ResourceNames = std::map<ResourceKey, ResourceLanguages>;
using ResourceTree = std::map<ResourceKey, ResourceNames>;

constexpr uint16_t kRtIcon = 3;
constexpr uint16_t kRtGroupIcon = 14;
constexpr uint16_t kRtVersion = 16;

// Entries of the data directory.
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kSecurityDirectory = 4;
constexpr uint32_t kRelocationDirectory = 5;

// The headers that matter to the rewrite, as found in a program file.
struct PeLayout {
  uint32_t headerOffset = 0;      // the optional header
  bool plus = false;              // 64-bit optional header
  uint32_t sectionTable = 0;
  uint16_t sectionCount = 0;
  uint32_t fileAlignment = 0;
  uint32_t sectionAlignment = 0;
  uint32_t directoryCount = 0;
  uint32_t directories = 0;       // file offset of the data directory
};

// Throws ToolError naming what in the file is wrong.
PeLayout ReadPeLayout(const Bytes& image);
uint32_t DirectoryRva(const Bytes& image, const PeLayout& layout, uint32_t index);
uint32_t DirectorySize(const Bytes& image, const PeLayout& layout, uint32_t index);

// The resources of the program (an empty tree when it has none).
ResourceTree ReadResources(const Bytes& image);

// The program with tree as its resources. Throws ToolError for a program
// that is signed (a signature would no longer match) or whose layout the
// rewrite cannot keep true.
Bytes ReplaceResources(const Bytes& image, const ResourceTree& tree);

// The checksum of the optional header, computed over the file as it is.
uint32_t PeChecksum(const Bytes& image);

}  // namespace mksfx
