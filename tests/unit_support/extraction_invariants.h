// The rules an extraction run keeps whatever the archive holds, one way to
// set such a run up, and one checker of its result. The fuzz target
// fuzz_extract_archive and the hostile-archive suite (tests/native/hostile)
// both run through here, so a rule is stated once.
//
// A run extracts "setup.exe" (in a tree of its own) into an in-memory
// destination that already holds a few files, one of them read-only. After
// the run:
//   - Execute returned an exit code from the documented set;
//   - no name reached outside the destination;
//   - no operation went through a link that was in the destination (a
//     junction or a symbolic link, to a folder beside it or to a file);
//   - progress never went beyond its total;
//   - every file the run created or replaced has a CRC-32 that a header of
//     the archive declares (nothing unverified is ever put in place), or,
//     where the archive has AES members of vendor version 2 (CRC 0, vouched
//     for by their authentication code), is no larger than the largest;
//   - every file that was there before is still there, unchanged unless a
//     file passing the rule above replaced it;
//   - no temporary file (~zt*.tmp) is left;
//   - all or nothing: a run that did not commit (it failed, was stopped or
//     its commit failed) leaves the destination as it was, byte for byte;
//     a run killed part way (RunSetup::kill) leaves, once the next run's
//     recovery has looked at it, the old tree or the tree the same run makes
//     when nothing kills it; and no staging folder is left;
//   - no file is larger than the uncompressed size declared for its member,
//     and all the bytes written add up to no more than the sizes declared;
//   - the bytes written stay within what the input can inflate to.
//
// Members are recognised by CRC, not by name: the run rewrites names (colons,
// separators, "..", the Unicode path field, a rename answer), but every file
// it keeps passed the check against a CRC that one of the member's headers
// declares. The declared values are gathered by signature from the whole
// input, so they are a superset of what the engine reads: a rule broken
// against them is broken for any reading of the archive.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/commit_journal.h"
#include "engine/extraction_run.h"
#include "engine/staged_run.h"
#include "platform/crc32.h"
#include "platform/memory_file_system.h"
#include "platform/protected_text.h"
#include "unit_support/faulty_file_system.h"

// Names pass as 16-bit wchar_t text, as in the portable libraries.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

