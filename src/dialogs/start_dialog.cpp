// The start dialog. This first form only wires the dialog into the program:
// it becomes the owner and progress window, shows the icon and the logo,
// ends by itself in silent mode 1 and stops the run on Cancel.
#include "dialogs/start_dialog.h"

#include "resources/resource_ids.h"
#include "shell/sfx_state.h"

namespace {

void OnInitDialog(HWND window) {
  sfx.ownerWindow = window;
  sfx.progressWindow = window;
  if (sfx.appIcon != nullptr) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(sfx.appIcon));
  }
  if (sfx.logoBitmap != nullptr) {
    SendDlgItemMessageW(window, IDC_START_LOGO, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(sfx.logoBitmap));
  }
  if (sfx.silentMode == 1) EndDialog(window, 0);
}

}  // namespace

INT_PTR CALLBACK StartDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(window);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        sfx.stopRequested = true;
        EndDialog(window, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
