// Drive letters, roots, full paths and the long-path form, with the current
// folder set by the test (restored afterwards).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/paths.h"
#include "temp_folder.h"

namespace {

// Checks how paths are classified and turned into full or prefixed form, much of which depends on
// the process-wide current folder. The guard type switches that folder and puts the old one back
// when destroyed. It is declared after the TempFolder it points to, so it goes first and the
// process has left the scratch folder before that object is destroyed. Conversion results pass
// through a helper that makes a refusal comparable as text.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::wstring& folder) {
    GetCurrentDirectoryW(MAX_PATH, saved_);
    EXPECT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  }
  ~CurrentFolder() { SetCurrentDirectoryW(saved_); }

 private:
  wchar_t saved_[MAX_PATH];
};

// Returns "<false>" for a refusal, so one comparison covers both outcomes. Going through c_str()
// ends the result at the terminator; returning the string itself would keep the filler behind it.
std::wstring LongForm(const std::wstring& path, size_t size = kPathBufferChars) {
  std::wstring out(size, L'#');
  if (!ToLongPath(path.c_str(), out.data(), size)) return L"<false>";
  return out.c_str();
}

TEST(DriveAndRoot, DriveLetterAndFullPath) {
  struct Case {
    const wchar_t* path;
    bool drive;
    // A drive letter alone is not enough: "C:x" is relative to the current folder of drive C, so
    // it has a drive but is no full path. A share path is full without any drive.
    bool full;
  } cases[] = {
      {L"c:", true, false},       {L"C:\\x", true, true},   {L"d:/x", true, true},
      {L"C:x", true, false},      {L"1:\\x", false, false}, {L":x", false, false},
      {L"", false, false},        {L"ab", false, false},    {L"\\\\srv\\s", false, true},
      {L"\\x", false, false},     {L"x", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasDriveLetter(c.path), c.drive) << c.path;
    EXPECT_EQ(IsFullPath(c.path), c.full) << c.path;
  }
}

TEST(DriveAndRoot, RootOfPath) {
  // A share root ends with a backslash if the path goes on after the share name, and has none if
  // the path stops there. A server without a share has no root.
  struct Case {
    const wchar_t* path;
    size_t size;
    const wchar_t* expected;
  } cases[] = {
      {L"d:\\x", 32, L"d:\\"},
      {L"C:", 32, L"C:\\"},
      {L"\\\\srv\\share", 32, L"\\\\srv\\share"},
      {L"\\\\srv\\share\\dir\\f", 32, L"\\\\srv\\share\\"},
      {L"\\\\srv", 32, L""},
      {L"\\\\srv\\share\\x", 5, L""},  // does not fit: empty, not cut
      {L"relative\\x", 32, L""},
      {L"\\rooted", 32, L""},
  };
  for (const Case& c : cases) {
    wchar_t buffer[32];
    std::wmemset(buffer, L'#', 32);
    RootOfPath(c.path, buffer, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.path;
  }
}

TEST(ToLongPath, FormsAgainstTheCurrentFolder) {
  TempFolder folder;
  CurrentFolder current(folder.Path());
  const std::wstring cur = folder.Path();
  // The two characters "X:" of the current folder. A path that starts with a separator takes just
  // these, while other relative paths take the whole folder.
  const std::wstring drive = cur.substr(0, 2);
  struct Case {
    std::wstring path;
    std::wstring expected;
  } cases[] = {
      {L"C:\\a", L"\\\\?\\C:\\a"},
      {L"C:/a/b", L"\\\\?\\C:/a/b"},  // separators are left alone
      {L"\\\\srv\\sh\\f", L"\\\\?\\UNC\\srv\\sh\\f"},
      {L"a\\b", L"\\\\?\\" + cur + L"\\a\\b"},
      {L".\\a", L"\\\\?\\" + cur + L"\\a"},
      {L"..\\a", L"\\\\?\\" + cur + L"\\..\\a"},  // not resolved
      {L"\\a", L"\\\\?\\" + drive + L"\\a"},
      {L"/a", L"\\\\?\\" + drive + L"/a"},
      {L"", L"<false>"},
  };
  for (const Case& c : cases) EXPECT_EQ(LongForm(c.path), c.expected) << c.path;
}

TEST(ToLongPath, CurrentFolderAtTheRootGetsNoSecondBackslash) {
  CurrentFolder current(L"C:\\");
  // The root already ends in a backslash, unlike other current folders, so adding one here would
  // give "C:\\\\a".
  EXPECT_EQ(LongForm(L"a"), L"\\\\?\\C:\\a");
}

TEST(ToLongPath, RefusesWhatDoesNotFit) {
  // 3 + 2040 = 2043 characters, and the prefix of 4 makes 2047, the longest result that still fits
  // with its terminator. One more character must be refused.
  const std::wstring drive2043 = L"C:\\" + std::wstring(2040, L'x');
  const std::wstring drive2044 = drive2043 + L"x";
  EXPECT_EQ(LongForm(drive2043), L"\\\\?\\" + drive2043);
  EXPECT_EQ(LongForm(drive2044), L"<false>");

  // 4 + 2037 = 2041 characters. The UNC form replaces the first backslash with seven characters,
  // so the result is 2041 - 1 + 7 = 2047, the same limit as above.
  const std::wstring unc2041 = L"\\\\s\\" + std::wstring(2037, L'u');
  EXPECT_EQ(LongForm(unc2041), L"\\\\?\\UNC" + unc2041.substr(1));
  EXPECT_EQ(LongForm(unc2041 + L"u"), L"<false>");

  TempFolder folder;
  CurrentFolder current(folder.Path());
  const size_t room = kPathBufferChars - 4 - (folder.Path().size() + 1);  // prefix, folder and '\'
  // One less than the room, which leaves a place for the terminator; one more letter takes that
  // place and is refused.
  const std::wstring fits(room - 1, L'r');
  EXPECT_EQ(LongForm(fits), L"\\\\?\\" + folder.Path() + L"\\" + fits);
  EXPECT_EQ(LongForm(fits + L"r"), L"<false>");

  // The size given is what counts, not the usual buffer: 6 + 4 is not below 10.
  EXPECT_EQ(LongForm(L"C:\\abc", 10), L"<false>");
  EXPECT_EQ(LongForm(L"C:\\abc", 11), L"\\\\?\\C:\\abc");
}

TEST(MakeFullPath, ResolvesAgainstTheCurrentFolder) {
  TempFolder folder;
  CurrentFolder current(folder.Path());
  wchar_t out[kPathBufferChars];
  // Neither x nor y exists in the new folder, so the path is resolved as text, unlike ToLongPath,
  // which keeps "..".
  MakeFullPath(L"x\\..\\y", out, kPathBufferChars);
  EXPECT_EQ(std::wstring(out), folder.Path() + L"\\y");

  MakeFullPath(L"", out, kPathBufferChars);
  EXPECT_STREQ(out, L"");
  MakeFullPath(nullptr, out, kPathBufferChars);
  EXPECT_STREQ(out, L"");

  // In place.
  std::wcscpy(out, L"C:\\a\\.\\b");
  MakeFullPath(out, out, kPathBufferChars);
  EXPECT_STREQ(out, L"C:\\a\\b");

  wchar_t small[8];
  MakeFullPath(L"C:\\abcdefgh", small, 8);
  // Seven characters and the terminator fill the buffer of 8. A full path that is too long is cut,
  // where ToLongPath refuses.
  EXPECT_STREQ(small, L"C:\\abcd");
}

}  // namespace
