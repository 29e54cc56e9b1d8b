// What the reader recorded or threw, told as the run tells everything: a
// volume opened is announced, a volume missing is reported once, and a read
// or a seek that failed ends the run with the failed read's message.
#include "engine/extraction_run.h"
#include "platform/paths.h"

void ExtractionRun::ArchiveUnreadableAbort(const ArchiveUnreadable& failure) {
  // What happened to the volumes before the failed read came first.
  TakeVolumeEvents();
  if (failure.kind == MessageKind::Seek) status.SeekErrorAbort(failure.path);
  status.ReadErrorAbort(failure.path);
}

void ExtractionRun::TakeVolumeEvents() {
  VolumeEvent event;
  while (reader.TakeVolumeEvent(event)) {
    wchar_t name[kPathBufferChars];
    reader.VolumeName(event.volume, name);
    if (event.what == VolumeEvent::What::Opened) {
      observer.ArchiveOpened(name);
    } else {
      volumeNotOpened = true;
      ReportVolume(event.volume, name);
    }
  }
}

void ExtractionRun::ReportVolume(int volume, const wchar_t* path) {
  if (volume < 0) return;
  const size_t n = static_cast<size_t>(volume);
  while (volumesReported.size() <= n) volumesReported.push_back(0);
  if (volumesReported[n]) return;
  volumesReported[n] = 1;
  status.Report(MessageKind::VolumeMissing, path);
}
