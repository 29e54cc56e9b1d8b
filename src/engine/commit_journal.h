// The commit of a staged output: the renames that put a run's new files in
// place, the journal that records them, and the one routine that takes a
// commit, started and stopped at any point, to its end or back to its start.
//
// The staging folder lies in the destination and holds:
//   new\      the tree the run wrote, laid out as it will lie in the destination
//   old\      the files the commit replaces, put aside (same relative names)
//   journal   the plan below, written and flushed before the first rename
//
// A plan is a list of renames, each whole or not at all on the disk:
//   Aside p   destination p  -> old\p   (a file the new version replaces)
//   Place p   new\p          -> destination p  (a file, or a whole folder
//                                          where the destination has nothing)
// followed by the attributes and folder times to set once all are done.
// The renames are made in order and undone in reverse order, so at any
// moment a prefix of the plan is done, and the disk says which: an Aside is
// done when old\p exists, a Place when new\p no longer does. That is why the
// journal is written once and never updated: what it would record, the file
// system already holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/wide_name.h"
#include "platform/file_system.h"

class ExtractionObserver;

// The staging folder's name in the destination. No member can be written
// under it: the staged output refuses any name whose first component it is.
inline constexpr char16_t kStagingFolder[] = u"~ostrel-staging.tmp";

enum class CommitStepKind : char16_t { Aside = u'A', Place = u'P' };

struct CommitStep {
  CommitStepKind kind;
  WideName path;  // relative to the destination, '\' between components
};

// What is set once every rename is done (setting it again does no harm).
struct CommitStamp {
  WideName path;
  bool folder = false;
  bool setAttributes = false;
  uint32_t attributes = 0;
  bool setTimes = false;
  uint64_t modified = 0;
  uint64_t created = 0;
  uint64_t accessed = 0;
};

struct CommitPlan {
  std::vector<CommitStep> steps;
  std::vector<CommitStamp> stamps;
};

// The journal's bytes: UTF-16LE lines, a version line first and an end line
// last, so a journal cut short by a kill is never taken for a plan.
std::vector<unsigned char> EncodeJournal(const CommitPlan& plan);
// False for anything but a whole journal of this version.
bool DecodeJournal(const std::vector<unsigned char>& bytes, CommitPlan& plan);

// Where things lie: the staging folder's own paths, as names for FileSystem.
WideName StagingPath(const wchar_t* area, const WideName& path);  // area: L"new", L"old" or nullptr
WideName JournalPath();

// How many steps of plan are done, read from the file system.
size_t StepsDone(FileSystem& files, const CommitPlan& plan);

enum class CommitEnd {
  Done,        // every step made and stamped; the staging folder removed (or left for the next run)
  RolledBack,  // a step failed; every step made was undone: the destination is as it was
  Stuck,       // a step failed and an undo failed too: the journal stays for the next run
};

// From `done` steps made to the end. A step that fails is offered to the
// observer for a retry (null: no retry); when it gives up, the steps made are
// undone. failedPath names the step that stopped it.
CommitEnd RunCommit(FileSystem& files, const CommitPlan& plan, size_t done, ExtractionObserver* observer,
                    WideName& failedPath);

enum class Recovery {
  NothingFound,  // no staging folder
  Discarded,     // a run stopped before its commit: its staging folder removed
  Finished,      // an interrupted commit was completed
  Undone,        // an interrupted commit could not be completed and was undone
  Stuck,         // neither: the staging folder and its journal stay
};

// What a run stopped at any moment left in the destination, finished or
// undone: a pure function of the journal and the file system.
Recovery RecoverStaging(FileSystem& files);
