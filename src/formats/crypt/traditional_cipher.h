// The traditional ZIP cipher: three 32-bit keys driven by the password and
// then by every plain byte, and a key-stream byte taken from the third key.
// A member carries a 12-byte encryption header in front of its data; only its
// last byte can be checked, so a wrong password slips through one time in
// 256 and is then caught by the member's CRC. Portable: no Windows header,
// so the host build can test and fuzz it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kEncryptionHeaderSize = 12;

struct CipherKeys {
  uint32_t key0;
  uint32_t key1;
  uint32_t key2;
};

// Starts the keys from their fixed values and feeds every byte of password
// up to its terminating zero (a null password counts as empty).
void InitKeys(CipherKeys& keys, const char* password);
// Feeds one plain byte into the keys.
void UpdateKeys(CipherKeys& keys, unsigned char plain);
// The next key-stream byte; the keys are not changed.
unsigned char DecryptByte(const CipherKeys& keys);
// Decrypts count bytes in place, in order, running the keys on.
void DecryptBytes(CipherKeys& keys, unsigned char* bytes, size_t count);

// The byte the decrypted header must end with: the high byte of the DOS time
// for a member with a data descriptor (its CRC is not known when the header
// is written), else the high byte of the CRC.
unsigned char HeaderCheckByte(bool dataDescriptor, uint16_t dosTime, uint32_t crc);
// Sets the keys from password and decrypts a copy of header; true when its
// last byte is checkByte. The keys are then ready for the member's data.
bool CheckEncryptionHeader(CipherKeys& keys, const char* password,
                           const unsigned char (&header)[kEncryptionHeaderSize],
                           unsigned char checkByte);
