// Known answers for the cryptography of AES members, included by one test
// file of the Wine unit tests (Windows CNG underneath) and one of the native
// tests (libcrypto underneath): the same vectors must come out of both.
// The primitives are checked against their published vectors (PBKDF2-HMAC-
// SHA1, AES, HMAC-SHA1); the member cipher against members written by
// tests/fixtures/make_aes_archives.py, whose archives 7z reads.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/crypt/aes_member_cipher.h"
#include "platform/crypto_primitives.h"

namespace aes_known_answers {

inline std::vector<unsigned char> Hex(const std::string& text) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}
inline std::vector<unsigned char> Text(const std::string& text) { return {text.begin(), text.end()}; }

TEST(CryptoPrimitives, Pbkdf2HmacSha1GivesThePublishedKeys) {
  struct Case {
    const char* password;
    const char* salt;
    uint32_t rounds;
    const char* derived;
  };
  const Case cases[] = {
      {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
      // Longer than one digest: the blocks after the first are counted on.
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.derived);
    const std::vector<unsigned char> password = Text(c.password);
    const std::vector<unsigned char> salt = Text(c.salt);
    const std::vector<unsigned char> expected = Hex(c.derived);
    std::vector<unsigned char> got(expected.size());
    ASSERT_TRUE(DerivePbkdf2Sha1(password.data(), password.size(), salt.data(), salt.size(), c.rounds,
                                 got.data(), got.size()));
    EXPECT_EQ(got, expected);
  }
}

TEST(CryptoPrimitives, AesEncryptsEachBlockOnItsOwn) {
  struct Case {
    const char* key;
    const char* cipherText;  // of 00112233445566778899aabbccddeeff
  };
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::vector<unsigned char> key = Hex(c.key);
    std::unique_ptr<AesEcbEncryptor> aes = CreateAesEcbEncryptor(key.data(), key.size());
    ASSERT_TRUE(aes);
    // Three equal blocks in one call: ECB, no chaining and no padding, so
    // each is the same cipher block and nothing more comes out.
    std::vector<unsigned char> data;
    for (int i = 0; i < 3; ++i) {
      const std::vector<unsigned char> block = Hex("00112233445566778899aabbccddeeff");
      data.insert(data.end(), block.begin(), block.end());
    }
    ASSERT_TRUE(aes->EncryptBlocks(data.data(), data.data(), data.size()));
    const std::vector<unsigned char> one = Hex(c.cipherText);
    for (size_t at = 0; at < data.size(); at += kAesBlockSize)
      EXPECT_EQ(std::vector<unsigned char>(data.begin() + at, data.begin() + at + kAesBlockSize), one) << at;
    EXPECT_FALSE(aes->EncryptBlocks(data.data(), data.data(), 15)) << "less than a block";
  }
  const std::vector<unsigned char> odd = Hex("000102030405060708090a0b0c0d0e0f10");
  EXPECT_FALSE(CreateAesEcbEncryptor(odd.data(), odd.size()));
}

