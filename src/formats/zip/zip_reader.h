// The state of one extraction run: where the archive is and what its end
// records say, the buffered input over it, the header last read, and the
// output of the member being written. One static instance, cleared to zero
// before every run (ClearZipReader), so no run sees a previous run's values.
#pragma once
#include <cstdint>

class DiskFile;

constexpr int kBlockSize = 8192;       // bytes of the archive held at a time
constexpr int kBlockBufferSize = 8196; // the block and its spill area
constexpr int kNameChars = 2048;       // member names, terminator included
constexpr uint32_t kOutputWindowSize = 65536;

// The end-of-central-directory values, after any ZIP64 replacement.
struct EndRecord {
  uint16_t thisDisk;             // volume of the end record, i.e. the last volume
  uint16_t centralDirectoryDisk; // kept, not used
  uint64_t entriesOnThisDisk;    // kept, not used
  uint64_t totalEntries;
  uint64_t centralDirectorySize;
  uint64_t centralDirectoryOffset;  // as written in the archive
  uint16_t commentLength;
};

struct CentralHeader {
  uint8_t madeByVersion;
  uint8_t madeByHost;
  uint8_t neededVersion;
  uint8_t neededHost;
  uint16_t flags;
  uint16_t method;
  uint16_t dosTime;
  uint16_t dosDate;
  uint32_t crc;
  uint64_t compressedSize;
  uint64_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
  uint16_t commentLength;
  uint16_t diskStart;
  uint16_t internalAttributes;
  uint32_t externalAttributes;
  uint64_t localHeaderOffset;
};

struct LocalHeader {
  uint16_t flags;
  uint16_t method;
  uint16_t dosTime;
  uint16_t dosDate;
  uint32_t crc;
  uint64_t compressedSize;
  uint64_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
};

enum MemberBits : uint32_t {
  MEMBER_ENCRYPTED = 1,        // general purpose flag bit 0
  MEMBER_DATA_DESCRIPTOR = 2,  // general purpose flag bit 3
};

// What the loop keeps of a selected member's central header.
struct MemberEntry {
  int64_t localHeaderOffset;
  int64_t compressedSize;
  int64_t uncompressedSize;
  uint32_t crc;
  int32_t host;       // min(madeByHost, 18)
  int32_t diskStart;
  uint32_t attributes;
  uint64_t modifiedTime;  // FILETIMEs, 0 = not given
  uint64_t accessedTime;
  uint64_t createdTime;
  uint32_t bits;          // MemberBits
};

struct ZipReader {
  // Archive location.
  DiskFile* archiveFile;  // heap object; null when closed
  int64_t archiveLength;
  int64_t progressTotal;
  int64_t endRecordPosition;
  int64_t expectedEndPosition;
  int64_t offsetAdjustment;  // added to archive offsets to get file positions
  bool multiVolume;
  int32_t currentVolume;     // -1 while none chosen
  bool zip64Seen;
  int64_t volumeBase;        // lengths of the volumes already left behind
  EndRecord end;

  // Buffered input.
  unsigned char* blockBuffer;  // kBlockBufferSize bytes
  int64_t blockStart;          // file position of blockBuffer[0]; -1 = unknown
  unsigned char* readPointer;
  int64_t available;           // bytes left from readPointer; <= 0: refill due
  int64_t memberRemaining;     // member bytes not yet in the buffer
  int64_t deferredCount;       // bytes after the member held back by the clamp
  unsigned char* deferredPointer;
  unsigned char* extraBuffer;  // the extra field last read
  uint16_t extraLength;
  wchar_t memberName[kNameChars];
  uint32_t nameCrc;            // CRC-32 of the raw name bytes last read
  // Set by the password step once a member's keys are ready; NextByte then
  // decrypts every block it loads for an encrypted member. Null: no cipher.
  void (*decryptBlock)(unsigned char* bytes, int64_t count);

  // Headers.
  CentralHeader central;
  LocalHeader local;
  MemberEntry* currentEntry;  // the entry the header readers fill or consult
  uint64_t memberSize;        // uncompressed size of the member being read
  bool aesMember;
  bool aesVersion1;

  // Output of the member being written.
  DiskFile* outputFile;
  // Where the member goes: memberName, or its long-path form when a component
  // is a DOS device name (a plain name would open the device).
  wchar_t outputPath[kNameChars];
  // The member is written under this name in the same folder and put in
  // place of outputPath only once it is known to be good.
  wchar_t temporaryPath[kNameChars];
  uint32_t runningCrc;
  uint32_t windowCount;
  uint64_t modified;
  uint64_t accessed;
  uint64_t created;
  unsigned char window[kOutputWindowSize];
};

extern ZipReader zipReader;

// Zeroes the whole state (the caller frees buffers of a previous run first).
void ClearZipReader();
// Closes and forgets the archive file, if one is open.
void DestroyArchiveFile();
