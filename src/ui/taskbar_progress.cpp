// ITaskbarList3 is made at the first report and kept for the run; a system
// without it (or a hidden window, which has no button) just goes without.
#include "ui/taskbar_progress.h"

#include <commctrl.h>
#include <shobjidl.h>

#include "platform/win_handles.h"
#include "resources/resource_ids.h"

namespace {

// Released with the window's button (ReleaseTaskbarButton), while COM is
// still there: never left to the end of the process.
ComPtr<ITaskbarList3> taskbar;
bool taskbarTried;
bool runPaused;
bool runFailed;

ITaskbarList3* Taskbar(HWND window) {
  if (window == nullptr || !IsWindowVisible(window)) return nullptr;
  if (!taskbarTried) {
    taskbarTried = true;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                   taskbar.PutVoid())) &&
        taskbar && FAILED(taskbar->HrInit())) {
      taskbar.Reset();
    }
  }
  return taskbar.Get();
}

TBPFLAG TaskbarFlag() { return runPaused ? TBPF_PAUSED : runFailed ? TBPF_ERROR : TBPF_NORMAL; }

void ShowStates(HWND window) {
  if (window != nullptr) {
    const WPARAM state = runPaused ? PBST_PAUSED : runFailed ? PBST_ERROR : PBST_NORMAL;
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
  if (runPaused || runFailed) button->SetProgressState(window, TaskbarFlag());
}

void ShowRunPaused(HWND window, bool paused) {
  runPaused = paused;
  ShowStates(window);
}

void ShowRunError(HWND window) {
  if (runFailed) return;
  runFailed = true;
  ShowStates(window);
}

void ReleaseTaskbarButton(HWND window) {
  if (taskbar) {
    taskbar->SetProgressState(window, TBPF_NOPROGRESS);
    taskbar.Reset();
  }
  taskbarTried = false;
  runPaused = false;
  runFailed = false;
}
