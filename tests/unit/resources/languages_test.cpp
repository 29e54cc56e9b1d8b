// The built-in languages beside Italian. Each must have a text for every
// number the Italian table has, taking the same arguments in the same order
// (the program formats them with the Italian argument list), and each dialog
// must have the Italian dialog's controls, in the same order (the dialog code
// finds them by id and a message block finds the Italian text by place),
// with no text wider than its control.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <type_traits>

#include "dialog_template.h"
#include "expected_dialogs.h"
#include "formats/texts/message_block.h"
#include "resources/resource_ids.h"
#include "ui/localized_resources.h"

namespace {

constexpr LANGID kItalian = MAKELANGID(LANG_ITALIAN, SUBLANG_NEUTRAL);

struct Language {
  const char* code;
  LANGID id;
};
const Language kLanguages[] = {
    {"it", kItalian},
    {"en", MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL)},
    {"de", MAKELANGID(LANG_GERMAN, SUBLANG_NEUTRAL)},
    {"fr", MAKELANGID(LANG_FRENCH, SUBLANG_NEUTRAL)},
    {"es", MAKELANGID(LANG_SPANISH, SUBLANG_NEUTRAL)},
};

std::string Narrow(const std::wstring& text) {
  char out[1024];
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out, sizeof(out), nullptr, nullptr);
  return n > 0 ? std::string(out) : std::string("?");
}

std::wstring StringIn(unsigned number, LANGID language) {
  wchar_t buffer[512];  // the size LoadText uses
  const int length = LoadStringIn(GetModuleHandleW(nullptr), number, language, buffer, 512);
  return std::wstring(buffer, static_cast<size_t>(length));
}

TEST(Languages, EveryTextIsTranslatedWithTheSameArguments) {
  for (const Language& language : kLanguages) {
    if (language.id == kItalian) continue;
    SCOPED_TRACE(language.code);
    int translated = 0;
    for (unsigned number = 0; number < 4096; number++) {
      const std::wstring italian = StringIn(number, kItalian);
      const std::wstring text = StringIn(number, language.id);
      SCOPED_TRACE(number);
      if (italian.empty()) {
        EXPECT_EQ(text, L"");  // nothing the program would not ask Italian for
        continue;
      }
      ASSERT_FALSE(text.empty());
      EXPECT_LT(text.size(), 511u);  // LoadText's buffer would cut it
      EXPECT_TRUE(SameConversions(italian.c_str(), text.c_str())) << "conversions differ from the Italian text";
      translated += text != italian;
    }
    // A table copied from Italian and left so would pass everything above.
    EXPECT_GT(translated, 0);
  }
}

// The loader by number must walk the counted strings of a block exactly.
TEST(Languages, LoadsEachNumberOfABlock) {
  const struct {
    unsigned number;
    LANGID language;
    const wchar_t* text;
  } cases[] = {
      {IDS_SELECT_DEST_FOLDER, kItalian, L"Seleziona la cartella di destinazione"},  // first of its block
      {IDS_ERRORS_SEEN, MAKELANGID(LANG_GERMAN, SUBLANG_NEUTRAL),
       L"Beim Vorgang sind Fehler aufgetreten.\nEinzelheiten stehen in den Meldungen im Fenster"},
      {IDS_EXTRACT_BUTTON, MAKELANGID(LANG_FRENCH, SUBLANG_NEUTRAL), L"&Extraire"},
      {IDS_DESTINATION_TOO_LONG, MAKELANGID(LANG_SPANISH, SUBLANG_NEUTRAL),
       L"La carpeta de destino indicada con -d es demasiado larga: %d caracteres como m\u00e1ximo"},
      {IDS_SEEK_ERROR, MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL), L""},
      {IDS_MSG_1137, MAKELANGID(LANG_JAPANESE, SUBLANG_NEUTRAL), L""},  // a language the module lacks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(StringIn(c.number, c.language), c.text);
  }
  wchar_t small[6];
  EXPECT_EQ(LoadStringIn(GetModuleHandleW(nullptr), IDS_EXTRACT_BUTTON, kItalian, small, 6), 5);
  EXPECT_STREQ(small, L"&Estr");
}

TEST(Languages, DialogsHaveTheItalianControlsInOrder) {
  for (const ExpectedDialog& dialog : ExpectedDialogs()) {
    const auto italian = ReadDialogTemplate(dialog.name);
    ASSERT_TRUE(italian.has_value());
    for (const Language& language : kLanguages) {
      SCOPED_TRACE(std::string(language.code) + " " + Narrow(dialog.name));
      const auto got = ReadDialogTemplate(dialog.name, language.id);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->style, italian->style);
      EXPECT_GE(got->cx, italian->cx);
      EXPECT_EQ(got->cy, italian->cy);
      EXPECT_FALSE(got->caption.empty());
      ASSERT_EQ(got->controls.size(), italian->controls.size());
      for (size_t i = 0; i < got->controls.size(); i++) {
        const TemplateControl& a = got->controls[i];
        const TemplateControl& b = italian->controls[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.className, b.className);
        EXPECT_EQ(a.style, b.style);
        EXPECT_EQ(a.text.empty(), b.text.empty());
      }
    }
  }
}

INT_PTR CALLBACK PassiveDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

struct WindowDestroyer {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using WindowGuard = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct DcReleaser {
  HWND window;
  void operator()(HDC dc) const { ReleaseDC(window, dc); }
};

// The width a control's text needs in the control's own font, without the
// underlined-letter marks.
int TextWidth(HWND control, const std::wstring& text) {
  std::unique_ptr<std::remove_pointer_t<HDC>, DcReleaser> dc(GetDC(control), DcReleaser{control});
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc.get(), font);
  RECT r{0, 0, 0, 0};
  DrawTextW(dc.get(), text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc.get(), old);
  return r.right - r.left;
}

TEST(Languages, NoTextIsWiderThanItsControl) {
  LoadLibraryW(L"riched20.dll");
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  for (const ExpectedDialog& dialog : ExpectedDialogs()) {
    for (const Language& language : kLanguages) {
      SCOPED_TRACE(std::string(language.code) + " " + Narrow(dialog.name));
      size_t size = 0;
      const DLGTEMPLATE* data = DialogTemplateIn(GetModuleHandleW(nullptr), dialog.name, language.id, &size);
      ASSERT_NE(data, nullptr);
      WindowGuard window(CreateDialogIndirectParamW(GetModuleHandleW(nullptr), data, nullptr, PassiveDialogProc, 0));
      ASSERT_NE(window, nullptr) << "error " << GetLastError();
      for (HWND child = GetWindow(window.get(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[512];
        if (GetWindowTextW(child, text, 512) == 0) continue;
        wchar_t className[32];
        GetClassNameW(child, className, 32);
        RECT client;
        GetClientRect(child, &client);
        // A push button draws its text inside a frame and a focus rectangle.
        const bool button = _wcsicmp(className, L"Button") == 0;
        const int room = client.right - (button ? 2 * GetSystemMetrics(SM_CXEDGE) + 4 : 0);
        SCOPED_TRACE(Narrow(text));
        EXPECT_LE(TextWidth(child, text), room) << "cut: control " << GetDlgCtrlID(child);
      }
    }
  }
}

}  // namespace
