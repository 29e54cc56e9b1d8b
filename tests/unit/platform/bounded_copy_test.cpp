// Bounded copies: never past the size, always terminated, zero-filled tail.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "platform/paths.h"

namespace {

// Fills a buffer with L'#' so that an element the call left alone can be told from one it wrote.
// The results are then read as strings, and where a size ends inside the buffer the element just
// past it must still hold the filler.
TEST(CopyBounded, CutsTerminatesAndClearsTheTail) {
  wchar_t buffer[8];
  std::wmemset(buffer, L'#', 8);
  CopyBounded(buffer, L"ab", 6);
  EXPECT_STREQ(buffer, L"ab");
  for (int i = 2; i < 6; ++i) EXPECT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(buffer[6], L'#') << "wrote past the size";

  std::wmemset(buffer, L'#', 8);
  CopyBounded(buffer, L"abcdefgh", 4);
  EXPECT_STREQ(buffer, L"abc");
  EXPECT_EQ(buffer[4], L'#');

  std::wmemset(buffer, L'#', 8);
  CopyBounded(buffer, L"abc", 0);
  EXPECT_EQ(buffer[0], L'#') << "size 0 must write nothing";

  // The buffer still starts with L'#' after the size 0 call, so an empty string here shows that
  // this call wrote the terminator into its single element.
  CopyBounded(buffer, L"xyz", 1);
  EXPECT_STREQ(buffer, L"");
}

TEST(AppendBounded, AppendsOnlyWhatFits) {
  struct Case {
    const wchar_t* start;
    const wchar_t* tail;
    // Size of the whole buffer in characters, terminator included: with 5, "ab" leaves room for
    // two more, so "cdefgh" adds "cd".
    size_t size;
    const wchar_t* expected;
  } cases[] = {
      {L"ab", L"cd", 8, L"abcd"},
      {L"ab", L"cdefgh", 5, L"abcd"},
      {L"abcd", L"e", 5, L"abcd"},  // buffer already full: nothing appended
      {L"", L"xyz", 2, L"x"},
      {L"ab", L"", 8, L"ab"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[16];
    std::wmemset(buffer, L'#', 16);
    std::wcscpy(buffer, c.start);
    AppendBounded(buffer, c.tail, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.start << L" + " << c.tail;
    EXPECT_EQ(buffer[c.size], L'#') << "wrote past the size";
  }
}

}  // namespace
