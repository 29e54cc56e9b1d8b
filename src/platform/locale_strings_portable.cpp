// Upper-casing, case-insensitive comparison and code-page conversions of the
// native build (tests, fuzzing). There is no user locale to consult there, so
// these are fixed rules that give the same results on every machine: letters
// are upper-cased in ASCII and Latin-1 only, comparison folds with UpperChar
// and then orders by code unit, and the ANSI code page is taken as Latin-1,
// as the member-name conversions of this build also take it.
#include "platform/strings.h"

namespace {

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

int FoldedUnit(wchar_t c) { return static_cast<char16_t>(UpperChar(c)); }

const wchar_t* OrEmpty(const wchar_t* text) { return text == nullptr ? L"" : text; }

}  // namespace

wchar_t UpperChar(wchar_t c) {
  if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - (L'a' - L'A'));
  // Latin-1 small letters sit 0x20 above their capitals, except the division
  // sign among them, sharp s (no single-character capital) and y with
  // diaeresis, whose capital lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7 && c != 0xDF) return static_cast<wchar_t>(c - 0x20);
  if (c == 0xFF) return static_cast<wchar_t>(0x178);
  return c;
}

int CompareNoCase(const wchar_t* a, const wchar_t* b) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  for (;; ++a, ++b) {
    const int difference = FoldedUnit(*a) - FoldedUnit(*b);
    if (difference != 0 || *a == 0) return difference;
  }
}

int CompareNoCaseN(const wchar_t* a, const wchar_t* b, size_t n) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  for (size_t i = 0; i < n; ++i) {
    const int difference = FoldedUnit(a[i]) - FoldedUnit(b[i]);
    if (difference != 0 || a[i] == 0) return difference;
  }
  return 0;
}

bool ToNarrow(const wchar_t* src, char* dest, size_t size) {
  if (size == 0) return false;
  dest[0] = 0;
  if (src == nullptr) return false;
  bool mapped = true;
  size_t out = 0;
  for (; *src != 0; ++src) {
    if (out + 1 >= size) {
      dest[out] = 0;
      return false;
    }
    wchar_t c = *src;
    if (c > 0xFF) {
      // Not in Latin-1: the conversion fails, but the caller still gets the
      // rest of the text with one '?' per character (a surrogate pair is one).
      mapped = false;
      if (IsHighSurrogate(c) && IsLowSurrogate(src[1])) ++src;
      c = L'?';
    }
    dest[out++] = static_cast<char>(static_cast<unsigned char>(c));
  }
  dest[out] = 0;
  return mapped;
}

bool ToWide(const char* src, wchar_t* dest, size_t size) {
  if (size == 0) return false;
  dest[0] = 0;
  if (src == nullptr) return false;
  size_t out = 0;
  for (; *src != 0; ++src) {
    if (out + 1 >= size) {
      dest[out] = 0;
      return false;
    }
    dest[out++] = static_cast<wchar_t>(static_cast<unsigned char>(*src));
  }
  dest[out] = 0;
  return true;
}
