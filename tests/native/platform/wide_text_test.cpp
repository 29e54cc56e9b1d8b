// The wide-text helpers on 16-bit text: ordering by unsigned code unit (so
// units from 0x8000 up sort last), surrogate halves treated as plain units,
// zeros inside counted ranges, and null texts. Results are checked as
// offsets and signs: GoogleTest's own wide-string printing and comparison
// were built for a 32-bit wchar_t and must not be handed our text.
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/wide_text.h"

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

// Where a search landed, as an offset into text; -1 for nothing found.
ptrdiff_t At(const wchar_t* found, const wchar_t* text) { return found == nullptr ? -1 : found - text; }

// U+1F600 as a surrogate pair.
#define GRIN L"\xD83D\xDE00"

TEST(WideText, TextLength) {
  EXPECT_EQ(TextLength(nullptr), 0u);
  EXPECT_EQ(TextLength(L""), 0u);
  EXPECT_EQ(TextLength(L"abc"), 3u);
  EXPECT_EQ(TextLength(L"ab\0cd"), 2u);
  EXPECT_EQ(TextLength(L"a" GRIN), 3u);  // code units, not characters
  EXPECT_EQ(TextLength(L"\xFFFF\x8000"), 2u);
}

TEST(WideText, CompareTextOrdersByUnsignedUnit) {
  struct Case {
    const char* name;
    const wchar_t* a;
    const wchar_t* b;
    int whole;   // sign of CompareText(a, b)
    size_t n;
    int counted; // sign of CompareTextN(a, b, n)
  };
  const Case cases[] = {
      {"equal", L"abc", L"abc", 0, 5, 0},
      {"last unit differs", L"abc", L"abd", -1, 3, -1},
      {"difference beyond n", L"abc", L"abd", -1, 2, 0},
      {"prefix is smaller", L"ab", L"abc", -1, 3, -1},
      {"prefix within n", L"ab", L"abc", -1, 2, 0},
      {"n of zero", L"a", L"b", -1, 0, 0},
      {"0x8000 above 0x7FFF", L"\x8000", L"\x7FFF", 1, 1, 1},
      {"0xFFFF above ASCII", L"x\xFFFF", L"xa", 1, 9, 1},
      {"private use above surrogates", L"\xE000", GRIN, 1, 1, 1},
      {"pairs compared unit by unit", GRIN, L"\xD83D\xDE01", -1, 2, -1},
      {"null reads as empty", nullptr, L"", 0, 1, 0},
      {"null below text", nullptr, L"a", -1, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sign(CompareText(c.a, c.b)), c.whole);
    EXPECT_EQ(Sign(CompareText(c.b, c.a)), -c.whole);
    EXPECT_EQ(Sign(CompareTextN(c.a, c.b, c.n)), c.counted);
    EXPECT_EQ(Sign(CompareTextN(c.b, c.a, c.n)), -c.counted);
  }
}

TEST(WideText, CompareCharsCountsPastZerosByUnitValue) {
  struct Case {
    const char* name;
    const wchar_t* a;
    const wchar_t* b;
    size_t count;
    int expected;
  };
  const Case cases[] = {
      {"equal", L"abc", L"abc", 3, 0},
      {"zero count", L"a", L"b", 0, 0},
      {"past a zero", L"a\0b", L"a\0c", 3, -1},
      {"up to a zero", L"a\0b", L"a\0c", 2, 0},
      // A byte-wise comparison on a little-endian machine gets these two wrong.
      {"high byte decides", L"\x0100", L"\x00FF", 1, 1},
      {"0x8000 above 0x00FF", L"\x8000", L"\x00FF", 1, 1},
      {"surrogate halves", GRIN, L"\xD83D\xDBFF", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sign(CompareChars(c.a, c.b, c.count)), c.expected);
    EXPECT_EQ(Sign(CompareChars(c.b, c.a, c.count)), -c.expected);
  }
}

