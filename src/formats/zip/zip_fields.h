// The archive's fixed-width fields (little-endian, platform/little_endian.h)
// and the signatures that open its records, in one place for every record
// reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/little_endian.h"

using ZipSignature = unsigned char[4];
inline constexpr ZipSignature kCentralSignature = {0x50, 0x4B, 0x01, 0x02};
inline constexpr ZipSignature kLocalSignature = {0x50, 0x4B, 0x03, 0x04};
inline constexpr ZipSignature kEndSignature = {0x50, 0x4B, 0x05, 0x06};
inline constexpr ZipSignature kZip64EndSignature = {0x50, 0x4B, 0x06, 0x06};

inline bool HasSignature(const unsigned char* bytes, const ZipSignature& signature) {
  return std::memcmp(bytes, signature, sizeof(ZipSignature)) == 0;
}

// Calls found(p) for every offset p of bytes[0, n) where a record of
// recordLength bytes opening with signature fits whole, the last one first,
// until found returns true. Returns that offset, or -1.
template <class Found>
int64_t ScanBackward(const unsigned char* bytes, size_t n, size_t recordLength, const ZipSignature& signature,
                     Found found) {
  if (bytes == nullptr || n < recordLength) return -1;
  for (size_t p = n - recordLength + 1; p-- > 0;) {
    if (bytes[p] == signature[0] && HasSignature(bytes + p, signature) && found(p)) return static_cast<int64_t>(p);
  }
  return -1;
}
