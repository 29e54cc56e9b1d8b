// A stand-in for the system's browser control, registered in this process
// under the control's class so that the pane creates it like the real one.
// It records, in order, every call the pane makes on it and on its document,
// and can be told to give its document late, never, or one that refuses to
// load. This is how the hosting is seen under a Wine without an HTML engine.
#pragma once
#include <windows.h>
#include <docobj.h>
#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>

#include <string>
#include <vector>

// COM objects are freed by Release, never deleted through an interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Every slot of IWebBrowser2 declines; the fake overrides the few the pane uses.
class WebBrowserStub : public IWebBrowser2 {
 public:
  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  // A declined slot leaves its out parameters unwritten, so a caller that ignores E_NOTIMPL goes
  // on with whatever it put there itself. FakeBrowser can override one slot at a time without
  // having to spell out the rest.
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // IWebBrowser
  STDMETHODIMP GoBack() override { return E_NOTIMPL; }
  STDMETHODIMP GoForward() override { return E_NOTIMPL; }
  STDMETHODIMP GoHome() override { return E_NOTIMPL; }
  STDMETHODIMP GoSearch() override { return E_NOTIMPL; }
  STDMETHODIMP Navigate(BSTR, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP Refresh() override { return E_NOTIMPL; }
  STDMETHODIMP Refresh2(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP Stop() override { return E_NOTIMPL; }
  STDMETHODIMP get_Application(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_Parent(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_Container(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_Document(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_TopLevelContainer(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Type(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Left(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Left(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Top(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Top(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Width(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Width(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Height(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Height(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_LocationName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_LocationURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Busy(VARIANT_BOOL*) override { return E_NOTIMPL; }
  // IWebBrowserApp
  STDMETHODIMP Quit() override { return E_NOTIMPL; }
  STDMETHODIMP ClientToWindow(int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP PutProperty(BSTR, VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP GetProperty(BSTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Name(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_HWND(SHANDLE_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_FullName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Path(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Visible(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Visible(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_StatusBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_StatusBar(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_StatusText(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_StatusText(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_ToolBar(int*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ToolBar(int) override { return E_NOTIMPL; }
  STDMETHODIMP get_MenuBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_MenuBar(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_FullScreen(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_FullScreen(VARIANT_BOOL) override { return E_NOTIMPL; }
  // IWebBrowser2
  STDMETHODIMP Navigate2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryStatusWB(OLECMDID, OLECMDF*) override { return E_NOTIMPL; }
  STDMETHODIMP ExecWB(OLECMDID, OLECMDEXECOPT, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ReadyState(READYSTATE*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Offline(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Offline(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_Silent(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Silent(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_RegisterAsBrowser(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_RegisterAsBrowser(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_RegisterAsDropTarget(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_RegisterAsDropTarget(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_TheaterMode(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_TheaterMode(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_AddressBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_AddressBar(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_Resizable(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Resizable(VARIANT_BOOL) override { return E_NOTIMPL; }
};

// The calls seen, one text each: "SetClientSite site", "DoVerb -5", ...
using CallLog = std::vector<std::wstring>;

// The document the fake gives out: keeps the bytes loaded into it.
class FakeDocument final : public IDispatch, public IPersistStreamInit {
 public:
  // Binds to the browser's own log rather than keeping one, so "document.Load" lands between the
  // browser's calls in the order they happened. The log has to outlive the document.
  explicit FakeDocument(CallLog& calls) : log(calls) {}

  // IUnknown is reachable through both bases, so the IDispatch side is the one always given as the
  // COM identity. The casts matter: each base has its own vtable pointer, and the address must be
  // that of the interface asked for.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
    } else if (IsEqualIID(iid, IID_IPersistStreamInit)) {
      *object = static_cast<IPersistStreamInit*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // A plain counter without interlocking: it is right as long as calls do not come from several
  // threads at once.
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
  // Reaching zero deletes nothing, because the document is a member of FakeBrowser. The count
  // exists for tests to compare: it is back at 1 once every reference given out has been returned.
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }

  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  // Drains the stream from its current position and does not rewind it, so a caller that has just
  // written the stream must seek to the start first, or nothing is kept.
  STDMETHODIMP Load(LPSTREAM stream) override {
    log.push_back(L"document.Load");
    // The size of one read, not a limit on the document: a stream of 5000 bytes comes in as 4096,
    // then 904, and the next read of 0 bytes ends the loop.
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof(buffer), &read)) && read > 0) loaded.append(buffer, read);
    // Answered after the bytes are kept, so a load that is told to fail still shows in the log and
    // in loaded.
    return loadResult;
  }
  STDMETHODIMP Save(LPSTREAM, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP InitNew() override {
    // The prefix sets this apart from the plain "InitNew" that the browser writes to the same log.
    log.push_back(L"document.InitNew");
    return S_OK;
  }

  CallLog& log;
  LONG references = 1;       // the test's own
  // Set to a failing code to play a document that refuses to load.
  HRESULT loadResult = S_OK;
  std::string loaded;        // every byte of the stream
};

// Plays the control for the pane and remembers what was done to it. Each interface base brings its
// own IUnknown, but the single QueryInterface, AddRef and Release here override all of them, so
// there is one identity and one count. Tests set the behaviour fields before the pane runs and
// read the recorded ones afterwards.
class FakeBrowser final : public WebBrowserStub,
                          public IOleObject,
                          public IPersistStreamInit,
                          public IOleInPlaceObject,
                          public IOleInPlaceActiveObject {
 public:
  // The document keeps a reference to calls, so calls must stay declared before document: members
  // are built in declaration order and destroyed in reverse.
  FakeBrowser() : document(calls) {}

  // --- how it behaves
  int documentAfterPolls = 0;   // get_Document calls answered with none first; -1: never
  // With 2, the first two calls answer loading and the third answers complete; with 0 the first
  // call already answers complete.
  int readyAfterPolls = 0;      // get_ReadyState calls answered "loading" first
  // When false, the older browser interfaces and IDispatch are refused as well, while IOleObject
  // and the other interfaces still answer.
  bool isWebBrowser = true;     // answers IID_IWebBrowser2

  // --- what it saw
  CallLog calls;
  // A member, not a heap object, so the pointer from get_Document is valid only while this browser
  // exists, whatever its count says.
  FakeDocument document;
  LONG references = 1;          // the test's own
  IOleClientSite* clientSite = nullptr;  // held like a real control holds it
  HWND verbWindow = nullptr;
  // Stays at -1 on all sides until DoVerb brings a rectangle, which tells "none given" from an
  // empty one at 0, 0.
  RECT verbRect = {-1, -1, -1, -1};
  // Kept without a reference, unlike clientSite: it is there to be compared, not called.
  IOleClientSite* verbSite = nullptr;
  // Counts every get_Document call, the answered ones too, and so shows how long the pane went on
  // asking.
  int documentPolls = 0;
  int readyPolls = 0;
  // A zeroed VARIANT has the type VT_EMPTY, so the type also tells whether ExecWB was ever given
  // an input.
  VARIANT zoomIn = {};
  bool zoomOutWasNull = false;
  int silent = -1;      // the last put_Silent value (VARIANT_TRUE is -1); -1: none
  int dropTarget = 1;   // the last put_RegisterAsDropTarget value; 1: none
  // Needed because silent starts at -1, which is also VARIANT_TRUE: without this flag a pane that
  // never set the property would look like one that switched it on.
  bool silentSeen = false;
  // S_OK says that the control consumed the key; S_FALSE lets a test see what the pane does with a
  // key the control left alone.
  HRESULT acceleratorResult = S_OK;  // what TranslateAccelerator answers
  std::vector<UINT> accelerators;    // the messages offered to it

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    *object = nullptr;
    // COM compares objects by their IUnknown pointer, so this branch must give the same base on
    // every call. IOleObject is that base here.
    if (IsEqualIID(iid, IID_IUnknown)) {
      *object = static_cast<IOleObject*>(this);
    } else if (IsEqualIID(iid, IID_IWebBrowser2) || IsEqualIID(iid, IID_IWebBrowserApp) ||
               IsEqualIID(iid, IID_IWebBrowser) || IsEqualIID(iid, IID_IDispatch)) {
      // Leaves before AddRef with the pointer already null, so a refusal costs no reference.
      if (!isWebBrowser) return E_NOINTERFACE;
      *object = static_cast<IWebBrowser2*>(this);
    } else if (IsEqualIID(iid, IID_IOleObject)) {
      *object = static_cast<IOleObject*>(this);
    } else if (IsEqualIID(iid, IID_IPersistStreamInit)) {
      *object = static_cast<IPersistStreamInit*>(this);
    } else if (IsEqualIID(iid, IID_IOleInPlaceObject) || IsEqualIID(iid, IID_IOleWindow)) {
      *object = static_cast<IOleInPlaceObject*>(this);
    } else if (IsEqualIID(iid, IID_IOleInPlaceActiveObject)) {
      *object = static_cast<IOleInPlaceActiveObject*>(this);
    } else {
      return E_NOINTERFACE;
    }
    // The one place that counts for all the branches above; the caller owes one Release for each
    // successful query.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
  // Never deletes: the test owns the object, often past the pane's last Release, and reads the
  // records from it then.
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }

  // IWebBrowser2: the slots the pane uses.
  STDMETHODIMP put_Silent(VARIANT_BOOL value) override {
    silentSeen = true;
    // Kept in a field and not in the log, so the order of this call relative to the others is not
    // seen.
    silent = value;
    return S_OK;
  }
  STDMETHODIMP put_RegisterAsDropTarget(VARIANT_BOOL value) override {
    // VARIANT_TRUE is -1 and VARIANT_FALSE is 0, so the initial 1 cannot be mistaken for either.
    dropTarget = value;
    return S_OK;
  }
  STDMETHODIMP Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
    // A null BSTR is logged as text, since building a std::wstring from a null pointer is
    // undefined.
    calls.push_back(std::wstring(L"Navigate ") + (url != nullptr ? url : L"(null)"));
    return S_OK;
  }
  STDMETHODIMP get_Document(IDispatch** result) override {
    // Counted before the comparison: with documentAfterPolls at 2, calls 1 and 2 get none and call
    // 3 gets the document. At 0 the first call succeeds, and at -1 no call does.
    ++documentPolls;
    if (documentAfterPolls < 0 || documentPolls <= documentAfterPolls) {
      *result = nullptr;
      // S_FALSE passes SUCCEEDED, so a caller must look at the pointer as well as the result
      // before using the document.
      return S_FALSE;
    }
    // The caller gets a reference of its own and must release it; document.references above 1 at
    // the end shows one that was not returned.
    document.AddRef();
    *result = &document;
    return S_OK;
  }
  STDMETHODIMP get_ReadyState(READYSTATE* state) override {
    // As with the document, the call is counted first, so readyAfterPolls is exactly the number of
    // loading answers.
    ++readyPolls;
    *state = readyPolls > readyAfterPolls ? READYSTATE_COMPLETE : READYSTATE_LOADING;
    return S_OK;
  }
  STDMETHODIMP ExecWB(OLECMDID command, OLECMDEXECOPT option, VARIANT* in, VARIANT* out) override {
    // Both enums are logged as decimal numbers, the command first and then the option.
    calls.push_back(L"ExecWB " + std::to_wstring(command) + L" " + std::to_wstring(option));
    // A flat copy of the VARIANT: a number stays good, but a string or interface pointer in it
    // would be valid only as long as the caller keeps it.
    if (in != nullptr) zoomIn = *in;
    zoomOutWasNull = out == nullptr;
    return S_OK;
  }

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override {
    calls.push_back(site != nullptr ? L"SetClientSite site" : L"SetClientSite none");
    // The new site is counted before the old one is let go. In the other order, setting the same
    // site again could drop its last reference and free it before it is stored.
    if (site != nullptr) site->AddRef();
    if (clientSite != nullptr) clientSite->Release();
    // The reference is given back only by a later SetClientSite, so a host that does not pass null
    // while closing keeps one count too many on its site.
    clientSite = site;
    return S_OK;
  }
  STDMETHODIMP GetClientSite(IOleClientSite**) override { return E_NOTIMPL; }
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP Close(DWORD option) override {
    // The option is logged as its number, so OLECLOSE_NOSAVE reads "Close 1".
    calls.push_back(L"Close " + std::to_wstring(option));
    return S_OK;
  }
  STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND window, LPCRECT rect) override {
    // The standard verbs are negative, so in-place activation reads "DoVerb -5". The fake does not
    // call back into the site here: a real control would ask it for its window and context.
    calls.push_back(L"DoVerb " + std::to_wstring(verb));
    verbSite = site;
    verbWindow = window;
    // A null rectangle leaves verbRect as it was, at -1 on a first call.
    if (rect != nullptr) verbRect = *rect;
    return S_OK;
  }
  STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
  STDMETHODIMP Update() override { return E_NOTIMPL; }
  STDMETHODIMP IsUpToDate() override { return E_NOTIMPL; }
  STDMETHODIMP GetUserClassID(CLSID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  STDMETHODIMP GetMiscStatus(DWORD, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IPersistStreamInit
  STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  // The browser itself takes no stream; the text has to go through the document from get_Document,
  // whose Load keeps it.
  STDMETHODIMP Load(LPSTREAM) override { return E_NOTIMPL; }
  STDMETHODIMP Save(LPSTREAM, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP InitNew() override {
    calls.push_back(L"InitNew");
    return S_OK;
  }

  // IOleInPlaceObject
  STDMETHODIMP GetWindow(HWND*) override { return E_NOTIMPL; }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP InPlaceDeactivate() override {
    calls.push_back(L"InPlaceDeactivate");
    return S_OK;
  }
  STDMETHODIMP UIDeactivate() override {
    calls.push_back(L"UIDeactivate");
    return S_OK;
  }
  STDMETHODIMP SetObjectRects(LPCRECT, LPCRECT) override { return E_NOTIMPL; }
  STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

  // IOleInPlaceActiveObject (GetWindow and ContextSensitiveHelp are shared above)
  STDMETHODIMP TranslateAccelerator(LPMSG message) override {
    // Only the message number is kept, so the key in wParam is not seen. The message must not be
    // null.
    accelerators.push_back(message->message);
    return acceleratorResult;
  }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
};

// Hands out one test-owned FakeBrowser for the control's class while alive,
// as a server of the given kind (in process unless told otherwise).
class FakeBrowserRegistration final : public IClassFactory {
 public:
  // COM must already be initialised on this thread, otherwise the registration fails and
  // registered stays false. REGCLS_MULTIPLEUSE lets one registration serve any number of
  // creations, and serverKind must match the context the pane creates the control with.
  explicit FakeBrowserRegistration(FakeBrowser& fake, DWORD serverKind = CLSCTX_INPROC_SERVER) : browser(fake) {
    registered = SUCCEEDED(CoRegisterClassObject(CLSID_WebBrowser, static_cast<IClassFactory*>(this), serverKind,
                                                 REGCLS_MULTIPLEUSE, &cookie));
  }
  ~FakeBrowserRegistration() {
    // COM holds a pointer to this object, so it must be withdrawn before the object goes, and
    // while COM is still initialised. The cookie means something only after a successful
    // registration.
    if (registered) CoRevokeClassObject(cookie);
  }
  // A copy would revoke the same cookie a second time, and COM knows only the first object's
  // address.
  FakeBrowserRegistration(const FakeBrowserRegistration&) = delete;
  FakeBrowserRegistration& operator=(const FakeBrowserRegistration&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      // No AddRef is needed here, since the counts below are constants.
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the test's stack: the count only has to look plausible.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  // Never 0, so no caller takes the factory for freed while it is still on the stack.
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    *object = nullptr;
    // An outer object would need a separate inner IUnknown, which the fake does not have.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // Every creation returns the same browser, with its log and counters running on. The query
    // adds the caller's reference, and its E_NOINTERFACE becomes the result of the creation when
    // isWebBrowser is off.
    return browser.QueryInterface(iid, object);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

  // Not owned: the browser must outlive both this registration and whatever was created through
  // it.
  FakeBrowser& browser;
  // Worth asserting in a test first: when it is false, creating the class does not reach the fake.
  bool registered = false;
  DWORD cookie = 0;
};

#pragma GCC diagnostic pop
