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
#include "ui/dialogs/read_only_text.h"
#include "app/licence_dialog.h"
#include "engine/extraction_run.h"
#include "platform/dir_scanner.h"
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
#include "app/destination_field.h"
#include "app/elevation.h"
#include "app/exit_status.h"
#include "app/sfx_state.h"
#include "app/temporary_seed.h"
#include "ui/message_table.h"
#include "ui/localized_resources.h"
#include "ui/reporting.h"
#include "platform/win32_file_system.h"
#include "ui/dialog_observer.h"
#include "ui/taskbar_progress.h"

namespace {

constexpr size_t kStartLineChars = 2176;
constexpr size_t kFailureChars = 2560;
constexpr size_t kHelpChars = 8972;

// Moves the focus the way the dialog manager does, so the default button
// follows it.
void FocusControl(HWND window, int id) {
  SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, id)), TRUE);
}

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

void OnMainButton(HWND window);

// Returns false when the dialog has already been ended (licence declined, or
// a hidden run that is over). Without a window (a hidden run that needs
// none) it runs the same steps on the destination field's stand-in.
bool OnInitDialog(HWND window) {
  uiState.ownerWindow = window;
  uiState.progressWindow = window;
  if (window != nullptr) {
    if (uiState.logoBitmap != nullptr) {
      SendDlgItemMessageW(window, IDC_START_LOGO, STM_SETIMAGE, IMAGE_BITMAP,
                          reinterpret_cast<LPARAM>(uiState.logoBitmap));
    }
    ScaleDialogBitmaps(window);
    SendDlgItemMessageW(window, IDC_START_TEXT, EM_EXLIMITTEXT, 0, 0x400000);
    KeepSelectionOnFocus(GetDlgItem(window, IDC_START_TEXT));
  }

  wchar_t current[kPathChars];
  DWORD got = GetCurrentDirectoryW(kPathChars, current);
  if (got == 0 || got >= kPathChars) current[0] = 0;
  SetDestinationField(window, sfx.cmdDestPath[0] != 0 ? sfx.cmdDestPath : current);
  if (window != nullptr) EnablePathAutoComplete(GetDlgItem(window, IDC_START_PATH));

  uiState.logShown = false;
  sfx.scriptText = LoadSetupScript(runFileSystem, sfx.modulePath, &sfx.scriptLength);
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
          LocalizedDialogBox(L"LICENSEDLG", nullptr, LicenceDialogProc, 0) == 0) {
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
  if (IsHiddenRun()) {
    // Mode 1 runs everything at once, without the dialog (or inside this
    // message, before the dialog is ever shown), and ends however the run
    // went: a dialog left open would appear and wait for a click nobody
    // makes. The system's own boxes about a drive without a disk are turned
    // off for the same reason.
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, nullptr);
    if (!uiState.stopRequested) {
      if (window != nullptr) {
        SendMessageW(window, WM_COMMAND, IDOK, 0);
      } else {
        OnMainButton(nullptr);
      }
    }
    if (window != nullptr) EndDialog(window, 1);
    return false;
  }
  if (sfx.silentMode != 0 && !uiState.stopRequested) PostMessageW(window, WM_COMMAND, IDOK, 0);
  return true;
}

// The nested loop that holds the extraction while paused. A request to end
// the program is left for the main loop and stops the run.
void TogglePause(HWND window) {
  sfx.paused = !sfx.paused;
  SetDlgItemTextW(window, IDOK, LoadText(sfx.paused ? IDS_CONTINUE : IDS_PAUSE));
  ShowRunPaused(window, sfx.paused);
  while (sfx.paused && !uiState.stopRequested) {
    WaitMessage();
    PumpMessages();
  }
  if (sfx.paused) {
    sfx.paused = false;
    ShowRunPaused(window, false);
  }
}

// A double-click on the main button is one click that starts the run and
// one that would pause it at once: a pause that soon is not what was meant.
bool PauseTooSoon() {
  return GetTickCount64() - sfx.extractionStartTick < static_cast<ULONGLONG>(GetDoubleClickTime());
}

// After a destination that cannot be used, an interactive user may choose
// another one, unless there is nothing to choose (a temporary folder, or the
// elevated copy, which was handed its destination).
bool MayChooseAnotherFolder() {
  return sfx.silentMode == 0 && !sfx.elevatedInstance && !sfx.script.tempMode;
}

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

enum class Access { Granted, Denied, NeedsRights, HandedOver };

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
  // The test may have entered the refused folder. A relative name typed for
  // the next try is taken from the folder the run started in, as the
  // elevated copy takes it, never from the folder that was just refused.
  if (sfx.startFolder[0] != 0) SetCurrentDirectoryW(sfx.startFolder);
  if (sfx.elevatedInstance || !needElevation) return Access::Denied;
  // The system's consent prompt is a window: a hidden run does not raise it.
  if (IsHiddenRun()) return Access::NeedsRights;
  return RelaunchElevated(window, destination) ? Access::HandedOver : Access::Denied;
}

