// A subclass that takes DLGC_HASSETSEL out of the control's dialog code: the
// dialog manager then leaves the selection alone. It removes itself with the
// window.
#include "ui/dialogs/read_only_text.h"

#include <commctrl.h>

namespace {

constexpr UINT_PTR kSubclassId = 0x5E1;

LRESULT CALLBACK WithoutSelectAll(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_NCDESTROY) RemoveWindowSubclass(edit, WithoutSelectAll, kSubclassId);
  LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
  if (message == WM_GETDLGCODE) result &= ~static_cast<LRESULT>(DLGC_HASSETSEL);
  return result;
}

}  // namespace

void KeepSelectionOnFocus(HWND edit) {
  if (edit != nullptr) SetWindowSubclass(edit, WithoutSelectAll, kSubclassId, 0);
}
