// The member loop. The central directory is read in batches: a first pass
// reads up to 64 central headers and keeps the selected members, a second
// pass reads each kept member's local header and writes the member, then the
// input goes back into the central directory for the next batch. Only one
// batch of entries and names is held at a time, whatever the archive's size.
// A split archive is read as one batch, since its members live in other files.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "engine/extract_archive.h"
#include "platform/file_operations.h"
#include "engine/member_password.h"
#include "engine/output_files.h"
#include "engine/overwrite_decision.h"
#include "platform/disk_file.h"
#include "engine/extract_options.h"
#include "platform/paths.h"
#include "platform/text_list.h"
#include "app/exit_status.h"
#include "ui/reporting.h"
#include "formats/zip/archive_input.h"
#include "formats/zip/dos_times.h"
#include "formats/zip/extra_fields.h"
#include "formats/zip/header_records.h"
#include "formats/zip/member_names.h"
#include "formats/zip/volumes.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"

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

struct DirectoryStamp {
  std::wstring path;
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
    try {
      if (need > entries.capacity()) {
        size_t grown = entries.capacity() + entries.capacity() / 4 + 32;
        entries.reserve(grown > need ? grown : need);
      }
      if (entries.size() < need) entries.resize(need);
    } catch (const std::bad_alloc&) {
      exitStatus.MemoryErrorAbort();
    }
    entries[index] = MemberEntry{};
    return entries[index];
  }
};

// State of one run of the loop.
struct LoopState {
  int status = ZR_OK;
  unsigned unsupportedCount = 0;
  unsigned badPasswordCount = 0;
  unsigned refusedCipherCount = 0;  // members left out for a cipher this program lacks
  int memberNumber = -1;
  uint64_t entriesRead = 0;
  bool badEnd = false;
  bool finished = false;
  bool endRun = false;  // leave at once, without going back to the central directory
  int64_t savedAdjustment = 0;
  int batchNumber = 0;
  std::vector<DirectoryStamp> directories;
};

const wchar_t* ArchiveName() { return extractOptions.archivePath; }

// A field result: combined into the status; above a warning the header is
// reported as damaged and true is returned (the caller gives the header up).
bool FieldFailed(LoopState& s, int result) {
  if (result == ZR_OK) return false;
  s.status = CombineStatus(s.status, result);
  if (result <= ZR_WARN) return false;
  exitStatus.Report(MSG_FILE_HEADER_BROKEN, ArchiveName(), zipReader.memberName);
  return true;
}

void ReplaceNameFromUnicodePath(ExtraView extra) {
  ZipReader& r = zipReader;
  static char utf8[kUnicodePathBytes];
  if (!FindUnicodePath(extra.bytes, extra.length, r.nameCrc, utf8, kUnicodePathBytes)) return;
  DecodeUtf8(utf8, r.memberName, kNameChars);
  PrecomposeName(r.memberName, kNameChars);
  CopyWithBackslashes(r.memberName, r.memberName, kNameChars);
}

