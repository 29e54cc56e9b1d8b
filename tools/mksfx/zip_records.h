// The ZIP records the tool writes, byte for byte: local header, central
// header and end record, the NTFS times block, and DOS date and time. Little
// endian throughout, as the format wants.
#pragma once
#include <cstdint>
#include <string>

#include "mksfx/host_files.h"

namespace mksfx {

// ZIP cannot go past these without ZIP64 records, which the tool does not
// write: a payload that needs them is refused.
constexpr uint64_t kLargest32 = 0xFFFFFFFEu;
constexpr size_t kMostMembers = 0xFFFE;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
// The real method is in the member's 0x9901 block (mksfx/aes_encryption.h).
constexpr uint16_t kMethodAes = 99;

constexpr uint32_t kDosReadOnly = 0x01;
constexpr uint32_t kDosFolder = 0x10;

// One member as the central directory describes it.
struct MemberRecord {
  std::string name;  // UTF-8, '/' between components, a folder ends with '/'
  uint16_t versionNeeded = 20;
  uint16_t madeBy = 20;  // host 0 (FAT): the external attributes are DOS attributes
  uint16_t flags = 0;
  uint16_t method = kMethodStored;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  Bytes extra;          // the same block in the local and the central header
  bool copied = false;  // taken from another archive: its central extra field stays
  Bytes centralExtra;
  Bytes comment;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t disk = 0;          // volume of the local header
  uint64_t localOffset = 0;   // its position on that volume
};

void PutU16(Bytes& out, uint32_t value);
void PutU32(Bytes& out, uint64_t value);
uint16_t GetU16(const unsigned char* p);
uint32_t GetU32(const unsigned char* p);

Bytes LocalHeader(const MemberRecord& member);
Bytes CentralHeader(const MemberRecord& member);

struct EndValues {
  uint32_t thisDisk = 0;
  uint32_t directoryDisk = 0;
  uint64_t entriesHere = 0;
  uint64_t entries = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;
};
Bytes EndRecord(const EndValues& values, const Bytes& comment);

struct DosStamp {
  uint16_t time = 0;
  uint16_t date = 0;
};
// DOS fields of a local time; years before 1980 become 1980-01-01 00:00 and
// after 2107 the last moment DOS can say.
DosStamp ToDosStamp(const LocalParts& local);
// The NTFS extra block (0x000a) with the three times set to one moment, in
// UTC, so that a destination in another time zone gets the right time.
Bytes NtfsTimesBlock(int64_t unixSeconds);

}  // namespace mksfx
