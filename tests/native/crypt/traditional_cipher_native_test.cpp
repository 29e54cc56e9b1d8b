// The cipher under the sanitizers, against the plain reference: members
// encrypted by the reference decrypt to their plain bytes however the input
// is cut into blocks, the right password always passes the header check, and
// wrong passwords pass it about once in 256 tries, no more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cipher_reference.h"
#include "formats/crypt/traditional_cipher.h"

namespace {

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

std::string RandomPassword(std::mt19937& rng, size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) s += static_cast<char>(1 + rng() % 255);  // no zero inside
  return s;
}

TEST(TraditionalCipherNative, DecryptsWhatTheReferenceEncrypts) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 200; ++round) {
    std::string password = RandomPassword(rng, rng() % 128);
    std::vector<uint8_t> plain = RandomBytes(rng, rng() % 20000);
    uint8_t check = static_cast<uint8_t>(rng());
    std::vector<uint8_t> member = reference::Encrypt(password, RandomBytes(rng, 11), check, plain);

    unsigned char header[kEncryptionHeaderSize];
    std::memcpy(header, member.data(), kEncryptionHeaderSize);
    CipherKeys keys;
    ASSERT_TRUE(CheckEncryptionHeader(keys, password.c_str(), header, check)) << round;
    std::vector<uint8_t> data(member.begin() + kEncryptionHeaderSize, member.end());
    // Blocks of random sizes, as refills and the bytes already buffered come.
    for (size_t at = 0; at < data.size();) {
      size_t piece = std::min<size_t>(1 + rng() % 9000, data.size() - at);
      DecryptBytes(keys, data.data() + at, piece);
      at += piece;
    }
    ASSERT_EQ(data, plain) << round;
  }
}

TEST(TraditionalCipherNative, WrongPasswordsPassTheCheckRarely) {
  std::mt19937 rng(99);
  std::vector<uint8_t> member = reference::Encrypt("right one", RandomBytes(rng, 11), 0x5A, {});
  unsigned char header[kEncryptionHeaderSize];
  std::memcpy(header, member.data(), kEncryptionHeaderSize);
  int passed = 0;
  const int tries = 25600;
  for (int i = 0; i < tries; ++i) {
    std::string wrong = "wrong " + std::to_string(i);
    CipherKeys keys;
    if (CheckEncryptionHeader(keys, wrong.c_str(), header, 0x5A)) ++passed;
  }
  // About 100 expected; a check that compared more or fewer bits, or the
  // wrong byte, would land far outside.
  EXPECT_GT(passed, 50);
  EXPECT_LT(passed, 160);
}

}  // namespace
