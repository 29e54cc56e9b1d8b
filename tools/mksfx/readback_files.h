// The two file systems --list and --test run the stub's code against. The
// archive side reads the setup.exe and its volumes from the host in pieces,
// under the names the stub's reader derives from "setup.exe"; the output
// side keeps the tree the run makes (names, folders, attributes) but no
// member's bytes: the run checks each member's CRC as it writes it, so the
// bytes themselves are not needed afterwards, and a member of any size then
// costs no memory.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/memory_file_system.h"

namespace mksfx {

class HostArchiveFiles final : public FileSystem {
 public:
  // name: as the reader asks for it (ASCII); path: the host file; length:
  // the bytes of it the reader sees (a signed file ends at its signature).
  void Add(const std::string& name, const std::string& path, uint64_t length);

  std::unique_ptr<FileStream> OpenForReading(const wchar_t* name) override;
  bool Lookup(const wchar_t* name, FileFacts& facts) override;
  // Nothing is ever written beside the archive.
  std::unique_ptr<FileStream> CreateForWriting(const wchar_t*) override { return nullptr; }
  bool Replace(const wchar_t*, const wchar_t*) override { return false; }
  bool RemoveFile(const wchar_t*) override { return false; }
  bool Move(const wchar_t*, const wchar_t*) override { return false; }
  bool RemoveTree(const wchar_t*) override { return false; }
  FolderResult CreateFolder(const wchar_t*) override { return FolderResult::Failed; }
  bool SetAttributes(const wchar_t*, uint32_t) override { return false; }
  bool SetFolderTimes(const wchar_t*, uint64_t, uint64_t, uint64_t) override { return false; }
  bool FreeSpace(const wchar_t*, uint64_t&) override { return false; }

 private:
  struct Known {
    std::string name;
    std::string path;
    uint64_t length;
  };
  const Known* Find(const wchar_t* name) const;
  std::vector<Known> files_;
};

class DiscardingFiles final : public FileSystem {
 public:
  // The tree as the run left it; files there are empty.
  MemoryFileSystem& Tree() { return tree_; }

  // Files written here count their bytes and drop them.
  std::unique_ptr<FileStream> CreateForWriting(const wchar_t* name) override;
  std::unique_ptr<FileStream> OpenForReading(const wchar_t* name) override { return tree_.OpenForReading(name); }
  bool Replace(const wchar_t* from, const wchar_t* to) override { return tree_.Replace(from, to); }
  bool RemoveFile(const wchar_t* name) override { return tree_.RemoveFile(name); }
  bool Move(const wchar_t* from, const wchar_t* to) override { return tree_.Move(from, to); }
  bool RemoveTree(const wchar_t* name) override { return tree_.RemoveTree(name); }
  FolderResult CreateFolder(const wchar_t* name) override { return tree_.CreateFolder(name); }
  bool Lookup(const wchar_t* name, FileFacts& facts) override { return tree_.Lookup(name, facts); }
  bool SetAttributes(const wchar_t* name, uint32_t attributes) override { return tree_.SetAttributes(name, attributes); }
  bool SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created, uint64_t accessed) override {
    return tree_.SetFolderTimes(name, modified, created, accessed);
  }
  bool FreeSpace(const wchar_t* name, uint64_t& bytes) override { return tree_.FreeSpace(name, bytes); }

 private:
  MemoryFileSystem tree_;
};

}  // namespace mksfx