// The run ends with exit code 1, unless the user may choose another folder
// and does. The log (and the log file) says why; the box, which would wait
// for a click, only when somebody is there.
void ShowAccessFailure(HWND window, const wchar_t* destination, bool needsRights) {
  if (!MayChooseAnotherFolder()) exitStatus.Update(EXIT_WARNING);
  if (needsRights) LogMessage(L"%s", LoadText(IDS_NEED_ADMIN));
  LogMessage(L"%s", FormatLoaded(IDS_DESTINATION_NOT_ACCESSIBLE, destination));
  if (IsHiddenRun()) return;
  wchar_t text[kFailureChars];
  FormatText(text, kFailureChars, L"\"%s\"\n%s", destination, LoadText(IDS_FOLDER_NOT_ACCESSIBLE));
  MessageBoxW(window, text, LoadText(IDS_ERROR), MB_ICONWARNING | MessageBoxLayoutFlags());
}

// The end of a hidden run: no summary box, so the exit code must carry what
// the box would have said. A run that logged an error that moved no code of
// its own ends with 1 rather than 0; after a fatal error the run ends as the
// dialog's Close button would end it.
void EndHiddenRun(HWND window) {
  if (sfx.fatalAbort) {
    uiState.stopRequested = true;
  } else if (uiState.loggedCount > 0 && !uiState.stopRequested) {
    exitStatus.Update(EXIT_WARNING);
  }
  EndDialog(window, 1);
}

void ShowOutcome(HWND window) {
  if (IsHiddenRun()) {
    EndHiddenRun(window);
    return;
  }
  if (uiState.loggedCount > 0 && !uiState.stopRequested) {
    sfx.finished = true;
    SetDlgItemTextW(window, IDOK, LoadText(IDS_CLOSE));
    unsigned summary = exitStatus.exitCode == EXIT_CREATE    ? IDS_FILES_NOT_CREATED
                       : exitStatus.exitCode == EXIT_DAMAGED ? IDS_FILES_DAMAGED
                                                             : IDS_ERRORS_SEEN;
    // The caption is fetched after the text is in place: LoadText's buffers rotate.
    wchar_t text[512];
    CopyBounded(text, LoadText(summary), 512);
    MessageBoxW(window, text, LoadText(IDS_ERROR), MB_ICONWARNING | MessageBoxLayoutFlags());
    return;
  }
  EndDialog(window, 1);
}

void ExtractAndFinish(HWND window, const wchar_t* destination) {
  RunStage(window, STAGE_CLEANUP);
  // Messages about the destination (too little space) name it as the user gave it.
  CopyBounded(extractOptions.destinationShown, destination, kPathBufferChars);
  sfx.extractionActive = true;
  sfx.extractionStartTick = GetTickCount64();
  RunExtraction(window, sfx.modulePath);
  sfx.extractionActive = false;
  RunStage(window, STAGE_AFTER_EXTRACT);
  if (!uiState.stopRequested && uiState.loggedCount == 0 && sfx.childProcess == nullptr) {
    RunStage(window, STAGE_FINISH);
  }
}

void OnMainButton(HWND window) {
  if (sfx.extractionActive) {
    if (!sfx.paused && PauseTooSoon()) return;
    TogglePause(window);
    return;
  }
  wchar_t destination[kPathChars];
  ReadDestinationField(window, destination);
  if (sfx.finished) {
    if (sfx.fatalAbort) uiState.stopRequested = true;
    EndDialog(window, 1);
    return;
  }
  HWND log = GetDlgItem(window, IDC_START_TEXT);
  if (sfx.accessFailed) {
    // Another try: what the failed one logged no longer counts.
    sfx.accessFailed = false;
    uiState.loggedCount = 0;
    ReleaseTaskbarButton(window);
  }
  if (uiState.loggedCount == 0) {
    SendMessageW(log, EM_SETSEL, 0, -1);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
  }
  WriteStartLine(destination);
  NoteLogFileFailure();
  if (!sfx.elevatedInstance) SaveDestinationPath(destination);

  const Access access = TestDestinationAccess(window, destination);
  switch (access) {
    case Access::Granted: break;
    case Access::HandedOver: EndDialog(window, 0); return;
    case Access::Denied:
    case Access::NeedsRights:
      ShowAccessFailure(window, destination, access == Access::NeedsRights);
      if (MayChooseAnotherFolder()) {
        sfx.accessFailed = true;
        FocusControl(window, IDC_START_PATH);
        return;
      }
      EndDialog(window, 0);
      return;
  }

  sfx.installActive = true;
  ShowWindow(GetDlgItem(window, IDC_START_BROWSE), SW_HIDE);
  ShowWindow(GetDlgItem(window, IDC_START_PATH), SW_HIDE);
  SetDlgItemTextW(window, IDOK, LoadText(IDS_PAUSE));
  // The field and Browse are gone: the focus goes where the keys still
  // mean something, the button that pauses.
  FocusControl(window, IDOK);
  ShowWindow(GetDlgItem(window, IDC_START_LINE), SW_SHOW);
  HWND status = GetDlgItem(window, IDC_START_STATUS);
  SetWindowTextW(status, L"");
  SetWindowLongW(status, GWL_STYLE, GetWindowLongW(status, GWL_STYLE) | SS_NOPREFIX);

  RunStage(window, STAGE_BEFORE_EXTRACT);
  // A Presetup that could not be started may have been meant to prepare
  // the machine (remove an old version, check a requirement): nothing is
  // deleted, extracted or run after it, and the log and exit code say why.
  if (!sfx.script.setupStartFailed) ExtractAndFinish(window, destination);
  EnableWindow(GetDlgItem(window, IDOK), TRUE);
  sfx.installActive = false;
  ShowOutcome(window);
}

