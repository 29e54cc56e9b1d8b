// The run around the member loop: buffers, the volume sizes for the progress
// total, locating the archive, and turning the outcome into one status.
#include "engine/extract_archive.h"

#include "engine/inflate_member.h"
#include "engine/extract_options.h"
#include "platform/win_handles.h"
#include "app/exit_status.h"
#include "ui/reporting.h"
#include "formats/zip/archive_input.h"
#include "formats/zip/end_records.h"
#include "formats/zip/volumes.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"

int ExtractArchive() {
  int status = AllocateInputBuffers();
  if (status != ZR_OK) return status;
  StartDecoderRun();
  // Also when an abort passes: the archive is closed and the buffers freed.
  ScopeExit cleanup([] {
    DestroyArchiveFile();
    EndDecoderRun();
    FreeInputBuffers();
  });
  status = ProcessArchive();
  return status == ZR_ISDIR || status <= 0 ? 0 : status;
}

int ProcessArchive() {
  ZipReader& r = zipReader;
  const wchar_t* archive = extractOptions.archivePath;
  r.progressTotal += SumVolumeSizes(archive);
  r.volumeBase = 0;
  int status = LocateArchive();
  if (status == ZR_NOZIP) exitStatus.OpenError(archive, archive);
  if (status == ZR_ERR || status == ZR_BADERR) exitStatus.DamagedArchive(archive);
  if (status != ZR_OK) {
    DestroyArchiveFile();
    return status;
  }
  SeekToOffset(static_cast<int64_t>(r.end.centralDirectoryOffset));
  status = ExtractMembers();
  // A member cut short by Cancel fails its check: that is the user's stop,
  // not a damaged archive, and must not turn the user break into code 3.
  if (status == ZR_ERR && !IsStopRequested()) exitStatus.DamagedArchive(extractOptions.archivePath);
  DestroyArchiveFile();
  return status;
}
