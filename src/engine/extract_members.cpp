// The member loop: the central directory is read in batches (central_scan.cpp),
// and each kept member's local header is found and checked against its
// central one, its name made safe, the overwrite and password questions
// settled, and the member written (output_files.cpp). Then the input goes
// back into the central directory for the next batch.
#include <vector>

#include "engine/directory_entry.h"
#include "engine/member_loop.h"
#include "formats/zip/extra_fields.h"
#include "formats/zip/member_names.h"
#include "formats/zip/zip_status.h"
#include "platform/paths.h"
#include "platform/wide_text.h"

namespace {

// A stored name for the log: control characters, which a log line cannot
// carry (a line feed would end it), as their visible pictures (U+2401...).
void ShowControlCharacters(const wchar_t* name, wchar_t* shown) {
  size_t i = 0;
  for (; name[i] != 0 && i + 1 < static_cast<size_t>(kNameChars); ++i)
    shown[i] = name[i] < 32 ? static_cast<wchar_t>(0x2400 + name[i]) : name[i];
  shown[i] = 0;
}

}  // namespace

// Positions the input on the member's local header, the reader recovering
// from a wrong offset adjustment on the first member. False when the member
// cannot be reached (reported).
bool ExtractionRun::MemberLoop::ReachLocalHeader(const MemberEntry& entry) {
  const LocalSeek seek = r.SeekLocalHeader(entry, memberNumber == 0);
  run.TakeVolumeEvents();
  for (int i = 0; i < seek.damageReports; ++i) run.status.DamagedArchive(ArchiveName());
  if (seek.volumeCutShort) run.ReportVolume(r.CurrentVolume(), r.ArchivePath());
  status = CombineStatus(status, seek.status);
  return seek.found;
}

// Reads the local header and its name and extra field, and holds them
// against the central header. False when the member is left out (reported).
bool ExtractionRun::MemberLoop::ReadLocalHeader(MemberEntry& entry, const wchar_t* name) {
  const wchar_t* archive = ArchiveName();
  ZipStatus result = r.ReadLocalHeader();
  run.TakeVolumeEvents();
  if (result != ZR_OK) {
    run.status.DamagedArchive(archive);
    status = CombineStatus(status, result);
    return false;
  }
  const LocalHeader& l = r.Local();
  uint16_t flags = l.flags;
  if (FieldFailed(r.ReadHeaderField(l.nameLength, FIELD_NAME, &flags, 0))) return false;
  // A header found only by guessing the offset adjustment must be the
  // member's own: its name decides.
  if (!r.LocalNameFits(entry)) {
    run.status.DamagedArchive(archive);
    status = CombineStatus(status, ZR_BADERR);
    return false;
  }
  if (FieldFailed(r.ReadHeaderField(l.extraLength, FIELD_EXTRA, nullptr, 0))) return false;
  ExtraView extra = r.CurrentExtra(l.extraLength);
  // With a data descriptor the local sizes are placeholders, ZIP64 ones too.
  const bool deferred = (l.flags & 0x0008) != 0;
  if (!deferred) r.ApplyLocalZip64(extra);
  run.modified = entry.modifiedTime;
  run.accessed = entry.accessedTime;
  run.created = entry.createdTime;
  ReadNtfsTimes(extra.bytes, extra.length, &run.modified, &run.accessed, &run.created);
  r.ApplyLocalAes(extra);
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
    status = CombineStatus(status, ZR_ERR);
    return false;
  }
  // From here on the central values rule (they are the local ones, or the
  // local header deferred them).
  r.UseCentralValues(entry);
  return true;
}

// A folder member: made where it is missing, its times set when the loop ends.
bool ExtractionRun::MemberLoop::MakeFolder(const MemberEntry& entry) {
  const wchar_t* archive = ArchiveName();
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
    run.status.CreateError(archive, run.memberName);
    status = CombineStatus(status, ZR_CREATE);
    return true;
  }
  if (!exists && !makeFolder()) {
    run.MakeFolders(run.outputPath, true);
    if (!makeFolder()) {
      run.status.Report(MessageKind::CreateFolder, archive, run.memberName);
      return true;
    }
  }
  const size_t length = TextLength(run.outputPath);
  directories.push_back(
      {std::vector<wchar_t>(run.outputPath, run.outputPath + length + 1), run.modified, run.created, run.accessed});
  return true;
}

// The password step's outcome for the loop: true to go on to the member's
// data, false when it is left out or the run ends (endRun).
bool ExtractionRun::MemberLoop::PreparePassword(const MemberEntry& entry) {
  switch (run.PreparePassword(entry)) {
    case PasswordResult::Ready:
      return true;
    case PasswordResult::NotGiven:
      run.status.Report(MessageKind::CountOnly);
      // An empty entry ends the run with members left unwritten: that is a
      // warning, never success. A cancelled prompt is the user's stop (255).
      if (!run.observer.StopRequested()) status = CombineStatus(status, ZR_WARN);
      endRun = true;
      return false;
    case PasswordResult::Wrong:
      badPasswordCount += 1;
      run.status.Report(MessageKind::BadPassword);
      return false;
    case PasswordResult::Damaged:
      // Too short for its salt, verifier and code: nothing of it can be trusted.
      run.status.Report(MessageKind::CrcEncrypted, ArchiveName(), run.memberName);
      status = CombineStatus(status, ZR_ERR);
      return false;
    case PasswordResult::NoCipher:
      run.status.Report(MessageKind::UnknownEncryption, ArchiveName(), run.memberName);
      unsupportedCount += 1;
      return false;
  }
  return false;
}

