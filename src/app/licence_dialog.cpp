// Licence dialog. Without a licence text it ends at once as accepted, so the
// user sees it only when the script asks for it.
#include "app/licence_dialog.h"

#include <cstdlib>

#include "ui/dialogs/bitmap_scaling.h"
#include "ui/dialogs/dialog_localization.h"
#include "ui/dialogs/read_only_text.h"
#include "ui/pane/html_pane.h"
#include "resources/resource_ids.h"
#include "formats/script/script_settings.h"
#include "app/script/script_stages.h"
#include "app/sfx_state.h"

namespace {

void OnInitDialog(HWND window) {
  if (uiState.logoBitmap != nullptr) {
    SendDlgItemMessageW(window, IDC_LICENCE_LOGO, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(uiState.logoBitmap));
  }
  ScaleDialogBitmaps(window);
  // Enter declines: a licence is accepted by its own key or a click, never
  // by a key pressed for something else before anybody read it.
  SendMessageW(window, DM_SETDEFID, IDCANCEL, 0);
  KeepSelectionOnFocus(GetDlgItem(window, IDC_LICENCE_TEXT));
  RunScriptStage(window, sfx.scriptText, STAGE_LICENCE);
  if (sfx.script.licenceText == nullptr) {
    EndDialog(window, 1);
    return;
  }
  SetForegroundWindow(window);
  if (uiState.licencePane != nullptr) {
    uiState.licencePane->ShowText(uiState.moduleHandle, GetDlgItem(window, IDC_LICENCE_TEXT),
                              sfx.script.licenceText);
  }
  std::free(sfx.script.licenceText);
  sfx.script.licenceText = nullptr;
}

}  // namespace

INT_PTR CALLBACK LicenceDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DialogCommonHandler(window, message, wParam, lParam, L"LICENSEDLG")) return TRUE;
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(window);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        EndDialog(window, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
