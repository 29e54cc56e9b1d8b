// The run's order: Begin runs the stages up to the choice of the
// destination; Proceed tests the destination, runs the extraction between
// its stages and ends the run. Each step below is one place where the run
// may stop, hand over or go on, and the view is only told what to show.
#include "app/run_flow.h"

#include <cstdlib>
#include <cwchar>

#include "app/destination_access.h"
#include "app/destination_field.h"
#include "app/exit_status.h"
#include "app/run_extraction.h"
#include "app/script/path_memory.h"
#include "app/script/script_reader.h"
#include "app/script/script_stages.h"
#include "app/sfx_state.h"
#include "platform/strings.h"
#include "resources/resource_ids.h"
#include "ui/message_table.h"
#include "ui/reporting.h"

namespace {

constexpr size_t kStartLineChars = 2176;
constexpr size_t kFailureChars = 2560;
constexpr size_t kHelpChars = 8972;

// A string-table text with one %s filled; valid until the next call.
const wchar_t* FormatLoaded(unsigned number, const wchar_t* value) {
  static wchar_t line[kFailureChars];
  FormatText(line, kFailureChars, LoadText(number), value);
  return line;
}

// A log file that could not be opened does not stop the run: the log says so
// in a plain line, which counts as no error and leaves the exit code alone.
void NoteLogFileFailure() {
  if (sfx.cmdLogPath[0] == 0 || uiState.logFile != nullptr) return;
  AppendLog(false, FormatLoaded(IDS_LOG_FILE_FAILED, sfx.cmdLogPath));
}

void WriteStartLine(const wchar_t* destination) {
  wchar_t line[kStartLineChars];
  if (sfx.script.tempMode) {
    CopyBounded(line, LoadText(IDS_EXTRACTING_TO_TEMP), kStartLineChars);
  } else {
    wchar_t shown[kPathChars + 2];
    bool quote = std::wcschr(destination, L' ') != nullptr && destination[0] != L'"';
    FormatText(shown, kPathChars + 2, quote ? L"\"%s\"" : L"%s", destination);
    FormatText(line, kStartLineChars, LoadText(IDS_EXTRACTING_TO), shown);
  }
  AppendLog(false, line);
}

}  // namespace

void RunFlow::RunStage(int stage) {
  if (sfx.scriptLength > 0) RunScriptStage(view.Window(), sfx.scriptText, stage);
}

void RunFlow::ShowDefaultHelp() {
  wchar_t help[kHelpChars] = {};
  for (unsigned number = IDS_HELP_INSTALL; number <= IDS_HELP_CREATE2; number++) {
    if (number == IDS_HELP_INSTALL && !sfx.script.setupPresent) continue;
    if (number == IDS_HELP_EXTRACT && sfx.script.setupPresent) continue;
    AppendBounded(help, L" ", kHelpChars);
    AppendBounded(help, LoadText(number), kHelpChars);
  }
  view.ShowText(help);
}

bool RunFlow::MayChooseAnotherFolder() const {
  return sfx.silentMode == SilentMode::Interactive && !sfx.elevatedInstance && !sfx.script.tempMode;
}

void RunFlow::Begin() {
  wchar_t current[kPathChars];
  DWORD got = GetCurrentDirectoryW(kPathChars, current);
  if (got == 0 || got >= kPathChars) current[0] = 0;
  SetDestinationField(view.Window(), sfx.cmdDestPath[0] != 0 ? sfx.cmdDestPath : current);

  uiState.logShown = false;
  sfx.scriptText = LoadSetupScript(runFileSystem, sfx.modulePath, &sfx.scriptLength);
  RunStage(STAGE_PREPARE);
  if (!sfx.script.setupPresent) view.UseExtractWording();

  bool scriptGaveText = false;
  if (sfx.scriptLength > 0) {
    RunStage(STAGE_DIALOG_INIT);
    if (sfx.script.dialogText != nullptr) {
      scriptGaveText = true;
      if (sfx.silentMode == SilentMode::Interactive) view.ShowText(sfx.script.dialogText);
      std::free(sfx.script.dialogText);
      sfx.script.dialogText = nullptr;
    }
    // The elevated copy was started after the licence was accepted.
    if (sfx.silentMode != SilentMode::Hidden && !view.AcceptLicence(!sfx.elevatedInstance)) {
      uiState.stopRequested = true;
      view.End();
      return;
    }
    RunStage(STAGE_AFTER_LICENCE);
  }

  if (!uiState.logShown && !scriptGaveText && sfx.silentMode == SilentMode::Interactive) ShowDefaultHelp();
  if (sfx.silentMode == SilentMode::ProgressOnly) view.LockDestination(false);
  if (sfx.script.tempMode) view.LockDestination(true);
  if (IsHiddenRun()) {
    // A hidden run goes all the way at once and ends however the run went:
    // a view left open would wait for a click nobody makes. The system's
    // own boxes about a drive without a disk are turned off for the same
    // reason.
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, nullptr);
    if (uiState.stopRequested) {
      view.End();
    } else {
      Proceed();  // which ends the view however the run goes
    }
    return;
  }
  if (sfx.silentMode != SilentMode::Interactive && !uiState.stopRequested) view.StartSoon();
}

