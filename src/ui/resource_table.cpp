// Every entry is checked once when the table is unpacked, so a lookup can
// trust the offsets it hands out: a damaged stream gives no texts, never a
// read past the buffer.
#include "ui/resource_table.h"

#include <new>
#include <utility>

namespace {

constexpr size_t kCountBytes = 4;
constexpr size_t kNameAt = 8;
constexpr size_t kOffsetAt = kNameAt + 2 * kTableNameChars;

uint32_t Little32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t Little16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

unsigned FoldCase(unsigned c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// The entry's name field against a wanted name; both end at their 0.
bool SameName(const unsigned char* field, const wchar_t* name) {
  for (size_t i = 0; i < kTableNameChars; i++) {
    const unsigned have = Little16(field + 2 * i);
    const unsigned want = static_cast<uint16_t>(name[i]);
    if (FoldCase(have) != FoldCase(want)) return false;
    if (have == 0) return true;
  }
  return false;
}

bool EntryIsSound(const unsigned char* entry, size_t dataStart, size_t tableSize) {
  const bool numbered = Little16(entry + 4) != 0;
  bool ended = false;
  for (size_t i = 0; i < kTableNameChars && !ended; i++) ended = Little16(entry + kNameAt + 2 * i) == 0;
  // A numbered entry has no name; a named one has a name of its own.
  if (!ended || numbered != (Little16(entry + kNameAt) == 0)) return false;
  const uint32_t offset = Little32(entry + kOffsetAt);
  const uint32_t size = Little32(entry + kOffsetAt + 4);
  return offset % 4 == 0 && offset >= dataStart && offset <= tableSize && size <= tableSize - offset;
}

// The count and every entry it announces.
bool TableIsSound(const InflatedBytes& data) {
  if (data.size < kCountBytes) return false;
  const uint32_t count = Little32(data.bytes.get());
  // Within the byte limit none of this can overflow.
  if (count > (data.size - kCountBytes) / kTableEntryBytes) return false;
  const size_t dataStart = kCountBytes + size_t{count} * kTableEntryBytes;
  for (uint32_t i = 0; i < count; i++) {
    if (!EntryIsSound(data.bytes.get() + kCountBytes + size_t{i} * kTableEntryBytes, dataStart, data.size)) {
      return false;
    }
  }
  return true;
}

// The stream holds the table as its two byte halves (resource_table.h):
// put back in place, byte pairs whole. An odd count has a byte with no
// partner, and a failed allocation no table.
bool JoinByteHalves(InflatedBytes& data) {
  if (data.size % 2 != 0) return false;
  std::unique_ptr<unsigned char[]> joined(new (std::nothrow) unsigned char[data.size]);
  if (!joined) return false;
  const size_t half = data.size / 2;
  for (size_t i = 0; i < half; i++) {
    joined[2 * i] = data.bytes[i];
    joined[2 * i + 1] = data.bytes[half + i];
  }
  data.bytes = std::move(joined);
  return true;
}

}  // namespace

bool ResourceTable::Unpack(const unsigned char* packed, size_t packedSize) {
  count_ = 0;
  if (!InflateZlib(packed, packedSize, kMaxTableBytes, data_) || !JoinByteHalves(data_) || !TableIsSound(data_)) {
    data_ = InflatedBytes{};
    return false;
  }
  count_ = Little32(data_.bytes.get());
  return true;
}

const unsigned char* ResourceTable::Find(uint16_t type, uint16_t number, const wchar_t* name, uint16_t language,
                                         size_t* size) const {
  for (uint32_t i = 0; i < count_; i++) {
    const unsigned char* entry = data_.bytes.get() + kCountBytes + size_t{i} * kTableEntryBytes;
    if (Little16(entry) != type || Little16(entry + 2) != language) continue;
    if (name == nullptr ? Little16(entry + 4) != number || number == 0
                        : Little16(entry + 4) != 0 || !SameName(entry + kNameAt, name)) {
      continue;
    }
    *size = Little32(entry + kOffsetAt + 4);
    return data_.bytes.get() + Little32(entry + kOffsetAt);
  }
  return nullptr;
}
