// Finding the script at the end of the module file: the comment of the end
// record the archive reader takes (a record inside a comment does not count,
// nor does an earlier record that is not the archive's), a comment cut by the
// end of the file, and the whole load from a file with its ANSI conversion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/script/script_reader.h"
#include "platform/win32_file_system.h"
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

TEST_P(CommentSearchTest, TakesTheCommentOfTheArchivesRecord) {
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
// A comment that ends in a whole end record of its own, whose comment (9
// bytes) reaches the end of the file as well.
const std::string kFake = "Title=A\n" + EndRecord("Silent=1\n");

INSTANTIATE_TEST_SUITE_P(
    Reader, CommentSearchTest,
    testing::Values(
        SearchCase{"plain", kStub + EndRecord("Title=Ciao"), true, "Title=Ciao"},
        SearchCase{"empty_comment_is_no_script", kStub + EndRecord(""), false, ""},
        // The record that reaches the end is the archive's; the one in front
        // of the stray bytes belongs to nothing that is extracted.
        SearchCase{"earlier_record_with_a_comment_is_not_the_archives", kStub + EndRecord("Path=x") + "yy" + EndRecord(""),
                   false, ""},
        SearchCase{"record_inside_the_comment_does_not_count", kStub + EndRecord(kFake), true, kFake},
        SearchCase{"signing_alignment_after_the_comment", kStub + EndRecord(kFake) + std::string(5, '\0'), true, kFake},
        SearchCase{"length_cut_to_the_bytes_present", kStub + EndRecord("Text=abc", 500), true, "Text=abc"},
        SearchCase{"comment_cut_before_its_first_byte_is_no_script", kStub + EndRecord("", 500), false, ""},
        SearchCase{"record_at_the_start_of_the_file", EndRecord("Title=zero"), true, "Title=zero"},
        SearchCase{"too_short", std::string("PK\x05\x06", 4), false, ""}),
    script_test::LabelOf<SearchCase>);

TEST(LoadSetupScript, ReadsTheCommentOfABigFileFromItsTail) {
  ScratchFolder folder;
  const std::wstring path = folder / L"setup.exe";
  // 0xE8 is a grave e in the ANSI code page of the tests (1252).
  ASSERT_TRUE(WriteBytes(path, std::string(200000, 'M') + EndRecord("Title=Perch\xE8\r\nSilent=1")));
  size_t length = 0;
  Win32FileSystem files;
  wchar_t* text = LoadSetupScript(files, path.c_str(), &length);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), L"Title=Perch\u00E8\r\nSilent=1");
  EXPECT_EQ(length, 22u);
  std::free(text);
}

TEST(LoadSetupScript, RecordBeyondTheSearchedTailIsNotFound) {
  ScratchFolder folder;
  const std::wstring path = folder / L"setup.exe";
  // The end record must lie in the last 66000 bytes; here it is further back.
  ASSERT_TRUE(WriteBytes(path, EndRecord("Title=far") + std::string(70000, 'M')));
  size_t length = 7;
  Win32FileSystem files;
  EXPECT_EQ(LoadSetupScript(files, path.c_str(), &length), nullptr);
  EXPECT_EQ(length, 0u);
}

TEST(LoadSetupScript, NoScriptForAMissingFileOrAnEmptyComment) {
  ScratchFolder folder;
  size_t length = 7;
  Win32FileSystem files;
  EXPECT_EQ(LoadSetupScript(files, (folder / L"missing.exe").c_str(), &length), nullptr);
  EXPECT_EQ(length, 0u);
  const std::wstring path = folder / L"small.exe";
  ASSERT_TRUE(WriteBytes(path, "MZ" + EndRecord("")));
  EXPECT_EQ(LoadSetupScript(files, path.c_str(), &length), nullptr);
}

}  // namespace
