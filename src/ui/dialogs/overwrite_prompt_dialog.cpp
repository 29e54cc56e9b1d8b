// The overwrite prompt. The dialog compares the existing file with the
// member: name, shell icon, size with the user's digit grouping, and local
// times. Rename opens the rename prompt; cancelling that comes back here.
#include "ui/dialogs/overwrite_prompt_dialog.h"

#include <shellapi.h>

#include "ui/dialogs/dialog_localization.h"
#include "ui/dialogs/rename_dialog.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/win_handles.h"
#include "resources/resource_ids.h"
#include "ui/ui_state.h"
#include "ui/localized_resources.h"
#include "ui/message_table.h"

namespace {

constexpr size_t kFieldChars = 50;   // one formatted number, date or time
constexpr size_t kLineChars = 512;   // one line of the dialog

// "<modified> <date> <time>" in local time.
void ShowTime(HWND window, int control, uint64_t fileTime) {
  FILETIME utc = {static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  FILETIME local;
  SYSTEMTIME parts;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &parts)) return;
  wchar_t date[kFieldChars] = {};
  wchar_t time[kFieldChars] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, 0, &parts, nullptr, date, static_cast<int>(kFieldChars));
  GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &parts, nullptr, time, static_cast<int>(kFieldChars));
  wchar_t line[kLineChars];
  FormatText(line, kLineChars, L"%s %s %s", LoadText(IDS_MODIFIED), date, time);
  SetDlgItemTextW(window, control, line);
}

// "<size> bytes".
void ShowSize(HWND window, int control, uint64_t size) {
  wchar_t number[kFieldChars];
  FormatGroupedNumber(size, number, kFieldChars);
  wchar_t line[kLineChars];
  FormatText(line, kLineChars, L"%s %s", number, LoadText(IDS_BYTES));
  SetDlgItemTextW(window, control, line);
}

void OnInitDialog(HWND window, const wchar_t* path) {
  SetFocus(GetDlgItem(window, IDC_REPLACE_YES));
  wchar_t shown[kPathBufferChars];
  CopyWithBackslashes(path, shown, kPathBufferChars);
  SetDlgItemTextW(window, IDC_REPLACE_NAME, shown);

  SHFILEINFOW info = {};
  HICON icon = nullptr;
  if (SHGetFileInfoW(path, 0, &info, sizeof(info), SHGFI_ICON) != 0) icon = info.hIcon;
  if (icon != nullptr) SendDlgItemMessageW(window, IDC_REPLACE_OLD_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);

  WIN32_FIND_DATAW found;
  UniqueFind search(FindFirstFileW(path, &found));
  if (!search) return;  // name and icon only
  ShowTime(window, IDC_REPLACE_OLD_TIME,
           (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
               found.ftLastWriteTime.dwLowDateTime);
  search.Reset();
  bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!isFolder)
    ShowSize(window, IDC_REPLACE_OLD_SIZE,
             (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
  if (icon != nullptr) SendDlgItemMessageW(window, IDC_REPLACE_NEW_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  ShowTime(window, IDC_REPLACE_NEW_TIME, uiState.askedTime);
  if (!isFolder || uiState.askedSize != 0) ShowSize(window, IDC_REPLACE_NEW_SIZE, uiState.askedSize);
}

// The answer of a button, or -1 for a command that is not one.
int AnswerOf(int command) {
  switch (command) {
    case IDC_REPLACE_YES: return static_cast<int>(OverwriteAnswer::Yes);
    case IDC_REPLACE_NO: return static_cast<int>(OverwriteAnswer::No);
    case IDC_REPLACE_YES_ALL: return static_cast<int>(OverwriteAnswer::YesToAll);
    case IDC_REPLACE_NO_ALL: return static_cast<int>(OverwriteAnswer::NoToAll);
    case IDC_REPLACE_RENAME: return static_cast<int>(OverwriteAnswer::Rename);
    case IDC_REPLACE_CANCEL:
    case IDCANCEL: return static_cast<int>(OverwriteAnswer::Cancel);
    default: return -1;
  }
}

OverwriteAnswer ShowOverwriteDialog(wchar_t* path) {
  INT_PTR result = LocalizedDialogBox(L"REPLACEFILEDLG", uiState.ownerWindow,
                                      OverwriteDialogProc, reinterpret_cast<LPARAM>(path));
  switch (result) {
    case static_cast<INT_PTR>(OverwriteAnswer::Yes):
    case static_cast<INT_PTR>(OverwriteAnswer::No):
    case static_cast<INT_PTR>(OverwriteAnswer::YesToAll):
    case static_cast<INT_PTR>(OverwriteAnswer::NoToAll):
    case static_cast<INT_PTR>(OverwriteAnswer::Rename):
    case static_cast<INT_PTR>(OverwriteAnswer::Cancel):
      return static_cast<OverwriteAnswer>(result);
    default:
      // The dialog could not be shown (-1): with no answer the file is kept.
      return OverwriteAnswer::No;
  }
}

}  // namespace

INT_PTR CALLBACK OverwriteDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DialogCommonHandler(window, message, wParam, lParam, L"REPLACEFILEDLG")) return TRUE;
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(window, reinterpret_cast<const wchar_t*>(lParam));
      return FALSE;  // the focus stays on "Yes"
    case WM_COMMAND: {
      int answer = AnswerOf(LOWORD(wParam));
      if (answer < 0) return FALSE;
      auto icon = reinterpret_cast<HICON>(SendDlgItemMessageW(window, IDC_REPLACE_OLD_ICON, STM_GETICON, 0, 0));
      if (icon != nullptr) DestroyIcon(icon);
      EndDialog(window, answer);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void FormatGroupedNumber(uint64_t count, wchar_t* out, size_t size) {
  if (size == 0) return;
  // The separator is read once and kept for the life of the program.
  wchar_t* thousands = uiState.thousandsSeparator;
  if (!uiState.separatorRead) {
    uiState.separatorRead = true;
    wchar_t locale[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, locale, 8);
    thousands[0] = locale[0];
    thousands[1] = 0;
  }
  wchar_t digits[kFieldChars];
  NumberToText(count, digits, kFieldChars);
  wchar_t decimal[] = L".";
  NUMBERFMTW format = {0, 0, 3, decimal, thousands, 0};
  // Too small for the grouped form: the plain digits, cut. Without a leading
  // zero some systems format 0 as nothing; a size must never show empty.
  if (GetNumberFormatW(LOCALE_USER_DEFAULT, 0, digits, &format, out, static_cast<int>(size)) == 0 ||
      out[0] == 0)
    CopyBounded(out, digits, size);
  out[size - 1] = 0;
}

OverwriteAnswer AskOverwrite(wchar_t* path, uint64_t size, uint64_t time) {
  uiState.askedSize = size;
  uiState.askedTime = time;
  OverwriteAnswer answer = ShowOverwriteDialog(path);
  while (answer == OverwriteAnswer::Rename) {
    INT_PTR renamed = LocalizedDialogBox(L"RENAMEDLG", uiState.ownerWindow,
                                         RenameDialogProc, reinterpret_cast<LPARAM>(path));
    if (renamed == 1) return OverwriteAnswer::Rename;
    answer = ShowOverwriteDialog(path);
  }
  // Cancel is the user's stop of the whole run, as the start dialog's Cancel
  // is: no later stage (the setup program) runs and the exit code says so.
  if (answer == OverwriteAnswer::Cancel) uiState.stopRequested = true;
  return answer;
}
