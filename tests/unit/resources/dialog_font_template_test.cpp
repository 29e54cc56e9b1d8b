// The dialogs in the user's message font: the copy of a template carries the
// new size, weight, italic flag, character set and face, and every item
// byte for byte on the 4-byte boundary the dialog manager reads it from;
// faces of every length mod 4 move the items by different paddings. The
// dialog manager builds the copy with the font asked for. A template that is
// cut short or is no extended template with a font gives no copy.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "ui/dialog_font_template.h"
#include "ui/localized_resources.h"

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using TemplateCopy = std::unique_ptr<DLGTEMPLATE, FreeDeleter>;

struct ResourceBytes {
  const BYTE* data = nullptr;
  size_t size = 0;
};

ResourceBytes DialogBytes(const wchar_t* name) {
  ResourceBytes bytes;
  bytes.data = reinterpret_cast<const BYTE*>(
      DialogTemplateIn(GetModuleHandleW(nullptr), name, MAKELANGID(LANG_ITALIAN, SUBLANG_NEUTRAL), &bytes.size));
  return bytes;
}

// Where the items start: the dialogs have neither menu nor class (one zero
// word each), so the caption and the face decide it.
size_t ItemsOffset(const DialogTemplate& t) {
  const size_t afterFace = 26 + 2 + 2 + (t.caption.size() + 1) * 2 + 6 + (t.typeface.size() + 1) * 2;
  return (afterFace + 3) / 4 * 4;
}

const wchar_t* const kDialogs[] = {L"STARTDLG", L"LICENSEDLG", L"REPLACEFILEDLG", L"RENAMEDLG", L"GETPASSWORD1"};

TEST(DialogFontTemplate, CopyHasTheNewFontAndTheSameItemsForFacesOfEveryLength) {
  // Face lengths 1 to 4 cover every padding; the last one is cut to the
  // 31 characters a face can have.
  const std::wstring faces[] = {L"A", L"Ab", L"Abc", L"Tahoma", L"Segoe UI", std::wstring(40, L'F')};
  for (const wchar_t* name : kDialogs) {
    const ResourceBytes original = DialogBytes(name);
    ASSERT_NE(original.data, nullptr) << name;
    const auto parsedOriginal = ParseDialogTemplate(original.data, original.size);
    ASSERT_TRUE(parsedOriginal.has_value()) << name;
    ASSERT_TRUE(parsedOriginal->menu.empty() && parsedOriginal->windowClass.empty()) << name;
    const size_t itemsAt = ItemsOffset(*parsedOriginal);
    const size_t itemBytes = original.size - itemsAt;

    for (const std::wstring& face : faces) {
      SCOPED_TRACE(std::wstring(name) + L" " + face);
      const DialogFont font = {11, FW_BOLD, 1, GREEK_CHARSET, face.c_str()};
      size_t copySize = 0;
      TemplateCopy copy(TemplateWithFont(original.data, original.size, font, &copySize));
      ASSERT_NE(copy, nullptr);
      const auto parsed = ParseDialogTemplate(copy.get(), copySize);
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(parsed->pointSize, 11);
      EXPECT_EQ(parsed->weight, FW_BOLD);
      EXPECT_EQ(parsed->italic, 1);
      EXPECT_EQ(parsed->charset, GREEK_CHARSET);
      EXPECT_EQ(parsed->typeface, face.substr(0, LF_FACESIZE - 1));
      EXPECT_EQ(parsed->caption, parsedOriginal->caption);
      EXPECT_EQ(parsed->style, parsedOriginal->style);
      EXPECT_EQ(parsed->exStyle, parsedOriginal->exStyle);
      EXPECT_EQ(parsed->cx, parsedOriginal->cx);
      EXPECT_EQ(parsed->cy, parsedOriginal->cy);
      ASSERT_EQ(parsed->controls.size(), parsedOriginal->controls.size());
      // The items as one block, at a 4-byte boundary of the copy.
      ASSERT_GE(copySize, itemBytes);
      EXPECT_EQ((copySize - itemBytes) % 4, 0u);
      EXPECT_EQ(ItemsOffset(*parsed), copySize - itemBytes);
      EXPECT_EQ(std::memcmp(reinterpret_cast<const BYTE*>(copy.get()) + copySize - itemBytes,
                            original.data + itemsAt, itemBytes),
                0);
    }
  }
}

