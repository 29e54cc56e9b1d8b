// The arrangement of AES members' cryptography: key split, verifier,
// counter-mode keystream and the truncated HMAC (see the header).
#include "formats/crypt/aes_member_cipher.h"

#include <cstring>
#include <utility>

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
      std::unique_ptr<AesEcbEncryptor> aes = CreateAesEcbEncryptor(derived, keySize);
      hmac_ = CreateHmacSha1(derived + keySize, keySize);
      if (aes && hmac_) {
        keystream_.Start(std::move(aes));
        result = AesKeyResult::Ready;
      }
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

void AesMemberCipher::Decrypt(unsigned char* bytes, size_t count) {
  // Defensive: the run only decrypts after a Start that returned Ready.
  if (!keystream_.Started() || !hmac_) {
    failed_ = true;
    return;
  }
  FeedHmac(bytes, count);
  if (!keystream_.Apply(bytes, count)) failed_ = true;
}

void AesMemberCipher::Encrypt(unsigned char* bytes, size_t count) {
  if (!keystream_.Started() || !hmac_) {
    failed_ = true;
    return;
  }
  if (!keystream_.Apply(bytes, count)) failed_ = true;
  FeedHmac(bytes, count);
}

bool AesMemberCipher::FinishHmac(unsigned char (&digest)[kSha1DigestSize]) {
  return !failed_ && (pendingBytes_ == 0 || hmac_->Update(pending_, pendingBytes_)) && hmac_->Finish(digest);
}

bool AesMemberCipher::Authenticate(const unsigned char (&code)[kAesAuthCodeSize]) {
  if (!keystream_.Started() || !hmac_) return false;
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
  if (!keystream_.Started() || !hmac_) return false;
  unsigned char digest[kSha1DigestSize] = {};
  const bool good = FinishHmac(digest);
  std::memcpy(code, digest, kAesAuthCodeSize);
  Clear();
  return good;
}

void AesMemberCipher::Clear() {
  keystream_.Stop();
  hmac_.reset();
  pendingBytes_ = 0;
  failed_ = false;
}
