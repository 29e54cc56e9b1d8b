// AES members: their data is a salt (8, 12 or 16 bytes for strength 1, 2,
// 3), a 2-byte password verifier, the ciphertext and a 10-byte
// authentication code. PBKDF2-HMAC-SHA1 (1000 rounds) turns the password and
// salt into the AES key, the HMAC key and the verifier; the ciphertext is AES
// in counter mode (a little-endian counter that starts at 1), and the code is
// the first 10 bytes of HMAC-SHA1 over the ciphertext.
//
// The verifier catches a wrong password only 65535 times in 65536; the
// authentication code catches the rest, and any damage to the ciphertext.
// The same arrangement also writes members (mksfx): the keystream is the
// same both ways, only the HMAC is taken over the output instead of the
// input.
// The cryptography itself is the system's (platform/crypto_primitives.h);
// this file only arranges it, and batches it: the keystream and the HMAC are
// fed kAesBatchBytes at a time whatever size the input's blocks have, since
// each call into the system has a fixed cost.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/crypto_primitives.h"

constexpr size_t kAesVerifierSize = 2;
constexpr size_t kAesAuthCodeSize = 10;
constexpr size_t kAesMaxSaltSize = 16;
constexpr uint32_t kAesKeyRounds = 1000;
constexpr size_t kAesBatchBytes = 65536;
static_assert(kAesBatchBytes % kAesBlockSize == 0, "the keystream is made of whole counter blocks");

// Salt and key sizes of strength 1..3 (AES-128, -192, -256); 0 for any other.
size_t AesSaltSize(int strength);
size_t AesKeySize(int strength);
// What an AES member holds besides its ciphertext; 0 for an unknown strength.
size_t AesOverhead(int strength);

enum class AesKeyResult {
  Ready,          // the verifier matched: Decrypt may be called
  WrongPassword,  // the verifier did not match
  Unavailable,    // the system refused a primitive, or the strength is unknown
};

class AesMemberCipher {
 public:
  AesMemberCipher() = default;
  ~AesMemberCipher() { Clear(); }
  AesMemberCipher(const AesMemberCipher&) = delete;
  AesMemberCipher& operator=(const AesMemberCipher&) = delete;

  // Derives the keys of one member from password (passwordLength bytes, no
  // terminator needed) and salt (AesSaltSize(strength) bytes), and checks
  // them against the member's verifier. The derived bytes are wiped before
  // this returns; the keys live on only inside the system's key objects.
  AesKeyResult Start(int strength, const unsigned char* password, size_t passwordLength,
                     const unsigned char* salt, const unsigned char (&verifier)[kAesVerifierSize]);
  // The writing side of Start: derives the keys the same way and hands out
  // the verifier to store. False when the system refused a primitive or the
  // strength is unknown; Encrypt may be called after true.
  bool StartEncrypting(int strength, const unsigned char* password, size_t passwordLength,
                       const unsigned char* salt, unsigned char (&verifier)[kAesVerifierSize]);
  // Authenticates count bytes of ciphertext, then decrypts them in place.
  // The bytes of a member must be passed in order, each exactly once.
  void Decrypt(unsigned char* bytes, size_t count);
  // True when code is the authentication code of every byte passed to
  // Decrypt and the system refused nothing on the way. Ends the member.
  bool Authenticate(const unsigned char (&code)[kAesAuthCodeSize]);
  // Encrypts count bytes in place, then authenticates the ciphertext. The
  // bytes of a member must be passed in order, each exactly once.
  void Encrypt(unsigned char* bytes, size_t count);
  // The authentication code of every byte Encrypt produced; false when the
  // system refused anything on the way. Ends the member.
  bool FinishCode(unsigned char (&code)[kAesAuthCodeSize]);
  // Releases the keys and wipes the keystream; Start begins again.
  void Clear();

 private:
  // The AES key, the HMAC key and the verifier of password and salt; the
  // keys go into the system's objects only when keep returns true for the
  // verifier.
  template <typename Keep>
  AesKeyResult DeriveKeys(int strength, const unsigned char* password, size_t passwordLength,
                          const unsigned char* salt, Keep keep);
  void XorKeystream(unsigned char* bytes, size_t count);
  bool FinishHmac(unsigned char (&digest)[kSha1DigestSize]);
  bool RefillKeystream();
  void FeedHmac(const unsigned char* bytes, size_t count);

  std::unique_ptr<AesEcbEncryptor> aes_;
  std::unique_ptr<HmacSha1> hmac_;
  uint64_t nextCounter_ = 1;     // the counter of the next keystream block
  size_t keystreamUsed_ = kAesBatchBytes;  // bytes of keystream_ already used
  size_t pendingBytes_ = 0;      // ciphertext in pending_ not yet fed to the HMAC
  bool failed_ = false;          // a system call failed: the member cannot be trusted
  unsigned char keystream_[kAesBatchBytes] = {};
  unsigned char pending_[kAesBatchBytes] = {};
};