// First pass: reads central headers until the batch is full or the central
// directory ends; keeps the selected members that can be extracted.
void ReadBatch(LoopState& s, MemberBatch& batch) {
  ZipReader& r = zipReader;
  batch.count = 0;
  batch.names.Clear();
  for (;;) {
    if (batch.count >= kBatchSize && !r.multiVolume) return;
    MemberEntry& entry = batch.Slot(batch.count);
    r.currentEntry = &entry;
    unsigned char signature[4];
    if (ReadBytes(signature, 4) < 4) {
      s.status = CombineStatus(s.status, ZR_EOF);
      s.finished = true;
      return;
    }
    if (!Is(signature, kCentralSignature)) {
      const EndRecord& e = r.end;
      if (static_cast<uint16_t>(e.totalEntries) != static_cast<uint16_t>(s.entriesRead) &&
          e.totalEntries != 0xFFFF) {
        exitStatus.DamagedArchive(ArchiveName());
        s.status = CombineStatus(s.status, ZR_BADERR);
      } else {
        s.badEnd = !(Is(signature, kEndSignature) ||
                     (r.zip64Seen && Is(signature, kZip64EndSignature)));
      }
      s.finished = true;
      return;
    }
    int result = ReadCentralHeader();
    if (result != ZR_OK) {
      s.status = CombineStatus(s.status, result);
      s.finished = true;
      return;
    }
    CentralHeader& c = r.central;
    r.memberName[0] = 0;
    if (FieldFailed(s, ReadHeaderField(c.nameLength, FIELD_NAME, &c.flags, c.madeByHost)) ||
        FieldFailed(s, ReadHeaderField(c.extraLength, FIELD_EXTRA, nullptr, 0))) {
      s.finished = true;
      return;
    }
    ExtraView extra = CurrentExtra(c.extraLength);
    ApplyCentralZip64(extra);
    ApplyAesToMethod(extra, c.method);
    if (FieldFailed(s, ReadHeaderField(c.commentLength, FIELD_SKIP, nullptr, 0))) {
      s.finished = true;
      return;
    }
    ReplaceNameFromUnicodePath(extra);
    entry.modifiedTime = DosTimeToFileTime((static_cast<uint32_t>(c.dosDate) << 16) | c.dosTime);
    entry.accessedTime = 0;
    entry.createdTime = 0;
    ReadNtfsTimes(extra.bytes, extra.length, &entry.modifiedTime, &entry.accessedTime,
                  &entry.createdTime);
    s.entriesRead += 1;

    if (HasStrongEncryptionBlock(extra.bytes, extra.length)) {
      exitStatus.Report(MSG_UNKNOWN_ENCRYPTION, ArchiveName(), r.memberName);
      s.refusedCipherCount += 1;
      continue;
    }
    wchar_t selectable[kNameChars];
    CopyBounded(selectable, r.memberName, kNameChars);
    wchar_t* last = LastCharOf(selectable);
    if (*last && IsPathSeparator(*last)) *last = 0;
    if (!IsMemberSelected(selectable)) continue;

    entry.bits = 0;
    if (c.flags & 0x0001) entry.bits |= MEMBER_ENCRYPTED;
    if (c.flags & 0x0008) entry.bits |= MEMBER_DATA_DESCRIPTOR;
    entry.crc = c.crc;
    entry.compressedSize = static_cast<int64_t>(c.compressedSize);
    entry.uncompressedSize = static_cast<int64_t>(c.uncompressedSize);
    entry.attributes = c.externalAttributes;
    bool knownMethod = c.method == 0 || c.method == 8 || c.method == 9;
    if ((c.neededHost == 2 && c.neededVersion > 42) || !knownMethod) {
      exitStatus.UnknownMethod(ArchiveName(), r.memberName);
      s.unsupportedCount += 1;
    } else if (r.aesMember) {
      // No AES decryption exists here: the data would be written undecrypted.
      exitStatus.Report(MSG_UNKNOWN_ENCRYPTION, ArchiveName(), r.memberName);
      s.unsupportedCount += 1;
    } else {
      entry.localHeaderOffset = static_cast<int64_t>(c.localHeaderOffset);
      batch.names.Add(r.memberName);
      batch.count += 1;
    }
  }
}