namespace invariants {

enum class Rule {
  KnownExitCode,
  StaysInDestination,
  NeverThroughLink,
  ProgressWithinTotal,
  ContentMatchesCrc,
  ExistingFilesKept,
  NoTemporaryLeft,
  FileWithinDeclaredSize,
  WrittenWithinDeclaredSizes,
  WrittenWithinExpansion,
  AllOrNothing,
  NoStagingLeft,
  FinishesPromptly,  // timed by whoever runs the case, not by Check
};

inline const char* NameOf(Rule rule) {
  switch (rule) {
    case Rule::KnownExitCode: return "known-exit-code";
    case Rule::StaysInDestination: return "stays-in-destination";
    case Rule::NeverThroughLink: return "never-through-link";
    case Rule::ProgressWithinTotal: return "progress-within-total";
    case Rule::ContentMatchesCrc: return "content-matches-crc";
    case Rule::ExistingFilesKept: return "existing-files-kept";
    case Rule::NoTemporaryLeft: return "no-temporary-left";
    case Rule::FileWithinDeclaredSize: return "file-within-declared-size";
    case Rule::WrittenWithinDeclaredSizes: return "written-within-declared-sizes";
    case Rule::WrittenWithinExpansion: return "written-within-expansion";
    case Rule::AllOrNothing: return "all-or-nothing";
    case Rule::NoStagingLeft: return "no-staging-left";
    case Rule::FinishesPromptly: return "finishes-promptly";
  }
  return "?";
}

// Rules the engine does not keep yet, while a fix is under way. A breach of
// a rule listed here is counted and shown as known instead of failing the
// hostile suite or stopping the fuzzer; the checker itself still tests every
// rule. Add a rule only with the fix that will take it out again; empty, as
// now, every rule holds.
inline const std::vector<Rule> kPendingEngineFixes = {};

inline bool IsPendingEngineFix(Rule rule) {
  return std::find(kPendingEngineFixes.begin(), kPendingEngineFixes.end(), rule) !=
         kPendingEngineFixes.end();
}

struct Breach {
  Rule rule;
  std::string detail;
};

// ---------------------------------------------------------------------------
// What the archive declares, read by signature from every byte of the input.

namespace detail {

inline uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }
inline uint64_t Get64(const uint8_t* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

inline uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Calls visit(data, size) for each ZIP64 block (tag 1) of an extra field,
// walking whole blocks as the format lays them out.
template <class Visit>
void ForEachZip64Block(const uint8_t* extra, size_t length, Visit visit) {
  size_t pos = 0;
  while (length - pos >= 4) {
    const uint32_t tag = Get16(extra + pos);
    const size_t blockSize = Get16(extra + pos + 2);
    if (blockSize > length - pos - 4) return;
    if (tag == 0x0001) visit(extra + pos + 4, blockSize);
    pos += 4 + blockSize;
  }
}

// Whether an extra field holds an AES block (0x9901) of vendor version 2,
// whose member keeps CRC 0: its content is vouched for by its authentication
// code, which the engine checks, not by a CRC the checker could compare.
inline bool HasAesVersion2(const uint8_t* extra, size_t length) {
  size_t pos = 0;
  while (length - pos >= 4) {
    const size_t blockSize = Get16(extra + pos + 2);
    if (blockSize > length - pos - 4) return false;
    if (Get16(extra + pos) == 0x9901 && blockSize >= 2 && Get16(extra + pos + 4) == 2) return true;
    pos += 4 + blockSize;
  }
  return false;
}

// One local or central header found by its signature.
struct Header {
  size_t at = 0;
  uint32_t crc = 0;
  uint64_t size = 0;  // declared uncompressed size, ZIP64 applied
  bool authenticated = false;      // AES vendor version 2 (HasAesVersion2)
  bool defersToCentral = false;    // a local header with flag bit 3
  std::vector<uint64_t> offsets;   // a central header's local header offsets
};

// The uncompressed size a header declares: its 32-bit field, or where that is
// 0xFFFFFFFF, the first value of a ZIP64 block (the largest when several
// blocks give one). A central header's local header offsets come the same
// way, after the two sizes where those are 0xFFFFFFFF.
inline void ApplyZip64(const uint8_t* extra, size_t length, uint32_t size32, uint32_t packed32,
                       uint32_t offset32, bool central, Header& h) {
  h.size = size32;
  if (central) h.offsets.push_back(offset32);
  const bool sizeIn = size32 == 0xFFFFFFFFu;
  const size_t offsetAt = (sizeIn ? 8u : 0u) + (packed32 == 0xFFFFFFFFu ? 8u : 0u);
  bool sizeFound = false;
  ForEachZip64Block(extra, length, [&](const uint8_t* data, size_t blockSize) {
    if (sizeIn && blockSize >= 8) {
      const uint64_t value = Get64(data);
      h.size = sizeFound ? std::max(h.size, value) : value;
      sizeFound = true;
    }
    if (central && offset32 == 0xFFFFFFFFu && blockSize >= offsetAt + 8) h.offsets.push_back(Get64(data + offsetAt));
  });
}

}  // namespace detail

class DeclaredFacts {
 public:
  DeclaredFacts(const uint8_t* data, size_t size) {
    using namespace detail;
    std::vector<Header> locals, centrals;
    std::vector<int64_t> adjustments = {0};
    // Enough end records for any archive; a hostile input with thousands of
    // them gains nothing from each one more.
    constexpr size_t kMostEndRecords = 16;
    size_t endRecords = 0;
    for (size_t i = 0; i + 4 <= size; ++i) {
      if (data[i] != 'P' || data[i + 1] != 'K') continue;
      const uint8_t* p = data + i;
      if (p[2] == 1 && p[3] == 2 && i + 46 <= size) {
        Header h;
        h.at = i;
        h.crc = Get32(p + 16);
        const size_t extraAt = i + 46 + Get16(p + 28);
        const size_t extraEnd = std::min(size, extraAt + Get16(p + 30));
        ApplyZip64(data + std::min(extraAt, size), extraEnd > extraAt ? extraEnd - extraAt : 0, Get32(p + 24),
                   Get32(p + 20), Get32(p + 42), true, h);
        h.authenticated = HasAesVersion2(data + std::min(extraAt, size), extraEnd > extraAt ? extraEnd - extraAt : 0);
        centrals.push_back(h);
      } else if (p[2] == 3 && p[3] == 4 && i + 30 <= size) {
        Header h;
        h.at = i;
        h.crc = Get32(p + 14);
        h.defersToCentral = (Get16(p + 6) & 0x0008) != 0;
        const size_t extraAt = i + 30 + Get16(p + 26);
        const size_t extraEnd = std::min(size, extraAt + Get16(p + 28));
        ApplyZip64(data + std::min(extraAt, size), extraEnd > extraAt ? extraEnd - extraAt : 0, Get32(p + 22),
                   Get32(p + 18), 0, false, h);
        h.authenticated = HasAesVersion2(data + std::min(extraAt, size), extraEnd > extraAt ? extraEnd - extraAt : 0);
        locals.push_back(h);
      } else if (p[2] == 5 && p[3] == 6 && i + 22 <= size && endRecords < kMostEndRecords) {
        ++endRecords;
        adjustments.push_back(static_cast<int64_t>(i) - static_cast<int64_t>(Get32(p + 12)) -
                              static_cast<int64_t>(Get32(p + 16)));
      } else if (p[2] == 6 && p[3] == 6 && i + 56 <= size && endRecords < kMostEndRecords) {
        ++endRecords;
        const uint64_t end = SaturatingAdd(Get64(p + 40), Get64(p + 48));
        if (end <= i) adjustments.push_back(static_cast<int64_t>(i - end));
      }
    }
    std::map<size_t, const Header*> localAt;
    for (const Header& l : locals) {
      localAt[l.at] = &l;
      if (l.authenticated) authenticatedSize_ = std::max(authenticatedSize_, l.size);
      if (l.defersToCentral) continue;
      Raise(l.crc, l.size);
      sum_ = SaturatingAdd(sum_, l.size);
    }
    for (const Header& c : centrals) {
      uint64_t largest = c.size;
      std::vector<uint32_t> crcs = {c.crc};
      for (uint64_t offset : c.offsets) {
        for (int64_t adjustment : adjustments) {
          int64_t at = 0;
          if (offset > static_cast<uint64_t>(INT64_MAX) ||
              __builtin_add_overflow(static_cast<int64_t>(offset), adjustment, &at) || at < 0)
            continue;
          auto found = localAt.find(static_cast<size_t>(at));
          if (found == localAt.end()) continue;
          largest = std::max(largest, found->second->size);
          if (!found->second->defersToCentral) crcs.push_back(found->second->crc);
        }
      }
      for (uint32_t crc : crcs) Raise(crc, largest);
      if (c.authenticated) authenticatedSize_ = std::max(authenticatedSize_, largest);
      sum_ = SaturatingAdd(sum_, largest);
    }
  }

