// One member to disk. The member is written to a temporary file in the
// folder where it belongs and moved over the existing file only after its CRC
// matched: a damaged or interrupted member never costs the user the file it
// would have replaced. The temporary file is removed on every other way out,
// an abort included (the DiskFile that created it removes it on destruction).
#include "engine/output_files.h"

#include <windows.h>

#include <cstring>
#include <memory>

#include "platform/file_operations.h"
#include "engine/inflate_member.h"
#include "platform/crc32.h"
#include "platform/dir_scanner.h"
#include "platform/disk_file.h"
#include "engine/extract_options.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "app/exit_status.h"
#include "ui/reporting.h"
#include "formats/zip/archive_input.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"

namespace {

constexpr int64_t kReserveLimit = 100000000;  // above this, reserve only if the data is in this file
constexpr int64_t kMaxRatio = 2048;           // no reservation for members inflating further

unsigned temporaryCounter;

// A name beside outputPath that does not exist yet.
bool ChooseTemporaryPath() {
  ZipReader& r = zipReader;
  wchar_t folder[kNameChars];
  CopyDirectoryPart(r.outputPath, folder, kNameChars);
  for (int attempt = 0; attempt < 64; ++attempt) {
    wchar_t name[40];
    FormatText(name, 40, L"~zt%04x%04x.tmp", GetCurrentProcessId() & 0xFFFF,
               (temporaryCounter++ + GetTickCount()) & 0xFFFF);
    CopyBounded(r.temporaryPath, folder, kNameChars);
    if (AppendBounded(r.temporaryPath, name, kNameChars) && std::wcslen(folder) + std::wcslen(name) < kNameChars - 1 &&
        !ExistsByName(r.temporaryPath))
      return true;
  }
  r.temporaryPath[0] = 0;
  return false;
}

// The stored copy: bytes go through the window in pieces of 64 KiB.
void CopyStored() {
  ZipReader& r = zipReader;
  r.windowCount = 0;
  for (;;) {
    if (r.available > 0) {
      // The inline path of NextByte, a run at a time: same bytes, same counts.
      int64_t step = kOutputWindowSize - r.windowCount;
      if (step > r.available) step = r.available;
      std::memcpy(r.window + r.windowCount, r.readPointer, static_cast<size_t>(step));
      r.readPointer += step;
      r.available -= step;
      r.windowCount += static_cast<uint32_t>(step);
    } else {
      int byte = NextByte();
      if (byte < 0) break;
      r.window[r.windowCount++] = static_cast<unsigned char>(byte);
    }
    if (r.windowCount == kOutputWindowSize) {
      ReportProgress();
      FlushOutput(r.window, kOutputWindowSize);
      r.windowCount = 0;
      if (IsStopRequested()) break;
    }
  }
  if (r.windowCount != 0) FlushOutput(r.window, r.windowCount);
}

}  // namespace

void ReportProgress() {
  ZipReader& r = zipReader;
  int64_t done = r.volumeBase + (r.archiveFile && r.archiveFile->IsOpen() ? r.archiveFile->CurrentOffset() : 0);
  int64_t total = r.progressTotal;
  while (total > 0xFFFFFFFFLL) {
    total >>= 1;
    done >>= 1;
  }
  if (done > total) done = total;
  ShowProgress(static_cast<uint32_t>(done < 0 ? 0 : done), static_cast<uint32_t>(total));
}

void FlushOutput(const unsigned char* bytes, unsigned count) {
  ZipReader& r = zipReader;
  r.runningCrc = UpdateCrc32(r.runningCrc, bytes, count);
  if (count != 0) r.outputFile->WriteBlock(bytes, count);
}

bool ChooseOutputPath() {
  ZipReader& r = zipReader;
  if (!HasDeviceComponent(r.memberName)) {
    CopyBounded(r.outputPath, r.memberName, kNameChars);
    return true;
  }
  if (ToLongPath(r.memberName, r.outputPath, kNameChars)) return true;
  r.outputPath[0] = 0;
  return false;
}

