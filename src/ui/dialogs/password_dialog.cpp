// The password prompt. What the user types lives in plain form only in the
// edit control and in one 128-character buffer inside the OK handler, which
// is wiped before the handler returns on every way out. Stores are copied
// whole in their protected form.
#include "ui/dialogs/password_dialog.h"

#include "platform/protected_text.h"
#include "ui/dialogs/dialog_localization.h"
#include "platform/paths.h"
#include "platform/win_handles.h"
#include "resources/resource_ids.h"
#include "engine/exit_status.h"
#include "ui/ui_state.h"
#include "ui/localized_resources.h"

namespace {

constexpr int kNameShownChars = 2048;  // 2047 characters of the name and the terminator

void OnOk(HWND window) {
  wchar_t typed[ProtectedText::kChars] = {};
  ScopeExit wipe([&typed] { WipeBuffer(typed, sizeof(typed)); });
  GetDlgItemTextW(window, IDC_PASSWORD_EDIT, typed, static_cast<int>(ProtectedText::kChars));
  uiState.typedPassword.SetText(typed);
}

}  // namespace

INT_PTR CALLBACK PasswordDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DialogCommonHandler(window, message, wParam, lParam, L"GETPASSWORD1")) return TRUE;
  switch (message) {
    case WM_INITDIALOG: {
      const auto* name = reinterpret_cast<const wchar_t*>(lParam);
      wchar_t shown[kNameShownChars] = {};
      if (name != nullptr) CopyBounded(shown, name, kNameShownChars);
      SetDlgItemTextW(window, IDC_PASSWORD_NAME, shown);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        try {
          OnOk(window);
        } catch (ZELT_EXIT code) {
          uiState.passwordAbortPending = true;
          uiState.passwordAbort = code;
          EndDialog(window, 0);
          return TRUE;
        }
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

bool PromptForPassword(const wchar_t* memberName, ProtectedText& store) {
  if (!uiState.typedPassword.IsPresent()) {
    uiState.passwordAbortPending = false;
    INT_PTR answer = LocalizedDialogBox(L"GETPASSWORD1", uiState.ownerWindow,
                                        PasswordDialogProc, reinterpret_cast<LPARAM>(memberName));
    if (uiState.passwordAbortPending) {
      uiState.passwordAbortPending = false;
      throw uiState.passwordAbort;
    }
    if (answer != 1) {
      store.Clear();
      uiState.stopRequested = true;
      return false;
    }
  }
  store = uiState.typedPassword;
  return store.IsPresent();
}
