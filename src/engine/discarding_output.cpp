// The output of a test run: files that take bytes and keep none.
#include "engine/discarding_output.h"

#include "platform/wide_text.h"

// Counts what it is given, so that the run's reservation (a seek past the
// end and back) and its size checks see a file that behaves like one.
class DiscardingOutput::DiscardedFile final : public FileStream {
 public:
  explicit DiscardedFile(DiscardingOutput& output) : owner(output) {}
  int64_t Read(void*, uint32_t) override { return -1; }  // opened for writing only
  bool Write(const void*, uint32_t count) override {
    position += count;
    if (position > length) length = position;
    return true;
  }
  bool Seek(int64_t to) override {
    if (to < 0) return false;
    position = to;
    return true;
  }
  int64_t Position() override { return position; }
  int64_t Length() override { return length; }
  bool SetEndHere() override {
    length = position;
    return true;
  }
  bool SetTimes(uint64_t, uint64_t, uint64_t) override { return true; }
  bool Flush() override { return true; }
  bool Close() override {
    owner.closed = true;
    return true;
  }

 private:
  DiscardingOutput& owner;
  int64_t position = 0;
  int64_t length = 0;
};

void DiscardingOutput::Settle() {
  if (!closed) return;
  closed = false;
  MemberPassed(written);
}

std::unique_ptr<FileStream> DiscardingOutput::OpenForReading(const wchar_t*) {
  Settle();
  return nullptr;
}

std::unique_ptr<FileStream> DiscardingOutput::CreateForWriting(const wchar_t* name) {
  Settle();
  CopyBounded(written, name, kPathBufferChars);
  return std::make_unique<DiscardedFile>(*this);
}

bool DiscardingOutput::Replace(const wchar_t*, const wchar_t*) {
  Settle();
  return true;
}

bool DiscardingOutput::RemoveFile(const wchar_t* name) {
  // A member that failed a check is removed right after it was closed.
  if (closed && CompareText(name, written) == 0) {
    closed = false;
    return true;
  }
  Settle();
  return true;
}

// A test never stages its output, so nothing is ever moved or removed whole.
bool DiscardingOutput::Move(const wchar_t*, const wchar_t*) { return false; }

bool DiscardingOutput::RemoveTree(const wchar_t*) { return true; }

FolderResult DiscardingOutput::CreateFolder(const wchar_t*) {
  Settle();
  return FolderResult::Created;
}

bool DiscardingOutput::Lookup(const wchar_t*, FileFacts&) {
  Settle();
  return false;
}

bool DiscardingOutput::SetAttributes(const wchar_t*, uint32_t) {
  Settle();
  return true;
}

bool DiscardingOutput::SetFolderTimes(const wchar_t*, uint64_t, uint64_t, uint64_t) {
  Settle();
  return true;
}

bool DiscardingOutput::FreeSpace(const wchar_t*, uint64_t&) {
  Settle();
  return false;
}
