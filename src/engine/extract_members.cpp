// The member loop. The central directory is read in batches: a first pass
// reads up to 64 central headers and keeps the selected members, a second
// pass reads each kept member's local header and writes the member, then the
// input goes back into the central directory for the next batch. Only one
// batch of entries and names is held at a time, whatever the archive's size.
// A split archive is read as one batch, since its members live in other files.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/directory_entry.h"
#include "engine/extraction_run.h"
#include "formats/zip/dos_times.h"
#include "formats/zip/extra_fields.h"
#include "formats/zip/member_names.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"
#include "platform/paths.h"
#include "platform/text_list.h"
#include "platform/wide_text.h"

namespace {

constexpr int kBatchSize = 64;
constexpr size_t kUnicodePathBytes = 12288;
const unsigned char kCentralSignature[4] = {0x50, 0x4B, 0x01, 0x02};
const unsigned char kLocalSignature[4] = {0x50, 0x4B, 0x03, 0x04};
const unsigned char kEndSignature[4] = {0x50, 0x4B, 0x05, 0x06};
const unsigned char kZip64EndSignature[4] = {0x50, 0x4B, 0x06, 0x06};

bool Is(const unsigned char* bytes, const unsigned char* signature) {
  return std::memcmp(bytes, signature, 4) == 0;
}

// The most a member can write, for the free-space check: a header's size
// may lie, and a stored member's data are its packed bytes, a Deflate
// member's at most 1032 times them (a 258-byte match in two bits). The
// output is held to the declared size anyway.
uint64_t MostWritten(uint16_t method, uint64_t packed, uint64_t declared) {
  constexpr uint64_t kDeflateMostPerByte = 1032;
  if (method == 0) return packed < declared ? packed : declared;
  if (method == 8 && packed < declared / kDeflateMostPerByte) return packed * kDeflateMostPerByte;
  return declared;
}

// A stored name for the log: control characters, which a log line cannot
// carry (a line feed would end it), as their visible pictures (U+2401...).
void ShowControlCharacters(const wchar_t* name, wchar_t* shown) {
  size_t i = 0;
  for (; name[i] != 0 && i + 1 < static_cast<size_t>(kNameChars); ++i)
    shown[i] = name[i] < 32 ? static_cast<wchar_t>(0x2400 + name[i]) : name[i];
  shown[i] = 0;
}

struct DirectoryStamp {
  std::vector<wchar_t> path;  // terminated
  uint64_t modified;
  uint64_t created;
  uint64_t accessed;
};

// The kept members of one batch.
struct MemberBatch {
  std::vector<MemberEntry> entries;
  TextList names;
  int count = 0;

  // Room for entry [index], growing by a quarter plus 32 as the loop needs.
  MemberEntry& Slot(int index) {
    size_t need = static_cast<size_t>(index) + 1;
    // A failed allocation leaves as std::bad_alloc: the run's memory error.
    if (need > entries.capacity()) {
      size_t grown = entries.capacity() + entries.capacity() / 4 + 32;
      entries.reserve(grown > need ? grown : need);
    }
    if (entries.size() < need) entries.resize(need);
    entries[index] = MemberEntry{};
    return entries[index];
  }
};

}  // namespace

// State of one run of the loop.
struct ExtractionRun::MemberLoop {
  using LoopState = MemberLoop;
  explicit MemberLoop(ExtractionRun& owner) : run(owner), r(owner.reader) {}
  ExtractionRun& run;
  ZipReader& r;
  ZipStatus status = ZR_OK;
  unsigned unsupportedCount = 0;
  unsigned badPasswordCount = 0;
  unsigned refusedCipherCount = 0;  // members left out for a cipher this program lacks
  int memberNumber = -1;
  uint64_t entriesRead = 0;
  bool badEnd = false;
  bool finished = false;
  bool endRun = false;  // leave at once, without going back to the central directory
  int64_t savedAdjustment = 0;
  bool adjustmentGuessed = false;  // FindLocalHeader dropped or restored the adjustment
  bool scanning = false;           // the silent first pass (ScanCentralDirectory)
  int batchNumber = 0;
  std::vector<DirectoryStamp> directories;
  // Central entries (by their number) whose data overlap another's.
  std::vector<bool> overlapping;
  char unicodePath[kUnicodePathBytes];

