// The journal's format and the commit's one routine, forward and back.
#include "engine/commit_journal.h"

#include "engine/extraction_observer.h"
#include "platform/wide_text.h"

namespace {

constexpr wchar_t kVersionLine[] = L"ostrel-commit 1";
constexpr wchar_t kEndLine[] = L"end";
// The most tab-separated fields a journal line has (a stamp's).
constexpr size_t kMostJournalFields = 7;

void AppendJournalUnit(std::vector<unsigned char>& bytes, wchar_t c) {
  bytes.push_back(static_cast<unsigned char>(c & 0xFF));
  bytes.push_back(static_cast<unsigned char>((c >> 8) & 0xFF));
}

void AppendJournalText(std::vector<unsigned char>& bytes, const wchar_t* text) {
  for (; *text != 0; ++text) AppendJournalUnit(bytes, *text);
}

void AppendJournalHex(std::vector<unsigned char>& bytes, uint64_t value) {
  wchar_t digits[17];
  int n = 16;
  digits[n] = 0;
  do {
    const unsigned d = static_cast<unsigned>(value & 15);
    digits[--n] = static_cast<wchar_t>(d < 10 ? L'0' + d : L'a' + d - 10);
    value >>= 4;
  } while (value != 0);
  AppendJournalText(bytes, digits + n);
}

// One line of a journal being read: its fields as ranges of code units.
struct JournalLine {
  const wchar_t* field[kMostJournalFields];
  size_t length[kMostJournalFields];
  size_t count = 0;  // more than kMostJournalFields: too many to be valid

  bool Is(size_t index, const wchar_t* text) const {
    return TextLength(text) == length[index] && CompareChars(field[index], text, length[index]) == 0;
  }
};

JournalLine SplitJournalLine(const wchar_t* line, size_t length) {
  JournalLine split;
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && line[i] != L'\t') continue;
    if (split.count < kMostJournalFields) {
      split.field[split.count] = line + start;
      split.length[split.count] = i - start;
    }
    ++split.count;
    start = i + 1;
  }
  return split;
}

bool ParseJournalHex(const wchar_t* text, size_t length, uint64_t& value) {
  if (length == 0 || length > 16) return false;
  value = 0;
  for (size_t i = 0; i < length; ++i) {
    const wchar_t c = text[i];
    unsigned d;
    if (c >= L'0' && c <= L'9') {
      d = static_cast<unsigned>(c - L'0');
    } else if (c >= L'a' && c <= L'f') {
      d = static_cast<unsigned>(c - L'a' + 10);
    } else {
      return false;
    }
    value = value << 4 | d;
  }
  return true;
}

bool StagedPathExists(FileSystem& files, const WideName& path) {
  FileFacts facts;
  return files.Lookup(path.get(), facts);
}

// The rename of a step, or (undo) its reverse.
bool MakeCommitStep(FileSystem& files, const CommitStep& step, bool undo) {
  const WideName staging = StagingPath(step.kind == CommitStepKind::Aside ? L"old" : L"new", step.path);
  const bool toStaging = (step.kind == CommitStepKind::Aside) != undo;
  return toStaging ? files.Move(step.path.get(), staging.get()) : files.Move(staging.get(), step.path.get());
}

// Everything is in place: attributes and times, then the old copies and the
// staging folder go. Failures here cost nothing of either version; a
// staging folder that stays is removed by the next run.
void FinishCommit(FileSystem& files, const CommitPlan& plan) {
  for (const CommitStamp& stamp : plan.stamps) {
    if (stamp.setAttributes) files.SetAttributes(stamp.path.get(), stamp.attributes);
    if (stamp.setTimes) files.SetFolderTimes(stamp.path.get(), stamp.modified, stamp.created, stamp.accessed);
  }
  files.RemoveTree(WideName(kStagingFolder).get());
}

}  // namespace

WideName StagingPath(const wchar_t* area, const WideName& path) {
  WideName out(kStagingFolder);
  if (area != nullptr) {
    out.Push(L'\\');
    out.Push(area);
  }
  if (!path.empty()) {
    out.Push(L'\\');
    out.Push(path);
  }
  return out;
}

WideName JournalPath() { return StagingPath(L"journal", WideName()); }

std::vector<unsigned char> EncodeJournal(const CommitPlan& plan) {
  std::vector<unsigned char> bytes;
  AppendJournalText(bytes, kVersionLine);
  AppendJournalUnit(bytes, L'\n');
  for (const CommitStep& step : plan.steps) {
    AppendJournalUnit(bytes, static_cast<wchar_t>(step.kind));
    AppendJournalUnit(bytes, L'\t');
    AppendJournalText(bytes, step.path.get());
    AppendJournalUnit(bytes, L'\n');
  }
  for (const CommitStamp& stamp : plan.stamps) {
    AppendJournalText(bytes, L"S\t");
    AppendJournalHex(bytes, (stamp.folder ? 1u : 0u) | (stamp.setAttributes ? 2u : 0u) | (stamp.setTimes ? 4u : 0u));
    for (uint64_t value : {uint64_t{stamp.attributes}, stamp.modified, stamp.created, stamp.accessed}) {
      AppendJournalUnit(bytes, L'\t');
      AppendJournalHex(bytes, value);
    }
    AppendJournalUnit(bytes, L'\t');
    AppendJournalText(bytes, stamp.path.get());
    AppendJournalUnit(bytes, L'\n');
  }
  AppendJournalText(bytes, kEndLine);
  AppendJournalUnit(bytes, L'\n');
  return bytes;
}

