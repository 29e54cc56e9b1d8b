// The text pane of the start and licence dialogs: a child window laid over a
// placeholder control, showing a long text. The placeholder itself shows the
// text as plain text when no richer view is available.
#pragma once
#include <windows.h>

struct IWebBrowser2;
class HtmlHostSite;

class HtmlPane {
 public:
  HMODULE module = nullptr;
  HWND window = nullptr;       // the pane window, or none
  HWND placeholder = nullptr;  // the dialog control whose place the pane takes
  HtmlHostSite* site = nullptr;
  IWebBrowser2* browser = nullptr;
  const wchar_t* text = nullptr;  // not owned
  int dpiPercent = 0;             // 100 x horizontal DPI / 96

  // Shows text over (or, as plain text, in) the placeholder control.
  void ShowText(HMODULE moduleHandle, HWND placeholderControl, const wchar_t* shownText);
  // Destroys the pane window, if any.
  void CloseWindow();
  // Releases the browser control and its site.
  void ReleaseBrowser();
};
