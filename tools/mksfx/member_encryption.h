// Traditional ZIP encryption of a member's stored or deflated bytes, with the
// stub's own cipher code. Weak by design of the format: it keeps a casual
// reader out, not an attacker, and the tool says so when it is used.
#pragma once
#include <cstdint>
#include <string>

#include "mksfx/host_files.h"

namespace mksfx {

// Source of the eleven random bytes of each 12-byte encryption header.
class HeaderRandom {
 public:
  // seeded: the same bytes for the same members (reproducible builds);
  // otherwise from the system's random source.
  explicit HeaderRandom(bool seeded);
  void Fill(unsigned char* bytes, size_t count, uint32_t memberCrc);

 private:
  bool seeded_;
  uint64_t state_;
};

// The 12-byte header followed by the encrypted data. The header's last
// plain byte is the high byte of the CRC, which the reader checks.
Bytes EncryptMember(const Bytes& data, const std::string& password, uint32_t crc, HeaderRandom& random);

}  // namespace mksfx
