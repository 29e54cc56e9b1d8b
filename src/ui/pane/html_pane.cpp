// The pane window and the hosting of the browser control in it. The pane is
// created hidden over its placeholder; the control is embedded while the
// window is being created (WM_CREATE), so that by the time CreateWindowExW
// returns the pane knows whether it has a browser to show or must fall back
// to plain text in the placeholder. The control is kept until the end of the
// run. The control is deactivated in place by CloseWindow, while the window
// it lives in still exists; the window itself does not do it when it is
// destroyed, since by then the control's own windows are going too and it
// could no longer tell its site anything. A window that dies with its dialog
// without CloseWindow only forgets its pane; ReleaseBrowser deactivates the
// control later.
#include "ui/pane/html_pane.h"

#include <windows.h>
#include <exdisp.h>
#include <ocidl.h>
#include <oleauto.h>

#include <initializer_list>
#include <new>

#include "ui/pane/browser_document.h"
#include "ui/pane/host_site.h"
#include "platform/win_handles.h"
#include "ui/ui_state.h"

namespace {

constexpr UINT kPaneClassStyle = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
static_assert(kPaneClassStyle == 0x828);
constexpr wchar_t kBlankPage[] = L"about:blank";

// A BSTR freed at scope end.
class OwnedBstr {
 public:
  explicit OwnedBstr(const wchar_t* text) noexcept : value_(SysAllocString(text)) {}
  ~OwnedBstr() { SysFreeString(value_); }
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  BSTR Get() const noexcept { return value_; }

 private:
  BSTR value_;
};

// Deactivates the control in place: its windows go, the site is told.
void DeactivateInPlace(HtmlPane& pane) noexcept {
  if (!pane.inPlaceActive) return;
  pane.inPlaceActive = false;
  if (!pane.site || !pane.site->control) return;
  ComPtr<IOleInPlaceObject> inPlace;
  if (SUCCEEDED(pane.site->control->QueryInterface(IID_IOleInPlaceObject, inPlace.PutVoid()))) {
    inPlace->UIDeactivate();
    inPlace->InPlaceDeactivate();
  }
}

// Gives the keyboard focus to the control (the dialog tabbed to the pane).
void ActivateForKeyboard(HtmlPane& pane) noexcept {
  if (!pane.inPlaceActive || !pane.site || !pane.site->control) return;
  ComPtr<IOleObject> object;
  if (SUCCEEDED(pane.site->control->QueryInterface(IID_IOleObject, object.PutVoid()))) {
    object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, pane.site.Get(), 0, pane.window, &pane.site->position);
  }
}

bool IsKeyboardMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

