// The archive reader of one extraction run: where the archive is and what its
// end records say, the buffered input over it (across the volumes of a split
// archive), and the headers last read. It reads through the file-system
// interface and tells the run what happened through ReaderEvents, so it runs
// the same against the disk and against an in-memory tree.
//
// The operations live in several files, one subject each: archive_input.cpp
// (the buffered input), end_records.cpp (finding the archive), volumes.cpp
// (split archives), header_records.cpp and member_names.cpp (the records).
#pragma once
#include <cstdint>
#include <memory>

#include "formats/texts/message_kinds.h"
#include "formats/zip/zip_status.h"
#include "platform/file_system.h"
#include "platform/paths.h"

// Bytes of the archive held at a time: large, so member data comes in a few
// big reads (each read is a system call, and one through Wine costs more).
constexpr int kBlockSize = 256 * 1024;
constexpr int kBlockBufferSize = kBlockSize + 4;  // the block and its spill area
constexpr int kNameChars = 2048;       // member names, terminator included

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
  MEMBER_AES = 4,              // the central header's 0x9901 block made it an AES member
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
  uint16_t method;        // after the AES block, if any, gave the real one
  uint32_t nameCrc;       // CRC-32 of the raw central name
};

// ZIP64 values above this are damage: no real archive comes near it, and
// below it no sum of an offset and a size can overflow a signed 64-bit position.
constexpr uint64_t kLargestZip64Value = uint64_t{1} << 62;

// What the reader tells the run that owns it.
class ReaderEvents {
 public:
  // The archive, or a volume of it, could not be opened (the run goes on).
  virtual void ArchiveNotOpened(const wchar_t* path) = 0;
  // A read or a seek on the open archive failed; the run cannot go on, so
  // this never returns.
  [[noreturn]] virtual void ArchiveUnreadable(MessageKind kind, const wchar_t* path) = 0;
  // The input moved on to another volume of a split archive.
  virtual void VolumeOpened(const wchar_t* path) = 0;
  // Volume number `volume` of a split archive is missing, or shorter than
  // the archive needs (path names it). The run goes on with what is there.
  virtual void VolumeMissing(int volume, const wchar_t* path) = 0;

 protected:
  ~ReaderEvents() = default;
};

// Decrypts member data in place as the input loads it.
class BlockDecryptor {
 public:
  virtual void DecryptBlock(unsigned char* bytes, int64_t count) = 0;

 protected:
  ~BlockDecryptor() = default;
};

enum HeaderFieldKind : int {
  FIELD_SKIP = 0,
  FIELD_NAME = 2,
  FIELD_EXTRA = 3,
};

// The extra field last read, as far as the header being handled has one.
struct ExtraView {
  const unsigned char* bytes;
  size_t length;
};

class ZipReader {
 public:
  ZipReader(FileSystem& fileSystem, ReaderEvents& readerEvents) : files(fileSystem), events(readerEvents) {}
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  FileSystem& files;
  ReaderEvents& events;

  // Archive location.
  std::unique_ptr<FileStream> archiveFile;  // null when closed
  // The archive; for a split archive, the volume that is open (its name is
  // changed in place at every switch).
  wchar_t archivePath[kPathBufferChars] = {};
  // The file the run started with: the last volume of a split archive, which
  // may be the program itself with the last volume appended.
  wchar_t lastVolumePath[kPathBufferChars] = {};
  int64_t archiveLength = 0;
  int64_t endRecordPosition = 0;
  int64_t expectedEndPosition = 0;
  // Added to archive offsets to get file positions: what lies in front of
  // the archive in its file. Of a split archive only the last volume has it.
  int64_t offsetAdjustment = 0;
  bool multiVolume = false;
  int32_t currentVolume = -1;    // -1 while none chosen (the last volume is open)
  // A volume the member being read needs could not be opened or ended too
  // soon (already reported through VolumeMissing).
  bool volumeFailed = false;
  bool zip64Seen = false;
  EndRecord end = {};

  // Buffered input.
  int64_t blockStart = 0;          // file position of blockBuffer[0]; -1 = unknown
  unsigned char* readPointer = blockBuffer;
  int64_t available = 0;           // bytes left from readPointer; <= 0: refill due
  int64_t memberRemaining = 0;     // member bytes not yet in the buffer
  int64_t deferredCount = 0;       // bytes after the member held back by the clamp
  unsigned char* deferredPointer = nullptr;
  uint16_t extraLength = 0;        // of the extra field last read (extraBuffer)
  wchar_t memberName[kNameChars] = {};
  uint32_t nameCrc = 0;            // CRC-32 of the raw name bytes last read
  // The raw name last read held a 0 byte: memberName is only what came before
  // it, so two different members could be written under one name.
  bool nameHasNul = false;
  // Set by the password step once a member's keys are ready; the refill then
  // decrypts every block it loads for an encrypted member. Null: no cipher.
  BlockDecryptor* decryptor = nullptr;

