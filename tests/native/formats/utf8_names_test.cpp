// UTF-8 member names cut at the buffer's end: a pair of UTF-16 units is never
// split, whether it came from one four-byte sequence or from two encoded
// surrogate halves (which the lenient decoder also accepts).
#include <gtest/gtest.h>

#include <string>

#include "formats/zip/member_names.h"

namespace {

TEST(DecodeUtf8, NeverSplitsAPairAtTheCut) {
  struct Case {
    const char* what;
    const char* raw;
    size_t capacity;
    std::u16string expected;
  };
  const Case cases[] = {
      {"four-byte sequence, room for one unit", "a\xf0\x9f\x98\x80", 3, u"a"},
      {"four-byte sequence, room for both", "a\xf0\x9f\x98\x80", 4, u"a\xd83d\xde00"},
      {"encoded halves, room for one unit", "a\xed\xa5\x98\xed\xbc\x8f", 3, u"a"},
      {"encoded halves, room for both", "a\xed\xa5\x98\xed\xbc\x8f", 4, u"a\xd958\xdf0f"},
      {"high half, an invalid sequence, low half", "a\xed\xa5\x98\xf4\xa5\x80\x80\xed\xbc\x8f", 3, u"a"},
      {"high half, an invalid sequence, low half, room for both", "a\xed\xa5\x98\xf4\xa5\x80\x80\xed\xbc\x8f", 4,
       u"a\xd958\xdf0f"},
      {"lone high half with room for two", "a\xed\xa5\x98", 4, u"a\xd958"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wchar_t out[8];
    DecodeUtf8(c.raw, out, c.capacity);
    std::u16string got;
    for (size_t i = 0; i < c.capacity && out[i] != 0; ++i) got.push_back(static_cast<char16_t>(out[i]));
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
