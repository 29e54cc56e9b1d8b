#include "app/run_extraction.h"

#include <memory>
#include <new>

#include "app/exit_status.h"
#include "app/sfx_state.h"
#include "app/temporary_seed.h"
#include "engine/extract_options.h"
#include "engine/extraction_run.h"
#include "engine/staged_run.h"
#include "ui/dialog_observer.h"

namespace {

// The -o switch when one was given, else the script's Overwrite setting.
OverwritePolicy RunOverwritePolicy() {
  switch (sfx.cmdOverwrite) {
    case OverwriteSwitch::Ask: return {false, false};
    case OverwriteSwitch::Replace: return {true, false};
    case OverwriteSwitch::Keep: return {false, true};
    case OverwriteSwitch::NotGiven: break;
  }
  return {sfx.script.overwriteAll, sfx.script.skipExisting};
}

// A run that cannot get its memory ends with the memory error's code, but
// the run is over normally: what it did is in the log.
void ExtractAndRecord() {
  try {
    const OverwritePolicy policy = RunOverwritePolicy();
    // A policy that answers every question is the run's overwrite mode too,
    // so the free-space check leaves out the files it keeps.
    if (policy.overwriteAll) extractOptions.overwriteMode = OverwriteMode::ReplaceAll;
    if (policy.skipExisting) extractOptions.overwriteMode = OverwriteMode::SkipAll;
    DialogObserver observer(policy, IsHiddenRun() ? RunVisibility::Hidden : RunVisibility::Shown);
    const RunContext context{runFileSystem, observer, extractOptions, cmdPassword, TemporaryNameSeed()};
    // A temporary folder is nobody's: only a destination that held
    // something before is protected by staging.
    extractOptions.stageOutput = sfx.destinationExisted && !sfx.script.tempMode;
    const RunOutcome result = ExtractAllOrNothing(context);
    if (result.exitCode != EXIT_OK) exitStatus.Update(result.exitCode);
  } catch (const std::bad_alloc&) {
    exitStatus.MemoryError();
  }
}

}  // namespace

bool RunExtraction(const wchar_t* archivePath) {
  try {
    PrepareExtractOptions(extractOptions, archivePath, sfx.script.updateMode, sfx.script.freshenMode);
    ExtractAndRecord();
    return true;
  } catch (const std::bad_alloc&) {
    exitStatus.MemoryError();
    exitStatus.Update(EXIT_MEMORY);
  } catch (...) {
  }
  return false;
}