// Positions the input on the member's local header signature and checks it,
// recovering from a wrong offset adjustment on the first member. False when
// the member cannot be reached (reported).
bool FindLocalHeader(LoopState& s, const MemberEntry& entry) {
  ZipReader& r = zipReader;
  const wchar_t* archive = ArchiveName();
  int64_t request = r.offsetAdjustment + entry.localHeaderOffset;
  if (request < 0) {
    exitStatus.DamagedArchive(archive);
    if (s.memberNumber == 0 && r.offsetAdjustment != 0) {
      s.savedAdjustment = r.offsetAdjustment;
      r.offsetAdjustment = 0;
      s.status = CombineStatus(s.status, ZR_ERR);
      request = entry.localHeaderOffset;
      if (request < 0) {
        exitStatus.DamagedArchive(archive);
        s.status = CombineStatus(s.status, ZR_BADERR);
        return false;
      }
    } else {
      s.status = CombineStatus(s.status, ZR_BADERR);
      return false;
    }
  }
  int64_t within = request % kBlockSize;
  int64_t block = request - within;
  if (block == r.blockStart && !r.multiVolume) {
    r.available += (r.readPointer - r.blockBuffer) - within;
    r.readPointer = r.blockBuffer + within;
  } else {
    r.archiveFile->SeekTo(block, SEEK_FROM_START);
    r.blockStart = r.archiveFile->CurrentOffset();
    int got = ReadSpanning(r.blockBuffer, kBlockSize);
    if (got < 1) {
      r.available = 0;
      exitStatus.DamagedArchive(archive);
      s.status = CombineStatus(s.status, ZR_BADERR);
      return false;
    }
    r.readPointer = r.blockBuffer + within;
    r.available = got - within;
  }
  unsigned char signature[4];
  if (ReadBytes(signature, 4) < 4) {
    exitStatus.DamagedArchive(archive);
    s.status = CombineStatus(s.status, ZR_BADERR);
    return false;
  }
  if (Is(signature, kLocalSignature)) return true;

  exitStatus.DamagedArchive(archive);
  s.status = CombineStatus(s.status, ZR_ERR);
  if (s.memberNumber == 0 && r.offsetAdjustment != 0) {
    s.savedAdjustment = r.offsetAdjustment;
    r.offsetAdjustment = 0;
  } else if (r.offsetAdjustment == 0 && s.savedAdjustment != 0) {
    r.offsetAdjustment = s.savedAdjustment;
  } else {
    return false;
  }
  if (SeekToOffset(entry.localHeaderOffset) != ZR_OK || ReadBytes(signature, 4) < 4 ||
      !Is(signature, kLocalSignature)) {
    exitStatus.DamagedArchive(archive);
    s.status = CombineStatus(s.status, ZR_BADERR);
    return false;
  }
  return true;
}

// Second pass over one kept member. Returns false to leave the batch.
bool ProcessMember(LoopState& s, MemberEntry& entry, const wchar_t* name) {
  ZipReader& r = zipReader;
  const wchar_t* archive = ArchiveName();
  r.currentEntry = &entry;
  if (r.multiVolume && entry.diskStart != r.currentVolume) OpenVolume(entry.diskStart, false);
  if (!FindLocalHeader(s, entry)) return true;

  int result = ReadLocalHeader();
  if (result != ZR_OK) {
    exitStatus.DamagedArchive(archive);
    s.status = CombineStatus(s.status, result);
    return true;
  }
  LocalHeader& l = r.local;
  r.memberName[0] = 0;
  if (FieldFailed(s, ReadHeaderField(l.nameLength, FIELD_NAME, &l.flags, 0))) return true;
  std::free(r.extraBuffer);
  r.extraBuffer = nullptr;
  r.extraLength = 0;
  if (FieldFailed(s, ReadHeaderField(l.extraLength, FIELD_EXTRA, nullptr, 0))) return true;
  ExtraView extra = CurrentExtra(l.extraLength);
  ApplyLocalZip64(extra);
  r.modified = entry.modifiedTime;
  r.accessed = entry.accessedTime;
  r.created = entry.createdTime;
  ReadNtfsTimes(extra.bytes, extra.length, &r.modified, &r.accessed, &r.created);
  ApplyAesToMethod(extra, l.method);

  CopyBounded(r.memberName, name, kNameChars);
  bool isDirectory = IsDirectoryEntry(r.memberName, entry.host, entry.uncompressedSize, entry.attributes);
  // A colon beyond a drive prefix would name an alternate data stream.
  if (std::wcslen(r.memberName) >= 3)
    for (wchar_t* p = r.memberName + 2; *p; ++p)
      if (*p == ':') *p = '_';
  SafeRelativePart(r.memberName, r.memberName);
  if (!ShowStatus(r.memberName)) return false;
  bool pathUsable = ChooseOutputPath();

  if (isDirectory) {
    if (extractOptions.freshenMode || r.memberName[0] == 0) return true;
    uint32_t attributes = entry.host == 0 || entry.host == 11 ? entry.attributes : 0;
    if (!pathUsable ||
        (!ExistsByName(r.outputPath) && MakeDirectory(r.outputPath, true, attributes) != 0)) {
      if (pathUsable) MakePath(r.outputPath, true);
      if (!pathUsable || MakeDirectory(r.outputPath, true, attributes) != 0) {
        exitStatus.Report(MSG_CREATE_FOLDER, archive, r.memberName);
        return true;
      }
    }
    s.directories.push_back({r.outputPath, r.modified, r.created, r.accessed});
    return true;
  }

  if (r.aesMember) {
    // Marked AES only in the local header: refused like any AES member.
    exitStatus.Report(MSG_UNKNOWN_ENCRYPTION, archive, r.memberName);
    s.unsupportedCount += 1;
    return true;
  }
  Action action = ChooseAction();
  if (action == Action::Cancel) {
    s.finished = true;
    return false;
  }
  if (action == Action::Skip) return true;

  if (entry.bits & MEMBER_ENCRYPTED) {
    int password = PrepareMemberPassword();
    if (password == PASSWORD_NOT_GIVEN) {
      exitStatus.Report(MSG_COUNT_ONLY);
      // An empty entry ends the run with members left unwritten: that is a
      // warning, never success. A cancelled prompt is the user's stop (255).
      if (!IsStopRequested()) s.status = CombineStatus(s.status, ZR_WARN);
      s.endRun = true;
      return false;
    }
    if (password != PASSWORD_OK) {
      if (password == PASSWORD_WRONG)
        s.badPasswordCount += 1;
      else
        s.status = CombineStatus(s.status, password);
      exitStatus.Report(MSG_BAD_PASSWORD);
      return true;
    }
  }
  result = ExtractMember();
  s.status = CombineStatus(s.status, result);
  return true;
}