  // Headers.
  CentralHeader central = {};
  LocalHeader local = {};
  MemberEntry* currentEntry = nullptr;  // the entry the header readers fill or consult
  uint64_t memberSize = 0;              // uncompressed size of the member being read
  // The 0x9901 block of the header read last: an AES member, its vendor
  // version (1 keeps the CRC, 2 leaves it 0) and its key strength (1..3).
  bool aesMember = false;
  bool aesVersion1 = false;
  int aesStrength = 0;

  unsigned char blockBuffer[kBlockBufferSize] = {};  // the block and its spill area
  unsigned char extraBuffer[65536] = {};             // the extra field last read

  // --- Finding the archive (end_records.cpp) ---
  // On ZR_OK the archive is open and the input sits on the first central header.
  ZipStatus LocateArchive();
  // Opens archivePath read-only. 0 on success; 1 after reporting "cannot open".
  int OpenArchiveFile();
  void CloseArchive() { archiveFile.reset(); }
  ZipStatus FindEndRecord(int64_t searchLength);
  // 0 found (the input sits on it), 2 not found.
  int FindSignatureBackward(int64_t searchLength, const unsigned char* signature, int recordLength);
  ZipStatus ReadZip64EndRecord(int64_t searchLength);

  // --- Split archives (volumes.cpp) ---
  // Switches the archive file to volume n (the last one is the file the run
  // started with). False, reported through VolumeMissing, when it is missing.
  bool OpenVolume(int n, bool announce);
  // The offset adjustment of the volume that is open.
  int64_t Adjustment() const {
    return multiVolume && currentVolume >= 0 && currentVolume != end.thisDisk ? 0 : offsetAdjustment;
  }
  // The size of volume n, or -1 when it is missing.
  int64_t VolumeSize(int n);
  // One read, continued once into the next volume when a split archive's
  // volume ends inside the request. Returns the bytes read.
  int ReadSpanning(void* destination, uint32_t count);

  // --- The buffered input (archive_input.cpp) ---
  // Positions the input on the first central header (opening the volume it
  // starts on). ZR_OK, or ZR_ERR when it is not there.
  ZipStatus SeekToCentralDirectory();
  // Positions the input on an archive offset (the offset adjustment is added).
  // ZR_OK, ZR_BADERR for a position before the file, ZR_EOF when nothing is there.
  ZipStatus SeekToOffset(int64_t offset);
  // Copies count bytes, refilling (across volumes) as needed; returns the bytes
  // copied, fewer than count when the data ends.
  int32_t ReadBytes(void* destination, int32_t count);
  // Passes over count bytes; false when the data ends first.
  bool SkipBytes(int32_t count);
  // The archive offset of the read pointer, in the archive's own terms.
  int64_t CurrentArchiveOffset() const;
  // Limits what NextByte delivers to the current member's compressed bytes.
  void ClampToMember();
  // Undoes the clamp: unread member bytes and the bytes after them show again.
  void ReleaseMemberClamp();
  // Reads a name (FIELD_NAME), an extra field (FIELD_EXTRA) or skips a field.
  // flags: the header's flag word (a UTF-8 guess may set 0x800), host for the guess.
  ZipStatus ReadHeaderField(uint16_t length, int kind, uint16_t* flags, int host);
  // 0..255, or -1 at the member's end.
  int NextByte() {
    if (--available >= 0) return *readPointer++;
    return NextByteRefill();
  }
  // The refill path of NextByte: -1 at the member's end.
  int NextByteRefill();
  // The archive file's position; a failure ends the run (ArchiveUnreadable).
  int64_t ArchivePosition();
  void SeekArchive(int64_t position);
  // One read of the archive file; a failure ends the run.
  int ReadArchive(void* destination, uint32_t count);

  // --- Records (header_records.cpp, member_names.cpp) ---
  // Reads the 42 bytes after a central signature into central. ZR_OK or ZR_EOF.
  ZipStatus ReadCentralHeader();
  // Reads the 26 bytes after a local signature into local and sets the
  // member's remaining compressed bytes and size (from the central values when
  // the local header defers them to a data descriptor). ZR_OK or ZR_EOF.
  ZipStatus ReadLocalHeader();
  ExtraView CurrentExtra(unsigned headerExtraLength) const;
  // The 0x0001 block applied to the central header (and the current entry's disk).
  void ApplyCentralZip64(ExtraView extra);
  // The 0x0001 block applied to the local header, the member size and memberRemaining.
  void ApplyLocalZip64(ExtraView extra);
  // The 0x9901 block applied to a method; sets aesMember, aesVersion1 and aesStrength.
  void ApplyAesToMethod(ExtraView extra, unsigned short& method);
  // Decodes raw (a kNameChars buffer, changed in place by the OEM step) into
  // memberName. host 0 makes no UTF-8 guess; a guess that succeeds sets 0x800
  // in *flags.
  void DecodeMemberName(char* raw, uint16_t* flags, int host);

 private:
  // Leaves the input on position p of a block of `got` bytes.
  void StopAt(int64_t p, int64_t got);
};
