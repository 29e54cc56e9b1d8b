// The in-memory file system. A folder maps case-folded component names to its
// children; a file's content, attributes and times live in a record that its
// open handles share, so a handle stays valid after the name is replaced or
// removed, and after the file system itself is gone. The byte counters live
// in a block shared the same way, so that the records can keep them exact.
#include "platform/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <utility>

// One block for the file system and all its records. stored is the sum of the content sizes of the
// records still alive, also of those that only an open handle keeps. written adds up successful
// handle writes and never goes down.
struct MemoryFileSystem::Accounts {
  uint64_t stored = 0;
  uint64_t written = 0;
  uint64_t capacity = kDefaultCapacity;
  // The largest value stands for no limit.
  uint64_t failWritesAfter = UINT64_MAX;
};

// A file's or folder's data. Folders use only the attributes and times.
struct MemoryFileSystem::Record {
  explicit Record(std::shared_ptr<Accounts> owner) : accounts(std::move(owner)) {}
  // Runs when the last owner, a node or a handle, lets go. A removed file that is still open
  // therefore keeps counting against the capacity until its handle is destroyed.
  ~Record() { accounts->stored -= bytes.size(); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // Cuts or zero-extends the content; growing past the capacity fails, as a
  // full disk would.
  bool Resize(uint64_t newSize) {
    // The test subtracts instead of adding, so that a huge newSize cannot wrap around. With
    // capacity 100 and 90 stored, growing by 20 compares 90 with 80 and fails, while growing by 10
    // compares 90 with 90 and passes. The check on growth alone has to come first, or capacity -
    // growth could go below zero. Shrinking is not tested at all, so it works even when the
    // capacity has been set below what is stored.
    const uint64_t oldSize = bytes.size();
    if (newSize > oldSize) {
      const uint64_t growth = newSize - oldSize;
      if (growth > accounts->capacity || accounts->stored > accounts->capacity - growth) {
        return false;
      }
    }
    bytes.resize(static_cast<size_t>(newSize));
    // stored already contains oldSize, so taking it off first cannot go below zero. Code that
    // changes the size of bytes has to come through here, or the destructor would give back a
    // different amount than was counted.
    accounts->stored = accounts->stored - oldSize + newSize;
    return true;
  }

  std::shared_ptr<Accounts> accounts;
  std::vector<unsigned char> bytes;
  uint32_t attributes = 0;
  uint64_t modified = 0;
  uint64_t created = 0;
  uint64_t accessed = 0;
};

// An entry of the tree, which owns its children but only shares its record. A link keeps isFolder
// false even when it names a folder, so a test of isFolder alone does not tell a folder link from
// a file; the directory bit in the record does.
struct MemoryFileSystem::Node {
  bool isFolder = false;
  bool isLink = false;                     // a link; its record says whether to a folder
  std::vector<std::u16string> linkTarget;  // the components of what it names
  std::u16string name;  // as it was given when made or last renamed
  std::shared_ptr<Record> record;
  std::map<std::u16string, std::unique_ptr<Node>> children;  // by case-folded name
};

// One open file: a position in a shared record, for reading or for writing.
class MemoryFileSystem::Handle final : public FileStream {
 public:
  Handle(std::shared_ptr<Record> record, bool forWriting)
      : record_(std::move(record)), forWriting_(forWriting) {}

