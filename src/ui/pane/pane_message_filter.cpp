// A message filter hook sees what a modal dialog loop takes before the dialog
// manager does: the one place to hand keys to the pane in loops this program
// does not write itself.
#include "ui/pane/pane_message_filter.h"

#include "ui/pane/html_pane.h"

namespace {

LRESULT CALLBACK FilterDialogMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == MSGF_DIALOGBOX && PaneTranslateAccelerator(reinterpret_cast<MSG*>(lParam))) return TRUE;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

PaneMessageFilter::PaneMessageFilter()
    : hook(SetWindowsHookExW(WH_MSGFILTER, FilterDialogMessage, nullptr, GetCurrentThreadId())) {}

PaneMessageFilter::~PaneMessageFilter() {
  if (hook != nullptr) UnhookWindowsHookEx(hook);
}
