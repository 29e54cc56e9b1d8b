// The archive reader of one extraction run: where the archive is and what its
// end records say, and the headers last read. It reads through the
// file-system interface, so it runs the same against the disk and against an
// in-memory tree, and it tells nobody anything: a failed read or seek throws
// ArchiveUnreadable, and what happened to the volumes of a split archive is
// recorded for the run to take (TakeVolumeEvent) after each call it makes.
//
// Its cursor (the block, the read position, the member's bounds, the offset
// adjustment) is its own: the run asks for the archive, the next central
// entry, a member's local header, the member's bytes and a mark to come back
// to, and reads the headers' values, never the cursor.
//
// Calls go one way: the reader's operations use the block input
// (archive_input.*), which reads from the volumes (volumes.*), which read the
// files. The reader's operations live in several files, one subject each:
// end_records.cpp (finding the archive), central_directory.cpp (walking it),
// member_data.cpp (reaching a member and its bounded bytes),
// header_records.cpp and member_names.cpp (the records).
#pragma once
#include <cstdint>
#include <memory>

#include "formats/zip/archive_unreadable.h"
#include "formats/zip/archive_input.h"
#include "formats/zip/volumes.h"
#include "formats/zip/zip_status.h"
#include "platform/file_system.h"
#include "platform/paths.h"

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

class ZipReader {
 public:
  explicit ZipReader(FileSystem& fileSystem) : files(fileSystem), volumes(fileSystem), input(volumes) {}
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // --- Finding the archive (end_records.cpp) ---
  void SetArchivePath(const wchar_t* path) { volumes.SetPath(path); }
  // On ZR_OK the archive is open and the input sits on the first central
  // header. ZR_NOZIP also when it is there but cannot be opened (NotOpened).
  ZipStatus LocateArchive();
  // The archive was there, but LocateArchive could not open it.
  bool NotOpened() const { return notOpened; }
  void CloseArchive() { volumes.Close(); }
  bool IsOpen() const { return volumes.IsOpen(); }

  // The archive, or the volume of a split archive that is open.
  const wchar_t* ArchivePath() const { return volumes.Path(); }
  // The file the run started with: the last volume of a split archive, which
  // may be the program itself with the last volume appended.
  const wchar_t* LastVolumePath() const { return volumes.LastVolumePath(); }
  int64_t ArchiveLength() const { return archiveLength; }
  int64_t EndRecordPosition() const { return endRecordPosition; }
  // Added to archive offsets to get file positions: what lies in front of
  // the archive in its file. Of a split archive only the last volume has it.
  int64_t OffsetAdjustment() const { return volumes.OffsetAdjustment(); }
  const EndRecord& End() const { return end; }
  bool IsMultiVolume() const { return volumes.IsMultiVolume(); }
  int CurrentVolume() const { return volumes.CurrentVolume(); }
  bool Zip64Seen() const { return zip64Seen; }

  // --- Split archives (volumes.*) ---
  // Switches the archive file to volume n (the last one is the file the run
  // started with). False, recorded as a missing volume, when it is missing;
  // announce records it as opened.
  bool OpenVolume(int n, bool announce) { return volumes.SwitchTo(n, announce); }
  // The name of volume n (a buffer of kPathBufferChars) and its size (-1
  // when it is missing).
  void VolumeName(int n, wchar_t* name) const { volumes.NameOf(n, name); }
  int64_t VolumeSize(int n) const { return volumes.SizeOf(n); }
  // A volume the member being read needs could not be opened or ended too
  // soon (already recorded as missing).
  bool VolumeFailed() const { return volumes.VolumeFailed(); }
  // What happened to the volumes since the last call, oldest first; false
  // when nothing is left. The run takes them after each call it makes.
  bool TakeVolumeEvent(VolumeEvent& event) { return volumes.TakeEvent(event); }

  // --- The central directory (central_directory.cpp) ---
  // Positions the input on the first central header (opening the volume it
  // starts on). ZR_OK, or ZR_ERR when it is not there.
  ZipStatus SeekToCentralDirectory();
  // Reads the next central header with its name (a Unicode path block
  // replaces it), extra field and comment; entry is filled as far as the
  // header goes (host, disk, name CRC). entriesRead: the entries before it.
  CentralRead ReadCentralEntry(MemberEntry& entry, uint64_t entriesRead);
  // Where the input is, and back to it (the block is read again).
  ReaderMark Mark() { return input.Mark(); }
  void Restore(const ReaderMark& mark) { input.Restore(mark); }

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
  int64_t MemberBytesLeft() const { return input.MemberRemaining(); }
  // Reads count bytes of the member as they lie in the archive, without
  // moving the bounds of its data; what the member lacks reads as fill.
  size_t ReadMemberHead(unsigned char* bytes, size_t count);
  // Bounds the input to the member's bytes (NextByte gives -1 at the end)
  // and lifts the bound again, showing what follows the member.
  void ClampToMember() { input.Clamp(); }
  void ReleaseMemberClamp() { input.Release(); }
  // The last trailerBytes of the member are held back from its data.
  void HoldBackTrailer(int64_t trailerBytes) { input.HoldBack(trailerBytes); }
  // Reads the bytes held back, once the data has been read to its end.
  size_t ReadTrailer(unsigned char* bytes, size_t count) { return input.ReadHeldBack(bytes, count); }
  // 0..255, or -1 at the member's end.
  int NextByte() { return input.NextByte(); }
  // The bytes NextByte would hand out before its next refill.
  size_t Span(unsigned char** next) const { return input.Span(next); }
  // Takes count bytes of the span, as count NextByte calls would.
  void Skip(size_t count) { input.Skip(count); }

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
  // The 0x0001 block applied to the local header, the member size and the bytes left.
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
  ZipStatus FindEndRecord(int64_t searchLength);
  // Whether a ZIP64 end record lies in the searchLength bytes in front of
  // the end record; when it does, the input sits on it.
  bool FindZip64EndRecord(int64_t searchLength);
  ZipStatus ReadZip64EndRecord(int64_t searchLength);
  // Positions the input on an archive offset (the offset adjustment is added).
  // ZR_OK, ZR_BADERR for a position before the file, ZR_EOF when nothing is there.
  ZipStatus SeekToOffset(int64_t offset);

  // The 0x9901 block applied to a method; sets aesMember, aesVersion1 and aesStrength.
  void ApplyAesToMethod(ExtraView extra, unsigned short& method);
  // The Unicode path block of the extra field last read, if it names the
  // name last read, replaces it.
  void ReplaceNameFromUnicodePath(ExtraView extra);

  FileSystem& files;
  ArchiveVolumes volumes;
  ArchiveInput input;

  bool notOpened = false;
  int64_t archiveLength = 0;
  int64_t endRecordPosition = 0;
  int64_t expectedEndPosition = 0;
  // The adjustment a guess replaced, to put back when the guess was wrong.
  int64_t savedAdjustment = 0;
  bool adjustmentGuessed = false;
  bool zip64Seen = false;
  EndRecord end = {};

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

  unsigned char extraBuffer[65536] = {};  // the extra field last read
  char unicodePath[12288] = {};           // a Unicode path block's name, as UTF-8
};
