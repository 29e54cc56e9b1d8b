// Loading comctl32 at the first window.
#include "ui/common_controls.h"

#include "platform/system_library.h"

namespace {

CommonControls controls;
// When this is set and loaded is not, the load failed, and later calls return null without another
// attempt.
bool tried = false;
bool loaded = false;

}  // namespace

const CommonControls* LoadCommonControls() {
  if (tried) return loaded ? &controls : nullptr;
  tried = true;
  HMODULE library = LoadSystemLibrary(L"comctl32.dll");
  decltype(&InitCommonControlsEx) initialize = nullptr;
  // The search stops at the first missing function and may leave controls partly filled; loaded
  // then stays false, so no caller is handed it.
  if (!FindFunction(library, "InitCommonControlsEx", initialize) ||
      !FindFunction(library, "SetWindowSubclass", controls.setWindowSubclass) ||
      !FindFunction(library, "RemoveWindowSubclass", controls.removeWindowSubclass) ||
      !FindFunction(library, "DefSubclassProc", controls.defSubclassProc)) {
    return nullptr;
  }
  INITCOMMONCONTROLSEX classes = {};
  classes.dwSize = sizeof(classes);
  classes.dwICC = 0x7ff;  // win95, date, user-ex and cool classes
  // The classes are registered once, before a caller first gets the table.
  initialize(&classes);
  loaded = true;
  return &controls;
}