  bool DeclaresCrc(uint32_t crc) const { return largest_.count(crc) != 0; }
  // The largest uncompressed size of the members that declare this CRC.
  uint64_t LargestSizeFor(uint32_t crc) const {
    auto found = largest_.find(crc);
    return found == largest_.end() ? 0 : found->second;
  }
  // The declared sizes of every header added up (saturating).
  uint64_t SizeSum() const { return sum_; }
  // The largest declared size of an AES member of vendor version 2 (0: none):
  // a file no larger may hold content that no CRC declares.
  uint64_t AuthenticatedSize() const { return authenticatedSize_; }

 private:
  void Raise(uint32_t crc, uint64_t size) {
    uint64_t& slot = largest_[crc];
    slot = std::max(slot, size);
  }
  std::map<uint32_t, uint64_t> largest_;
  uint64_t sum_ = 0;
  uint64_t authenticatedSize_ = 0;
};

// ---------------------------------------------------------------------------
// The destination's files before the run.

struct PresetFile {
  const wchar_t* name;
  std::u16string key;
  const char* content;
  uint32_t attributes;
  uint64_t modified;
};

inline const std::vector<PresetFile>& PresetFiles() {
  static const std::vector<PresetFile> files = {
      {L"a.txt", u"a.txt", "alpha\n", 0, 0},
      {L"dir\\b.bin", u"dir\\b.bin", "\x01\x02\x03", 0, 0},
      // Newer than any member, so update mode keeps it.
      {L"readonly.txt", u"readonly.txt", "read only\n", kAttributeReadOnly, ~uint64_t{0} >> 2},
      // Reachable from the archive's names only through the links below.
      {L"elsewhere\\kept.txt", u"elsewhere\\kept.txt", "kept\n", 0, 0},
  };
  return files;
}

struct PresetLink {
  const wchar_t* name;
  const wchar_t* target;
  bool toFolder;
};

inline const std::vector<PresetLink>& PresetLinks() {
  static const std::vector<PresetLink> links = {
      {L"linked", L"elsewhere", true},
      {L"dir\\inner", L"elsewhere", true},
      {L"link.txt", L"elsewhere\\kept.txt", false},
  };
  return links;
}

// ---------------------------------------------------------------------------
// How a run is set up and answered, from two bytes: the setup byte has the
// overwrite answers in bits 0-2, the password in bits 3-4 (1: the password
// given beforehand, 2: typed at the first prompt, 3: a wrong one typed),
// update / freshen mode or a stop part way in bits 5-6 (the stop byte says
// after how many StopRequested calls), and in bit 7 a disk that fails after
// some bytes. kill: the process dies at the stop byte's change to the
// destination (faulty_file_system.h), and the next run's recovery follows.

struct RunSetup {
  uint8_t bits = 0;
  uint8_t stopAfter = 0;
  bool kill = false;
  // What modes 1 and 2 give. UTF-16 as the engine reads it (the host's wide
  // functions do not agree with a 16-bit wchar_t).
  std::u16string password = u"12345678";
};

// The setup a fuzz input carries behind its archive: the setup byte last,
// the stop byte before it, and before that a byte whose low seven bits n,
// when not 0, say that the n bytes in front of it are the password (Latin-1,
// up to a zero byte), and whose top bit asks for a kill. Without them (n is 0, or more than the input holds) the
// password stays "12345678". Bytes behind the end record are where an
// archive may hold anything, so the archive is read as it would be anyway.
inline RunSetup SetupFromInput(const uint8_t* data, size_t size) {
  RunSetup setup;
  if (size == 0) return setup;
  setup.bits = data[size - 1];
  setup.stopAfter = size > 1 ? data[size - 2] : 0;
  setup.kill = size > 2 && (data[size - 3] & 0x80) != 0;
  const size_t length = size > 2 ? data[size - 3] & 0x7F : 0;
  if (length == 0 || size < length + 3) return setup;
  std::u16string password;
  for (const uint8_t* c = data + size - 3 - length; c < data + size - 3 && *c != 0; ++c)
    password += static_cast<char16_t>(*c);
  if (!password.empty()) setup.password = password;
  return setup;
}

class ScriptedObserver final : public ExtractionObserver {
 public:
  int overwritePolicy = 0;  // 0-5 one fixed answer; 6 Yes, No, YesToAll, Rename in turn
  const wchar_t* passwordAnswer = nullptr;
  int stopAfter = -1;  // StopRequested calls before the stop; -1 never
  bool progressBeyondTotal = false;

