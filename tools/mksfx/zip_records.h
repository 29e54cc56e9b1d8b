// The ZIP records the tool writes, byte for byte: local header, central
// header and end record, with their ZIP64 forms, the NTFS times block, and
// DOS date and time. Little endian throughout, as the format wants.
//
// ZIP64 is used only where a value does not fit: a field of 32 (or 16) bits
// holding all ones says "look in the ZIP64 record", so such a field holds
// values up to one less than that, and anything from all ones up goes into
// the ZIP64 block or end record. Archives that fit stay plain ZIP, which
// every reader knows.
#pragma once
#include <cstdint>
#include <string>

#include "mksfx/host_files.h"

namespace mksfx {

// The largest values the plain fields hold; larger ones take ZIP64 records.
constexpr uint64_t kLargest32 = 0xFFFFFFFEu;
constexpr uint64_t kLargest16 = 0xFFFE;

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
void PutU64(Bytes& out, uint64_t value);
uint16_t GetU16(const unsigned char* p);
uint32_t GetU32(const unsigned char* p);

// Whether the member's sizes need the ZIP64 block in its local header (it
// then holds both sizes, as the format asks of a local header).
bool LocalNeedsZip64(const MemberRecord& member);
// A ZIP64 block (0x0001) goes in front of the member's own extra field, with
// version 4.5 needed, whenever a value does not fit.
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
// Whether some value needs the ZIP64 end record and its locator.
bool EndNeedsZip64(const EndValues& values);
// Values that do not fit are all ones here and in the ZIP64 end record.
Bytes EndRecord(const EndValues& values, const Bytes& comment);
Bytes Zip64EndRecord(const EndValues& values);
// Where the ZIP64 end record is, between it and the end record.
Bytes Zip64Locator(uint32_t recordDisk, uint64_t recordOffset, uint32_t totalDisks);
constexpr size_t kZip64EndBytes = 56 + 20;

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
