// The names the staged output sorts its entries by and cuts into folders.
#include <gtest/gtest.h>

#include "engine/wide_name.h"

namespace {

// The commit walks a folder's entries from the first key at or after
// "folder\": a folder must sort before everything below it, and code units
// past U+7FFF must not sort as negative.
TEST(WideName, SortsByUnsignedCodeUnitWithAPrefixFirst) {
  struct Case {
    const wchar_t* before;
    const wchar_t* after;
  };
  const Case cases[] = {
      {L"", L"a"},
      {L"lib", L"lib\\a.dll"},
      {L"lib\\", L"lib\\a.dll"},
      {L"lib\\z", L"lib~"},
      {L"a", L"\x00e9"},
      {L"\x7fff", L"\x8000"},
      {L"\xd800", L"\xe000"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(WideName(c.before) < WideName(c.after)) << "case " << (&c - cases);
    EXPECT_FALSE(WideName(c.after) < WideName(c.before)) << "case " << (&c - cases);
    EXPECT_FALSE(WideName(c.before) == WideName(c.after)) << "case " << (&c - cases);
  }
  EXPECT_FALSE(WideName(L"same") < WideName(L"same"));
  EXPECT_TRUE(WideName(L"same") == WideName(u"same"));
}

TEST(WideName, CutsAtSeparators) {
  const WideName path(L"a\\bc\\d");
  EXPECT_EQ(path.IndexOf(L'\\'), 1u);
  EXPECT_EQ(path.IndexOf(L'\\', 2), 4u);
  EXPECT_EQ(path.IndexOf(L'\\', 5), WideName::kNone);
  EXPECT_EQ(path.LastIndexOf(L'\\'), 4u);
  EXPECT_EQ(WideName(L"name").LastIndexOf(L'\\'), WideName::kNone);
  EXPECT_TRUE(path.Prefix(4) == WideName(L"a\\bc"));
  EXPECT_EQ(path.Prefix(4).get()[4], L'\0');
  EXPECT_TRUE(path.Prefix(100) == path);
  EXPECT_TRUE(path.Prefix(0).empty());

  WideName built;
  built.Push(L"a");
  built.Push(L'\\');
  built.Push(WideName(L"bc\\d"));
  EXPECT_TRUE(built == path);
  EXPECT_EQ(built.size(), 6u);
  built.MakeEmpty();
  EXPECT_TRUE(built.empty());
  EXPECT_EQ(built.get()[0], L'\0');
}

}  // namespace
