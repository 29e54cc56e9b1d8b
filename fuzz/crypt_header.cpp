// Fuzzes the traditional cipher: the first byte gives the password length
// (up to 127), then come the password, the 12-byte header and the member's
// data. Whatever the header check says, decrypting the data in pieces must
// equal decrypting it whole, and encrypting the result again with the plain
// reference from the same keys must give back the input.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/native/crypt/cipher_reference.h"
#include "formats/crypt/traditional_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