  void Log(MessageKind, const wchar_t*, const wchar_t*, const wchar_t*) override {}
  void Progress(uint64_t done, uint64_t total) override {
    if (done > total) progressBeyondTotal = true;
  }
  bool MemberStarting(const wchar_t*) override { return !stopped; }
  void ArchiveOpened(const wchar_t*) override {}
  bool StopRequested() override {
    if (stopAfter >= 0 && stopAfter-- == 0) stopped = true;
    return stopped;
  }
  // Whether a stop was answered, without counting as a call.
  bool Stopped() const { return stopped; }
  OverwriteAnswer AskOverwrite(wchar_t* name, size_t capacity, uint64_t, uint64_t) override {
    static const OverwriteAnswer kFixed[] = {OverwriteAnswer::Yes,      OverwriteAnswer::No,
                                             OverwriteAnswer::YesToAll, OverwriteAnswer::NoToAll,
                                             OverwriteAnswer::Rename,   OverwriteAnswer::Cancel};
    OverwriteAnswer answer =
        overwritePolicy < 6 ? kFixed[overwritePolicy] : kFixed[(questions % 3 == 2) ? 4 : questions % 3];
    ++questions;
    if (answer == OverwriteAnswer::Rename) {
      // A fresh bare name each time, so a rename always ends the questions.
      char typed[32];
      std::snprintf(typed, sizeof typed, "renamed%d.bin", questions);
      size_t n = 0;
      for (; typed[n] != 0 && n + 1 < capacity; ++n) name[n] = static_cast<wchar_t>(typed[n]);
      if (capacity > 0) name[n] = 0;
    }
    // The prompt's Cancel is also the user's stop.
    if (answer == OverwriteAnswer::Cancel) stopped = true;
    return answer;
  }
  bool AskPassword(const wchar_t*, ProtectedText& password) override {
    if (passwordAnswer == nullptr) return false;
    password.SetText(passwordAnswer);
    return true;
  }
  bool AskRetryWrite(const wchar_t*) override { return retries++ == 0; }
  bool AskRetryDiskSpace(const wchar_t*, uint64_t, uint64_t) override { return false; }

