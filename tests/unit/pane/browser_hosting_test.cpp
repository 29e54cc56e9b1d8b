// The hosting of the browser control, seen from a stand-in control that the
// pane creates through COM like the real one: the order of the calls, the
// document bytes it receives, the zoom above 96 DPI, the plain-text fallback
// when the document comes too late or refuses to load, and a release that
// leaves no reference behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <mshtmdid.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fake_browser.h"
#include "ui/pane/browser_document.h"
#include "ui/pane/host_site.h"
#include "ui/pane/text_to_html.h"
#include "ui/ui_state.h"
#include "pane_dialog.h"
#include "resources/resource_ids.h"

namespace {

const CallLog kHostingCalls = {
    L"SetClientSite site", L"InitNew",
    L"DoVerb -5",  // in-place activate
    L"DoVerb -1",  // show
    L"DoVerb -4",  // UI activate
    L"Navigate about:blank", L"document.InitNew", L"document.Load",
};
// Deactivated while it still has its site and window, then closed.
const CallLog kReleaseCalls = {L"UIDeactivate", L"InPlaceDeactivate", L"Close 1", L"SetClientSite none"};

CallLog Concat(CallLog a, const CallLog& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The bytes the control should read for a text: mark, UTF-8, then zeros.
std::string ExpectedUtf8(const wchar_t* text) {
  wchar_t* document = BuildHtmlDocument(text);
  int size = WideCharToMultiByte(CP_UTF8, 0, document, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, document, -1, utf8.data(), size, nullptr, nullptr);
  std::free(document);
  utf8.pop_back();  // the terminator is one of the zeros
  return "\xEF\xBB\xBF" + utf8;
}

TEST(BrowserHosting, EmbedsNavigatesLoadsAndReleasesInOrder) {
  FakeBrowser fake;
  fake.documentAfterPolls = 3;  // the document appears while the pane pumps
  FakeBrowserRegistration registration(fake);
  ASSERT_TRUE(registration.registered);
  {
    PaneDialog d(L"STARTDLG", IDC_START_TEXT);
    const wchar_t* text = L"Benvenuto\r\n\r\nin  Ostrel \u00e8";
    d.Show(text);

    EXPECT_EQ(fake.calls, kHostingCalls);
    ASSERT_NE(d.pane.browser.Get(), nullptr);
    ASSERT_NE(d.pane.site.Get(), nullptr);
    // Not a browser: silent, no drop target, and the download control the
    // control asks its site for forbids scripts, plug-ins, frames and refreshes.
    EXPECT_TRUE(fake.silentSeen);
    EXPECT_EQ(fake.silent, VARIANT_TRUE);
    EXPECT_EQ(fake.dropTarget, VARIANT_FALSE);
    IDispatch* ambient = nullptr;
    ASSERT_EQ(fake.clientSite->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)), S_OK);
    VARIANT control;
    VariantInit(&control);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &control,
                              nullptr, nullptr),
              S_OK);
    ambient->Release();
    EXPECT_EQ(control.vt, VT_I4);
    const LONG forbidden = DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS |
                           DLCTL_NO_FRAMEDOWNLOAD | DLCTL_NO_CLIENTPULL | DLCTL_NO_BEHAVIORS |
                           DLCTL_FORCEOFFLINE | DLCTL_SILENT;
    EXPECT_EQ(control.lVal & forbidden, forbidden);
    EXPECT_EQ(fake.verbWindow, d.pane.window);
    EXPECT_EQ(fake.verbSite, static_cast<IOleClientSite*>(d.pane.site.Get()));
    EXPECT_EQ(fake.clientSite, static_cast<IOleClientSite*>(d.pane.site.Get()));
    RECT zero = {0, 0, 0, 0};
    EXPECT_TRUE(EqualRect(&fake.verbRect, &zero));

    // The whole stream, zeros after the text included.
    const std::string expected = ExpectedUtf8(text);
    ASSERT_GE(fake.document.loaded.size(), expected.size());
    EXPECT_EQ(fake.document.loaded.substr(0, expected.size()), expected);
    EXPECT_EQ(fake.document.loaded.find_first_not_of('\0', expected.size()), std::string::npos);

    // The pane shows; the placeholder stays hidden and empty underneath.
    EXPECT_TRUE(IsWindowVisible(d.pane.window));
    EXPECT_FALSE(IsWindowVisible(d.placeholder));
    EXPECT_EQ(d.PlaceholderText(), L"");
    RECT area = d.PlaceholderArea();
    RECT paneRect;
    GetWindowRect(d.pane.window, &paneRect);
    MapWindowPoints(HWND_DESKTOP, d.dialog, reinterpret_cast<POINT*>(&paneRect), 2);
    EXPECT_EQ(paneRect.left, area.left + 1);
    EXPECT_EQ(paneRect.right, area.right - 1);

    d.pane.ReleaseBrowser();
    EXPECT_EQ(fake.calls, Concat(kHostingCalls, kReleaseCalls));
    EXPECT_EQ(d.pane.browser.Get(), nullptr);
    EXPECT_EQ(d.pane.site.Get(), nullptr);
  }
  // Only the test's own references are left.
  EXPECT_EQ(fake.references, 1);
  EXPECT_EQ(fake.document.references, 1);
  EXPECT_EQ(fake.clientSite, nullptr);
}

