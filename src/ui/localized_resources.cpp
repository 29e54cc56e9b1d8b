// Resources of a chosen language, from the module's packed texts. Dialog
// templates are read as DIALOGEX templates, the only form the resource
// script produces; anything else is left to the loader and the texts keep
// their own keys.
#include "ui/localized_resources.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "platform/paths.h"
#include "resources/resource_ids.h"
#include "ui/common_controls.h"
#include "ui/dialog_font_template.h"
#include "ui/module_rcdata.h"
#include "ui/resource_table.h"
#include "ui/ui_language.h"
#include "ui/ui_state.h"

namespace {

constexpr WORD kStringType = 6;  // RT_STRING
constexpr WORD kDialogType = 5;  // RT_DIALOG
constexpr int kMaxTexts = 64;    // caption and controls; the dialogs have at most 17

// The module's packed texts, unpacked on first use and kept for the
// process: every text of a run is read from here. One module is served at
// a time; asking for another one unpacks that one's instead.
struct TextCache {
  HMODULE module = nullptr;
  bool tried = false;
  ResourceTable table;
} textCache;

const ResourceTable& TextsOf(HMODULE module) {
  if (!textCache.tried || textCache.module != module) {
    textCache.module = module;
    textCache.tried = true;
    size_t packedSize = 0;
    const unsigned char* packed = ModuleRcData(module, MAKEINTRESOURCEW(IDR_TEXTS), &packedSize);
    if (packed == nullptr || !textCache.table.Unpack(packed, packedSize)) textCache.table = ResourceTable{};
  }
  return textCache.table;
}

const void* ResourceIn(HMODULE module, const wchar_t* name, WORD type, LANGID language, size_t* size) {
  const bool numbered = IS_INTRESOURCE(name);
  return TextsOf(module).Find(type, numbered ? LOWORD(reinterpret_cast<ULONG_PTR>(name)) : 0,
                              numbered ? nullptr : name, language, size);
}

// Walks a DIALOGEX template within its size; every step checks the bounds,
// since a damaged module must not make the program read past its resource.
class TemplateReader {
 public:
  TemplateReader(const void* data, size_t bytes) : base(static_cast<const uint8_t*>(data)), size(bytes) {}

  bool Skip(size_t bytes) {
    if (bytes > size - at) return false;
    at += bytes;
    return true;
  }
  bool Word(WORD* value) {
    if (size - at < 2) return false;
    *value = static_cast<WORD>(base[at] | (base[at + 1] << 8));
    at += 2;
    return true;
  }
  // A string or an ordinal (0xFFFF and a number) or nothing (0); *text is
  // the string, or null for the other two.
  bool StringOrOrdinal(const wchar_t** text) {
    *text = nullptr;
    WORD first = 0;
    if (!Word(&first)) return false;
    if (first == 0xFFFF) return Skip(2);
    if (first == 0) return true;
    *text = reinterpret_cast<const wchar_t*>(base + at - 2);
    for (WORD c = first; c != 0;) {
      if (!Word(&c)) return false;
    }
    return true;
  }
  bool AlignToDword() { return Skip((4 - at % 4) % 4); }
  const wchar_t* SzAt() const { return reinterpret_cast<const wchar_t*>(base + at); }

 private:
  const uint8_t* base;
  size_t size;
  size_t at = 0;
};

// The caption (texts[0]) and the text of every control in template order
// (null for none); returns how many were found, 0 for a template that is not
// a well-formed DIALOGEX.
int TemplateTexts(const void* data, size_t size, const wchar_t** texts, int maxTexts) {
  TemplateReader reader(data, size);
  WORD version = 0;
  WORD signature = 0;
  if (!reader.Word(&version) || !reader.Word(&signature) || version != 1 || signature != 0xFFFF) return 0;
  const uint8_t* header = static_cast<const uint8_t*>(data);
  if (size < 26) return 0;
  const DWORD style = header[12] | (header[13] << 8) | (header[14] << 16) | (static_cast<DWORD>(header[15]) << 24);
  const WORD items = static_cast<WORD>(header[16] | (header[17] << 8));
  const wchar_t* ignored = nullptr;
  if (!reader.Skip(22) || !reader.StringOrOrdinal(&ignored) || !reader.StringOrOrdinal(&ignored)) return 0;
  int count = 0;
  texts[count++] = reader.SzAt();
  if (!reader.StringOrOrdinal(&ignored)) return 0;
  if ((style & DS_SETFONT) != 0 && (!reader.Skip(6) || !reader.StringOrOrdinal(&ignored))) return 0;
  for (WORD i = 0; i < items && count < maxTexts; i++) {
    WORD extra = 0;
    const wchar_t* text = nullptr;
    if (!reader.AlignToDword() || !reader.Skip(24) || !reader.StringOrOrdinal(&ignored) ||
        !reader.StringOrOrdinal(&text) || !reader.Word(&extra) || !reader.Skip(extra)) {
      return 0;
    }
    texts[count++] = text;
  }
  return count;
}

}  // namespace