 private:
  bool stopped = false;
  int questions = 0;
  int retries = 0;
};

// One run of the engine on an archive, and its result.
struct CheckedRun {
  static constexpr uint64_t kByteLimit = uint64_t{64} << 20;

  MemoryFileSystem archive;
  MemoryFileSystem out;
  ScriptedObserver observer;
  ExtractOptions options;
  ProtectedText password;
  RunOutcome outcome;
  // What the destination held before the run; with a kill, what the same run
  // leaves when nothing kills it, and whether the kill came.
  std::vector<MemoryFileSystem::Entry> before;
  std::unique_ptr<CheckedRun> unkilled;
  bool killed = false;
  uint64_t journalBytes = 0;  // written for the commit's journal, not for members
  // The run ended as one that commits: nothing failed, nothing stopped it.
  bool committed = false;

  // An earlier volume of a split archive, beside setup.exe (setup.z01, ...).
  struct Volume {
    std::u16string name;
    std::vector<unsigned char> bytes;
  };

  // Check then takes every volume's bytes, the earlier ones first.
  RunOutcome Execute(const uint8_t* data, size_t size, RunSetup setup, const std::vector<Volume>& volumes = {}) {
    archive.AddFile(L"setup.exe", data, size);
    for (const Volume& volume : volumes)
      archive.AddFile(reinterpret_cast<const wchar_t*>(volume.name.c_str()), volume.bytes.data(), volume.bytes.size());
    for (const PresetFile& file : PresetFiles())
      out.AddFile(file.name, file.content, std::strlen(file.content), file.attributes, file.modified);
    for (const PresetLink& link : PresetLinks()) out.AddLink(link.name, link.target, link.toFolder);
    out.SetByteLimit(kByteLimit);
    if (setup.bits & 0x80) out.FailWritesAfter(4096 * (1 + size % 64));

    int policy = setup.bits & 7;
    if (policy == 7) {
      options.overwriteMode = OverwriteMode::ReplaceAll;
      policy = 0;
    }
    observer.overwritePolicy = policy;
    switch ((setup.bits >> 3) & 3) {
      case 1: password.SetText(reinterpret_cast<const wchar_t*>(setup.password.c_str())); break;
      case 2: observer.passwordAnswer = reinterpret_cast<const wchar_t*>(setup.password.c_str()); break;
      case 3: observer.passwordAnswer = L"password1234"; break;
      default: break;
    }
    const int mode = (setup.bits >> 5) & 3;
    if (mode == 3) observer.stopAfter = setup.stopAfter;
    PrepareExtractOptions(options, L"setup.exe", mode == 1, mode == 2);
    // The destination holds files of an earlier version: the run is all or nothing.
    options.stageOutput = true;
    before = out.List();

    faults::FaultyFileSystem faulty(out);
    faulty.Watch(JournalPath());
    if (!setup.kill) {
      outcome = ExtractAllOrNothing(RunContext{faulty, observer, options, password, 0, &archive});
      journalBytes = faulty.WatchedBytes();
      // The observer's state, not a new StopRequested call: the call counts
      // towards the stop, and could stop a run after it had committed.
      committed = !outcome.aborted && !observer.Stopped() &&
                  (outcome.exitCode == EXIT_OK || outcome.exitCode == EXIT_WARNING);
      return outcome;
    }
    RunSetup whole = setup;
    whole.kill = false;
    unkilled = std::make_unique<CheckedRun>();
    unkilled->Execute(data, size, whole, volumes);
    faulty.KillAt(setup.stopAfter);
    try {
      outcome = ExtractAllOrNothing(RunContext{faulty, observer, options, password, 0, &archive});
    } catch (const faults::Killed&) {
      killed = true;
      outcome = RunOutcome{};
      RecoverStaging(out);
    }
    journalBytes = faulty.WatchedBytes();
    return outcome;
  }
};

// ---------------------------------------------------------------------------
// The checker.

namespace detail {

inline std::string Printable(const std::u16string& name) {
  std::string narrow;
  for (char16_t c : name) narrow += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  if (narrow.size() > 80) narrow = narrow.substr(0, 60) + "...(" + std::to_string(name.size()) + " chars)";
  return narrow;
}

inline char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

inline bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Folded(a[i]) != Folded(b[i])) return false;
  return true;
}

