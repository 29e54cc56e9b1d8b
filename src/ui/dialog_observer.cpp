// The start dialog as the observer of an extraction run.
#include "ui/dialog_observer.h"

#include <windows.h>

#include "ui/ui_state.h"
#include "platform/paths.h"
#include "platform/protected_text.h"
#include "platform/strings.h"
#include "resources/resource_ids.h"
#include "ui/dialogs/overwrite_prompt_dialog.h"
#include "ui/dialogs/password_dialog.h"
#include "ui/message_formatter.h"
#include "ui/message_table.h"
#include "ui/reporting.h"

void DialogObserver::Log(MessageKind kind, const wchar_t* text1, const wchar_t* text2,
                         const wchar_t* text3) {
  FormatMessageRecord(kind, text1, text2, text3);
}

bool DialogObserver::RefreshDue() {
  const ULONGLONG now = GetTickCount64();
  if (refreshedOnce && now - lastRefresh < kRefreshMs) return false;
  refreshedOnce = true;
  lastRefresh = now;
  return true;
}

void DialogObserver::Pump() {
  lastPump = GetTickCount64();
  // Without a window there is nothing to answer, and asking the system for
  // messages would bring up the display a hidden run never needs.
  if (uiState.progressWindow != nullptr) PumpMessages();
}

void DialogObserver::ShowPendingStatus() {
  if (!statusPending) return;
  statusPending = false;
  ShowStatus(pendingStatus);
}

void DialogObserver::Progress(uint64_t done, uint64_t total) {
  if (!RefreshDue() && done < total) return;
  ShowPendingStatus();
  // The last report of a run is its 100 %: shown even between refreshes.
  // The bar's arithmetic is 32-bit: both halve together until total fits.
  while (total > 0xFFFFFFFFull) {
    total >>= 1;
    done >>= 1;
  }
  ShowProgress(static_cast<uint32_t>(done), static_cast<uint32_t>(total));
  Pump();
}

bool DialogObserver::MemberStarting(const wchar_t* name) {
  // Cut to the status line's room, which a longer name would not fit anyway.
  CopyBounded(pendingStatus, name, sizeof(pendingStatus) / sizeof(pendingStatus[0]));
  statusPending = true;
  if (RefreshDue()) {
    ShowPendingStatus();
    Pump();
  }
  return !IsStopRequested();
}

void DialogObserver::ArchiveOpened(const wchar_t* path) { AnnounceArchive(NamePartOf(path)); }

// Asked between blocks and while the central directory is read: the window
// answers there too, however long the run goes without a progress report.
bool DialogObserver::StopRequested() {
  if (GetTickCount64() - lastPump >= kRefreshMs) Pump();
  return IsStopRequested();
}

OverwriteAnswer DialogObserver::AskOverwrite(wchar_t* name, size_t capacity, uint64_t size,
                                             uint64_t time) {
  if (overwrite.overwriteAll) return OverwriteAnswer::Yes;
  if (overwrite.skipExisting) return OverwriteAnswer::No;
  wchar_t typed[kPathBufferChars];
  CopyBounded(typed, name, kPathBufferChars);
  OverwriteAnswer answer = ::AskOverwrite(typed, size, time);
  CopyBounded(name, typed, capacity);
  return answer;
}

bool DialogObserver::AskPassword(const wchar_t* memberName, ProtectedText& password) {
  if (visibility != RunVisibility::Unattended) return PromptForPassword(memberName, password);
  wchar_t line[2304];
  FormatText(line, 2304, LoadText(IDS_PASSWORD_NOT_GIVEN), memberName);
  LogMessage(L"%s", line);
  return false;
}

bool DialogObserver::AskRetryWrite(const wchar_t* file) {
  // Nobody could make room or close the program holding the file: the run
  // ends with the write error (exit code 5).
  if (visibility != RunVisibility::Shown) return false;
  DWORD lastError = GetLastError();
  wchar_t text[2304];
  FormatText(text, 2304, LoadText(IDS_WRITE_ERROR), file != nullptr ? file : L"");
  // The caption is looked up after the text: LoadText's buffers rotate.
  int answer = MessageBoxW(uiState.ownerWindow, text, LoadText(IDS_ERROR), MB_ICONWARNING | MB_RETRYCANCEL | MessageBoxLayoutFlags());
  SetLastError(lastError);
  return answer == IDRETRY;
}

bool DialogObserver::AskRetryDiskSpace(const wchar_t* folder, uint64_t needed, uint64_t free) {
  // Nobody could free the room: the run ends before anything is written.
  if (visibility != RunVisibility::Shown) return false;
  wchar_t neededText[32];
  wchar_t freeText[32];
  FormatText(neededText, 32, L"%llu", static_cast<unsigned long long>(needed));
  FormatText(freeText, 32, L"%llu", static_cast<unsigned long long>(free));
  wchar_t text[2304];
  FormatText(text, 2304, LoadText(IDS_NO_SPACE_QUESTION), folder != nullptr ? folder : L"", neededText,
             freeText);
  int answer = MessageBoxW(uiState.ownerWindow, text, LoadText(IDS_ERROR), MB_ICONWARNING | MB_RETRYCANCEL | MessageBoxLayoutFlags());
  return answer == IDRETRY;
}
