// The traditional ZIP cipher. The key CRC table is our own copy of the CRC-32
// table, filled on first use; BuildCrcTable leaves a filled table alone, so
// the check costs one load per InitKeys.
#include "formats/crypt/traditional_cipher.h"

#include "platform/crc32.h"

namespace {

uint32_t keyCrcTable[256];

inline uint32_t CrcStep(uint32_t crc, unsigned char byte) {
  return keyCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace

void UpdateKeys(CipherKeys& keys, unsigned char plain) {
  keys.key0 = CrcStep(keys.key0, plain);
  keys.key1 = (keys.key1 + (keys.key0 & 0xFF)) * 134775813u + 1;
  keys.key2 = CrcStep(keys.key2, static_cast<unsigned char>(keys.key1 >> 24));
}

unsigned char DecryptByte(const CipherKeys& keys) {
  // Only the low 16 bits matter; "| 2" keeps the product away from zero.
  uint32_t t = (keys.key2 & 0xFFFF) | 2;
  return static_cast<unsigned char>((t * (t ^ 1)) >> 8);
}

void InitKeys(CipherKeys& keys, const char* password) {
  BuildCrcTable(keyCrcTable);
  keys.key0 = 0x12345678u;
  keys.key1 = 0x23456789u;
  keys.key2 = 0x34567890u;
  if (password == nullptr) return;
  for (const char* p = password; *p != 0; ++p) UpdateKeys(keys, static_cast<unsigned char>(*p));
}

void DecryptBytes(CipherKeys& keys, unsigned char* bytes, size_t count) {
  // The keys stay in locals for the loop; the struct is written back once.
  CipherKeys k = keys;
  for (size_t i = 0; i < count; ++i) {
    unsigned char plain = static_cast<unsigned char>(bytes[i] ^ DecryptByte(k));
    UpdateKeys(k, plain);
    bytes[i] = plain;
  }
  keys = k;
}

unsigned char HeaderCheckByte(bool dataDescriptor, uint16_t dosTime, uint32_t crc) {
  return static_cast<unsigned char>(dataDescriptor ? dosTime >> 8 : crc >> 24);
}

bool CheckEncryptionHeader(CipherKeys& keys, const char* password,
                           const unsigned char (&header)[kEncryptionHeaderSize],
                           unsigned char checkByte) {
  InitKeys(keys, password);
  unsigned char copy[kEncryptionHeaderSize];
  for (size_t i = 0; i < kEncryptionHeaderSize; ++i) copy[i] = header[i];
  DecryptBytes(keys, copy, kEncryptionHeaderSize);
  return copy[kEncryptionHeaderSize - 1] == checkByte;
}
