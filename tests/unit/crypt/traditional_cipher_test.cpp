// The traditional cipher against members written by Info-ZIP (data
// descriptor: the check byte is the time's high byte) and by 7-Zip (no
// descriptor: the CRC's high byte). Each fixture is the member's 12-byte
// header and its 15 stored bytes, "Hello, cipher!\n", password "Parola".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/crypt/traditional_cipher.h"
#include "platform/crc32.h"

namespace {

struct Member {
  const char* maker;
  bool dataDescriptor;
  uint16_t dosTime;
  uint32_t crc;
  std::vector<unsigned char> bytes;  // header, then data
};

const Member kMembers[] = {
    {"zip -P", true, 0x528f, 0xa29fcca7,
     {0xe2, 0xca, 0xce, 0x86, 0xf6, 0x3c, 0x2d, 0xfd, 0xbb, 0xf8, 0xa6, 0xda, 0xee, 0x35,
      0x5f, 0x6f, 0xd1, 0x22, 0xcb, 0xd5, 0x50, 0x97, 0x61, 0x5f, 0x9c, 0x6a, 0x0e}},
    {"7z ZipCrypto", false, 0x528f, 0xa29fcca7,
     {0xab, 0xfc, 0xad, 0xfb, 0x00, 0xdd, 0xad, 0x52, 0x8e, 0xa7, 0x09, 0xf5, 0xa2, 0xd7,
      0x1b, 0xd0, 0xb8, 0x1d, 0x22, 0xaf, 0x96, 0x92, 0x7f, 0x55, 0x70, 0xdf, 0xa2}},
};
const char kPlain[] = "Hello, cipher!\n";

void HeaderOf(const Member& m, unsigned char (&header)[kEncryptionHeaderSize]) {
  std::memcpy(header, m.bytes.data(), kEncryptionHeaderSize);
}

unsigned char CheckByteOf(const Member& m) {
  return HeaderCheckByte(m.dataDescriptor, m.dosTime, m.crc);
}

TEST(TraditionalCipher, RightPasswordDecryptsToTheStoredCrc) {
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.maker);
    unsigned char header[kEncryptionHeaderSize];
    HeaderOf(m, header);
    CipherKeys keys;
    ASSERT_TRUE(CheckEncryptionHeader(keys, "Parola", header, CheckByteOf(m)));
    std::vector<unsigned char> data(m.bytes.begin() + kEncryptionHeaderSize, m.bytes.end());
    DecryptBytes(keys, data.data(), data.size());
    EXPECT_EQ(std::string(data.begin(), data.end()), kPlain);
    EXPECT_EQ(~UpdateCrc32(0xFFFFFFFFu, data.data(), data.size()), m.crc);
  }
}

TEST(TraditionalCipher, CheckByteComesFromTimeOrCrc) {
  struct Case {
    bool dataDescriptor;
    uint16_t dosTime;
    uint32_t crc;
    unsigned char expected;
  } cases[] = {
      {true, 0x528f, 0xa29fcca7, 0x52},
      {false, 0x528f, 0xa29fcca7, 0xa2},
      {true, 0x00ff, 0xff000000, 0x00},
      {false, 0xff00, 0x00ffffff, 0x00},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HeaderCheckByte(c.dataDescriptor, c.dosTime, c.crc), c.expected);

  // The Info-ZIP member only passes with the time's byte, the 7-Zip one only
  // with the CRC's: taking the wrong one refuses the right password.
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.maker);
    unsigned char header[kEncryptionHeaderSize];
    HeaderOf(m, header);
    CipherKeys keys;
    EXPECT_FALSE(CheckEncryptionHeader(keys, "Parola", header,
                                       HeaderCheckByte(!m.dataDescriptor, m.dosTime, m.crc)));
  }
}

TEST(TraditionalCipher, WrongPasswordsFailTheCheck) {
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.maker);
    unsigned char header[kEncryptionHeaderSize];
    HeaderOf(m, header);
    for (const char* wrong : {"parola", "Parol", "Parola ", "", "Parola\x01"}) {
      CipherKeys keys;
      EXPECT_FALSE(CheckEncryptionHeader(keys, wrong, header, CheckByteOf(m))) << wrong;
    }
  }
}

TEST(TraditionalCipher, HeaderIsCheckedOnACopy) {
  const Member& m = kMembers[0];
  unsigned char header[kEncryptionHeaderSize];
  HeaderOf(m, header);
  CipherKeys keys;
  ASSERT_TRUE(CheckEncryptionHeader(keys, "Parola", header, CheckByteOf(m)));
  EXPECT_EQ(0, std::memcmp(header, m.bytes.data(), kEncryptionHeaderSize));
  // Checking again from the untouched header gives the same keys.
  CipherKeys again;
  ASSERT_TRUE(CheckEncryptionHeader(again, "Parola", header, CheckByteOf(m)));
  EXPECT_EQ(keys.key0, again.key0);
  EXPECT_EQ(keys.key1, again.key1);
  EXPECT_EQ(keys.key2, again.key2);
}

// The input is decrypted one block at a time; the keys must run on across
// blocks of any size exactly as over the whole member at once.
TEST(TraditionalCipher, PiecesDecryptLikeTheWhole) {
  const Member& m = kMembers[1];
  unsigned char header[kEncryptionHeaderSize];
  HeaderOf(m, header);
  for (size_t piece : {size_t{1}, size_t{2}, size_t{4}, size_t{7}, size_t{15}}) {
    SCOPED_TRACE(piece);
    CipherKeys keys;
    ASSERT_TRUE(CheckEncryptionHeader(keys, "Parola", header, CheckByteOf(m)));
    std::vector<unsigned char> data(m.bytes.begin() + kEncryptionHeaderSize, m.bytes.end());
    for (size_t at = 0; at < data.size(); at += piece)
      DecryptBytes(keys, data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(std::string(data.begin(), data.end()), kPlain);
  }
}

}  // namespace