  const wchar_t* ArchiveName() const { return r.archivePath; }
  bool FieldFailed(ZipStatus result);
  void ReplaceNameFromUnicodePath(ExtraView extra);
  bool ReadCentralEntry(MemberEntry& entry);
  uint64_t ScanCentralDirectory();
  void ReadBatch(MemberBatch& batch);
  bool FindLocalHeader(const MemberEntry& entry);
  bool ProcessMember(MemberEntry& entry, const wchar_t* name);
  ZipStatus FinalStatus();
};



// A field result: combined into the status; above a warning the header is
// reported as damaged and true is returned (the caller gives the header up).
bool ExtractionRun::MemberLoop::FieldFailed(ZipStatus result) {
  LoopState& s = *this;
  if (result == ZR_OK) return false;
  s.status = CombineStatus(s.status, result);
  if (result <= ZR_WARN) return false;
  if (!s.scanning) run.status.Report(MessageKind::FileHeaderBroken, ArchiveName(), r.memberName);
  return true;
}

void ExtractionRun::MemberLoop::ReplaceNameFromUnicodePath(ExtraView extra) {
  char* utf8 = unicodePath;
  if (!FindUnicodePath(extra.bytes, extra.length, r.nameCrc, utf8, kUnicodePathBytes)) return;
  DecodeUtf8(utf8, r.memberName, kNameChars);
  PrecomposeName(r.memberName, kNameChars);
  CopyWithBackslashes(r.memberName, r.memberName, kNameChars);
}

// Reads one central header with its name, extra field and comment into the
// reader and entry. False at the end of the central directory or where it
// cannot be read (status and finished set).
bool ExtractionRun::MemberLoop::ReadCentralEntry(MemberEntry& entry) {
  LoopState& s = *this;
  r.currentEntry = &entry;
  unsigned char signature[4];
  if (r.ReadBytes(signature, 4) < 4) {
    s.status = CombineStatus(s.status, ZR_EOF);
    s.finished = true;
    return false;
  }
  if (!Is(signature, kCentralSignature)) {
    const EndRecord& e = r.end;
    if (static_cast<uint16_t>(e.totalEntries) != static_cast<uint16_t>(s.entriesRead) &&
        e.totalEntries != 0xFFFF) {
      if (!s.scanning) run.status.DamagedArchive(ArchiveName());
      s.status = CombineStatus(s.status, ZR_BADERR);
    } else {
      s.badEnd = !(Is(signature, kEndSignature) || (r.zip64Seen && Is(signature, kZip64EndSignature)));
    }
    s.finished = true;
    return false;
  }
  ZipStatus result = r.ReadCentralHeader();
  if (result != ZR_OK) {
    s.status = CombineStatus(s.status, result);
    s.finished = true;
    return false;
  }
  CentralHeader& c = r.central;
  r.memberName[0] = 0;
  if (FieldFailed(r.ReadHeaderField(c.nameLength, FIELD_NAME, &c.flags, c.madeByHost)) ||
      FieldFailed(r.ReadHeaderField(c.extraLength, FIELD_EXTRA, nullptr, 0))) {
    s.finished = true;
    return false;
  }
  entry.nameCrc = r.nameCrc;
  ExtraView extra = r.CurrentExtra(c.extraLength);
  r.ApplyCentralZip64(extra);
  r.ApplyAesToMethod(extra, c.method);
  if (FieldFailed(r.ReadHeaderField(c.commentLength, FIELD_SKIP, nullptr, 0))) {
    s.finished = true;
    return false;
  }
  return true;
}