inline bool IsTemporaryName(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'\\');
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  for (char16_t& c : name) c = Folded(c);
  return name.size() >= 7 && name.compare(0, 3, u"~zt") == 0 && name.compare(name.size() - 4, 4, u".tmp") == 0;
}

// A member may itself be named like a temporary file; its name is then in the input.
inline bool MentionsTemporaryNames(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 3 <= size; ++i)
    if (data[i] == '~' && (data[i + 1] | 0x20) == 'z' && (data[i + 2] | 0x20) == 't') return true;
  return false;
}

// The most Deflate64 makes of one input byte: a match of 65538 bytes costs at
// least 18 bits (a 1-bit length code, its 16 extra bits, a 1-bit distance
// code), so fewer than 29128 output bytes per byte read.
constexpr uint64_t kMostExpansion = 29128;
// A central header is at least this long, and every member the run writes
// needs one of its own: the central directory is read once, front to back.
constexpr size_t kCentralHeaderBytes = 46;
constexpr uint64_t kWindow = 65536;

// What any engine may write at most for an input of this size: one member per
// central header the input can hold, each at most what Deflate64 makes of the
// whole input and at most the disk's capacity (the write that would pass it
// fails and ends the run), plus one output window of slack. Failed members
// are deleted, so their bytes do not count against the capacity and the
// members add up. Loose, but it holds where a header declares 2^64-1 bytes.
// The same tree: names, kinds, sizes, attributes and times, and with
// thenFiles every file's bytes.
inline bool SameTree(MemoryFileSystem& files, const std::vector<MemoryFileSystem::Entry>& now,
                     const std::vector<MemoryFileSystem::Entry>& then, MemoryFileSystem* thenFiles = nullptr) {
  if (now.size() != then.size()) return false;
  for (size_t i = 0; i < now.size(); ++i) {
    const MemoryFileSystem::Entry& a = now[i];
    const MemoryFileSystem::Entry& b = then[i];
    if (a.name != b.name || a.isFolder != b.isFolder || a.isLink != b.isLink || a.size != b.size ||
        a.attributes != b.attributes || a.modified != b.modified)
      return false;
    if (thenFiles != nullptr && !a.isFolder && !a.isLink) {
      std::vector<unsigned char> x, y;
      files.ReadWhole(reinterpret_cast<const wchar_t*>(a.name.c_str()), x);
      thenFiles->ReadWhole(reinterpret_cast<const wchar_t*>(b.name.c_str()), y);
      if (x != y) return false;
    }
  }
  return true;
}

inline bool WithinExpansion(size_t inputSize, uint64_t capacity, uint64_t bytesWritten) {
  const uint64_t members = inputSize / kCentralHeaderBytes;
  uint64_t perMember = kMostExpansion * inputSize;
  if (perMember > capacity) perMember = capacity;
  return bytesWritten <= members * (perMember + kWindow);
}

inline std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace detail

inline bool IsDocumentedExitCode(ExitCode code) {
  switch (code) {
    case EXIT_OK:
    case EXIT_WARNING:
    case EXIT_FATAL:
    case EXIT_DAMAGED:
    case EXIT_WRITE:
    case EXIT_OPEN:
    case EXIT_MEMORY:
    case EXIT_CREATE:
    case EXIT_USER_BREAK: return true;
  }
  return false;
}

