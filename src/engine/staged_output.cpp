/*
 * Keeps what a run writes apart from the destination until one commit renames it into place. Names
 * are first normalised by Sort; anchored ones go straight to files_, while the others are matched
 * by folded key against the sorted entries_. A write has StagedParents mirror the folders on its
 * way, and is recorded in entries_ once the disk operation has succeeded; a look-up lets a staged
 * file stand before the destination's. Commit turns the entries into a plan, writes it as a
 * journal and only then hands it to RunCommit. Pointers to entries hold only until entries_ next
 * gains or loses one.
 */
#include "engine/staged_output.h"

#include <algorithm>

#include "engine/extraction_observer.h"

namespace {

bool IsStagingSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Folds A to Z only; other letters compare as they stand. Each character gives exactly one, so a
// position found in a path also fits its key, which StagedParents relies on when it cuts both at
// the same place.
WideName FoldedStagingName(const WideName& text) {
  WideName out;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    out.Push(c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c);
  }
  return out;
}

// Empty for a name directly in the destination, which callers take as having no parent to check or
// make.
WideName StagedParentOf(const WideName& path) {
  const size_t cut = path.LastIndexOf(L'\\');
  return cut == WideName::kNone ? WideName() : path.Prefix(cut);
}

bool StartsWithName(const WideName& text, const WideName& prefix) {
  return text.size() >= prefix.size() && text.Prefix(prefix.size()) == prefix;
}

}  // namespace

StagedOutput::Name StagedOutput::Sort(const wchar_t* name) const {
  Name sorted;
  // Returns with path and key still empty, so callers must test anchored before they use either.
  if (IsStagingSeparator(name[0]) || (name[0] != 0 && name[1] == L':')) {
    sorted.anchored = true;
    return sorted;
  }
  const WideName dot(L".");
  const WideName dots(L"..");
  WideName component;
  // Ends the component collected so far. Empty and "." components are dropped, so that different
  // spellings of one place share one entry: "a//./B.txt" gives the path "a\B.txt" and the key
  // "a\b.txt".
  auto take = [&] {
    if (component == dots) sorted.anchored = true;
    if (!component.empty() && component != dot) {
      if (!sorted.path.empty()) sorted.path.Push(L'\\');
      sorted.path.Push(component);
    }
    component.MakeEmpty();
  };
  for (const wchar_t* p = name; *p != 0; ++p) {
    if (IsStagingSeparator(*p)) {
      take();
    } else {
      component.Push(*p);
    }
  }
  // The last component has no separator behind it to end it.
  take();
  sorted.key = FoldedStagingName(sorted.path);
  const WideName reserved = FoldedStagingName(kStagingFolder);
  // The match must end at the end of the key or at a separator; a longer name that merely begins
  // like the staging folder's is an ordinary name.
  sorted.reserved = StartsWithName(sorted.key, reserved) &&
                    (sorted.key.size() == reserved.size() || sorted.key[reserved.size()] == L'\\');
  return sorted;
}

namespace {

bool EntryBefore(const WideName& entryKey, const WideName& key) { return entryKey < key; }

}  // namespace

StagedOutput::Entry* StagedOutput::Staged(const WideName& key) {
  auto found = std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const Entry& entry, const WideName& k) { return EntryBefore(entry.key, k); });
  return found == entries_.end() || found->key != key ? nullptr : &*found;
}

// Inserts at the place lower_bound found, which keeps entries_ sorted and each key single. The
// insertion may move the other entries, so pointers from an earlier Staged call must not be used
// after it.
StagedOutput::Entry& StagedOutput::StagedOrNew(const WideName& key) {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& entry, const WideName& k) { return EntryBefore(entry.key, k); });
  if (at != entries_.end() && at->key == key) return *at;
  Entry made;
  made.key = key;
  return *entries_.insert(at, made);
}

// Wipes attributes and times kept for an earlier file of this name; otherwise the commit would set
// them on the new one.
StagedOutput::Entry& StagedOutput::Restaged(const WideName& key, const WideName& path) {
  Entry& entry = StagedOrNew(key);
  entry = Entry{};
  entry.key = key;
  entry.path = path;
  return entry;
}

void StagedOutput::Unstage(const WideName& key) {
  if (const Entry* entry = Staged(key)) entries_.erase(entries_.begin() + (entry - entries_.data()));
}

bool StagedOutput::InDestination(const WideName& path, FileFacts& facts) { return files_.Lookup(path.get(), facts); }

