// The choice is made once: every text and dialog of a run must come from one
// language, even when the user changes the setting while the run goes on.
#include "ui/ui_language.h"

#include "ui/ui_state.h"

namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The resource language that holds a language's texts (every country of a
// language shares them); false when the module has none for it.
bool ResourceLanguageOf(unsigned primary, LANGID* resourceLanguage) {
  static_assert(kOriginalTextLanguage == MAKELANGID(LANG_ITALIAN, SUBLANG_NEUTRAL));
  switch (primary) {
    case LANG_ITALIAN:
    case LANG_ENGLISH:
    case LANG_GERMAN:
    case LANG_FRENCH:
    case LANG_SPANISH:
      *resourceLanguage = MAKELANGID(primary, SUBLANG_NEUTRAL);
      return true;
    default:
      return false;
  }
}

}  // namespace

LANGID ShippedLanguageFor(const wchar_t* preferred) {
  for (const wchar_t* entry = preferred; entry != nullptr && *entry != 0;) {
    unsigned value = 0;
    bool valid = true;
    const wchar_t* p = entry;
    for (; *p != 0; p++) {
      const int digit = HexDigit(*p);
      if (digit < 0 || value > 0xFFFFu) valid = false;
      else value = value * 16 + static_cast<unsigned>(digit);
    }
    if (valid && value <= 0xFFFFu) {
      LANGID shipped = 0;
      if (ResourceLanguageOf(PRIMARYLANGID(value), &shipped)) return shipped;
    }
    entry = p + 1;
  }
  return MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL);
}

LANGID UiLanguage() {
  if (!uiState.languageChosen) {
    wchar_t list[512];
    ULONG count = 0;
    ULONG size = 512;
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_ID, &count, list, &size)) {
      list[511] = list[510] = 0;  // a list that filled the buffer still ends
    } else {
      // A list longer than the buffer: its first language decides anyway,
      // and that is the user's own.
      const LANGID own = GetUserDefaultUILanguage();
      static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
      for (int i = 0; i < 4; i++) list[i] = kHex[(own >> (12 - 4 * i)) & 15];
      list[4] = list[5] = 0;
    }
    uiState.language = ShippedLanguageFor(list);
    uiState.languageChosen = true;
  }
  return uiState.language;
}

void SetUiLanguage(LANGID language) {
  uiState.language = language;
  uiState.languageChosen = true;
}
