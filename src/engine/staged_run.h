// A run whose output is all or nothing. Into a destination that held
// something before the run (options.stageOutput), what an earlier run left
// unfinished is finished or undone first, then the members are written into
// a staging folder (staged_output.h) and put in place by one commit when the
// run went well; a run that failed, was cancelled or was stopped by a full
// disk leaves the destination as it was. Without stageOutput (a new or
// temporary folder, nobody's files to protect) this is ExtractionRun alone.
#pragma once

#include "engine/extraction_run.h"

RunOutcome ExtractAllOrNothing(const RunContext& context);
