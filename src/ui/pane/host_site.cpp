// The browser control's container site. The control asks it for the window
// to live in, the frame and the rectangles when it activates in place; the
// rest of what a full document container offers (menus, borders, monikers,
// undo, ambient properties) the pane does not need and declines. The whole
// program runs on one thread, so the reference count is a plain counter.
#include "ui/pane/host_site.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <shellapi.h>

namespace {

void OpenInUsersBrowser(const wchar_t* url) {
  ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL);
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
  for (; *prefix != 0; ++text, ++prefix) {
    wchar_t c = *text;
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != *prefix) return false;
  }
  return true;
}

// The text of an event argument: a BSTR, directly or through a reference.
const wchar_t* TextOf(const VARIANT& argument) {
  const VARIANT* v = &argument;
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal != nullptr) v = v->pvarVal;
  if (v->vt == VT_BSTR) return v->bstrVal;
  if (v->vt == (VT_BYREF | VT_BSTR) && v->pbstrVal != nullptr) return *v->pbstrVal;
  return nullptr;
}

void SetCancel(VARIANT& argument) {
  if (argument.vt == (VT_BYREF | VT_BOOL) && argument.pboolVal != nullptr) *argument.pboolVal = VARIANT_TRUE;
}

// Carries out a decision on an event whose Cancel argument is given.
void Apply(NavigationAction action, const wchar_t* url, VARIANT& cancel) {
  if (action == NavigationAction::Go) return;
  SetCancel(cancel);
  if (action == NavigationAction::OpenOutside) HtmlHostSite::openLink(url);
}

}  // namespace

NavigationAction DecideNavigation(const wchar_t* url, bool topLevel, bool userInitiated) {
  if (url == nullptr) return NavigationAction::Stop;
  if (StartsWithNoCase(url, L"about:blank") && url[11] == 0) return NavigationAction::Go;
  const bool webLink = StartsWithNoCase(url, L"http://") || StartsWithNoCase(url, L"https://");
  return webLink && topLevel && userInitiated ? NavigationAction::OpenOutside : NavigationAction::Stop;
}

const LONG HtmlHostSite::kDownloadControl = DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS |
                                            DLCTL_NO_DLACTIVEXCTLS | DLCTL_NO_FRAMEDOWNLOAD |
                                            DLCTL_NO_CLIENTPULL | DLCTL_NO_BEHAVIORS | DLCTL_FORCEOFFLINE |
                                            DLCTL_SILENT;
void (*HtmlHostSite::openLink)(const wchar_t* url) = OpenInUsersBrowser;

HtmlHostSite::HtmlHostSite(HWND window) noexcept : hostWindow(window) {}

void HtmlHostSite::NoteUserActivation() noexcept {
  userActivated = true;
  userActivationTick = GetTickCount();
}

bool HtmlHostSite::TakeUserActivation() noexcept {
  const bool recent = userActivated && GetTickCount() - userActivationTick <= kUserActivationMs;
  userActivated = false;
  return recent;
}

bool HtmlHostSite::IsOwnControl(const VARIANT& frame) const noexcept {
  if (!control || frame.vt != VT_DISPATCH || frame.pdispVal == nullptr) return false;
  // COM identity: the IUnknown of one object is always the same pointer.
  ComPtr<IUnknown> identity;
  if (FAILED(frame.pdispVal->QueryInterface(IID_IUnknown, identity.PutVoid()))) return false;
  return identity.Get() == control.Get();
}

// The control's reference goes with the site (ComPtr).
HtmlHostSite::~HtmlHostSite() = default;

// --- IUnknown ---------------------------------------------------------------

STDMETHODIMP HtmlHostSite::QueryInterface(REFIID iid, void** object) noexcept {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IOleClientSite) || IsEqualIID(iid, IID_IUnknown)) {
    *object = static_cast<IOleClientSite*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceSite)) {
    *object = static_cast<IOleInPlaceSite*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceFrame)) {
    *object = static_cast<IOleInPlaceFrame*>(this);
  } else if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID_DWebBrowserEvents2)) {
    *object = static_cast<IDispatch*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) HtmlHostSite::AddRef() noexcept { return static_cast<ULONG>(++refCount); }

