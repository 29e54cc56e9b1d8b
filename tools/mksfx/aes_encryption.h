// AES-256 encryption of a member's stored or deflated bytes, written the way
// the stub reads it (formats/crypt/aes_member_cipher.h does the cryptography
// both ways): a 16-byte salt, the 2-byte password verifier, the ciphertext
// and the 10-byte authentication code. The member is marked as method 99
// with a 0x9901 block naming the real method, and its CRC field is 0: the
// authentication code checks the data instead, and a CRC of the plain bytes
// would tell an attacker something about them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mksfx/host_files.h"
#include "mksfx/member_encryption.h"
#include "mksfx/zip_records.h"

namespace mksfx {

constexpr int kAesStrength256 = 3;
constexpr size_t kAesSalt256 = 16;

// The 0x9901 extra block: vendor version 2 (no CRC), vendor "AE", strength
// 3 (AES-256) and the method the decrypted bytes are in.
Bytes AesExtraBlock(uint16_t realMethod);

// Where the salts come from.
class SaltSource {
 public:
  // reproducible: derived from the password, the member's name and its
  // bytes, so that the same input gives the same archive; otherwise from
  // the system's random source.
  explicit SaltSource(bool reproducible) : reproducible_(reproducible) {}
  // Whether Make reads the member's bytes; they then pass twice.
  bool ReadsBytes() const { return reproducible_; }
  // read gives the next packed bytes of the member, 0 at their end.
  using Reader = std::function<size_t(unsigned char* buffer, size_t count)>;
  void Make(const std::string& password, const std::string& name, const Reader& read,
            unsigned char (&salt)[kAesSalt256]) const;

 private:
  bool reproducible_;
};

// Salt and verifier in front of the ciphertext, the authentication code
// after it. Throws ToolError when the system refuses a primitive.
std::unique_ptr<MemberCipher> MakeAesCipher(const std::string& password, const unsigned char (&salt)[kAesSalt256]);

}  // namespace mksfx
