// One member to disk. The member is written to a temporary file in the
// folder where it belongs and moved over the existing file only after its CRC
// matched: a damaged or interrupted member never costs the user the file it
// would have replaced. The temporary file is removed on every other way out,
// an abort included (DiscardOutputFile, also run by the run's destructor).
#include <cstring>
#include <vector>

#include "engine/extraction_run.h"
#include "formats/inflate/inflate.h"
#include "formats/zip/zip_status.h"
#include "platform/crc32.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/wide_text.h"

namespace {

constexpr int64_t kReserveLimit = 100000000;  // above this, reserve only if the data is in this file
constexpr int64_t kReserveFrom = 1 << 20;     // smaller members are not worth a reservation
constexpr int64_t kMaxRatio = 2048;           // no reservation for members inflating further

// Thrown by FlushOutput when a member produces more than it declares; caught
// in ExtractMember, so the decoder stops at once, however much more it could
// produce.
struct MemberOverflow {};

// Whether a member that declared `declared` bytes and wrote `written` came
// out whole. Some writers store a size that is off by whole multiples of
// 4 GiB (bits above the 32 they counted in); any other shortfall means the
// header or the data is damaged. More than declared is never written at all.
bool OutputComplete(uint64_t declared, uint64_t written) {
  return written <= declared && ((declared - written) & 0xFFFFFFFFu) == 0;
}

// "X:" in front of a path (a renamed member may be given a whole path). Here
// rather than the Win32 path functions, so the engine builds without them.
bool StartsWithDrive(const wchar_t* path) {
  const wchar_t c = path[0];
  return ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) && path[1] == L':';
}

}  // namespace

// A name beside outputPath for the temporary file. Whether it is free is
// for the creation to find out: it only ever creates a new file.
bool ExtractionRun::ChooseTemporaryPath() {
  wchar_t folder[kNameChars];
  CopyDirectoryPart(outputPath, folder, kNameChars);
  for (int attempt = 0; attempt < 64; ++attempt) {
    wchar_t name[40];
    FormatText(name, 40, L"~zt%04x%04x.tmp", temporarySeed & 0xFFFF,
               (temporaryCounter++ + (temporarySeed >> 16)) & 0xFFFF);
    CopyBounded(temporaryPath, folder, kNameChars);
    if (AppendBounded(temporaryPath, name, kNameChars) && TextLength(folder) + TextLength(name) < kNameChars - 1)
      return true;
  }
  temporaryPath[0] = 0;
  return false;
}

// The stored copy: bytes go through the window in pieces of kStoredPiece.
void ExtractionRun::CopyStored() {
  unsigned char* window = storedWindow.get();
  for (;;) {
    const size_t count = stream.Read(window, kStoredPiece);
    TakeVolumeEvents();
    if (count < kStoredPiece) {
      if (count != 0) FlushOutput(window, static_cast<unsigned>(count));
      return;
    }
    ReportProgress();
    FlushOutput(window, kStoredPiece);
    if (observer.StopRequested()) return;
  }
}

void ExtractionRun::ReportProgress() {
  uint64_t done = progressFinished;
  if (progressMember > 0) {
    // memberRemaining counts the member's bytes not yet taken from the file.
    const int64_t left = reader.MemberBytesLeft();
    const uint64_t remaining = left <= 0 ? 0 : static_cast<uint64_t>(left);
    if (remaining < progressMember) done += progressMember - remaining;
  }
  if (done > progressTotal) done = progressTotal;
  if (done < progressShown) done = progressShown;
  progressShown = done;
  observer.Progress(done, progressTotal);
}

void ExtractionRun::MemberReading(uint64_t packedSize) { progressMember = packedSize; }

void ExtractionRun::MemberDone() {
  progressFinished += progressMember;
  progressMember = 0;
  ReportProgress();
}

void ExtractionRun::FlushOutput(const unsigned char* bytes, unsigned count) {
  if (count > outputLimit - outputWritten) throw MemberOverflow{};
  outputWritten += count;
  runningCrc = UpdateCrc32(runningCrc, bytes, count);
  if (count == 0) return;
  // A failed write undoes its part, so the block is written again as a whole.
  while (!outputFile->Write(bytes, count)) {
    if (!observer.AskRetryWrite(temporaryPath)) status.WriteErrorAbort(nullptr, temporaryPath);
  }
}

void ExtractionRun::CheckFreeSpace(uint64_t needed) {
  uint64_t free = 0;
  // Where the volume cannot say, the writes themselves will tell.
  while (files.FreeSpace(L"", free) && needed > free) {
    if (observer.AskRetryDiskSpace(options.destinationShown, needed, free)) continue;
    wchar_t neededText[24];
    wchar_t freeText[24];
    FormatText(neededText, 24, L"%llu", static_cast<unsigned long long>(needed));
    FormatText(freeText, 24, L"%llu", static_cast<unsigned long long>(free));
    status.Report(MessageKind::NoSpace, options.destinationShown, neededText, freeText);
    status.Abort(EXIT_WRITE);
  }
}