bool StagedOutput::StagedParents(const Name& name) {
  // Every write into the staging folder comes through here: the folder is
  // made only once the run has something to put in it.
  if (!begun_ && !Begin()) return false;
  // Takes the folders from the top down, since each can be made only inside the one before. For
  // "a\b\c.txt" it handles "a", then "a\b", and returns at the last component, which is the
  // caller's to make.
  size_t from = 0;
  for (;;) {
    const size_t cut = name.path.IndexOf(L'\\', from);
    if (cut == WideName::kNone) return true;
    const WideName folder = name.path.Prefix(cut);
    const WideName key = name.key.Prefix(cut);
    from = cut + 1;
    Entry* entry = Staged(key);
    // A folder already in the staging tree needs nothing more. One that was only stamped has no
    // counterpart there yet and goes on to be mirrored.
    if (entry != nullptr && entry->folder && entry->onDisk) continue;
    if (entry != nullptr && !entry->folder) return false;
    // A folder of the destination, mirrored in the staging folder; never
    // one behind a link.
    FileFacts facts;
    if (!InDestination(folder, facts) || !facts.isDirectory || facts.isLink) return false;
    const WideName staged = StagingPath(L"new", folder);
    // Not being created is no failure if a folder already stands there.
    if (files_.CreateFolder(staged.get()) != FolderResult::Created) {
      FileFacts there;
      if (!files_.Lookup(staged.get(), there) || !there.isDirectory) return false;
    }
    // StagedOrNew and not Restaged: an entry that SetFolderTimes made earlier must keep its times
    // when it becomes a folder on disk.
    Entry& made = StagedOrNew(key);
    if (made.path.empty()) made.path = folder;
    made.folder = true;
    made.onDisk = true;
  }
}

bool StagedOutput::Begin() {
  const WideName root(kStagingFolder);
  // A folder that is already there counts as failure, and begun_ stays false, so Discard will not
  // delete what this run did not make.
  if (files_.CreateFolder(root.get()) != FolderResult::Created) return false;
  // Set before the subfolders are made, so that Discard removes the staging folder even when one
  // of them fails.
  begun_ = true;
  files_.SetAttributes(root.get(), kAttributeHidden);
  return files_.CreateFolder(StagingPath(L"new", WideName()).get()) == FolderResult::Created &&
         files_.CreateFolder(StagingPath(L"old", WideName()).get()) == FolderResult::Created;
}

void StagedOutput::Discard() {
  if (begun_) files_.RemoveTree(WideName(kStagingFolder).get());
  begun_ = false;
  entries_.clear();
}

std::unique_ptr<FileStream> StagedOutput::OpenForReading(const wchar_t* name) {
  const Name n = Sort(name);
  if (n.anchored || n.path.empty()) return files_.OpenForReading(name);
  if (n.reserved) return nullptr;
  const Entry* entry = Staged(n.key);
  if (entry != nullptr && !entry->folder) return files_.OpenForReading(StagingPath(L"new", n.path).get());
  return files_.OpenForReading(n.path.get());
}

std::unique_ptr<FileStream> StagedOutput::CreateForWriting(const wchar_t* name) {
  const Name n = Sort(name);
  if (n.anchored) return files_.CreateForWriting(name);
  FileFacts facts;
  // Only a name that is free in both places can be created. An existing file is replaced by
  // writing under another name and then calling Replace.
  if (n.reserved || n.path.empty() || Staged(n.key) != nullptr || InDestination(n.path, facts)) return nullptr;
  if (!StagedParents(n)) return nullptr;
  auto created = files_.CreateForWriting(StagingPath(L"new", n.path).get());
  if (created) Restaged(n.key, n.path);
  return created;
}

bool StagedOutput::Replace(const wchar_t* from, const wchar_t* to) {
  const Name source = Sort(from);
  const Name target = Sort(to);
  if (source.anchored && target.anchored) return files_.Replace(from, to);
  if (source.anchored || target.anchored || source.reserved || target.reserved || target.path.empty()) return false;
  const Entry* staged = Staged(source.key);
  if (staged == nullptr || staged->folder) return false;
  const Entry* replaced = Staged(target.key);
  if (replaced != nullptr && replaced->folder) return false;
  FileFacts facts;
  // A plain file of the destination may stand at the target: it stays untouched here, and
  // BuildPlan later plans to set it aside. A folder or a link is refused now, not first at the
  // commit.
  if (InDestination(target.path, facts) && (facts.isDirectory || facts.isLink)) return false;
  // May insert into entries_, so staged and replaced are not used beyond this point.
  if (!StagedParents(target)) return false;
  if (!files_.Replace(StagingPath(L"new", source.path).get(), StagingPath(L"new", target.path).get())) return false;
  // The order matters when the two names differ only in case: both have one key, and unstaging
  // last would delete the entry just made for the target.
  Unstage(source.key);
  Restaged(target.key, target.path);
  return true;
}

