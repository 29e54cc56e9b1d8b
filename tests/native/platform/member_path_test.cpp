// MakeSafeMemberName: the name a member is written under. Each case is a
// stored name that Windows would otherwise turn into something else (a
// stream, a device, a shorter name, a step up) and what must be written.
//
// Wide results are compared as std::u16string built unit by unit: GoogleTest's
// own wide-string support assumes a 32-bit wchar_t on this host.
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "platform/wide_text.h"

namespace {

std::u16string Text(const wchar_t* text) {
  std::u16string out;
  for (; *text != 0; ++text) out.push_back(static_cast<char16_t>(*text));
  return out;
}

std::string Shown(const wchar_t* text) {
  std::string out;
  for (; *text != 0; ++text) {
    const unsigned unit = static_cast<char16_t>(*text);
    out += unit >= 0x20 && unit < 0x7F ? std::string(1, static_cast<char>(unit))
                                       : "\\u" + std::to_string(unit);
  }
  return out;
}

std::u16string Safe(const wchar_t* stored) {
  static wchar_t name[kPathBufferChars];
  CopyBounded(name, stored, kPathBufferChars);
  MakeSafeMemberName(name);
  return Text(name);
}

TEST(MemberPath, StoredNamesBecomeTheNamesWindowsWouldNotRewrite) {
  struct Case {
    const wchar_t* stored;
    const char16_t* expected;
  };
  const Case cases[] = {
      // Streams and drives.
      {L":x", u"_x"},
      {L"a:b\\c:d", u"b\\c_d"},  // "a:" reads as a drive prefix and goes
      {L"dir\\file.txt:stream", u"dir\\file.txt_stream"},
      {L"C:\\x", u"x"},
      {L"\\\\srv\\sh\\x", u"x"},
      // Trailing dots and spaces, which Windows drops when it opens the name.
      {L"a.txt.", u"a.txt"},
      {L"a.txt .. ", u"a.txt"},
      {L"d./f", u"d\\f"},
      {L"d. \\f ", u"d\\f"},
      {L" lead\\.hidden", u" lead\\.hidden"},  // leading ones mean something
      // Steps up, plain and disguised by trailing spaces.
      {L"..\\..\\x", u"x"},
      {L"a\\..\\b", u"b"},
      {L".. \\x", u"x"},
      {L"x\\.. ", u"x"},
      {L"x\\. \\..  \\y", u"x\\y"},
      {L"a\\...\\b", u"a\\b"},
      // Devices, in any case, with or without an extension.
      {L"CONOUT$", u"_CONOUT$"},
      {L"conin$.log", u"_conin$.log"},
      {L"COM\x00B9", u"_COM\x00B9"},
      {L"lpt\x00B3.txt", u"_lpt\x00B3.txt"},
      {L"com1.txt", u"_com1.txt"},
      {L"dir\\nul\\x", u"dir\\_nul\\x"},
      {L"CON .txt", u"_CON .txt"},
      {L"aux.", u"_aux"},
      {L"prn:x", u"prn_x"},  // the colon is gone, and with it the device
      {L"COM0", u"COM0"},
      {L"COM10", u"COM10"},
      {L"console", u"console"},
      {L"NULL.txt", u"NULL.txt"},
      // Separators.
      {L"a//b\\\\c/", u"a\\b\\c"},
      {L"normal\\name.txt", u"normal\\name.txt"},
      // Nothing usable left.
      {L"..", u""},
      {L". . .\\..\\ ", u""},
      {L"C:", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.stored));
    EXPECT_EQ(Safe(c.stored), c.expected);
  }
}

