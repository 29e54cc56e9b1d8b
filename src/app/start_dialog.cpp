// The start dialog drives the whole run on the one thread: initialisation
// reads the script and runs its early stages and the licence; the main button
// tests the destination (handing over to an elevated copy when it needs
// rights), then runs the extraction with the dialog kept alive by the
// reporting pumps, and finally the setup program. The main button changes
// meaning as the run goes: Install/Extract, then Pause/Continue, then Close.
#include "app/start_dialog.h"

#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <memory>
#include <cwchar>
#include <new>

#include "ui/dialogs/bitmap_scaling.h"
#include "ui/dialogs/dialog_localization.h"
#include "app/licence_dialog.h"
#include "engine/extraction_run.h"
#include "platform/file_operations.h"
#include "ui/pane/html_pane.h"
#include "platform/disk_file.h"
#include "engine/extract_options.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "resources/resource_ids.h"
#include "app/script/path_memory.h"
#include "app/script/script_reader.h"
#include "app/script/script_stages.h"
#include "app/elevation.h"
#include "app/exit_status.h"
#include "app/sfx_state.h"
#include "ui/message_table.h"
#include "ui/reporting.h"
#include "platform/win32_file_system.h"
#include "ui/dialog_observer.h"

namespace {

constexpr size_t kStartLineChars = 2176;
constexpr size_t kFailureChars = 2560;
constexpr size_t kHelpChars = 8972;

void RunStage(HWND window, int stage) {
  if (sfx.scriptLength > 0) RunScriptStage(window, sfx.scriptText, stage);
}

void ShowDefaultHelp(HWND window) {
  wchar_t help[kHelpChars] = {};
  for (unsigned number = IDS_HELP_INSTALL; number <= IDS_HELP_CREATE2; number++) {
    if (number == IDS_HELP_INSTALL && !sfx.script.setupPresent) continue;
    if (number == IDS_HELP_EXTRACT && sfx.script.setupPresent) continue;
    AppendBounded(help, L" ", kHelpChars);
    AppendBounded(help, LoadText(number), kHelpChars);
  }
  if (uiState.startPane != nullptr) {
    uiState.startPane->ShowText(uiState.moduleHandle, GetDlgItem(window, IDC_START_TEXT), help);
  }
}

// Returns false when the dialog has already been ended (licence declined).
bool OnInitDialog(HWND window) {
  uiState.ownerWindow = window;
  uiState.progressWindow = window;
  if (uiState.appIcon != nullptr) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(uiState.appIcon));
  }
  if (uiState.logoBitmap != nullptr) {
    SendDlgItemMessageW(window, IDC_START_LOGO, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(uiState.logoBitmap));
  }
  ScaleDialogBitmaps(window);
  SendDlgItemMessageW(window, IDC_START_TEXT, EM_EXLIMITTEXT, 0, 0x400000);

  wchar_t current[kPathChars];
  DWORD got = GetCurrentDirectoryW(kPathChars, current);
  if (got == 0 || got >= kPathChars) current[0] = 0;
  SetDlgItemTextW(window, IDC_START_PATH, sfx.cmdDestPath[0] != 0 ? sfx.cmdDestPath : current);
  EnablePathAutoComplete(GetDlgItem(window, IDC_START_PATH));

  uiState.logShown = false;
  sfx.scriptText = LoadSetupScript(sfx.modulePath, &sfx.scriptLength);
  RunStage(window, STAGE_PREPARE);
  if (!sfx.script.setupPresent) {
    SetDlgItemTextW(window, IDC_START_PROGRESS_LABEL, LoadText(IDS_EXTRACT_PROGRESS));
    SetDlgItemTextW(window, IDOK, LoadText(IDS_EXTRACT_BUTTON));
  }

  bool scriptGaveText = false;
  if (sfx.scriptLength > 0) {
    RunStage(window, STAGE_DIALOG_INIT);
    if (sfx.script.dialogText != nullptr) {
      scriptGaveText = true;
      if (sfx.silentMode == 0 && uiState.startPane != nullptr) {
        uiState.startPane->ShowText(uiState.moduleHandle, GetDlgItem(window, IDC_START_TEXT),
                                sfx.script.dialogText);
      }
      std::free(sfx.script.dialogText);
      sfx.script.dialogText = nullptr;
    }
    if (sfx.silentMode != 1) {
      SetForegroundWindow(window);
      if (!sfx.elevatedInstance &&
          DialogBoxParamW(uiState.moduleHandle, L"LICENSEDLG", nullptr, LicenceDialogProc, 0) == 0) {
        uiState.stopRequested = true;
        EndDialog(window, 1);
        return false;
      }
    }
    RunStage(window, STAGE_AFTER_LICENCE);
  }

  if (!uiState.logShown && !scriptGaveText && sfx.silentMode == 0) ShowDefaultHelp(window);
  if (sfx.silentMode == 2) EnableWindow(GetDlgItem(window, IDC_START_PATH), FALSE);
  if (sfx.script.tempMode) {
    EnableWindow(GetDlgItem(window, IDC_START_BROWSE), FALSE);
    EnableWindow(GetDlgItem(window, IDC_START_PATH), FALSE);
  }
  if (sfx.silentMode != 0 && !uiState.stopRequested) {
    // Mode 1 runs everything inside this message, before the dialog is ever shown.
    if (sfx.silentMode == 1) {
      SendMessageW(window, WM_COMMAND, IDOK, 0);
    } else {
      PostMessageW(window, WM_COMMAND, IDOK, 0);
    }
  }
  return true;
}

