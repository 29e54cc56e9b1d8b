// Where the archive's bytes go: behind the stub in one file, or over volumes
// name.z01, name.z02, ... of a fixed size with the last volume behind the
// stub, the layout the stub reads split archives in. The writer asks the
// sink where each record lands, since the central directory records it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "mksfx/host_files.h"

namespace mksfx {

struct ArchivePosition {
  uint32_t disk = 0;
  uint64_t offset = 0;  // on that volume; in the whole file for a single file
};

class ArchiveSink {
 public:
  virtual ~ArchiveSink() = default;
  // May run over into the next volume.
  virtual void Write(const unsigned char* data, size_t size) = 0;
  void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }
  // Where the next byte goes.
  virtual ArchivePosition Where() const = 0;
  // Asked before the central directory is written, with the bytes still to
  // come: what to add to every offset so that they are positions in the
  // whole setup.exe. Non-zero only when everything ends up in one file.
  virtual uint64_t WholeFileShift(uint64_t bytesToCome) = 0;
  // Writes the last bytes (the end record) without splitting them, then
  // completes the files. Returns the number of volumes (1 for a single file).
  virtual uint32_t Finish(const Bytes& lastBytes) = 0;
};

// Appends to out, which already holds the stub (and any message block):
// positions are file positions.
std::unique_ptr<ArchiveSink> MakeSingleFileSink(OutputFile& out);

// Volumes of volumeSize bytes beside out's path (its extension replaced by
// z01, z02, ...); the last volume is appended to out. Stale volumes of an
// earlier build are removed first.
std::unique_ptr<ArchiveSink> MakeSplitSink(OutputFile& out, uint64_t volumeSize);

// The name of volume n (1-based) of the setup.exe at path: setup.z01 ...
std::string VolumeName(const std::string& path, uint32_t n);

}  // namespace mksfx
