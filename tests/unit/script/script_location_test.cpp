// Finding the script at the end of the module file: the backward search for
// an end record with a non-empty comment, a fake record inside a comment, a
// comment cut by the end of the file, and the whole load from a file with
// its ANSI conversion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/script/script_reader.h"
#include "script_test_support.h"

namespace {

using script_test::ScratchFolder;
using script_test::WriteBytes;

// An end record (no disks, no entries) followed by the comment bytes; the
// stated length is the comment's unless given.
std::string EndRecord(const std::string& comment, int statedLength = -1) {
  const unsigned length = statedLength < 0 ? static_cast<unsigned>(comment.size()) : static_cast<unsigned>(statedLength);
  std::string record("PK\x05\x06", 4);
  record += std::string(16, '\0');
  record += static_cast<char>(length & 0xFF);
  record += static_cast<char>(length >> 8);
  return record + comment;
}

struct SearchCase {
  const char* label;
  std::string data;
  bool found;
  std::string comment;  // the bytes the result points at
};

class CommentSearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(CommentSearchTest, FindsTheLastRecordWithAComment) {
  const SearchCase& c = GetParam();
  size_t start = 0;
  size_t length = 0;
  const auto* data = reinterpret_cast<const uint8_t*>(c.data.data());
  ASSERT_EQ(FindScriptComment(data, c.data.size(), &start, &length), c.found);
  if (c.found) {
    EXPECT_EQ(c.data.substr(start, length), c.comment);
  }
}

const std::string kStub(100, 'x');
// A comment that carries the bytes of another end record with a length of 9.
const std::string kFake = "Title=A\n" + EndRecord("Silent=1\n");

INSTANTIATE_TEST_SUITE_P(
    Reader, CommentSearchTest,
    testing::Values(
        SearchCase{"plain", kStub + EndRecord("Title=Ciao"), true, "Title=Ciao"},
        SearchCase{"empty_comment_is_no_script", kStub + EndRecord(""), false, ""},
        SearchCase{"empty_record_does_not_stop_search", kStub + EndRecord("Path=x") + "yy" + EndRecord(""), true,
                   "Path=x"},
        SearchCase{"fake_record_in_comment_wins", kStub + EndRecord(kFake), true, "Silent=1\n"},
        SearchCase{"length_cut_to_the_bytes_present", kStub + EndRecord("Text=abc", 500), true, "Text=abc"},
        SearchCase{"position_zero_never_taken", EndRecord("Title=zero"), false, ""},
        SearchCase{"too_short", std::string("PK\x05\x06", 4), false, ""}),
    script_test::LabelOf<SearchCase>);

TEST(LoadSetupScript, ReadsTheCommentOfABigFileFromItsTail) {
  ScratchFolder folder;
  const std::wstring path = folder / L"setup.exe";
  // 0xE8 is a grave e in the ANSI code page of the tests (1252).
  ASSERT_TRUE(WriteBytes(path, std::string(200000, 'M') + EndRecord("Title=Perch\xE8\r\nSilent=1")));
  size_t length = 0;
  wchar_t* text = LoadSetupScript(path.c_str(), &length);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), L"Title=Perch\u00E8\r\nSilent=1");
  EXPECT_EQ(length, 22u);
  std::free(text);
}

TEST(LoadSetupScript, RecordBeyondTheSearchedTailIsNotFound) {
  ScratchFolder folder;
  const std::wstring path = folder / L"setup.exe";
  // The end record must lie in the last 65536 bytes; here it is further back.
  ASSERT_TRUE(WriteBytes(path, EndRecord("Title=far") + std::string(70000, 'M')));
  size_t length = 7;
  EXPECT_EQ(LoadSetupScript(path.c_str(), &length), nullptr);
  EXPECT_EQ(length, 0u);
}

TEST(LoadSetupScript, NoScriptForAMissingFileOrAnEmptyComment) {
  ScratchFolder folder;
  size_t length = 7;
  EXPECT_EQ(LoadSetupScript((folder / L"missing.exe").c_str(), &length), nullptr);
  EXPECT_EQ(length, 0u);
  const std::wstring path = folder / L"small.exe";
  ASSERT_TRUE(WriteBytes(path, "MZ" + EndRecord("")));
  EXPECT_EQ(LoadSetupScript(path.c_str(), &length), nullptr);
}

}  // namespace
