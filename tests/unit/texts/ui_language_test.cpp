// The language of the built-in texts, and a message block over it: the
// block's keys are computed on the Italian texts, so one block translates the
// program whatever language it would show by itself, and a text the block
// leaves out stays in that language.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "resources/resource_ids.h"
#include "ui/dialogs/dialog_localization.h"
#include "ui/localized_resources.h"
#include "platform/win32_file_system.h"
#include "ui/message_table.h"
#include "ui/ui_language.h"

namespace {

constexpr LANGID kItalian = MAKELANGID(LANG_ITALIAN, SUBLANG_NEUTRAL);
constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL);
constexpr LANGID kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_NEUTRAL);
constexpr LANGID kFrench = MAKELANGID(LANG_FRENCH, SUBLANG_NEUTRAL);
constexpr LANGID kSpanish = MAKELANGID(LANG_SPANISH, SUBLANG_NEUTRAL);

// CRC-32 keys of the Italian texts: "s" + "Estrai"; "$" + "RENAMEDLG" + "Rinomina file".
constexpr char kKeyExtractButton[] = "5aab1ce7";
constexpr char kKeyRenameCaption[] = "abf3a1f6";

// Built at run time, so that this program's own file holds no marker.
const std::string kMarker = std::string(3, '*') + "messages" + std::string(3, '*');

TEST(UiLanguage, FirstShippedOfThePreferredLanguagesElseEnglish) {
  const struct {
    const wchar_t* preferred;  // as GetUserPreferredUILanguages lists them
    size_t length;
    LANGID expected;
  } cases[] = {
      {L"0410\0", 6, kItalian},
      {L"0810\0", 6, kItalian},  // Italian of Switzerland: any country counts
      {L"0409\0", 6, kEnglish},
      {L"0407\0", 6, kGerman},
      {L"0c0c\0", 6, kFrench},   // either case of hexadecimal digits
      {L"2C0A\0", 6, kSpanish},
      {L"0411\0", 6, kEnglish},  // Japanese: not shipped
      {L"0411\0" L"0413\0" L"040C\0", 16, kFrench},
      {L"0407\0" L"0410\0", 11, kGerman},
      {L"zz\0" L"10410\0" L"0410\0", 15, kItalian},  // unreadable entries are passed over
      {L"\0", 1, kEnglish},
  };
  for (const auto& c : cases) {
    std::wstring list(c.preferred, c.length);
    list.push_back(0);
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(ShippedLanguageFor(list.c_str()), c.expected);
  }
  EXPECT_EQ(ShippedLanguageFor(nullptr), kEnglish);
}

struct WindowDestroyer {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using WindowGuard = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

INT_PTR CALLBACK RenameProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  DialogCommonHandler(window, message, w, l, L"RENAMEDLG");
  return message == WM_INITDIALOG;
}

class ChosenLanguageTest : public testing::Test {
 protected:
  void SetUp() override { saved = UiLanguage(); }
  void TearDown() override {
    SetUiLanguage(saved);
    FreeMessageBlock();
    if (!path.empty()) DeleteFileW(path.c_str());
  }
  void LoadBlock(const std::string& lines) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    path = std::wstring(folder) + L"ostrel_language_test.bin";
    const std::string bytes = kMarker + "\r\n" + lines;
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    Win32FileSystem files;
    LoadMessageBlock(files, path.c_str());
  }
  // The rename prompt of the chosen language, localized as the program does.
  WindowGuard RenameDialog() {
    size_t size = 0;
    const DLGTEMPLATE* data = DialogTemplateIn(GetModuleHandleW(nullptr), L"RENAMEDLG", UiLanguage(), &size);
    return WindowGuard(data ? CreateDialogIndirectParamW(GetModuleHandleW(nullptr), data, nullptr, RenameProc, 0)
                            : nullptr);
  }
  LANGID saved = 0;
  std::wstring path;
};

std::wstring TextOf(HWND window) {
  wchar_t text[256];
  GetWindowTextW(window, text, 256);
  return text;
}

TEST_F(ChosenLanguageTest, TextsComeInTheChosenLanguageAndTheBlockWinsByTheItalianKey) {
  const struct {
    LANGID language;
    const wchar_t* extract;
    const wchar_t* pause;
  } cases[] = {
      {kItalian, L"&Estrai", L"&Pausa"},
      {kEnglish, L"&Extract", L"&Pause"},
      {kGerman, L"&Entpacken", L"&Pause"},
      {kFrench, L"&Extraire", L"&Pause"},
      {kSpanish, L"&Extraer", L"&Pausa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    SetUiLanguage(c.language);
    EXPECT_STREQ(LoadText(IDS_EXTRACT_BUTTON), c.extract);
    EXPECT_STREQ(LoadText(IDS_PAUSE), c.pause);
  }
  LoadBlock(std::string(kKeyExtractButton) + "=\"Auspacken!\"\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    SetUiLanguage(c.language);
    EXPECT_STREQ(LoadText(IDS_EXTRACT_BUTTON), L"Auspacken!");
    EXPECT_STREQ(LoadText(IDS_PAUSE), c.pause);  // not in the block
  }
}

TEST_F(ChosenLanguageTest, DialogTextsAreLookedUpThroughTheItalianTextAtTheirPlace) {
  SetUiLanguage(kGerman);
  {
    WindowGuard plain = RenameDialog();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(TextOf(plain.get()), L"Datei umbenennen");
    EXPECT_EQ(TextOf(GetDlgItem(plain.get(), IDCANCEL)), L"&Abbrechen");
  }
  // The caption and the label share the Italian text, hence the entry.
  LoadBlock(std::string(kKeyRenameCaption) + "=\"Nuovo nome\"\r\n");
  WindowGuard dialog = RenameDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(dialog.get()), L"Nuovo nome");
  int labels = 0;
  for (HWND child = GetWindow(dialog.get(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    labels += TextOf(child) == L"Nuovo nome";
  }
  EXPECT_EQ(labels, 1);
  EXPECT_EQ(TextOf(GetDlgItem(dialog.get(), IDCANCEL)), L"&Abbrechen");
  EXPECT_EQ(TextOf(GetDlgItem(dialog.get(), IDOK)), L"O&K");
}

}  // namespace
