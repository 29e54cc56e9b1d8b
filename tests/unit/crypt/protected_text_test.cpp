// The password store: what comes back out, the 127-character limit and
// byte copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protected_text.h"

namespace {

// Text goes into a store and comes back through Read, whose 128-character buffer fits the 127
// characters a store keeps plus the terminator.
std::wstring Read(const ProtectedText& store) {
  wchar_t plain[128];
  store.GetText(plain, 128);
  std::wstring text = plain;
  WipeBuffer(plain, sizeof(plain));
  return text;
}

// Overlong text is cut, not refused: 200 characters come back as 127.
TEST(ProtectedText, RoundTripsAndLimits) {
  struct Case {
    std::wstring set;
    std::wstring got;
    bool present;
  } cases[] = {
      {L"", L"", false},
      {L"secret", L"secret", true},
      {std::wstring(127, L'a'), std::wstring(127, L'a'), true},
      {std::wstring(200, L'b'), std::wstring(127, L'b'), true},
      {L"sp ace \"q\"", L"sp ace \"q\"", true},
  };
  for (const Case& c : cases) {
    ProtectedText store;
    store.SetText(c.set.c_str());
    EXPECT_EQ(store.IsPresent(), c.present);
    EXPECT_EQ(Read(store), c.got);
  }
}

TEST(ProtectedText, ByteCopyAndClear) {
  ProtectedText a;
  a.SetText(L"copy me");
  ProtectedText b;
  // The copy lives at another address, so the stored form must not depend on where the object
  // sits.
  std::memcpy(static_cast<void*>(&b), &a, sizeof(a));
  EXPECT_EQ(Read(b), L"copy me");
  a.Clear();
  EXPECT_FALSE(a.IsPresent());
  EXPECT_EQ(Read(a), L"");
  // Clearing a must leave b readable, so the two cannot share the stored text.
  EXPECT_EQ(Read(b), L"copy me");
}

}  // namespace