// Every character from 1 to 127 inside a name (third, so that a colon is not
// read as a drive's): those Windows forbids in a name become '_' (and only
// they make the call say a name changed), both separators separate, the rest
// stay as they are.
TEST(MemberPath, EveryAsciiCharacterInAName) {
  const std::u16string forbidden = u"<>:\"|?*";
  for (char16_t c = 1; c < 128; ++c) {
    SCOPED_TRACE(static_cast<int>(c));
    const bool isForbidden = c < 32 || forbidden.find(c) != std::u16string::npos;
    const bool isSeparator = c == u'/' || c == u'\\';
    wchar_t name[kPathBufferChars] = {L'a', L'b', static_cast<wchar_t>(c), L'c', 0};
    const bool replaced = MakeSafeMemberName(name);
    const std::u16string expected =
        isSeparator ? u"ab\\c" : std::u16string{u'a', u'b', isForbidden ? u'_' : c, u'c'};
    EXPECT_EQ(Text(name), expected);
    EXPECT_EQ(replaced, isForbidden);
  }
}

TEST(MemberPath, OnlyForbiddenCharactersCountAsAChangedName) {
  struct Case {
    const wchar_t* stored;
    const char16_t* expected;
    bool replaced;
  };
  const Case cases[] = {
      {L"What's new?.txt", u"What's new_.txt", true},
      {L"dir|x\\f\x01", u"dir_x\\f_", true},
      {L"\x1F. \\a", u"_\\a", true},       // the dot and space go, the control character stays as '_'
      {L"a?\\..\\b", u"b", false},           // gone with the component before ".."
      {L"C:\\a<b", u"a_b", true},              // the drive goes, the '<' is replaced
      {L"con.txt", u"_con.txt", false},         // a device's '_' is no replaced character
      {L"a.txt.", u"a.txt", false},
      {L"../x", u"x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.stored));
    wchar_t name[kPathBufferChars];
    CopyBounded(name, c.stored, kPathBufferChars);
    EXPECT_EQ(MakeSafeMemberName(name), c.replaced);
    EXPECT_EQ(Text(name), c.expected);
  }
}

TEST(MemberPath, FileAndFolderEntriesOfOneNameAgree) {
  // A folder entry carries a trailing separator; with it gone, both must be
  // written under one name, or one entry would replace the other's target.
  const wchar_t* const names[] = {L"d.", L"d. ", L"nul", L"x:y", L"a\\b..", L"x\\..", L"x\\.. "};
  for (const wchar_t* stored : names) {
    SCOPED_TRACE(Shown(stored));
    wchar_t folder[64];
    CopyBounded(folder, stored, 64);
    AppendBounded(folder, L"\\", 64);
    EXPECT_EQ(Safe(stored), Safe(folder));
  }
}

TEST(MemberPath, ALongNameIsCutWithoutLeavingAnUnsafeEnd) {
  // Each "con\\" in front grows by its '_', so the last component is cut to
  // fit; what is left of it must be trimmed and checked for a device again.
  struct Case {
    size_t devices;  // leading "con\\" components
    const wchar_t* last;
    const char16_t* expectedLast;
  };
  const Case cases[] = {
      {408, L"nul.  ab", u"_nul"},     // room 7: cut to "nul.  ", trimmed, still a device
      {408, L"abcde  fgh", u"abcde"},  // cut to "abcde  " and trimmed
      {408, L"CONOUT$x", u"CONOUT"},   // the cut makes a device, which then has no room
      {409, L"nul", u"n"},             // room 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.last));
    static wchar_t name[kPathBufferChars];
    name[0] = 0;
    std::u16string expected;
    for (size_t i = 0; i < c.devices; ++i) {
      AppendBounded(name, L"con\\", kPathBufferChars);
      expected += u"_con\\";
    }
    AppendBounded(name, c.last, kPathBufferChars);
    ASSERT_EQ(TextLength(name), 4 * c.devices + TextLength(c.last));  // the stored name fits
    expected += c.expectedLast;
    MakeSafeMemberName(name);
    EXPECT_LE(Text(name).size(), kPathBufferChars - 1);
    EXPECT_EQ(Text(name), expected);
  }
}

}  // namespace
