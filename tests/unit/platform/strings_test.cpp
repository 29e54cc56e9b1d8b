// Character classes, case-insensitive comparison, code-page conversions
// (ANSI code page 1252 under the default Wine locale) and numbers in text.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/strings.h"

namespace {

// The table fixes the edges of each class: the Arabic-Indic digit is no digit, and neither the
// line feed nor the no-break space is a blank, while space and tab are. Upper-casing goes beyond
// ASCII, as U+00E9 becomes U+00C9.
TEST(Characters, ClassesAndUpperCase) {
  struct Case {
    wchar_t c;
    bool digit;
    bool blank;
    wchar_t upper;
  } cases[] = {
      {L'0', true, false, L'0'},         {L'9', true, false, L'9'},
      {L'a', false, false, L'A'},        {L'i', false, false, L'I'},
      {L' ', false, true, L' '},         {L'\t', false, true, L'\t'},
      {L'\n', false, false, L'\n'},      {L'\u00a0', false, false, L'\u00a0'},
      {L'\u00e9', false, false, L'\u00c9'}, {L'\u0663', false, false, L'\u0663'},  // Arabic-Indic 3
  };
  for (const Case& c : cases) {
    // Printed as a number, since several of these characters would be unreadable in a failure
    // message.
    EXPECT_EQ(IsDigitChar(c.c), c.digit) << static_cast<int>(c.c);
    EXPECT_EQ(IsBlankChar(c.c), c.blank) << static_cast<int>(c.c);
    EXPECT_EQ(UpperChar(c.c), c.upper) << static_cast<int>(c.c);
  }
}

// An n of 0 chooses the comparison of whole strings; another value limits it to n characters. So
// "abc" and "abd" are equal for n = 2 and ordered for n = 3.
TEST(Compare, NoCaseWholeAndPrefix) {
  enum Expect { kLess, kEqual, kGreater, kDiffer };
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    size_t n;  // 0: whole strings
    Expect expect;
  } cases[] = {
      {L"abc", L"ABC", 0, kEqual},  {L"abc", L"abd", 0, kLess},   {L"abd", L"abc", 0, kGreater},
      {L"ab", L"abc", 0, kLess},    {L"", L"", 0, kEqual},        {L"\u00e9t\u00e9", L"\u00c9T\u00c9", 0, kEqual},
      {L"ab", L"abc", 3, kDiffer},  // the terminator of "ab" takes part
      {L"abcx", L"ABCy", 3, kEqual}, {L"ab", L"AB", 3, kEqual},   {L"abc", L"abd", 2, kEqual},
      {L"abc", L"abd", 3, kLess},
  };
  for (const Case& c : cases) {
    const int result = c.n == 0 ? CompareNoCase(c.a, c.b) : CompareNoCaseN(c.a, c.b, c.n);
    switch (c.expect) {
      case kLess: EXPECT_LT(result, 0) << c.a << L" / " << c.b << L" n " << c.n; break;
      case kEqual: EXPECT_EQ(result, 0) << c.a << L" / " << c.b << L" n " << c.n; break;
      case kGreater: EXPECT_GT(result, 0) << c.a << L" / " << c.b << L" n " << c.n; break;
      // Here the two must differ, and the sign of the result is left open.
      case kDiffer: EXPECT_NE(result, 0) << c.a << L" / " << c.b << L" n " << c.n; break;
    }
  }
}

TEST(Conversions, NarrowAndWide) {
  char narrow[8];
  // Four characters become four bytes in code page 1252, and with the terminator they fit the
  // eight.
  EXPECT_TRUE(ToNarrow(L"caf\u00e9", narrow, sizeof narrow));
  EXPECT_STREQ(narrow, "caf\xe9");

  // The filler makes visible which bytes the conversion left alone.
  std::memset(narrow, '#', sizeof narrow);
  // One byte has room for the terminator alone, so the result is an empty string and a failure,
  // and the byte after it keeps its filler.
  EXPECT_FALSE(ToNarrow(L"abc", narrow, 1));
  EXPECT_STREQ(narrow, "");
  EXPECT_EQ(narrow[1], '#');

  std::memset(narrow, '#', sizeof narrow);
  // How much of the text survives a cut is not fixed here, just that the terminator lies within
  // the four bytes.
  EXPECT_FALSE(ToNarrow(L"abcdef", narrow, 4));
  EXPECT_LT(std::strlen(narrow), 4u) << "a cut conversion must stay terminated";

  narrow[0] = '#';
  EXPECT_FALSE(ToNarrow(L"abc", narrow, 0));
  EXPECT_EQ(narrow[0], '#') << "size 0 must write nothing";

  wchar_t wide[8];
  EXPECT_TRUE(ToWide("caf\xe9", wide, 8));
  EXPECT_STREQ(wide, L"caf\u00e9");
  // For the wide buffer the size counts characters, not bytes.
  EXPECT_FALSE(ToWide("abcdefghij", wide, 4));
  EXPECT_LT(std::wcslen(wide), 4u);
}

// The wide text wins when it is neither null nor empty, otherwise the narrow one is converted, and
// with neither the result is empty. The size includes the terminator, so "abcdef" with size 3
// gives "ab".
TEST(Conversions, WideFromEither) {
  struct Case {
    const char* narrow;
    const wchar_t* wide;
    size_t size;
    const wchar_t* expected;
  } cases[] = {
      {"abc", nullptr, 8, L"abc"}, {"abc", L"", 8, L"abc"},   {"abc", L"w", 8, L"w"},
      {nullptr, nullptr, 8, L""},  {nullptr, L"wxyz", 3, L"wx"}, {"abcdef", nullptr, 3, L"ab"},
  };
  for (const Case& c : cases) {
    wchar_t out[8];
    std::wmemset(out, L'#', 8);
    WideFromEither(c.narrow, c.wide, out, c.size);
    EXPECT_STREQ(out, c.expected);
  }
  // Source and destination may be the same buffer, and the text must survive that.
  wchar_t same[8] = L"keep";
  WideFromEither("other", same, same, 8);
  EXPECT_STREQ(same, L"keep");
}

// A number that does not fit loses its leading digits, not its last ones: 12345 with size 4 leaves
// three places and gives "345", and 100 with size 3 gives "00". With size 1 just the terminator
// remains.
TEST(Numbers, NumberToText) {
  struct Case {
    uint64_t value;
    size_t size;
    const wchar_t* expected;
  } cases[] = {
      {12345, 4, L"345"}, {12345, 6, L"12345"}, {0, 2, L"0"},     {0, 1, L""},
      {7, 1, L""},        {100, 3, L"00"},      {1000, 5, L"1000"},
      {UINT64_MAX, 32, L"18446744073709551615"},
  };
  for (const Case& c : cases) {
    wchar_t out[32];
    std::wmemset(out, L'#', 32);
    NumberToText(c.value, out, c.size);
    EXPECT_STREQ(out, c.expected) << c.value << L" size " << c.size;
  }
}

// Reads an optional single minus and then digits up to the first other character, so "-42x" gives
// -42. Text with no digit in that place gives 0, which covers "--1" and also " 5", as leading
// blanks are not skipped.
TEST(Numbers, TextToInt) {
  struct Case {
    const wchar_t* text;
    int64_t value;
  } cases[] = {
      {L"-42x", -42}, {L"x", 0},    {L"123", 123}, {L"-", 0}, {L"--1", 0},
      {L"007", 7},    {L" 5", 0},   {L"", 0},      {L"9223372036854775807", INT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
}

}  // namespace
