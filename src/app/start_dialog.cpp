// The start dialog shows the run and routes its messages to the run's flow:
// the main button starts the run (Install/Extract), pauses and continues it
// while it extracts (Pause/Continue), and ends it (Close); Cancel gives up;
// Browse picks the destination. What happens in the run, and when, is the
// flow's; the dialog only shows it.
#include "app/start_dialog.h"

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include "app/exit_status.h"
#include "app/licence_dialog.h"
#include "app/run_flow.h"
#include "app/sfx_state.h"
#include "platform/strings.h"
#include "resources/resource_ids.h"
#include "ui/dialogs/bitmap_scaling.h"
#include "ui/dialogs/dialog_localization.h"
#include "ui/dialogs/folder_picker.h"
#include "ui/dialogs/read_only_text.h"
#include "ui/localized_resources.h"
#include "ui/message_table.h"
#include "ui/pane/html_pane.h"
#include "ui/reporting.h"
#include "ui/taskbar_progress.h"

namespace {

class StartDialog final : public RunView {
 public:
  StartDialog() : flow(*this) {}

  void Attach(HWND dialogWindow) { window = dialogWindow; }
  INT_PTR HandleMessage(UINT message, WPARAM wParam);

  void UseExtractWording() override {
    SetDlgItemTextW(window, IDC_START_PROGRESS_LABEL, LoadText(IDS_EXTRACT_PROGRESS));
    SetDlgItemTextW(window, IDOK, LoadText(IDS_EXTRACT_BUTTON));
  }

  void ShowText(const wchar_t* text) override {
    if (uiState.startPane != nullptr) {
      uiState.startPane->ShowText(uiState.moduleHandle, GetDlgItem(window, IDC_START_TEXT), text);
    }
  }

  bool AcceptLicence(bool ask) override {
    SetForegroundWindow(window);
    return !ask || LocalizedDialogBox(L"LICENSEDLG", nullptr, LicenceDialogProc, 0) != 0;
  }

  void LockDestination(bool browseToo) override {
    if (browseToo) EnableWindow(GetDlgItem(window, IDC_START_BROWSE), FALSE);
    EnableWindow(GetDlgItem(window, IDC_START_PATH), FALSE);
  }

  void StartSoon() override { PostMessageW(window, WM_COMMAND, IDOK, 0); }

  void BeginTry(bool afterRefusal, bool clearLog) override {
    if (afterRefusal) ReleaseTaskbarButton(window);
    if (!clearLog) return;
    HWND log = GetDlgItem(window, IDC_START_TEXT);
    SendMessageW(log, EM_SETSEL, 0, -1);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
  }

  void Warn(const wchar_t* text) override {
    MessageBoxW(window, text, LoadText(IDS_ERROR), MB_ICONWARNING | MessageBoxLayoutFlags());
  }

  void OfferAnotherDestination() override { FocusControl(IDC_START_PATH); }

  void ShowInstalling(bool installing) override {
    if (!installing) {
      EnableWindow(GetDlgItem(window, IDOK), TRUE);
      return;
    }
    ShowWindow(GetDlgItem(window, IDC_START_BROWSE), SW_HIDE);
    ShowWindow(GetDlgItem(window, IDC_START_PATH), SW_HIDE);
    SetDlgItemTextW(window, IDOK, LoadText(IDS_PAUSE));
    // The field and Browse are gone: the focus goes where the keys still
    // mean something, the button that pauses.
    FocusControl(IDOK);
    ShowWindow(GetDlgItem(window, IDC_START_LINE), SW_SHOW);
    HWND status = GetDlgItem(window, IDC_START_STATUS);
    SetWindowTextW(status, L"");
    SetWindowLongW(status, GWL_STYLE, GetWindowLongW(status, GWL_STYLE) | SS_NOPREFIX);
  }

  void ShowErrorSummary(unsigned summaryText) override {
    SetDlgItemTextW(window, IDOK, LoadText(IDS_CLOSE));
    // The caption is fetched after the text is in place: LoadText's buffers rotate.
    wchar_t text[512];
    CopyBounded(text, LoadText(summaryText), 512);
    MessageBoxW(window, text, LoadText(IDS_ERROR), MB_ICONWARNING | MessageBoxLayoutFlags());
  }

