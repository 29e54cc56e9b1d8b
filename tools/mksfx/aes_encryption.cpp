// The writing side of AES members: the stub's own cipher arrangement run in
// the encrypt direction, over the system's primitives.
#include "mksfx/aes_encryption.h"

#include <cstring>
#include <memory>

#include "formats/crypt/aes_member_cipher.h"
#include "mksfx/system_random.h"
#include "mksfx/zip_records.h"
#include "platform/crypto_primitives.h"

namespace mksfx {
namespace {

const unsigned char* PasswordBytes(const std::string& password) {
  return reinterpret_cast<const unsigned char*>(password.data());
}

}  // namespace

Bytes AesExtraBlock(uint16_t realMethod) {
  Bytes block;
  PutU16(block, 0x9901);
  PutU16(block, 7);
  PutU16(block, 2);       // vendor version 2: the CRC field is 0
  PutU16(block, 0x4541);  // "AE"
  block.push_back(static_cast<unsigned char>(kAesStrength256));
  PutU16(block, realMethod);
  return block;
}

void SaltSource::Make(const std::string& password, const std::string& name, const Reader& read,
                      unsigned char (&salt)[kAesSalt256]) const {
  if (!reproducible_) {
    FillSystemRandom(salt, sizeof(salt));
    return;
  }
  // Keyed with the password, so the salt tells nothing about the contents to
  // someone without it; the name and the bytes keep the salts of different
  // members apart. The terminator keeps "ab"+"c" apart from "a"+"bc".
  std::unique_ptr<HmacSha1> mac = CreateHmacSha1(PasswordBytes(password), password.size());
  unsigned char digest[kSha1DigestSize] = {};
  bool good = mac && mac->Update(reinterpret_cast<const unsigned char*>(name.c_str()), name.size() + 1);
  unsigned char buffer[65536];
  for (size_t n = 0; good && (n = read(buffer, sizeof buffer)) > 0;) good = mac->Update(buffer, n);
  good = good && mac->Finish(digest);
  if (!good) throw ToolError(name + ": the system refused HMAC-SHA1 for the salt");
  static_assert(kAesSalt256 <= kSha1DigestSize, "the salt is a prefix of the digest");
  std::memcpy(salt, digest, sizeof(salt));
}

namespace {

class AesCipher final : public MemberCipher {
 public:
  AesCipher(const std::string& password, const unsigned char (&salt)[kAesSalt256])
      : cipher_(std::make_unique<AesMemberCipher>()) {
    static_assert(kAesSalt256 == 4 + 4 * kAesStrength256, "salt size of AES-256");
    unsigned char verifier[kAesVerifierSize];
    if (!cipher_->StartEncrypting(kAesStrength256, PasswordBytes(password), password.size(), salt, verifier))
      throw ToolError("the system refused AES-256 or PBKDF2-HMAC-SHA1");
    prefix_.assign(salt, salt + kAesSalt256);
    prefix_.insert(prefix_.end(), verifier, verifier + kAesVerifierSize);
  }

  Bytes Prefix() override { return prefix_; }
  void Encrypt(unsigned char* data, size_t size) override { cipher_->Encrypt(data, size); }
  Bytes Suffix() override {
    unsigned char code[kAesAuthCodeSize];
    if (!cipher_->FinishCode(code)) throw ToolError("the system refused AES-256 or HMAC-SHA1");
    return Bytes(code, code + kAesAuthCodeSize);
  }
  uint64_t Overhead() const override { return kAesSalt256 + kAesVerifierSize + kAesAuthCodeSize; }

 private:
  // Large: the cipher holds a batch of keystream and of HMAC input.
  std::unique_ptr<AesMemberCipher> cipher_;
  Bytes prefix_;
};

}  // namespace

std::unique_ptr<MemberCipher> MakeAesCipher(const std::string& password, const unsigned char (&salt)[kAesSalt256]) {
  return std::make_unique<AesCipher>(password, salt);
}

}  // namespace mksfx
