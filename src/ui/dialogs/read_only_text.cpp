// A subclass that takes DLGC_HASSETSEL out of the control's dialog code: the
// dialog manager then leaves the selection alone. It removes itself with the
// window.
#include "ui/dialogs/read_only_text.h"

#include "ui/common_controls.h"

namespace {

constexpr UINT_PTR kSubclassId = 0x5E1;

// Installed only once the library is loaded, which it then stays.
LRESULT CALLBACK WithoutSelectAll(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  const CommonControls& controls = *LoadCommonControls();
  if (message == WM_NCDESTROY) controls.removeWindowSubclass(edit, WithoutSelectAll, kSubclassId);
  LRESULT result = controls.defSubclassProc(edit, message, wParam, lParam);
  if (message == WM_GETDLGCODE) result &= ~static_cast<LRESULT>(DLGC_HASSETSEL);
  return result;
}

}  // namespace

void KeepSelectionOnFocus(HWND edit) {
  const CommonControls* controls = LoadCommonControls();
  if (edit != nullptr && controls != nullptr) controls->setWindowSubclass(edit, WithoutSelectAll, kSubclassId, 0);
}