TEST(WideText, FindCharAndFindLastChar) {
  struct Case {
    const char* name;
    const wchar_t* text;
    wchar_t c;
    ptrdiff_t first;
    ptrdiff_t last;
  };
  const Case cases[] = {
      {"twice", L"abcabc", L'b', 1, 4},
      {"absent", L"abc", L'z', -1, -1},
      {"terminator", L"abc", 0, 3, 3},
      {"terminator of empty text", L"", 0, 0, 0},
      {"high unit", L"\x8000" L"a\x8000", 0x8000, 0, 2},
      {"low surrogate", L"x" GRIN L"x" GRIN, 0xDE00, 2, 5},
      {"no match on the low byte", L"\x0161", 0x61, -1, -1},
      {"null text", nullptr, L'a', -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(At(FindChar(c.text, c.c), c.text), c.first);
    EXPECT_EQ(At(FindLastChar(c.text, c.c), c.text), c.last);
    if (c.text == nullptr) continue;
    // The overloads for writable text find the same places.
    wchar_t copy[16];
    CopyChars(copy, c.text, TextLength(c.text) + 1);
    EXPECT_EQ(At(FindChar(copy, c.c), copy), c.first);
    EXPECT_EQ(At(FindLastChar(copy, c.c), copy), c.last);
  }
}

TEST(WideText, FindAnyOf) {
  struct Case {
    const char* name;
    const wchar_t* text;
    const wchar_t* set;
    ptrdiff_t expected;
  };
  const Case cases[] = {
      {"earliest in text, not in set", L"hello world", L"wo", 4},
      {"first unit", L"abc", L"cba", 0},
      {"none", L"abc", L"xyz", -1},
      {"empty set never finds the terminator", L"abc", L"", -1},
      {"empty text", L"", L"a", -1},
      {"low surrogate", L"a" GRIN, L"\xDE00", 2},
      {"null text", nullptr, L"a", -1},
      {"null set", L"abc", nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(At(FindAnyOf(c.text, c.set), c.text), c.expected);
    if (c.text == nullptr) continue;
    wchar_t copy[16];
    CopyChars(copy, c.text, TextLength(c.text) + 1);
    EXPECT_EQ(At(FindAnyOf(copy, c.set), copy), c.expected);
  }
}

TEST(WideText, FindText) {
  struct Case {
    const char* name;
    const wchar_t* haystack;
    const wchar_t* needle;
    ptrdiff_t expected;
  };
  const Case cases[] = {
      {"after a false start", L"abcabd", L"abd", 3},
      {"overlapping start", L"aab", L"ab", 1},
      {"whole text", L"abc", L"abc", 0},
      {"needle longer than the rest", L"xab", L"abc", -1},
      {"absent", L"a b", L"  ", -1},
      {"run of spaces", L"a  b", L"  ", 1},
      {"empty needle", L"abc", L"", 0},
      {"both empty", L"", L"", 0},
      {"second pair", GRIN L"\xD83D\xDE01", L"\xD83D\xDE01", 2},
      {"half of a pair", GRIN L"\xD83D\xDE01", L"\xDE01", 3},
      {"high units", L"\x7FFF\x8000\xFFFF", L"\x8000\xFFFF", 1},
      {"null needle reads as empty", L"abc", nullptr, 0},
      {"null haystack", nullptr, L"a", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(At(FindText(c.haystack, c.needle), c.haystack), c.expected);
    if (c.haystack == nullptr) continue;
    wchar_t copy[16];
    CopyChars(copy, c.haystack, TextLength(c.haystack) + 1);
    EXPECT_EQ(At(FindText(copy, c.needle), copy), c.expected);
  }
}

TEST(WideText, CopyCharsCopiesExactlyCountUnits) {
  wchar_t dest[6] = {L'x', L'x', L'x', L'x', L'x', L'x'};
  CopyChars(dest + 1, L"a\0" GRIN, 4);
  const wchar_t expected[6] = {L'x', L'a', 0, 0xD83D, 0xDE00, L'x'};
  EXPECT_EQ(CompareChars(dest, expected, 6), 0);
  // Nothing to copy touches neither pointer (memcpy would not allow null).
  CopyChars(nullptr, nullptr, 0);
}

}  // namespace
