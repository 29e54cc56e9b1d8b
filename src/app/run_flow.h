// The run from the script's first stage to its outcome, over a view: the
// early stages and the licence, the destination's test with the hand-off to
// an elevated copy, the extraction between its stages, the setup program,
// and how the run ends. The start dialog drives it from its messages; a
// hidden run drives it with no window at all.
#pragma once
#include <windows.h>

#include "app/run_view.h"

class RunFlow {
 public:
  explicit RunFlow(RunView& shownBy) : view(shownBy) {}
  RunFlow(const RunFlow&) = delete;
  RunFlow& operator=(const RunFlow&) = delete;

  // Reads the script and runs everything before the destination is chosen:
  // the early stages, the script's text and the licence. A hidden run goes
  // on to its end from here; a progress-only run starts by itself.
  void Begin();
  // The main button when no extraction is running: the run with the
  // destination in the field, or, once the run is over, the end.
  void Proceed();
  // The user gives up (the Cancel button, or closing the view).
  void Cancel();

  bool Extracting() const { return extracting; }
  // When the extraction started (GetTickCount64).
  ULONGLONG ExtractionStart() const { return extractionStart; }

 private:
  void RunStage(int stage);
  void ShowDefaultHelp();
  // The destination's test; false when the run does not go on from here.
  bool TakeDestination(const wchar_t* destination);
  void ReportAccessFailure(const wchar_t* destination, bool needsRights);
  void ExtractAndFinish(const wchar_t* destination);
  void AbortAfterFatalError();
  void ShowOutcome();
  // After a destination that cannot be used, an interactive user may choose
  // another one, unless there is nothing to choose (a temporary folder, or
  // the elevated copy, which was handed its destination).
  bool MayChooseAnotherFolder() const;

  RunView& view;
  bool installing = false;  // from the destination's acceptance to the outcome
  bool extracting = false;
  bool finished = false;    // the run is over and the view stays for its log
  bool fatalAbort = false;
  // The destination could not be used and the user may choose another: the
  // run ends with the access failure's code only if nobody does.
  bool accessFailed = false;
  ULONGLONG extractionStart = 0;
};

// A hidden run (silent mode 1) from start to end without any window: no
// dialog is made, so nothing of the display, the theme or the rich edit is
// loaded. A question nothing answered beforehand still opens its prompt.
void RunHiddenWithoutWindow();
