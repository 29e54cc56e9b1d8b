// The journal's format and the commit's one routine, forward and back.
#include "engine/commit_journal.h"

#include "engine/extraction_observer.h"

namespace {

constexpr char16_t kVersionLine[] = u"ostrel-commit 1";
constexpr char16_t kEndLine[] = u"end";

void AppendHex(std::u16string& out, uint64_t value) {
  char16_t digits[16];
  int n = 0;
  do {
    const unsigned d = static_cast<unsigned>(value & 15);
    digits[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + d - 10);
    value >>= 4;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

bool ParseHex(const std::u16string& text, uint64_t& value) {
  if (text.empty() || text.size() > 16) return false;
  value = 0;
  for (char16_t c : text) {
    unsigned d;
    if (c >= u'0' && c <= u'9') {
      d = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      d = c - u'a' + 10;
    } else {
      return false;
    }
    value = value << 4 | d;
  }
  return true;
}

std::vector<std::u16string> Fields(const std::u16string& line) {
  std::vector<std::u16string> fields(1);
  for (char16_t c : line) {
    if (c == u'\t') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

bool Exists(FileSystem& files, const std::u16string& path) {
  FileFacts facts;
  return files.Lookup(WideName(path).get(), facts);
}

// The rename of a step, or (undo) its reverse.
bool MakeStep(FileSystem& files, const CommitStep& step, bool undo) {
  const std::u16string staged = StagingPath(step.kind == CommitStepKind::Aside ? u"old" : u"new", step.path);
  const bool toStaging = (step.kind == CommitStepKind::Aside) != undo;
  const WideName destination(step.path);
  const WideName staging(staged);
  return toStaging ? files.Move(destination.get(), staging.get()) : files.Move(staging.get(), destination.get());
}

// Everything is in place: attributes and times, then the old copies and the
// staging folder go. Failures here cost nothing of either version; a
// staging folder that stays is removed by the next run.
void Finish(FileSystem& files, const CommitPlan& plan) {
  for (const CommitStamp& stamp : plan.stamps) {
    const WideName name(stamp.path);
    if (stamp.setAttributes) files.SetAttributes(name.get(), stamp.attributes);
    if (stamp.setTimes) files.SetFolderTimes(name.get(), stamp.modified, stamp.created, stamp.accessed);
  }
  files.RemoveTree(WideName(kStagingFolder).get());
}

}  // namespace

std::u16string StagingPath(const char16_t* area, const std::u16string& path) {
  std::u16string out(kStagingFolder);
  if (area != nullptr) {
    out += u'\\';
    out += area;
  }
  if (!path.empty()) {
    out += u'\\';
    out += path;
  }
  return out;
}

std::u16string JournalPath() { return StagingPath(u"journal", std::u16string()); }

std::vector<unsigned char> EncodeJournal(const CommitPlan& plan) {
  std::u16string text(kVersionLine);
  text += u'\n';
  for (const CommitStep& step : plan.steps) {
    text += static_cast<char16_t>(step.kind);
    text += u'\t';
    text += step.path;
    text += u'\n';
  }
  for (const CommitStamp& stamp : plan.stamps) {
    text += u"S\t";
    AppendHex(text, (stamp.folder ? 1u : 0u) | (stamp.setAttributes ? 2u : 0u) | (stamp.setTimes ? 4u : 0u));
    for (uint64_t value : {uint64_t{stamp.attributes}, stamp.modified, stamp.created, stamp.accessed}) {
      text += u'\t';
      AppendHex(text, value);
    }
    text += u'\t';
    text += stamp.path;
    text += u'\n';
  }
  text += kEndLine;
  text += u'\n';
  std::vector<unsigned char> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<unsigned char>(c & 0xFF));
    bytes.push_back(static_cast<unsigned char>(c >> 8));
  }
  return bytes;
}

bool DecodeJournal(const std::vector<unsigned char>& bytes, CommitPlan& plan) {
  plan = CommitPlan{};
  if (bytes.size() % 2 != 0) return false;
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (c == u'\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  // The last line is the empty rest after the end line's line feed.
  if (lines.size() < 3 || lines.front() != kVersionLine || !lines.back().empty() ||
      lines[lines.size() - 2] != kEndLine)
    return false;
  for (size_t i = 1; i + 2 < lines.size(); ++i) {
    const std::vector<std::u16string> f = Fields(lines[i]);
    if (f.size() == 2 && (f[0] == u"A" || f[0] == u"P") && !f[1].empty()) {
      plan.steps.push_back({f[0] == u"A" ? CommitStepKind::Aside : CommitStepKind::Place, f[1]});
      continue;
    }
    uint64_t flags = 0;
    uint64_t values[4] = {};
    if (f.size() != 7 || f[0] != u"S" || f[6].empty() || !ParseHex(f[1], flags) || flags > 7) return false;
    for (int k = 0; k < 4; ++k) {
      if (!ParseHex(f[2 + k], values[k])) return false;
    }
    if (values[0] > 0xFFFFFFFFu) return false;
    CommitStamp stamp;
    stamp.path = f[6];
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
    const bool done = step.kind == CommitStepKind::Aside ? Exists(files, StagingPath(u"old", step.path))
                                                         : !Exists(files, StagingPath(u"new", step.path));
    if (done) return i;
  }
  return 0;
}

CommitEnd RunCommit(FileSystem& files, const CommitPlan& plan, size_t done, ExtractionObserver* observer,
                    std::u16string& failedPath) {
  auto retry = [&](const CommitStep& step) {
    return observer != nullptr && !observer->StopRequested() && observer->AskRetryWrite(WideName(step.path).get());
  };
  for (; done < plan.steps.size(); ++done) {
    const CommitStep& step = plan.steps[done];
    bool made = MakeStep(files, step, false);
    while (!made && retry(step)) made = MakeStep(files, step, false);
    if (made) continue;
    failedPath = step.path;
    // Back to the start, in reverse order, so a prefix of the plan is done
    // at every moment.
    for (; done > 0; --done) {
      const CommitStep& made_ = plan.steps[done - 1];
      bool undone = MakeStep(files, made_, true);
      while (!undone && retry(made_)) undone = MakeStep(files, made_, true);
      if (!undone) return CommitEnd::Stuck;
    }
    files.RemoveTree(WideName(kStagingFolder).get());
    return CommitEnd::RolledBack;
  }
  Finish(files, plan);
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
  if (auto journal = files.OpenForReading(WideName(JournalPath()).get())) {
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
  std::u16string failed;
  switch (RunCommit(files, plan, StepsDone(files, plan), nullptr, failed)) {
    case CommitEnd::Done: return Recovery::Finished;
    case CommitEnd::RolledBack: return Recovery::Undone;
    case CommitEnd::Stuck: break;
  }
  return Recovery::Stuck;
}
