// The two sinks. A split archive keeps offsets relative to each volume, as
// split archives always have; the stub finds the stub's length in front of
// the last volume by itself. When a split build fits in one volume after
// all, it is written as an ordinary archive with whole-file positions.
#include "mksfx/archive_sink.h"

#include <cstdio>

namespace mksfx {
namespace {

class SingleFileSink final : public ArchiveSink {
 public:
  explicit SingleFileSink(OutputFile& out) : out_(out) {}
  using ArchiveSink::Write;
  void Write(const unsigned char* data, size_t size) override { out_.Write(data, size); }
  ArchivePosition Where() const override { return {0, out_.Size()}; }
  uint64_t WholeFileShift(uint64_t) override { return 0; }
  uint32_t Finish(const Bytes& lastBytes) override {
    Write(lastBytes);
    return 1;
  }

 private:
  OutputFile& out_;
};

class SplitSink final : public ArchiveSink {
 public:
  SplitSink(OutputFile& out, uint64_t volumeSize) : out_(out), volumeSize_(volumeSize) {
    for (uint32_t n = 1; FileExists(VolumeName(out_.Path(), n)); ++n) RemoveFileIfPresent(VolumeName(out_.Path(), n));
    Open(0);
  }

  using ArchiveSink::Write;
  void Write(const unsigned char* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      if (inVolume_ == volumeSize_) Open(disk_ + 1);
      const uint64_t room = volumeSize_ - inVolume_;
      const size_t piece = size - done < room ? size - done : static_cast<size_t>(room);
      volume_->Write(data + done, piece);
      inVolume_ += piece;
      done += piece;
    }
  }

  ArchivePosition Where() const override {
    if (inVolume_ == volumeSize_) return {disk_ + 1, 0};
    return {disk_, inVolume_};
  }

  uint64_t WholeFileShift(uint64_t bytesToCome) override {
    const bool single = disk_ == 0 && inVolume_ + bytesToCome <= volumeSize_;
    return single ? out_.Size() : 0;
  }

  uint32_t Finish(const Bytes& lastBytes) override {
    // The end record stays whole on the last volume, which may therefore
    // pass the volume size by its length.
    if (inVolume_ == volumeSize_) Open(disk_ + 1);
    volume_->Write(lastBytes.data(), lastBytes.size());
    const std::string lastName = volume_->Path();
    volume_->Commit();
    volume_.reset();
    {
      // In pieces: a volume may be gigabytes.
      InputFile last(lastName);
      unsigned char buffer[65536];
      for (size_t n = 0; (n = last.Read(buffer, sizeof buffer)) > 0;) out_.Write(buffer, n);
    }
    RemoveFileIfPresent(lastName);
    return disk_ + 1;
  }

 private:
  void Open(uint32_t disk) {
    if (volume_) volume_->Commit();
    disk_ = disk;
    inVolume_ = 0;
    volume_ = std::make_unique<OutputFile>(VolumeName(out_.Path(), disk + 1));
  }

  OutputFile& out_;
  uint64_t volumeSize_;
  std::unique_ptr<OutputFile> volume_;
  uint32_t disk_ = 0;
  uint64_t inVolume_ = 0;
};

}  // namespace

std::unique_ptr<ArchiveSink> MakeSingleFileSink(OutputFile& out) { return std::make_unique<SingleFileSink>(out); }

std::unique_ptr<ArchiveSink> MakeSplitSink(OutputFile& out, uint64_t volumeSize) {
  return std::make_unique<SplitSink>(out, volumeSize);
}

std::string VolumeName(const std::string& path, uint32_t n) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? path.substr(0, dot)
                               : path;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, n < 100 ? ".z%02u" : ".z%u", n);
  return stem + suffix;
}

}  // namespace mksfx
