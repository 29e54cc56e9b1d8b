// The archive reader of one extraction run: where the archive is and what its
// end records say, the buffered input over it (across the volumes of a split
// archive), and the headers last read. It reads through the file-system
// interface and tells the run what happened through ReaderEvents, so it runs
// the same against the disk and against an in-memory tree.
//
// Its cursor (the block, the read position, the member's bounds, the offset
// adjustment) is its own: the run asks for the archive, the next central
// entry, a member's local header, the member's bytes and a mark to come back
// to, and reads the headers' values, never the cursor.
//
// The operations live in several files, one subject each: archive_input.cpp
// (the buffered input), end_records.cpp (finding the archive), volumes.cpp
// (split archives), central_directory.cpp (walking it, marks),
// member_data.cpp (reaching a member and its bounded bytes),
// header_records.cpp and member_names.cpp (the records).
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

// What reading one central directory entry came to.
enum class CentralStep {
  Entry,        // an entry was read; its values are in Central() and the entry
  End,          // the central directory ended where the end records say
  MisplacedEnd, // it ended, but not on an end record
  CountWrong,   // it ended before the number of entries the end record gives
  Failed,       // a record or a field of it was cut short or damaged
};

struct CentralRead {
  CentralStep step;
  ZipStatus status;   // to be combined into the run's (a name cut to fit warns)
  bool fieldBroken;   // a field above a warning failed: the header is damaged
};

// What seeking a member's local header came to.
struct LocalSeek {
  bool found;             // the input sits on the local header's fixed part
  ZipStatus status;       // to be combined into the run's
  int damageReports;      // how many times the archive is to be reported damaged
  bool volumeCutShort;    // the header lies beyond the end of its volume
};

// A position of the input to come back to (single-volume archives).
struct ReaderMark {
  int64_t filePosition;
  int64_t blockStart;
  int64_t offset;
  int64_t available;
};

class ZipReader {
 public:
  ZipReader(FileSystem& fileSystem, ReaderEvents& readerEvents) : files(fileSystem), events(readerEvents) {}
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // --- Finding the archive (end_records.cpp) ---
  void SetArchivePath(const wchar_t* path);
  // On ZR_OK the archive is open and the input sits on the first central header.
  ZipStatus LocateArchive();
  void CloseArchive() { archiveFile.reset(); }
  bool IsOpen() const { return archiveFile != nullptr; }

  // The archive, or the volume of a split archive that is open.
  const wchar_t* ArchivePath() const { return archivePath; }
  // The file the run started with: the last volume of a split archive, which
  // may be the program itself with the last volume appended.
  const wchar_t* LastVolumePath() const { return lastVolumePath; }
  int64_t ArchiveLength() const { return archiveLength; }
  int64_t EndRecordPosition() const { return endRecordPosition; }
  // Added to archive offsets to get file positions: what lies in front of
  // the archive in its file. Of a split archive only the last volume has it.
  int64_t OffsetAdjustment() const { return offsetAdjustment; }
  const EndRecord& End() const { return end; }
  bool IsMultiVolume() const { return multiVolume; }
  int CurrentVolume() const { return currentVolume; }
  bool Zip64Seen() const { return zip64Seen; }

  // --- Split archives (volumes.cpp) ---
  // Switches the archive file to volume n (the last one is the file the run
  // started with). False, reported through VolumeMissing, when it is missing.
  bool OpenVolume(int n, bool announce);
  // The size of volume n, or -1 when it is missing.
  int64_t VolumeSize(int n);
  // A volume the member being read needs could not be opened or ended too
  // soon (already reported through VolumeMissing).
  bool VolumeFailed() const { return volumeFailed; }

  // --- The central directory (central_directory.cpp) ---
  // Positions the input on the first central header (opening the volume it
  // starts on). ZR_OK, or ZR_ERR when it is not there.
  ZipStatus SeekToCentralDirectory();
  // Reads the next central header with its name (a Unicode path block
  // replaces it), extra field and comment; entry is filled as far as the
  // header goes (host, disk, name CRC). entriesRead: the entries before it.
  CentralRead ReadCentralEntry(MemberEntry& entry, uint64_t entriesRead);
  // Where the input is, and back to it (the block is read again).
  ReaderMark Mark();
  void Restore(const ReaderMark& mark);

