// The run around the member loop: the run object, locating the archive, turning the outcome into one status,
// and the one place where an abort of the run is caught.
#include <new>

#include "engine/extraction_run.h"
#include "formats/inflate/inflate.h"
#include "formats/zip/zip_status.h"
#include "platform/paths.h"

ExtractionRun::ExtractionRun(const RunContext& context)
    : files(context.files),
      observer(context.observer),
      options(context.options),
      status(&context.observer),
      reader(context.archiveFiles != nullptr ? *context.archiveFiles : context.files),
      password(context.password),
      temporarySeed(context.temporarySeed),
      inflater(new Inflater()),
      storedWindow(new unsigned char[kStoredPiece]) {
  reader.SetArchivePath(options.archivePath);
}

ExtractionRun::~ExtractionRun() {
  DiscardOutputFile();
  FreePasswordBuffer();
  ReleaseFixedTables(*inflater);
}

RunOutcome ExtractionRun::Execute() {
  RunOutcome result;
  try {
    try {
      result.status = ExtractArchive();
    } catch (const ArchiveUnreadable& failure) {
      ArchiveUnreadableAbort(failure);
    }
    if (observer.StopRequested()) {
      status.Update(EXIT_USER_BREAK);
    } else {
      if (ExitCode code = MapStatusToExitCode(result.status); code != EXIT_OK) status.Update(code);
      // A volume that is not there left its members out, but the archive is
      // not damaged: the open error tells the user to put the volume beside
      // the program rather than to download everything again. A code that
      // says more (a failed write, no memory, a file not created) stays.
      const ExitCode now = status.exitCode;
      if (volumeNotOpened && (now == EXIT_OK || now == EXIT_WARNING || now == EXIT_FATAL || now == EXIT_DAMAGED)) {
        status.Update(EXIT_OPEN);
      }
    }
  } catch (ZELT_EXIT) {
    // The operation that threw has recorded its code and message.
    result.aborted = true;
    result.status = ZR_OK;
  } catch (const std::bad_alloc&) {
    status.MemoryError();
    result.aborted = true;
    result.status = ZR_OK;
  }
  // After an abort: the member cut short goes, the archive is closed and the
  // password copy wiped now, not only when the run object goes.
  DiscardOutputFile();
  reader.CloseArchive();
  FreePasswordBuffer();
  result.exitCode = status.exitCode;
  return result;
}

ZipStatus ExtractionRun::ExtractArchive() {
  ResetInflater(*inflater);
  progressTotal = progressFinished = progressMember = progressShown = 0;
  ZipStatus result = ProcessArchive();
  TakeVolumeEvents();
  reader.CloseArchive();
  DiscardOutputFile();
  FreePasswordBuffer();
  ReleaseFixedTables(*inflater);
  return result == ZR_ISDIR || result <= ZR_OK ? ZR_OK : result;
}

ZipStatus ExtractionRun::ProcessArchive() {
  ZipReader& r = reader;
  const wchar_t* archive = r.ArchivePath();
  ZipStatus result = r.LocateArchive();
  TakeVolumeEvents();
  if (r.NotOpened()) status.OpenError(nullptr, archive);
  if (result == ZR_NOZIP) status.OpenError(archive, archive);
  if (result == ZR_ERR || result == ZR_BADERR) status.DamagedArchive(archive);
  if (result != ZR_OK) {
    // An end record that names volumes which are not there may be no end
    // record at all (a program without an archive holds such bytes): an
    // archive that cannot be located is damaged, whatever volumes it named.
    volumeNotOpened = false;
    r.CloseArchive();
    return result;
  }
  result = ExtractMembers();
  // A member cut short by Cancel fails its check: that is the user's stop,
  // not a damaged archive, and must not turn the user break into code 3.
  if (result == ZR_ERR && !observer.StopRequested()) status.DamagedArchive(r.ArchivePath());
  r.CloseArchive();
  return result;
}
