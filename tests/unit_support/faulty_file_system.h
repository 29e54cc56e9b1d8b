// A file system that stands in front of another and makes one of its changes
// go wrong: the k-th change fails (once, with no effect), or the process
// "dies" at the k-th change: that call throws Killed before it does anything,
// and every call after it fails without touching anything, as nothing runs
// after a kill. What the inner file system holds then is what a killed
// process would have left on the disk.
//
// A change is any call that alters the disk: creating a file, each write,
// cutting, flushing, closing a file written to, stamping its times, and every
// name operation but Lookup and opening for reading. Counting with no fault
// set gives the number of changes a run makes, for a table over every k.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace faults {

struct Killed {};

class FaultyFileSystem final : public FileSystem {
 public:
  static constexpr uint64_t kNever = UINT64_MAX;

  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner), state_(std::make_shared<State>()) {}

  void FailAt(uint64_t change) { state_->failAt = change; }
  void KillAt(uint64_t change) { state_->killAt = change; }
  // Another program holds name open: renaming or removing it (from or to)
  // fails the next `times` tries, as Windows refuses a file in use.
  void HoldOpen(const std::u16string& name, int times) {
    held_ = Folded(name);
    heldTimes_ = times;
  }
  // The bytes written to files created under this name (the run's own
  // bookkeeping, which a test may count apart from members).
  void Watch(const std::u16string& name) { watched_ = Folded(name); }
  uint64_t WatchedBytes() const { return state_->watchedBytes; }
  uint64_t Changes() const { return state_->changes; }
  uint64_t Moves() const { return moves_; }
  bool Dead() const { return state_->dead; }

  std::unique_ptr<FileStream> OpenForReading(const wchar_t* name) override {
    if (state_->dead) return nullptr;
    auto opened = inner_.OpenForReading(name);
    return opened ? std::make_unique<Stream>(std::move(opened), state_, false) : nullptr;
  }
  std::unique_ptr<FileStream> CreateForWriting(const wchar_t* name) override {
    if (!state_->Change()) return nullptr;
    auto created = inner_.CreateForWriting(name);
    if (!created) return nullptr;
    auto stream = std::make_unique<Stream>(std::move(created), state_, true);
    stream->watched = !watched_.empty() && Folded(Text(name)) == watched_;
    return stream;
  }
  bool Replace(const wchar_t* from, const wchar_t* to) override {
    return state_->Change() && !Held(from) && !Held(to) && inner_.Replace(from, to);
  }
  bool RemoveFile(const wchar_t* name) override {
    return state_->Change() && !Held(name) && inner_.RemoveFile(name);
  }
  bool Move(const wchar_t* from, const wchar_t* to) override {
    if (!state_->Change() || Held(from) || Held(to)) return false;
    const bool moved = inner_.Move(from, to);
    moves_ += moved ? 1 : 0;
    return moved;
  }
  bool RemoveTree(const wchar_t* name) override { return state_->Change() && !Held(name) && inner_.RemoveTree(name); }
  FolderResult CreateFolder(const wchar_t* name) override {
    return state_->Change() ? inner_.CreateFolder(name) : FolderResult::Failed;
  }
  bool Lookup(const wchar_t* name, FileFacts& facts) override {
    return !state_->dead && inner_.Lookup(name, facts);
  }
  bool SetAttributes(const wchar_t* name, uint32_t attributes) override {
    return state_->Change() && inner_.SetAttributes(name, attributes);
  }
  bool SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created, uint64_t accessed) override {
    return state_->Change() && inner_.SetFolderTimes(name, modified, created, accessed);
  }
  bool FreeSpace(const wchar_t* name, uint64_t& bytes) override {
    return !state_->dead && inner_.FreeSpace(name, bytes);
  }

 private:
  static std::u16string Folded(const std::u16string& name) {
    std::u16string out;
    for (char16_t c : name) out.push_back(c == u'/' ? u'\\' : c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
    return out;
  }
  static std::u16string Text(const wchar_t* name) {
    std::u16string text;
    for (const wchar_t* p = name; *p != 0; ++p) text.push_back(static_cast<char16_t>(*p));
    return text;
  }
  bool Held(const wchar_t* name) {
    if (heldTimes_ <= 0) return false;
    if (Folded(Text(name)) != held_) return false;
    --heldTimes_;
    return true;
  }

  struct State {
    uint64_t changes = 0;
    uint64_t failAt = kNever;
    uint64_t killAt = kNever;
    uint64_t watchedBytes = 0;
    bool dead = false;
    // Whether the change may go ahead; throws at the kill.
    bool Change() {
      if (dead) return false;
      const uint64_t number = changes++;
      if (number == killAt) {
        dead = true;
        throw Killed{};
      }
      return number != failAt;
    }
  };

  class Stream final : public FileStream {
   public:
    Stream(std::unique_ptr<FileStream> inner, std::shared_ptr<State> state, bool writing)
        : inner_(std::move(inner)), state_(std::move(state)), writing_(writing) {}
    int64_t Read(void* buffer, uint32_t count) override { return state_->dead ? -1 : inner_->Read(buffer, count); }
    bool Write(const void* data, uint32_t count) override {
      if (!state_->Change() || !inner_->Write(data, count)) return false;
      if (watched) state_->watchedBytes += count;
      return true;
    }
    bool watched = false;
    bool Seek(int64_t position) override { return !state_->dead && inner_->Seek(position); }
    int64_t Position() override { return state_->dead ? -1 : inner_->Position(); }
    int64_t Length() override { return state_->dead ? -1 : inner_->Length(); }
    bool SetEndHere() override { return state_->Change() && inner_->SetEndHere(); }
    bool SetTimes(uint64_t modified, uint64_t created, uint64_t accessed) override {
      return state_->Change() && inner_->SetTimes(modified, created, accessed);
    }
    bool Flush() override { return (!writing_ || state_->Change()) && inner_->Flush(); }
    bool Close() override {
      if (writing_ && !state_->Change()) return false;
      return inner_->Close();
    }

   private:
    std::unique_ptr<FileStream> inner_;
    std::shared_ptr<State> state_;
    bool writing_;
  };

  FileSystem& inner_;
  std::shared_ptr<State> state_;
  std::u16string held_;
  std::u16string watched_;
  int heldTimes_ = 0;
  uint64_t moves_ = 0;
};

}  // namespace faults