// A pass over the whole central directory before anything is written: the
// entries whose data ranges overlap one another (or the central directory)
// are marked, and the room the selected members need is counted (what will
// be written, at its peak: SpaceNeeded). The input is left on the first
// central header again.
uint64_t ExtractionRun::MemberLoop::ScanCentralDirectory() {
  LoopState& s = *this;
  struct Range {
    uint64_t start;
    uint64_t end;  // exclusive; at least the fixed header and the name
    uint32_t disk;
    uint64_t number;  // central entry number; UINT64_MAX: the central directory
  };
  std::vector<Range> ranges;
  const EndRecord& e = r.end;
  if (!r.multiVolume && e.centralDirectorySize > 0)
    ranges.push_back({e.centralDirectoryOffset, e.centralDirectoryOffset + e.centralDirectorySize, 0, UINT64_MAX});
  SpaceNeeded space;
  uint64_t packed = 0;
  MemberEntry entry = {};
  // The input as the scan finds it, to be put back exactly afterwards (a
  // split archive's central directory is found again instead: it may run
  // over volumes).
  const int64_t savedFilePosition = r.multiVolume ? -1 : r.ArchivePosition();
  const int64_t savedBlockStart = r.blockStart;
  const int64_t savedOffset = r.readPointer - r.blockBuffer;
  const int64_t savedAvailable = r.available;
  std::vector<unsigned char> savedBlock(r.blockBuffer, r.blockBuffer + kBlockBufferSize);
  s.scanning = true;
  while (!run.observer.StopRequested() && ReadCentralEntry(entry)) {
    const CentralHeader& c = r.central;
    const uint64_t number = s.entriesRead++;
    // Values above kLargestZip64Value are refused when the batch reads them.
    if (c.localHeaderOffset <= kLargestZip64Value && c.compressedSize <= kLargestZip64Value)
      ranges.push_back({c.localHeaderOffset, c.localHeaderOffset + 30 + c.nameLength + c.compressedSize,
                        c.diskStart, number});
    // The name and time the batch will read for this member.
    ReplaceNameFromUnicodePath(r.CurrentExtra(c.extraLength));
    wchar_t selectable[kNameChars];
    CopyBounded(selectable, r.memberName, kNameChars);
    wchar_t* last = LastCharOf(selectable);
    if (*last && IsPathSeparator(*last)) *last = 0;
    if (IsMemberSelected(run.options, selectable) && c.uncompressedSize <= kLargestZip64Value &&
        c.compressedSize <= kLargestZip64Value && !r.nameHasNul) {
      const ExtraView extra = r.CurrentExtra(c.extraLength);
      uint64_t memberModified = DosTimeToFileTime((static_cast<uint32_t>(c.dosDate) << 16) | c.dosTime);
      uint64_t memberAccessed = 0;
      uint64_t memberCreated = 0;
      ReadNtfsTimes(extra.bytes, extra.length, &memberModified, &memberAccessed, &memberCreated);
      run.CountSpace(space, r.memberName, entry.host, c.externalAttributes,
                     MostWritten(c.method, c.compressedSize, c.uncompressedSize), memberModified);
      packed += c.compressedSize;
      if (packed > kLargestZip64Value) packed = kLargestZip64Value;
    }
  }
  r.currentEntry = nullptr;
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
    return a.disk != b.disk ? a.disk < b.disk : a.start < b.start;
  });
  s.overlapping.assign(static_cast<size_t>(s.entriesRead), false);
  run.progressTotal = packed;
  auto mark = [&](uint64_t number) {
    if (number != UINT64_MAX) s.overlapping[static_cast<size_t>(number)] = true;
  };
  // Sorted by start, a range overlaps an earlier one exactly when it starts
  // before the furthest end seen so far on its volume.
  size_t furthest = 0;
  for (size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].disk == ranges[furthest].disk && ranges[i].start < ranges[furthest].end) {
      mark(ranges[i].number);
      mark(ranges[furthest].number);
      if (ranges[i].end > ranges[furthest].end) furthest = i;
    } else {
      furthest = i;
    }
  }
  // Back to the start for the batches; the counts start again.
  s.scanning = false;
  s.entriesRead = 0;
  s.finished = false;
  s.badEnd = false;
  s.status = ZR_OK;
  if (!r.multiVolume) {
    r.SeekArchive(savedFilePosition);
    std::memcpy(r.blockBuffer, savedBlock.data(), savedBlock.size());
    r.blockStart = savedBlockStart;
    r.readPointer = r.blockBuffer + savedOffset;
    r.available = savedAvailable;
  } else if (r.SeekToCentralDirectory() != ZR_OK) {
    run.status.DamagedArchive(ArchiveName());
    s.status = ZR_BADERR;
    s.finished = true;
  }
  return space.Peak();
}

