// The start dialog's side of an extraction run: progress bar, status line
// and log for what the run reports, the dialogs for what it asks. Silent
// runs use the same object: the log, the bar and the status line stay out of
// sight, and the questions are answered by the script's settings (or the -o
// switches) where a silent run may not ask. A hidden run (silent mode 1)
// asks only the overwrite and password questions nothing answered
// beforehand: the questions about a failed write and too little space are
// answered "give up" at once, and the exit code tells the outcome.
#pragma once

#include "engine/extraction_observer.h"

// How the script answers the overwrite question without a dialog.
struct OverwritePolicy {
  bool overwriteAll = false;  // every existing file is replaced
  bool skipExisting = false;  // every existing file is kept
};

// Whether anybody can answer a window during the run.
enum class RunVisibility {
  Shown,       // interactive or progress-only: every question may be asked
  Hidden,      // silent mode 1: no question about a failure is asked
  Unattended,  // a hidden test of the archive: no question at all, not even
               // the password prompt (the log says which file lacked one)
};

class DialogObserver final : public ExtractionObserver {
 public:
  explicit DialogObserver(OverwritePolicy policy, RunVisibility shown = RunVisibility::Shown)
      : overwrite(policy), visibility(shown) {}

  void Log(MessageKind kind, const wchar_t* text1, const wchar_t* text2, const wchar_t* text3) override;
  void Progress(uint64_t done, uint64_t total) override;
  bool MemberStarting(const wchar_t* name) override;
  void ArchiveOpened(const wchar_t* path) override;
  bool StopRequested() override;
  OverwriteAnswer AskOverwrite(wchar_t* name, size_t capacity, uint64_t size, uint64_t time) override;
  bool AskPassword(const wchar_t* memberName, ProtectedText& password) override;
  bool AskRetryWrite(const wchar_t* file) override;
  bool AskRetryDiskSpace(const wchar_t* folder, uint64_t needed, uint64_t free) override;

 private:
  // The bar, the status line and the message pump cost a round of window
  // messages each, which under some systems is dearer than decoding a block
  // or writing a small file: they are brought up to date at most every
  // kRefreshMs, and the bar always when it reaches its end.
  static constexpr unsigned kRefreshMs = 20;
  bool RefreshDue();
  // The status line names the member that started last, even one whose
  // start fell between two refreshes.
  void ShowPendingStatus();
  // Handles the window's waiting messages (for about 20 ms at most); the
  // stop checks do it too when no refresh did for kRefreshMs.
  void Pump();

  OverwritePolicy overwrite;
  RunVisibility visibility;
  unsigned long long lastRefresh = 0;
  bool refreshedOnce = false;
  unsigned long long lastPump = 0;
  bool statusPending = false;
  wchar_t pendingStatus[260] = {};
};