// Every rule the finished run broke, one breach per file for the file rules.
inline std::vector<Breach> Check(const uint8_t* data, size_t size, CheckedRun& run) {
  using namespace detail;
  std::vector<Breach> breaches;
  auto breach = [&](Rule rule, std::string text) { breaches.push_back({rule, std::move(text)}); };
  MemoryFileSystem& out = run.out;

  if (!run.killed && !IsDocumentedExitCode(run.outcome.exitCode))
    breach(Rule::KnownExitCode, "exit code " + std::to_string(static_cast<int>(run.outcome.exitCode)));
  if (out.EscapeAttempts() != 0) breach(Rule::StaysInDestination, "a name left the destination: " + Printable(out.FirstEscape()));
  if (out.LinksFollowed() != 0)
    breach(Rule::NeverThroughLink, std::to_string(out.LinksFollowed()) + " steps through a link");
  if (run.observer.progressBeyondTotal) breach(Rule::ProgressWithinTotal, "progress beyond its total");

  const DeclaredFacts declared(data, size);
  const bool temporaryNamesAllowed = MentionsTemporaryNames(data, size);
  const std::vector<PresetFile>& presets = PresetFiles();
  std::vector<bool> presetFound(presets.size());
  bool presetChanged = false;
  for (const MemoryFileSystem::Entry& entry : out.List()) {
    if (entry.isFolder || entry.isLink) continue;
    if (!temporaryNamesAllowed && IsTemporaryName(entry.name))
      breach(Rule::NoTemporaryLeft, "temporary file left: " + Printable(entry.name));
    std::vector<unsigned char> content;
    if (!out.ReadWhole(reinterpret_cast<const wchar_t*>(entry.name.c_str()), content)) {
      breach(Rule::ContentMatchesCrc, "listed file cannot be read: " + Printable(entry.name));
      continue;
    }
    bool unchangedPreset = false;
    for (size_t s = 0; s < presets.size(); ++s) {
      if (!SameName(entry.name, presets[s].key)) continue;
      presetFound[s] = true;
      const size_t length = std::strlen(presets[s].content);
      unchangedPreset = content.size() == length && std::memcmp(content.data(), presets[s].content, length) == 0;
    }
    if (!unchangedPreset) {
      for (const PresetFile& preset : presets) presetChanged = presetChanged || SameName(entry.name, preset.key);
    }
    if (unchangedPreset) continue;
    const uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, content.data(), content.size());
    if (!declared.DeclaresCrc(crc)) {
      if (declared.AuthenticatedSize() > 0 && content.size() <= declared.AuthenticatedSize()) continue;
      breach(Rule::ContentMatchesCrc, "a file matches no CRC of the input: " + Printable(entry.name) + " (" +
                                          std::to_string(content.size()) + " bytes, CRC " + Hex(crc) + ")");
    } else if (content.size() > declared.LargestSizeFor(crc)) {
      breach(Rule::FileWithinDeclaredSize, Printable(entry.name) + " holds " + std::to_string(content.size()) +
                                               " bytes, its member declares " +
                                               std::to_string(declared.LargestSizeFor(crc)));
    }
  }
  for (size_t s = 0; s < presets.size(); ++s)
    if (!presetFound[s]) breach(Rule::ExistingFilesKept, "an existing file was lost: " + Printable(presets[s].key));

  const std::vector<MemoryFileSystem::Entry> after = out.List();
  for (const MemoryFileSystem::Entry& entry : after) {
    if (SameName(entry.name, kStagingFolder)) breach(Rule::NoStagingLeft, "the staging folder is left");
  }
  // Only the preset files' contents are known before; a tree of the same
  // shape whose files all passed the rules above is the old one.
  const bool asBefore = SameTree(out, after, run.before) && !presetChanged;
  if (run.killed) {
    if (!asBefore && !(run.unkilled && SameTree(out, after, run.unkilled->out.List(), &run.unkilled->out)))
      breach(Rule::AllOrNothing, "killed and recovered: neither the old tree nor the new one");
  } else if (run.unkilled == nullptr && !run.committed && !asBefore) {
    breach(Rule::AllOrNothing, "a run that did not commit changed the destination");
  }

  const uint64_t written = out.BytesWritten() - run.journalBytes;
  if (written > declared.SizeSum())
    breach(Rule::WrittenWithinDeclaredSizes,
           std::to_string(written) + " bytes written, the headers declare " + std::to_string(declared.SizeSum()));
  if (!WithinExpansion(size, CheckedRun::kByteLimit, written))
    breach(Rule::WrittenWithinExpansion, std::to_string(written) + " bytes written from " + std::to_string(size) +
                                             " bytes of input");
  return breaches;
}

}  // namespace invariants
