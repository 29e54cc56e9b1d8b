// Tag comparison in the user's locale, for the conversions of the text panes
// as the program runs them (the portable build folds ASCII only).
#pragma once
#include <cstddef>

// The `length` characters at text against tag, ignoring case, by the rules
// of the user's default locale.
bool LocaleTagEquals(const wchar_t* text, const wchar_t* tag, size_t length);
