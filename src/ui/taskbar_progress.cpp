// ITaskbarList3 is made at the first report and kept for the run; a system
// without it (or a hidden window, which has no button) just goes without.
#include "ui/taskbar_progress.h"

#include <commctrl.h>
#include <shobjidl.h>

#include "resources/resource_ids.h"
#include "ui/ui_state.h"

namespace {

ITaskbarList3* Taskbar(HWND window) {
  if (window == nullptr || !IsWindowVisible(window)) return nullptr;
  if (!uiState.taskbarTried) {
    uiState.taskbarTried = true;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                   reinterpret_cast<void**>(&uiState.taskbar))) &&
        FAILED(uiState.taskbar->HrInit())) {
      uiState.taskbar->Release();
      uiState.taskbar = nullptr;
    }
  }
  return uiState.taskbar;
}

TBPFLAG TaskbarFlag() { return uiState.runPaused ? TBPF_PAUSED : uiState.runFailed ? TBPF_ERROR : TBPF_NORMAL; }

void ShowStates(HWND window) {
  if (window != nullptr) {
    const WPARAM state = uiState.runPaused ? PBST_PAUSED : uiState.runFailed ? PBST_ERROR : PBST_NORMAL;
    SendDlgItemMessageW(window, IDC_START_PROGRESS, PBM_SETSTATE, state, 0);
  }
  if (ITaskbarList3* button = Taskbar(window)) button->SetProgressState(window, TaskbarFlag());
}

}  // namespace

void ShowTaskbarProgress(HWND window, uint64_t done, uint64_t total) {
  ITaskbarList3* button = Taskbar(window);
  if (button == nullptr) return;
  button->SetProgressValue(window, done, total == 0 ? 1 : total);
  // A value sets the normal state; a paused or failed run keeps its colour.
  if (uiState.runPaused || uiState.runFailed) button->SetProgressState(window, TaskbarFlag());
}

void ShowRunPaused(HWND window, bool paused) {
  uiState.runPaused = paused;
  ShowStates(window);
}

void ShowRunError(HWND window) {
  if (uiState.runFailed) return;
  uiState.runFailed = true;
  ShowStates(window);
}

void ReleaseTaskbarButton(HWND window) {
  if (uiState.taskbar != nullptr) {
    uiState.taskbar->SetProgressState(window, TBPF_NOPROGRESS);
    uiState.taskbar->Release();
    uiState.taskbar = nullptr;
  }
  uiState.taskbarTried = false;
  uiState.runPaused = false;
  uiState.runFailed = false;
}
