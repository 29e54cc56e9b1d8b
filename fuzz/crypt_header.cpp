// Fuzzes the two ciphers' headers and data. The first byte chooses.
//
// Below 0x80, the traditional cipher: the byte gives the password length
// (up to 127), then come the password, the 12-byte header and the member's
// data. Whatever the header check says, decrypting the data in pieces must
// equal decrypting it whole, and encrypting the result again with the plain
// reference from the same keys must give back the input.
//
// From 0x80, an AES member: bits 0-1 choose the strength (0, 1, 2 for
// AES-128, -192, -256; 3 as 0), bit
// 2 replaces the member's verifier with the password's own (otherwise the
// keys would almost never be ready), bits 3-6 the size of the pieces the
// data is decrypted in. The next byte gives the password length (up to 127),
// then come the password, the salt, the verifier, the ciphertext and, when
// 10 bytes are left for it, the authentication code. The verifier must
// decide alone whether the keys are ready; pieces must not change the plain
// text; decrypting the plain text again must give back the ciphertext (the
// counter mode is its own inverse); the code must be accepted exactly when
// it is the HMAC's, computed here from the derived key.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/native/crypt/cipher_reference.h"
#include "formats/crypt/aes_member_cipher.h"
#include "formats/crypt/traditional_cipher.h"
#include "platform/crypto_primitives.h"

namespace {

std::vector<uint8_t> DecryptInPieces(AesMemberCipher& cipher, std::vector<uint8_t> bytes, size_t piece) {
  for (size_t at = 0; at < bytes.size(); at += piece)
    cipher.Decrypt(bytes.data() + at, std::min(piece, bytes.size() - at));
  return bytes;
}

int FuzzAesMember(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int strength = 1 + (data[0] & 3) % 3;
  const bool ownVerifier = (data[0] & 4) != 0;
  const size_t piece = 1 + static_cast<size_t>((data[0] >> 3) & 15) * 997;
  const size_t passwordLength = data[1] % 128;
  const size_t saltSize = AesSaltSize(strength);
  const size_t keySize = AesKeySize(strength);
  if (size < 2 + passwordLength + saltSize + kAesVerifierSize) return 0;
  const uint8_t* password = data + 2;
  const uint8_t* salt = password + passwordLength;
  unsigned char verifier[kAesVerifierSize] = {salt[saltSize], salt[saltSize + 1]};
  const uint8_t* rest = salt + saltSize + kAesVerifierSize;
  const size_t restSize = size - (rest - data);
  const size_t codeSize = restSize >= kAesAuthCodeSize ? kAesAuthCodeSize : 0;
  const std::vector<uint8_t> cipherText(rest, rest + restSize - codeSize);
  unsigned char code[kAesAuthCodeSize] = {};
  if (codeSize) std::memcpy(code, rest + restSize - codeSize, codeSize);

  // What the keys should be, from the primitive directly.
  std::vector<uint8_t> derived(2 * keySize + kAesVerifierSize);
  if (!DerivePbkdf2Sha1(password, passwordLength, salt, saltSize, kAesKeyRounds, derived.data(), derived.size()))
    std::abort();
  if (ownVerifier) std::memcpy(verifier, derived.data() + 2 * keySize, kAesVerifierSize);
  const bool right = std::memcmp(verifier, derived.data() + 2 * keySize, kAesVerifierSize) == 0;

  AesMemberCipher pieces;
  const AesKeyResult started = pieces.Start(strength, password, passwordLength, salt, verifier);
  if (started != (right ? AesKeyResult::Ready : AesKeyResult::WrongPassword)) std::abort();
  if (!right) return 0;
  const std::vector<uint8_t> plain = DecryptInPieces(pieces, cipherText, piece);

  AesMemberCipher whole;
  if (whole.Start(strength, password, passwordLength, salt, verifier) != AesKeyResult::Ready) std::abort();
  if (DecryptInPieces(whole, cipherText, cipherText.size() + 1) != plain) std::abort();

  AesMemberCipher again;
  if (again.Start(strength, password, passwordLength, salt, verifier) != AesKeyResult::Ready) std::abort();
  if (DecryptInPieces(again, plain, piece) != cipherText) std::abort();

  std::unique_ptr<HmacSha1> mac = CreateHmacSha1(derived.data() + keySize, keySize);
  unsigned char digest[kSha1DigestSize];
  if (!mac || !mac->Update(cipherText.data(), cipherText.size()) || !mac->Finish(digest)) std::abort();
  unsigned char expected[kAesAuthCodeSize];
  std::memcpy(expected, digest, kAesAuthCodeSize);
  // The three ciphers each end their member with one code: the true one,
  // the input's, and the true one with a bit flipped.
  if (!pieces.Authenticate(expected)) std::abort();
  if (whole.Authenticate(code) != (std::memcmp(code, expected, kAesAuthCodeSize) == 0)) std::abort();
  expected[data[0] % kAesAuthCodeSize] ^= 0x20;
  if (again.Authenticate(expected)) std::abort();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 1 && (data[0] & 0x80)) return FuzzAesMember(data, size);
  if (size < 1 + kEncryptionHeaderSize) return 0;
  size_t length = data[0] % 128;
  if (size < 1 + length + kEncryptionHeaderSize) return 0;
  std::string password(reinterpret_cast<const char*>(data + 1), length);
  password = password.c_str();  // the cipher stops at a zero byte, as the reference must
  const uint8_t* headerBytes = data + 1 + length;
  unsigned char header[kEncryptionHeaderSize];
  std::memcpy(header, headerBytes, kEncryptionHeaderSize);
  std::vector<uint8_t> member(headerBytes + kEncryptionHeaderSize, data + size);

  CipherKeys whole;
  bool passed = CheckEncryptionHeader(whole, password.c_str(), header, 0);
  CipherKeys pieces;
  if (CheckEncryptionHeader(pieces, password.c_str(), header, 0) != passed) std::abort();
  std::vector<uint8_t> a = member;
  std::vector<uint8_t> b = member;
  DecryptBytes(whole, a.data(), a.size());
  size_t step = 1 + (length % 13);
  for (size_t at = 0; at < b.size(); at += step)
    DecryptBytes(pieces, b.data() + at, std::min(step, b.size() - at));
  if (a != b) std::abort();

  // Re-encrypt header and data with the reference from the password.
  reference::Keys keys(password);
  std::vector<uint8_t> clearHeader(kEncryptionHeaderSize);
  for (size_t i = 0; i < kEncryptionHeaderSize; ++i) {
    clearHeader[i] = static_cast<uint8_t>(header[i] ^ keys.Stream());
    keys.Update(clearHeader[i]);
  }
  if ((clearHeader[kEncryptionHeaderSize - 1] == 0) != passed) std::abort();
  std::vector<uint8_t> encrypted =
      reference::Encrypt(password, clearHeader, clearHeader[kEncryptionHeaderSize - 1], a);
  if (std::memcmp(encrypted.data(), header, kEncryptionHeaderSize) != 0 ||
      (!member.empty() &&
       std::memcmp(encrypted.data() + kEncryptionHeaderSize, member.data(), member.size()) != 0))
    std::abort();
  return 0;
}
