// WildcardMatch: a '*' also matches nothing at the end of a name, and a
// pattern of many stars is answered at once rather than after trying every
// way to spread the name over them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wildcard_match.h"

namespace {

TEST(WildcardMatch, AStarMatchesTheEmptyEndOfAName) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* name;
    bool matches;
  };
  const Case cases[] = {
      {L"**", L"", true},     {L"a**", L"a", true},  {L"*a*", L"a", true},
      {L"a*?*", L"a", false}, {L"**b", L"a", false}, {L"a*.", L"a", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name, false), c.matches);
  }
}

TEST(WildcardMatch, ManyStarsAgainstALongNameEndInTime) {
  // Tried naively this spreads 2000 characters over nine stars: beyond any
  // run's patience. Either answer must come back at once.
  std::vector<wchar_t> name(2000, L'a');
  name.push_back(0);
  EXPECT_FALSE(WildcardMatch(L"*a*a*a*a*a*a*a*a*b", name.data(), false));
  name[1998] = L'b';
  EXPECT_TRUE(WildcardMatch(L"*a*a*a*a*a*a*a*a*b?", name.data(), false));
}

}  // namespace