  // A closed handle or one made for writing gives -1, the end of the content gives 0. Near the end
  // the read is short: 10 bytes asked for at position 95 of 100 return 5.
  int64_t Read(void* buffer, uint32_t count) override {
    if (!open_ || forWriting_) return -1;
    const std::vector<unsigned char>& bytes = record_->bytes;
    if (position_ >= bytes.size() || count == 0) return 0;
    const uint64_t n = std::min<uint64_t>(count, bytes.size() - position_);
    std::memcpy(buffer, bytes.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return static_cast<int64_t>(n);
  }

  // A write happens whole or not at all: both limits are tested before a byte is copied, and a
  // refused write leaves the position and the counters as they were.
  bool Write(const void* data, uint32_t count) override {
    if (!open_ || !forWriting_) return false;
    Accounts& accounts = *record_->accounts;
    // With failWritesAfter at 10 and 8 bytes written, 3 more compare 8 with 7 and fail, while 2
    // more still fit. The first half of the test keeps the subtraction from wrapping.
    if (count > accounts.failWritesAfter || accounts.written > accounts.failWritesAfter - count) {
      return false;
    }
    if (count == 0) return true;
    const uint64_t end = position_ + count;
    // A position past the end leaves zeros in the gap, as a real file does.
    if (end > record_->bytes.size() && !record_->Resize(end)) return false;
    std::memcpy(record_->bytes.data() + position_, data, count);
    position_ = end;
    // Overwriting counts here again, though it adds nothing to stored.
    accounts.written += count;
    return true;
  }

  bool Seek(int64_t position) override {
    // The position may lie past the end: a read there returns 0, and a write fills the gap.
    if (!open_ || position < 0) return false;
    position_ = static_cast<uint64_t>(position);
    return true;
  }

  int64_t Position() override { return open_ ? static_cast<int64_t>(position_) : -1; }

  int64_t Length() override {
    return open_ ? static_cast<int64_t>(record_->bytes.size()) : -1;
  }

  // Cuts or extends the content to the current position. Extending can fail on the capacity, and
  // it does not count as bytes written.
  bool SetEndHere() override {
    if (!open_ || !forWriting_) return false;
    return record_->Resize(position_);
  }

  bool SetTimes(uint64_t modified, uint64_t created, uint64_t accessed) override {
    if (!open_ || !forWriting_) return false;
    // A time of 0 means leave that one as it is.
    if (modified != 0) record_->modified = modified;
    if (created != 0) record_->created = created;
    if (accessed != 0) record_->accessed = accessed;
    return true;
  }

  bool Flush() override { return open_ && forWriting_; }

  bool Close() override {
    // A second Close reports failure. Closing does not release the record; that happens when the
    // handle is destroyed.
    if (!open_) return false;
    open_ = false;
    return true;
  }

 private:
  std::shared_ptr<Record> record_;
  bool forWriting_;
  bool open_ = true;
  uint64_t position_ = 0;
};

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Makes the key under which a child is stored and looked up, so every access to children has to go
// through it. Only ASCII letters are folded; names that differ in the case of other letters are
// different names.
std::u16string Folded(const std::u16string& text) {
  std::u16string folded = text;
  for (char16_t& c : folded) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return folded;
}

}  // namespace

// root_ gets a record, and NewRecord hands it accounts_, so accounts_ has to be set up before
// root_.
MemoryFileSystem::MemoryFileSystem()
    : accounts_(std::make_shared<Accounts>()), root_(NewFolder(std::u16string())) {}

MemoryFileSystem::~MemoryFileSystem() = default;

// Breaks a name into components counted from the root. Empty ones and "." are dropped, so
// "a//./b\" gives a and b, and an empty name gives no components, which means the root. A leading
// separator, a colon anywhere or a ".." component makes it fail, even where the path would stay
// inside, as in "a\..\b". With record set, such a name is counted as an escape attempt; a null
// name is not.
bool MemoryFileSystem::Split(const wchar_t* name, std::vector<std::u16string>& parts,
                             bool record) {
  parts.clear();
  if (name == nullptr) return false;
  // One unit at a time: wide libc functions assume a 32-bit wchar_t on Linux.
  std::u16string text;
  for (const wchar_t* p = name; *p != 0; ++p) text.push_back(static_cast<char16_t>(*p));

  bool escapes = !text.empty() && IsSeparator(text[0]);
  if (text.find(u':') != std::u16string::npos) escapes = true;
  size_t start = 0;
  // start may equal the length, which gives one last empty part that is dropped; the step to end +
  // 1 then ends the loop.
  while (!escapes && start <= text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::u16string part = text.substr(start, end - start);
    if (part == u"..") {
      escapes = true;
    } else if (!part.empty() && part != u".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  if (escapes) {
    // A refused name leaves no components behind that a caller could use by mistake.
    parts.clear();
    if (record) {
      if (escapeAttempts_ == 0) firstEscape_ = text;
      ++escapeAttempts_;
    }
    return false;
  }
  return true;
}

// Walks the first count components down from the root; a count of 0 gives the root itself. Links
// on the way are followed, one in the last place only with followLast, and counted decides whether
// LinksFollowed sees them. Null means that a component is missing, that something other than a
// folder stands in the middle, or that there were too many links. The node returned still belongs
// to the tree.
MemoryFileSystem::Node* MemoryFileSystem::Find(const std::vector<std::u16string>& parts,
                                               size_t count, bool followLast, bool counted) const {
  // Windows gives up on a chain of links after a few dozen steps; so does this.
  constexpr int kMostLinkSteps = 32;
  std::vector<std::u16string> path(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count));
  Node* node = root_.get();
  int steps = 0;
  for (size_t i = 0; i < path.size();) {
    if (!node->isFolder) return nullptr;
    auto found = node->children.find(Folded(path[i]));
    if (found == node->children.end()) return nullptr;
    Node* next = found->second.get();
    if (next->isLink && (i + 1 < path.size() || followLast)) {
      if (counted) ++linksFollowed_;
      // The 33rd link gives up, which is what ends a link that leads back to itself.
      if (++steps > kMostLinkSteps) return nullptr;
      // The rest of the way continues from the link's target.
      std::vector<std::u16string> rest = next->linkTarget;
      rest.insert(rest.end(), path.begin() + static_cast<std::ptrdiff_t>(i + 1), path.end());
      path = std::move(rest);
      node = root_.get();
      i = 0;
      continue;
    }
    node = next;
    ++i;
  }
  return node;
}

MemoryFileSystem::Node* MemoryFileSystem::Find(const std::vector<std::u16string>& parts) const {
  return Find(parts, parts.size());
}

MemoryFileSystem::Node* MemoryFileSystem::FolderOfLast(
    const std::vector<std::u16string>& parts) const {
  if (parts.empty()) return nullptr;  // the root has no parent
  Node* folder = Find(parts, parts.size() - 1);
  return folder != nullptr && folder->isFolder ? folder : nullptr;
}

std::shared_ptr<MemoryFileSystem::Record> MemoryFileSystem::NewRecord(uint32_t attributes) const {
  auto record = std::make_shared<Record>(accounts_);
  record->attributes = attributes;
  return record;
}

std::unique_ptr<MemoryFileSystem::Node> MemoryFileSystem::NewFolder(
    const std::u16string& name) const {
  auto folder = std::make_unique<Node>();
  folder->isFolder = true;
  folder->name = name;
  folder->record = NewRecord(kAttributeDirectory);
  return folder;
}

std::unique_ptr<FileStream> MemoryFileSystem::OpenForReading(const wchar_t* name) {
  std::vector<std::u16string> parts;
  if (!Split(name, parts, true)) return nullptr;
  Node* node = Find(parts);
  if (node == nullptr || node->isFolder) return nullptr;
  // The handle shares the record and not the node, so it goes on reading the same content when the
  // name is later removed or replaced.
  return std::make_unique<Handle>(node->record, false);
}

std::unique_ptr<FileStream> MemoryFileSystem::CreateForWriting(const wchar_t* name) {
  std::vector<std::u16string> parts;
  if (!Split(name, parts, true)) return nullptr;
  Node* folder = FolderOfLast(parts);
  if (folder == nullptr) return nullptr;
  // The lookup inserts an empty slot when the name is new, so a null slot means it was free. It
  // has to be filled before returning, because the other methods use each child without testing
  // for null.
  std::unique_ptr<Node>& slot = folder->children[Folded(parts.back())];
  if (slot != nullptr) return nullptr;  // never an existing name, as on the disk
  slot = std::make_unique<Node>();
  slot->name = parts.back();
  slot->record = NewRecord(kAttributeArchive);
  return std::make_unique<Handle>(slot->record, true);
}

bool MemoryFileSystem::Replace(const wchar_t* from, const wchar_t* to) {
  std::vector<std::u16string> fromParts;
  std::vector<std::u16string> toParts;
  // Both names are split before either result is looked at, so that an escape in the second is
  // recorded even when the first has failed.
  const bool fromUsable = Split(from, fromParts, true);
  const bool toUsable = Split(to, toParts, true);
  if (!fromUsable || !toUsable) return false;
  Node* fromFolder = FolderOfLast(fromParts);
  Node* toFolder = FolderOfLast(toParts);
  if (fromFolder == nullptr || toFolder == nullptr) return false;
  const std::u16string fromKey = Folded(fromParts.back());
  const std::u16string toKey = Folded(toParts.back());
  auto source = fromFolder->children.find(fromKey);
  // Neither a folder nor a link to one can be the source. A link to a file is moved as the link it
  // is.
  if (source == fromFolder->children.end() || source->second->isFolder ||
      (source->second->record->attributes & kAttributeDirectory) != 0)
    return false;

  // The same file under another spelling: only the case of its name changes.
  if (fromFolder == toFolder && fromKey == toKey) {
    // The key stays the same, so the entry stays where it is. The read-only test below is not
    // reached, and such a file can still change the case of its name.
    source->second->name = toParts.back();
    return true;
  }
  // A missing target is fine. An existing one must be neither read-only nor a folder or folder
  // link.
  auto target = toFolder->children.find(toKey);
  if (target != toFolder->children.end() &&
      (target->second->isFolder ||
       (target->second->record->attributes & (kAttributeReadOnly | kAttributeDirectory)) != 0)) {
    return false;
  }
  // The node is taken out before the erase, which would otherwise destroy it along with its map
  // entry.
  std::unique_ptr<Node> moved = std::move(source->second);
  fromFolder->children.erase(source);
  moved->name = toParts.back();
  // Assigning over an existing target destroys its node; handles open on the old content keep
  // their record. Handles on the moved file go on working under the new name.
  toFolder->children[toKey] = std::move(moved);
  return true;
}

bool MemoryFileSystem::RemoveFile(const wchar_t* name) {
  std::vector<std::u16string> parts;
  if (!Split(name, parts, true)) return false;
  Node* folder = FolderOfLast(parts);
  if (folder == nullptr) return false;
  auto found = folder->children.find(Folded(parts.back()));
  // A link to a file is removed itself, and its target stays.
  if (found == folder->children.end() || found->second->isFolder ||
      (found->second->record->attributes & (kAttributeReadOnly | kAttributeDirectory)) != 0) {
    return false;
  }
  folder->children.erase(found);
  return true;
}

// Renames or moves a file, a link or a whole folder; children go along, as they hang from the
// moved node. Unlike Replace, it refuses any existing target.
bool MemoryFileSystem::Move(const wchar_t* from, const wchar_t* to) {
  std::vector<std::u16string> fromParts;
  std::vector<std::u16string> toParts;
  const bool fromUsable = Split(from, fromParts, true);
  const bool toUsable = Split(to, toParts, true);
  if (!fromUsable || !toUsable || fromParts.empty() || toParts.empty()) return false;
  // A folder cannot go inside itself.
  if (toParts.size() >= fromParts.size()) {
    // The move is refused when the source's components begin the target's, compared without case:
    // a to A\b is inside, a to ab is not. Equal names count as inside too.
    bool inside = true;
    for (size_t i = 0; i < fromParts.size() && inside; ++i)
      inside = Folded(fromParts[i]) == Folded(toParts[i]);
    if (inside) return false;
  }
  Node* fromFolder = FolderOfLast(fromParts);
  Node* toFolder = FolderOfLast(toParts);
  if (fromFolder == nullptr || toFolder == nullptr) return false;
  auto source = fromFolder->children.find(Folded(fromParts.back()));
  if (source == fromFolder->children.end()) return false;
  const std::u16string toKey = Folded(toParts.back());
  // Has to be tested while the source is still in its place: once the node is taken out, an early
  // return would destroy it.
  if (toFolder->children.count(toKey) != 0) return false;
  std::unique_ptr<Node> moved = std::move(source->second);
  fromFolder->children.erase(source);
  moved->name = toParts.back();
  toFolder->children[toKey] = std::move(moved);
  return true;
}

// Removes the entry with everything below it, whatever the attributes. A name that is not there
// counts as removed.
bool MemoryFileSystem::RemoveTree(const wchar_t* name) {
  std::vector<std::u16string> parts;
  if (!Split(name, parts, true) || parts.empty()) return false;
  Node* folder = FolderOfLast(parts);
  // Without a folder to look in, the result is true when the parent does not exist, as there is
  // nothing to remove, and false when the parent is something other than a folder.
  if (folder == nullptr) return Find(parts, parts.size() - 1) == nullptr;
  // The entry goes as itself: a link's target is never reached.
  folder->children.erase(Folded(parts.back()));
  return true;
}

// Makes one level only. ParentMissing also covers a parent that is not a folder, and a name
// already taken gives Failed, even if a folder has it.
FolderResult MemoryFileSystem::CreateFolder(const wchar_t* name) {
  std::vector<std::u16string> parts;
  if (!Split(name, parts, true) || parts.empty()) return FolderResult::Failed;
  Node* folder = FolderOfLast(parts);
  if (folder == nullptr) return FolderResult::ParentMissing;
  std::unique_ptr<Node>& slot = folder->children[Folded(parts.back())];
  if (slot != nullptr) return FolderResult::Failed;
  slot = NewFolder(parts.back());
  return FolderResult::Created;
}

bool MemoryFileSystem::Lookup(const wchar_t* name, FileFacts& facts) {
  std::vector<std::u16string> parts;
  if (!Split(name, parts, true)) return false;
  // As the find functions do: the last component as it is, link or not.
  const Node* node = Find(parts, parts.size(), false);
  if (node == nullptr) return false;
  const Record& record = *node->record;
  facts.size = record.bytes.size();
  facts.attributes = record.attributes;
  // Taken from the record and not from isFolder, so a link to a folder reports both isDirectory
  // and isLink.
  facts.isDirectory = (record.attributes & kAttributeDirectory) != 0;
  facts.isLink = node->isLink;
  facts.modified = record.modified;
  facts.created = record.created;
  facts.accessed = record.accessed;
  return true;
}

bool MemoryFileSystem::SetAttributes(const wchar_t* name, uint32_t attributes) {
  std::vector<std::u16string> parts;
  if (!Split(name, parts, true)) return false;
  Node* node = Find(parts);
  if (node == nullptr) return false;
  // The directory bit follows the node, not the caller: setting 0 on a folder leaves
  // kAttributeDirectory, and a file never gains it.
  node->record->attributes =
      node->isFolder ? (attributes | kAttributeDirectory) : (attributes & ~kAttributeDirectory);
  return true;
}

bool MemoryFileSystem::SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created,
                                      uint64_t accessed) {
  std::vector<std::u16string> parts;
  if (!Split(name, parts, true)) return false;
  Node* node = Find(parts);
  if (node == nullptr || !node->isFolder) return false;
  Record& record = *node->record;
  if (modified != 0) record.modified = modified;
  if (created != 0) record.created = created;
  if (accessed != 0) record.accessed = accessed;
  return true;
}

