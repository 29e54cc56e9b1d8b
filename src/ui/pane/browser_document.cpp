// Putting a text into the browser control. The control only learns of a
// document after it has navigated somewhere, so the pane navigates to a blank
// page and then waits, pumping the thread's messages, for the document object
// to appear; the text goes in through the document's IPersistStreamInit as
// UTF-8 with a byte-order mark, which tells the engine the encoding before it
// reads the meta tag. When no document turns up in time, the placeholder
// shows the text as plain text and the pane window shrinks to nothing.
#include "ui/pane/browser_document.h"

#include <windows.h>
#include <docobj.h>
#include <exdisp.h>
#include <ocidl.h>
#include <oleauto.h>

#include <climits>
#include <cstdlib>
#include <cwchar>

#include "ui/pane/html_pane.h"
#include "ui/pane/locale_tag_compare.h"
#include "ui/pane/text_to_html.h"
#include "platform/win_handles.h"
#include "ui/reporting.h"

namespace {

constexpr DWORD kDocumentWaitMs = 2000;
constexpr DWORD kReadyWaitMs = 10000;
constexpr DWORD kPollMs = 50;          // how often the control is asked again
constexpr int kMessagesPerWake = 64;   // a window that never validates cannot hold the wait

// Sleeps until a message arrives or the poll interval ends, then lets the
// messages that are there run: the wait for the control costs no processor.
void WaitAndPump(DWORD start, DWORD limit) {
  const DWORD spent = GetTickCount() - start;
  const DWORD left = spent < limit ? limit - spent : 0;
  MsgWaitForMultipleObjectsEx(0, nullptr, left < kPollMs ? left : kPollMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  for (int i = 0; i < kMessagesPerWake; ++i) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) break;
    PumpOneMessage();
  }
}

// UTF-8 needs at most 3 bytes per UTF-16 unit (a surrogate pair: 4 for 2);
// 6 per character leaves the block with zeros after the text in any case.
constexpr size_t kBytesPerChar = 6;
constexpr size_t kMarkBytes = 3;
constexpr unsigned char kUtf8Mark[kMarkBytes] = {0xEF, 0xBB, 0xBF};

}  // namespace

IStream* CreateDocumentStream(const wchar_t* document) {
  size_t length = std::wcslen(document);
  HGLOBAL block = nullptr;
  if (length <= (SIZE_MAX - kMarkBytes - kBytesPerChar) / kBytesPerChar) {
    block = GlobalAlloc(GMEM_ZEROINIT, kBytesPerChar * length + kMarkBytes + kBytesPerChar);
  }
  if (block != nullptr) {
    // A fixed block: the handle is the address.
    auto* bytes = static_cast<unsigned char*>(block);
    size_t room = kBytesPerChar * length + kBytesPerChar;
    int written = 0;
    if (room <= INT_MAX) {
      written = WideCharToMultiByte(CP_UTF8, 0, document, -1, reinterpret_cast<char*>(bytes + kMarkBytes),
                                    static_cast<int>(room), nullptr, nullptr);
    }
    if (written > 0) {
      for (size_t i = 0; i < kMarkBytes; ++i) bytes[i] = kUtf8Mark[i];
    } else {
      bytes[0] = 0;  // an empty document
    }
  }
  // With no block the call makes an empty stream of its own.
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    if (block != nullptr) GlobalFree(block);
    return nullptr;
  }
  return stream;
}

void LoadTextIntoBrowser(HtmlPane& pane, const wchar_t* text) {
  if (!pane.browser) return;
  wchar_t* document = BuildHtmlDocument(text, LocaleTagEquals);
  if (document == nullptr) return;  // the control keeps its empty page
  ComPtr<IStream> stream(CreateDocumentStream(document));
  std::free(document);
  pane.documentLoaded = stream && WaitForDocument(pane, pane.browser.Get(), stream.Get());
}

bool WaitForDocument(HtmlPane& pane, IWebBrowser2* browser, IStream* stream) {
  ComPtr<IDispatch> document;
  DWORD start = GetTickCount();
  // Unsigned difference: correct across the 49-day wrap of the tick count.
  while ((FAILED(browser->get_Document(document.Put())) || !document) &&
         GetTickCount() - start <= kDocumentWaitMs) {
    WaitAndPump(start, kDocumentWaitMs);
  }

  bool loaded = false;
  if (SUCCEEDED(browser->get_Document(document.Put())) && document) {
    ComPtr<IPersistStreamInit> persist;
    loaded = SUCCEEDED(document.As(persist)) && SUCCEEDED(persist->InitNew()) &&
             SUCCEEDED(persist->Load(stream));
  }
  if (loaded) return true;

  // The pane window stays (the browser is still in it) but takes no room, so
  // the placeholder with the plain text is what the user sees.
  ShowPlainTextInPlaceholder(pane, true);
  return false;
}

void WaitForReadyAndZoom(IWebBrowser2* browser, int zoomPercent) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start <= kReadyWaitMs) {
    READYSTATE state = READYSTATE_UNINITIALIZED;
    if (SUCCEEDED(browser->get_ReadyState(&state)) && state == READYSTATE_COMPLETE) break;
    // Messages are taken out of the queue before they are dispatched: a
    // paint message dispatched first and then fetched would be gone by then,
    // and the fetch would block until some other message arrived.
    WaitAndPump(start, kReadyWaitMs);
  }
  ZoomBrowser(browser, zoomPercent);
}

void ZoomBrowser(IWebBrowser2* browser, int zoomPercent) {
  VARIANT zoom;
  VariantInit(&zoom);
  zoom.vt = VT_I4;
  zoom.lVal = zoomPercent;
  browser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &zoom, nullptr);
}

bool ShowPlainTextInPlaceholder(const HtmlPane& pane, bool shrinkPaneWindow) {
  if (pane.placeholder == nullptr || pane.text == nullptr) return false;
  wchar_t* plain = HtmlToPlainText(pane.text, LocaleTagEquals);
  if (plain == nullptr) return false;
  if (shrinkPaneWindow) {
    SetWindowPos(pane.window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOOWNERZORDER | SWP_NOZORDER);
    // A window of no size must not take the focus: the placeholder, a tab
    // stop of its own, is what the keyboard reaches now.
    SetWindowLongW(pane.window, GWL_STYLE, GetWindowLongW(pane.window, GWL_STYLE) & ~WS_TABSTOP);
  }
  ShowWindow(pane.placeholder, SW_SHOW);
  SetWindowTextW(pane.placeholder, plain);
  std::free(plain);
  return true;
}
