#include "engine/staged_output.h"

#include "engine/extraction_observer.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

std::u16string Folded(const std::u16string& text) {
  std::u16string out(text);
  for (char16_t& c : out) c = Fold(c);
  return out;
}

std::u16string ParentOf(const std::u16string& path) {
  const size_t cut = path.rfind(u'\\');
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

}  // namespace

StagedOutput::Name StagedOutput::Sort(const wchar_t* name) const {
  Name sorted;
  if (IsSeparator(name[0]) || (name[0] != 0 && name[1] == L':')) {
    sorted.anchored = true;
    return sorted;
  }
  std::u16string component;
  auto take = [&] {
    if (component == u"..") sorted.anchored = true;
    if (!component.empty() && component != u".") {
      if (!sorted.path.empty()) sorted.path += u'\\';
      sorted.path += component;
    }
    component.clear();
  };
  for (const wchar_t* p = name; *p != 0; ++p) {
    if (IsSeparator(*p)) {
      take();
    } else {
      component.push_back(static_cast<char16_t>(*p));
    }
  }
  take();
  sorted.key = Folded(sorted.path);
  const std::u16string reserved = Folded(kStagingFolder);
  sorted.reserved = sorted.key.compare(0, reserved.size(), reserved) == 0 &&
                    (sorted.key.size() == reserved.size() || sorted.key[reserved.size()] == u'\\');
  return sorted;
}

StagedOutput::Entry* StagedOutput::Staged(const std::u16string& key) {
  auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

bool StagedOutput::InDestination(const std::u16string& path, FileFacts& facts) {
  return files_.Lookup(WideName(path).get(), facts);
}

bool StagedOutput::StagedParents(const Name& name) {
  // Every write into the staging folder comes through here: the folder is
  // made only once the run has something to put in it.
  if (!begun_ && !Begin()) return false;
  size_t from = 0;
  for (;;) {
    const size_t cut = name.path.find(u'\\', from);
    if (cut == std::u16string::npos) return true;
    const std::u16string folder = name.path.substr(0, cut);
    const std::u16string key = name.key.substr(0, cut);
    from = cut + 1;
    Entry* entry = Staged(key);
    if (entry != nullptr && entry->folder && entry->onDisk) continue;
    if (entry != nullptr && !entry->folder) return false;
    // A folder of the destination, mirrored in the staging folder; never
    // one behind a link.
    FileFacts facts;
    if (!InDestination(folder, facts) || !facts.isDirectory || facts.isLink) return false;
    const WideName staged(StagingPath(u"new", folder));
    if (files_.CreateFolder(staged.get()) != FolderResult::Created) {
      FileFacts there;
      if (!files_.Lookup(staged.get(), there) || !there.isDirectory) return false;
    }
    Entry& made = entries_[key];
    if (made.path.empty()) made.path = folder;
    made.folder = true;
    made.onDisk = true;
  }
}

bool StagedOutput::Begin() {
  const WideName root(kStagingFolder);
  if (files_.CreateFolder(root.get()) != FolderResult::Created) return false;
  begun_ = true;
  files_.SetAttributes(root.get(), kAttributeHidden);
  return files_.CreateFolder(WideName(StagingPath(u"new", u"")).get()) == FolderResult::Created &&
         files_.CreateFolder(WideName(StagingPath(u"old", u"")).get()) == FolderResult::Created;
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
  if (entry != nullptr && !entry->folder) return files_.OpenForReading(WideName(StagingPath(u"new", n.path)).get());
  return files_.OpenForReading(WideName(n.path).get());
}

std::unique_ptr<FileStream> StagedOutput::CreateForWriting(const wchar_t* name) {
  const Name n = Sort(name);
  if (n.anchored) return files_.CreateForWriting(name);
  FileFacts facts;
  if (n.reserved || n.path.empty() || Staged(n.key) != nullptr || InDestination(n.path, facts)) return nullptr;
  if (!StagedParents(n)) return nullptr;
  auto created = files_.CreateForWriting(WideName(StagingPath(u"new", n.path)).get());
  if (created) {
    Entry& entry = entries_[n.key];
    entry = Entry{};
    entry.path = n.path;
  }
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
  if (InDestination(target.path, facts) && (facts.isDirectory || facts.isLink)) return false;
  if (!StagedParents(target)) return false;
  if (!files_.Replace(WideName(StagingPath(u"new", source.path)).get(),
                      WideName(StagingPath(u"new", target.path)).get()))
    return false;
  entries_.erase(source.key);
  Entry& entry = entries_[target.key];
  entry = Entry{};
  entry.path = target.path;
  return true;
}

bool StagedOutput::RemoveFile(const wchar_t* name) {
  const Name n = Sort(name);
  if (n.anchored) return files_.RemoveFile(name);
  const Entry* entry = Staged(n.key);
  // Only what the run wrote: the destination's own files stay until the commit.
  if (entry == nullptr || entry->folder) return false;
  if (!files_.RemoveFile(WideName(StagingPath(u"new", n.path)).get())) return false;
  entries_.erase(n.key);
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
  const std::u16string parent = ParentOf(n.path);
  if (!parent.empty()) {
    const Entry* staged = Staged(Folded(parent));
    const bool there = (staged != nullptr && staged->folder && staged->onDisk) ||
                       (InDestination(parent, facts) && facts.isDirectory);
    if (!there) return FolderResult::ParentMissing;
  }
  if (!StagedParents(n)) return FolderResult::Failed;
  const FolderResult made = files_.CreateFolder(WideName(StagingPath(u"new", n.path)).get());
  if (made == FolderResult::Created) {
    Entry& entry = entries_[n.key];
    entry = Entry{};
    entry.path = n.path;
    entry.folder = true;
  }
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
    found = files_.Lookup(WideName(StagingPath(u"new", n.path)).get(), facts);
  } else if (InDestination(n.path, facts)) {
    found = true;
  } else if (entry != nullptr && entry->onDisk) {
    found = files_.Lookup(WideName(StagingPath(u"new", n.path)).get(), facts);
  }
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
    entry = &entries_[n.key];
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

void StagedOutput::BuildPlan(const std::u16string& folderKey, CommitPlan& plan, std::u16string& conflict) {
  const std::u16string prefix = folderKey.empty() ? folderKey : folderKey + u'\\';
  for (auto it = entries_.lower_bound(prefix); it != entries_.end() && conflict.empty(); ++it) {
    const std::u16string& key = it->first;
    if (key.compare(0, prefix.size(), prefix) != 0) break;
    if (key.size() == prefix.size() || key.find(u'\\', prefix.size()) != std::u16string::npos) continue;
    const Entry& entry = it->second;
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
      const std::u16string parent = ParentOf(entry.path);
      size_t from = 0;
      while (!parent.empty()) {
        const size_t cut = parent.find(u'\\', from);
        const std::u16string part = cut == std::u16string::npos ? parent : parent.substr(0, cut);
        files_.CreateFolder(WideName(StagingPath(u"old", part)).get());
        if (cut == std::u16string::npos) break;
        from = cut + 1;
      }
      plan.steps.push_back({CommitStepKind::Aside, entry.path});
      plan.steps.push_back({CommitStepKind::Place, entry.path});
    } else {
      conflict = entry.path;
    }
  }
}

