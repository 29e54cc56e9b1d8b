// The window-by-window search for the message block's marker. Windows
// overlap so that a marker lying across two is seen whole in the second; the
// UTF-16 marker is 26 bytes and is only tested where 32 are left, so an
// overlap shorter than that lost every UTF-16 marker starting in the last
// 31 bytes of a window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "formats/texts/message_block.h"

namespace {

int ReadString(void* source, int64_t position, uint8_t* buffer, size_t size) {
  const std::string& file = *static_cast<const std::string*>(source);
  if (static_cast<size_t>(position) >= file.size()) return 0;
  const size_t n = std::min(size, file.size() - static_cast<size_t>(position));
  std::memcpy(buffer, file.data() + position, n);
  return static_cast<int>(n);
}

// Built at run time, so that no program file holds the marker.
std::string Marker() { return std::string(3, '*') + "messages" + std::string(3, '*'); }

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string(1, c) + std::string(1, '\0');
  return out;
}

int64_t Search(const std::string& file, bool* utf16) {
  return FindBlockMarkerInFile(ReadString, const_cast<std::string*>(&file), utf16);
}

TEST(MessageBlockSearch, FindsTheMarkerAtEveryOffsetAcrossAWindowEnd) {
  const std::string block = "\r\n3e075711=\"Fehler\"\r\n";
  for (bool wide : {false, true}) {
    const std::string marked = wide ? Utf16(Marker() + block) : Marker() + block;
    for (size_t at = kMarkerWindowBytes - 40; at <= kMarkerWindowBytes + 4; ++at) {
      SCOPED_TRACE(std::to_string(at) + (wide ? " UTF-16" : " 8-bit"));
      bool utf16 = !wide;
      EXPECT_EQ(Search(std::string(at, 'x') + marked + std::string(9000, 'z'), &utf16),
                static_cast<int64_t>(at));
      EXPECT_EQ(utf16, wide);
    }
  }
}

TEST(MessageBlockSearch, EndsAtTheStopSignatureAndAfterTheLastWindow) {
  std::string stop;
  for (uint8_t b : kStopSignatureComplement) stop.push_back(static_cast<char>(~b));
  const std::string marked = Marker() + "\n3e075711=\"x\"\n";
  bool utf16 = false;
  EXPECT_EQ(Search("abc" + stop + std::string(100, 'z') + marked, &utf16), -1);
  EXPECT_EQ(Search("abc" + marked + stop, &utf16), 3);

  // The last window read starts this far in; its last 16 bytes are not tested.
  const size_t lastWindow = (kMarkerWindowCount - 1) * (kMarkerWindowBytes - kMarkerWindowOverlap);
  const size_t lastTested = lastWindow + kMarkerWindowBytes - 16;
  EXPECT_EQ(Search(std::string(lastTested, 'q') + marked, &utf16), static_cast<int64_t>(lastTested));
  EXPECT_EQ(Search(std::string(lastTested + 1, 'q') + marked, &utf16), -1);
}

std::string Ascii(const wchar_t* text) {
  std::string out;
  for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// A translation is used only when it reads the same arguments as the
// original: a "%s" turned into "%d" would read a text's address as a number,
// a missing or extra conversion reads past what the program passes.
TEST(MessageBlockConversions, TranslationMustTakeTheSameArguments) {
  struct Case {
    const wchar_t* original;
    const wchar_t* translation;
    bool same;
  } cases[] = {
      {L"Impossibile aprire %s", L"Cannot open %s", true},
      {L"%s: servono %s byte", L"%s needs %s bytes", true},
      {L"%-20s %5d", L"%s %d", true},              // flags and widths do not change arguments
      {L"100%% fatto", L"100%% done", true},       // %% reads nothing
      {L"senza argomenti", L"no arguments", true},
      {L"Errore %s", L"Error %d", false},
      {L"Errore %s", L"Error", false},
      {L"Errore", L"Error %s", false},
      {L"%s in %s", L"%s", false},
      {L"%s %d", L"%d %s", false},                 // order matters
      {L"%s", L"%ls", false},                      // length letters change the argument
      {L"%d", L"%I64d", false},
      {L"%s", L"%*s", false},                      // a star width reads one more
      {L"%s", L"%1$s", false},
      {L"100%% fatto", L"100% done", false},       // a lone % starts a conversion
      {L"fine %", L"end %", true},                 // a % at the very end, on both sides
      {L"fine %", L"end", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameConversions(c.original, c.translation), c.same)
        << Ascii(c.original) << " -> " << Ascii(c.translation);
  }
}

TEST(MessageBlockScale, EntriesAreCutToTheAllowedRange) {
  struct Case {
    const wchar_t* entry;
    int x;
    int y;
    bool scaled;
  } cases[] = {
      {L"120*110", 120, 110, true},
      {L"100*100", 100, 100, false},
      {L"", 100, 100, false},
      {L"130", 100, 100, false},                  // no '*'
      {L"*150", 100, 100, false},                 // a side without digits
      {L"150*", 100, 100, false},
      {L"10*5000", kMinDialogScale, kMaxDialogScale, true},
      {L"0*0", kMinDialogScale, kMinDialogScale, true},
      {L"300*50", 300, 50, true},
      {L"301*49", 300, 50, true},
      // Digits that would overflow any integer stop growing at the cap.
      {L"99999999999999999999999*4294967396", kMaxDialogScale, kMaxDialogScale, true},
      {L"-120*110", 100, 100, false},             // no number is negative
  };
  for (const Case& c : cases) {
    int x = -1;
    int y = -1;
    const std::string label = Ascii(c.entry);
    EXPECT_EQ(ParseDialogScale(c.entry, &x, &y), c.scaled) << label;
    EXPECT_EQ(x, c.x) << label;
    EXPECT_EQ(y, c.y) << label;
  }
}

TEST(MessageBlockCodePage, EightBitBlockIs1252UnlessItNamesItsOwn) {
  struct Case {
    const char* block;
    unsigned codePage;
  } cases[] = {
      {"\r\n3e075711=\"Fehler\"\r\n", 1252},
      {"\r\nCodePage=1251\r\n3e075711=\"x\"\r\n", 1251},
      {"\ncodepage=932\n", 932},
      {"\n3e075711=\"x\"\nCodePage=1251\n", 1252},  // after the first entry it is text
      {"\nCodePage=\n", 1252},
      {"\nCodePage=0\n", 1252},
      {"\nCodePage=99999999999999999999\n", 1252},
      {"\nCodePage=65001", 65001},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockCodePage(reinterpret_cast<const uint8_t*>(c.block), std::strlen(c.block)), c.codePage)
        << c.block;
  }
}

}  // namespace
