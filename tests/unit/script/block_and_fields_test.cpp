// Multi-line blocks (braces, trailing spaces, CR LF, cut lines, the size
// limit), the comma-separated fields of a value (quotes, doubled quotes, the
// empty quoted field, blanks after commas) and the escapes of question texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "script_test_support.h"
#include "formats/script/script_grammar.h"

namespace {

struct BlockResult {
  std::wstring text;
  std::wstring rest;  // what the next stage-runner read starts at
};

BlockResult ReadBlock(const std::wstring& script) {
  const wchar_t* pos = script.c_str();
  wchar_t* block = ReadScriptBlock(&pos);
  BlockResult result{block != nullptr ? block : L"<null>", pos != nullptr ? pos : L"<none>"};
  std::free(block);
  return result;
}

struct BlockCase {
  const char* label;
  std::wstring script;  // what follows the Text or License line
  std::wstring text;
  std::wstring rest;
};

class BlockReaderTest : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockReaderTest, GathersLinesUpToTheClosingBrace) {
  const BlockResult got = ReadBlock(GetParam().script);
  EXPECT_EQ(got.text, GetParam().text);
  EXPECT_EQ(got.rest, GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, BlockReaderTest,
    testing::Values(
        BlockCase{"braced", L"{\nline one\r\nline two\n}\nTitle=x", L"line one\r\nline two\r\n", L"Title=x"},
        BlockCase{"without_braces_runs_to_end", L"a\nb", L"a\r\nb\r\n", L""},
        BlockCase{"opening_line_dropped_whole_text_after_close_lost", L"{ ignored\n a  \n\n}tail\nnext",
                  L" a\r\n\r\n", L"next"},
        BlockCase{"brace_after_text_is_text", L"a\n{\n}", L"a\r\n{\r\n", L""},
        BlockCase{"equals_percent_quotes_kept", L"{\nSilent=%TEMP%,\"q\"\n}", L"Silent=%TEMP%,\"q\"\r\n", L""},
        // A cut line keeps its trailing spaces and goes on with the next piece.
        BlockCase{"cut_line_continues", std::wstring(4092, L'A') + L"   B\n}",
                  std::wstring(4092, L'A') + L"   B\r\n", L""}),
    script_test::LabelOf<BlockCase>);

TEST(BlockReader, LineThatWouldPassTheLimitIsConsumedAndEndsTheBlock) {
  // Lines of 4000 characters take 4002 with CR LF: 16 fit under 65531, the
  // 17th does not and is dropped; reading goes on with the 18th.
  std::wstring script;
  for (int i = 0; i < 18; ++i) script += std::wstring(4000, static_cast<wchar_t>(L'a' + i)) + L"\n";
  const BlockResult got = ReadBlock(script);
  EXPECT_EQ(got.text.size(), 16u * 4002u);
  EXPECT_EQ(got.text.substr(got.text.size() - 3), L"p\r\n");
  EXPECT_EQ(got.rest, std::wstring(4000, L'r') + L"\n");
}

TEST(BlockReader, CutLinesOfSpacesNearTheLimitStayInsideTheBuffer) {
  // The trailing spaces of a cut line do not count towards the limit; two
  // cut pieces of spaces on top of a nearly full block must still fit.
  std::wstring script;
  for (int i = 0; i < 20478; ++i) script += L"a\n";
  script += std::wstring(3 * 4095, L' ') + L"z\n";
  const BlockResult got = ReadBlock(script);
  EXPECT_LT(got.text.size(), kScriptBlockChars);
  EXPECT_EQ(got.text.substr(0, 6), L"a\r\na\r\n");
}

struct FieldCase {
  const char* label;
  std::wstring value;
  std::vector<std::wstring> fields;  // all six
};

std::vector<std::wstring> SplitAll(const std::wstring& value) {
  std::vector<std::wstring> fields;
  wchar_t field[kScriptLineChars];
  const wchar_t* pos = value.c_str();
  for (int i = 0; i < kScriptFieldCount; ++i) {
    pos = SplitScriptFields(pos, field);
    fields.emplace_back(field);
  }
  return fields;
}

class FieldSplitTest : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldSplitTest, SplitsIntoSixFields) { EXPECT_EQ(SplitAll(GetParam().value), GetParam().fields); }

INSTANTIATE_TEST_SUITE_P(
    Grammar, FieldSplitTest,
    testing::Values(
        FieldCase{"plain", L"one,two,three", {L"one", L"two", L"three", L"", L"", L""}},
        FieldCase{"quoted_comma", L"\"a,b\",c", {L"a,b", L"c", L"", L"", L"", L""}},
        FieldCase{"doubled_quotes_outside", L"say \"\"hi\"\"", {L"say \"hi\"", L"", L"", L"", L"", L""}},
        FieldCase{"doubled_quote_inside", L"\"x\"\"y\",z", {L"x\"y", L"z", L"", L"", L"", L""}},
        FieldCase{"never_closed_quote_is_a_character", L"\"unclosed,x", {L"\"unclosed", L"x", L"", L"", L"", L""}},
        FieldCase{"empty_quoted_field", L"\"\",x,\"\"", {L"", L"x", L"", L"", L"", L""}},
        FieldCase{"blanks_after_comma_skipped_before_kept", L"a  ,  b,\t c", {L"a  ", L"b", L"c", L"", L"", L""}},
        FieldCase{"leading_space_kept", L" lead,x", {L" lead", L"x", L"", L"", L"", L""}},
        FieldCase{"empty_between_commas", L"a,,b", {L"a", L"", L"b", L"", L"", L""}},
        FieldCase{"seventh_not_read", L"a,b,c,d,e,f,g", {L"a", L"b", L"c", L"d", L"e", L"f"}},
        FieldCase{"shortcut_line", L"P,\"C:\\My App\\app.exe\" -x,My Suite,Starts it,App",
                  {L"P", L"C:\\My App\\app.exe -x", L"My Suite", L"Starts it", L"App", L""}}),
    script_test::LabelOf<FieldCase>);

TEST(FieldSplit, EndOfValueGivesNoneAndLeavesValueUntouched) {
  const std::wstring value = L"\"a,b\",c";
  wchar_t field[kScriptLineChars];
  const wchar_t* pos = SplitScriptFields(value.c_str(), field);
  pos = SplitScriptFields(pos, field);
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(*pos, 0);
  EXPECT_EQ(SplitScriptFields(pos, field), nullptr);
  EXPECT_STREQ(field, L"");
  EXPECT_EQ(value, L"\"a,b\",c");
}

TEST(BackslashEscapes, RewritesOnlyDoubledBackslashAndN) {
  const struct {
    std::wstring in;
    std::wstring out;
  } cases[] = {
      {L"a\\\\b", L"a\\b"},
      {L"line\\nnext", L"line\nnext"},
      {L"c:\\temp\\x", L"c:\\temp\\x"},
      {L"\\\\n", L"\\n"},  // the escaped backslash does not escape the n
      {L"end\\", L"end\\"},
  };
  for (const auto& c : cases) {
    std::wstring text = c.in;
    ExpandBackslashEscapes(text.data());
    EXPECT_EQ(std::wstring(text.c_str()), c.out) << "from " << testing::PrintToString(c.in);
  }
}

}  // namespace