void OnCancel(HWND window) {
  // Given up after a destination that could not be used: the run ends as
  // it would have ended without the second chance.
  if (sfx.accessFailed) exitStatus.Update(EXIT_WARNING);
  uiState.stopRequested = true;
  if (!sfx.installActive || uiState.loggedCount == 0) EndDialog(window, 0);
}

void OnBrowse(HWND window) {
  wchar_t path[kPathChars];
  // The picker opens where the field points, so a small change of the
  // destination is a click away rather than a walk down from the desktop.
  wchar_t start[kPathChars] = {};
  GetDlgItemTextW(window, IDC_START_PATH, start, kPathChars);
  NearestExistingFolder(start);
  if (BrowseForFolder(window, LoadText(IDS_SELECT_DEST_FOLDER), start, path)) {
    SetDlgItemTextW(window, IDC_START_PATH, path);
  }
}

// Nothing may reach the window once it is gone: the log, the prompts'
// owner and the taskbar button forget it.
void OnDestroy(HWND window) {
  ReleaseTaskbarButton(window);
  if (uiState.ownerWindow == window) uiState.ownerWindow = nullptr;
  if (uiState.progressWindow == window) uiState.progressWindow = nullptr;
}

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

INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(window);
      return TRUE;
    case WM_DESTROY:
      OnDestroy(window);
      return FALSE;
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
    const OverwritePolicy policy = RunOverwritePolicy();
    // A policy that answers every question is the run's overwrite mode too,
    // so the free-space check leaves out the files it keeps.
    if (policy.overwriteAll) extractOptions.overwriteMode = 1;
    if (policy.skipExisting) extractOptions.overwriteMode = 2;
    DialogObserver observer(policy, IsHiddenRun() ? RunVisibility::Hidden : RunVisibility::Shown);
    const RunContext context{runFileSystem, observer, extractOptions, cmdPassword, TemporaryNameSeed()};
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

void RunHiddenWithoutWindow() {
  // No exception may leave the run, as none may leave a window procedure;
  // the extraction step catches its own, so anything here is an allocation
  // failure outside it.
  try {
    OnInitDialog(nullptr);
  } catch (...) {
    exitStatus.MemoryError();
    uiState.stopRequested = true;
  }
}

void AbortAfterFatalError(HWND window) {
  sfx.installActive = false;
  sfx.finished = true;
  sfx.fatalAbort = true;
  // The log shows what went wrong; a hidden run has nobody to show it to.
  if (!IsHiddenRun()) ShowWindow(window, SW_SHOWNORMAL);
  EnableWindow(GetDlgItem(window, IDCANCEL), FALSE);
  if ((sfx.scriptLength == 0 && !uiState.logShown) || uiState.loggedCount == 0) {
    uiState.stopRequested = true;
    EndDialog(window, 1);
  }
}

void NearestExistingFolder(wchar_t* path) {
  for (;;) {
    if (path[0] != 0 && IsDirectoryAttr(AttributesOf(path))) return;
    wchar_t* cut = nullptr;
    for (wchar_t* p = path; *p != 0; ++p)
      if (*p == L'\\' || *p == L'/') cut = p;
    if (cut == nullptr) {
      path[0] = 0;
      return;
    }
    // "C:\" keeps its separator: it names the root, "C:" the drive's current folder.
    if (cut == path + 2 && path[1] == L':' && cut[1] != 0) {
      cut[1] = 0;
    } else {
      *cut = 0;
    }
    if (path[0] == 0) return;
  }
}

namespace {
int CALLBACK SelectStartFolder(HWND picker, UINT message, LPARAM, LPARAM start) {
  if (message == BFFM_INITIALIZED) SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, start);
  return 0;
}
}  // namespace

bool BrowseForFolder(HWND owner, const wchar_t* title, const wchar_t* start, wchar_t* path) {
  IMalloc* allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator))) return false;
  wchar_t displayName[MAX_PATH];
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  if (start != nullptr && start[0] != 0) {
    info.lpfn = SelectStartFolder;
    info.lParam = reinterpret_cast<LPARAM>(start);
  }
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
