// Small string helpers used everywhere: character classes, the system's
// case-insensitive comparison, conversions between the ANSI code page and
// UTF-16, numbers in text and bounded printf-style formatting. Every size
// counts elements including the terminator; every function that writes leaves
// its result terminated when the size is not 0. Bounded copies are in paths.h.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// '0'..'9'.
bool IsDigitChar(wchar_t c);
// A space or a tab, nothing else.
bool IsBlankChar(wchar_t c);
// 'i' -> 'I' always (also under a Turkish locale); anything else through the
// system's single-character upper-casing.
wchar_t UpperChar(wchar_t c);

// Case-insensitive comparison through the user locale (string sort):
// negative, 0 or positive.
int CompareNoCase(const wchar_t* a, const wchar_t* b);
// As CompareNoCase on at most n characters of each; a string shorter than n
// takes part with its terminator, so "ab" and "abc" differ for n = 3.
int CompareNoCaseN(const wchar_t* a, const wchar_t* b, size_t n);

// UTF-16 -> ANSI code page into size bytes. False when the text does not fit
// (a terminated, possibly partial result is left) or cannot be converted.
bool ToNarrow(const wchar_t* src, char* dest, size_t size);
// ANSI code page -> UTF-16 into size characters; same failure rule.
bool ToWide(const char* src, wchar_t* dest, size_t size);
// The wide text when it is not null or empty, else ToWide of the narrow text
// (empty when that is null too). dest may be the wide text itself.
void WideFromEither(const char* narrow, const wchar_t* wide, wchar_t* dest, size_t size);

// Decimal digits of value; when more than size - 1 digits are needed, only
// the least significant size - 1 are written.
void NumberToText(uint64_t value, wchar_t* dest, size_t size);
// Optional '-', then decimal digits up to the first non-digit; no digits give 0.
// Overflow wraps (two's complement) rather than being undefined.
int64_t TextToInt(const wchar_t* text);

// printf-style formatting into at most size characters including the
// terminator. %s and %ls take wide strings, %c a wide character. Returns the
// number of characters written, or a negative value when the output was cut
// (dest then holds the first size - 1 characters). Size 0 writes nothing and
// returns a negative value.
int FormatText(wchar_t* dest, size_t size, const wchar_t* format, ...);
int FormatTextV(wchar_t* dest, size_t size, const wchar_t* format, va_list args);
