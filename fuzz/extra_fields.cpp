// Fuzz target for the extra-field walks: any bytes as a header's extra field,
// read by every reader of it (ZIP64 sizes, NTFS times, the UTF-8 path, the
// AES descriptor, the strong-encryption marker). The field sits in a heap
// buffer of exactly its size, so any read past it is caught. Beyond that:
// bytes after the last whole block change nothing, a value without its
// marker is never replaced, and every value taken comes from a block of the
// right kind.
//
// Input: 1 byte of switches, 1 byte of path-buffer capacity, 4 bytes of name
// CRC, 2 bytes of method, then the extra field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/zip/extra_fields.h"

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(Get16(p)) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}
uint64_t Get64(const uint8_t* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

struct Block {
  uint16_t tag;
  const uint8_t* data;
  size_t size;
};

// The whole blocks of a field, in order, and how many bytes they cover.
std::vector<Block> WholeBlocks(const uint8_t* extra, size_t length, size_t* covered) {
  std::vector<Block> blocks;
  size_t pos = 0;
  while (pos + 4 <= length) {
    const size_t size = Get16(extra + pos + 2);
    if (pos + 4 + size > length) break;
    blocks.push_back({Get16(extra + pos), extra + pos + 4, size});
    pos += 4 + size;
  }
  *covered = pos;
  return blocks;
}

struct Results {
  bool zip64;
  Zip64Values values;
  bool ntfs;
  uint64_t times[3];
  bool path;
  std::vector<char> pathBytes;
  bool aes;
  uint16_t method;
  bool aesVersion1;
  bool strong;
};

Results ReadAll(const uint8_t* extra, size_t length, bool isLocal, const Zip64Values& start,
                uint32_t nameCrc, size_t capacity, uint16_t method, bool version1Before) {
  Results r{};
  r.values = start;
  r.zip64 = ApplyZip64Extra(extra, length, isLocal, r.values);
  r.times[0] = r.times[1] = r.times[2] = 0x5A5A5A5A5A5A5A5Aull;
  r.ntfs = ReadNtfsTimes(extra, length, &r.times[0], &r.times[1], &r.times[2]);
  // Exactly capacity bytes: a write past them is an overrun.
  auto* path = static_cast<char*>(std::malloc(capacity));
  r.path = FindUnicodePath(extra, length, nameCrc, path, capacity);
  if (r.path) {
    const void* end = std::memchr(path, 0, capacity);
    if (end == nullptr) std::abort();  // not terminated within its capacity
    r.pathBytes.assign(static_cast<const char*>(path), static_cast<const char*>(end));
  }
  std::free(path);
  r.method = method;
  AesInfo info{false, version1Before, 0};
  r.aes = ApplyAesExtra(extra, length, r.method, info);
  if (r.aes != info.aesMember) std::abort();
  // A key size comes with the member, and only one the cipher has.
  if (r.aes != (info.strength >= 1 && info.strength <= 3)) std::abort();
  r.aesVersion1 = info.aesVersion1;
  r.strong = HasStrongEncryptionBlock(extra, length);
  return r;
}

bool SameValues(const Zip64Values& a, const Zip64Values& b) {
  return a.uncompressedSize == b.uncompressedSize && a.compressedSize == b.compressedSize &&
         a.localHeaderOffset == b.localHeaderOffset && a.diskStart == b.diskStart;
}

bool Same(const Results& a, const Results& b) {
  return a.zip64 == b.zip64 && SameValues(a.values, b.values) && a.ntfs == b.ntfs &&
         std::memcmp(a.times, b.times, sizeof(a.times)) == 0 && a.path == b.path &&
         a.pathBytes == b.pathBytes && a.aes == b.aes && a.method == b.method &&
         a.aesVersion1 == b.aesVersion1 && a.strong == b.strong;
}

// Some block of the tag holds value at one of the offsets a value may take.
bool TakenFromBlock(const std::vector<Block>& blocks, uint64_t value, size_t width) {
  for (const Block& b : blocks) {
    if (b.tag != 0x0001) continue;
    for (size_t at = 0; at + width <= b.size; at += width == 8 ? 8 : 4) {
      if ((width == 8 ? Get64(b.data + at) : Get32(b.data + at)) == value) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t switches = data[0];
  const size_t capacity = 1 + data[1];
  const uint32_t nameCrc = Get32(data + 2);
  const uint16_t method = (switches & 0x10) ? 99 : Get16(data + 6);
  const size_t length = size - 8;
  auto* extra = static_cast<uint8_t*>(std::malloc(length == 0 ? 1 : length));
  std::memcpy(extra, data + 8, length);

  // Which of the values hold their marker.
  const bool isLocal = (switches & 0x01) != 0;
  Zip64Values start;
  start.uncompressedSize = (switches & 0x02) ? 0xFFFFFFFFu : 1234;
  start.compressedSize = (switches & 0x04) ? 0xFFFFFFFFu : 567;
  start.localHeaderOffset = (switches & 0x08) ? 0xFFFFFFFFu : 89;
  start.diskStart = (switches & 0x20) ? 0xFFFF : 3;
  const bool version1Before = (switches & 0x40) != 0;

  const Results all = ReadAll(extra, length, isLocal, start, nameCrc, capacity, method, version1Before);

  // A null field is an empty one.
  const Results none = ReadAll(nullptr, length, isLocal, start, nameCrc, capacity, method, version1Before);
  if (none.zip64 || none.ntfs || none.path || none.strong || none.method != method) std::abort();

  // What follows the last whole block is ignored: the field cut there reads the same.
  size_t covered = 0;
  const std::vector<Block> blocks = WholeBlocks(extra, length, &covered);
  const Results whole = ReadAll(extra, covered, isLocal, start, nameCrc, capacity, method, version1Before);
  if (!Same(all, whole)) std::abort();

  bool hasZip64 = false;
  bool hasStrong = false;
  for (const Block& b : blocks) {
    hasZip64 |= b.tag == 0x0001;
    hasStrong |= b.tag == 0x0017;
  }
  if (all.zip64 != hasZip64 || all.strong != hasStrong) std::abort();

  // Only values holding their marker change, only to what a 0x0001 block
  // holds, and a local header has no offset or disk to change.
  const Zip64Values& v = all.values;
  auto checkValue = [&](uint64_t before, uint64_t after, uint64_t marker, size_t width, bool mayChange) {
    if (after == before) return;
    if (!mayChange || before != marker || !TakenFromBlock(blocks, after, width)) std::abort();
  };
  checkValue(start.uncompressedSize, v.uncompressedSize, 0xFFFFFFFFu, 8, true);
  checkValue(start.compressedSize, v.compressedSize, 0xFFFFFFFFu, 8, true);
  checkValue(start.localHeaderOffset, v.localHeaderOffset, 0xFFFFFFFFu, 8, !isLocal);
  if (v.diskStart != start.diskStart && (isLocal || start.diskStart != 0xFFFF)) std::abort();

  // Times come whole from the first 0x000a block with attribute 1 of size 24.
  bool ntfsSeen = false;
  for (const Block& b : blocks) {
    if (b.tag != 0x000a || b.size < 32 || Get16(b.data + 4) != 1 || Get16(b.data + 6) != 24) continue;
    ntfsSeen = true;
    if (!all.ntfs || all.times[0] != Get64(b.data + 8) || all.times[1] != Get64(b.data + 16) ||
        all.times[2] != Get64(b.data + 24)) {
      std::abort();
    }
    break;
  }
  if (all.ntfs != ntfsSeen) std::abort();

  // The path is the start of a version-1 0x7075 block whose CRC matches.
  if (all.path) {
    bool matched = false;
    for (const Block& b : blocks) {
      if (b.tag != 0x7075 || b.size <= 5 || b.data[0] != 1 || Get32(b.data + 1) != nameCrc) continue;
      const size_t n = all.pathBytes.size();
      matched = n < capacity && n <= b.size - 5 &&
                (n == 0 || std::memcmp(all.pathBytes.data(), b.data + 5, n) == 0);
      break;
    }
    if (!matched) std::abort();
  }

  // AES: only method 99 changes, and only through a usable "AE" block.
  if (method != 99 && (all.aes || all.method != method)) std::abort();
  if (!all.aes && all.method != method) std::abort();
  if (all.aes) {
    bool usable = false;
    for (const Block& b : blocks) {
      if (b.tag == 0x9901 && b.size >= 7 && Get16(b.data + 2) == 0x4541 && b.data[4] >= 1 &&
          b.data[4] <= 3 && Get16(b.data + 5) == all.method) {
        usable = true;
      }
    }
    if (!usable) std::abort();
  }

  std::free(extra);
  return 0;
}