int FinalStatus(const LoopState& s) {
  unsigned processed = static_cast<unsigned>(s.memberNumber + 1);
  if (processed == s.badPasswordCount)
    exitStatus.Report(MSG_VOLUME, ArchiveName());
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

}  // namespace

int ExtractMembers() {
  ZipReader& r = zipReader;
  LoopState s;
  MemberBatch batch;
  BeginPasswordRun();
  while (!IsStopRequested()) {
    ReadBatch(s, batch);

    // Where the central directory reading stopped, to come back to it.
    int64_t savedBlockStart = r.blockStart;
    int64_t savedPosition = r.readPointer - r.blockBuffer;
    int64_t savedAvailable = r.available;
    if (r.multiVolume && batch.count > 0) OpenVolume(0, true);
    batch.names.Rewind();
    for (int j = 0; j < batch.count; ++j) {
      s.memberNumber = kBatchSize * s.batchNumber + j;
      const wchar_t* name = batch.names.Next();
      if (!ProcessMember(s, batch.entries[j], name ? name : L"")) break;
    }
    r.currentEntry = nullptr;
    if (s.endRun) break;
    // Only a further batch needs the central directory again (and after a
    // split archive's single batch the open file is another volume).
    if (!s.finished && !r.multiVolume) {
      r.archiveFile->SeekTo(savedBlockStart, SEEK_FROM_START);
      r.blockStart = r.archiveFile->CurrentOffset();
      ReadSpanning(r.blockBuffer, kBlockSize);
      r.readPointer = r.blockBuffer + savedPosition;
      r.available = savedAvailable;
    }
    s.batchNumber += 1;
    if (s.finished) break;
  }

  for (const DirectoryStamp& d : s.directories)
    SetDirectoryTimes(d.path.c_str(), &d.modified, &d.created, &d.accessed);
  if (!IsStopRequested() && s.badEnd && !r.multiVolume) {
    exitStatus.DamagedArchive(ArchiveName());
    if (s.status == ZR_OK) s.status = ZR_WARN;
  }
  return FinalStatus(s);
}
