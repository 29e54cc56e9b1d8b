// The browser control's container site. The control asks it for the window
// to live in, the frame and the rectangles when it activates in place; the
// rest of what a full document container offers (menus, borders, monikers,
// undo, ambient properties) the pane does not need and declines. The whole
// program runs on one thread, so the reference count is a plain counter.
#include "ui/pane/host_site.h"

HtmlHostSite::HtmlHostSite(HWND window) noexcept : hostWindow(window) {}

HtmlHostSite::~HtmlHostSite() {
  if (control != nullptr) control->Release();
}

// --- IUnknown ---------------------------------------------------------------

STDMETHODIMP HtmlHostSite::QueryInterface(REFIID iid, void** object) noexcept {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IOleClientSite) || IsEqualIID(iid, IID_IUnknown)) {
    *object = static_cast<IOleClientSite*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceSite)) {
    *object = static_cast<IOleInPlaceSite*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceFrame)) {
    *object = static_cast<IOleInPlaceFrame*>(this);
  } else if (IsEqualIID(iid, IID_IDispatch)) {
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

STDMETHODIMP HtmlHostSite::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                  UINT*) noexcept {
  return DISP_E_MEMBERNOTFOUND;
}
