// The arrangement of AES members' cryptography: key split, verifier,
// counter-mode keystream and the truncated HMAC (see the header).
#include "formats/crypt/aes_member_cipher.h"

#include <cstring>

#include "platform/protected_text.h"

size_t AesSaltSize(int strength) { return strength >= 1 && strength <= 3 ? 4 + 4 * static_cast<size_t>(strength) : 0; }

size_t AesKeySize(int strength) { return strength >= 1 && strength <= 3 ? 8 + 8 * static_cast<size_t>(strength) : 0; }

size_t AesOverhead(int strength) {
  return strength >= 1 && strength <= 3 ? AesSaltSize(strength) + kAesVerifierSize + kAesAuthCodeSize : 0;
}

template <typename Keep>
AesKeyResult AesMemberCipher::DeriveKeys(int strength, const unsigned char* password, size_t passwordLength,
                                         const unsigned char* salt, Keep keep) {
  Clear();
  const size_t keySize = AesKeySize(strength);
  if (keySize == 0) return AesKeyResult::Unavailable;
  // The AES key, the HMAC key, then the verifier.
  unsigned char derived[2 * 32 + kAesVerifierSize];
  const size_t derivedSize = 2 * keySize + kAesVerifierSize;
  AesKeyResult result = AesKeyResult::Unavailable;
  if (DerivePbkdf2Sha1(password, passwordLength, salt, AesSaltSize(strength), kAesKeyRounds, derived,
                       derivedSize)) {
    const unsigned char* verifier = derived + 2 * keySize;
    if (!keep(verifier)) {
      result = AesKeyResult::WrongPassword;
    } else {
      aes_ = CreateAesEcbEncryptor(derived, keySize);
      hmac_ = CreateHmacSha1(derived + keySize, keySize);
      if (aes_ && hmac_) result = AesKeyResult::Ready;
    }
  }
  WipeBuffer(derived, sizeof(derived));
  if (result != AesKeyResult::Ready) Clear();
  return result;
}

AesKeyResult AesMemberCipher::Start(int strength, const unsigned char* password, size_t passwordLength,
                                    const unsigned char* salt, const unsigned char (&verifier)[kAesVerifierSize]) {
  return DeriveKeys(strength, password, passwordLength, salt, [&](const unsigned char* derived) {
    return derived[0] == verifier[0] && derived[1] == verifier[1];
  });
}

bool AesMemberCipher::StartEncrypting(int strength, const unsigned char* password, size_t passwordLength,
                                      const unsigned char* salt, unsigned char (&verifier)[kAesVerifierSize]) {
  return DeriveKeys(strength, password, passwordLength, salt, [&](const unsigned char* derived) {
           verifier[0] = derived[0];
           verifier[1] = derived[1];
           return true;
         }) == AesKeyResult::Ready;
}

// The next kAesBatchBytes of keystream: counter blocks, each the counter as
// a 16-byte little-endian number, encrypted in one call. A member would need
// 2^68 bytes before the upper eight bytes of the counter changed, so they
// stay zero.
bool AesMemberCipher::RefillKeystream() {
  for (size_t at = 0; at < kAesBatchBytes; at += kAesBlockSize) {
    uint64_t counter = nextCounter_++;
    for (size_t i = 0; i < 8; ++i, counter >>= 8) keystream_[at + i] = static_cast<unsigned char>(counter);
    std::memset(keystream_ + at + 8, 0, kAesBlockSize - 8);
  }
  keystreamUsed_ = 0;
  return aes_->EncryptBlocks(keystream_, keystream_, kAesBatchBytes);
}

// Collects ciphertext until a whole batch can go to the HMAC in one call.
void AesMemberCipher::FeedHmac(const unsigned char* bytes, size_t count) {
  while (count > 0) {
    if (pendingBytes_ == 0 && count >= kAesBatchBytes) {
      if (!hmac_->Update(bytes, kAesBatchBytes)) failed_ = true;
      bytes += kAesBatchBytes;
      count -= kAesBatchBytes;
      continue;
    }
    size_t step = kAesBatchBytes - pendingBytes_;
    if (step > count) step = count;
    std::memcpy(pending_ + pendingBytes_, bytes, step);
    pendingBytes_ += step;
    bytes += step;
    count -= step;
    if (pendingBytes_ == kAesBatchBytes) {
      if (!hmac_->Update(pending_, kAesBatchBytes)) failed_ = true;
      pendingBytes_ = 0;
    }
  }
}

void AesMemberCipher::XorKeystream(unsigned char* bytes, size_t count) {
  while (count > 0) {
    if (keystreamUsed_ == kAesBatchBytes && !RefillKeystream()) failed_ = true;
    size_t step = kAesBatchBytes - keystreamUsed_;
    if (step > count) step = count;
    const unsigned char* key = keystream_ + keystreamUsed_;
    size_t i = 0;
    // Eight bytes at a time; memcpy keeps it free of alignment assumptions.
    for (; i + 8 <= step; i += 8) {
      uint64_t data;
      uint64_t stream;
      std::memcpy(&data, bytes + i, 8);
      std::memcpy(&stream, key + i, 8);
      data ^= stream;
      std::memcpy(bytes + i, &data, 8);
    }
    for (; i < step; ++i) bytes[i] ^= key[i];
    keystreamUsed_ += step;
    bytes += step;
    count -= step;
  }
}

void AesMemberCipher::Decrypt(unsigned char* bytes, size_t count) {
  // Defensive: the run only decrypts after a Start that returned Ready.
  if (!aes_ || !hmac_) {
    failed_ = true;
    return;
  }
  FeedHmac(bytes, count);
  XorKeystream(bytes, count);
}

void AesMemberCipher::Encrypt(unsigned char* bytes, size_t count) {
  if (!aes_ || !hmac_) {
    failed_ = true;
    return;
  }
  XorKeystream(bytes, count);
  FeedHmac(bytes, count);
}

bool AesMemberCipher::FinishHmac(unsigned char (&digest)[kSha1DigestSize]) {
  return !failed_ && (pendingBytes_ == 0 || hmac_->Update(pending_, pendingBytes_)) && hmac_->Finish(digest);
}

bool AesMemberCipher::Authenticate(const unsigned char (&code)[kAesAuthCodeSize]) {
  if (!aes_ || !hmac_) return false;
  unsigned char digest[kSha1DigestSize] = {};
  bool good = FinishHmac(digest);
  // Every byte is compared, so the time taken says nothing about where the
  // codes differ.
  unsigned char difference = 0;
  for (size_t i = 0; i < kAesAuthCodeSize; ++i) difference |= static_cast<unsigned char>(digest[i] ^ code[i]);
  Clear();
  return good && difference == 0;
}

bool AesMemberCipher::FinishCode(unsigned char (&code)[kAesAuthCodeSize]) {
  if (!aes_ || !hmac_) return false;
  unsigned char digest[kSha1DigestSize] = {};
  const bool good = FinishHmac(digest);
  std::memcpy(code, digest, kAesAuthCodeSize);
  Clear();
  return good;
}

void AesMemberCipher::Clear() {
  aes_.reset();
  hmac_.reset();
  nextCounter_ = 1;
  // Empty: the first Decrypt makes the first batch.
  keystreamUsed_ = kAesBatchBytes;
  pendingBytes_ = 0;
  failed_ = false;
  WipeBuffer(keystream_, sizeof(keystream_));
}