// First pass: reads central headers until the batch is full or the central
// directory ends; keeps the selected members that can be extracted.
void ExtractionRun::MemberLoop::ReadBatch(MemberBatch& batch) {
  LoopState& s = *this;
  batch.count = 0;
  batch.names.Clear();
  for (;;) {
    if (batch.count >= kBatchSize && !r.multiVolume) return;
    MemberEntry& entry = batch.Slot(batch.count);
    if (!ReadCentralEntry(entry)) return;
    CentralHeader& c = r.central;
    ReplaceNameFromUnicodePath(r.CurrentExtra(c.extraLength));
    ExtraView extra = r.CurrentExtra(c.extraLength);
    entry.modifiedTime = DosTimeToFileTime((static_cast<uint32_t>(c.dosDate) << 16) | c.dosTime);
    entry.accessedTime = 0;
    entry.createdTime = 0;
    ReadNtfsTimes(extra.bytes, extra.length, &entry.modifiedTime, &entry.accessedTime,
                  &entry.createdTime);
    const uint64_t number = s.entriesRead++;

    if (HasStrongEncryptionBlock(extra.bytes, extra.length)) {
      run.status.Report(MessageKind::UnknownEncryption, ArchiveName(), r.memberName);
      s.refusedCipherCount += 1;
      continue;
    }
    wchar_t selectable[kNameChars];
    CopyBounded(selectable, r.memberName, kNameChars);
    wchar_t* last = LastCharOf(selectable);
    if (*last && IsPathSeparator(*last)) *last = 0;
    if (!IsMemberSelected(run.options, selectable)) continue;

    // Sizes and offsets no real archive has, a name with a 0 byte in it (it
    // would be cut there, and "a\0x" and "a\0y" would both be written as
    // "a"), and data that another member's data overlap (a member counted
    // twice can multiply what an archive writes without bound), are damage.
    if (c.uncompressedSize > kLargestZip64Value || c.compressedSize > kLargestZip64Value ||
        c.localHeaderOffset > kLargestZip64Value || r.nameHasNul) {
      run.status.Report(MessageKind::FileHeaderBroken, ArchiveName(), r.memberName);
      s.status = CombineStatus(s.status, ZR_ERR);
      continue;
    }
    if (number < s.overlapping.size() && s.overlapping[static_cast<size_t>(number)]) {
      run.status.Report(MessageKind::Overlapping, ArchiveName(), r.memberName);
      s.status = CombineStatus(s.status, ZR_ERR);
      continue;
    }

    entry.bits = 0;
    if (c.flags & 0x0001) entry.bits |= MEMBER_ENCRYPTED;
    if (c.flags & 0x0008) entry.bits |= MEMBER_DATA_DESCRIPTOR;
    if (r.aesMember) entry.bits |= MEMBER_AES;
    entry.crc = c.crc;
    entry.method = c.method;
    entry.compressedSize = static_cast<int64_t>(c.compressedSize);
    entry.uncompressedSize = static_cast<int64_t>(c.uncompressedSize);
    entry.attributes = c.externalAttributes;
    bool knownMethod = c.method == 0 || c.method == 8 || c.method == 9;
    if ((c.neededHost == 2 && c.neededVersion > 42) || !knownMethod) {
      run.status.UnknownMethod(ArchiveName(), r.memberName);
      s.unsupportedCount += 1;
    } else if (r.aesMember && !(c.flags & 0x0001)) {
      // An AES block on a member not marked encrypted: its data would be
      // written undecrypted, and as vendor version 2 without any check.
      run.status.Report(MessageKind::UnknownEncryption, ArchiveName(), r.memberName);
      s.unsupportedCount += 1;
    } else {
      entry.localHeaderOffset = static_cast<int64_t>(c.localHeaderOffset);
      batch.names.Add(r.memberName);
      batch.count += 1;
    }
  }
}