CommitEnd StagedOutput::Commit(ExtractionObserver* observer, std::u16string& failedPath) {
  // A run that wrote and stamped nothing has nothing to commit, and needs no
  // staging folder: a destination it may not even write into stays as it is.
  if (entries_.empty()) {
    Discard();
    return CommitEnd::Done;
  }
  if (!begun_ && !Begin()) {
    failedPath = kStagingFolder;
    Discard();
    return CommitEnd::RolledBack;
  }
  CommitPlan plan;
  std::u16string conflict;
  BuildPlan(std::u16string(), plan, conflict);
  for (const auto& [key, entry] : entries_) {
    if (!entry.setAttributes && !entry.setTimes) continue;
    // A new file has only "archive"; others need a call.
    if (!entry.folder && !entry.setTimes && (entry.attributes & ~uint32_t{kAttributeArchive}) == 0) continue;
    CommitStamp stamp;
    stamp.path = entry.path;
    stamp.folder = entry.folder;
    stamp.setAttributes = entry.setAttributes;
    stamp.attributes = entry.attributes;
    stamp.setTimes = entry.setTimes;
    stamp.modified = entry.modified;
    stamp.created = entry.created;
    stamp.accessed = entry.accessed;
    plan.stamps.push_back(stamp);
  }
  bool written = false;
  if (conflict.empty()) {
    const std::vector<unsigned char> bytes = EncodeJournal(plan);
    if (auto journal = files_.CreateForWriting(WideName(JournalPath()).get())) {
      written = journal->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) && journal->Flush();
      written = journal->Close() && written;
    }
    if (!written) conflict = JournalPath();
  }
  if (!conflict.empty()) {
    failedPath = conflict;
    Discard();
    return CommitEnd::RolledBack;
  }
  begun_ = false;
  const CommitEnd end = RunCommit(files_, plan, 0, observer, failedPath);
  entries_.clear();
  return end;
}
