// The output of a run into a destination that holds an earlier version: the
// run sees the destination as usual (what it finds there, what it wrote
// itself), but everything it writes goes into the staging folder, so the
// destination does not change until the commit. A run that fails or is
// cancelled leaves the destination byte for byte as it was; the commit then
// puts the whole new version in place with renames (commit_journal.h).
//
// As a FileSystem it stands between the run and the destination's file
// system. Names the run gives are relative to the destination; a name that
// is anchored (a drive, a leading separator: a rename the user typed) is the
// user's own choice of place and goes through unstaged. The staging folder's
// own name is refused as the first component of any name.
//
// Attributes and folder times the run sets are kept and set by the commit,
// once the files are in place; the destination's own files are never
// changed, removed or replaced through this object.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/commit_journal.h"
#include "platform/file_system.h"

class StagedOutput final : public FileSystem {
 public:
  explicit StagedOutput(FileSystem& destination) : files_(destination) {}
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Removes the staging folder and everything the run wrote.
  void Discard();
  // Puts the staged tree in place (commit_journal.h). A name in the way that
  // cannot be replaced (a folder where a file goes, a link) or a journal that
  // cannot be written rolls back too. failedPath names what stopped it.
  CommitEnd Commit(ExtractionObserver* observer, WideName& failedPath);

  // --- FileSystem, as the run sees the destination ---
  std::unique_ptr<FileStream> OpenForReading(const wchar_t* name) override;
  std::unique_ptr<FileStream> CreateForWriting(const wchar_t* name) override;
  bool Replace(const wchar_t* from, const wchar_t* to) override;
  bool RemoveFile(const wchar_t* name) override;
  // A run never moves or removes trees: false.
  bool Move(const wchar_t* from, const wchar_t* to) override;
  bool RemoveTree(const wchar_t* name) override;
  FolderResult CreateFolder(const wchar_t* name) override;
  bool Lookup(const wchar_t* name, FileFacts& facts) override;
  bool SetAttributes(const wchar_t* name, uint32_t attributes) override;
  bool SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created, uint64_t accessed) override;
  bool FreeSpace(const wchar_t* name, uint64_t& bytes) override;

 private:
  // Makes the staging folder (hidden) in the destination, on the first
  // write; false when it cannot be made or one is there already.
  bool Begin();
  // One name the run wrote or stamped: what the commit sets on it (path,
  // attributes, times), and how it is kept here.
  struct Entry : CommitStamp {
    WideName key;        // path folded for comparison: what entries_ is sorted by
    bool onDisk = true;  // false: a destination folder the run only stamped
  };
  // A name the run gave, sorted out.
  struct Name {
    bool anchored = false;  // goes through as it is
    bool reserved = false;  // the staging folder's own name, or below it
    WideName path;          // relative, '\' between components, no "." or empty ones
    WideName key;           // path folded for comparison
  };

  Name Sort(const wchar_t* name) const;
  Entry* Staged(const WideName& key);
  // The entry of key, made (empty but for its key) when there is none.
  Entry& StagedOrNew(const WideName& key);
  // The entry of key, as new: path and nothing set.
  Entry& Restaged(const WideName& key, const WideName& path);
  void Unstage(const WideName& key);
  // What the destination itself holds at path.
  bool InDestination(const WideName& path, FileFacts& facts);
  // The staging folders on the way to path (not path itself), made where
  // the destination has a real folder or the run made one; false when a
  // folder on the way is neither.
  bool StagedParents(const Name& name);
  void BuildPlan(const WideName& folderKey, CommitPlan& plan, WideName& conflict);

  FileSystem& files_;
  std::vector<Entry> entries_;  // sorted by key (folded path), one each
  bool begun_ = false;
};
