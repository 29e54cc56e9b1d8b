// The text pane. This build shows the text in the placeholder control as plain
// text; the browser-hosted view lays its own window over the placeholder.
#include "pane/html_pane.h"

void HtmlPane::ShowText(HMODULE moduleHandle, HWND placeholderControl, const wchar_t* shownText) {
  module = moduleHandle;
  placeholder = placeholderControl;
  text = shownText;
  if (placeholder != nullptr && text != nullptr) SetWindowTextW(placeholder, text);
}

void HtmlPane::CloseWindow() {
  if (window != nullptr) DestroyWindow(window);
  window = nullptr;
}

void HtmlPane::ReleaseBrowser() {
  browser = nullptr;
  site = nullptr;
}
