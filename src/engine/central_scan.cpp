// Reading the central directory for the member loop: a first pass over all
// of it (overlapping data, the room needed, the progress total), then
// batches of up to 64 selected members whose data the loop reads next. Only
// one batch of entries and names is held at a time, whatever the archive's
// size; a split archive is read as one batch, since its members live in
// other files.
#include <algorithm>
#include <vector>

#include "engine/member_loop.h"
#include "formats/zip/dos_times.h"
#include "formats/zip/extra_fields.h"
#include "formats/zip/zip_status.h"
#include "platform/paths.h"

namespace {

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

}  // namespace

MemberEntry& MemberBatch::Slot(int index) {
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

bool ExtractionRun::MemberLoop::FieldFailed(ZipStatus result) {
  run.TakeVolumeEvents();
  if (result == ZR_OK) return false;
  status = CombineStatus(status, result);
  if (result <= ZR_WARN) return false;
  if (!scanning) run.status.Report(MessageKind::FileHeaderBroken, ArchiveName(), r.MemberName());
  return true;
}

// Reads one central entry into the reader and entry. False at the end of
// the central directory or where it cannot be read (status and finished set).
bool ExtractionRun::MemberLoop::ReadCentralEntry(MemberEntry& entry) {
  const CentralRead read = r.ReadCentralEntry(entry, entriesRead);
  run.TakeVolumeEvents();
  status = CombineStatus(status, read.status);
  if (read.fieldBroken && !scanning) run.status.Report(MessageKind::FileHeaderBroken, ArchiveName(), r.MemberName());
  if (read.step == CentralStep::CountWrong && !scanning) run.status.DamagedArchive(ArchiveName());
  if (read.step == CentralStep::End || read.step == CentralStep::MisplacedEnd)
    badEnd = read.step == CentralStep::MisplacedEnd;
  if (read.step == CentralStep::Entry) return true;
  finished = true;
  return false;
}

// A pass over the whole central directory before anything is written: the
// entries whose data ranges overlap one another (or the central directory)
// are marked, and the room the selected members need is counted (what will
// be written, at its peak: SpaceNeeded). The input is left on the first
// central header again.
uint64_t ExtractionRun::MemberLoop::ScanCentralDirectory() {
  MemberLoop& s = *this;
  struct Range {
    uint64_t start;
    uint64_t end;  // exclusive; at least the fixed header and the name
    uint32_t disk;
    uint64_t number;  // central entry number; UINT64_MAX: the central directory
  };
  std::vector<Range> ranges;
  const EndRecord& e = r.End();
  if (!r.IsMultiVolume() && e.centralDirectorySize > 0)
    ranges.push_back({e.centralDirectoryOffset, e.centralDirectoryOffset + e.centralDirectorySize, 0, UINT64_MAX});
  SpaceNeeded space;
  uint64_t packed = 0;
  MemberEntry entry = {};
  // The input as the scan finds it, to be put back exactly afterwards (a
  // split archive's central directory is found again instead: it may run
  // over volumes).
  const ReaderMark start = r.Mark();
  s.scanning = true;
  while (!run.observer.StopRequested() && ReadCentralEntry(entry)) {
    const CentralHeader& c = r.Central();
    const uint64_t number = s.entriesRead++;
    // Values above kLargestZip64Value are refused when the batch reads them.
    if (c.localHeaderOffset <= kLargestZip64Value && c.compressedSize <= kLargestZip64Value)
      ranges.push_back({c.localHeaderOffset, c.localHeaderOffset + 30 + c.nameLength + c.compressedSize,
                        c.diskStart, number});
    // The name and time the batch will read for this member.
    wchar_t selectable[kNameChars];
    CopyBounded(selectable, r.MemberName(), kNameChars);
    wchar_t* last = LastCharOf(selectable);
    if (*last && IsPathSeparator(*last)) *last = 0;
    if (IsMemberSelected(run.options, selectable) && c.uncompressedSize <= kLargestZip64Value &&
        c.compressedSize <= kLargestZip64Value && !r.NameHasNul()) {
      const ExtraView extra = r.CurrentExtra(c.extraLength);
      uint64_t memberModified = DosTimeToFileTime((static_cast<uint32_t>(c.dosDate) << 16) | c.dosTime);
      uint64_t memberAccessed = 0;
      uint64_t memberCreated = 0;
      ReadNtfsTimes(extra.bytes, extra.length, &memberModified, &memberAccessed, &memberCreated);
      run.CountSpace(space, r.MemberName(), entry.host, c.externalAttributes,
                     MostWritten(c.method, c.compressedSize, c.uncompressedSize), memberModified);
      packed += c.compressedSize;
      if (packed > kLargestZip64Value) packed = kLargestZip64Value;
    }
  }
  r.EndMember();
  // A heap sort: as fast as any on a large directory, with no quadratic
  // case, and a third of the code std::sort brings along.
  const auto before = [](const Range& a, const Range& b) {
    return a.disk != b.disk ? a.disk < b.disk : a.start < b.start;
  };
  std::make_heap(ranges.begin(), ranges.end(), before);
  std::sort_heap(ranges.begin(), ranges.end(), before);
  // A failed allocation leaves as std::bad_alloc: the run's memory error.
  s.overlapping.reset(new bool[static_cast<size_t>(s.entriesRead)]());
  s.overlappingCount = s.entriesRead;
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
  if (!r.IsMultiVolume()) {
    r.Restore(start);
  } else {
    const ZipStatus seek = r.SeekToCentralDirectory();
    run.TakeVolumeEvents();
    if (seek != ZR_OK) {
      run.status.DamagedArchive(ArchiveName());
      s.status = ZR_BADERR;
      s.finished = true;
    }
  }
  return space.Peak();
}

// First pass: reads central headers until the batch is full or the central
// directory ends; keeps the selected members that can be extracted.
void ExtractionRun::MemberLoop::ReadBatch(MemberBatch& batch) {
  MemberLoop& s = *this;
  batch.count = 0;
  batch.names.Clear();
  for (;;) {
    if (batch.count >= kBatchSize && !r.IsMultiVolume()) return;
    MemberEntry& entry = batch.Slot(batch.count);
    if (!ReadCentralEntry(entry)) return;
    const CentralHeader& c = r.Central();
    ExtraView extra = r.CurrentExtra(c.extraLength);
    entry.modifiedTime = DosTimeToFileTime((static_cast<uint32_t>(c.dosDate) << 16) | c.dosTime);
    entry.accessedTime = 0;
    entry.createdTime = 0;
    ReadNtfsTimes(extra.bytes, extra.length, &entry.modifiedTime, &entry.accessedTime,
                  &entry.createdTime);
    const uint64_t number = s.entriesRead++;

    if (HasStrongEncryptionBlock(extra.bytes, extra.length)) {
      run.status.Report(MessageKind::UnknownEncryption, ArchiveName(), r.MemberName());
      s.refusedCipherCount += 1;
      continue;
    }
    wchar_t selectable[kNameChars];
    CopyBounded(selectable, r.MemberName(), kNameChars);
    wchar_t* last = LastCharOf(selectable);
    if (*last && IsPathSeparator(*last)) *last = 0;
    if (!IsMemberSelected(run.options, selectable)) continue;

    // Sizes and offsets no real archive has, a name with a 0 byte in it (it
    // would be cut there, and "a\0x" and "a\0y" would both be written as
    // "a"), and data that another member's data overlap (a member counted
    // twice can multiply what an archive writes without bound), are damage.
    if (c.uncompressedSize > kLargestZip64Value || c.compressedSize > kLargestZip64Value ||
        c.localHeaderOffset > kLargestZip64Value || r.NameHasNul()) {
      run.status.Report(MessageKind::FileHeaderBroken, ArchiveName(), r.MemberName());
      s.status = CombineStatus(s.status, ZR_ERR);
      continue;
    }
    if (number < s.overlappingCount && s.overlapping[static_cast<size_t>(number)]) {
      run.status.Report(MessageKind::Overlapping, ArchiveName(), r.MemberName());
      s.status = CombineStatus(s.status, ZR_ERR);
      continue;
    }

    entry.bits = 0;
    if (c.flags & 0x0001) entry.bits |= MEMBER_ENCRYPTED;
    if (c.flags & 0x0008) entry.bits |= MEMBER_DATA_DESCRIPTOR;
    if (r.IsAesMember()) entry.bits |= MEMBER_AES;
    entry.crc = c.crc;
    entry.method = c.method;
    entry.compressedSize = static_cast<int64_t>(c.compressedSize);
    entry.uncompressedSize = static_cast<int64_t>(c.uncompressedSize);
    entry.attributes = c.externalAttributes;
    bool knownMethod = c.method == 0 || c.method == 8 || c.method == 9;
    if ((c.neededHost == 2 && c.neededVersion > 42) || !knownMethod) {
      run.status.UnknownMethod(ArchiveName(), r.MemberName());
      s.unsupportedCount += 1;
    } else if (r.IsAesMember() && !(c.flags & 0x0001)) {
      // An AES block on a member not marked encrypted: its data would be
      // written undecrypted, and as vendor version 2 without any check.
      run.status.Report(MessageKind::UnknownEncryption, ArchiveName(), r.MemberName());
      s.unsupportedCount += 1;
    } else {
      entry.localHeaderOffset = static_cast<int64_t>(c.localHeaderOffset);
      batch.names.Add(r.MemberName());
      batch.count += 1;
    }
  }
}

