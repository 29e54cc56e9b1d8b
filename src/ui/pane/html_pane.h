// The text pane of the start and licence dialogs: a child window laid over a
// placeholder control that hosts the system's web browser control and shows
// a long text in it as an HTML document. Without a usable browser the text
// is stripped to plain text and shown in the placeholder itself.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>

#include "platform/win_handles.h"

struct IWebBrowser2;
class HtmlHostSite;

// How the pane makes its browser control: CoCreateInstance; tests watch
// what it is asked for.
extern decltype(&CoCreateInstance) createPaneControl;

// The window class of pane windows.
inline constexpr wchar_t kHtmlPaneClass[] = L"ZeltHtmlClassName";

class HtmlPane {
 public:
  HMODULE module = nullptr;
  HWND window = nullptr;       // the pane window, or none
  HWND placeholder = nullptr;  // the dialog control whose place the pane takes
  ComPtr<HtmlHostSite> site;
  ComPtr<IWebBrowser2> browser;
  // The browser's events reach the site through this connection, if made.
  ComPtr<IConnectionPoint> events;
  unsigned long eventsCookie = 0;
  const wchar_t* text = nullptr;  // not owned; set only while ShowText runs
  int dpiPercent = 0;             // 100 x horizontal DPI / 96
  bool documentLoaded = false;    // the browser took the text (else the placeholder shows it)
  bool inPlaceActive = false;     // the control was activated in place and not deactivated since

  // Out of line, where the site and the browser are whole types.
  HtmlPane();
  // The pane window tells its pane when it dies; a window that outlives its
  // pane is detached first, so that it has no pane to tell.
  ~HtmlPane();
  HtmlPane(const HtmlPane&) = delete;
  HtmlPane& operator=(const HtmlPane&) = delete;

  // Hides the placeholder, lays the pane window over it (one pixel in from
  // the left, two narrower) and shows the text there, or as plain text in
  // the placeholder when the browser cannot show it. The caller keeps
  // ownership of the text and may free it on return.
  void ShowText(HMODULE moduleHandle, HWND placeholderControl, const wchar_t* shownText);
  // Deactivates the browser in place and then destroys the pane window, if
  // any, uncovering the placeholder's place. The control keeps no window of
  // the dead pane window's afterwards.
  void CloseWindow();
  // Releases the browser control and its site (at the end of the run); a
  // control still active in place is deactivated first.
  void ReleaseBrowser();
  // Lays the shown pane window over the placeholder again, after the dialog
  // moved or resized its controls. A pane moved out of sight stays there.
  void FollowPlaceholder();
  // The page's zoom for a window at this DPI (100 x dpi / 96 percent), set at
  // once when a page is shown and used by the next ShowText.
  void SetDpi(int dpi);
  // Offers a keyboard message to the browser while the focus is inside the
  // pane window; true when the browser took it as its accelerator.
  bool OfferKeyboardMessage(MSG* message);
  // Watches the input on its way to the pane's windows: a left or middle
  // click or Enter there lets the page's next navigation, if it comes at
  // once, open a web link in the user's browser. Nothing else does.
  void NoteUserInput(const MSG* message);
};

// For the message loops of the dialogs that show a pane: notes a click or
// Enter in a pane (NoteUserInput) and offers a keyboard message
// (WM_KEYFIRST..WM_KEYLAST, WM_SYSKEY*) to the browser of the start or
// licence pane when the keyboard focus is in that pane's window, before
// IsDialogMessageW would take Tab, the arrows and Enter for the dialog. True
// when the browser handled the message: then the loop neither passes it to
// IsDialogMessageW nor translates or dispatches it. False for every other
// message, without a pane, a browser or the focus in the pane.
bool PaneTranslateAccelerator(MSG* message);