// Two plain Text lines of a script reach the pane joined by "<br>": the
// browser must get that break as a tag, while the rest of the plain text
// stays text.
TEST(BrowserHosting, BreakBetweenPlainTextPiecesReachesTheBrowserAsATag) {
  FakeBrowser fake;
  FakeBrowserRegistration registration(fake);
  ASSERT_TRUE(registration.registered);
  {
    PaneDialog d(L"STARTDLG", IDC_START_TEXT);
    d.Show(L"Prima <b>riga<br>seconda riga");
    const std::string& loaded = fake.document.loaded;
    EXPECT_NE(loaded.find("Prima &lt;b>riga<br>seconda riga</html>"), std::string::npos) << loaded.c_str();
    EXPECT_EQ(loaded.find("&lt;br>"), std::string::npos) << loaded.c_str();
    d.pane.ReleaseBrowser();
  }
}

TEST(BrowserHosting, ShowingAgainLetsGoOfTheFirstControl) {
  FakeBrowser fake;
  FakeBrowserRegistration registration(fake);
  ASSERT_TRUE(registration.registered);
  {
    PaneDialog d(L"STARTDLG", IDC_START_TEXT);
    d.Show(L"primo");
    d.Show(L"secondo");
    // The first control was closed before the second was embedded.
    EXPECT_EQ(fake.calls, Concat(Concat(kHostingCalls, kReleaseCalls), kHostingCalls));
    EXPECT_EQ(fake.verbWindow, d.pane.window);
    d.pane.ReleaseBrowser();
  }
  EXPECT_EQ(fake.references, 1);
  EXPECT_EQ(fake.clientSite, nullptr);
}

// The control is asked for by its class and in this process only: a
// server in another process would read the text and the user's clicks.
struct ControlRequest {
  CLSID classId;
  DWORD serverKinds;
  int count;
};
ControlRequest controlRequest;

HRESULT STDAPICALLTYPE RecordControlRequest(REFCLSID classId, LPUNKNOWN outer, DWORD serverKinds, REFIID iid,
                                            LPVOID* object) {
  controlRequest = {classId, serverKinds, controlRequest.count + 1};
  return CoCreateInstance(classId, outer, serverKinds, iid, object);
}

TEST(BrowserHosting, AsksForTheBrowserClassInThisProcessOnly) {
  FakeBrowser fake;
  FakeBrowserRegistration registration(fake);
  ASSERT_TRUE(registration.registered);
  auto* previous = createPaneControl;
  createPaneControl = RecordControlRequest;
  controlRequest = {};
  {
    PaneDialog d(L"STARTDLG", IDC_START_TEXT);
    d.Show(L"testo");
    d.pane.ReleaseBrowser();
  }
  createPaneControl = previous;
  EXPECT_EQ(controlRequest.count, 1);
  EXPECT_TRUE(IsEqualCLSID(controlRequest.classId, CLSID_WebBrowser));
  EXPECT_EQ(controlRequest.serverKinds, static_cast<DWORD>(CLSCTX_INPROC_SERVER));
}

