// The archive's fixed-width fields (little-endian, platform/little_endian.h)
// and the signatures that open its records, in one place for every record
// reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/little_endian.h"

// A signature is "PK" and two bytes that tell the records apart. Only those
// two are kept, and the two halves are compared apart: the four bytes of an
// end record must not stand together in the stub's own image, where the
// search for the end record (the file's last 64 KiB) would find them in a
// stub with no archive or a small one, and so would any ZIP tool that
// appends to the stub (the build checks it: cmake/check_stub_size.cmake).
struct ZipSignature {
  uint16_t kind;  // the third and fourth bytes, little-endian
};
inline constexpr uint16_t kSignaturePrefix = 0x4B50;  // "PK"
inline constexpr ZipSignature kCentralSignature = {0x0201};
inline constexpr ZipSignature kLocalSignature = {0x0403};
inline constexpr ZipSignature kEndSignature = {0x0605};
inline constexpr ZipSignature kZip64EndSignature = {0x0606};

inline bool HasSignature(const unsigned char* bytes, const ZipSignature& signature) {
  return Get16(bytes) == kSignaturePrefix && Get16(bytes + 2) == signature.kind;
}

// Calls found(p) for every offset p of bytes[0, n) where a record of
// recordLength bytes opening with signature fits whole, the last one first,
// until found returns true. Returns that offset, or -1.
template <class Found>
int64_t ScanBackward(const unsigned char* bytes, size_t n, size_t recordLength, const ZipSignature& signature,
                     Found found) {
  if (bytes == nullptr || n < recordLength) return -1;
  for (size_t p = n - recordLength + 1; p-- > 0;) {
    if (bytes[p] == 0x50 && HasSignature(bytes + p, signature) && found(p)) return static_cast<int64_t>(p);
  }
  return -1;
}