// Positions the input on the member's local header signature and checks it,
// recovering from a wrong offset adjustment on the first member (ProcessMember
// then checks the name of a header found that way). False when the member
// cannot be reached (reported).
bool ExtractionRun::MemberLoop::FindLocalHeader(const MemberEntry& entry) {
  LoopState& s = *this;
  const wchar_t* archive = ArchiveName();
  s.adjustmentGuessed = false;
  if (!r.archiveFile) return false;  // a missing volume, already reported
  int64_t request;
  // A ZIP64 offset may be anything: one that overflows is out of range too.
  if (__builtin_add_overflow(r.Adjustment(), entry.localHeaderOffset, &request)) request = -1;
  if (request < 0) {
    run.status.DamagedArchive(archive);
    if (s.memberNumber == 0 && r.Adjustment() != 0) {
      s.savedAdjustment = r.offsetAdjustment;
      r.offsetAdjustment = 0;
      s.adjustmentGuessed = true;
      s.status = CombineStatus(s.status, ZR_ERR);
      request = entry.localHeaderOffset;
      if (request < 0) {
        run.status.DamagedArchive(archive);
        s.status = CombineStatus(s.status, ZR_BADERR);
        return false;
      }
    } else {
      s.status = CombineStatus(s.status, ZR_BADERR);
      return false;
    }
  }
  // A header beyond the end of its volume: the volume is cut short.
  if (r.multiVolume) {
    const int64_t length = r.archiveFile->Length();
    if (length >= 0 && request >= length) {
      r.volumeFailed = true;
      run.ReportVolume(r.currentVolume, r.archivePath);
      s.status = CombineStatus(s.status, ZR_ERR);
      return false;
    }
  }
  int64_t within = request % kBlockSize;
  int64_t block = request - within;
  if (block == r.blockStart && !r.multiVolume) {
    r.available += (r.readPointer - r.blockBuffer) - within;
    r.readPointer = r.blockBuffer + within;
  } else {
    r.SeekArchive(block);
    r.blockStart = r.ArchivePosition();
    int got = r.ReadSpanning(r.blockBuffer, kBlockSize);
    if (got <= within) {
      r.available = 0;
      run.status.DamagedArchive(archive);
      s.status = CombineStatus(s.status, ZR_BADERR);
      return false;
    }
    r.readPointer = r.blockBuffer + within;
    r.available = got - within;
  }
  unsigned char signature[4];
  if (r.ReadBytes(signature, 4) < 4) {
    run.status.DamagedArchive(archive);
    s.status = CombineStatus(s.status, ZR_BADERR);
    return false;
  }
  if (Is(signature, kLocalSignature)) return true;

  run.status.DamagedArchive(archive);
  s.status = CombineStatus(s.status, ZR_ERR);
  if (r.multiVolume) return false;
  if (s.memberNumber == 0 && r.offsetAdjustment != 0) {
    s.savedAdjustment = r.offsetAdjustment;
    r.offsetAdjustment = 0;
  } else if (r.offsetAdjustment == 0 && s.savedAdjustment != 0) {
    r.offsetAdjustment = s.savedAdjustment;
  } else {
    return false;
  }
  s.adjustmentGuessed = true;
  if (r.SeekToOffset(entry.localHeaderOffset) != ZR_OK || r.ReadBytes(signature, 4) < 4 ||
      !Is(signature, kLocalSignature)) {
    run.status.DamagedArchive(archive);
    s.status = CombineStatus(s.status, ZR_BADERR);
    return false;
  }
  return true;
}

