// The cipher runs on plain bytes: each byte is sent out XORed with the key
// stream and then fed into the keys, the mirror of what the reader does.
#include "mksfx/member_encryption.h"

#include <random>

#include "formats/crypt/traditional_cipher.h"

namespace mksfx {

HeaderRandom::HeaderRandom(bool seeded) : seeded_(seeded), state_(0x9E3779B97F4A7C15ull) {
  if (!seeded_) {
    std::random_device device;
    state_ = (static_cast<uint64_t>(device()) << 32) ^ device();
  }
}

void HeaderRandom::Fill(unsigned char* bytes, size_t count, uint32_t memberCrc) {
  // A splitmix step per byte; seeded builds mix in the member's CRC so that
  // two members with the same password still get different headers.
  if (seeded_) state_ ^= memberCrc;
  for (size_t i = 0; i < count; ++i) {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    bytes[i] = static_cast<unsigned char>(z ^ (z >> 31));
  }
}

namespace {

class TraditionalCipher final : public MemberCipher {
 public:
  TraditionalCipher(const std::string& password, uint32_t crc, HeaderRandom& random) : keys_{} {
    InitKeys(keys_, password.c_str());
    random.Fill(header_, kEncryptionHeaderSize - 1, crc);
    header_[kEncryptionHeaderSize - 1] = HeaderCheckByte(false, 0, crc);
  }

  Bytes Prefix() override {
    Bytes out(header_, header_ + kEncryptionHeaderSize);
    Encrypt(out.data(), out.size());
    return out;
  }

  void Encrypt(unsigned char* data, size_t size) override {
    for (size_t i = 0; i < size; ++i) {
      const unsigned char plain = data[i];
      data[i] = static_cast<unsigned char>(plain ^ DecryptByte(keys_));
      UpdateKeys(keys_, plain);
    }
  }

  Bytes Suffix() override { return {}; }
  uint64_t Overhead() const override { return kEncryptionHeaderSize; }

 private:
  CipherKeys keys_;
  unsigned char header_[kEncryptionHeaderSize];
};

}  // namespace

std::unique_ptr<MemberCipher> MakeTraditionalCipher(const std::string& password, uint32_t crc,
                                                    HeaderRandom& random) {
  return std::make_unique<TraditionalCipher>(password, crc, random);
}

}  // namespace mksfx