// A click in the pane is what lets the page's next navigation open a web
// link outside; a click anywhere else in the dialog is not.
TEST(BrowserHosting, OnlyInputInsideThePaneCountsAsTheUsers) {
  FakeBrowser fake;
  FakeBrowserRegistration registration(fake);
  ASSERT_TRUE(registration.registered);
  PaneDialog d(L"STARTDLG", IDC_START_TEXT);
  d.Show(L"testo");
  ASSERT_NE(d.pane.site.Get(), nullptr);
  HWND inside = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, d.pane.window, nullptr, nullptr, nullptr);
  struct Case {
    const char* what;
    HWND window;
    UINT message;
    WPARAM wParam;
    bool counts;
  };
  const Case cases[] = {
      {"a click on the page", inside, WM_LBUTTONUP, 0, true},
      {"a middle click on the page", inside, WM_MBUTTONUP, 0, true},
      {"Enter on the page", inside, WM_KEYDOWN, VK_RETURN, true},
      {"a click on the pane window", d.pane.window, WM_LBUTTONUP, 0, true},
      {"a press not yet released", inside, WM_LBUTTONDOWN, 0, false},
      {"another key on the page", inside, WM_KEYDOWN, VK_TAB, false},
      {"a click elsewhere in the dialog", d.dialog, WM_LBUTTONUP, 0, false},
      {"a pointer passing over the page", inside, WM_MOUSEMOVE, 0, false},
  };
  HtmlPane* previous = uiState.startPane;
  uiState.startPane = &d.pane;
  for (const Case& c : cases) {
    d.pane.site->userActivated = false;
    MSG message = {c.window, c.message, c.wParam, 0, GetTickCount(), {0, 0}};
    PaneTranslateAccelerator(&message);
    EXPECT_EQ(d.pane.site->userActivated, c.counts) << c.what;
  }
  uiState.startPane = previous;
  DestroyWindow(inside);
  d.pane.ReleaseBrowser();
}

struct ZoomCase {
  int dpiPercent;
  bool loads;   // the document takes the text
  bool zoomed;
};

TEST(BrowserHosting, ZoomsAboveNinetySixDpiOnceLoaded) {
  // At the screen's own scale; after a failed load nothing is waited for.
  const ZoomCase cases[] = {{100, true, false}, {125, true, true}, {150, true, true}, {175, true, true},
                            {150, false, false}};
  for (const auto& c : cases) {
    FakeBrowser fake;
    fake.readyAfterPolls = 2;
    if (!c.loads) fake.document.loadResult = E_FAIL;
    FakeBrowserRegistration registration(fake);
    ASSERT_TRUE(registration.registered);
    PaneDialog d(L"STARTDLG", IDC_START_TEXT);
    d.pane.dpiPercent = c.dpiPercent;
    d.Show(L"testo");

    CallLog expected = kHostingCalls;
    if (c.zoomed) expected.push_back(L"ExecWB 63 2");  // optical zoom, without prompting
    EXPECT_EQ(fake.calls, expected) << c.dpiPercent;
    if (c.zoomed) {
      EXPECT_EQ(fake.readyPolls, 3) << "zoom set before the page was complete";
      EXPECT_EQ(fake.zoomIn.vt, VT_I4);
      EXPECT_EQ(fake.zoomIn.lVal, c.dpiPercent);
      EXPECT_TRUE(fake.zoomOutWasNull);
    }
    if (!c.loads) {
      EXPECT_EQ(fake.readyPolls, 0) << "no wait for a page that never came";
    }
    d.pane.ReleaseBrowser();
  }
}

