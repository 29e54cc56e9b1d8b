// The browser control's container site, called the way the control calls
// it: one identity behind four interfaces, a reference count that frees the
// site and its control at zero, the window and context for in-place
// activation, and the slots it declines.
#include <gtest/gtest.h>

#include <windows.h>

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <olectl.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/pane/host_site.h"

namespace {

// A control that only counts its references, to see the site let go of it.
// It lives on the stack and is never deleted through IUnknown.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CountingControl final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    // Even IUnknown is refused, so whoever needs this object's identity has just the pointer it
    // was handed.
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
  // Going to zero frees nothing, which lets a test read the count after the site is gone.
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }
  // The first reference belongs to the test, so a count back at 1 means that the site has let go.
  LONG references = 1;
};
#pragma GCC diagnostic pop

// Owns a real window for the site to report and measure, destroyed at the end of the test unless
// the test has already destroyed it.
class HostWindow {
 public:
  HostWindow() {
    // STATIC is a class the system registers itself, so none has to be set up. The 300 x 200 is
    // the outer size: the client area is smaller by the frame and caption, so tests must ask for
    // it and not assume it. The window is created hidden.
    window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  }
  ~HostWindow() {
    // WindowAndInPlaceContext destroys the window itself, and the handle kept here is then stale.
    if (IsWindow(window)) DestroyWindow(window);
  }
  // Two owners of one handle would each try to destroy the window.
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND window;
};

