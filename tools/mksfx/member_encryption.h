// Traditional ZIP encryption of a member's stored or deflated bytes, with the
// stub's own cipher code. Weak by design of the format: it keeps a casual
// reader out, not an attacker, and the tool says so when it is used.
#pragma once
#include <cstdint>
#include <memory>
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

// A member's stored bytes encrypted as they pass on their way into the
// archive: what goes in front of them, the bytes themselves in place, what
// goes after them. Each member gets its own.
class MemberCipher {
 public:
  virtual ~MemberCipher() = default;
  virtual Bytes Prefix() = 0;
  // The bytes of the member in order, each exactly once.
  virtual void Encrypt(unsigned char* data, size_t size) = 0;
  // Ends the member.
  virtual Bytes Suffix() = 0;
  // Prefix and suffix together: what encryption adds to the stored size.
  virtual uint64_t Overhead() const = 0;
};

// The traditional cipher: a 12-byte header whose last plain byte is the
// high byte of the CRC, which the reader checks; so the CRC of the plain
// bytes must be known before the first byte is written.
std::unique_ptr<MemberCipher> MakeTraditionalCipher(const std::string& password, uint32_t crc,
                                                    HeaderRandom& random);

}  // namespace mksfx