bool DecodeJournal(const std::vector<unsigned char>& bytes, CommitPlan& plan) {
  plan = CommitPlan{};
  if (bytes.size() % 2 != 0) return false;
  std::vector<wchar_t> text(bytes.size() / 2);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<wchar_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  // Whole means: the version line first, the end line last, and a line feed
  // after it with nothing more.
  const WideName version(kVersionLine);
  const WideName end(kEndLine);
  if (text.size() < version.size() + end.size() + 2 || text.back() != L'\n') return false;
  if (CompareChars(text.data(), version.get(), version.size()) != 0 || text[version.size()] != L'\n') return false;
  const size_t endAt = text.size() - 1 - end.size();
  if (endAt < version.size() + 1 || text[endAt - 1] != L'\n' ||
      CompareChars(text.data() + endAt, end.get(), end.size()) != 0)
    return false;
  for (size_t start = version.size() + 1; start < endAt;) {
    size_t stop = start;
    while (text[stop] != L'\n') ++stop;
    const JournalLine f = SplitJournalLine(text.data() + start, stop - start);
    start = stop + 1;
    if (f.count == 2 && (f.Is(0, L"A") || f.Is(0, L"P")) && f.length[1] != 0) {
      plan.steps.push_back({f.Is(0, L"A") ? CommitStepKind::Aside : CommitStepKind::Place,
                            WideName(f.field[1], f.length[1])});
      continue;
    }
    uint64_t flags = 0;
    uint64_t values[4] = {};
    if (f.count != 7 || !f.Is(0, L"S") || f.length[6] == 0 || !ParseJournalHex(f.field[1], f.length[1], flags) ||
        flags > 7)
      return false;
    for (size_t k = 0; k < 4; ++k) {
      if (!ParseJournalHex(f.field[2 + k], f.length[2 + k], values[k])) return false;
    }
    if (values[0] > 0xFFFFFFFFu) return false;
    CommitStamp stamp;
    stamp.path = WideName(f.field[6], f.length[6]);
    stamp.folder = (flags & 1) != 0;
    stamp.setAttributes = (flags & 2) != 0;
    stamp.setTimes = (flags & 4) != 0;
    stamp.attributes = static_cast<uint32_t>(values[0]);
    stamp.modified = values[1];
    stamp.created = values[2];
    stamp.accessed = values[3];
    plan.stamps.push_back(stamp);
  }
  return true;
}

size_t StepsDone(FileSystem& files, const CommitPlan& plan) {
  for (size_t i = plan.steps.size(); i > 0; --i) {
    const CommitStep& step = plan.steps[i - 1];
    const bool done = step.kind == CommitStepKind::Aside ? StagedPathExists(files, StagingPath(L"old", step.path))
                                                         : !StagedPathExists(files, StagingPath(L"new", step.path));
    if (done) return i;
  }
  return 0;
}

CommitEnd RunCommit(FileSystem& files, const CommitPlan& plan, size_t done, ExtractionObserver* observer,
                    WideName& failedPath) {
  auto retry = [&](const CommitStep& step) {
    return observer != nullptr && !observer->StopRequested() && observer->AskRetryWrite(step.path.get());
  };
  for (; done < plan.steps.size(); ++done) {
    const CommitStep& step = plan.steps[done];
    bool made = MakeCommitStep(files, step, false);
    while (!made && retry(step)) made = MakeCommitStep(files, step, false);
    if (made) continue;
    failedPath = step.path;
    // Back to the start, in reverse order, so a prefix of the plan is done
    // at every moment.
    for (; done > 0; --done) {
      const CommitStep& made_ = plan.steps[done - 1];
      bool undone = MakeCommitStep(files, made_, true);
      while (!undone && retry(made_)) undone = MakeCommitStep(files, made_, true);
      if (!undone) return CommitEnd::Stuck;
    }
    files.RemoveTree(WideName(kStagingFolder).get());
    return CommitEnd::RolledBack;
  }
  FinishCommit(files, plan);
  return CommitEnd::Done;
}

Recovery RecoverStaging(FileSystem& files) {
  const WideName staging(kStagingFolder);
  FileFacts facts;
  if (!files.Lookup(staging.get(), facts)) return Recovery::NothingFound;
  // Never anything but the staging folder this program makes.
  if (!facts.isDirectory || facts.isLink) return Recovery::Stuck;
  std::vector<unsigned char> bytes;
  CommitPlan plan;
  bool whole = false;
  if (auto journal = files.OpenForReading(JournalPath().get())) {
    unsigned char block[4096];
    int64_t got;
    while ((got = journal->Read(block, sizeof block)) > 0) bytes.insert(bytes.end(), block, block + got);
    whole = got == 0 && DecodeJournal(bytes, plan);
  }
  if (!whole) {
    // No whole journal: the commit never started, and the destination was
    // never touched. What the run wrote goes.
    return files.RemoveTree(staging.get()) ? Recovery::Discarded : Recovery::Stuck;
  }
  // Every member was verified before the journal was written: the new
  // version is whole, so the commit is finished where it can be.
  WideName failed;
  switch (RunCommit(files, plan, StepsDone(files, plan), nullptr, failed)) {
    case CommitEnd::Done: return Recovery::Finished;
    case CommitEnd::RolledBack: return Recovery::Undone;
    case CommitEnd::Stuck: break;
  }
  return Recovery::Stuck;
}