bool ExtractionRun::ReportShortVolumes(int firstVolume) {
  ZipReader& r = reader;
  if (!r.IsMultiVolume() || firstVolume < 0 || firstVolume >= r.CurrentVolume()) return false;
  // The member ran over volumes it read to their end; one shorter than the
  // first volume was most likely cut short (writers fill every volume but
  // the last, give or take a record that would not fit).
  const int64_t nominal = r.VolumeSize(0);
  bool found = false;
  for (int n = firstVolume; n < r.CurrentVolume(); ++n) {
    const int64_t size = r.VolumeSize(n);
    if (nominal > 0 && size >= 0 && size < nominal - 1024) {
      wchar_t name[kPathBufferChars];
      r.VolumeName(n, name);
      ReportVolume(n, name);
      found = true;
    }
  }
  return found;
}

bool ExtractionRun::MakeFolders(const wchar_t* path, bool parentsOnly) {
  // Never a folder made at a link's target.
  if (!path || !*path || !FoldersAreReal(path)) return false;
  // The ends of the folders on the way, shortest first.
  std::vector<size_t> ends;
  size_t i = 1;
  for (; i < kPathBufferChars && path[i]; ++i) {
    if (!IsPathSeparator(path[i])) continue;
    if (i == 2 && StartsWithDrive(path)) continue;  // the root of a drive
    ends.push_back(i);
  }
  if (!parentsOnly && i < kPathBufferChars && !IsPathSeparator(path[i - 1])) ends.push_back(i);
  if (ends.empty()) return true;
  // Most of the way usually exists: from the deepest folder up to the first
  // one whose parent is there, then down again, one creation each.
  wchar_t part[kPathBufferChars];
  size_t first = ends.size();
  FolderResult result = FolderResult::Failed;
  while (first > 0) {
    CopyBounded(part, path, ends[first - 1] + 1);
    result = files.CreateFolder(part);
    if (result != FolderResult::ParentMissing) break;
    --first;
  }
  if (result == FolderResult::Created) files.SetAttributes(part, 0);
  for (size_t k = first; k < ends.size(); ++k) {
    // A folder found missing that cannot be made now is there after all:
    // another program made it since it was looked at, possibly as a link.
    // What FoldersAreReal remembered is stale; it looks again before
    // anything is made below it.
    if (result != FolderResult::Created) {
      realFolderLength = 0;
      if (!FoldersAreReal(path)) return false;
    }
    CopyBounded(part, path, ends[k] + 1);
    result = files.CreateFolder(part);
    if (result == FolderResult::Created) files.SetAttributes(part, 0);
  }
  if (result != FolderResult::Created) realFolderLength = 0;
  return result == FolderResult::Created;
}

bool ExtractionRun::CreateInPlace() {
  // The creation itself refuses a name that is taken (a file, a folder, a
  // planted link), so a new file needs no look before it.
  outputFile = files.CreateForWriting(outputPath);
  writtenInPlace = outputFile != nullptr;
  if (writtenInPlace) CopyBounded(temporaryPath, outputPath, kNameChars);
  return writtenInPlace;
}

bool ExtractionRun::CreateOutputFile() {
  // Made already by the overwrite decision.
  if (outputFile && writtenInPlace) return true;
  // A renamed member has a new path, with folders not looked at yet.
  if (!outputPath[0] || !FoldersAreReal(outputPath)) return false;
  writtenInPlace = false;
  if (outputAbsent) {
    // Nothing to protect: the member is written under its own name. A name
    // taken since the decision (a file, a folder, a planted link) makes the
    // creation fail, and the usual way below takes over.
    if (CreateInPlace()) return true;
    // Still absent: its folder is missing, which the caller makes before
    // it tries again.
    FileFacts existing;
    if (!files.Lookup(outputPath, existing)) return false;
    outputAbsent = false;
  }
  FileFacts existing;
  // A folder in the way cannot be replaced by a file; a link in the way is
  // left alone, as the folders on the way are.
  if (files.Lookup(outputPath, existing) && (existing.isDirectory || existing.isLink)) return false;
  // The file is only ever created new: a name taken between the look and
  // the creation (a file, or a link planted there) is passed over.
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!ChooseTemporaryPath()) return false;
    outputFile = files.CreateForWriting(temporaryPath);
    if (outputFile) return true;
    if (!files.Lookup(temporaryPath, existing)) return false;
  }
  return false;
}

void ExtractionRun::DiscardOutputFile() {
  if (!outputFile) return;
  outputFile.reset();
  files.RemoveFile(temporaryPath);
}

