// Status line, progress bar and message log of the start dialog, and the
// one-message pumps that keep the dialog responsive during extraction.
#include "ui/reporting.h"

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <cstdarg>

#include "ui/pane/html_pane.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "resources/resource_ids.h"
#include "ui/log_file.h"
#include "ui/ui_state.h"
#include "ui/message_table.h"

namespace {

constexpr WPARAM kCaretAtEnd = 100000000;
constexpr COLORREF kErrorColour = 0x0000A0;  // dark red
constexpr size_t kReportChars = 4096;
constexpr size_t kLogLineChars = 5124;       // wvsprintfW writes at most 1024
constexpr size_t kStatusChars = 2560;

wchar_t reportBuffer[kReportChars];

void SetCharFormat(HWND log, CHARFORMATW* format) {
  SendMessageW(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(format));
}

}  // namespace

void AppendLog(bool bold, const wchar_t* text) {
  // The file gets the line even when no window shows it (a hidden run's
  // dialog does exist, but a line may come before or after it).
  if (uiState.logFile != nullptr) uiState.logFile->WriteLine(text);
  if (uiState.progressWindow == nullptr) return;
  HWND log = GetDlgItem(uiState.progressWindow, IDC_START_TEXT);
  if (log == nullptr) return;
  if (!uiState.logShown) {
    // The pane covers the log until the first line: the script text goes away.
    if (uiState.startPane != nullptr) uiState.startPane->CloseWindow();
    ShowWindow(log, SW_SHOW);
    SendMessageW(log, EM_SETSEL, 0, -1);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    uiState.logShown = true;
  }
  SendMessageW(log, EM_SETSEL, kCaretAtEnd, kCaretAtEnd);

  CHARFORMATW format = {};
  format.cbSize = sizeof(format);
  SendMessageW(log, EM_GETCHARFORMAT, 0, reinterpret_cast<LPARAM>(&format));
  format.bPitchAndFamily = 0;
  format.dwMask = CFM_BOLD;
  if (bold) {
    format.dwMask = CFM_BOLD | CFM_COLOR;
    format.crTextColor = kErrorColour;
    format.dwEffects = (format.dwEffects & ~CFE_AUTOCOLOR) | CFE_BOLD;
  }
  SetCharFormat(log, &format);
  SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  SendMessageW(log, EM_SETSEL, kCaretAtEnd, kCaretAtEnd);
  if (bold) {
    format.dwEffects = (format.dwEffects & ~CFE_BOLD) | CFE_AUTOCOLOR;
    SetCharFormat(log, &format);
  }
  SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"\r\n"));
}

void LogMessage(const wchar_t* format, ...) {
  if (format == nullptr) {
    uiState.loggedCount++;
    return;
  }
  if (format[0] == 0) return;
  wchar_t line[kLogLineChars];
  va_list args;
  va_start(args, format);
  wvsprintfW(line, format, args);
  va_end(args);
  AppendLog(true, line);
  uiState.loggedCount++;
}

void ReportMessage(const wchar_t* /*context*/, const wchar_t* format, va_list args) {
  if (uiState.stopRequested || format == nullptr || format[0] == 0) return;
  DWORD lastError = GetLastError();
  FormatTextV(reportBuffer, kReportChars, format, args);
  LogMessage(L"%s", reportBuffer);
  if (lastError != 0) SetLastError(lastError);
}

bool ShowStatus(const wchar_t* memberName) {
  if (uiState.progressWindow != nullptr) {
    wchar_t status[kStatusChars];
    FormatText(status, kStatusChars, LoadText(IDS_EXTRACTING), memberName);
    SetDlgItemTextW(uiState.progressWindow, IDC_START_STATUS, status);
  }
  PumpOneMessage();
  return !uiState.stopRequested;
}

void AnnounceArchive(const wchar_t* path) {
  wchar_t line[kStatusChars];
  FormatText(line, kStatusChars, LoadText(IDS_EXTRACTING_FROM), NamePartOf(path));
  AppendLog(false, line);
}

void ShowProgress(uint32_t done, uint32_t total) {
  if (uiState.progressWindow != nullptr) {
    SendDlgItemMessageW(uiState.progressWindow, IDC_START_PROGRESS, PBM_SETPOS,
                        ProgressPercent(done, total), 0);
  }
  PumpOneMessage();
}

uint32_t ProgressPercent(uint32_t done, uint32_t total) {
  if (done > 1000000) {
    // Keeps done * 100 within 32 bits.
    done >>= 8;
    total >>= 8;
  }
  if (total == 0) return 0;
  if (total < done) return 100;
  return done * 100 / total;
}

void PumpOneMessage() {
  MSG msg;
  if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

bool IsStopRequested() { return uiState.stopRequested; }