// COM's identity rules: IUnknown gives one pointer whichever interface is asked, and the same
// interface gives the same pointer by every route.
TEST(HostSite, OneIdentityBehindFourInterfaces) {
  HostWindow host;
  // Created with a count of 1 and freed by its own last Release, so the test never deletes it.
  auto* site = new HtmlHostSite(host.window);
  const IID* asked[] = {&IID_IUnknown, &IID_IOleClientSite, &IID_IOleInPlaceSite, &IID_IOleInPlaceFrame,
                        &IID_IDispatch};
  IUnknown* identity = nullptr;
  // This reference is held through the whole loop and returned near the end; a leak or an extra
  // Release inside the loop would show in the final count.
  ASSERT_EQ(site->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  // The site reaches IUnknown through several bases, so a direct cast would be ambiguous; the
  // route through IOleClientSite names the one that serves as the identity.
  EXPECT_EQ(identity, static_cast<IUnknown*>(static_cast<IOleClientSite*>(site)));

  // Five interfaces asked from each of five makes 25 pairs.
  for (const IID* from : asked) {
    IUnknown* entry = nullptr;
    // Any interface pointer can be held as IUnknown here, since every COM vtable begins with the
    // same three slots.
    ASSERT_EQ(site->QueryInterface(*from, reinterpret_cast<void**>(&entry)), S_OK);
    for (const IID* to : asked) {
      // Whichever interface is asked from whichever: the same object, and
      // the same pointer for the same interface.
      IUnknown* other = nullptr;
      ASSERT_EQ(entry->QueryInterface(*to, reinterpret_cast<void**>(&other)), S_OK);
      IUnknown* otherIdentity = nullptr;
      ASSERT_EQ(other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&otherIdentity)), S_OK);
      EXPECT_EQ(otherIdentity, identity);
      // Asking the site directly gives the pointer to compare with the one obtained by way of
      // entry.
      IUnknown* direct = nullptr;
      ASSERT_EQ(site->QueryInterface(*to, reinterpret_cast<void**>(&direct)), S_OK);
      EXPECT_EQ(other, direct);
      // Each successful query added one count, so the three pointers of this pair are released
      // before the next one.
      direct->Release();
      otherIdentity->Release();
      other->Release();
    }
    entry->Release();
  }

  // IOleInPlaceUIWindow is a base of the IOleInPlaceFrame that the site does answer, yet asking
  // for it by its own identifier is refused.
  const IID* refused[] = {&IID_IOleObject, &IID_IOleContainer, &IID_IOleInPlaceUIWindow, &IID_IStream};
  for (const IID* iid : refused) {
    // Starts out non-null, so the check for null below proves that the site wrote to it.
    void* object = &object;
    EXPECT_EQ(site->QueryInterface(*iid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(site->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  identity->Release();
  // Zero only if every query in the loops was matched by a Release and the refused ones added
  // nothing.
  EXPECT_EQ(site->Release(), 0u);
}

TEST(HostSite, CountsReferencesAndFreesTheControlAtZero) {
  HostWindow host;
  auto* site = new HtmlHostSite(host.window);
  CountingControl control;
  control.AddRef();  // the site's reference, as CoCreateInstance would give it
  // Reset takes over the reference added above instead of adding another: the control stands at 2,
  // one for the test and one for the site.
  site->control.Reset(&control);

  EXPECT_EQ(site->AddRef(), 2u);
  IOleInPlaceFrame* frame = nullptr;
  // The query counts too: from 2 to 3, and the explicit AddRef below makes it 4.
  ASSERT_EQ(site->QueryInterface(IID_IOleInPlaceFrame, reinterpret_cast<void**>(&frame)), S_OK);
  EXPECT_EQ(frame->AddRef(), 4u);  // one count for all interfaces
  EXPECT_EQ(frame->Release(), 3u);
  EXPECT_EQ(frame->Release(), 2u);
  // Releases through the site and through the frame work on the same number, so this one leaves
  // just the creator's reference.
  EXPECT_EQ(site->Release(), 1u);
  EXPECT_EQ(control.references, 2);  // still held while the site lives
  EXPECT_EQ(site->Release(), 0u);
  // The site gave up its one reference when it was freed, and the test's own remains.
  EXPECT_EQ(control.references, 1);
}

TEST(HostSite, WindowAndInPlaceContext) {
  HostWindow host;
  auto* site = new HtmlHostSite(host.window);
  RECT client;
  GetClientRect(host.window, &client);

  // GetWindow is inherited along two separate paths, and the casts pick each path in turn, so both
  // vtables are shown to lead to the same answer.
  for (IOleWindow* asWindow :
       {static_cast<IOleWindow*>(static_cast<IOleInPlaceSite*>(site)),
        static_cast<IOleWindow*>(static_cast<IOleInPlaceFrame*>(site))}) {
    HWND window = nullptr;
    EXPECT_EQ(asWindow->GetWindow(&window), S_OK);
    EXPECT_EQ(window, host.window);
  }

  IOleInPlaceFrame* frame = nullptr;
  // A made-up non-null value, never called or released: it is there so that the null expected
  // below must have been written by the site.
  IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(&frame);
  // No client rectangle has these values, so a side left unwritten would show.
  RECT position = {-1, -1, -1, -1};
  RECT clip = {-1, -1, -1, -1};
  OLEINPLACEFRAMEINFO info = {};
  // The caller states the size of the structure; the site fills in the rest and must leave this
  // alone.
  info.cb = sizeof(info);
  info.hwndFrame = nullptr;
  // This and the two fields around it start out wrong on purpose, so that each expected value has
  // to come from the site.
  info.cAccelEntries = 7;
  info.fMDIApp = TRUE;
  EXPECT_EQ(site->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
  EXPECT_EQ(frame, static_cast<IOleInPlaceFrame*>(site));
  EXPECT_EQ(document, nullptr);
  EXPECT_EQ(position.left, 0);
  EXPECT_EQ(position.top, 0);
  // Right and bottom equal width and height because the rectangle starts at 0, 0 in client
  // coordinates.
  EXPECT_EQ(position.right, client.right - client.left);
  EXPECT_EQ(position.bottom, client.bottom - client.top);
  // Rules out an empty client area, for which the comparisons above would hold without showing
  // anything.
  EXPECT_GT(position.right, 0);
  EXPECT_TRUE(EqualRect(&clip, &position));
  EXPECT_FALSE(info.fMDIApp);
  EXPECT_EQ(info.hwndFrame, host.window);
  EXPECT_EQ(info.haccel, nullptr);
  EXPECT_EQ(info.cAccelEntries, 0u);
  EXPECT_EQ(info.cb, sizeof(info));
  // The frame came with a reference of its own.
  EXPECT_EQ(frame->Release(), 1u);

  DestroyWindow(host.window);
  // Keeps the old handle value, as does host.window; the site holds the same stale handle and has
  // to notice that the window is gone.
  HWND window = host.window;
  // S_FALSE and not an error code: the call went well, but there is no window to give.
  EXPECT_EQ(site->GetWindow(&window), S_FALSE);
  EXPECT_EQ(site->Release(), 0u);
}

struct SlotCase {
  const char* name;
  // A std::function, since some of the calls capture locals of the test and could not be plain
  // function pointers.
  std::function<HRESULT(HtmlHostSite*)> call;
  HRESULT result;
};

TEST(HostSite, AnswersOfTheOtherSlots) {
  HostWindow host;
  auto* site = new HtmlHostSite(host.window);
  // These locals are captured by reference by the cases below, so they must be declared before the
  // table and live as long as it does.
  IMoniker* moniker = nullptr;
  IOleContainer* container = nullptr;
  RECT rect = {};
  BORDERWIDTHS widths = {};
  OLEMENUGROUPWIDTHS menus = {};
  MSG message = {};
  UINT count = 0;
  ITypeInfo* typeInfo = nullptr;
  const SlotCase cases[] = {
      {"SaveObject", [](HtmlHostSite* s) { return s->SaveObject(); }, E_NOTIMPL},
      {"GetMoniker",
       [&](HtmlHostSite* s) { return s->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_OBJFULL, &moniker); },
       E_NOTIMPL},
      {"GetContainer", [&](HtmlHostSite* s) { return s->GetContainer(&container); }, E_NOINTERFACE},
      {"ShowObject", [](HtmlHostSite* s) { return s->ShowObject(); }, S_OK},
      {"OnShowWindow", [](HtmlHostSite* s) { return s->OnShowWindow(TRUE); }, S_OK},
      {"RequestNewObjectLayout", [](HtmlHostSite* s) { return s->RequestNewObjectLayout(); }, E_NOTIMPL},
      {"ContextSensitiveHelp", [](HtmlHostSite* s) { return s->ContextSensitiveHelp(TRUE); }, E_NOTIMPL},
      {"CanInPlaceActivate", [](HtmlHostSite* s) { return s->CanInPlaceActivate(); }, S_OK},
      {"OnInPlaceActivate", [](HtmlHostSite* s) { return s->OnInPlaceActivate(); }, S_OK},
      {"OnUIActivate", [](HtmlHostSite* s) { return s->OnUIActivate(); }, S_OK},
      {"Scroll", [](HtmlHostSite* s) { return s->Scroll(SIZE{1, 1}); }, E_NOTIMPL},
      {"OnUIDeactivate", [](HtmlHostSite* s) { return s->OnUIDeactivate(FALSE); }, E_NOTIMPL},
      {"OnInPlaceDeactivate", [](HtmlHostSite* s) { return s->OnInPlaceDeactivate(); }, S_OK},
      {"DiscardUndoState", [](HtmlHostSite* s) { return s->DiscardUndoState(); }, E_NOTIMPL},
      {"DeactivateAndUndo", [](HtmlHostSite* s) { return s->DeactivateAndUndo(); }, E_NOTIMPL},
      {"OnPosRectChange", [&](HtmlHostSite* s) { return s->OnPosRectChange(&rect); }, S_OK},
      {"GetBorder", [&](HtmlHostSite* s) { return s->GetBorder(&rect); }, E_NOTIMPL},
      {"RequestBorderSpace", [&](HtmlHostSite* s) { return s->RequestBorderSpace(&widths); }, E_NOTIMPL},
      {"SetBorderSpace", [&](HtmlHostSite* s) { return s->SetBorderSpace(&widths); }, E_NOTIMPL},
      {"SetActiveObject", [](HtmlHostSite* s) { return s->SetActiveObject(nullptr, nullptr); }, E_NOTIMPL},
      {"InsertMenus", [&](HtmlHostSite* s) { return s->InsertMenus(nullptr, &menus); }, E_NOTIMPL},
      {"SetMenu", [](HtmlHostSite* s) { return s->SetMenu(nullptr, nullptr, nullptr); }, E_NOTIMPL},
      {"RemoveMenus", [](HtmlHostSite* s) { return s->RemoveMenus(nullptr); }, E_NOTIMPL},
      {"SetStatusText", [](HtmlHostSite* s) { return s->SetStatusText(L"x"); }, S_OK},
      {"EnableModeless", [](HtmlHostSite* s) { return s->EnableModeless(TRUE); }, E_NOTIMPL},
      {"TranslateAccelerator", [&](HtmlHostSite* s) { return s->TranslateAccelerator(&message, 0); }, S_OK},
      {"GetTypeInfoCount", [&](HtmlHostSite* s) { return s->GetTypeInfoCount(&count); }, E_NOTIMPL},
      {"GetTypeInfo", [&](HtmlHostSite* s) { return s->GetTypeInfo(0, 0, &typeInfo); }, E_NOTIMPL},
      {"Invoke", [](HtmlHostSite* s) {
         // User mode is an ambient property this site does not supply, so the answer is
         // DISP_E_MEMBERNOTFOUND even with nowhere to put a result.
         DISPPARAMS none = {};
         return s->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr,
                          nullptr);
       }, DISP_E_MEMBERNOTFOUND},
  };
  // One site goes through all the calls in table order, so an answer must not depend on the slots
  // called before it. The name tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(c.call(site), c.result) << c.name;

  // An array and not a literal, because LPOLESTR points to writable text.
  wchar_t name[] = L"UserMode";
  LPOLESTR names[] = {name};
  // One entry more than the single name asked for: the second must still be 7 afterwards, which
  // shows that the site writes no further than the count it was given.
  DISPID ids[2] = {7, 7};
  EXPECT_EQ(site->GetIDsOfNames(IID_NULL, names, 1, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(ids[1], 7);
  EXPECT_EQ(site->Release(), 0u);
}

// The ambient download control: everything that would run code or reach
// beyond the page is off, the network included.
TEST(HtmlHostSite, AmbientDownloadControlKeepsThePaneOffline) {
  struct Flag {
    const char* name;
    LONG bit;
  };
  // Bits that must be set; the check below lets others be set as well, so adding a restriction
  // does not break the test while dropping one of these does.
  const Flag required[] = {
      {"no scripts", DLCTL_NO_SCRIPTS},
      {"no Java", DLCTL_NO_JAVA},
      {"no ActiveX run", DLCTL_NO_RUNACTIVEXCTLS},
      {"no ActiveX download", DLCTL_NO_DLACTIVEXCTLS},
      {"no frames", DLCTL_NO_FRAMEDOWNLOAD},
      {"no refresh", DLCTL_NO_CLIENTPULL},
      {"no behaviours", DLCTL_NO_BEHAVIORS},
      {"offline: no stylesheet, font or share fetched", DLCTL_FORCEOFFLINE},
      {"silent", DLCTL_SILENT},
  };
  HostWindow host;
  auto* site = new HtmlHostSite(host.window);
  IDispatch* ambient = nullptr;
  ASSERT_EQ(site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)), S_OK);
  VARIANT answer;
  // The site writes into this VARIANT, so it must hold a valid empty value first.
  VariantInit(&answer);
  DISPPARAMS none = {};
  ASSERT_EQ(ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &answer, nullptr,
                            nullptr),
            S_OK);
  // Asserted before the value is read, since lVal means something only for VT_I4.
  ASSERT_EQ(answer.vt, VT_I4);
  // Each bit is tested alone, so a failure names the restriction that was lost.
  for (const Flag& flag : required) EXPECT_NE(answer.lVal & flag.bit, 0) << flag.name;
  // Asked as a method, not a property, the site does not answer.
  EXPECT_EQ(ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_METHOD, &none, &answer, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  ambient->Release();
  // The last reference, after ambient has returned its own; it frees the site.
  site->Release();
}

TEST(DecideNavigation, OnlyTheBlankPageGoesAndOnlyAClickedWebLinkOfThePageOpens) {
  using A = NavigationAction;
  struct Case {
    const wchar_t* url;
    // False stands for a navigation inside a frame of the page.
    bool topLevel;
    bool userInitiated;
    A action;
  };
  const Case cases[] = {
      {L"about:blank", true, false, A::Go},
      {L"about:blank", false, false, A::Go},
      {L"About:Blank", true, true, A::Go},
      {L"about:blankx", true, true, A::Stop},
      {L"about:blan", true, true, A::Stop},
      {L"https://example.org/licence", true, true, A::OpenOutside},
      {L"HTTP://example.org/", true, true, A::OpenOutside},
      {L"https://example.org/", true, false, A::Stop},   // nobody clicked
      {L"https://example.org/", false, true, A::Stop},   // a frame's own navigation
      {L"https://example.org/", false, false, A::Stop},
      {L"httpx://example.org/", true, true, A::Stop},
      {L"http:", true, true, A::Stop},
      {L"file:///C:/Windows/win.ini", true, true, A::Stop},
      {L"file://host/share/x.css", true, true, A::Stop},
      {L"\\\\host\\share\\x.css", true, true, A::Stop},
      {L"javascript:alert(1)", true, true, A::Stop},
      {L"ms-settings:", true, true, A::Stop},
      {L"", true, true, A::Stop},
      {nullptr, true, true, A::Stop},
  };
  for (const Case& c : cases) {
    // The address may be null, so the message picks a text for it before building a string.
    EXPECT_EQ(DecideNavigation(c.url, c.topLevel, c.userInitiated), c.action)
        << (c.url != nullptr ? testing::PrintToString(std::wstring(c.url)) : "null") << " top " << c.topLevel
        << " user " << c.userInitiated;
  }
}

// Stands for the frame argument of a navigation event: the hosted control
// itself (same COM identity) or a frame inside its page.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FrameDispatch final : public IDispatch {
 public:
  // With null the object is its own identity, a stranger to the control; with the control it
  // answers for the control's identity while being a different IDispatch.
  explicit FrameDispatch(IUnknown* identityOf) : identity(identityOf != nullptr ? identityOf : this) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown)) {
      // This counts on the object given out: the control's count really rises and the receiver
      // must return it, while for a plain frame the count is a constant.
      identity->AddRef();
      *object = identity;
      return S_OK;
    }
    if (IsEqualIID(iid, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  // A constant above zero, since these objects live on the test's stack.
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // Held without a reference, so the control must outlive the page object built on it.
  IUnknown* identity;
};
#pragma GCC diagnostic pop

// Outside the test because RecordLink has no parameter through which it could be handed a place to
// write.
std::vector<std::wstring> openedLinks;
// Copies the text, which Fire frees as soon as the event has been handled.
void RecordLink(const wchar_t* url) { openedLinks.push_back(url); }

// Fires one event at the site as the control does; true when it was cancelled.
bool Fire(IDispatch* events, DISPID event, const wchar_t* url, IDispatch* frame) {
  // Starts as false, so true can only come from the site writing through the pointer.
  VARIANT_BOOL cancel = VARIANT_FALSE;
  BSTR text = url != nullptr ? SysAllocString(url) : nullptr;
  VARIANT urlValue;
  VariantInit(&urlValue);
  // This borrows the string and is not cleared later: text is freed once, at the end.
  urlValue.vt = VT_BSTR;
  urlValue.bstrVal = text;
  // Room for the longest of the three events. Invoke takes arguments last first, so index 0 is the
  // event's final parameter.
  VARIANT arguments[7];
  for (VARIANT& a : arguments) VariantInit(&a);
  UINT count = 0;
  if (event == DISPID_BEFORENAVIGATE2) {
    // Of the seven, the last (Cancel) is at 0, the second (URL) at 5 and the first (the frame) at
    // 6. Entries 1 to 4 stay empty.
    count = 7;
    arguments[0].vt = VT_BYREF | VT_BOOL;  // Cancel
    arguments[0].pboolVal = &cancel;
    arguments[5].vt = VT_BYREF | VT_VARIANT;  // URL
    arguments[5].pvarVal = &urlValue;
    arguments[6].vt = VT_DISPATCH;  // pDisp: the frame that navigates
    arguments[6].pdispVal = frame;
  } else if (event == DISPID_NEWWINDOW3) {
    // Here the address is the last of five parameters, so it is at 0, and Cancel, the second, is
    // at 3. The frame is not passed.
    count = 5;
    arguments[3].vt = VT_BYREF | VT_BOOL;
    arguments[3].pboolVal = &cancel;
    arguments[0].vt = VT_BSTR;
    arguments[0].bstrVal = text;
  } else {
    // The older event has two parameters, Cancel last, and carries no address, so the site has
    // nothing it could open.
    count = 2;
    arguments[0].vt = VT_BYREF | VT_BOOL;
    arguments[0].pboolVal = &cancel;
  }
  DISPPARAMS params = {arguments, nullptr, count, 0};
  // The site reports S_OK in every case; whether it cancelled is told through the flag alone.
  EXPECT_EQ(events->Invoke(event, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  // Only after Invoke, since the arguments point to this text. A null string is accepted.
  SysFreeString(text);
  // VARIANT_TRUE is -1, and a site that wrote 1 would not count as having cancelled.
  return cancel == VARIANT_TRUE;
}

// Every navigation after the blank page the text is loaded into is
// cancelled; a web link the user just clicked in the page goes to the user's
// own browser, anything else nowhere.
TEST(HtmlHostSite, CancelsNavigationsAndOpensOnlyWhatTheUserClickedInThePage) {
  enum Input { kNone, kClick, kOldClick };
  struct Case {
    const char* what;
    DISPID event;
    const wchar_t* url;
    bool fromPage;  // the control itself navigates, not a frame in it
    Input input;
    bool cancelled;
    bool opened;
  };
  // The blank page is let through as a navigation but cancelled as a new window. In the other rows
  // the event is cancelled too, and the link opens only for a fresh click, a web address and, for
  // a navigation, the control itself as the source.
  const Case cases[] = {
      {"the blank page", DISPID_BEFORENAVIGATE2, L"about:blank", true, kNone, false, false},
      {"a clicked web link", DISPID_BEFORENAVIGATE2, L"https://example.org/licence", true, kClick, true, true},
      {"a web link nobody clicked", DISPID_BEFORENAVIGATE2, L"https://example.org/", true, kNone, true, false},
      {"a web link long after the click", DISPID_BEFORENAVIGATE2, L"https://example.org/", true, kOldClick, true,
       false},
      {"a clicked web link in a frame", DISPID_BEFORENAVIGATE2, L"https://example.org/", false, kClick, true,
       false},
      {"a clicked local file", DISPID_BEFORENAVIGATE2, L"file:///C:/Windows/win.ini", true, kClick, true, false},
      {"a new window for a clicked web link", DISPID_NEWWINDOW3, L"https://example.org/", true, kClick, true, true},
      {"a new window nobody asked for", DISPID_NEWWINDOW3, L"https://example.org/", true, kNone, true, false},
      {"a new blank window", DISPID_NEWWINDOW3, L"about:blank", true, kClick, true, false},
      {"a new window for a file", DISPID_NEWWINDOW3, L"file:///C:/x", true, kClick, true, false},
      {"a new window, old style", DISPID_NEWWINDOW2, nullptr, true, kClick, true, false},
  };
  HostWindow host;
  auto* site = new HtmlHostSite(host.window);
  CountingControl control;
  control.AddRef();  // the site's reference
  site->control.Reset(&control);
  // Shares the control's identity, so the site sees its navigations as the page's own; frame below
  // has an identity of its own and counts as a frame inside the page.
  FrameDispatch page(&control);
  FrameDispatch frame(nullptr);
  // The hook is static and so shared by all sites and tests, which is why it is put back at the
  // end.
  auto* previous = HtmlHostSite::openLink;
  HtmlHostSite::openLink = RecordLink;
  IDispatch* events = nullptr;
  // The control's event interface is a dispinterface, so what comes back is used as a plain
  // IDispatch.
  ASSERT_EQ(site->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&events)), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openedLinks.clear();
    // Clears the click of the case before, which would otherwise let a link through in a row that
    // has none.
    site->userActivated = false;
    if (c.input != kNone) site->NoteUserActivation();
    // Moves the click back in time instead of sleeping: it now lies 500 ms beyond the span in
    // which a click still counts.
    if (c.input == kOldClick) site->userActivationTick -= HtmlHostSite::kUserActivationMs + 500;
    EXPECT_EQ(Fire(events, c.event, c.url, c.fromPage ? &page : &frame), c.cancelled);
    // An assertion that stops the test, so the first entry is not read below from an empty list.
    ASSERT_EQ(openedLinks.size(), c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_EQ(openedLinks[0], c.url);
    }
  }

  // One click opens one link: a second navigation it did not ask for is
  // only cancelled.
  openedLinks.clear();
  site->NoteUserActivation();
  // Opens /a and uses up the click, although the time allowed for it has not run out.
  EXPECT_TRUE(Fire(events, DISPID_BEFORENAVIGATE2, L"https://example.org/a", &page));
  EXPECT_TRUE(Fire(events, DISPID_BEFORENAVIGATE2, L"https://example.org/b", &page));
  EXPECT_EQ(openedLinks, std::vector<std::wstring>{L"https://example.org/a"});

  HtmlHostSite::openLink = previous;
  events->Release();
  // Frees the site, and with it its reference on the control, while the control on the stack still
  // exists.
  site->Release();
}

}  // namespace
