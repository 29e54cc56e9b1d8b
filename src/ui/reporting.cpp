// Status line, progress bar and message log of the start dialog, and the
// message pumps that keep the dialogs answering during extraction.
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
#include "ui/taskbar_progress.h"
#include "ui/ui_state.h"
#include "ui/message_table.h"

namespace {

constexpr WPARAM kCaretAtEnd = 100000000;
constexpr COLORREF kErrorColour = 0x0000A0;  // dark red
constexpr size_t kLogLineChars = 5124;       // wvsprintfW writes at most 1024
constexpr size_t kStatusChars = 2560;
// How long one pump may keep the run waiting: enough for a burst of input,
// short enough that the extraction hardly notices.
constexpr ULONGLONG kPumpSliceMs = 20;

void SetCharFormat(HWND log, CHARFORMATW* format) {
  SendMessageW(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(format));
}

// Under a high-contrast theme the text keeps the theme's colour: the error
// lines stand out by their prefix and their weight alone.
bool HighContrast() {
  HIGHCONTRASTW contrast = {};
  contrast.cbSize = sizeof(contrast);
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) != FALSE &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// Hands a message to the dialog it belongs to, so that Tab, Enter, Esc and
// the access keys work in whichever dialog is active.
void DispatchDialogMessage(MSG& msg) {
  // A pane with the focus has the first say on its keys, as a browser would.
  if (PaneTranslateAccelerator(&msg)) return;
  HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (root != nullptr && IsDialogMessageW(root, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

// Takes one waiting message; false when there was none or it was the
// request to end, which is put back for the loop that owns the thread (and
// stops the run: the program is being asked to end).
bool HandleOneMessage() {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    uiState.stopRequested = true;
    PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  DispatchDialogMessage(msg);
  return true;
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
    format.dwEffects |= CFE_BOLD;
    if (HighContrast()) {
      format.dwEffects |= CFE_AUTOCOLOR;
    } else {
      format.crTextColor = kErrorColour;
      format.dwEffects &= ~CFE_AUTOCOLOR;
    }
  }
  SetCharFormat(log, &format);
  // An error says so in words too: colour alone reaches neither every eye
  // nor a screen reader.
  wchar_t prefixed[kLogLineChars];
  if (bold) {
    FormatText(prefixed, kLogLineChars, LoadText(IDS_LOG_ERROR_LINE), text);
    text = prefixed;
    ShowRunError(uiState.progressWindow);
  }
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
  FormatTextV(uiState.reportText, kReportChars, format, args);
  LogMessage(L"%s", uiState.reportText);
  if (lastError != 0) SetLastError(lastError);
}

bool ShowStatus(const wchar_t* memberName) {
  if (uiState.progressWindow != nullptr) {
    wchar_t status[kStatusChars];
    FormatText(status, kStatusChars, LoadText(IDS_EXTRACTING), memberName);
    SetDlgItemTextW(uiState.progressWindow, IDC_START_STATUS, status);
  }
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
    ShowTaskbarProgress(uiState.progressWindow, done, total);
  }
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

void PumpOneMessage() { HandleOneMessage(); }

void PumpMessages() {
  const ULONGLONG start = GetTickCount64();
  while (HandleOneMessage()) {
    if (GetTickCount64() - start >= kPumpSliceMs) break;
  }
}

bool IsStopRequested() { return uiState.stopRequested; }