// Embeds the browser control in the new pane window and loads the pane's
// text. Any step that fails leaves the pane without a browser, which makes
// ShowText fall back to plain text.
void HostBrowser(HtmlPane& pane, HWND window) noexcept {
  pane.window = window;
  auto* site = new (std::nothrow) HtmlHostSite(window);
  if (site == nullptr) return;
  pane.site.Reset(site);

  // By its class, not a name another program can register, and in this
  // process only: a control served by some other process would read the
  // author's text and the user's clicks.
  void* made = nullptr;
  if (FAILED(createPaneControl(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &made)) ||
      made == nullptr) {
    return;
  }
  site->control.Reset(static_cast<IUnknown*>(made));

  IOleClientSite* clientSite = site;
  ComPtr<IOleObject> object;
  if (SUCCEEDED(site->control->QueryInterface(IID_IOleObject, object.PutVoid()))) {
    object->SetClientSite(clientSite);
    object.Reset();
    ComPtr<IPersistStreamInit> persist;
    if (SUCCEEDED(site->control->QueryInterface(IID_IPersistStreamInit, persist.PutVoid()))) {
      persist->InitNew();
    }
  }

  if (SUCCEEDED(site->control->QueryInterface(IID_IOleObject, object.PutVoid()))) {
    for (LONG verb : {OLEIVERB_INPLACEACTIVATE, OLEIVERB_SHOW, OLEIVERB_UIACTIVATE}) {
      object->DoVerb(verb, nullptr, clientSite, 0, window, &site->position);
    }
    object.Reset();
    pane.inPlaceActive = true;
  }

  if (FAILED(site->control->QueryInterface(IID_IWebBrowser2, pane.browser.PutVoid()))) {
    pane.browser.Reset();
    return;
  }
  if (!pane.browser) return;
  // No script error boxes, no files dropped on the pane to open.
  pane.browser->put_Silent(VARIANT_TRUE);
  pane.browser->put_RegisterAsDropTarget(VARIANT_FALSE);
  // The site cancels every navigation after the blank page.
  ComPtr<IConnectionPointContainer> container;
  if (SUCCEEDED(site->control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) &&
      SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, pane.events.Put())) && pane.events) {
    IDispatch* sink = site;
    DWORD cookie = 0;
    if (SUCCEEDED(pane.events->Advise(sink, &cookie))) {
      pane.eventsCookie = cookie;
    } else {
      pane.events.Reset();
    }
  }

  // The control has a document to load into only after a navigation.
  OwnedBstr blank(kBlankPage);
  VARIANT none;
  VariantInit(&none);
  pane.browser->Navigate(blank.Get(), &none, &none, &none, &none);

  LoadTextIntoBrowser(pane, pane.text);
}

LRESULT CALLBACK PaneWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_CREATE: {
      auto* pane = reinterpret_cast<HtmlPane*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (pane != nullptr) HostBrowser(*pane, window);
      break;
    }
    case WM_SETFOCUS: {
      auto* pane = reinterpret_cast<HtmlPane*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (pane != nullptr && pane->window == window) ActivateForKeyboard(*pane);
      return 0;
    }
    case WM_NCDESTROY: {
      // The window usually dies with its dialog: the pane must not keep a
      // handle that may later name some other window.
      auto* pane = reinterpret_cast<HtmlPane*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (pane != nullptr && pane->window == window) pane->window = nullptr;
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterPaneClass(HMODULE module) {
  WNDCLASSEXW paneClass = {};
  paneClass.cbSize = sizeof(paneClass);
  paneClass.style = kPaneClassStyle;
  paneClass.lpfnWndProc = PaneWindowProc;
  paneClass.hInstance = module;
  paneClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  paneClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  paneClass.lpszClassName = kHtmlPaneClass;
  // Both panes use the class; the second registration fails harmlessly.
  RegisterClassExW(&paneClass);
}

}  // namespace

decltype(&CoCreateInstance) createPaneControl = CoCreateInstance;

HtmlPane::HtmlPane() = default;

