// The rename prompt. The typed text is taken as it is; the overwrite
// decision works out what it replaces and asks again when that exists too.
#include "ui/dialogs/rename_dialog.h"

#include "ui/dialogs/dialog_localization.h"
#include "platform/paths.h"
#include "resources/resource_ids.h"
#include "ui/ui_state.h"

INT_PTR CALLBACK RenameDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DialogCommonHandler(window, message, wParam, lParam, L"RENAMEDLG")) return TRUE;
  switch (message) {
    case WM_INITDIALOG:
      uiState.renameBuffer = reinterpret_cast<wchar_t*>(lParam);
      SetDlgItemTextW(window, IDC_RENAME_OLD, uiState.renameBuffer);
      SetDlgItemTextW(window, IDC_RENAME_NEW, uiState.renameBuffer);
      return TRUE;  // the dialog manager places the focus
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        GetDlgItemTextW(window, IDC_RENAME_NEW, uiState.renameBuffer, static_cast<int>(kPathBufferChars));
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
