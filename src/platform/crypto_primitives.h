// The system cryptography AES members need: PBKDF2 with HMAC-SHA1 for the
// keys, the AES block cipher in ECB mode (the counter-mode keystream is made
// by encrypting counter blocks with it) and HMAC-SHA1 for the authentication
// code. The stub takes them from Windows (CNG's bcrypt.dll for PBKDF2 and
// the HMAC, the CryptoAPI's AES provider for the block cipher; both are on
// every supported Windows and in Wine), the native build, which only tests
// and fuzzes, from libcrypto. None of them is written here: a hand-made cipher
// is a risk nobody reviews.
//
// Every function reports a refusal of the system by its result; the caller
// treats the member as one it cannot decrypt.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Fills derived with derivedLength bytes of PBKDF2-HMAC-SHA1. False when the
// system refused.
bool DerivePbkdf2Sha1(const unsigned char* password, size_t passwordLength, const unsigned char* salt,
                      size_t saltLength, uint32_t iterations, unsigned char* derived, size_t derivedLength);

constexpr size_t kAesBlockSize = 16;

// One AES key, encrypting whole blocks independently of each other.
class AesEcbEncryptor {
 public:
  virtual ~AesEcbEncryptor() = default;
  // Encrypts bytes (a multiple of kAesBlockSize) from in to out; the two may
  // be the same buffer. False when the system refused.
  virtual bool EncryptBlocks(const unsigned char* in, unsigned char* out, size_t bytes) = 0;
};

// A key of 16, 24 or 32 bytes; null when the system has no such cipher. The
// key bytes may be wiped as soon as this returns.
std::unique_ptr<AesEcbEncryptor> CreateAesEcbEncryptor(const unsigned char* key, size_t keyLength);

constexpr size_t kSha1DigestSize = 20;

// One running HMAC-SHA1 computation.
class HmacSha1 {
 public:
  virtual ~HmacSha1() = default;
  virtual bool Update(const unsigned char* data, size_t bytes) = 0;
  // The code of everything fed so far; the object is spent afterwards.
  virtual bool Finish(unsigned char (&digest)[kSha1DigestSize]) = 0;
};

// Null when the system has no HMAC-SHA1. The key bytes may be wiped as soon
// as this returns.
std::unique_ptr<HmacSha1> CreateHmacSha1(const unsigned char* key, size_t keyLength);