int LoadStringIn(HMODULE module, unsigned number, LANGID language, wchar_t* buffer, int size) {
  if (size <= 0) return 0;
  buffer[0] = 0;
  size_t bytes = 0;
  // Sixteen counted strings per block; block n holds numbers (n - 1) * 16 on.
  const auto* data = static_cast<const WORD*>(
      ResourceIn(module, MAKEINTRESOURCEW(number / 16 + 1), kStringType, language, &bytes));
  if (data == nullptr) return 0;
  const WORD* end = data + bytes / sizeof(WORD);
  for (unsigned i = 0; i < number % 16; i++) {
    if (data >= end) return 0;
    data += 1 + *data;
  }
  if (data >= end) return 0;
  size_t length = *data++;
  if (length > static_cast<size_t>(end - data)) return 0;
  if (length > static_cast<size_t>(size) - 1) length = static_cast<size_t>(size) - 1;
  std::wmemcpy(buffer, reinterpret_cast<const wchar_t*>(data), length);
  buffer[length] = 0;
  return static_cast<int>(length);
}

const DLGTEMPLATE* DialogTemplateIn(HMODULE module, const wchar_t* name, LANGID language, size_t* size) {
  return static_cast<const DLGTEMPLATE*>(ResourceIn(module, name, kDialogType, language, size));
}

INT_PTR LocalizedDialogBox(const wchar_t* name, HWND owner, DLGPROC proc, LPARAM param) {
  size_t size = 0;
  const DLGTEMPLATE* dialog = DialogTemplateIn(uiState.moduleHandle, name, UiLanguage(), &size);
  // The chosen language is always one the module ships; a module without
  // its texts fails as the system's loader fails for a missing template.
  if (dialog == nullptr) return -1;
  // A run without windows asks its first question here (a password, an
  // overwrite): the controls' classes are loaded only then.
  LoadCommonControls();
  // In the user's message font when the template can be rewritten, else as
  // the template says.
  DialogFont font;
  wchar_t face[LF_FACESIZE];
  size_t copySize = 0;
  DLGTEMPLATE* copy = MessageDialogFont(&font, face) ? TemplateWithFont(dialog, size, font, &copySize) : nullptr;
  const INT_PTR result = DialogBoxIndirectParamW(uiState.moduleHandle, copy != nullptr ? copy : dialog, owner,
                                                 proc, param);
  std::free(copy);
  return result;
}

bool OriginalDialogText(const wchar_t* name, const wchar_t* shown, wchar_t* out, size_t outSize) {
  const LANGID language = UiLanguage();
  if (language == kOriginalTextLanguage || shown[0] == 0) return false;
  size_t shownSize = 0;
  size_t originalSize = 0;
  const void* shownTemplate = DialogTemplateIn(uiState.moduleHandle, name, language, &shownSize);
  const void* originalTemplate = DialogTemplateIn(uiState.moduleHandle, name, kOriginalTextLanguage, &originalSize);
  if (shownTemplate == nullptr || originalTemplate == nullptr) return false;
  const wchar_t* shownTexts[kMaxTexts];
  const wchar_t* originalTexts[kMaxTexts];
  const int count = TemplateTexts(shownTemplate, shownSize, shownTexts, kMaxTexts);
  if (TemplateTexts(originalTemplate, originalSize, originalTexts, kMaxTexts) != count) return false;
  for (int i = 0; i < count; i++) {
    if (shownTexts[i] != nullptr && originalTexts[i] != nullptr && std::wcscmp(shownTexts[i], shown) == 0) {
      CopyBounded(out, originalTexts[i], outSize);
      return true;
    }
  }
  return false;
}
