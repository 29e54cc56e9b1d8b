// A run into a destination that holds an earlier version is all or nothing:
// the destination ends as the old tree or the whole new one, never a mix,
// whatever fails and wherever the process is killed, once the next run's
// recovery has looked at it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/commit_journal.h"
#include "engine/staged_run.h"
#include "engine_support.h"
#include "unit_support/faulty_file_system.h"

namespace {

using faults::FaultyFileSystem;
using faults::Killed;

// What a user would compare: every name, folders apart from files, and each
// file's bytes. withAttributes adds the files' attributes.
using Snapshot = std::map<std::string, std::tuple<bool, Bytes, uint32_t>>;

Snapshot Take(MemoryFileSystem& files, bool withAttributes = false) {
  Snapshot snapshot;
  for (const MemoryFileSystem::Entry& entry : files.List()) {
    Bytes content;
    if (!entry.isFolder) files.ReadWhole(Wide(entry.name), content);
    snapshot[Utf8(entry.name)] = {entry.isFolder, content, withAttributes ? entry.attributes : 0};
  }
  return snapshot;
}

std::string Describe(const Snapshot& snapshot) {
  std::string out;
  for (const auto& [name, facts] : snapshot)
    out += "  " + name + (std::get<0>(facts) ? "\\" : " (" + std::to_string(std::get<1>(facts).size()) + ")") + "\n";
  return out;
}

bool HasStaging(MemoryFileSystem& files) {
  FileFacts facts;
  return files.Lookup(WideName(kStagingFolder).get(), facts);
}

// The installed old version.
void InstallOld(MemoryFileSystem& files) {
  files.AddFile(L"app.exe", "old app", 7);
  files.AddFile(L"lib\\a.dll", "old a", 5);
  files.AddFile(L"lib\\keep.txt", "not in the archive", 18);
  files.AddFile(L"data\\settings.ini", "old settings", 12, kAttributeReadOnly);
}

// The new version: replaces three files (one of them read-only), adds one
// beside them and a folder that the old version does not have.
ZipMember Member(const std::string& name, Bytes data, bool deflate = false) {
  ZipMember member;
  member.name = name;
  member.data = std::move(data);
  member.deflate = deflate;
  return member;
}

std::vector<ZipMember> NewVersion() {
  std::vector<ZipMember> members;
  members.push_back(Member("app.exe", BytesOf(std::string(3000, 'N')), true));
  members.push_back(Member("lib/a.dll", BytesOf("new a")));
  members.push_back(Member("lib/b.dll", BytesOf("new b")));
  ZipMember settings = Member("data/settings.ini", BytesOf("new settings"));
  settings.externalAttributes = 0x21;  // read-only
  members.push_back(settings);
  members.push_back(Member("docs/", {}));
  members.push_back(Member("docs/readme.txt", BytesOf("read me")));
  return members;
}

Bytes Archive(std::vector<ZipMember> members) {
  ZipBuilder builder;
  for (ZipMember& member : members) builder.Add(member);
  return builder.Build();
}

// An observer that lets the test change the destination while the run is
// under way, as another program might.
struct MeddlingObserver final : RecordingObserver {
  std::function<void(size_t)> onMember;
  bool MemberStarting(const wchar_t* name) override {
    if (onMember) onMember(members.size());
    return RecordingObserver::MemberStarting(name);
  }
};

// One staged run: the archive in a tree of its own, members through `files`
// (the faulty stand-in or the destination itself).
struct StagedRun {
  MemoryFileSystem archive;
  MeddlingObserver observer;
  ExtractOptions options;
  ProtectedText password;

