// Rich edit, OLE and common controls for the dialogs' lifetime.
#include "app/ui_runtime.h"

#include <commctrl.h>
#include <ole2.h>

UiRuntime::UiRuntime() {
  richEdit1 = LoadSystemLibrary(L"riched32.dll");
  richEdit2 = LoadSystemLibrary(L"riched20.dll");
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {};
  controls.dwSize = sizeof(controls);
  controls.dwICC = 0x7ff;  // win95, date, user-ex and cool classes
  InitCommonControlsEx(&controls);
}

UiRuntime::~UiRuntime() {
  if (richEdit1 != nullptr) FreeLibrary(richEdit1);
  if (richEdit2 != nullptr) FreeLibrary(richEdit2);
  OleUninitialize();
}