TEST(CryptoPrimitives, HmacSha1GivesThePublishedCodes) {
  struct Case {
    std::vector<unsigned char> key;
    std::string data;
    const char* code;
  };
  const Case cases[] = {
      {std::vector<unsigned char>(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Text("Jefe"), "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      // A key longer than SHA-1's block is hashed first.
      {std::vector<unsigned char>(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::unique_ptr<HmacSha1> mac = CreateHmacSha1(c.key.data(), c.key.size());
    ASSERT_TRUE(mac);
    // Fed in two pieces: the code is of everything fed.
    const std::vector<unsigned char> data = Text(c.data);
    const size_t half = data.size() / 2;
    ASSERT_TRUE(mac->Update(data.data(), half));
    ASSERT_TRUE(mac->Update(data.data() + half, data.size() - half));
    unsigned char digest[kSha1DigestSize];
    ASSERT_TRUE(mac->Finish(digest));
    EXPECT_EQ(std::vector<unsigned char>(digest, digest + kSha1DigestSize), Hex(c.code));
  }
}

// One 37-byte member per strength, password "password": salt, verifier,
// ciphertext and authentication code as make_aes_archives.py writes them.
struct MemberVector {
  int strength;
  const char* salt;
  const char* verifier;
  const char* cipherText;
  const char* code;
};
inline const MemberVector kMemberVectors[] = {
    {1, "1011121314151617", "9cd8",
     "b5f1630417b153d5ee188db480a768ff65c14ad0b3267c4dfe48a5cc80f5efa90ac07b9c14", "a35ca984ecaa3b951b81"},
    {2, "202122232425262728292a2b", "13b8",
     "fa5fb6e5e3b0685c858a5bc5e63513c347d7fa92821497c15c28bd583ee876376aa7afc84a", "488277f3d054e0e09ffd"},
    {3, "303132333435363738393a3b3c3d3e3f", "2006",
     "fda159349a257070a6e453663b852ebc244f044bcc36ece3c404059a7053f2fde6a69b27ea", "b1dddef47c9027b5617e"},
};
inline const char kMemberPlainText[] = "Counter mode, little-endian, from 1.\n";

inline AesKeyResult StartMember(AesMemberCipher& cipher, const MemberVector& v, const std::string& password) {
  const std::vector<unsigned char> salt = Hex(v.salt);
  const std::vector<unsigned char> verifierBytes = Hex(v.verifier);
  const unsigned char verifier[kAesVerifierSize] = {verifierBytes[0], verifierBytes[1]};
  return cipher.Start(v.strength, reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                      salt.data(), verifier);
}

TEST(AesMemberCipher, DecryptsAndAuthenticatesKnownMembers) {
  for (const MemberVector& v : kMemberVectors) {
    SCOPED_TRACE(v.strength);
    // Cut into pieces that do not follow the 16-byte blocks.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{16}, size_t{100}}) {
      SCOPED_TRACE(piece);
      AesMemberCipher cipher;
      ASSERT_EQ(StartMember(cipher, v, "password"), AesKeyResult::Ready);
      std::vector<unsigned char> data = Hex(v.cipherText);
      for (size_t at = 0; at < data.size(); at += piece)
        cipher.Decrypt(data.data() + at, std::min(piece, data.size() - at));
      EXPECT_EQ(std::string(data.begin(), data.end()), kMemberPlainText);
      const std::vector<unsigned char> codeBytes = Hex(v.code);
      unsigned char code[kAesAuthCodeSize];
      std::copy(codeBytes.begin(), codeBytes.end(), code);
      EXPECT_TRUE(cipher.Authenticate(code));
    }
  }
}

TEST(AesMemberCipher, RefusesWrongPasswordsCodesAndData) {
  const MemberVector& v = kMemberVectors[2];
  AesMemberCipher cipher;
  EXPECT_EQ(StartMember(cipher, v, "Password"), AesKeyResult::WrongPassword);
  EXPECT_EQ(StartMember(cipher, v, ""), AesKeyResult::WrongPassword);
  MemberVector unknown = v;
  unknown.strength = 4;
  EXPECT_EQ(StartMember(cipher, unknown, "password"), AesKeyResult::Unavailable);

  struct Damage {
    const char* what;
    size_t dataByte;  // flipped in the ciphertext; SIZE_MAX: none
    size_t codeByte;  // flipped in the code; SIZE_MAX: none
  };
  const Damage damages[] = {{"first data byte", 0, SIZE_MAX},
                            {"last data byte", 36, SIZE_MAX},
                            {"first code byte", SIZE_MAX, 0},
                            {"last code byte", SIZE_MAX, kAesAuthCodeSize - 1}};
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    ASSERT_EQ(StartMember(cipher, v, "password"), AesKeyResult::Ready);
    std::vector<unsigned char> data = Hex(v.cipherText);
    if (d.dataByte != SIZE_MAX) data[d.dataByte] ^= 0x80;
    cipher.Decrypt(data.data(), data.size());
    const std::vector<unsigned char> codeBytes = Hex(v.code);
    unsigned char code[kAesAuthCodeSize];
    std::copy(codeBytes.begin(), codeBytes.end(), code);
    if (d.codeByte != SIZE_MAX) code[d.codeByte] ^= 0x01;
    EXPECT_FALSE(cipher.Authenticate(code));
  }
  // A member cut short is not authentic either: the code covers every byte.
  ASSERT_EQ(StartMember(cipher, v, "password"), AesKeyResult::Ready);
  std::vector<unsigned char> data = Hex(v.cipherText);
  cipher.Decrypt(data.data(), data.size() - 1);
  const std::vector<unsigned char> codeBytes = Hex(v.code);
  unsigned char code[kAesAuthCodeSize];
  std::copy(codeBytes.begin(), codeBytes.end(), code);
  EXPECT_FALSE(cipher.Authenticate(code));
}

}  // namespace aes_known_answers
