// Rich edit, OLE and common controls for the dialogs' lifetime.
#include "app/ui_runtime.h"

#include <ole2.h>

#include "ui/common_controls.h"

UiRuntime::UiRuntime() {
  richEdit1 = LoadSystemLibrary(L"riched32.dll");
  richEdit2 = LoadSystemLibrary(L"riched20.dll");
  OleInitialize(nullptr);
  LoadCommonControls();
}

UiRuntime::~UiRuntime() {
  if (richEdit1 != nullptr) FreeLibrary(richEdit1);
  if (richEdit2 != nullptr) FreeLibrary(richEdit2);
  OleUninitialize();
}
