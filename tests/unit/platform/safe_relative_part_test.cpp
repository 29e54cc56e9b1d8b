// Stored member names that try to leave the destination folder must come out
// relative and without a climbing component.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "platform/paths.h"

namespace {

TEST(SafeRelativePart, StripsEverythingThatCouldEscape) {
  struct Case {
    const wchar_t* stored;
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\x\\y", L"x\\y"},
      {L"\\\\srv\\share\\x", L"x"},
      {L"a\\..\\..\\b", L"b"},
      {L"..\\..\\f", L"f"},
      {L"../../x", L"x"},
      {L"./../f", L"f"},
      {L".\\.\\f", L"f"},
      {L"...", L"..."},
      {L"..", L""},
      {L"..\\", L""},
      {L".hidden", L".hidden"},
      {L"a\\..", L"a\\.."},
      {L"a/b/c", L"a/b/c"},
      {L"\\abs\\f", L"abs\\f"},
      {L"//x/y", L"x/y"},
      {L"C:..\\x", L"x"},            // drive-relative climb
      {L"C:\\\\srv\\sh\\x", L"x"},    // stacked prefixes
      {L"\\\\srv\\share\\..\\..\\x", L"x"},
      {L"...\\x", L"x"},
      {L"dir\\...\\x", L"dir\\...\\x"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    wchar_t out[kPathBufferChars];
    const wchar_t* result = SafeRelativePart(c.stored, out);
    EXPECT_STREQ(result, c.expected) << c.stored;
    EXPECT_STREQ(out, c.expected) << c.stored;
    // The result is a tail of the stored name, not a copy.
    EXPECT_GE(result, c.stored);
    EXPECT_LE(result, c.stored + std::wcslen(c.stored));
  }
}

TEST(SafeRelativePart, DestinationMayBeTheNameItself) {
  static wchar_t buffer[kPathBufferChars];
  std::wcscpy(buffer, L"..\\..\\dir\\file.txt");
  SafeRelativePart(buffer, buffer);
  EXPECT_STREQ(buffer, L"dir\\file.txt");

  std::wcscpy(buffer, L"keep\\me");
  EXPECT_EQ(SafeRelativePart(buffer), buffer);
  EXPECT_STREQ(buffer, L"keep\\me");
}

TEST(SafeRelativePart, LongNameIsCutInTheDestination) {
  const std::wstring stored = L"..\\" + std::wstring(3000, L'n');
  static wchar_t out[kPathBufferChars];
  SafeRelativePart(stored.c_str(), out);
  EXPECT_EQ(std::wcslen(out), kPathBufferChars - 1);
}

}  // namespace