// Second pass over one kept member. Returns false to leave the batch.
bool ExtractionRun::MemberLoop::ProcessMember(MemberEntry& entry, const wchar_t* name) {
  MemberLoop& s = *this;
  const wchar_t* archive = ArchiveName();
  r.BeginMember(entry);
  run.stream.Plain();
  if (r.IsMultiVolume() && (entry.diskStart != r.CurrentVolume() || !r.IsOpen())) {
    const bool opened = r.OpenVolume(entry.diskStart, true);
    run.TakeVolumeEvents();
    if (!opened) {
      // Reported once for the volume; the members on the others still come out.
      s.status = CombineStatus(s.status, ZR_ERR);
      return true;
    }
  }
  if (!ReachLocalHeader(entry) || !ReadLocalHeader(entry, name)) return true;
  run.memberSize = r.MemberSize();
  run.memberDosTime = static_cast<uint32_t>(r.Local().dosDate) << 16 | r.Local().dosTime;
  run.memberAttributes = entry.attributes;
  run.MemberReading(static_cast<uint64_t>(entry.compressedSize));

  wchar_t* safeName = run.memberName;
  CopyBounded(safeName, name, kNameChars);
  bool isDirectory = IsDirectoryEntry(safeName, entry.host, entry.uncompressedSize, entry.attributes);
  // One rule for files and folders: relative, never climbing, no stream
  // names, no trailing dots or spaces, no device names, nothing Windows
  // refuses to store.
  const bool renamed = MakeSafeMemberName(safeName);
  if (safeName[0] == 0 && !isDirectory) {
    // Nothing of the name is left to write to (it named the destination).
    run.status.CreateError(archive, name);
    s.status = CombineStatus(s.status, ZR_CREATE);
    return true;
  }
  // Not an error: the member comes out whole, under the name the log gives.
  if (renamed) {
    wchar_t shown[kNameChars];
    ShowControlCharacters(name, shown);
    run.status.Report(MessageKind::NameChanged, archive, shown, safeName);
  }
  if (!run.observer.MemberStarting(safeName)) return false;
  // The file system gives names that need it (devices, trailing dots, length)
  // their long-path form itself.
  CopyBounded(run.outputPath, safeName, kNameChars);
  // Nothing is made, looked up or asked about through a link on the way (a
  // folder member only where it would be made).
  const bool folderLeftAlone = isDirectory && (run.options.freshenMode || safeName[0] == 0);
  if (!folderLeftAlone && !run.FoldersAreReal(run.outputPath)) {
    run.status.CreateError(archive, safeName);
    s.status = CombineStatus(s.status, ZR_CREATE);
    return true;
  }

  if (isDirectory) return folderLeftAlone || MakeFolder(entry);

  if (r.IsAesMember() != ((entry.bits & MEMBER_AES) != 0)) {
    // AES in one header only: either reading would decode ciphertext, or
    // take plain data for ciphertext. Refused like a cipher this program lacks.
    run.status.Report(MessageKind::UnknownEncryption, archive, safeName);
    s.unsupportedCount += 1;
    return true;
  }
  // An encrypted member may yet be left out at its password: its file is
  // not made before that.
  Action action = run.ChooseAction((entry.bits & MEMBER_ENCRYPTED) == 0);
  if (action == Action::Cancel) {
    s.finished = true;
    return false;
  }
  if (action == Action::Skip) return true;

  if ((entry.bits & MEMBER_ENCRYPTED) && !PreparePassword(entry)) return !endRun;
  const ZipStatus result = run.ExtractMember();
  s.status = CombineStatus(s.status, result);
  return true;
}

ZipStatus ExtractionRun::MemberLoop::FinalStatus() {
  const MemberLoop& s = *this;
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
  MemberLoop s(*this);
  MemberBatch batch;
  StartPasswordRun();
  const uint64_t needed = s.ScanCentralDirectory();
  ReportProgress();
  if (!s.finished) CheckFreeSpace(needed);
  while (!observer.StopRequested() && !s.finished) {
    s.ReadBatch(batch);

    // Where the central directory reading stopped, to come back to it.
    const ReaderMark directory = reader.Mark();
    batch.names.Rewind();
    for (int j = 0; j < batch.count; ++j) {
      s.memberNumber = kBatchSize * s.batchNumber + j;
      const wchar_t* name = batch.names.Next();
      const bool goOn = s.ProcessMember(batch.entries[j], name ? name : L"");
      // Counted when it is over, however it went: the bar follows the work.
      MemberDone();
      if (!goOn) break;
    }
    reader.EndMember();
    if (s.endRun) break;
    // Only a further batch needs the central directory again (and after a
    // split archive's single batch the open file is another volume).
    if (!s.finished && !reader.IsMultiVolume()) reader.Restore(directory);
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
  if (!observer.StopRequested() && s.badEnd && !reader.IsMultiVolume()) {
    status.DamagedArchive(s.ArchiveName());
    if (s.status == ZR_OK) s.status = ZR_WARN;
  }
  return s.FinalStatus();
}