  void ShowFatalError(bool reveal) override {
    if (reveal) ShowWindow(window, SW_SHOWNORMAL);
    EnableWindow(GetDlgItem(window, IDCANCEL), FALSE);
  }

  void End() override { EndDialog(window, 1); }

 private:
  // Moves the focus the way the dialog manager does, so the default button
  // follows it.
  void FocusControl(int id) {
    SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, id)), TRUE);
  }

  void OnInitDialog();
  void OnMainButton();
  void TogglePause();
  bool PauseTooSoon() const;
  void OnBrowse();
  void OnDestroy();

  RunFlow flow;
  bool paused = false;
};

void StartDialog::OnInitDialog() {
  uiState.ownerWindow = window;
  uiState.progressWindow = window;
  if (uiState.logoBitmap != nullptr) {
    SendDlgItemMessageW(window, IDC_START_LOGO, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(uiState.logoBitmap));
  }
  ScaleDialogBitmaps(window);
  SendDlgItemMessageW(window, IDC_START_TEXT, EM_EXLIMITTEXT, 0, 0x400000);
  KeepSelectionOnFocus(GetDlgItem(window, IDC_START_TEXT));
  EnablePathAutoComplete(GetDlgItem(window, IDC_START_PATH));
  flow.Begin();
}

// While the run extracts, the main button pauses it and continues it: the
// nested loop holds the extraction while paused. A request to end the
// program is left for the main loop and stops the run.
void StartDialog::TogglePause() {
  paused = !paused;
  SetDlgItemTextW(window, IDOK, LoadText(paused ? IDS_CONTINUE : IDS_PAUSE));
  ShowRunPaused(window, paused);
  while (paused && !uiState.stopRequested) {
    WaitMessage();
    PumpMessages();
  }
  if (paused) {
    paused = false;
    ShowRunPaused(window, false);
  }
}

// A double-click on the main button is one click that starts the run and
// one that would pause it at once: a pause that soon is not what was meant.
bool StartDialog::PauseTooSoon() const {
  return GetTickCount64() - flow.ExtractionStart() < static_cast<ULONGLONG>(GetDoubleClickTime());
}

void StartDialog::OnMainButton() {
  if (!flow.Extracting()) {
    flow.Proceed();
    return;
  }
  if (!paused && PauseTooSoon()) return;
  TogglePause();
}

void StartDialog::OnBrowse() {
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
void StartDialog::OnDestroy() {
  ReleaseTaskbarButton(window);
  if (uiState.ownerWindow == window) uiState.ownerWindow = nullptr;
  if (uiState.progressWindow == window) uiState.progressWindow = nullptr;
}

INT_PTR StartDialog::HandleMessage(UINT message, WPARAM wParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      return TRUE;
    case WM_DESTROY:
      OnDestroy();
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: OnMainButton(); return TRUE;
        case IDCANCEL: flow.Cancel(); return TRUE;
        case IDC_START_BROWSE: OnBrowse(); return TRUE;
        default: return FALSE;
      }
    default:
      return FALSE;
  }
}

// The dialog's object lives while the modal loop runs; the procedure finds
// it in the dialog's own slot, set before anything else reaches it.
StartDialog* DialogOf(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    reinterpret_cast<StartDialog*>(lParam)->Attach(window);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
  }
  return reinterpret_cast<StartDialog*>(GetWindowLongPtrW(window, DWLP_USER));
}

INT_PTR CALLBACK StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DialogCommonHandler(window, message, wParam, lParam, L"STARTDLG")) return TRUE;
  StartDialog* dialog = DialogOf(window, message, lParam);
  if (dialog == nullptr) return FALSE;
  // No exception may leave a window procedure; the extraction step catches
  // its own, so anything here is an allocation failure outside it.
  try {
    return dialog->HandleMessage(message, wParam);
  } catch (...) {
    exitStatus.MemoryError();
    uiState.stopRequested = true;
    EndDialog(window, 0);
    return TRUE;
  }
}

}  // namespace

void RunStartDialog() {
  StartDialog dialog;
  LocalizedDialogBox(L"STARTDLG", nullptr, StartDialogProc, reinterpret_cast<LPARAM>(&dialog));
}
