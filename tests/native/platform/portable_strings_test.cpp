// The string and path helpers as the native build has them: the hand-made
// formatter and the fixed Latin-1 case rules, the stored-name sanitising and
// mask matching that the engine tests and fuzz targets depend on.
//
// Wide results are compared as std::u16string built unit by unit: GoogleTest's
// own wide-string support assumes a 32-bit wchar_t on this host.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/name_mask.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/text_list.h"
#include "platform/wide_text.h"
#include "platform/wildcard_match.h"

namespace {

// Keeps the low 16 bits of each unit, so a result compares with a u"" literal whether wchar_t has
// 16 or 32 bits. It reads up to the first zero, so the text must be terminated and must not be
// null.
std::u16string Text(const wchar_t* text) {
  std::u16string out;
  for (; *text != 0; ++text) out.push_back(static_cast<char16_t>(*text));
  return out;
}

// For failure messages: ASCII as it is, anything else as \u escapes.
std::string Shown(const wchar_t* text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (; *text != 0; ++text) {
    // Going through char16_t first keeps the value within 0 to 0xFFFF, which is what lets four hex
    // digits always be enough below.
    const unsigned unit = static_cast<char16_t>(*text);
    if (unit >= 0x20 && unit < 0x7F) {
      out.push_back(static_cast<char>(unit));
    } else {
      out += "\\u";
      // Takes the digits from the top nibble down: 0x4E2D gives 4, E, 2 and D at shifts 12, 8, 4
      // and 0.
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
    }
  }
  return out;
}

// Reduces a comparison result to -1, 0 or 1, so the tests pin down only the order and not the size
// of the number returned: -37 gives 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// --- FormatText ---------------------------------------------------------

constexpr size_t kSentinelChars = 64;
// This character occurs in no format, argument or expected text of the table, so finding it
// unchanged means the unit was not written.
constexpr wchar_t kSentinel = L'#';

// The arguments of a variadic call differ in number and type from case to case, so each case
// carries its own call. The lambdas capture nothing, which is what allows them to convert to this
// plain function pointer.
struct FormatCase {
  const char* name;
  size_t size;
  int (*call)(wchar_t* out, size_t size);
  const char16_t* expected;
  int result;  // characters written, or -1 for a cut
};

// For a cut, expected holds the part that was still written, not an empty string: size 3 and
// -12345 leave "-1" and the terminator.
const FormatCase kFormatCases[] = {
    {"wide string", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"<%s>", L"ab"); }, u"<ab>", 4},
    {"ls is wide too", 16,
     [](wchar_t* o, size_t s) { return FormatText(o, s, L"%ls|%s", L"\x00E8\x4E2D", L"w"); },
     u"\u00E8\u4E2D|w", 4},
    {"null string", 16,
     [](wchar_t* o, size_t s) { return FormatText(o, s, L"%s", static_cast<wchar_t*>(nullptr)); }, u"(null)",
     6},
    {"string width", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%5s", L"ab"); }, u"   ab", 5},
    {"char", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%c:\\", L'd'); }, u"d:\\", 3},
    {"char above Latin-1", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%c", 0x20AC); },
     u"\u20AC", 1},
    {"negative int", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%d", -42); }, u"-42", 3},
    {"most negative int", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%i", INT_MIN); },
     u"-2147483648", 11},
    {"unsigned", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%u", 4294967295u); }, u"4294967295",
     10},
    {"hex", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%x %X", 0xbeefu, 0xbeefu); },
     u"beef BEEF", 9},
    {"zero padded hex", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%08x", 0xbeefu); },
     u"0000beef", 8},
    {"zero padding after the sign", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%04d", -5); },
     u"-005", 4},
    {"space padding", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%4d|%3d", 7, -7); },
     u"   7| -7", 8},
    {"width below the digits", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%02d", 123); },
     u"123", 3},
    {"zero", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%d %x", 0, 0u); }, u"0 0", 3},
    {"long long", 32, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%llu %lld", ~0ull, LLONG_MIN); },
     u"18446744073709551615 -922337203", -1},  // 41 characters do not fit
    {"long long fits", 48,
     [](wchar_t* o, size_t s) { return FormatText(o, s, L"%llu %lld", ~0ull, LLONG_MIN); },
     u"18446744073709551615 -9223372036854775808", 41},
    {"long", 24, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%ld %lx", -70000L, 0xABCDEFul); },
     u"-70000 abcdef", 13},
    {"size_t", 24,
     [](wchar_t* o, size_t s) {
       // The braces give the arguments the exact types that the z conversions read. A bare literal
       // would be passed as an int, which is narrower than size_t on a 64-bit host.
       return FormatText(o, s, L"%zu %zx %zd", size_t{123456}, size_t{255}, ptrdiff_t{-3});
     },
     u"123456 ff -3", 12},
    {"percent", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"100%%"); }, u"100%", 4},
    {"the program's date pattern", 32,
     [](wchar_t* o, size_t s) { return FormatText(o, s, L"%4d-%02d-%02d-%03d", 2024, 3, 9, 7); },
     u"2024-03-09-007", 14},
    {"volume suffix", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"z%s%02d", L"ip", 1); },
     u"zip01", 5},
    // Unknown conversions are copied and take no argument, so the next one
    // still gets the right value.
    {"unknown conversion", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%q%d", 3); }, u"%q3", 3},
    {"precision is not known", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%5.2f"); }, u"%5.2f",
     5},
    {"narrow string is not known", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%hs%s", L"x"); },
     u"%hsx", 4},
    {"percent at the end", 16, [](wchar_t* o, size_t s) { return FormatText(o, s, L"ab%0"); }, u"ab%0", 4},
    // The size counts the terminator: size - 1 characters fit.
    {"exactly full", 5, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%s", L"0123"); }, u"0123", 4},
    {"one over", 5, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%s", L"01234"); }, u"0123", -1},
    {"cut in a number", 3, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%d", -12345); }, u"-1", -1},
    {"cut in the padding", 4, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%08x", 1u); }, u"000", -1},
    {"cut in plain text", 4, [](wchar_t* o, size_t s) { return FormatText(o, s, L"abcdef%d", 1); }, u"abc",
     -1},
    {"room for the terminator only", 1, [](wchar_t* o, size_t s) { return FormatText(o, s, L"x"); }, u"", -1},
    {"empty output", 1, [](wchar_t* o, size_t s) { return FormatText(o, s, L"%s", L""); }, u"", 0},
};

TEST(PortableFormatText, ConversionsWidthsAndCuts) {
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(c.name);
    // The last check reads out[c.size], so the size must stay below the buffer's length. The
    // assertion leaves the test before an oversized case can run.
    ASSERT_LT(c.size, kSentinelChars);
    wchar_t out[kSentinelChars];
    // The whole buffer is filled anew for each case, as the check behind the size needs a known
    // value there.
    for (wchar_t& unit : out) unit = kSentinel;
    const int result = c.call(out, c.size);
    EXPECT_EQ(Text(out), c.expected);
    // The -1 in the table stands for any negative result; the exact value is not part of what is
    // tested.
    if (c.result < 0) {
      EXPECT_LT(result, 0);
    } else {
      EXPECT_EQ(result, c.result);
    }
    // Units 0 to size - 1 belong to the call, terminator included, so index size is the first one
    // it must leave alone.
    EXPECT_EQ(out[c.size], kSentinel) << "wrote past the size";
  }
}

TEST(PortableFormatText, SizeZeroWritesNothing) {
  // One unit is enough as a buffer here: with size zero there is no room even for a terminator, so
  // the call has to fail without storing one.
  wchar_t untouched = kSentinel;
  EXPECT_LT(FormatText(&untouched, 0, L"abc"), 0);
  EXPECT_EQ(untouched, kSentinel);
}

// FormatTextV must hand each conversion the next argument, also when it is
// reached through a caller's own va_list.
int Forward(wchar_t* out, size_t size, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  // After this call args may only be ended, not read again, since the callee has taken arguments
  // from it.
  const int result = FormatTextV(out, size, format, args);
  va_end(args);
  return result;
}

TEST(PortableFormatText, VariantTakesTheArgumentsInOrder) {
  wchar_t out[64];
  // Pointers, ints and a long long are mixed on purpose: reading one with the wrong width could
  // shift those after it. The ten characters are a.2.c.-4.e.
  EXPECT_EQ(Forward(out, 64, L"%s.%u.%c.%lld.%s", L"a", 2u, L'c', -4ll, L"e"), 10);
  EXPECT_EQ(Text(out), u"a.2.c.-4.e");
}

// --- Case rules -----------------------------------------------------------

TEST(PortableCase, UpperCharCoversAsciiAndLatin1Letters) {
  const struct {
    wchar_t in;
    wchar_t out;
  } cases[] = {
      // clang-format off
      {L'a', L'A'}, {L'z', L'Z'}, {L'i', L'I'}, {L'A', L'A'}, {L'1', L'1'}, {L'_', L'_'}, {0, 0},
      {0xE0, 0xC0}, {0xE9, 0xC9}, {0xFE, 0xDE}, {0xC9, 0xC9},
      {0xF7, 0xF7},      // the division sign among the small letters
      {0xDF, 0xDF},      // sharp s has no single capital
      {0xFF, 0x178},     // its capital lies outside Latin-1
      {0x3B1, 0x3B1},    // beyond Latin-1 nothing changes
      {0xD83D, 0xD83D},
      // clang-format on
  };
  for (const auto& c : cases) {
    // The casts make a failure print numbers instead of characters, in hex for the input.
    EXPECT_EQ(static_cast<unsigned>(UpperChar(c.in)), static_cast<unsigned>(c.out))
        << "for U+" << std::hex << static_cast<unsigned>(c.in);
  }
}

TEST(PortableCase, CompareNoCaseFoldsThenOrdersByUnit) {
  struct Case {
    const char* name;
    const wchar_t* a;
    const wchar_t* b;
    int whole;  // sign of CompareNoCase(a, b)
    size_t n;
    int counted;  // sign of CompareNoCaseN(a, b, n)
  };
  // Folding goes to capitals, which decides the order of the characters between the two cases: '_'
  // is 0x5F, above 'A' at 0x41 but below 'a' at 0x61. 0xE000 against 'z' fails if units are
  // compared as signed 16-bit values.
  const Case cases[] = {
      {"case only", L"File.TXT", L"fILE.txt", 0, 8, 0},
      // Ordinal order would put 'a' after 'B' and '_' before 'a'.
      {"folded before ordering", L"a", L"B", -1, 1, -1},
      {"underscore after letters", L"_", L"a", 1, 1, 1},
      {"Latin-1 letters", L"\x00E9t\x00E9", L"\x00C9T\x00C9", 0, 3, 0},
      {"y with diaeresis", L"\x00FF", L"\x0178", 0, 1, 0},
      {"unsigned units", L"\xE000", L"z", 1, 1, 1},
      {"prefix is smaller", L"ab", L"ABC", -1, 3, -1},
      {"prefix within n", L"ab", L"ABC", -1, 2, 0},
      {"n of zero", L"a", L"b", -1, 0, 0},
      {"null reads as empty", nullptr, L"", 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sign(CompareNoCase(c.a, c.b)), c.whole);
    // The swapped call must give the opposite sign, and 0 stays 0 for equal texts. It also puts
    // the null of the last case on the other side.
    EXPECT_EQ(Sign(CompareNoCase(c.b, c.a)), -c.whole);
    // With "ab" and "ABC", n = 2 ends before the difference and gives 0, while n = 3 reaches the
    // terminator against 'C' and gives -1.
    EXPECT_EQ(Sign(CompareNoCaseN(c.a, c.b, c.n)), c.counted);
    EXPECT_EQ(Sign(CompareNoCaseN(c.b, c.a, c.n)), -c.counted);
  }
}

// --- Latin-1 conversions ----------------------------------------------------

TEST(PortableConversions, NarrowIsLatin1AndFailsOnTheRest) {
  struct Case {
    const char* name;
    const wchar_t* wide;
    size_t size;
    const char* narrow;
    bool ok;
  };
  // A character outside Latin-1 makes the result false but does not stop the conversion: "a?z"
  // still has its last letter. The size counts the terminator, so size 3 keeps two characters of
  // "abcd".
  const Case cases[] = {
      {"ASCII", L"abc", 8, "abc", true},
      {"Latin-1", L"\x00E9\x00FF", 8, "\xE9\xFF", true},
      {"exactly full", L"abc", 4, "abc", true},
      {"cut", L"abcd", 3, "ab", false},
      {"outside Latin-1", L"a\x03B1z", 8, "a?z", false},
      {"a surrogate pair is one character", L"\xD83D\xDE00!", 8, "?!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No size in the table may exceed these 8 bytes.
    char out[8];
    EXPECT_EQ(ToNarrow(c.wide, out, c.size), c.ok);
    EXPECT_EQ(std::string(out), c.narrow);
  }
  char untouched = '#';
  EXPECT_FALSE(ToNarrow(L"a", &untouched, 0));
  EXPECT_EQ(untouched, '#');
}

TEST(PortableConversions, WideTakesEveryByteAsLatin1) {
  wchar_t out[8];
  EXPECT_TRUE(ToWide("a\xE9\xFF", out, 8));
  EXPECT_EQ(Text(out), u"a\u00E9\u00FF");
  EXPECT_FALSE(ToWide("abcd", out, 3));
  EXPECT_EQ(Text(out), u"ab");

  // The narrow text is used only when the wide pointer is null; the next call gives both, and the
  // wide one wins.
  WideFromEither("\xE9t\xE9", nullptr, out, 8);
  EXPECT_EQ(Text(out), u"\u00E9t\u00E9");
  WideFromEither("narrow", L"wide", out, 8);
  EXPECT_EQ(Text(out), u"wide");
  // An empty wide text with a null narrow one must give an empty result.
  WideFromEither(nullptr, L"", out, 8);
  EXPECT_EQ(Text(out), u"");
}

// --- Stored names -----------------------------------------------------------

TEST(PortableSafeRelativePart, HostileNamesStayBelowTheDestination) {
  struct Case {
    const wchar_t* stored;
    const char16_t* expected;
  };
  const Case cases[] = {
      {L"..\\..\\x", u"x"},
      {L"C:\\x", u"x"},
      {L"\\\\server\\share\\x", u"x"},
      {L"a/../../b", u"b"},
      {L"...\\x", u"x"},
      {L"..", u""},
      {L"a\\..\\", u""},
      {L"C:..\\x", u"x"},
      {L"C:\\\\srv\\sh\\.\\x", u"x"},  // stacked prefixes
      {L"\\\\server", u"server"},      // no share: only the separators go
      {L"/etc/passwd", u"etc/passwd"},
      {L"dir\\..name\\x", u"dir\\..name\\x"},  // dots that do not climb stay
      {L".hidden", u".hidden"},
      {L"a\\b", u"a\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.stored));
    wchar_t out[kPathBufferChars];
    // The same tail is delivered twice: as a pointer into the stored name and as text in out.
    const wchar_t* result = SafeRelativePart(c.stored, out);
    EXPECT_EQ(Text(result), c.expected);
    EXPECT_EQ(Text(out), c.expected);
    // A tail of the stored name, not a copy.
    EXPECT_GE(result, c.stored);
    // The upper bound is inclusive because an empty tail, as for "..", may point at the
    // terminator.
    EXPECT_LE(result, c.stored + TextLength(c.stored));

    // The destination may be the stored name's own buffer.
    static wchar_t inPlace[kPathBufferChars];
    // The stored names are literals and cannot be written to, so the in-place call works on a
    // fresh copy.
    CopyBounded(inPlace, c.stored, kPathBufferChars);
    // Source and destination overlap here: for C:\x the tail moves from index 3 to index 0 of the
    // same buffer.
    SafeRelativePart(inPlace, inPlace);
    EXPECT_EQ(Text(inPlace), c.expected);
  }
}

// --- Masks ------------------------------------------------------------------

TEST(PortableMasks, MatchMaskAndWildcards) {
  struct Case {
    const wchar_t* mask;
    const wchar_t* name;
    bool exactCase;
    bool matches;
  };
  // The working-file rule holds in both modes: __ZELT_work.txt is refused even with exactCase set,
  // so that prefix is compared without regard to case. A mask without wildcards has to equal a
  // whole folder name, hence "docs" matches and "doc" does not.
  const Case cases[] = {
      {L"*.txt", L"a.txt", false, true},
      {L"*.txt", L"A.TXT", false, true},
      {L"*.txt", L"A.TXT", true, false},
      {L"*.txt", L"a.txt.bak", false, false},
      {L"I*.txt", L"info.txt", false, true},
      {L"\x00C9*", L"\x00E9t\x00E9", false, true},
      {L"*.", L"readme", false, true},
      {L"*.", L"a.txt", false, false},
      {L"*.*", L"noext", false, true},
      {L"abc.", L"abc", false, true},
      {L"a?c", L"abc", false, true},
      {L"a?c", L"ac", false, false},
      {L"docs", L"docs\\a.txt", false, true},  // a folder names its members
      {L"doc", L"docs\\a.txt", false, false},
      {L"docs\\*.txt", L"DOCS\\a.txt", false, true},
      {L"docs\\*.txt", L"other\\a.txt", false, false},
      {L"*\\*.txt", L"sub\\a.txt", false, true},
      {L"*.txt", L"__zelt_work.txt", false, false},  // our own working files
      {L"*.txt", L"__ZELT_work.txt", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.mask) + " against " + Shown(c.name));
    EXPECT_EQ(MatchMask(c.mask, c.name, c.exactCase), c.matches);
  }
}

// --- TextList -----------------------------------------------------------------

TEST(PortableTextList, KeepsEveryStringThroughGrowth) {
  TextList list;
  std::u16string expected[100];
  for (int i = 0; i < 100; ++i) {
    // The buffer is a new local in each round, so the list passes only if it keeps the characters
    // and not the pointer.
    wchar_t name[32];
    FormatText(name, 32, L"name-%d-%s", i, i % 2 ? L"\x00E9" : L"");
    // A null is stored as an empty string and still counts, which keeps the total at 100 and the
    // later strings at their positions.
    list.Add(i == 50 ? nullptr : name);
    expected[i] = i == 50 ? u"" : Text(name);
  }
  EXPECT_EQ(list.Count(), 100);
  for (const std::u16string& want : expected) {
    const wchar_t* got = list.Next();
    // An assertion, because Text cannot take a null pointer.
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(Text(got), want);
  }
  // Null means the end only; the empty string at position 50 came back as a real pointer.
  EXPECT_EQ(list.Next(), nullptr);

  list.Rewind();
  wchar_t small[5];
  // Size 5 leaves four characters and the terminator, so "name-0-" is cut to "name". Unlike the
  // conversions above, a cut copy still returns true.
  ASSERT_TRUE(list.NextCopy(small, 5));
  EXPECT_EQ(Text(small), u"name");
}

}  // namespace
