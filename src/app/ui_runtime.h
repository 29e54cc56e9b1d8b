// What the dialogs need loaded while they exist: the rich-edit libraries, OLE
// and the common controls. Lives from before the message block is loaded
// until the start dialog has closed.
#pragma once
#include <windows.h>

#include "platform/system_library.h"

class UiRuntime {
 public:
  UiRuntime();
  ~UiRuntime();
  UiRuntime(const UiRuntime&) = delete;
  UiRuntime& operator=(const UiRuntime&) = delete;

 private:
  HMODULE richEdit1 = nullptr;
  HMODULE richEdit2 = nullptr;
};
