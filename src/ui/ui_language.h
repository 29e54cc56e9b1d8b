// The language of the built-in texts: the first of the user's preferred UI
// languages that the module ships, else English.
#pragma once
#include <windows.h>

// The resource language of the Italian texts, the original ones. Named
// explicitly: a lookup for the neutral language is served in the thread's
// language first on Windows.
constexpr LANGID kOriginalTextLanguage = MAKELANGID(LANG_ITALIAN, SUBLANG_NEUTRAL);

// The resource language for a list of language numbers as
// GetUserPreferredUILanguages gives them with MUI_LANGUAGE_ID (hexadecimal,
// each ended by a 0, the list by an empty one): the first one shipped (any
// country of it), else English. Null is an empty list.
LANGID ShippedLanguageFor(const wchar_t* preferred);
// The language of this process's texts, asked of the system on first use.
LANGID UiLanguage();
// Replaces the choice (tests, and a caller that knows better).
void SetUiLanguage(LANGID language);
