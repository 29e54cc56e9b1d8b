// The basic operations on terminated UTF-16 text: length, ordinal comparison,
// searching and copying, counted in 16-bit code units.
//
// Why these exist instead of wcslen, wcscmp, wmemcpy, std::wstring and their
// kin: all text in this program is UTF-16 held in wchar_t. On Windows wchar_t
// is 16 bits wide; the native build (Linux, for the sanitizers and fuzzers)
// compiles with -fshort-wchar so that the portable core sees exactly the same
// text layout. The host C and C++ runtimes, however, were built for a 32-bit
// wchar_t, so every wide function of theirs would read two of our characters
// as one and run past terminators. Portable code calls these plain loops
// instead; they behave the same under both builds, and the native build fails
// when a portable object imports a wide runtime function after all.
//
// A null text reads as empty everywhere here; a search in a null text finds
// nothing. Counts are in code units, not characters: a surrogate pair is two.
#pragma once
#include <cstddef>

static_assert(sizeof(wchar_t) == 2,
              "text is UTF-16: wchar_t must be 16 bits (build with -fshort-wchar off Windows)");

// Code units before the terminator; 0 for null.
size_t TextLength(const wchar_t* text);

// Ordinal comparison by unsigned code unit (so U+E000 sorts after U+D800 and
// both after ASCII): negative, 0 or positive.
int CompareText(const wchar_t* a, const wchar_t* b);
// As CompareText on at most n code units of each; the terminator takes part,
// so "ab" and "abc" differ for n = 3 and are equal for n = 2.
int CompareTextN(const wchar_t* a, const wchar_t* b, size_t n);

// The first c in text, or null. Looking for 0 finds the terminator.
const wchar_t* FindChar(const wchar_t* text, wchar_t c);
wchar_t* FindChar(wchar_t* text, wchar_t c);
// The last c in text, or null. Looking for 0 finds the terminator.
const wchar_t* FindLastChar(const wchar_t* text, wchar_t c);
wchar_t* FindLastChar(wchar_t* text, wchar_t c);
// The first code unit of text that occurs in set (never the terminator), or
// null; an empty set finds nothing.
const wchar_t* FindAnyOf(const wchar_t* text, const wchar_t* set);
wchar_t* FindAnyOf(wchar_t* text, const wchar_t* set);
// The first place where needle occurs in haystack, or null; an empty needle
// is found at the start of a non-null haystack.
const wchar_t* FindText(const wchar_t* haystack, const wchar_t* needle);
wchar_t* FindText(wchar_t* haystack, const wchar_t* needle);

// Copies count code units, terminators included, with no terminator added.
// The ranges must not overlap.
void CopyChars(wchar_t* dest, const wchar_t* src, size_t count);
// Compares count code units by unsigned value, zeros included: negative, 0 or
// positive.
int CompareChars(const wchar_t* a, const wchar_t* b, size_t count);
