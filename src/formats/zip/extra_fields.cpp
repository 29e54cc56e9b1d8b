// Walks over extra fields: a sequence of blocks, each a 2-byte tag, a 2-byte
// size and that many bytes. A block whose size overruns the field ends the
// walk; the blocks before it have been honoured. Nothing is ever read beyond
// the block being looked at.
#include "formats/zip/extra_fields.h"

#include <cstring>

#include "formats/zip/zip_fields.h"

namespace {

// Calls visit(tag, data, size) for each whole block; stops when visit returns true.
template <class Visit>
void WalkBlocks(const unsigned char* extra, size_t length, Visit visit) {
  if (!extra) return;
  size_t pos = 0;
  while (length - pos >= 4) {
    uint16_t tag = Get16(extra + pos);
    uint16_t size = Get16(extra + pos + 2);
    if (size > length - pos - 4) return;
    if (visit(tag, extra + pos + 4, static_cast<size_t>(size))) return;
    pos += 4 + size;
  }
}

}  // namespace

bool ApplyZip64Extra(const unsigned char* extra, size_t length, bool isLocal, Zip64Values& v) {
  bool seen = false;
  WalkBlocks(extra, length, [&](uint16_t tag, const unsigned char* data, size_t size) {
    if (tag != 0x0001) return false;
    seen = true;
    size_t at = 0;
    // Takes the next value only when it lies wholly inside the block.
    auto take = [&](uint64_t& value, size_t width) {
      if (size - at < width) {
        at = size;
        return;
      }
      value = width == 8 ? Get64(data + at) : Get32(data + at);
      at += width;
    };
    if (v.uncompressedSize == 0xFFFFFFFFu) take(v.uncompressedSize, 8);
    if (v.compressedSize == 0xFFFFFFFFu) take(v.compressedSize, 8);
    if (!isLocal) {
      if (v.localHeaderOffset == 0xFFFFFFFFu) take(v.localHeaderOffset, 8);
      if (v.diskStart == 0xFFFF) {
        uint64_t disk = v.diskStart;
        take(disk, 4);
        v.diskStart = static_cast<uint16_t>(disk);
      }
    }
    return false;
  });
  return seen;
}

bool ReadNtfsTimes(const unsigned char* extra, size_t length, uint64_t* modified,
                   uint64_t* accessed, uint64_t* created) {
  bool found = false;
  WalkBlocks(extra, length, [&](uint16_t tag, const unsigned char* data, size_t size) {
    if (tag != 0x000a || size < 32) return false;
    if (Get16(data + 4) != 0x0001 || Get16(data + 6) != 24) return false;
    *modified = Get64(data + 8);
    *accessed = Get64(data + 16);
    *created = Get64(data + 24);
    found = true;
    return true;
  });
  return found;
}

bool FindUnicodePath(const unsigned char* extra, size_t length, uint32_t nameCrc,
                     char* destination, size_t capacity) {
  bool found = false;
  if (capacity == 0) return false;
  WalkBlocks(extra, length, [&](uint16_t tag, const unsigned char* data, size_t size) {
    if (tag != 0x7075 || size <= 5 || data[0] != 1 || Get32(data + 1) != nameCrc) return false;
    size_t n = size - 5;
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(destination, data + 5, n);
    destination[n] = 0;
    found = true;
    return true;
  });
  return found;
}

bool ApplyAesExtra(const unsigned char* extra, size_t length, uint16_t& method, AesInfo& info) {
  info.aesMember = false;
  info.strength = 0;
  if (method != 99) return false;
  WalkBlocks(extra, length, [&](uint16_t tag, const unsigned char* data, size_t size) {
    if (tag != 0x9901 || size < 7 || Get16(data + 2) != 0x4541) return false;
    info.aesVersion1 = Get16(data) == 1;
    // Strength 0 is no key size at all: such a block describes nothing.
    if (data[4] >= 1 && data[4] <= 3) {
      method = Get16(data + 5);
      info.aesMember = true;
      info.strength = data[4];
    }
    return false;
  });
  return info.aesMember;
}

bool HasStrongEncryptionBlock(const unsigned char* extra, size_t length) {
  bool found = false;
  WalkBlocks(extra, length, [&](uint16_t tag, const unsigned char*, size_t) {
    found = tag == 0x0017;
    return found;
  });
  return found;
}
