// A second, deliberately plain writing of the traditional cipher for the
// native tests and the fuzz target: the CRC step bit by bit instead of by
// table, and the encrypting direction, which the program never needs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

inline uint32_t CrcStep(uint32_t crc, uint8_t byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  return crc;
}

struct Keys {
  uint32_t k0 = 0x12345678u, k1 = 0x23456789u, k2 = 0x34567890u;

  explicit Keys(const std::string& password) {
    for (unsigned char c : password) Update(c);
  }
  void Update(uint8_t plain) {
    k0 = CrcStep(k0, plain);
    k1 = static_cast<uint32_t>((k1 + (k0 & 0xFF)) * uint64_t{134775813} + 1);
    k2 = CrcStep(k2, static_cast<uint8_t>(k1 >> 24));
  }
  uint8_t Stream() const {
    uint16_t t = static_cast<uint16_t>(k2 | 2);
    return static_cast<uint8_t>((static_cast<uint32_t>(t) * (t ^ 1u)) >> 8);
  }
};

// The 12-byte header (11 filler bytes and checkByte) followed by plain,
// encrypted with password, as an archiver writes a member.
inline std::vector<uint8_t> Encrypt(const std::string& password, const std::vector<uint8_t>& filler11,
                                    uint8_t checkByte, const std::vector<uint8_t>& plain) {
  Keys keys(password);
  std::vector<uint8_t> clear(filler11.begin(), filler11.begin() + 11);
  clear.push_back(checkByte);
  clear.insert(clear.end(), plain.begin(), plain.end());
  std::vector<uint8_t> out;
  for (uint8_t p : clear) {
    out.push_back(static_cast<uint8_t>(p ^ keys.Stream()));
    keys.Update(p);
  }
  return out;
}

}  // namespace reference