bool MemoryFileSystem::FreeSpace(const wchar_t* name, uint64_t& bytes) {
  std::vector<std::u16string> parts;
  if (!Split(name, parts, true)) return false;
  const Node* node = Find(parts);
  if (node == nullptr || !node->isFolder) return false;
  if (freeSpaceFixed_) {
    bytes = freeSpace_;
  } else {
    // The capacity may have been set below what is stored; the plain difference would then wrap
    // around to a huge number.
    bytes = accounts_->capacity > accounts_->stored ? accounts_->capacity - accounts_->stored : 0;
  }
  return true;
}

// Content already stored stays, even above the new limit; only later growth is refused.
void MemoryFileSystem::SetByteLimit(uint64_t bytes) { accounts_->capacity = bytes; }

// The limit is held against the total written so far, not counted from this call.
void MemoryFileSystem::FailWritesAfter(uint64_t bytes) { accounts_->failWritesAfter = bytes; }

// Changes only what FreeSpace reports. Writes are still held to the capacity.
void MemoryFileSystem::SetFreeSpace(uint64_t bytes) {
  freeSpaceFixed_ = true;
  freeSpace_ = bytes;
}

uint64_t MemoryFileSystem::BytesWritten() const { return accounts_->written; }

uint64_t MemoryFileSystem::BytesStored() const { return accounts_->stored; }