void RunFlow::Proceed() {
  if (finished) {
    if (fatalAbort) uiState.stopRequested = true;
    view.End();
    return;
  }
  wchar_t destination[kPathChars];
  ReadDestinationField(view.Window(), destination);
  const bool afterRefusal = accessFailed;
  if (accessFailed) {
    // Another try: what the failed one logged no longer counts.
    accessFailed = false;
    uiState.loggedCount = 0;
  }
  view.BeginTry(afterRefusal, uiState.loggedCount == 0);
  WriteStartLine(destination);
  NoteLogFileFailure();
  if (!sfx.elevatedInstance) SaveDestinationPath(destination);
  if (!TakeDestination(destination)) return;

  installing = true;
  view.ShowInstalling(true);
  RunStage(STAGE_BEFORE_EXTRACT);
  // A Presetup that could not be started may have been meant to prepare
  // the machine (remove an old version, check a requirement): nothing is
  // deleted, extracted or run after it, and the log and exit code say why.
  if (!sfx.script.setupStartFailed) ExtractAndFinish(destination);
  view.ShowInstalling(false);
  installing = false;
  ShowOutcome();
}

bool RunFlow::TakeDestination(const wchar_t* destination) {
  const Access access = TestDestinationAccess(view.Window(), destination);
  switch (access) {
    case Access::Granted: return true;
    case Access::HandedOver: break;
    case Access::Denied:
    case Access::NeedsRights:
      ReportAccessFailure(destination, access == Access::NeedsRights);
      if (MayChooseAnotherFolder()) {
        accessFailed = true;
        view.OfferAnotherDestination();
        return false;
      }
      break;
  }
  view.End();
  return false;
}

// The run ends with exit code 1, unless the user may choose another folder
// and does. The log (and the log file) says why; the box, which would wait
// for a click, only when somebody is there.
void RunFlow::ReportAccessFailure(const wchar_t* destination, bool needsRights) {
  if (!MayChooseAnotherFolder()) exitStatus.Update(EXIT_WARNING);
  if (needsRights) LogMessage(L"%s", LoadText(IDS_NEED_ADMIN));
  LogMessage(L"%s", FormatLoaded(IDS_DESTINATION_NOT_ACCESSIBLE, destination));
  if (IsHiddenRun()) return;
  wchar_t text[kFailureChars];
  FormatText(text, kFailureChars, L"\"%s\"\n%s", destination, LoadText(IDS_FOLDER_NOT_ACCESSIBLE));
  view.Warn(text);
}

void RunFlow::ExtractAndFinish(const wchar_t* destination) {
  RunStage(STAGE_CLEANUP);
  // Messages about the destination (too little space) name it as the user gave it.
  CopyBounded(extractOptions.destinationShown, destination, kPathBufferChars);
  extracting = true;
  extractionStart = GetTickCount64();
  if (!RunExtraction(sfx.modulePath)) AbortAfterFatalError();
  extracting = false;
  RunStage(STAGE_AFTER_EXTRACT);
  if (!uiState.stopRequested && uiState.loggedCount == 0 && sfx.childProcess == nullptr) {
    RunStage(STAGE_FINISH);
  }
}

void RunFlow::AbortAfterFatalError() {
  installing = false;
  finished = true;
  fatalAbort = true;
  // The log shows what went wrong; a hidden run has nobody to show it to.
  view.ShowFatalError(!IsHiddenRun());
  if ((sfx.scriptLength == 0 && !uiState.logShown) || uiState.loggedCount == 0) {
    uiState.stopRequested = true;
    view.End();
  }
}

void RunFlow::ShowOutcome() {
  if (IsHiddenRun()) {
    // No summary box: the exit code must carry what the box would have
    // said. A run that logged an error that moved no code of its own ends
    // with 1 rather than 0; after a fatal error the run ends as the Close
    // button would end it.
    if (fatalAbort) {
      uiState.stopRequested = true;
    } else if (uiState.loggedCount > 0 && !uiState.stopRequested) {
      exitStatus.Update(EXIT_WARNING);
    }
  } else if (uiState.loggedCount > 0 && !uiState.stopRequested) {
    finished = true;
    view.ShowErrorSummary(exitStatus.exitCode == EXIT_CREATE    ? IDS_FILES_NOT_CREATED
                          : exitStatus.exitCode == EXIT_DAMAGED ? IDS_FILES_DAMAGED
                                                                : IDS_ERRORS_SEEN);
    return;
  }
  view.End();
}

void RunFlow::Cancel() {
  // Given up after a destination that could not be used: the run ends as
  // it would have ended without the second chance.
  if (accessFailed) exitStatus.Update(EXIT_WARNING);
  uiState.stopRequested = true;
  if (!installing || uiState.loggedCount == 0) view.End();
}