  RunOutcome Run(const Bytes& zip, FileSystem& files) {
    archive.AddFile(L"setup.exe", zip.data(), zip.size());
    PrepareExtractOptions(options, L"setup.exe", false, false);
    options.overwriteMode = OverwriteMode::ReplaceAll;
    options.stageOutput = true;
    return ExtractAllOrNothing(RunContext{files, observer, options, password, 0, &archive});
  }
};

// The new tree as the same run makes it without staging (members replaced
// one by one): what a committed run must leave, attributes included.
Snapshot ExpectedNewTree(const Bytes& zip) {
  Extraction plain;
  InstallOld(plain.out);
  plain.options.overwriteMode = OverwriteMode::ReplaceAll;
  const RunOutcome outcome = plain.Run(zip);
  EXPECT_EQ(outcome.exitCode, EXIT_OK);
  return Take(plain.out, true);
}

Snapshot OldTree(bool withAttributes = false) {
  MemoryFileSystem files;
  InstallOld(files);
  return Take(files, withAttributes);
}

TEST(AllOrNothing, CommittedRunLeavesTheTreeAnUnstagedRunWouldLeave) {
  const Bytes zip = Archive(NewVersion());
  MemoryFileSystem destination;
  InstallOld(destination);
  StagedRun run;
  const RunOutcome outcome = run.Run(zip, destination);
  EXPECT_EQ(outcome.exitCode, EXIT_OK);
  EXPECT_FALSE(HasStaging(destination));
  EXPECT_EQ(Take(destination, true), ExpectedNewTree(zip)) << Describe(Take(destination));
  EXPECT_TRUE(run.observer.lines.empty());
}

TEST(AllOrNothing, RunWithNothingToWriteChangesNothingInTheDestination) {
  // Only the destination's own entry, as a run into a folder the program may
  // not write into carries: no staging folder is made, so it cannot fail.
  std::vector<ZipMember> members;
  members.push_back(Member("./", Bytes{}));
  const Bytes zip = Archive(members);
  MemoryFileSystem destination;
  InstallOld(destination);
  FaultyFileSystem counted(destination);
  counted.FailAt(1);
  StagedRun run;
  EXPECT_EQ(run.Run(zip, counted).exitCode, EXIT_OK);
  EXPECT_EQ(counted.Changes(), 0u);
  EXPECT_EQ(Take(destination), OldTree());
}

TEST(AllOrNothing, CommitRenamesOncePerTopLevelEntryIntoAnEmptyDestination) {
  // Three top-level entries holding five files: three renames, however many files.
  const Bytes zip = Archive(NewVersion());
  MemoryFileSystem destination;
  FaultyFileSystem counted(destination);
  StagedRun run;
  EXPECT_EQ(run.Run(zip, counted).exitCode, EXIT_OK);
  EXPECT_EQ(counted.Moves(), 4u);  // app.exe, lib, data, docs
  EXPECT_FALSE(HasStaging(destination));
}

TEST(AllOrNothing, CommitRenamesEachReplacedFileTwice) {
  // Over the old version: app.exe, lib\a.dll and data\settings.ini go aside
  // and come in (2 each); lib\b.dll and the docs folder come in (1 each).
  const Bytes zip = Archive(NewVersion());
  MemoryFileSystem destination;
  InstallOld(destination);
  FaultyFileSystem counted(destination);
  StagedRun run;
  EXPECT_EQ(run.Run(zip, counted).exitCode, EXIT_OK);
  EXPECT_EQ(counted.Moves(), 8u);
}

// Runs that go wrong before the commit: the destination stays byte for byte
// (attributes too) as it was, and no staging folder is left.
struct FailedRunCase {
  const char* what;
  ExitCode exitCode;
};

TEST(AllOrNothing, RunThatFailsBeforeTheCommitLeavesTheOldTree) {
  const FailedRunCase cases[] = {
      {"bad CRC in the middle", EXIT_DAMAGED},
      {"cancel after two members", EXIT_USER_BREAK},
      {"disk fails in the fourth member", EXIT_WRITE},
  };
  for (const FailedRunCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ZipMember> members = NewVersion();
    MemoryFileSystem destination;
    InstallOld(destination);
    StagedRun run;
    const std::string what = c.what;
    if (what.rfind("bad CRC", 0) == 0) members[2].crc = 0x12345678;
    if (what.rfind("cancel", 0) == 0) {
      run.observer.onMember = [&](size_t n) { run.observer.stop = n >= 2; };
    }
    if (what.rfind("disk", 0) == 0) destination.FailWritesAfter(3000 + 5 + 5 + 3);
    const RunOutcome outcome = run.Run(Archive(members), destination);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(Take(destination, true), OldTree(true)) << Describe(Take(destination));
  }
}

TEST(AllOrNothing, NameTakenDuringTheRunStopsTheCommitAndIsNamed) {
  // A folder appears where the new lib\b.dll goes: the commit cannot put it
  // in place, puts back what it moved and names the file.
  const Bytes zip = Archive(NewVersion());
  MemoryFileSystem destination;
  InstallOld(destination);
  StagedRun run;
  MeddlingObserver& observer = run.observer;
  observer.onMember = [&](size_t n) {
    if (n == 5) destination.AddFolder(L"lib\\b.dll");
  };
  const RunOutcome outcome = run.Run(zip, destination);
  EXPECT_EQ(outcome.exitCode, EXIT_CREATE);
  Snapshot expected = OldTree(true);
  expected["lib\\b.dll"] = {true, {}, 0};
  Snapshot got = Take(destination, true);
  std::get<2>(got["lib\\b.dll"]) = 0;
  EXPECT_EQ(got, expected) << Describe(got);
  size_t named = 0;
  for (const RecordingObserver::Line& line : observer.lines)
    named += line.kind == MessageKind::CommitFailed && line.text2 == u"lib\\b.dll";
  EXPECT_EQ(named, 1u);
}

TEST(AllOrNothing, FileInUseDuringTheCommitIsRetriedOrRolledBack) {
  struct Case {
    int retries;       // the user's Retry answers
    int heldFor;       // the tries the file stays in use
    bool committed;
  };
  const Case cases[] = {{1, 1, true}, {0, 1, false}, {2, 5, false}};
  const Bytes zip = Archive(NewVersion());
  for (const Case& c : cases) {
    SCOPED_TRACE("retries " + std::to_string(c.retries) + ", held for " + std::to_string(c.heldFor));
    MemoryFileSystem destination;
    InstallOld(destination);
    FaultyFileSystem faulty(destination);
    faulty.HoldOpen(u"lib\\a.dll", c.heldFor);
    StagedRun run;
    run.observer.retryAnswers = c.retries;
    const RunOutcome outcome = run.Run(zip, faulty);
    EXPECT_EQ(outcome.exitCode, c.committed ? EXIT_OK : EXIT_CREATE);
    EXPECT_EQ(Take(destination, true), c.committed ? ExpectedNewTree(zip) : OldTree(true));
    EXPECT_FALSE(HasStaging(destination));
  }
}

// An undisturbed staged run over the old version: the tree it leaves, and
// how many changes of the disk it made (the tables below stop each of them).
void CountChanges(const Bytes& zip, Snapshot& newTree, uint64_t& changes) {
  MemoryFileSystem destination;
  InstallOld(destination);
  FaultyFileSystem counted(destination);
  StagedRun run;
  ASSERT_EQ(run.Run(zip, counted).exitCode, EXIT_OK);
  changes = counted.Changes();
  newTree = Take(destination);
}

// The table over every change a run makes: the process killed at change k
// (extraction, journal, commit, clean-up alike), then the next run's
// recovery. The destination is then the old tree or the new one, by name and
// content, and no staging folder is left. A second kill during that recovery,
// at each of its changes, must not spoil it either.
TEST(AllOrNothing, KillAtEveryChangeThenRecoveryGivesOldOrNew) {
  const Bytes zip = Archive(NewVersion());
  const Snapshot oldTree = OldTree();
  Snapshot newTree;
  uint64_t changes = 0;
  ASSERT_NO_FATAL_FAILURE(CountChanges(zip, newTree, changes));
  ASSERT_NE(newTree, oldTree);
  size_t endedNew = 0;
  for (uint64_t k = 0; k < changes; ++k) {
    for (uint64_t j = 0;; ++j) {
      SCOPED_TRACE("killed at change " + std::to_string(k) + ", recovery killed at " + std::to_string(j));
      MemoryFileSystem destination;
      InstallOld(destination);
      FaultyFileSystem faulty(destination);
      faulty.KillAt(k);
      StagedRun run;
      EXPECT_THROW(run.Run(zip, faulty), Killed);
      // The recovery itself killed at its change j, then run again whole.
      FaultyFileSystem recovering(destination);
      recovering.KillAt(j);
      bool recoveryKilled = false;
      try {
        RecoverStaging(recovering);
      } catch (const Killed&) {
        recoveryKilled = true;
      }
      const Recovery last = RecoverStaging(destination);
      EXPECT_NE(last, Recovery::Stuck);
      EXPECT_FALSE(HasStaging(destination));
      const Snapshot got = Take(destination);
      EXPECT_TRUE(got == oldTree || got == newTree) << "a mix:\n" << Describe(got);
      if (!recoveryKilled) {
        endedNew += got == newTree;
        break;
      }
    }
  }
  // Kills after the journal was written end with the new version.
  EXPECT_GT(endedNew, 0u);
}

// The table over every change again, now each failing once where it
// happens (no retry): the run ends with the old tree or the new one, and
// the old tree only with an exit code that says something went wrong.
TEST(AllOrNothing, FailureAtEveryChangeGivesOldOrNew) {
  const Bytes zip = Archive(NewVersion());
  const Snapshot oldTree = OldTree();
  Snapshot newTree;
  uint64_t changes = 0;
  ASSERT_NO_FATAL_FAILURE(CountChanges(zip, newTree, changes));
  for (uint64_t k = 0; k < changes; ++k) {
    SCOPED_TRACE("change " + std::to_string(k) + " fails");
    MemoryFileSystem destination;
    InstallOld(destination);
    FaultyFileSystem faulty(destination);
    faulty.FailAt(k);
    StagedRun run;
    const RunOutcome outcome = run.Run(zip, faulty);
    // What a failed clean-up leaves is the next run's to remove.
    RecoverStaging(destination);
    EXPECT_FALSE(HasStaging(destination));
    const Snapshot got = Take(destination);
    EXPECT_TRUE(got == oldTree || got == newTree) << "a mix:\n" << Describe(got);
    if (got == oldTree) EXPECT_NE(outcome.exitCode, EXIT_OK);
  }
}

TEST(AllOrNothing, NextRunFinishesAnInterruptedCommitAndSaysSo) {
  // Killed inside the commit: the journal is there and the next run's
  // recovery completes the new version before it extracts again.
  const Bytes zip = Archive(NewVersion());
  MemoryFileSystem destination;
  InstallOld(destination);
  uint64_t commitChange = 0;
  {
    MemoryFileSystem probe;
    InstallOld(probe);
    FaultyFileSystem counted(probe);
    StagedRun run;
    run.Run(zip, counted);
    // The last changes are the commit's renames, stamps and clean-up; one
    // of its renames is well inside that.
    commitChange = counted.Changes() - 6;
  }
  FaultyFileSystem faulty(destination);
  faulty.KillAt(commitChange);
  {
    StagedRun killed;
    EXPECT_THROW(killed.Run(zip, faulty), Killed);
  }
  StagedRun again;
  EXPECT_EQ(again.Run(zip, destination).exitCode, EXIT_OK);
  EXPECT_EQ(Take(destination, true), ExpectedNewTree(zip));
  ASSERT_FALSE(again.observer.lines.empty());
  EXPECT_EQ(again.observer.lines.front().kind, MessageKind::UpdateFinished);
}

TEST(AllOrNothing, StagingNameIsNoMembersName) {
  std::vector<ZipMember> members = NewVersion();
  members.push_back(Member("~ostrel-staging.tmp/new/app.exe", BytesOf("planted")));
  MemoryFileSystem destination;
  InstallOld(destination);
  StagedRun run;
  const RunOutcome outcome = run.Run(Archive(members), destination);
  EXPECT_EQ(outcome.exitCode, EXIT_CREATE);
  EXPECT_EQ(Take(destination), OldTree());
}

TEST(AllOrNothing, FreeSpaceCheckCountsOldAndNewTogether) {
  // Two files of 1000 bytes replace two of 1000: one at a time they need
  // 1000 bytes at the peak, staged the old ones stay until the end: 2000.
  std::vector<ZipMember> members = {Member("one.bin", Bytes(1000, 1)), Member("two.bin", Bytes(1000, 2))};
  for (bool staged : {false, true}) {
    SCOPED_TRACE(staged ? "staged" : "unstaged");
    MemoryFileSystem destination;
    destination.AddFile(L"one.bin", Bytes(1000, 3).data(), 1000);
    destination.AddFile(L"two.bin", Bytes(1000, 4).data(), 1000);
    destination.SetFreeSpace(1500);
    StagedRun run;
    run.archive.AddFile(L"setup.exe", Archive(members).data(), Archive(members).size());
    PrepareExtractOptions(run.options, L"setup.exe", false, false);
    run.options.overwriteMode = OverwriteMode::ReplaceAll;
    run.options.stageOutput = staged;
    const RunOutcome outcome =
        ExtractAllOrNothing(RunContext{destination, run.observer, run.options, run.password, 0, &run.archive});
    EXPECT_EQ(outcome.exitCode, staged ? EXIT_WRITE : EXIT_OK);
    EXPECT_EQ(run.observer.spaceQuestions, 1 * staged);
  }
}

// The journal: what is written reads back the same, and a journal cut
// anywhere short of its end (a kill while it was written) is never taken
// for a plan, so the recovery discards the run instead of acting on half a
// plan.
TEST(CommitJournal, ReadsBackWholeAndRefusesEveryCut) {
  CommitPlan plan;
  plan.steps = {{CommitStepKind::Aside, u"lib\\a.dll"}, {CommitStepKind::Place, u"lib\\a.dll"},
                {CommitStepKind::Place, u"docs"}};
  CommitStamp stamp;
  stamp.path = u"docs";
  stamp.folder = true;
  stamp.setTimes = true;
  stamp.modified = 0x01d9000000000001;
  stamp.created = 7;
  plan.stamps.push_back(stamp);
  stamp = CommitStamp{};
  stamp.path = u"data\\settings.ini";
  stamp.setAttributes = true;
  stamp.attributes = kAttributeReadOnly | kAttributeArchive;
  plan.stamps.push_back(stamp);

  const std::vector<unsigned char> bytes = EncodeJournal(plan);
  CommitPlan back;
  ASSERT_TRUE(DecodeJournal(bytes, back));
  ASSERT_EQ(back.steps.size(), 3u);
  EXPECT_EQ(back.steps[0].kind, CommitStepKind::Aside);
  EXPECT_EQ(back.steps[2].path, u"docs");
  ASSERT_EQ(back.stamps.size(), 2u);
  EXPECT_EQ(back.stamps[0].modified, 0x01d9000000000001u);
  EXPECT_EQ(back.stamps[0].created, 7u);
  EXPECT_TRUE(back.stamps[0].folder && back.stamps[0].setTimes && !back.stamps[0].setAttributes);
  EXPECT_EQ(back.stamps[1].attributes, uint32_t{kAttributeReadOnly | kAttributeArchive});

  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    const std::vector<unsigned char> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    EXPECT_FALSE(DecodeJournal(part, back)) << "cut at " << cut;
  }
  std::vector<unsigned char> otherVersion = bytes;
  otherVersion[2 * 14] = '2';  // "ostrel-commit 2"
  EXPECT_FALSE(DecodeJournal(otherVersion, back));
}

}  // namespace