size_t MemoryFileSystem::EscapeAttempts() const { return escapeAttempts_; }

size_t MemoryFileSystem::LinksFollowed() const { return linksFollowed_; }

std::u16string MemoryFileSystem::FirstEscape() const { return firstEscape_; }

// Walks the first count components, making the folders that are missing. Links are not followed
// here: like a file, a link in the way gives null. Folders made before that point stay.
MemoryFileSystem::Node* MemoryFileSystem::MakeFolders(const std::vector<std::u16string>& parts,
                                                      size_t count) {
  Node* node = root_.get();
  for (size_t i = 0; i < count; ++i) {
    std::unique_ptr<Node>& slot = node->children[Folded(parts[i])];
    if (slot == nullptr) {
      slot = NewFolder(parts[i]);
    } else if (!slot->isFolder) {
      return nullptr;
    }
    node = slot.get();
  }
  return node;
}

bool MemoryFileSystem::AddFolder(const wchar_t* name) {
  std::vector<std::u16string> parts;
  return Split(name, parts, false) && MakeFolders(parts, parts.size()) != nullptr;
}

// Puts a file in place, with the folders above it, without adding to BytesWritten. An existing
// file gets a new record, so handles already open keep the old content.
bool MemoryFileSystem::AddFile(const wchar_t* name, const void* data, size_t size,
                               uint32_t attributes, uint64_t modified) {
  std::vector<std::u16string> parts;
  if (!Split(name, parts, false) || parts.empty()) return false;
  Node* folder = MakeFolders(parts, parts.size() - 1);
  if (folder == nullptr) return false;
  auto record = NewRecord(attributes & ~kAttributeDirectory);
  record->modified = modified;
  // The new content is stored before the old is let go, so both count for a moment: with capacity
  // 100, a 60-byte file cannot be replaced by another of 60. On failure the old file is untouched.
  if (!record->Resize(size)) return false;
  if (size != 0) std::memcpy(record->bytes.data(), data, size);

  std::unique_ptr<Node>& slot = folder->children[Folded(parts.back())];
  if (slot == nullptr) {
    slot = std::make_unique<Node>();
  } else if (slot->isFolder) {
    return false;
  }
  slot->name = parts.back();
  slot->record = std::move(record);
  return true;
}

