// Both file systems of the read-back. Names from the stub's code are wide
// (16 bits in both builds of the tool); the archive's names are ASCII.
#include "mksfx/readback_files.h"

#include "mksfx/host_files.h"

namespace mksfx {
namespace {

char Lower(wchar_t c) { return static_cast<char>(c >= L'A' && c <= L'Z' ? c + 32 : c); }

// Windows compares names without regard to case, and so does the stub.
bool SameName(const wchar_t* wide, const std::string& ascii) {
  size_t i = 0;
  for (; wide[i] != 0; ++i)
    if (i == ascii.size() || Lower(wide[i]) != Lower(static_cast<wchar_t>(ascii[i]))) return false;
  return i == ascii.size();
}

// Position and length kept here, as neither stream has a handle to ask.
class PositionedStream : public FileStream {
 public:
  bool Seek(int64_t position) override {
    if (position < 0) return false;
    position_ = static_cast<uint64_t>(position);
    return true;
  }
  int64_t Position() override { return static_cast<int64_t>(position_); }
  int64_t Length() override { return static_cast<int64_t>(length_); }

 protected:
  explicit PositionedStream(uint64_t length) : length_(length) {}
  uint64_t position_ = 0;
  uint64_t length_;
};

// A host file seen up to length bytes, read at any position.
class HostStream final : public PositionedStream {
 public:
  HostStream(const std::string& path, uint64_t length) : PositionedStream(length), file_(path) {}

  int64_t Read(void* buffer, uint32_t count) override {
    if (position_ >= length_) return 0;
    const uint64_t room = length_ - position_;
    const size_t want = count < room ? count : static_cast<size_t>(room);
    try {
      // A seek empties the read buffer: only when the reader jumps.
      if (position_ != filePosition_) file_.Seek(position_);
      size_t done = 0;
      while (done < want) {
        const size_t n = file_.Read(static_cast<unsigned char*>(buffer) + done, want - done);
        if (n == 0) break;
        done += n;
      }
      position_ += done;
      filePosition_ = position_;
      return static_cast<int64_t>(done);
    } catch (const ToolError&) {
      filePosition_ = ~uint64_t{0};
      return -1;
    }
  }
  bool Write(const void*, uint32_t) override { return false; }
  bool SetEndHere() override { return false; }
  bool SetTimes(uint64_t, uint64_t, uint64_t) override { return false; }
  bool Flush() override { return false; }
  bool Close() override { return true; }

 private:
  InputFile file_;
  uint64_t filePosition_ = 0;
};

// A member being written: its length is kept, its bytes are not. The empty
// file in the tree stands for it, so names, replacing and times behave as
// on a disk.
class CountingStream final : public PositionedStream {
 public:
  explicit CountingStream(std::unique_ptr<FileStream> empty) : PositionedStream(0), empty_(std::move(empty)) {}

  int64_t Read(void*, uint32_t) override { return -1; }
  bool Write(const void*, uint32_t count) override {
    position_ += count;
    if (position_ > length_) length_ = position_;
    return true;
  }
  bool SetEndHere() override {
    length_ = position_;
    return true;
  }
  bool SetTimes(uint64_t modified, uint64_t created, uint64_t accessed) override {
    return empty_->SetTimes(modified, created, accessed);
  }
  bool Flush() override { return true; }
  bool Close() override { return empty_->Close(); }

 private:
  std::unique_ptr<FileStream> empty_;
};

}  // namespace

void HostArchiveFiles::Add(const std::string& name, const std::string& path, uint64_t length) {
  files_.push_back({name, path, length});
}

const HostArchiveFiles::Known* HostArchiveFiles::Find(const wchar_t* name) const {
  for (const Known& known : files_)
    if (SameName(name, known.name)) return &known;
  return nullptr;
}

std::unique_ptr<FileStream> HostArchiveFiles::OpenForReading(const wchar_t* name) {
  const Known* known = Find(name);
  if (known == nullptr) return nullptr;
  try {
    return std::make_unique<HostStream>(known->path, known->length);
  } catch (const ToolError&) {
    return nullptr;
  }
}

bool HostArchiveFiles::Lookup(const wchar_t* name, FileFacts& facts) {
  const Known* known = Find(name);
  if (known == nullptr) return false;
  facts = FileFacts{};
  facts.size = known->length;
  return true;
}

std::unique_ptr<FileStream> DiscardingFiles::CreateForWriting(const wchar_t* name) {
  std::unique_ptr<FileStream> empty = tree_.CreateForWriting(name);
  if (!empty) return nullptr;
  return std::make_unique<CountingStream>(std::move(empty));
}

}  // namespace mksfx