// The nested loop that holds the extraction while paused.
void TogglePause(HWND window) {
  sfx.paused = !sfx.paused;
  SetDlgItemTextW(window, IDOK, LoadText(sfx.paused ? IDS_CONTINUE : IDS_PAUSE));
  while (sfx.paused && !uiState.stopRequested) {
    MSG msg;
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    if (!IsDialogMessageW(window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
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

enum class Access { Granted, Denied, HandedOver };

Access TestDestinationAccess(HWND window, const wchar_t* destination) {
  bool needElevation = false;
  if (!MakePath(destination, false)) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PATH_NOT_FOUND) needElevation = true;
  }
  bool ok = SetCurrentDirectoryW(destination) != FALSE;
  if (!ok && GetLastError() == ERROR_ACCESS_DENIED) needElevation = true;
  if (ok && !sfx.elevatedInstance) {
    wchar_t probe[64];
    FormatText(probe, 64, L"__tmp_zelt_sfx_access_check_%u", GetTickCount());
    // Leaving the scope closes and deletes the probe file it created.
    DiskFile probeFile;
    ok = probeFile.CreateReplacing(probe, FILE_MODE_UPDATE | FILE_MODE_CREATE_SHARED);
    if (!ok && GetLastError() == ERROR_ACCESS_DENIED) needElevation = true;
  }
  if (ok) return Access::Granted;
  if (sfx.elevatedInstance) needElevation = false;
  if (needElevation && RelaunchElevated(window, destination)) return Access::HandedOver;
  return Access::Denied;
}

void ShowAccessFailure(HWND window, const wchar_t* destination) {
  wchar_t text[kFailureChars];
  FormatText(text, kFailureChars, L"\"%s\"\n%s", destination, LoadText(IDS_FOLDER_NOT_ACCESSIBLE));
  exitStatus.Update(EXIT_WARNING);
  MessageBoxW(window, text, LoadText(IDS_ERROR), MB_ICONWARNING);
  uiState.loggedCount++;
}

void ShowOutcome(HWND window) {
  if (uiState.loggedCount > 0 && !uiState.stopRequested) {
    sfx.finished = true;
    SetDlgItemTextW(window, IDOK, LoadText(IDS_CLOSE));
    unsigned summary = exitStatus.exitCode == EXIT_CREATE    ? IDS_FILES_NOT_CREATED
                       : exitStatus.exitCode == EXIT_DAMAGED ? IDS_FILES_DAMAGED
                                                             : IDS_ERRORS_SEEN;
    // The caption is fetched after the text is in place: LoadText's buffers rotate.
    wchar_t text[512];
    CopyBounded(text, LoadText(summary), 512);
    MessageBoxW(window, text, LoadText(IDS_ERROR), MB_ICONWARNING);
    return;
  }
  EndDialog(window, 1);
}

void OnMainButton(HWND window) {
  if (sfx.extractionActive) {
    TogglePause(window);
    return;
  }
  wchar_t destination[kPathChars];
  GetDlgItemTextW(window, IDC_START_PATH, destination, kPathChars);
  if (sfx.finished) {
    if (sfx.fatalAbort) uiState.stopRequested = true;
    EndDialog(window, 1);
    return;
  }
  HWND log = GetDlgItem(window, IDC_START_TEXT);
  if (uiState.loggedCount == 0) {
    SendMessageW(log, EM_SETSEL, 0, -1);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
  }
  SetFocus(log);
  WriteStartLine(destination);
  if (!sfx.elevatedInstance) SaveDestinationPath(destination);

  switch (TestDestinationAccess(window, destination)) {
    case Access::Granted: break;
    case Access::HandedOver: EndDialog(window, 0); return;
    case Access::Denied:
      ShowAccessFailure(window, destination);
      EndDialog(window, 0);
      return;
  }

  sfx.installActive = true;
  ShowWindow(GetDlgItem(window, IDC_START_BROWSE), SW_HIDE);
  ShowWindow(GetDlgItem(window, IDC_START_PATH), SW_HIDE);
  SetDlgItemTextW(window, IDOK, LoadText(IDS_PAUSE));
  ShowWindow(GetDlgItem(window, IDC_START_LINE), SW_SHOW);
  HWND status = GetDlgItem(window, IDC_START_STATUS);
  SetWindowTextW(status, L"");
  SetWindowLongW(status, GWL_STYLE, GetWindowLongW(status, GWL_STYLE) | SS_NOPREFIX);

  RunStage(window, STAGE_BEFORE_EXTRACT);
  RunStage(window, STAGE_CLEANUP);
  sfx.extractionActive = true;
  RunExtraction(window, sfx.modulePath);
  sfx.extractionActive = false;
  RunStage(window, STAGE_AFTER_EXTRACT);
  if (!uiState.stopRequested && uiState.loggedCount == 0 && sfx.childProcess == nullptr) {
    RunStage(window, STAGE_FINISH);
  }
  EnableWindow(GetDlgItem(window, IDOK), TRUE);
  sfx.installActive = false;
  ShowOutcome(window);
}

void OnCancel(HWND window) {
  uiState.stopRequested = true;
  if (!sfx.installActive || uiState.loggedCount == 0) EndDialog(window, 0);
}

void OnBrowse(HWND window) {
  wchar_t path[kPathChars];
  if (BrowseForFolder(window, LoadText(IDS_SELECT_DEST_FOLDER), path)) {
    SetDlgItemTextW(window, IDC_START_PATH, path);
  }
}

INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(window);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: OnMainButton(window); return TRUE;
        case IDCANCEL: OnCancel(window); return TRUE;
        case IDC_START_BROWSE: OnBrowse(window); return TRUE;
        default: return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

void ExtractAndRecord() {
  try {
    DialogObserver observer({sfx.script.overwriteAll != 0, sfx.script.skipExisting != 0});
    Win32FileSystem files;
    const RunContext context{files, observer, extractOptions, cmdPassword,
                             (GetCurrentProcessId() & 0xFFFF) | (GetTickCount() << 16)};
    // Large buffers: the run lives on the heap, not on the dialog's stack.
    auto run = std::make_unique<ExtractionRun>(context);
    const RunOutcome result = run->Execute();
    if (result.exitCode != EXIT_OK) exitStatus.Update(result.exitCode);
  } catch (const std::bad_alloc&) {
    exitStatus.MemoryError();
  }
}

void RunExtraction(HWND window, const wchar_t* archivePath) {
  try {
    PrepareExtractOptions(extractOptions, archivePath, sfx.script.updateMode, sfx.script.freshenMode);
    ExtractAndRecord();
  } catch (const std::bad_alloc&) {
    exitStatus.MemoryError();
    exitStatus.Update(EXIT_MEMORY);
    AbortAfterFatalError(window);
  } catch (...) {
    AbortAfterFatalError(window);
  }
}

void AbortAfterFatalError(HWND window) {
  sfx.installActive = false;
  sfx.finished = true;
  sfx.fatalAbort = true;
  ShowWindow(window, SW_SHOWNORMAL);
  EnableWindow(GetDlgItem(window, IDCANCEL), FALSE);
  if ((sfx.scriptLength == 0 && !uiState.logShown) || uiState.loggedCount == 0) {
    uiState.stopRequested = true;
    EndDialog(window, 1);
  }
}

bool BrowseForFolder(HWND owner, const wchar_t* title, wchar_t* path) {
  IMalloc* allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator))) return false;
  wchar_t displayName[MAX_PATH];
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
  bool got = false;
  if (item != nullptr) {
    got = SHGetPathFromIDListW(item, path) != FALSE;
    allocator->Free(item);
  }
  allocator->Release();
  return got;
}

void EnablePathAutoComplete(HWND combo) {
  wchar_t cls[80];
  GetClassNameW(combo, cls, 80);
  HWND edit = lstrcmpiW(cls, L"EDIT") == 0 ? combo : FindWindowExW(combo, nullptr, L"EDIT", nullptr);
  if (edit != nullptr) SHAutoComplete(edit, SHACF_FILESYS_ONLY);
}

INT_PTR CALLBACK StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DialogCommonHandler(window, message, wParam, lParam, L"STARTDLG")) return TRUE;
  // No exception may leave a window procedure; the extraction step catches
  // its own, so anything here is an allocation failure outside it.
  try {
    return HandleMessage(window, message, wParam);
  } catch (...) {
    exitStatus.MemoryError();
    uiState.stopRequested = true;
    EndDialog(window, 0);
    return TRUE;
  }
}