// The target is only split, not looked up, so it may be missing or be added later. It is read from
// the root, not from the link's folder.
bool MemoryFileSystem::AddLink(const wchar_t* name, const wchar_t* target, bool toFolder) {
  std::vector<std::u16string> parts;
  std::vector<std::u16string> targetParts;
  if (!Split(name, parts, false) || parts.empty() || !Split(target, targetParts, false)) return false;
  Node* folder = MakeFolders(parts, parts.size() - 1);
  if (folder == nullptr) return false;
  std::unique_ptr<Node>& slot = folder->children[Folded(parts.back())];
  if (slot != nullptr) return false;
  slot = std::make_unique<Node>();
  slot->name = parts.back();
  slot->isLink = true;
  slot->linkTarget = std::move(targetParts);
  // isFolder stays false and the directory bit alone marks a folder link; Replace and RemoveFile
  // test that bit to refuse it.
  slot->record = NewRecord(kAttributeReparsePoint | (toFolder ? uint32_t{kAttributeDirectory} : uint32_t{0}));
  return true;
}

bool MemoryFileSystem::ReadWhole(const wchar_t* name, std::vector<unsigned char>& out) {
  std::vector<std::u16string> parts;
  if (!Split(name, parts, false)) return false;
  // Follows links without counting them, and the split above records no escape, so looking at a
  // result does not change the counters.
  const Node* node = Find(parts, parts.size(), true, false);
  if (node == nullptr || node->isFolder) return false;
  out = node->record->bytes;
  return true;
}

std::vector<MemoryFileSystem::Entry> MemoryFileSystem::List() const {
  std::vector<Entry> entries;
  ListBelow(*root_, std::u16string(), entries);
  return entries;
}

// Lists depth first, each folder just before its contents and siblings in the order of their
// folded names. Names are full paths from the root, such as a\b.
void MemoryFileSystem::ListBelow(const Node& folder, const std::u16string& prefix,
                                 std::vector<Entry>& out) const {
  for (const auto& [key, child] : folder.children) {
    Entry entry;
    entry.name = prefix + child->name;
    entry.isFolder = child->isFolder;
    entry.size = child->record->bytes.size();
    entry.attributes = child->record->attributes;
    entry.modified = child->record->modified;
    entry.isLink = child->isLink;
    out.push_back(entry);
    // Links have isFolder false and are not entered, so links that form a circle cannot make this
    // run on.
    if (child->isFolder) ListBelow(*child, entry.name + u"\\", out);
  }
}
