// A file system held in memory, for the native engine tests and the fuzz
// targets: the extraction runs against it exactly as against the disk, and
// afterwards the test looks at what was made, how many bytes went through,
// and whether any name tried to leave the destination.
//
// Every name is relative to the tree's root. '\' and '/' both separate,
// repeated separators and "." components are tolerated, and names compare
// without regard to ASCII case, as Windows compares them. A name that would
// reach outside the root (a leading separator, which covers "\x", "/x",
// "\\?\" and "\\server"; any ':', which covers drives and alternate data
// streams; any ".." component) is refused by every operation and recorded,
// so a test can assert that hostile archives never got that far.
//
// Links (junctions, symbolic links) behave as on Windows: a path that goes
// through one goes on at its target, and so do the operations that open
// their last component (OpenForReading, SetAttributes, SetFolderTimes);
// Lookup reports a link as itself, and creating, replacing or removing a
// name acts on the link, never on its target. Every step through a link is
// counted, so a test can assert that the extraction never took one.
//
// Where Windows refuses something the extraction could plausibly try
// (replacing or deleting a read-only file, writing through a handle opened for
// reading, a file where a folder is wanted) this refuses it too, so a test
// catches the mistake instead of the user.
//
// Portable: no Windows header. Names arrive as wchar_t and are taken one unit
// at a time into char16_t, so the code is right whether wchar_t has 16 bits
// (Windows, the native build with -fshort-wchar) or 32 (ASCII names only).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

class MemoryFileSystem final : public FileSystem {
 public:
  // One file or folder as List reports it.
  struct Entry {
    std::u16string name;  // full relative name, '\' between components
    bool isFolder = false;
    uint64_t size = 0;
    uint32_t attributes = 0;
    uint64_t modified = 0;
    bool isLink = false;
  };

  // The capacity of the disk until SetByteLimit changes it: far more than a
  // test can hold, so in practice no limit.
  static constexpr uint64_t kDefaultCapacity = uint64_t{1} << 40;

  MemoryFileSystem();
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // --- FileSystem ---------------------------------------------------------

  std::unique_ptr<FileStream> OpenForReading(const wchar_t* name) override;
  // Fails on a folder, on a read-only file and when the parent folder is missing.
  std::unique_ptr<FileStream> CreateForWriting(const wchar_t* name) override;
  // Fails when from is not a file, when to is a folder or a read-only file,
  // and when the parent of to is missing.
  bool Replace(const wchar_t* from, const wchar_t* to) override;
  // Fails on folders and read-only files.
  bool RemoveFile(const wchar_t* name) override;
  // Fails when to exists (whatever it is), when to's folder is missing and
  // when a folder would go inside itself.
  bool Move(const wchar_t* from, const wchar_t* to) override;
  // True also when nothing of that name exists.
  bool RemoveTree(const wchar_t* name) override;
  FolderResult CreateFolder(const wchar_t* name) override;
  // The root ("" or ".") is found as a folder.
  bool Lookup(const wchar_t* name, FileFacts& facts) override;
  // A folder keeps kAttributeDirectory whatever is asked; a file never gets it.
  bool SetAttributes(const wchar_t* name, uint32_t attributes) override;
  bool SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created,
                      uint64_t accessed) override;
  // name must be an existing folder. The capacity less the bytes stored,
  // unless SetFreeSpace fixed the answer.
  bool FreeSpace(const wchar_t* name, uint64_t& bytes) override;

  // --- Limits and failures ------------------------------------------------

  // The disk's capacity: a Write or SetEndHere that would take BytesStored
  // past it fails as on a full disk.
  void SetByteLimit(uint64_t bytes);
  // Every Write fails once BytesWritten would pass this many bytes, whatever
  // room is left: a device error in the middle of a file.
  void FailWritesAfter(uint64_t bytes);
  // What FreeSpace reports from now on, whatever is really left (a volume
  // that claims more or less room than it has).
  void SetFreeSpace(uint64_t bytes);

  // --- What happened ------------------------------------------------------

  // Every byte that a Write accepted, also those later overwritten or deleted.
  uint64_t BytesWritten() const;
  // The size of every file that still exists, counting a removed or replaced
  // file until its last open handle goes away.
  uint64_t BytesStored() const;
  // Names refused for reaching outside the root, and the first of them.
  size_t EscapeAttempts() const;
  std::u16string FirstEscape() const;
  // Steps taken through a link, by any operation other than the test's own.
  size_t LinksFollowed() const;

  // --- Setting up and looking afterwards ----------------------------------
  // These take the same names but do not count escapes: the attempts that
  // matter are the extraction's, not the test's own.

  // A file with this content, making missing parent folders; replaces an
  // existing file. The bytes count as stored but not as written.
  bool AddFile(const wchar_t* name, const void* data, size_t size, uint32_t attributes = 0,
               uint64_t modified = 0);
  // A folder and any missing parents; true when it exists already.
  bool AddFolder(const wchar_t* name);
  // A link at name (missing parent folders are made) to target, a name in
  // this tree; toFolder makes it a folder link (a junction), else a file link.
  // The target need not exist. Replaces nothing: false when name is taken.
  bool AddLink(const wchar_t* name, const wchar_t* target, bool toFolder);
  // The whole content of a file.
  bool ReadWhole(const wchar_t* name, std::vector<unsigned char>& out);
  // Every file and folder below the root, parents before their contents,
  // siblings in case-folded name order.
  std::vector<Entry> List() const;

 private:
  struct Accounts;
  struct Record;
  struct Node;
  class Handle;

  // The components of name, or false when it cannot be used (recorded when
  // it reaches outside the root and record is set).
  bool Split(const wchar_t* name, std::vector<std::u16string>& parts, bool record);
  // The node at parts[0..count), or null. Links on the way are followed, the
  // last component's only with followLast; each step through one is counted
  // when counted is set.
  Node* Find(const std::vector<std::u16string>& parts, size_t count, bool followLast = true,
             bool counted = true) const;
  Node* Find(const std::vector<std::u16string>& parts) const;
  // The folder that holds the last component, or null.
  Node* FolderOfLast(const std::vector<std::u16string>& parts) const;
  // The folder at parts[0..count), making what is missing; null when a file
  // is in the way.
  Node* MakeFolders(const std::vector<std::u16string>& parts, size_t count);
  // A fresh, empty record.
  std::shared_ptr<Record> NewRecord(uint32_t attributes) const;
  std::unique_ptr<Node> NewFolder(const std::u16string& name) const;
  void ListBelow(const Node& folder, const std::u16string& prefix,
                 std::vector<Entry>& out) const;

  std::shared_ptr<Accounts> accounts_;
  std::unique_ptr<Node> root_;
  bool freeSpaceFixed_ = false;
  uint64_t freeSpace_ = 0;
  size_t escapeAttempts_ = 0;
  mutable size_t linksFollowed_ = 0;
  std::u16string firstEscape_;
};