bool StagedOutput::RemoveFile(const wchar_t* name) {
  const Name n = Sort(name);
  if (n.anchored) return files_.RemoveFile(name);
  const Entry* entry = Staged(n.key);
  // Only what the run wrote: the destination's own files stay until the commit.
  if (entry == nullptr || entry->folder) return false;
  if (!files_.RemoveFile(StagingPath(L"new", n.path).get())) return false;
  // From now on Lookup shows the destination's own file of this name again, if it has one.
  Unstage(n.key);
  return true;
}

bool StagedOutput::Move(const wchar_t*, const wchar_t*) { return false; }

bool StagedOutput::RemoveTree(const wchar_t*) { return false; }

FolderResult StagedOutput::CreateFolder(const wchar_t* name) {
  const Name n = Sort(name);
  if (n.anchored) return files_.CreateFolder(name);
  FileFacts facts;
  const Entry* existing = Staged(n.key);
  if (n.reserved || n.path.empty() || (existing != nullptr && existing->onDisk) || InDestination(n.path, facts))
    return FolderResult::Failed;
  // The parent is checked before StagedParents, whose plain false could not tell a missing parent
  // from another failure.
  const WideName parent = StagedParentOf(n.path);
  if (!parent.empty()) {
    const Entry* staged = Staged(FoldedStagingName(parent));
    const bool there = (staged != nullptr && staged->folder && staged->onDisk) ||
                       (InDestination(parent, facts) && facts.isDirectory);
    if (!there) return FolderResult::ParentMissing;
  }
  if (!StagedParents(n)) return FolderResult::Failed;
  const FolderResult made = files_.CreateFolder(StagingPath(L"new", n.path).get());
  if (made == FolderResult::Created) Restaged(n.key, n.path).folder = true;
  return made;
}

bool StagedOutput::Lookup(const wchar_t* name, FileFacts& facts) {
  const Name n = Sort(name);
  if (n.anchored || n.path.empty()) return files_.Lookup(name, facts);
  if (n.reserved) return false;
  const Entry* entry = Staged(n.key);
  // A staged file stands for whatever the destination has; a folder of the
  // destination (or a link there) is shown as itself, so the run's checks
  // on the way see it.
  bool found = false;
  if (entry != nullptr && !entry->folder) {
    found = files_.Lookup(StagingPath(L"new", n.path).get(), facts);
  } else if (InDestination(n.path, facts)) {
    found = true;
  } else if (entry != nullptr && entry->onDisk) {
    found = files_.Lookup(StagingPath(L"new", n.path).get(), facts);
  }
  // Attributes still waiting for the commit are shown as if already set. SetAttributes took the
  // directory bit out, so it is put back from what was found.
  if (found && entry != nullptr && entry->setAttributes) {
    facts.attributes = entry->attributes | (facts.isDirectory ? uint32_t{kAttributeDirectory} : 0u);
  }
  return found;
}

bool StagedOutput::SetAttributes(const wchar_t* name, uint32_t attributes) {
  const Name n = Sort(name);
  if (n.anchored) return files_.SetAttributes(name, attributes);
  if (n.reserved || n.path.empty()) return false;
  Entry* entry = Staged(n.key);
  if (entry == nullptr) {
    // The destination's own file keeps its attributes: the commit puts it
    // aside by a rename, which they do not hinder.
    FileFacts facts;
    return InDestination(n.path, facts);
  }
  entry->setAttributes = true;
  entry->attributes = attributes & ~uint32_t{kAttributeDirectory};
  return true;
}

bool StagedOutput::SetFolderTimes(const wchar_t* name, uint64_t modified, uint64_t created, uint64_t accessed) {
  const Name n = Sort(name);
  if (n.anchored) return files_.SetFolderTimes(name, modified, created, accessed);
  if (n.reserved || n.path.empty()) return false;
  Entry* entry = Staged(n.key);
  FileFacts facts;
  if (entry == nullptr) {
    if (!InDestination(n.path, facts) || !facts.isDirectory) return false;
    // A destination folder that is only stamped: with onDisk false BuildPlan places nothing for
    // it, but Commit still collects its times.
    entry = &StagedOrNew(n.key);
    entry->path = n.path;
    entry->folder = true;
    entry->onDisk = false;
  }
  if (!entry->folder) return false;
  entry->setTimes = true;
  entry->modified = modified;
  entry->created = created;
  entry->accessed = accessed;
  return true;
}

bool StagedOutput::FreeSpace(const wchar_t* name, uint64_t& bytes) { return files_.FreeSpace(name, bytes); }

