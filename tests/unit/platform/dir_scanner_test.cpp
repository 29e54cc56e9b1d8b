// DirScanner and QueryFile against a scratch folder: what a listing yields
// and skips, its end, a reused scanner, wildcards, folders and long names.
#include "platform/dir_scanner.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "temp_folder.h"

namespace {

// Builds small folder trees in a scratch folder and compares what DirScanner and QueryFile return
// with what was put there. The helper drains a scanner into a map keyed by path, so the tests do
// not depend on the order in which entries arrive, and its limit of 100 rounds ends the loop even
// if the scanner never reports an end. A scanner needs SetMask before Next yields anything, and a
// new mask restarts it. QueryFile takes one path and needs no such setup.
std::map<std::wstring, FoundFile> ListAll(DirScanner& scanner) {
  std::map<std::wstring, FoundFile> entries;
  FoundFile found;
  for (int guard = 0; guard < 100 && scanner.Next(found); ++guard) entries[found.path] = found;
  return entries;
}

TEST(DirScanner, EmptyFolderAndEmptyMask) {
  TempFolder folder;
  DirScanner scanner;
  FoundFile found;
  EXPECT_FALSE(scanner.Next(found)) << "no mask, nothing to list";
  scanner.SetMask((folder / L"*").c_str());
  EXPECT_FALSE(scanner.Next(found)) << "only . and .. are in the folder";
  EXPECT_FALSE(scanner.Next(found));
  scanner.SetMask((folder / L"nothing*.x").c_str());
  EXPECT_FALSE(scanner.Next(found));
}

TEST(DirScanner, ListsEntriesWithFullPathsAndEndsForGood) {
  TempFolder folder;
  ASSERT_TRUE(WriteWholeFile(folder / L"a.txt", "hello"));
  ASSERT_TRUE(WriteWholeFile(folder / L"b.dat", ""));
  ASSERT_TRUE(CreateDirectoryW((folder / L"sub").c_str(), nullptr));

  DirScanner scanner;
  scanner.SetMask((folder / L"*").c_str());
  // Draining the scanner here also brings it to its end, which the two Next calls further down
  // rely on.
  const auto entries = ListAll(scanner);
  ASSERT_EQ(entries.size(), 3u);
  ASSERT_TRUE(entries.count(folder / L"a.txt"));
  const FoundFile& a = entries.at(folder / L"a.txt");
  EXPECT_EQ(a.size, 5u);
  EXPECT_FALSE(a.isDirectory);
  EXPECT_NE(a.modified, 0u);
  EXPECT_TRUE(entries.at(folder / L"sub").isDirectory);

  FoundFile found;
  EXPECT_FALSE(scanner.Next(found));
  EXPECT_FALSE(scanner.Next(found)) << "the end stays the end";

  // The same scanner with a new mask starts over.
  scanner.SetMask((folder / L"*.txt").c_str());
  // The earlier listing had already run to its end, so a result here shows that SetMask clears
  // that state as well as changing the pattern.
  const auto texts = ListAll(scanner);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts.count(folder / L"a.txt"));
}

TEST(QueryFile, FilesFoldersWildcardsAndMissing) {
  TempFolder folder;
  ASSERT_TRUE(WriteWholeFile(folder / L"a.txt", "12345678"));
  ASSERT_TRUE(CreateDirectoryW((folder / L"dir").c_str(), nullptr));
  // Gives the folder some content, so that a lookup which listed inside it would return a
  // different path from the folder's own.
  ASSERT_TRUE(WriteWholeFile(folder / L"dir\\inner", "i"));

  FoundFile found;
  ASSERT_TRUE(QueryFile((folder / L"a.txt").c_str(), found));
  EXPECT_EQ(found.size, 8u);
  EXPECT_FALSE(found.isDirectory);
  EXPECT_EQ(std::wstring(found.path), folder / L"a.txt");

  ASSERT_TRUE(QueryFile((folder / L"dir").c_str(), found));
  EXPECT_TRUE(found.isDirectory);
  EXPECT_EQ(std::wstring(found.path), folder / L"dir") << "the folder's own entry, not its contents";

  // A pattern that a search would match is still no single file.
  EXPECT_FALSE(QueryFile((folder / L"a.tx?").c_str(), found));
  EXPECT_FALSE(QueryFile((folder / L"*").c_str(), found));
  EXPECT_FALSE(QueryFile((folder / L"missing").c_str(), found));
  EXPECT_FALSE(QueryFile((folder / L"missing\\x").c_str(), found));
}

