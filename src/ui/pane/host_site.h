// The container side of the browser control in a text pane: one
// reference-counted object that is the control's client site, in-place site,
// in-place frame, ambient-property dispatch and browser-event sink. The pane
// offers no menus, borders, undo or scripting, so most slots say E_NOTIMPL;
// the ones the control needs to activate in place inside the pane window
// answer.
//
// The pane shows the archive author's words, and is not a browser: through
// the ambient download control it runs no scripts, Java, ActiveX or
// behaviours, loads no frames, obeys no refresh and fetches nothing from the
// network (offline, so neither a stylesheet on a web server nor a picture on
// a \\host\share, which would hand the user's network credentials to that
// host), silently; every navigation but the first blank page is cancelled,
// and a link the user clicks opens in the user's own browser, for http and
// https only.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <oleidl.h>

#include "platform/win_handles.h"

// What becomes of a navigation inside the pane.
enum class NavigationAction {
  Go,           // the blank page the text is loaded into
  Stop,         // cancelled, nothing else happens
  OpenOutside,  // cancelled, and the link opens in the user's browser
};

// The rule for a navigation to url: only the blank page goes ahead; a web
// link (http, https) opens outside only when the user clicked it and it
// concerns the pane's own page (topLevel), not a frame inside it; anything
// else (local files, shares, scripts, other schemes, null) stops.
NavigationAction DecideNavigation(const wchar_t* url, bool topLevel, bool userInitiated);

// COM objects are never deleted through an interface pointer (Release frees
// them), so the interfaces have no virtual destructor by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class HtmlHostSite final : public IOleClientSite,
                           public IOleInPlaceSite,
                           public IOleInPlaceFrame,
                           public IDispatch {
 public:
  // The count starts at 1: the maker holds the first reference.
  explicit HtmlHostSite(HWND hostWindow) noexcept;

  // IUnknown, shared by the four interfaces. IID_IUnknown gives the
  // IOleClientSite pointer, the identity of the object.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) noexcept override;
  STDMETHODIMP_(ULONG) AddRef() noexcept override;
  // At 0 the control, if still held, is released and the site freed.
  STDMETHODIMP_(ULONG) Release() noexcept override;

  // IOleClientSite
  STDMETHODIMP SaveObject() noexcept override;
  STDMETHODIMP GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) noexcept override;
  STDMETHODIMP GetContainer(IOleContainer** container) noexcept override;
  STDMETHODIMP ShowObject() noexcept override;
  STDMETHODIMP OnShowWindow(BOOL show) noexcept override;
  STDMETHODIMP RequestNewObjectLayout() noexcept override;

  // IOleWindow, the base of both IOleInPlaceSite and IOleInPlaceFrame.
  STDMETHODIMP GetWindow(HWND* window) noexcept override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) noexcept override;

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() noexcept override;
  STDMETHODIMP OnInPlaceActivate() noexcept override;
  STDMETHODIMP OnUIActivate() noexcept override;
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT positionRect,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) noexcept override;
  STDMETHODIMP Scroll(SIZE extent) noexcept override;
  STDMETHODIMP OnUIDeactivate(BOOL undoable) noexcept override;
  STDMETHODIMP OnInPlaceDeactivate() noexcept override;
  STDMETHODIMP DiscardUndoState() noexcept override;
  STDMETHODIMP DeactivateAndUndo() noexcept override;
  STDMETHODIMP OnPosRectChange(LPCRECT position) noexcept override;

  // IOleInPlaceUIWindow and IOleInPlaceFrame
  STDMETHODIMP GetBorder(LPRECT border) noexcept override;
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) noexcept override;
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) noexcept override;
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) noexcept override;
  STDMETHODIMP InsertMenus(HMENU menu, LPOLEMENUGROUPWIDTHS widths) noexcept override;
  STDMETHODIMP SetMenu(HMENU menu, HOLEMENU shared, HWND activeObject) noexcept override;
  STDMETHODIMP RemoveMenus(HMENU menu) noexcept override;
  STDMETHODIMP SetStatusText(LPCOLESTR text) noexcept override;
  STDMETHODIMP EnableModeless(BOOL enable) noexcept override;
  STDMETHODIMP TranslateAccelerator(LPMSG message, WORD id) noexcept override;

  // IDispatch: the download-control ambient property, and the browser
  // events BeforeNavigate2, NewWindow2 and NewWindow3; nothing by name.
  STDMETHODIMP GetTypeInfoCount(UINT* count) noexcept override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) noexcept override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT nameCount, LCID locale,
                             DISPID* ids) noexcept override;
  STDMETHODIMP Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept override;

  // What the ambient download control answers.
  static const LONG kDownloadControl;
  // Opens a link the user clicked (http or https) outside the pane; tests
  // replace it.
  static void (*openLink)(const wchar_t* url);
  // How long after a click or Enter in the pane a navigation still counts as
  // the user's: the control may start it a moment after the input.
  static constexpr DWORD kUserActivationMs = 1000;

  // The user clicked or pressed Enter in the pane: the next navigation of the
  // page within kUserActivationMs is the user's.
  void NoteUserActivation() noexcept;

  HWND hostWindow;              // the pane window the control lives in
  ComPtr<IUnknown> control;  // the hosted control, one reference, or none
  RECT position = {0, 0, 0, 0};  // handed to DoVerb
  bool userActivated = false;    // a click or Enter not yet spent on a navigation
  DWORD userActivationTick = 0;  // GetTickCount at that input

 private:
  ~HtmlHostSite();  // only Release frees the site
  // True, once, when a user activation is recent enough; spends it.
  bool TakeUserActivation() noexcept;
  // Whether an event's frame argument is the hosted control itself (the
  // page) rather than a frame inside it.
  bool IsOwnControl(const VARIANT& frame) const noexcept;
  LONG refCount = 1;
};
#pragma GCC diagnostic pop
