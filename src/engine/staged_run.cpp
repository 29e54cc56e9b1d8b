#include "engine/staged_run.h"

#include <memory>

#include "engine/staged_output.h"

namespace {

RunOutcome RunWith(const RunContext& context) {
  // Large buffers: the run lives on the heap.
  auto run = std::make_unique<ExtractionRun>(context);
  return run->Execute();
}

// Only a run that wrote every member it meant to is committed: a member
// left out on purpose (a wrong password, a cipher this program lacks) is a
// warning, anything more is a failure.
bool MayCommit(const RunOutcome& outcome, ExtractionObserver& observer) {
  return !outcome.aborted && !observer.StopRequested() &&
         (outcome.exitCode == EXIT_OK || outcome.exitCode == EXIT_WARNING);
}

}  // namespace

RunOutcome ExtractAllOrNothing(const RunContext& context) {
  if (!context.options.stageOutput) return RunWith(context);
  ExitStatus status(&context.observer);
  RunOutcome outcome;
  const wchar_t* destination = context.options.destinationShown;
  const WideName staging(kStagingFolder);
  switch (RecoverStaging(context.files)) {
    case Recovery::NothingFound:
      break;
    case Recovery::Finished:
      status.Report(MessageKind::UpdateFinished, destination);
      break;
    case Recovery::Discarded:
    case Recovery::Undone:
      status.Report(MessageKind::UpdateUndone, destination);
      break;
    case Recovery::Stuck:
      // Something of an earlier run is still in the way: nothing is written
      // over it, and the next run tries again.
      status.Report(MessageKind::CommitFailed, nullptr, staging.get());
      status.Update(EXIT_CREATE);
      outcome.exitCode = status.exitCode;
      return outcome;
  }
  // The staging folder is made with the first member written into it.
  StagedOutput staged(context.files);
  const RunContext inner{staged, context.observer, context.options, context.password, context.temporarySeed,
                         context.archiveFiles};
  outcome = RunWith(inner);
  if (!MayCommit(outcome, context.observer)) {
    staged.Discard();
    return outcome;
  }
  WideName failed;
  if (staged.Commit(&context.observer, failed) != CommitEnd::Done) {
    status.exitCode = outcome.exitCode;
    status.Report(MessageKind::CommitFailed, nullptr, failed.get());
    status.Update(EXIT_CREATE);
    outcome.exitCode = status.exitCode;
  }
  return outcome;
}
