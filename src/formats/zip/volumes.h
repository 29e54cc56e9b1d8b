// The file the reader reads from: the archive, or of a split archive the
// volume that is open. The end records and the central directory come from
// the file the run started with, the last volume; members are read from the
// volumes beside it, name.z01, name.z02, ... and name.zip for the last. A
// read that runs over the end of a volume continues at the start of the
// next one.
//
// A volume opened or missing is recorded here, in order, for whoever runs
// the reader to take (TakeEvent) after each call it makes: the reader tells
// nobody itself. A read or a seek that fails throws ArchiveUnreadable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "platform/paths.h"

// The extension is ".zipx" or begins with ".zx" (case ignored).
bool IsZipxName(const wchar_t* path);
// Gives path (in place) the extension of volume n below the last: z01..z99, z100...
void MakeVolumeName(wchar_t* path, size_t capacity, int n);

// What happened to a volume while the reader read.
struct VolumeEvent {
  enum class What : uint8_t {
    Opened,   // the input moved on to this volume
    Missing,  // it is not there, or could not be opened; the run goes on with what is
  };
  What what;
  int volume;
};

class ArchiveVolumes {
 public:
  explicit ArchiveVolumes(FileSystem& fileSystem) : files(fileSystem) {}
  ArchiveVolumes(const ArchiveVolumes&) = delete;
  ArchiveVolumes& operator=(const ArchiveVolumes&) = delete;

  // The file the run starts with, opened read-only; false when it cannot be.
  void SetPath(const wchar_t* path) { CopyBounded(archivePath, path, kPathBufferChars); }
  bool OpenFirst();
  void Close() { archiveFile.reset(); }
  bool IsOpen() const { return archiveFile != nullptr; }

  // The open file (its name is changed in place at every switch).
  const wchar_t* Path() const { return archivePath; }
  // The file the run started with: the last volume of a split archive, which
  // may be the program itself with the last volume appended.
  const wchar_t* LastVolumePath() const { return lastVolumePath; }

  // The number of the last volume, from the end record: 0 for an archive
  // that is not split. No volume is chosen yet (the last one is open).
  void SetLastVolume(int last);
  bool IsMultiVolume() const { return multiVolume; }
  int LastVolume() const { return lastVolume; }
  // -1 while none was chosen (the last volume is open).
  int CurrentVolume() const { return currentVolume; }
  void ForgetCurrentVolume() { currentVolume = -1; }

  // Added to archive offsets to get file positions: what lies in front of
  // the archive in its file. Of a split archive only the last volume has it.
  int64_t OffsetAdjustment() const { return offsetAdjustment; }
  void SetOffsetAdjustment(int64_t adjustment) { offsetAdjustment = adjustment; }
  // The adjustment of the file that is open.
  int64_t Adjustment() const {
    return multiVolume && currentVolume >= 0 && currentVolume != lastVolume ? 0 : offsetAdjustment;
  }

  // Switches to volume n (the last one is the file the run started with).
  // False, recorded as Missing, when it cannot be opened; announce records
  // an Opened when it can.
  bool SwitchTo(int n, bool announce);
  // The name of volume n (a buffer of kPathBufferChars).
  void NameOf(int n, wchar_t* name) const;
  // The size of volume n, or -1 when it is missing.
  int64_t SizeOf(int n) const;
  // Volume n is missing though the archive needs it (it is not opened).
  void RecordMissing(int n);
  // A volume the member being read needs is missing or ended too soon.
  bool VolumeFailed() const { return volumeFailed; }
  void SetVolumeFailed(bool failed) { volumeFailed = failed; }
  // How many files were opened so far: bytes read under another count are
  // not of the open file.
  uint32_t Opens() const { return opens; }

  // What happened to the volumes since the last call, oldest first; false
  // when nothing is left.
  bool TakeEvent(VolumeEvent& event);

  // The open file's position, length (-1 when unknown), a seek and one
  // read. A failed position, seek or read throws ArchiveUnreadable.
  int64_t Position();
  int64_t Length() { return archiveFile ? archiveFile->Length() : -1; }
  void Seek(int64_t position);
  int Read(void* destination, uint32_t count);
  // One read, continued once into the next volume when a split archive's
  // volume ends inside the request. Returns the bytes read.
  int ReadSpanning(void* destination, uint32_t count);

 private:
  void Record(VolumeEvent::What what, int n) { events.push_back({what, n}); }

  FileSystem& files;
  std::unique_ptr<FileStream> archiveFile;  // null when closed
  wchar_t archivePath[kPathBufferChars] = {};
  wchar_t lastVolumePath[kPathBufferChars] = {};
  int64_t offsetAdjustment = 0;
  bool multiVolume = false;
  int lastVolume = 0;
  int32_t currentVolume = -1;
  bool volumeFailed = false;
  uint32_t opens = 0;
  std::vector<VolumeEvent> events;
  size_t taken = 0;
};
