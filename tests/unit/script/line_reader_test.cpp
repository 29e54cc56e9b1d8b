// The line grammar: where lines end (LF, CR, the CR that swallows the next
// character), the first '=' split with nothing trimmed, the 4095-character
// cut, and the environment expansion of values but not of names.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "script_test_support.h"
#include "app/script/script_reader.h"

namespace {

// Checks ReadScriptLine by turning a whole text into a list of records and comparing that list
// with the expected one. ReadAll drives the reader as a script run would, feeding the returned
// position back in until it is null, and the parameterised cases and most single tests go through
// it. The expansion tests also depend on process environment variables, which they set before
// reading and delete afterwards.
struct LineRead {
  std::wstring name;
  std::wstring value;
  bool hadEquals;
  bool wasCut;
  bool operator==(const LineRead&) const = default;
};

// gtest calls this when a comparison fails. It prints lengths instead of text, because a line may
// hold 4095 characters; two texts of equal length therefore look the same in the message.
void PrintTo(const LineRead& l, std::ostream* os) {
  *os << "{name[" << l.name.size() << "] value[" << l.value.size() << "] eq=" << l.hadEquals
      << " cut=" << l.wasCut << "}";
}

// Both buffers are reused on each pass, so the strings are copied into the record before the next
// read. Without withValue the reader gets a null value buffer, and the record takes an empty
// string because the local one was never filled.
std::vector<LineRead> ReadAll(const std::wstring& text, bool withValue, ExpandValueFn expand = nullptr) {
  std::vector<LineRead> lines;
  wchar_t name[kScriptLineChars];
  wchar_t value[kScriptLineChars];
  const wchar_t* pos = text.c_str();
  for (;;) {
    bool eq = false;
    bool cut = false;
    pos = ReadScriptLine(pos, name, withValue ? value : nullptr, &eq, &cut, kScriptLineChars, expand);
    if (pos == nullptr) break;
    lines.push_back({name, withValue ? value : L"", eq, cut});
  }
  return lines;
}

struct LineCase {
  const char* label;
  std::wstring text;
  std::vector<LineRead> want;
};

class LineReaderTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineReaderTest, SplitsLinesAndNameFromValue) {
  EXPECT_EQ(ReadAll(GetParam().text, true), GetParam().want);
}

const std::wstring k4100(4100, L'A');
const std::wstring k4094(4094, L'N');

// A CR swallows whatever follows: in "\r\n" that is the LF, so no empty line appears, and in
// "1\rXSilent=2" it is the X, so the next name is "Silent". An uncut 4100-character line comes
// back as 4095 + 5.
INSTANTIATE_TEST_SUITE_P(
    Grammar, LineReaderTest,
    testing::Values(
        LineCase{"crlf_pairs", L"Title=Hello\r\nPath=x", {{L"Title", L"Hello", true, false}, {L"Path", L"x", true, false}}},
        LineCase{"lone_cr_eats_next_letter", L"Silent=1\rXSilent=2", {{L"Silent", L"1", true, false}, {L"Silent", L"2", true, false}}},
        LineCase{"cr_at_end_ends_text", L"a=b\r", {{L"a", L"b", true, false}}},
        LineCase{"empty_lines_kept", L"x\n\ny", {{L"x", L"", false, false}, {L"", L"", false, false}, {L"y", L"", false, false}}},
        LineCase{"spaces_around_equals_stay", L" Path = C:\\x ", {{L" Path ", L" C:\\x ", true, false}}},
        LineCase{"later_equals_in_value", L"k=a=b", {{L"k", L"a=b", true, false}}},
        LineCase{"empty_name", L"=v", {{L"", L"v", true, false}}},
        LineCase{"line_of_4100_is_4095_then_5", k4100, {{std::wstring(4095, L'A'), L"", false, true}, {std::wstring(5, L'A'), L"", false, false}}},
        // The '=' is the 4095th character taken: the cut falls right after it.
        LineCase{"equals_counts_towards_cut", k4094 + L"=xyz", {{k4094, L"", true, true}, {L"xyz", L"", false, false}}}),
    script_test::LabelOf<LineCase>);

// With no place to put a value, the '=' is ordinary text and is not reported.
TEST(LineReader, WithoutValueBufferKeepsEqualsInLine) {
  const auto lines = ReadAll(L"a=b\nc", false);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].name, L"a=b");
  EXPECT_FALSE(lines[0].hadEquals);
  EXPECT_EQ(lines[1].name, L"c");
}

// cut starts as true, so the check proves that the reader clears it even when there is no text.
TEST(LineReader, ExhaustedOrMissingTextGivesNone) {
  wchar_t name[kScriptLineChars];
  wchar_t value[kScriptLineChars];
  bool cut = true;
  EXPECT_EQ(ReadScriptLine(nullptr, name, value, nullptr, &cut, kScriptLineChars), nullptr);
  EXPECT_FALSE(cut);
  EXPECT_EQ(ReadScriptLine(L"", name, value, nullptr, &cut, kScriptLineChars), nullptr);
}

// The second line has no '=', so its whole text counts as a name and stays unexpanded.
TEST(LineReader, ExpandsValuesFromTheEnvironmentButNotNames) {
  SetEnvironmentVariableW(L"OSTREL_SCRIPT_WHO", L"Mario Rossi");
  const auto lines = ReadAll(L"%OSTREL_SCRIPT_WHO%=Ciao %OSTREL_SCRIPT_WHO%, %OSTREL_SCRIPT_NONE%\nplain %OSTREL_SCRIPT_WHO%",
                             true, ExpandWithEnvironment);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].name, L"%OSTREL_SCRIPT_WHO%");
  // An unknown variable stays as written.
  EXPECT_EQ(lines[0].value, L"Ciao Mario Rossi, %OSTREL_SCRIPT_NONE%");
  EXPECT_EQ(lines[1].name, L"plain %OSTREL_SCRIPT_WHO%");
  SetEnvironmentVariableW(L"OSTREL_SCRIPT_WHO", nullptr);
}

// The written value is just 40 characters, but two expansions of 3000 give 6000, past what a line
// buffer takes. The result is the unexpanded text, not a truncated one.
TEST(LineReader, ExpansionTooLongForTheBufferKeepsTheValue) {
  SetEnvironmentVariableW(L"OSTREL_SCRIPT_LONG", std::wstring(3000, L'z').c_str());
  const auto lines = ReadAll(L"Title=%OSTREL_SCRIPT_LONG%%OSTREL_SCRIPT_LONG%", true, ExpandWithEnvironment);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].value, L"%OSTREL_SCRIPT_LONG%%OSTREL_SCRIPT_LONG%");
  SetEnvironmentVariableW(L"OSTREL_SCRIPT_LONG", nullptr);
}

}  // namespace
