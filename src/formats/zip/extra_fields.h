// The extra-field blocks the reader honours: ZIP64 sizes (0x0001), NTFS times
// (0x000a), the UTF-8 path (0x7075), the AES descriptor (0x9901) and the
// strong-encryption marker (0x0017). Pure byte walks, no OS service.
#pragma once
#include <cstddef>
#include <cstdint>

// The values a 0x0001 block may replace, each with its 32- or 16-bit marker.
struct Zip64Values {
  uint64_t uncompressedSize;
  uint64_t compressedSize;
  uint64_t localHeaderOffset;  // central only
  uint32_t diskStart;          // central only
};

// Replaces every value that holds its marker (0xFFFFFFFF, disk 0xFFFF) with
// the next whole value of a 0x0001 block; a value the block is too short to
// hold is left as it was. Central order: uncompressed, compressed, local
// offset, disk; local: uncompressed, compressed. True when a block was met.
bool ApplyZip64Extra(const unsigned char* extra, size_t length, bool isLocal, Zip64Values& values);

// Times of the first 0x000a block whose first attribute is tag 1, size 24.
bool ReadNtfsTimes(const unsigned char* extra, size_t length, uint64_t* modified,
                   uint64_t* accessed, uint64_t* created);

// The UTF-8 bytes of the first 0x7075 block of version 1 whose CRC matches,
// copied with a terminator into destination (capacity in bytes).
bool FindUnicodePath(const unsigned char* extra, size_t length, uint32_t nameCrc,
                     char* destination, size_t capacity);

struct AesInfo {
  bool aesMember;    // a usable 0x9901 block gave the real method
  bool aesVersion1;  // vendor version 1 of the last block seen
  int strength;      // key size of the block that gave the method: 1..3 (AES-128, -192, -256)
};

// For method 99 only: every 0x9901 block with vendor "AE" and strength 1..3
// (at most 3) replaces method with the real one and sets the strength.
// Returns aesMember.
bool ApplyAesExtra(const unsigned char* extra, size_t length, uint16_t& method, AesInfo& info);

// A 0x0017 block is present.
bool HasStrongEncryptionBlock(const unsigned char* extra, size_t length);