STDMETHODIMP_(ULONG) HtmlHostSite::Release() noexcept {
  LONG count = --refCount;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

// --- IOleClientSite ---------------------------------------------------------

STDMETHODIMP HtmlHostSite::SaveObject() noexcept { return E_NOTIMPL; }

STDMETHODIMP HtmlHostSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) noexcept {
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP HtmlHostSite::GetContainer(IOleContainer** container) noexcept {
  if (container != nullptr) *container = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP HtmlHostSite::ShowObject() noexcept { return S_OK; }
STDMETHODIMP HtmlHostSite::OnShowWindow(BOOL) noexcept { return S_OK; }
STDMETHODIMP HtmlHostSite::RequestNewObjectLayout() noexcept { return E_NOTIMPL; }

// --- IOleWindow -------------------------------------------------------------

STDMETHODIMP HtmlHostSite::GetWindow(HWND* window) noexcept {
  if (window == nullptr) return E_POINTER;
  if (!IsWindow(hostWindow)) {
    *window = nullptr;
    return S_FALSE;
  }
  *window = hostWindow;
  return S_OK;
}

STDMETHODIMP HtmlHostSite::ContextSensitiveHelp(BOOL) noexcept { return E_NOTIMPL; }

// --- IOleInPlaceSite --------------------------------------------------------

STDMETHODIMP HtmlHostSite::CanInPlaceActivate() noexcept { return S_OK; }
STDMETHODIMP HtmlHostSite::OnInPlaceActivate() noexcept { return S_OK; }
STDMETHODIMP HtmlHostSite::OnUIActivate() noexcept { return S_OK; }

STDMETHODIMP HtmlHostSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                            LPRECT positionRect, LPRECT clip,
                                            LPOLEINPLACEFRAMEINFO frameInfo) noexcept {
  if (frame != nullptr) {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
  }
  if (document != nullptr) *document = nullptr;  // the frame is the only window
  // The control fills the whole pane window.
  RECT client = {0, 0, 0, 0};
  GetClientRect(hostWindow, &client);
  RECT area = {0, 0, client.right - client.left, client.bottom - client.top};
  if (positionRect != nullptr) *positionRect = area;
  if (clip != nullptr) *clip = area;
  if (frameInfo != nullptr) {
    // cb is the caller's: it tells which version of the record it passed.
    frameInfo->fMDIApp = FALSE;
    frameInfo->hwndFrame = hostWindow;
    frameInfo->haccel = nullptr;
    frameInfo->cAccelEntries = 0;
  }
  return S_OK;
}

STDMETHODIMP HtmlHostSite::Scroll(SIZE) noexcept { return E_NOTIMPL; }
STDMETHODIMP HtmlHostSite::OnUIDeactivate(BOOL) noexcept { return E_NOTIMPL; }
STDMETHODIMP HtmlHostSite::OnInPlaceDeactivate() noexcept { return S_OK; }
STDMETHODIMP HtmlHostSite::DiscardUndoState() noexcept { return E_NOTIMPL; }
STDMETHODIMP HtmlHostSite::DeactivateAndUndo() noexcept { return E_NOTIMPL; }
STDMETHODIMP HtmlHostSite::OnPosRectChange(LPCRECT) noexcept { return S_OK; }

// --- IOleInPlaceUIWindow, IOleInPlaceFrame ----------------------------------

STDMETHODIMP HtmlHostSite::GetBorder(LPRECT) noexcept { return E_NOTIMPL; }
STDMETHODIMP HtmlHostSite::RequestBorderSpace(LPCBORDERWIDTHS) noexcept { return E_NOTIMPL; }
STDMETHODIMP HtmlHostSite::SetBorderSpace(LPCBORDERWIDTHS) noexcept { return E_NOTIMPL; }
STDMETHODIMP HtmlHostSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) noexcept { return E_NOTIMPL; }
STDMETHODIMP HtmlHostSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) noexcept { return E_NOTIMPL; }
STDMETHODIMP HtmlHostSite::SetMenu(HMENU, HOLEMENU, HWND) noexcept { return E_NOTIMPL; }
STDMETHODIMP HtmlHostSite::RemoveMenus(HMENU) noexcept { return E_NOTIMPL; }
STDMETHODIMP HtmlHostSite::SetStatusText(LPCOLESTR) noexcept { return S_OK; }
STDMETHODIMP HtmlHostSite::EnableModeless(BOOL) noexcept { return E_NOTIMPL; }
STDMETHODIMP HtmlHostSite::TranslateAccelerator(LPMSG, WORD) noexcept { return S_OK; }

// --- IDispatch --------------------------------------------------------------

STDMETHODIMP HtmlHostSite::GetTypeInfoCount(UINT*) noexcept { return E_NOTIMPL; }

STDMETHODIMP HtmlHostSite::GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP HtmlHostSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT nameCount, LCID, DISPID* ids) noexcept {
  // Only the first slot is written: with no names there is no slot at all.
  if (ids != nullptr && nameCount > 0) ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP HtmlHostSite::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO*, UINT*) noexcept {
  // Event arguments come last to first: rgvarg[0] is the last one.
  const UINT count = params != nullptr ? params->cArgs : 0;
  VARIANT* arguments = params != nullptr ? params->rgvarg : nullptr;
  switch (member) {
    case DISPID_AMBIENT_DLCONTROL:
      if ((flags & DISPATCH_PROPERTYGET) == 0 || result == nullptr) return DISP_E_MEMBERNOTFOUND;
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = kDownloadControl;
      return S_OK;
    case DISPID_BEFORENAVIGATE2: {
      // (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel).
      // The flags say nothing reliable about who started a navigation, so
      // the pane's own record of the user's input decides.
      if (count < 7 || arguments == nullptr) return S_OK;
      const bool topLevel = IsOwnControl(arguments[6]);
      const bool userInitiated = topLevel && TakeUserActivation();
      const wchar_t* url = TextOf(arguments[5]);
      Apply(DecideNavigation(url, topLevel, userInitiated), url, arguments[0]);
      return S_OK;
    }
    case DISPID_NEWWINDOW2:
      // (ppDisp, Cancel)
      if (count >= 2 && arguments != nullptr) SetCancel(arguments[0]);
      return S_OK;
    case DISPID_NEWWINDOW3: {
      // (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl). No window is
      // ever opened, not even a blank one; a link the user clicked opens
      // outside. The page asks for it: frames are never loaded.
      if (count < 5 || arguments == nullptr) return S_OK;
      const wchar_t* url = TextOf(arguments[0]);
      const NavigationAction action = DecideNavigation(url, true, TakeUserActivation());
      Apply(action == NavigationAction::Go ? NavigationAction::Stop : action, url, arguments[3]);
      return S_OK;
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}
