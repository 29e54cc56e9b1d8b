// Loading a pane's text into its browser control, the waits for the control,
// and the plain-text fallback in the placeholder.
#pragma once
#include <windows.h>
#include <objidl.h>

struct IWebBrowser2;
class HtmlPane;

// A stream over a zero-filled global block of 6 x length + 9 bytes: the
// UTF-8 byte-order mark and the document in UTF-8, then zeros to the end of
// the block (or a zero first byte, an empty document, when the conversion
// fails). Without memory for the block the stream is empty. Null when no
// stream can be made. The caller releases it.
IStream* CreateDocumentStream(const wchar_t* document);

// Builds the document of the text and loads it through WaitForDocument. Does
// nothing without a browser or without memory for the document.
void LoadTextIntoBrowser(HtmlPane& pane, const wchar_t* text);

// Waits up to 2000 ms for the control's document (asleep until a message
// comes, letting messages run, asking again every 50 ms), then loads the
// stream into it. On failure moves the pane window out of sight and
// shows the text as plain text in the placeholder. True when loaded.
bool WaitForDocument(HtmlPane& pane, IWebBrowser2* browser, IStream* stream);

// Waits up to 10000 ms in the same way for the control to finish loading,
// then sets the zoom (100 x DPI / 96, for screens above 96 DPI).
void WaitForReadyAndZoom(IWebBrowser2* browser, int zoomPercent);
// Sets the page's optical zoom now, without waiting.
void ZoomBrowser(IWebBrowser2* browser, int zoomPercent);

// Shows the pane's text, stripped of markup, in its placeholder; with
// shrinkPaneWindow the pane window is first moved to 0,0 with size 0 x 0
// and stops being a tab stop.
// False when there is no placeholder or text, or no memory for the plain
// text: then nothing changes.
bool ShowPlainTextInPlaceholder(const HtmlPane& pane, bool shrinkPaneWindow);
