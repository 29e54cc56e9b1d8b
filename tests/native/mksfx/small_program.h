// A small 64-bit program made byte by byte, laid out as the linker lays out
// the stub (code, resources, relocations), and the little-endian helpers to
// read and change its headers: for the tests of what mksfx does to a stub.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "mksfx/host_files.h"

namespace mksfx_test::pe {

using mksfx::Bytes;

inline uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

constexpr size_t kOptional = 0x58;
constexpr size_t kDirectories = kOptional + 112;
constexpr size_t kSections = kOptional + 240;
inline const std::vector<unsigned char> kRelocations = {0x00, 0x10, 0, 0, 12, 0, 0, 0, 0x08, 0xA0, 0, 0};

// A 64-bit program of three sections: .text, an empty .rsrc, .reloc.
inline Bytes SmallProgram() {
  Bytes b(0x800, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x40);
  Put32(b, 0x40, 0x4550);
  Put16(b, 0x44, 0x8664);
  Put16(b, 0x46, 3);
  Put16(b, 0x54, 240);
  Put16(b, 0x56, 0x22);
  Put16(b, kOptional, 0x20B);
  Put32(b, kOptional + 8, 0x400);
  Put32(b, kOptional + 32, 0x1000);
  Put32(b, kOptional + 36, 0x200);
  Put32(b, kOptional + 56, 0x4000);
  Put32(b, kOptional + 60, 0x200);
  Put32(b, kOptional + 108, 16);
  Put32(b, kDirectories + 2 * 8, 0x2000);
  Put32(b, kDirectories + 2 * 8 + 4, 16);
  Put32(b, kDirectories + 5 * 8, 0x3000);
  Put32(b, kDirectories + 5 * 8 + 4, 12);
  const struct {
    const char* name;
    uint32_t virtualSize, rva, rawOffset, characteristics;
  } sections[] = {{".text", 0x10, 0x1000, 0x200, 0x60000020},
                  {".rsrc", 16, 0x2000, 0x400, 0x40000040},
                  {".reloc", 12, 0x3000, 0x600, 0x42000040}};
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = kSections + 40 * i;
    for (size_t k = 0; sections[i].name[k] != 0; ++k) b[at + k] = static_cast<unsigned char>(sections[i].name[k]);
    Put32(b, at + 8, sections[i].virtualSize);
    Put32(b, at + 12, sections[i].rva);
    Put32(b, at + 16, 0x200);
    Put32(b, at + 20, sections[i].rawOffset);
    Put32(b, at + 36, sections[i].characteristics);
  }
  std::copy(kRelocations.begin(), kRelocations.end(), b.begin() + 0x600);
  return b;
}

}  // namespace mksfx_test::pe