bool CreateOutputFile() {
  ZipReader& r = zipReader;
  if (!r.outputPath[0]) return false;
  FoundFile existing;
  // A folder in the way cannot be replaced by a file.
  if (QueryFile(r.outputPath, existing) && existing.isDirectory) return false;
  if (!ChooseTemporaryPath()) return false;
  auto file = std::make_unique<DiskFile>();
  if (!file->CreateReplacing(r.temporaryPath, FILE_MODE_WRITE | FILE_MODE_CREATE_SHARED)) return false;
  r.outputFile = file.release();
  return true;
}

bool CloseOutputFile(bool keep) {
  ZipReader& r = zipReader;
  std::unique_ptr<DiskFile> file(r.outputFile);
  r.outputFile = nullptr;
  if (file) {
    file->StampTimes(&r.modified, &r.created, &r.accessed);
    file->Close();
  }
  if (!keep) {
    DeleteByName(r.temporaryPath);
    return false;
  }
  FoundFile existing;
  if (QueryFile(r.outputPath, existing) && !HasNoSpecialAttrs(existing.attributes))
    ClearAttributes(r.outputPath);
  if (!ReplaceByName(r.temporaryPath, r.outputPath)) {
    DeleteByName(r.temporaryPath);
    return false;
  }
  SetAttributes(r.outputPath, r.currentEntry ? r.currentEntry->attributes & 0x7F : 0);
  return true;
}

int ExtractMember() {
  ZipReader& r = zipReader;
  const wchar_t* archive = extractOptions.archivePath;
  r.runningCrc = 0xFFFFFFFFu;
  if (!CreateOutputFile()) {
    MakePath(r.outputPath, true);
    if (!CreateOutputFile()) {
      exitStatus.CreateError(archive, r.memberName);
      return ZR_CREATE;
    }
  }
  // Owns the open temporary file until it is closed: an abort that passes
  // through here destroys it, and the DiskFile removes a file it created.
  struct OutputGuard {
    ~OutputGuard() {
      delete zipReader.outputFile;
      zipReader.outputFile = nullptr;
    }
  } guard;

  int64_t size = static_cast<int64_t>(r.memberSize);
  int64_t left = r.memberRemaining;
  const bool reserved = size / kMaxRatio < left && (size <= kReserveLimit || r.archiveLength > left);
  if (reserved) {
    r.outputFile->SeekTo(size, SEEK_FROM_START);
    r.outputFile->CutAtCurrentOffset();
    r.outputFile->SeekTo(0, SEEK_FROM_START);
  }
  ClampToMember();

  int result;
  switch (r.local.method) {
    case 0:
      CopyStored();
      result = ZR_OK;
      break;
    case 8:
    case 9: {
      int inflated = InflateMember(r.local.method == 9);
      result = inflated == 0 ? ZR_OK : inflated == kInflateNoMemoryResult ? ZR_MEM_INFLATE : ZR_ERR;
      break;
    }
    default:
      exitStatus.UnknownMethod(archive, r.memberName);
      ReleaseMemberClamp();
      CloseOutputFile(false);
      return ZR_WARN;
  }

  bool deleteAfter = IsStopRequested();
  if (result == ZR_MEM_INFLATE) exitStatus.MemoryError();
  // The CRC is always checked: nothing unverified is ever put in place.
  if (~r.runningCrc != r.local.crc) {
    if (result <= ZR_ERR) {
      bool encrypted = r.currentEntry && (r.currentEntry->bits & MEMBER_ENCRYPTED);
      exitStatus.Report(encrypted ? MSG_CRC_ENCRYPTED : MSG_CRC, archive, r.memberName);
    }
    deleteAfter = true;
    result = ZR_ERR;
  }
  // A reservation is made for the size the header claims; the file ends
  // where the written bytes end, also when the CRC found them good (a header
  // may claim more than the member holds).
  if (result != ZR_OK || reserved) r.outputFile->CutAtCurrentOffset();
  bool keep = !deleteAfter && result == ZR_OK;
  bool placed = CloseOutputFile(keep);
  ReleaseMemberClamp();
  if (keep && !placed) {
    exitStatus.CreateError(archive, r.memberName);
    return ZR_CREATE;
  }
  return result;
}