// Second pass over one kept member. Returns false to leave the batch.
bool ExtractionRun::MemberLoop::ProcessMember(MemberEntry& entry, const wchar_t* name) {
  LoopState& s = *this;
  const wchar_t* archive = ArchiveName();
  r.currentEntry = &entry;
  r.volumeFailed = false;
  if (r.multiVolume && (entry.diskStart != r.currentVolume || !r.archiveFile) &&
      !r.OpenVolume(entry.diskStart, true)) {
    // Reported once for the volume; the members on the others still come out.
    s.status = CombineStatus(s.status, ZR_ERR);
    return true;
  }
  if (!FindLocalHeader(entry)) return true;

  ZipStatus result = r.ReadLocalHeader();
  if (result != ZR_OK) {
    run.status.DamagedArchive(archive);
    s.status = CombineStatus(s.status, result);
    return true;
  }
  LocalHeader& l = r.local;
  r.memberName[0] = 0;
  if (FieldFailed(r.ReadHeaderField(l.nameLength, FIELD_NAME, &l.flags, 0))) return true;
  // A header found only by guessing the offset adjustment must be the
  // member's own: its name decides.
  if (s.adjustmentGuessed && r.nameCrc != entry.nameCrc) {
    run.status.DamagedArchive(archive);
    s.status = CombineStatus(s.status, ZR_BADERR);
    if (s.savedAdjustment != 0) r.offsetAdjustment = s.savedAdjustment;
    return true;
  }
  r.extraLength = 0;
  if (FieldFailed(r.ReadHeaderField(l.extraLength, FIELD_EXTRA, nullptr, 0))) return true;
  ExtraView extra = r.CurrentExtra(l.extraLength);
  // With a data descriptor the local sizes are placeholders, ZIP64 ones too.
  const bool deferred = (l.flags & 0x0008) != 0;
  if (!deferred) r.ApplyLocalZip64(extra);
  run.modified = entry.modifiedTime;
  run.accessed = entry.accessedTime;
  run.created = entry.createdTime;
  ReadNtfsTimes(extra.bytes, extra.length, &run.modified, &run.accessed, &run.created);
  r.ApplyAesToMethod(extra, l.method);
  // The local header must tell the same story as the central one, or the
  // member is damaged: a local header that says 0 bytes and CRC 0 must not
  // make an empty file that passes its check. A 32-bit size left at its
  // ZIP64 marker (no local ZIP64 block replaced it) is not a claim.
  auto sameSize = [](uint64_t local, int64_t central) {
    return local == static_cast<uint64_t>(central) || local == 0xFFFFFFFFu;
  };
  if (!deferred && (l.crc != entry.crc || l.method != entry.method ||
                    !sameSize(l.compressedSize, entry.compressedSize) ||
                    !sameSize(l.uncompressedSize, entry.uncompressedSize))) {
    run.status.Report(MessageKind::FileHeaderBroken, archive, name);
    s.status = CombineStatus(s.status, ZR_ERR);
    return true;
  }
  // From here on the central values rule (they are the local ones, or the
  // local header deferred them).
  l.crc = entry.crc;
  r.memberSize = static_cast<uint64_t>(entry.uncompressedSize);
  r.memberRemaining = entry.compressedSize;
  run.MemberReading(static_cast<uint64_t>(entry.compressedSize));

  CopyBounded(r.memberName, name, kNameChars);
  bool isDirectory = IsDirectoryEntry(r.memberName, entry.host, entry.uncompressedSize, entry.attributes);
  // One rule for files and folders: relative, never climbing, no stream
  // names, no trailing dots or spaces, no device names, nothing Windows
  // refuses to store.
  const bool renamed = MakeSafeMemberName(r.memberName);
  if (r.memberName[0] == 0 && !isDirectory) {
    // Nothing of the name is left to write to (it named the destination).
    run.status.CreateError(archive, name);
    s.status = CombineStatus(s.status, ZR_CREATE);
    return true;
  }
  // Not an error: the member comes out whole, under the name the log gives.
  if (renamed) {
    wchar_t shown[kNameChars];
    ShowControlCharacters(name, shown);
    run.status.Report(MessageKind::NameChanged, archive, shown, r.memberName);
  }
  if (!run.observer.MemberStarting(r.memberName)) return false;
  // The file system gives names that need it (devices, trailing dots, length)
  // their long-path form itself.
  CopyBounded(run.outputPath, r.memberName, kNameChars);
  // Nothing is made, looked up or asked about through a link on the way (a
  // folder member only where it would be made).
  const bool folderLeftAlone = isDirectory && (run.options.freshenMode || r.memberName[0] == 0);
  if (!folderLeftAlone && !run.FoldersAreReal(run.outputPath)) {
    run.status.CreateError(archive, r.memberName);
    s.status = CombineStatus(s.status, ZR_CREATE);
    return true;
  }

  if (isDirectory) {
    if (folderLeftAlone) return true;
    uint32_t attributes = entry.host == 0 || entry.host == 11 ? entry.attributes : 0;
    auto makeFolder = [&] {
      if (run.files.CreateFolder(run.outputPath) != FolderResult::Created) return false;
      run.files.SetAttributes(run.outputPath, attributes);
      return true;
    };
    FileFacts existing;
    const bool exists = run.files.Lookup(run.outputPath, existing);
    if (exists && existing.isLink) {
      // Its times would be set on the link's target.
      run.status.CreateError(archive, r.memberName);
      s.status = CombineStatus(s.status, ZR_CREATE);
      return true;
    }
    if (!exists && !makeFolder()) {
      run.MakeFolders(run.outputPath, true);
      if (!makeFolder()) {
        run.status.Report(MessageKind::CreateFolder, archive, r.memberName);
        return true;
      }
    }
    const size_t length = TextLength(run.outputPath);
    s.directories.push_back(
        {std::vector<wchar_t>(run.outputPath, run.outputPath + length + 1), run.modified, run.created, run.accessed});
    return true;
  }

  if (r.aesMember != ((entry.bits & MEMBER_AES) != 0)) {
    // AES in one header only: either reading would decode ciphertext, or
    // take plain data for ciphertext. Refused like a cipher this program lacks.
    run.status.Report(MessageKind::UnknownEncryption, archive, r.memberName);
    s.unsupportedCount += 1;
    return true;
  }
  Action action = run.ChooseAction();
  if (action == Action::Cancel) {
    s.finished = true;
    return false;
  }
  if (action == Action::Skip) return true;

  if (entry.bits & MEMBER_ENCRYPTED) {
    const PasswordResult passwordResult = run.PreparePassword();
    if (passwordResult == PasswordResult::NotGiven) {
      run.status.Report(MessageKind::CountOnly);
      // An empty entry ends the run with members left unwritten: that is a
      // warning, never success. A cancelled prompt is the user's stop (255).
      if (!run.observer.StopRequested()) s.status = CombineStatus(s.status, ZR_WARN);
      s.endRun = true;
      return false;
    }
    if (passwordResult == PasswordResult::Wrong) {
      s.badPasswordCount += 1;
      run.status.Report(MessageKind::BadPassword);
      return true;
    }
    if (passwordResult == PasswordResult::Damaged) {
      // Too short for its salt, verifier and code: nothing of it can be trusted.
      run.status.Report(MessageKind::CrcEncrypted, archive, r.memberName);
      s.status = CombineStatus(s.status, ZR_ERR);
      return true;
    }
    if (passwordResult == PasswordResult::NoCipher) {
      run.status.Report(MessageKind::UnknownEncryption, archive, r.memberName);
      s.unsupportedCount += 1;
      return true;
    }
  }
  result = run.ExtractMember();
  s.status = CombineStatus(s.status, result);
  return true;
}

