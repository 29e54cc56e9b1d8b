// The scale of one dialog. Its state (the DPI of the layout, and the font and
// icons it made) lives on the heap for the dialog's lifetime, found through
// a window property.
//
// Scaling the controls' rectangles and the font by new / old DPI is what the
// dialog manager would have done had it built the dialog at the new DPI:
// dialog units are a fraction of the font's size, which grows in proportion.
#include "ui/dialogs/dialog_dpi.h"

#include <initializer_list>
#include <new>
#include <utility>

#include "platform/win_handles.h"
#include "resources/resource_ids.h"
#include "ui/dialogs/bitmap_scaling.h"
#include "ui/dialogs/window_dpi.h"
#include "ui/pane/html_pane.h"
#include "ui/ui_state.h"

namespace {

constexpr wchar_t kStateProperty[] = L"OstrelDialogDpi";
constexpr int kMaxChildren = 512;

struct DialogDpiState {
  int dpi = 96;              // of the current layout
  int templateDpi = 96;      // at which the dialog manager made the dialog font
  UniqueGdi<HFONT> font;     // the dialog font at dpi, when it differs from templateDpi
  UniqueIcon smallIcon;
  UniqueIcon bigIcon;
};

DialogDpiState* StateOf(HWND dialog) { return static_cast<DialogDpiState*>(GetPropW(dialog, kStateProperty)); }

HICON LoadAppIcon(int size) {
  return static_cast<HICON>(LoadImageW(uiState.moduleHandle, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, size,
                                       size, LR_DEFAULTCOLOR));
}

// The caption's icons for the dialog's DPI: the system's sizes (at the
// system's DPI) scaled to the window's.
void SetIcons(HWND dialog, DialogDpiState& state) {
  if ((GetWindowLongW(dialog, GWL_STYLE) & WS_CAPTION) != WS_CAPTION) return;
  const int systemDpi = SystemDpi();
  UniqueIcon smallIcon(LoadAppIcon(MulDiv(GetSystemMetrics(SM_CXSMICON), state.dpi, systemDpi)));
  UniqueIcon bigIcon(LoadAppIcon(MulDiv(GetSystemMetrics(SM_CXICON), state.dpi, systemDpi)));
  // The window keeps using an icon until it is given another: the old ones
  // are freed only after the new ones are in.
  if (smallIcon) SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.Get()));
  if (bigIcon) SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.Get()));
  if (smallIcon) state.smallIcon = std::move(smallIcon);
  if (bigIcon) state.bigIcon = std::move(bigIcon);
}

// Versions that rescale dialogs by themselves let a dialog opt out.
void DisableSystemDialogScaling(HWND dialog) {
  using SetBehaviorFn = BOOL(WINAPI*)(HWND, int, int);
  HMODULE user = GetModuleHandleW(L"user32.dll");
  if (user == nullptr) return;
  auto setBehavior = reinterpret_cast<SetBehaviorFn>(
      reinterpret_cast<void*>(GetProcAddress(user, "SetDialogDpiChangeBehavior")));
  constexpr int kDisableAll = 1;  // DDC_DISABLE_ALL
  if (setBehavior != nullptr) setBehavior(dialog, kDisableAll, kDisableAll);
}

// The dialog font at newDpi, made from the one the dialog manager made (and
// owns) rather than from the previous scaled copy, so rounding never adds up.
HFONT ScaledDialogFont(HWND dialog, const DialogDpiState& state, int newDpi) {
  auto templateFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  if (templateFont == nullptr || newDpi == state.templateDpi) return templateFont;
  LOGFONTW font = {};
  if (GetObjectW(templateFont, sizeof(font), &font) == 0) return nullptr;
  font.lfHeight = MulDiv(font.lfHeight, newDpi, state.templateDpi);
  font.lfWidth = MulDiv(font.lfWidth, newDpi, state.templateDpi);
  return CreateFontIndirectW(&font);
}

void ScaleChildren(HWND dialog, int oldDpi, int newDpi, HFONT oldFont, HFONT newFont) {
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  for (int i = 0; i < kMaxChildren && child != nullptr; i++) {
    // Mapping both corners at once also mirrors them in a right-to-left dialog.
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
    const int x = MulDiv(r.left, newDpi, oldDpi);
    const int y = MulDiv(r.top, newDpi, oldDpi);
    const int w = MulDiv(r.right - r.left, newDpi, oldDpi);
    const int h = MulDiv(r.bottom - r.top, newDpi, oldDpi);
    SetWindowPos(child, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
    // Only controls in the dialog's font follow: one given a font of its own
    // keeps it.
    if (newFont != nullptr && oldFont != nullptr &&
        reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)) == oldFont) {
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(newFont), FALSE);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}

void FollowPanes(HWND dialog, int newDpi) {
  for (HtmlPane* pane : {uiState.startPane, uiState.licencePane}) {
    if (pane == nullptr || pane->window == nullptr || GetParent(pane->window) != dialog) continue;
    pane->FollowPlaceholder();
    pane->SetDpi(newDpi);
  }
}

}  // namespace

void AttachDialogDpi(HWND dialog) {
  if (StateOf(dialog) != nullptr) return;
  auto* state = new (std::nothrow) DialogDpiState;
  if (state == nullptr) return;
  if (!SetPropW(dialog, kStateProperty, state)) {
    delete state;
    return;
  }
  state->dpi = state->templateDpi = WindowDpi(dialog);
  DisableSystemDialogScaling(dialog);
  SetIcons(dialog, *state);
}

void ApplyDialogDpi(HWND dialog, int newDpi, const RECT* suggested) {
  DialogDpiState* state = StateOf(dialog);
  if (state == nullptr || newDpi <= 0) return;
  const int oldDpi = state->dpi;
  if (suggested != nullptr) {
    SetWindowPos(dialog, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
  }
  if (newDpi == oldDpi) return;

  const HFONT oldFont = state->font ? state->font.Get()
                                    : reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  UniqueGdi<HFONT> madeFont;
  HFONT newFont = ScaledDialogFont(dialog, *state, newDpi);
  if (newFont != reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0))) madeFont.Reset(newFont);
  ScaleChildren(dialog, oldDpi, newDpi, oldFont, newFont);
  // The controls now use the new font; the previous copy can go.
  state->font = std::move(madeFont);
  state->dpi = newDpi;

  ScaleDialogBitmapsTo(dialog, newDpi);
  FollowPanes(dialog, newDpi);
  SetIcons(dialog, *state);
  InvalidateRect(dialog, nullptr, TRUE);
}

void DetachDialogBitmaps(HWND dialog) { ReleaseDialogBitmaps(dialog); }

void DetachDialogDpi(HWND dialog) {
  delete static_cast<DialogDpiState*>(RemovePropW(dialog, kStateProperty));
}