  // --- A member (member_data.cpp) ---
  // The member the local header readers consult, until EndMember.
  void BeginMember(MemberEntry& entry);
  void EndMember() { currentEntry = nullptr; }
  // Positions the input after the member's local header signature. Where
  // the first member is not found, the offset adjustment is guessed again
  // (dropped, or restored): LocalNameFits then decides on the name.
  LocalSeek SeekLocalHeader(const MemberEntry& entry, bool firstMember);
  // After the local name was read: false when the header was found by a
  // guess and its name is not the member's (the guess is undone).
  bool LocalNameFits(const MemberEntry& entry);
  // The central values rule from here on: CRC, size and compressed size.
  void UseCentralValues(const MemberEntry& entry);
  // Member bytes not yet taken from the file (for progress).
  int64_t MemberBytesLeft() const { return memberRemaining; }
  // Reads count bytes of the member as they lie in the archive, without
  // moving the bounds of its data; what the member lacks reads as fill.
  size_t ReadMemberHead(unsigned char* bytes, size_t count);
  // Bounds the input to the member's bytes (NextByte gives -1 at the end)
  // and lifts the bound again, showing what follows the member.
  void ClampToMember();
  void ReleaseMemberClamp();
  // The last trailerBytes of the member are held back from its data.
  void HoldBackTrailer(int64_t trailerBytes);
  // Reads the bytes held back, once the data has been read to its end.
  size_t ReadTrailer(unsigned char* bytes, size_t count);
  // 0..255, or -1 at the member's end.
  int NextByte() {
    if (--available >= 0) return *readPointer++;
    return NextByteRefill();
  }
  // The bytes NextByte would hand out before its next refill.
  size_t Span(unsigned char** next) const {
    *next = readPointer;
    return available > 0 ? static_cast<size_t>(available) : 0;
  }
  // Takes count bytes of the span, as count NextByte calls would.
  void Skip(size_t count) {
    readPointer += count;
    available -= static_cast<int64_t>(count);
  }

  // --- Records (header_records.cpp, member_names.cpp) ---
  // Reads the 42 bytes after a central signature into central. ZR_OK or ZR_EOF.
  ZipStatus ReadCentralHeader();
  // Reads the 26 bytes after a local signature into local and sets the
  // member's remaining compressed bytes and size (from the central values when
  // the local header defers them to a data descriptor). ZR_OK or ZR_EOF.
  ZipStatus ReadLocalHeader();
  // Reads a name (FIELD_NAME), an extra field (FIELD_EXTRA) or skips a field.
  // flags: the header's flag word (a UTF-8 guess may set 0x800), host for the guess.
  ZipStatus ReadHeaderField(uint16_t length, int kind, uint16_t* flags, int host);
  ExtraView CurrentExtra(unsigned headerExtraLength) const;
  // The 0x0001 block applied to the central header (and the current entry's disk).
  void ApplyCentralZip64(ExtraView extra);
  // The 0x0001 block applied to the local header, the member size and memberRemaining.
  void ApplyLocalZip64(ExtraView extra);
  // The 0x9901 block applied to the local method; sets the AES values.
  void ApplyLocalAes(ExtraView extra);
  // Decodes raw (a kNameChars buffer, changed in place by the OEM step) into
  // memberName. host 0 makes no UTF-8 guess; a guess that succeeds sets 0x800
  // in *flags.
  void DecodeMemberName(char* raw, uint16_t* flags, int host);

  // The headers last read.
  const CentralHeader& Central() const { return central; }
  const LocalHeader& Local() const { return local; }
  const wchar_t* MemberName() const { return memberName; }
  // The raw name last read held a 0 byte: MemberName is only what came
  // before it, so two different members could be written under one name.
  bool NameHasNul() const { return nameHasNul; }
  uint32_t NameCrc() const { return nameCrc; }
  // Uncompressed size of the member being read.
  uint64_t MemberSize() const { return memberSize; }
  // The 0x9901 block of the header read last: an AES member, its vendor
  // version (1 keeps the CRC, 2 leaves it 0) and its key strength (1..3).
  bool IsAesMember() const { return aesMember; }
  bool AesVersion1() const { return aesVersion1; }
  int AesStrength() const { return aesStrength; }