bool ExtractionRun::CloseOutputFile(bool keep) {
  if (outputFile) {
    outputFile->SetTimes(modified, created, accessed);
    const bool closed = outputFile->Close();
    outputFile.reset();
    if (!closed) {
      // What was written may not all be on the disk: the file is not used.
      files.RemoveFile(temporaryPath);
      status.CloseErrorAbort(temporaryPath);
    }
  }
  if (!keep) {
    files.RemoveFile(temporaryPath);
    return false;
  }
  const uint32_t attributes = memberAttributes & 0x7F;
  if (writtenInPlace) {
    // A new file has no attribute but "archive"; only others need a call.
    if ((attributes & ~kAttributeArchive) != 0) files.SetAttributes(outputPath, attributes);
    return true;
  }
  FileFacts existing;
  if (files.Lookup(outputPath, existing) &&
      (existing.attributes & (kAttributeReadOnly | kAttributeHidden | kAttributeSystem)) != 0)
    files.SetAttributes(outputPath, 0);
  if (!files.Replace(temporaryPath, outputPath)) {
    files.RemoveFile(temporaryPath);
    return false;
  }
  files.SetAttributes(outputPath, attributes);
  return true;
}

ZipStatus ExtractionRun::ExtractMember() {
  const ZipReader& r = reader;
  const wchar_t* archive = r.ArchivePath();
  runningCrc = 0xFFFFFFFFu;
  if (!CreateOutputFile()) {
    MakeFolders(outputPath, true);
    if (!CreateOutputFile()) {
      status.CreateError(archive, memberName);
      return ZR_CREATE;
    }
  }

  // The declared size (the central one, which the local header matched) is
  // all a member may write.
  outputLimit = memberSize;
  outputWritten = 0;
  int64_t size = memberSize <= kLargestZip64Value ? static_cast<int64_t>(memberSize) : -1;
  const int64_t left = r.MemberBytesLeft();
  // A stored member writes its packed bytes, whatever size its header claims.
  if (r.Local().method == 0 && size > left) size = left;
  bool reserved = size >= kReserveFrom && size / kMaxRatio < left &&
                  (size <= kReserveLimit || r.ArchiveLength() > left);
  // A reservation only helps the file system lay the file out; where it
  // cannot be made the member is written without one.
  if (reserved && !(outputFile->Seek(size) && outputFile->SetEndHere() && outputFile->Seek(0))) {
    reserved = false;
    if (!outputFile->Seek(0) || !outputFile->SetEndHere()) {
      DiscardOutputFile();
      status.SeekErrorAbort(temporaryPath);
    }
  }
  stream.Open();
  const int firstVolume = r.CurrentVolume();

  ZipStatus result;
  bool overflowed = false;
  try {
    switch (r.Local().method) {
      case 0:
        CopyStored();
        result = ZR_OK;
        break;
      case 8:
      case 9: {
        const InflateResult inflated = InflateMember(r.Local().method == 9);
        result = inflated == InflateResult::Ok         ? ZR_OK
                 : inflated == InflateResult::NoMemory ? ZR_MEM_INFLATE
                                                       : ZR_ERR;
        break;
      }
      default:
        status.UnknownMethod(archive, memberName);
        stream.Close();
        CloseOutputFile(false);
        return ZR_WARN;
    }
  } catch (const MemberOverflow&) {
    overflowed = true;
    result = ZR_ERR;
  }

  bool deleteAfter = observer.StopRequested();
  if (result == ZR_MEM_INFLATE) status.MemoryError();
  if (overflowed) {
    status.Report(MessageKind::MoreThanDeclared, archive, memberName);
    deleteAfter = true;
  } else if (r.VolumeFailed()) {
    // Cut short by a missing volume, which was reported by name.
    deleteAfter = true;
    result = ZR_ERR;
  } else if (const bool checkFailed = MemberCheckFailed(~runningCrc);
             checkFailed && ReportShortVolumes(firstVolume)) {
    deleteAfter = true;
    result = ZR_ERR;
  } else if (checkFailed) {
    // The CRC is always checked: nothing unverified is ever put in place.
    if (result <= ZR_ERR) {
      status.Report(stream.IsEncrypted() ? MessageKind::CrcEncrypted : MessageKind::Crc, archive, memberName);
    }
    deleteAfter = true;
    result = ZR_ERR;
  } else if (result == ZR_OK && !deleteAfter && !OutputComplete(outputLimit, outputWritten)) {
    // Less than declared, with the right CRC: the header's size is wrong.
    status.Report(MessageKind::FileHeaderBroken, archive, memberName);
    deleteAfter = true;
    result = ZR_ERR;
  }
  // A reservation is made for the size the header claims; the file ends
  // where the written bytes end.
  if (result != ZR_OK || reserved) outputFile->SetEndHere();
  bool keep = !deleteAfter && result == ZR_OK;
  bool placed = CloseOutputFile(keep);
  stream.Close();
  if (keep && !placed) {
    status.CreateError(archive, memberName);
    return ZR_CREATE;
  }
  return result;
}