ZipStatus ExtractionRun::MemberLoop::FinalStatus() {
  const LoopState& s = *this;
  unsigned processed = static_cast<unsigned>(s.memberNumber + 1);
  if (processed == s.badPasswordCount)
    run.status.Report(MessageKind::Volume, ArchiveName());
  if (processed == 0 && s.status <= ZR_WARN)
    return s.unsupportedCount > 0 ? ZR_UNSUPPORTED : ZR_NOMATCH;
  if (processed == s.badPasswordCount && s.status <= ZR_WARN) return ZR_BADPASSWORD;
  if (s.unsupportedCount > 0 && s.status <= ZR_WARN) return ZR_UNSUPPORTED;
  // A member left out, for a wrong password or a cipher this program does
  // not have, is never a complete success: the exit code must say so even
  // when every other member came out.
  if ((s.badPasswordCount > 0 || s.refusedCipherCount > 0) && s.status == ZR_OK) return ZR_WARN;
  return s.status;
}

ZipStatus ExtractionRun::ExtractMembers() {
  ZipReader& r = reader;
  MemberLoop s(*this);
  MemberBatch batch;
  StartPasswordRun();
  const uint64_t needed = s.ScanCentralDirectory();
  ReportProgress();
  if (!s.finished) CheckFreeSpace(needed);
  while (!observer.StopRequested() && !s.finished) {
    s.ReadBatch(batch);

    // Where the central directory reading stopped, to come back to it.
    int64_t savedBlockStart = r.blockStart;
    int64_t savedPosition = r.readPointer - r.blockBuffer;
    int64_t savedAvailable = r.available;
    batch.names.Rewind();
    for (int j = 0; j < batch.count; ++j) {
      s.memberNumber = kBatchSize * s.batchNumber + j;
      const wchar_t* name = batch.names.Next();
      const bool goOn = s.ProcessMember(batch.entries[j], name ? name : L"");
      // Counted when it is over, however it went: the bar follows the work.
      MemberDone();
      if (!goOn) break;
    }
    r.currentEntry = nullptr;
    if (s.endRun) break;
    // Only a further batch needs the central directory again (and after a
    // split archive's single batch the open file is another volume).
    if (!s.finished && !r.multiVolume) {
      r.SeekArchive(savedBlockStart);
      r.blockStart = r.ArchivePosition();
      r.ReadSpanning(r.blockBuffer, kBlockSize);
      r.readPointer = r.blockBuffer + savedPosition;
      r.available = savedAvailable;
    }
    s.batchNumber += 1;
    if (s.finished) break;
  }

  // Members left out on the way (damaged headers, unknown methods) were in
  // the total: a run that went through to the end shows it full.
  if (!observer.StopRequested()) {
    progressFinished = progressTotal;
    ReportProgress();
  }
  for (const DirectoryStamp& d : s.directories)
    files.SetFolderTimes(d.path.data(), d.modified, d.created, d.accessed);
  if (!observer.StopRequested() && s.badEnd && !r.multiVolume) {
    status.DamagedArchive(s.ArchiveName());
    if (s.status == ZR_OK) s.status = ZR_WARN;
  }
  return s.FinalStatus();
}