// A window that notes, for each message it handles, whether that message
// was still waiting in the queue at the time.
class QueueWitness {
 public:
  static constexpr UINT kMessage = WM_APP + 7;
  QueueWitness() {
    window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&QueueWitness::Proc)));
  }
  ~QueueWitness() { DestroyWindow(window); }
  QueueWitness(const QueueWitness&) = delete;
  QueueWitness& operator=(const QueueWitness&) = delete;

  HWND window = nullptr;
  int handled = 0;
  bool handledWhileQueued = false;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<QueueWitness*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == kMessage && self != nullptr) {
      MSG queued;
      self->handled++;
      self->handledWhileQueued |= PeekMessageW(&queued, hwnd, kMessage, kMessage, PM_NOREMOVE) != FALSE;
      return 0;
    }
    return CallWindowProcW(self != nullptr ? self->previous : DefWindowProcW, hwnd, message, wParam, lParam);
  }
  WNDPROC previous = nullptr;
};

TEST(BrowserHosting, ZoomWaitTakesEachMessageOutBeforeHandlingIt) {
  // Handled while still queued, a message that its handler consumes (a paint
  // message validates its window) would leave the following fetch waiting
  // for some unrelated message: the wait would stall.
  FakeBrowser fake;
  fake.readyAfterPolls = 3;
  FakeBrowserRegistration registration(fake);
  ASSERT_TRUE(registration.registered);
  QueueWitness witness;
  PaneDialog d(L"STARTDLG", IDC_START_TEXT);
  d.pane.dpiPercent = 125;
  ASSERT_TRUE(PostMessageW(witness.window, QueueWitness::kMessage, 0, 0));
  d.Show(L"testo");
  EXPECT_EQ(witness.handled, 1);
  EXPECT_FALSE(witness.handledWhileQueued);
  EXPECT_EQ(fake.calls.back(), L"ExecWB 63 2");
  d.pane.ReleaseBrowser();
}

struct FallbackCase {
  const char* name;
  int documentAfterPolls;
  HRESULT loadResult;
  bool webBrowser;
  CallLog calls;
  bool paneMovedAway;  // moved to 0,0 with no size (rather than left hidden)
};

TEST(BrowserHosting, FallsBackToPlainTextWhenTheDocumentCannotBeLoaded) {
  const CallLog untilNavigate(kHostingCalls.begin(), kHostingCalls.begin() + 6);
  const CallLog untilVerbs(kHostingCalls.begin(), kHostingCalls.begin() + 5);
  const FallbackCase cases[] = {
      {"no document within the wait", -1, S_OK, true, untilNavigate, true},
      {"document refuses the stream", 0, E_FAIL, true, kHostingCalls, true},
      {"control is no web browser", 0, S_OK, false, untilVerbs, false},
  };
  for (const auto& c : cases) {
    FakeBrowser fake;
    fake.documentAfterPolls = c.documentAfterPolls;
    fake.document.loadResult = c.loadResult;
    fake.isWebBrowser = c.webBrowser;
    FakeBrowserRegistration registration(fake);
    ASSERT_TRUE(registration.registered);
    {
      PaneDialog d(L"STARTDLG", IDC_START_TEXT);
      d.Show(L"<p>uno</p>due &amp; tre");
      EXPECT_EQ(fake.calls, c.calls) << c.name;
      EXPECT_EQ(d.PlaceholderText(), L"uno\r\n\r\ndue tre") << c.name;
      EXPECT_TRUE(IsWindowVisible(d.placeholder)) << c.name;
      ASSERT_NE(d.pane.window, nullptr) << c.name;
      RECT paneRect;
      GetWindowRect(d.pane.window, &paneRect);
      MapWindowPoints(HWND_DESKTOP, d.dialog, reinterpret_cast<POINT*>(&paneRect), 2);
      if (c.paneMovedAway) {
        EXPECT_EQ(paneRect.left, 0) << c.name;
        EXPECT_EQ(paneRect.top, 0) << c.name;
        EXPECT_TRUE(IsRectEmpty(&paneRect)) << c.name;
      } else {
        EXPECT_FALSE(IsWindowVisible(d.pane.window)) << c.name;
        EXPECT_FALSE(IsRectEmpty(&paneRect)) << c.name;
      }
      d.pane.ReleaseBrowser();
      EXPECT_EQ(std::vector<std::wstring>(fake.calls.end() - 4, fake.calls.end()), kReleaseCalls) << c.name;
    }
    EXPECT_EQ(fake.references, 1) << c.name;
    EXPECT_EQ(fake.clientSite, nullptr) << c.name;
  }
}

}  // namespace