TEST(QueryFile, TimesMatchTheFile) {
  TempFolder folder;
  const std::wstring path = folder / L"t.bin";
  ASSERT_TRUE(WriteWholeFile(path, "t"));
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const uint64_t when = 130000000000000000ULL;
  // FILETIME holds the 64-bit time as two 32-bit halves, low half first. The cast cuts off the
  // upper bits and the shift by 32 brings them down.
  FILETIME write = {static_cast<DWORD>(when), static_cast<DWORD>(when >> 32)};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &write));
  CloseHandle(h);
  // Set after the time, because a read-only file can refuse later changes. It also gives the
  // attribute checks below a bit to find.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);

  FoundFile found;
  ASSERT_TRUE(QueryFile(path.c_str(), found));
  EXPECT_EQ(found.modified, when);
  EXPECT_TRUE(found.attributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(HasNoSpecialAttrs(found.attributes));
}

TEST(QueryFile, FindsNamesBeyondThePlainLimit) {
  TempFolder folder;
  // The prefix lets CreateDirectoryW go past MAX_PATH; without it the deeper levels could not be
  // created.
  std::wstring deep = L"\\\\?\\" + folder.Path();
  for (int i = 0; i < 4; ++i) {
    // A level adds 81 characters, a backslash and 80 letters, so four levels add 324 and pass
    // MAX_PATH (260) however short the scratch path is.
    deep += L"\\" + std::wstring(80, static_cast<wchar_t>(L'k' + i));
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  ASSERT_TRUE(WriteWholeFile(deep + L"\\f.bin", "long"));
  // Drops the four characters of the prefix. The lookup gets the plain long name and must report
  // that same plain name, with no prefix added.
  const std::wstring plain = deep.substr(4) + L"\\f.bin";
  ASSERT_GT(plain.size(), static_cast<size_t>(MAX_PATH));

  FoundFile found;
  ASSERT_TRUE(QueryFile(plain.c_str(), found));
  EXPECT_EQ(found.size, 4u);
  EXPECT_EQ(std::wstring(found.path), plain);

  DirScanner scanner;
  // The scanner gets the plain form too, so a mask longer than MAX_PATH has to work and its
  // entries must come back without the prefix.
  scanner.SetMask((deep.substr(4) + L"\\*").c_str());
  ASSERT_TRUE(scanner.Next(found));
  EXPECT_EQ(std::wstring(found.path), plain);
}

TEST(Attributes, DirectoryAndSpecialBits) {
  struct Case {
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a bare bit test
    // would take a failed query for a folder. The first row expects false for both questions.
    uint32_t attributes;
    bool directory;
    // True when none of read-only, hidden and system is set. The directory and archive bits do not
    // count against it.
    bool plain;
  } cases[] = {
      {INVALID_FILE_ATTRIBUTES, false, false},
      {FILE_ATTRIBUTE_DIRECTORY, true, true},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, true, false},
      {FILE_ATTRIBUTE_ARCHIVE, false, true},
      {FILE_ATTRIBUTE_NORMAL, false, true},
      {FILE_ATTRIBUTE_HIDDEN, false, false},
      {FILE_ATTRIBUTE_SYSTEM, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDirectoryAttr(c.attributes), c.directory) << std::hex << c.attributes;
    EXPECT_EQ(HasNoSpecialAttrs(c.attributes), c.plain) << std::hex << c.attributes;
  }
}

}  // namespace
