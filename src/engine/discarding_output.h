// Where a test of the archive (-t) writes its members: nowhere. The run
// decodes and checks every member exactly as an extraction does (its CRC,
// an AES member's authentication code, the sizes the headers declare), and
// the disk is left as it was: no folder, no file, no temporary file.
//
// Nothing is ever found here, so no overwrite question can arise and every
// member is written under its own name rather than a temporary one. A file
// the run closes and does not remove straight afterwards is one it would
// have kept: it passed every check, and MemberPassed is told its name.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/file_system.h"
#include "platform/paths.h"

class DiscardingOutput : public FileSystem {
 public:
  DiscardingOutput() = default;
  ~DiscardingOutput() override = default;
  DiscardingOutput(const DiscardingOutput&) = delete;
  DiscardingOutput& operator=(const DiscardingOutput&) = delete;

  // The verdict on the last file closed, once the run has gone past it
  // (for the run's last member: this call).
  void Finish() { Settle(); }

  std::unique_ptr<FileStream> OpenForReading(const wchar_t* name) override;
  std::unique_ptr<FileStream> CreateForWriting(const wchar_t* name) override;
  bool Replace(const wchar_t* from, const wchar_t* to) override;
  bool RemoveFile(const wchar_t* name) override;
  bool Move(const wchar_t* from, const wchar_t* to) override;
  bool RemoveTree(const wchar_t* name) override;
  FolderResult CreateFolder(const wchar_t* name) override;
  bool Lookup(const wchar_t* name, FileFacts& facts) override;
  bool SetAttributes(const wchar_t* name, uint32_t attributes) override;
  bool SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created, uint64_t accessed) override;
  // Unknown: the run then skips its free-space check, which would only
  // refuse a test for room it does not use.
  bool FreeSpace(const wchar_t* name, uint64_t& bytes) override;

 protected:
  // A file member that passed every check.
  virtual void MemberPassed(const wchar_t* name) = 0;

 private:
  class DiscardedFile;
  void Settle();

  wchar_t written[kPathBufferChars] = {};  // the file being written or last closed
  bool closed = false;                     // closed, and not removed yet
};