INT_PTR CALLBACK PassiveDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(DialogFontTemplate, DialogManagerBuildsTheCopyInTheFontAskedFor) {
  LoadLibraryW(L"riched20.dll");  // the start dialog's text control
  const ResourceBytes original = DialogBytes(L"STARTDLG");
  ASSERT_NE(original.data, nullptr);
  const DialogFont font = {12, FW_NORMAL, 0, DEFAULT_CHARSET, L"Tahoma"};
  size_t copySize = 0;
  TemplateCopy copy(TemplateWithFont(original.data, original.size, font, &copySize));
  ASSERT_NE(copy, nullptr);
  HWND plain = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                          reinterpret_cast<const DLGTEMPLATE*>(original.data), nullptr,
                                          PassiveDialogProc, 0);
  HWND larger = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), copy.get(), nullptr, PassiveDialogProc, 0);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(larger, nullptr);

  LOGFONTW used = {};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(larger, WM_GETFONT, 0, 0)), sizeof(used), &used);
  EXPECT_STREQ(used.lfFaceName, L"Tahoma");
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(used.lfHeight, -MulDiv(12, GetDeviceCaps(screen, LOGPIXELSY), 72));
  ReleaseDC(nullptr, screen);
  // Dialog units follow the font: the 12 pt dialog is larger than the 8 pt one.
  RECT plainRect;
  RECT largerRect;
  GetClientRect(plain, &plainRect);
  GetClientRect(larger, &largerRect);
  EXPECT_GT(largerRect.right, plainRect.right * 5 / 4);
  EXPECT_GT(largerRect.bottom, plainRect.bottom * 5 / 4);
  DestroyWindow(plain);
  DestroyWindow(larger);
}

TEST(DialogFontTemplate, NoCopyOfWhatIsNoExtendedTemplateWithAFont) {
  const ResourceBytes original = DialogBytes(L"RENAMEDLG");
  ASSERT_NE(original.data, nullptr);
  const auto parsed = ParseDialogTemplate(original.data, original.size);
  ASSERT_TRUE(parsed.has_value());
  const size_t faceEnd = 26 + 4 + (parsed->caption.size() + 1) * 2 + 6 + (parsed->typeface.size() + 1) * 2;
  const DialogFont font = {9, FW_NORMAL, 0, DEFAULT_CHARSET, L"Segoe UI"};
  size_t copySize = 0;
  // Cut anywhere in the header, the caption or the font.
  for (size_t cut = 0; cut < faceEnd; ++cut) {
    TemplateCopy copy(TemplateWithFont(original.data, cut, font, &copySize));
    EXPECT_EQ(copy, nullptr) << "cut at " << cut;
  }
  std::vector<BYTE> bytes(original.data, original.data + original.size);
  bytes[0] = 0;  // an old-style template
  EXPECT_EQ(TemplateCopy(TemplateWithFont(bytes.data(), bytes.size(), font, &copySize)), nullptr);
  bytes.assign(original.data, original.data + original.size);
  DWORD style;
  std::memcpy(&style, bytes.data() + 12, sizeof(style));
  style &= ~static_cast<DWORD>(DS_SETFONT);  // no font to replace
  std::memcpy(bytes.data() + 12, &style, sizeof(style));
  EXPECT_EQ(TemplateCopy(TemplateWithFont(bytes.data(), bytes.size(), font, &copySize)), nullptr);
}

}  // namespace
