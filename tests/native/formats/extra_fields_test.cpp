// The AES descriptor block: only a block that names a key size (strength 1
// to 3) marks a member as AES and gives its real method. A strength of 0
// names none; taking it as AES would report a method the member never had.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/zip/extra_fields.h"

namespace {

std::vector<unsigned char> AesBlock(unsigned strength, uint16_t realMethod) {
  return {0x01, 0x99, 7, 0,                 // tag 0x9901, size 7
          2,    0,                          // vendor version 2
          'A',  'E',  static_cast<unsigned char>(strength),
          static_cast<unsigned char>(realMethod), static_cast<unsigned char>(realMethod >> 8)};
}

TEST(AesExtraField, OnlyAKeySizeFromOneToThreeMakesAnAesMember) {
  struct Case {
    unsigned strength;
    bool aes;
  };
  const Case cases[] = {{0, false}, {1, true}, {3, true}, {4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    const std::vector<unsigned char> extra = AesBlock(c.strength, 8);
    uint16_t method = 99;
    AesInfo info{false, false, 0};
    EXPECT_EQ(ApplyAesExtra(extra.data(), extra.size(), method, info), c.aes);
    EXPECT_EQ(info.aesMember, c.aes);
    EXPECT_EQ(method, c.aes ? 8 : 99);
    // The key size decides the salt's: it is kept only with the method it came with.
    EXPECT_EQ(info.strength, c.aes ? static_cast<int>(c.strength) : 0);
  }
}

}  // namespace