 private:
  friend struct ZipReaderProbe;  // tests set up a header by hand

  // Finding the archive (end_records.cpp).
  // Opens archivePath read-only. 0 on success; 1 after reporting "cannot open".
  int OpenArchiveFile();
  ZipStatus FindEndRecord(int64_t searchLength);
  // Whether a ZIP64 end record lies in the searchLength bytes in front of
  // the end record; when it does, the input sits on it.
  bool FindZip64EndRecord(int64_t searchLength);
  ZipStatus ReadZip64EndRecord(int64_t searchLength);
  // Reads the searchLength bytes in front of file position limit (fewer
  // where the file starts sooner) into the block buffer, and returns how
  // many, or -1 when they cannot all be read.
  int64_t ReadWindowBefore(int64_t limit, int64_t searchLength);
  // Leaves the input on position p of a block of `got` bytes.
  void StopAt(int64_t p, int64_t got);

  // The offset adjustment of the volume that is open.
  int64_t Adjustment() const {
    return multiVolume && currentVolume >= 0 && currentVolume != end.thisDisk ? 0 : offsetAdjustment;
  }
  // One read, continued once into the next volume when a split archive's
  // volume ends inside the request. Returns the bytes read.
  int ReadSpanning(void* destination, uint32_t count);

  // The buffered input (archive_input.cpp).
  // Positions the input on an archive offset (the offset adjustment is added).
  // ZR_OK, ZR_BADERR for a position before the file, ZR_EOF when nothing is there.
  ZipStatus SeekToOffset(int64_t offset);
  // Copies count bytes, refilling (across volumes) as needed; returns the bytes
  // copied, fewer than count when the data ends.
  int32_t ReadBytes(void* destination, int32_t count);
  // Passes over count bytes; false when the data ends first.
  bool SkipBytes(int32_t count);
  // The refill path of NextByte: -1 at the member's end.
  int NextByteRefill();
  // The archive file's position; a failure ends the run (ArchiveUnreadable).
  int64_t ArchivePosition();
  void SeekArchive(int64_t position);
  // One read of the archive file; a failure ends the run.
  int ReadArchive(void* destination, uint32_t count);
  // The 0x9901 block applied to a method; sets aesMember, aesVersion1 and aesStrength.
  void ApplyAesToMethod(ExtraView extra, unsigned short& method);
  // The Unicode path block of the extra field last read, if it names the
  // name last read, replaces it.
  void ReplaceNameFromUnicodePath(ExtraView extra);

  FileSystem& files;
  ReaderEvents& events;

  std::unique_ptr<FileStream> archiveFile;  // null when closed
  // The archive; for a split archive, the volume that is open (its name is
  // changed in place at every switch).
  wchar_t archivePath[kPathBufferChars] = {};
  wchar_t lastVolumePath[kPathBufferChars] = {};
  int64_t archiveLength = 0;
  int64_t endRecordPosition = 0;
  int64_t expectedEndPosition = 0;
  int64_t offsetAdjustment = 0;
  // The adjustment a guess replaced, to put back when the guess was wrong.
  int64_t savedAdjustment = 0;
  bool adjustmentGuessed = false;
  bool multiVolume = false;
  int32_t currentVolume = -1;    // -1 while none chosen (the last volume is open)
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
  int64_t trailerRemaining = 0;    // bytes held back at the member's end
  uint16_t extraLength = 0;        // of the extra field last read (extraBuffer)
  wchar_t memberName[kNameChars] = {};
  uint32_t nameCrc = 0;            // CRC-32 of the raw name bytes last read
  bool nameHasNul = false;

  // Headers.
  CentralHeader central = {};
  LocalHeader local = {};
  MemberEntry* currentEntry = nullptr;  // the entry the header readers fill or consult
  uint64_t memberSize = 0;
  bool aesMember = false;
  bool aesVersion1 = false;
  int aesStrength = 0;

  unsigned char blockBuffer[kBlockSize] = {};
  unsigned char extraBuffer[65536] = {};  // the extra field last read
  char unicodePath[12288] = {};           // a Unicode path block's name, as UTF-8
};
