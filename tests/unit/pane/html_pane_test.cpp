// The pane in the program's own dialogs. This Wine has no HTML engine, so the
// browser control never yields a document and what shows is the fallback:
// the placeholder control with the text stripped of markup. The pane window
// is still made, over the placeholder, and the message log takes its place
// at the first line.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <richedit.h>

#include <cstring>
#include <new>
#include <string>

#include "ui/pane/html_pane.h"
#include "pane_dialog.h"
#include "resources/resource_ids.h"
#include "app/sfx_state.h"
#include "ui/reporting.h"

namespace {

// Records where pane windows are created, whatever happens to them later.
class CreationWatch {
 public:
  CreationWatch() {
    current = this;
    hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
  }
  ~CreationWatch() {
    UnhookWindowsHookEx(hook);
    current = nullptr;
  }
  CreationWatch(const CreationWatch&) = delete;
  CreationWatch& operator=(const CreationWatch&) = delete;

  int created = 0;
  CREATESTRUCTW last = {};
  HWND hiddenCheck = nullptr;             // a window whose visibility to note
  bool checkedWasVisible = true;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && current != nullptr) {
      wchar_t name[64] = {};
      GetClassNameW(reinterpret_cast<HWND>(wParam), name, 64);
      if (std::wstring(name) == kHtmlPaneClass) {
        current->created++;
        current->last = *reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        current->checkedWasVisible = IsWindowVisible(current->hiddenCheck) != FALSE;
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static inline CreationWatch* current = nullptr;
  HHOOK hook = nullptr;
};

struct FallbackCase {
  const wchar_t* dialog;
  int placeholder;
  const wchar_t* text;
  const wchar_t* shown;
};

TEST(HtmlPane, WithoutAnEngineTheTextShowsPlainInThePlaceholder) {
  const FallbackCase cases[] = {
      {L"STARTDLG", IDC_START_TEXT, L"<p>Benvenuto in <b>Ostrel</b></p>Premi &quot;Installa&quot;.",
       L"Benvenuto in Ostrel\r\n\r\nPremi Installa."},
      {L"STARTDLG", IDC_START_TEXT, L"uno  due\r\ntre", L"uno due\r\ntre"},
      {L"LICENSEDLG", IDC_LICENCE_TEXT, L"Licenza<br>d'uso</b>", L"Licenza\r\nd'uso"},
      // Two plain Text lines of a script, as the script joins them.
      {L"STARTDLG", IDC_START_TEXT, L"Prima riga<br>seconda riga", L"Prima riga\r\nseconda riga"},
  };
  for (const auto& c : cases) {
    PaneDialog d(c.dialog, c.placeholder);
    ASSERT_NE(d.placeholder, nullptr) << c.dialog;
    std::wstring text = c.text;  // the caller's copy, freed right after
    d.Show(text.data());
    text.assign(text.size(), L'#');

    EXPECT_EQ(d.PlaceholderText(), c.shown) << c.text;
    EXPECT_TRUE(IsWindowVisible(d.placeholder)) << c.text;
    // The pane window exists as a child of the dialog but shows nothing.
    ASSERT_NE(d.pane.window, nullptr);
    EXPECT_EQ(GetParent(d.pane.window), d.dialog);
    RECT paneRect;
    GetWindowRect(d.pane.window, &paneRect);
    EXPECT_TRUE(!IsWindowVisible(d.pane.window) || IsRectEmpty(&paneRect)) << c.text;
  }
}

TEST(HtmlPane, PaneWindowIsLaidOverThePlaceholder) {
  PaneDialog d(L"STARTDLG", IDC_START_TEXT);
  CreationWatch watch;
  watch.hiddenCheck = d.placeholder;
  ASSERT_TRUE(IsWindowVisible(d.placeholder));
  d.Show(L"testo");
  ASSERT_EQ(watch.created, 1);
  EXPECT_FALSE(watch.checkedWasVisible) << "placeholder still shown under the pane";
  RECT area = d.PlaceholderArea();
  // One pixel to the right of the placeholder and two narrower: inside its
  // frame on both sides. Same top and height.
  EXPECT_EQ(watch.last.x, area.left + 1);
  EXPECT_EQ(watch.last.y, area.top);
  EXPECT_EQ(watch.last.cx, area.right - area.left - 2);
  EXPECT_EQ(watch.last.cy, area.bottom - area.top);
  EXPECT_EQ(watch.last.hwndParent, d.dialog);
  EXPECT_EQ(static_cast<DWORD>(watch.last.style), static_cast<DWORD>(WS_CHILD | WS_TABSTOP));
  EXPECT_EQ(watch.last.dwExStyle, 0u);

  wchar_t className[64] = {};
  GetClassNameW(d.pane.window, className, 64);
  EXPECT_STREQ(className, kHtmlPaneClass);
  RECT now;
  GetWindowRect(d.pane.window, &now);
  MapWindowPoints(HWND_DESKTOP, d.dialog, reinterpret_cast<POINT*>(&now), 2);
  if (d.pane.browser.Get() != nullptr) {
    // A control without a document: the pane was moved out of sight.
    EXPECT_TRUE(IsRectEmpty(&now));
    EXPECT_EQ(now.left, 0);
    EXPECT_EQ(now.top, 0);
  } else {
    EXPECT_EQ(now.left, area.left + 1);
    EXPECT_EQ(now.right, area.right - 1);
    EXPECT_FALSE(IsWindowVisible(d.pane.window));
  }
}

TEST(HtmlPane, ShowingAgainReplacesTheWindowAndReleaseEmptiesThePane) {
  PaneDialog d(L"STARTDLG", IDC_START_TEXT);
  d.Show(L"primo</b>");
  HWND first = d.pane.window;
  d.Show(L"secondo</b>");
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindow(d.pane.window));
  EXPECT_EQ(d.PlaceholderText(), L"secondo");
  EXPECT_EQ(d.pane.text, nullptr);  // the caller's text is not kept

  d.pane.ReleaseBrowser();
  EXPECT_EQ(d.pane.browser.Get(), nullptr);
  EXPECT_EQ(d.pane.site.Get(), nullptr);
  d.pane.ReleaseBrowser();  // twice is harmless

  // A window that died with its dialog leaves no handle behind.
  DestroyWindow(d.dialog);
  EXPECT_EQ(d.pane.window, nullptr);
  d.pane.CloseWindow();
}

TEST(HtmlPane, AWindowOutlivingItsPaneDoesNotWriteIntoIt) {
  PaneDialog d(L"STARTDLG", IDC_START_TEXT);
  alignas(HtmlPane) unsigned char storage[sizeof(HtmlPane)];
  auto* pane = new (storage) HtmlPane;
  pane->ShowText(GetModuleHandleW(nullptr), d.placeholder, L"testo");
  HWND window = pane->window;
  ASSERT_TRUE(IsWindow(window));
  pane->ReleaseBrowser();
  pane->~HtmlPane();

  // Freed memory that happens to look like a pane of this window.
  HWND pattern[sizeof(storage) / sizeof(HWND)];
  for (HWND& slot : pattern) slot = window;
  std::memcpy(storage, pattern, sizeof(pattern));
  DestroyWindow(window);
  EXPECT_EQ(std::memcmp(storage, pattern, sizeof(pattern)), 0);
}

TEST(HtmlPane, TheLogTakesOverAtTheFirstMessage) {
  PaneDialog d(L"STARTDLG", IDC_START_TEXT);
  uiState.progressWindow = d.dialog;
  uiState.startPane = &d.pane;
  uiState.logShown = false;
  d.Show(L"<p>Testo dello script</p>");
  HWND paneWindow = d.pane.window;
  ASSERT_TRUE(IsWindow(paneWindow));

  AppendLog(true, L"Impossibile creare a.txt");
  EXPECT_FALSE(IsWindow(paneWindow));
  EXPECT_EQ(d.pane.window, nullptr);
  EXPECT_TRUE(IsWindowVisible(d.placeholder));
  // The script text is gone: the log starts with the message.
  EXPECT_EQ(d.PlaceholderText().rfind(L"Errore: Impossibile creare a.txt", 0), 0u) << d.PlaceholderText();
  EXPECT_EQ(d.PlaceholderText().find(L"Testo"), std::wstring::npos);

  uiState.progressWindow = nullptr;
  uiState.startPane = nullptr;
  uiState.logShown = false;
}

}  // namespace
