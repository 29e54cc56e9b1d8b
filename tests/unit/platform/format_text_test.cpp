// Bounded formatting: wide %s and %c, the formats the program uses, and the
// cut that must stay terminated and report itself.
#include <gtest/gtest.h>

#include <cwchar>

#include "platform/strings.h"

namespace {

// Formats into buffers of known size and checks both the text and the return value. A result that
// fits returns its length without the terminator; one that is cut returns a negative number but
// still leaves a terminated string.
TEST(FormatText, FormatsTheProgramsPatterns) {
  wchar_t out[64];
  EXPECT_EQ(FormatText(out, 64, L"%c:\\", L'd'), 3);
  EXPECT_STREQ(out, L"d:\\");
  EXPECT_EQ(FormatText(out, 64, L"%08x", 0xbeefu), 8);
  EXPECT_STREQ(out, L"0000beef");
  EXPECT_GT(FormatText(out, 64, L"%s%s%d", L"dir\\", L"name.", 7), 0);
  EXPECT_STREQ(out, L"dir\\name.7");
  // %ls and %s must both take wide text here, though standard wide formatting reads %s as narrow.
  FormatText(out, 64, L"%ls|%s", L"\u00e8", L"wide");
  EXPECT_STREQ(out, L"\u00e8|wide");
  FormatText(out, 64, L"__tmp_zelt_sfx_access_check_%u", 4294967295u);
  EXPECT_STREQ(out, L"__tmp_zelt_sfx_access_check_4294967295");
}

TEST(FormatText, CutsAndReportsWhatDoesNotFit) {
  struct Case {
    const wchar_t* text;
    // Counts the terminator: size 5 holds four characters, so "0123" fits and "01234" is cut to
    // the same text.
    size_t size;
    const wchar_t* expected;
    bool cut;
  } cases[] = {
      {L"0123456789", 5, L"0123", true},
      {L"0123", 5, L"0123", false},  // exactly full: the terminator is added here
      {L"01234", 5, L"0123", true},
      {L"x", 1, L"", true},
      {L"", 1, L"", false},
  };
  for (const Case& c : cases) {
    wchar_t out[16];
    std::wmemset(out, L'#', 16);
    const int result = FormatText(out, c.size, L"%s", c.text);
    EXPECT_STREQ(out, c.expected) << c.text << L" size " << c.size;
    if (c.cut) {
      EXPECT_LT(result, 0) << c.text;
    } else {
      EXPECT_EQ(result, static_cast<int>(std::wcslen(c.text)));
    }
    EXPECT_EQ(out[c.size], L'#') << "wrote past the size";
  }
  // With size 0 there is no room even for a terminator, so the call must fail without writing to
  // this single character.
  wchar_t untouched = L'#';
  EXPECT_LT(FormatText(&untouched, 0, L"abc"), 0);
  EXPECT_EQ(untouched, L'#');
}

}  // namespace