HtmlPane::~HtmlPane() {
  if (window != nullptr && IsWindow(window) &&
      GetWindowLongPtrW(window, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  }
}

void HtmlPane::ShowText(HMODULE moduleHandle, HWND placeholderControl, const wchar_t* shownText) {
  module = moduleHandle;
  placeholder = placeholderControl;
  if (placeholder != nullptr) ShowWindow(placeholder, SW_HIDE);
  RegisterPaneClass(module);
  text = shownText;

  RECT area = {0, 0, 0, 0};
  HWND parent = placeholder != nullptr ? GetParent(placeholder) : nullptr;
  if (placeholder != nullptr) GetWindowRect(placeholder, &area);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&area), 2);

  CloseWindow();
  // A pane shown a second time gets a fresh control: the old one lived in
  // the old window, and a stale browser would decide the path below.
  if (site || browser) ReleaseBrowser();
  documentLoaded = false;
  // Inside the placeholder's border on the left and right, where the rich
  // edit control draws its frame. A tab stop, so that the keyboard reaches
  // the text to scroll it.
  HWND created = CreateWindowExW(0, kHtmlPaneClass, nullptr, WS_CHILD | WS_TABSTOP, area.left + 1, area.top,
                                 area.right - area.left - 2, area.bottom - area.top, parent, nullptr, module,
                                 this);
  window = created;
  // In the tab order where the placeholder stands: right after it, so after
  // the label or control that comes before the text.
  if (window != nullptr && placeholder != nullptr) {
    SetWindowPos(window, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  if (browser) {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    // The page is zoomed to the screen's scale once it is complete; after a
    // failed load there is no page to wait for.
    if (dpiPercent > 100 && documentLoaded) WaitForReadyAndZoom(browser.Get(), dpiPercent);
  } else {
    // The pane window stays hidden; the placeholder shows the text.
    ShowPlainTextInPlaceholder(*this, false);
  }
  // The caller frees the text once this returns.
  text = nullptr;
}

void HtmlPane::CloseWindow() {
  if (window == nullptr) return;
  DeactivateInPlace(*this);
  DestroyWindow(window);
  window = nullptr;
}

void HtmlPane::FollowPlaceholder() {
  if (window == nullptr || placeholder == nullptr) return;
  RECT now;
  GetWindowRect(window, &now);
  if (IsRectEmpty(&now)) return;  // moved out of sight: the placeholder shows the text
  RECT area;
  GetWindowRect(placeholder, &area);
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&area), 2);
  SetWindowPos(window, nullptr, area.left + 1, area.top, area.right - area.left - 2, area.bottom - area.top,
               SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
  // The control fills the window: it is told its new rectangle.
  if (!inPlaceActive || !site || !site->control) return;
  ComPtr<IOleInPlaceObject> inPlace;
  if (SUCCEEDED(site->control->QueryInterface(IID_IOleInPlaceObject, inPlace.PutVoid()))) {
    RECT inside = {0, 0, area.right - area.left - 2, area.bottom - area.top};
    inPlace->SetObjectRects(&inside, &inside);
  }
}

void HtmlPane::SetDpi(int dpi) {
  dpiPercent = MulDiv(dpi, 100, 96);
  if (browser && documentLoaded) ZoomBrowser(browser.Get(), dpiPercent);
}

bool HtmlPane::OfferKeyboardMessage(MSG* message) {
  if (message == nullptr || !IsKeyboardMessage(message->message)) return false;
  if (window == nullptr || !inPlaceActive || !site || !site->control) return false;
  HWND focus = GetFocus();
  if (focus == nullptr || (focus != window && !IsChild(window, focus))) return false;
  ComPtr<IOleInPlaceActiveObject> active;
  if (FAILED(site->control->QueryInterface(IID_IOleInPlaceActiveObject, active.PutVoid())) || !active) {
    return false;
  }
  return active->TranslateAccelerator(message) == S_OK;
}

void HtmlPane::NoteUserInput(const MSG* message) {
  if (message == nullptr || !site || window == nullptr) return;
  const bool activation = message->message == WM_LBUTTONUP || message->message == WM_MBUTTONUP ||
                          (message->message == WM_KEYDOWN && message->wParam == VK_RETURN);
  if (activation && message->hwnd != nullptr && (message->hwnd == window || IsChild(window, message->hwnd))) {
    site->NoteUserActivation();
  }
}

bool PaneTranslateAccelerator(MSG* message) {
  for (HtmlPane* pane : {uiState.startPane, uiState.licencePane}) {
    if (pane == nullptr) continue;
    pane->NoteUserInput(message);
    if (pane->OfferKeyboardMessage(message)) return true;
  }
  return false;
}

void HtmlPane::ReleaseBrowser() {
  if (events) {
    events->Unadvise(eventsCookie);
    events.Reset();
  }
  browser.Reset();
  if (!site) return;
  // Deactivated before it is closed and loses its site, which it still
  // tells about the deactivation.
  DeactivateInPlace(*this);
  if (site->control) {
    ComPtr<IOleObject> object;
    if (SUCCEEDED(site->control->QueryInterface(IID_IOleObject, object.PutVoid()))) {
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
    }
    site->control.Reset();
  }
  site.Reset();
}