// Plans one folder level and descends only where the destination already has a real folder. With
// "a" and "a\b.txt" staged, a missing "a" gives the single step Place "a"; an existing one is
// entered and gives steps for "a\b.txt" alone.
void StagedOutput::BuildPlan(const WideName& folderKey, CommitPlan& plan, WideName& conflict) {
  WideName prefix = folderKey;
  // With the separator at its end the prefix for "a" matches "a\b.txt" but not "ab.txt".
  if (!prefix.empty()) prefix.Push(L'\\');
  auto first = std::lower_bound(entries_.begin(), entries_.end(), prefix,
                                [](const Entry& entry, const WideName& k) { return EntryBefore(entry.key, k); });
  for (size_t i = static_cast<size_t>(first - entries_.begin()); i < entries_.size() && conflict.empty(); ++i) {
    const Entry& entry = entries_[i];
    const WideName& key = entry.key;
    if (!StartsWithName(key, prefix)) break;
    // Deeper names are left to the call for their own folder, or move along when that folder is
    // placed whole.
    if (key.size() == prefix.size() || key.IndexOf(L'\\', prefix.size()) != WideName::kNone) continue;
    FileFacts there;
    const bool exists = InDestination(entry.path, there);
    if (!entry.onDisk) {
      if (exists && there.isDirectory && !there.isLink) BuildPlan(key, plan, conflict);
      continue;
    }
    if (!exists) {
      // Nothing in the way: the file, or the folder with all below it, in one rename.
      plan.steps.push_back({CommitStepKind::Place, entry.path});
    } else if (entry.folder && there.isDirectory && !there.isLink) {
      BuildPlan(key, plan, conflict);
    } else if (!entry.folder && !there.isDirectory && !there.isLink) {
      // The old file goes aside into the staging folder, in a folder of the
      // same name as its own.
      const WideName parent = StagedParentOf(entry.path);
      size_t from = 0;
      // Makes the folders from the top: for the parent "a\b" first "a", then "a\b", both under
      // "old".
      while (!parent.empty()) {
        const size_t cut = parent.IndexOf(L'\\', from);
        const WideName part = cut == WideName::kNone ? parent : parent.Prefix(cut);
        files_.CreateFolder(StagingPath(L"old", part).get());
        if (cut == WideName::kNone) break;
        from = cut + 1;
      }
      // Aside comes before Place, because the name must be free before the new file is renamed to
      // it.
      plan.steps.push_back({CommitStepKind::Aside, entry.path});
      plan.steps.push_back({CommitStepKind::Place, entry.path});
    } else {
      // A file against a folder, or a link in the way. A set conflict also ends the loops of the
      // calling levels, and Commit then discards the run before any rename.
      conflict = entry.path;
    }
  }
}

CommitEnd StagedOutput::Commit(ExtractionObserver* observer, WideName& failedPath) {
  // A run that wrote and stamped nothing has nothing to commit, and needs no
  // staging folder: a destination it may not even write into stays as it is.
  if (entries_.empty()) {
    Discard();
    return CommitEnd::Done;
  }
  // Entries without a staging folder come from SetFolderTimes alone.
  if (!begun_ && !Begin()) {
    failedPath = WideName(kStagingFolder);
    Discard();
    return CommitEnd::RolledBack;
  }
  CommitPlan plan;
  WideName conflict;
  BuildPlan(WideName(), plan, conflict);
  for (const Entry& entry : entries_) {
    if (!entry.setAttributes && !entry.setTimes) continue;
    // A new file has only "archive"; others need a call.
    if (!entry.folder && !entry.setTimes && (entry.attributes & ~uint32_t{kAttributeArchive}) == 0) continue;
    plan.stamps.push_back(entry);  // its CommitStamp part
  }
  bool written = false;
  if (conflict.empty()) {
    const std::vector<unsigned char> bytes = EncodeJournal(plan);
    if (auto journal = files_.CreateForWriting(JournalPath().get())) {
      written = journal->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) && journal->Flush();
      // Close is called first in the condition, so the file is closed even after a failed write,
      // and a failed close also makes the journal count as not written.
      written = journal->Close() && written;
    }
    if (!written) conflict = JournalPath();
  }
  if (!conflict.empty()) {
    failedPath = conflict;
    Discard();
    return CommitEnd::RolledBack;
  }
  // From here Discard leaves the staging folder alone: the steps move the destination's old files
  // into it, and deleting it could lose them.
  begun_ = false;
  const CommitEnd end = RunCommit(files_, plan, 0, observer, failedPath);
  entries_.clear();
  return end;
}
