// Taking paths apart and putting them together: name part, extension,
// directory part, cutting, replacing, joining, separators.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "platform/paths.h"

namespace {

// Runs path helpers over tables of inputs and compares the text they leave behind. The helper here
// turns a null pointer into "<null>", so that a missing extension can be compared and printed like
// other results. Functions that edit in place get a fresh copy of the input for each row. Sizes
// count the terminator, and results that do not fit are cut or left unchanged, depending on the
// function.
std::wstring Str(const wchar_t* p) { return p == nullptr ? L"<null>" : std::wstring(p); }

TEST(PathPieces, NamePartAndExtension) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
    // Includes the dot, and is null if the name has none. The last dot counts, so "x.tar.gz" gives
    // ".gz", and a name that starts with its one dot is all extension.
    const wchar_t* extension;
  } cases[] = {
      {L"C:file", L"file", nullptr},
      {L"dir/", L"", nullptr},
      {L"a\\b/c.txt", L"c.txt", L".txt"},
      {L"x.tar.gz", L"x.tar.gz", L".gz"},
      {L"dir.d\\file", L"file", nullptr},  // a dot in the folder is no extension
      {L".hidden", L".hidden", L".hidden"},
      {L"C:", L"", nullptr},
      {L"", L"", nullptr},
      {L"\\\\srv\\share", L"share", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(NamePartOf(c.path)), c.name) << c.path;
    EXPECT_EQ(Str(ExtensionOf(c.path)), Str(c.extension)) << c.path;
  }
  EXPECT_EQ(ExtensionOf(static_cast<const wchar_t*>(nullptr)), nullptr);
}

TEST(PathPieces, CharacterTests) {
  EXPECT_EQ(*LastCharOf(L"ab"), L'b');
  // Held in a variable because the next check compares addresses: for empty text the result must
  // be the very pointer passed in, which points at the terminator.
  const wchar_t* empty = L"";
  EXPECT_EQ(LastCharOf(empty), empty);
  EXPECT_TRUE(IsPathSeparator(L'\\'));
  EXPECT_TRUE(IsPathSeparator(L'/'));
  EXPECT_FALSE(IsPathSeparator(L':'));
  EXPECT_FALSE(HasWildcards(nullptr));
  EXPECT_FALSE(HasWildcards(L"a.b"));
  EXPECT_TRUE(HasWildcards(L"*.b"));
  EXPECT_TRUE(HasWildcards(L"a\\?"));
}

TEST(PathPieces, CutNamePartKeepsTheRoot) {
  // The separator goes together with the name unless it belongs to the root: "a\\b" becomes "a",
  // but "C:\\a" keeps its backslash. With a trailing separator the name part is empty, so just
  // that separator is cut.
  struct Case {
    const wchar_t* path;
    const wchar_t* expected;
  } cases[] = {
      {L"a\\b", L"a"},     {L"C:\\a\\b", L"C:\\a"}, {L"C:\\a", L"C:\\"}, {L"C:a", L"C:"},
      {L"\\a", L"\\"},     {L"a", L""},             {L"a/b", L"a"},      {L"C:/a", L"C:/"},
      {L"a\\b\\", L"a\\b"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[32];
    std::wcscpy(buffer, c.path);
    CutNamePart(buffer);
    EXPECT_STREQ(buffer, c.expected) << c.path;
  }
}

TEST(PathPieces, CopyDirectoryPart) {
  // The directory part keeps its final separator here, unlike the result of CutNamePart. With size
  // 3 the copy "C:\\a\\" is cut to "C:" and a terminator.
  struct Case {
    const wchar_t* path;
    size_t size;
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\a\\b", 32, L"C:\\a\\"},
      {L"C:b", 32, L"C:"},
      {L"b", 32, L""},
      {L"C:\\a\\b", 3, L"C:"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[32];
    CopyDirectoryPart(c.path, buffer, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.path << L" size " << c.size;
  }
}

TEST(PathPieces, ReplaceNamePartStaysInTheBuffer) {
  wchar_t buffer[16];
  std::wcscpy(buffer, L"C:\\a\\old.txt");
  ReplaceNamePart(buffer, L"new", 16);
  EXPECT_STREQ(buffer, L"C:\\a\\new");

  // Buffer of 8: three characters are the folder, so four are left for the name.
  std::wmemset(buffer, L'#', 16);
  std::wcscpy(buffer, L"ab\\x");
  ReplaceNamePart(buffer, L"12345678", 8);
  EXPECT_STREQ(buffer, L"ab\\1234");
  // The name is cut to fit, so nothing may be written from index 8 on, even though the array
  // itself goes further.
  EXPECT_EQ(buffer[8], L'#');
}

TEST(PathPieces, SetExtension) {
  struct Case {
    const wchar_t* path;
    // Given without a dot, which the function adds. Null removes the old extension together with
    // its dot.
    const wchar_t* extension;
    // With size 8, "name." takes five places and the terminator one, so two letters of "longext"
    // remain.
    size_t size;
    const wchar_t* expected;
  } cases[] = {
      {L"name.zip", L"z01", 32, L"name.z01"},
      {L"name.zip", nullptr, 32, L"name"},
      {L"dir.d\\file", L"txt", 32, L"dir.d\\file.txt"},
      {L"", L"txt", 32, L""},
      {L"name.zip", L"longext", 8, L"name.lo"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[32];
    std::wcscpy(buffer, c.path);
    SetExtension(buffer, c.extension, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.path;
  }
}

TEST(PathPieces, AddTrailingBackslashAndJoin) {
  // Adding needs room for the backslash and the terminator: "abc" takes 5, and with 4 it stays as
  // it was. A final '/' does not count as a backslash, so "a/" still gets one, and empty text
  // stays empty.
  struct Case {
    const wchar_t* path;
    size_t size;
    const wchar_t* expected;
  } cases[] = {
      {L"a", 32, L"a\\"}, {L"a\\", 32, L"a\\"}, {L"a/", 32, L"a/\\"},
      {L"", 32, L""},     {L"abc", 4, L"abc"},  {L"abc", 5, L"abc\\"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[32];
    std::wcscpy(buffer, c.path);
    AddTrailingBackslash(buffer, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.path << L" size " << c.size;
  }

  wchar_t joined[32];
  JoinPath(L"C:\\d", L"f", joined, 32);
  EXPECT_STREQ(joined, L"C:\\d\\f");
  JoinPath(L"C:\\d\\", L"f", joined, 32);
  EXPECT_STREQ(joined, L"C:\\d\\f");
  JoinPath(L"", L"f", joined, 32);
  EXPECT_STREQ(joined, L"f");
  // The folder with its separator takes five of the seven places and the terminator one, which
  // leaves a single letter of the name.
  JoinPath(L"C:\\d", L"file", joined, 7);
  EXPECT_STREQ(joined, L"C:\\d\\f");
  // The destination may be the folder itself.
  std::wcscpy(joined, L"dir");
  // Source and destination are the same buffer, so the folder text must not be overwritten before
  // it has been used.
  JoinPath(joined, L"x", joined, 32);
  EXPECT_STREQ(joined, L"dir\\x");
}

TEST(PathPieces, CopyWithBackslashes) {
  wchar_t buffer[8];
  CopyWithBackslashes(L"a/b\\c/", buffer, 8);
  EXPECT_STREQ(buffer, L"a\\b\\c\\");
  // Size 4 leaves three characters and a terminator, and the separator among them is still
  // converted.
  CopyWithBackslashes(L"a/b/c/d/e", buffer, 4);
  EXPECT_STREQ(buffer, L"a\\b");
}

}  // namespace
