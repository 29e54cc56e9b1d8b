// The message block: found wherever it starts in the first megabyte (across
// search windows, at odd offsets in UTF-16), not found behind the stop
// signature, escapes, exact-case keys, the cap of the last line, and lookups
// by number through the rotating buffers.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "app/sfx_state.h"
#include "formats/texts/message_block.h"
#include "platform/win32_file_system.h"
#include "ui/message_table.h"
#include "ui/ui_state.h"

namespace {

// Keys (CRC-32 of type letter, context and text), computed independently.
constexpr char kKeyErrore[] = "3e075711";           // "s" + "Errore"
constexpr char kKeyDialogErrore[] = "7ed3de74";     // "$" + "STARTDLG" + "Errore"
constexpr char kKeyLtr[] = "50a17ae8";              // "$" + "LTR" + "LTR"
constexpr char kKeyLogFile[] = "1c3a17da";          // "s" + "Impossibile aprire il file di registro %s"
constexpr char kKeyPerche[] = "fd314b8c";           // "s" + "Perch\xe9 no" in code page 1252

std::string TempFile(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back(0);
  }
  return out;
}

std::wstring Lookup(const wchar_t* text, int type = TEXT_STRING, const wchar_t* context = nullptr) {
  wchar_t out[512];
  Translate(text, out, 512, type, context);
  return out;
}

class MessageBlockTest : public ::testing::Test {
 protected:
  void Load(const std::string& bytes) {
    path = TempFile("ostrel_block_test.bin");
    WriteFile(path, bytes);
    Win32FileSystem files;
    LoadMessageBlock(files, Wide(path).c_str());
  }
  void TearDown() override {
    FreeMessageBlock();
    DeleteFileA(path.c_str());
  }
  std::string path;
};

// Built at run time, so that this program's own file holds neither.
const std::string kMarker = std::string(3, '*') + "messages" + std::string(3, '*');

std::string StopSignature() {
  std::string stop;
  for (uint8_t b : kStopSignatureComplement) stop.push_back(static_cast<char>(~b));
  return stop;
}

TEST_F(MessageBlockTest, EightBitMarkerAcrossWindowBoundaries) {
  // The first window holds 8192 bytes; the next starts 16 bytes before its end.
  for (size_t at : {0u, 100u, 8180u, 8185u, 8190u, 20000u}) {
    Load(std::string(at, 'x') + kMarker + "\r\n" + kKeyErrore + "=\"Fehler\"\r\n");
    EXPECT_EQ(Lookup(L"Errore"), L"Fehler") << at;
    FreeMessageBlock();
  }
}

TEST_F(MessageBlockTest, Utf16MarkerAtOddOffset) {
  Load(std::string(8191, 'y') + Utf16(kMarker + "\n" + kKeyErrore + "=\"Fehler\"\n"));
  EXPECT_EQ(Lookup(L"Errore"), L"Fehler");
}

TEST_F(MessageBlockTest, StopSignatureEndsTheSearch) {
  std::string stop = StopSignature();
  Load("abc" + stop + std::string(100, 'z') + kMarker + "\n" + kKeyErrore + "=\"Fehler\"\n");
  EXPECT_EQ(uiState.messageTable.blockText, nullptr);
  EXPECT_EQ(Lookup(L"Errore"), L"Errore");
}

TEST_F(MessageBlockTest, NoBlockBeyondTheFirstMegabyte) {
  Load(std::string(1046529, 'q') + kMarker + "\n" + kKeyErrore + "=\"Fehler\"\n");
  EXPECT_EQ(uiState.messageTable.blockText, nullptr);
}

TEST_F(MessageBlockTest, EntriesEscapesAndKeys) {
  std::string upperKey = "3E075711";
  Load(kMarker + "\n" +
       // capital hex digits never match; the lowercase entry further down does
       upperKey + "=\"wrong\"\n" +
       "garbage line\r\n\r\n" +
       kKeyDialogErrore + "=\"Dialog \\\"quoted\\\"\\nsecond\" trailing junk\n" +
       kKeyErrore + "=\"String \\\\ back\\tslash\\q\"\n" +
       "tail\n");
  EXPECT_EQ(Lookup(L"Errore"), L"String \\ back\tslash\\q");
  EXPECT_EQ(Lookup(L"Errore", TEXT_DIALOG, L"STARTDLG"), L"Dialog \"quoted\"\nsecond");
  EXPECT_EQ(Lookup(L"Errore", TEXT_DIALOG, L"LICENSEDLG"), L"Errore");
  EXPECT_FALSE(uiState.messageTable.rtlLayout);
}

TEST_F(MessageBlockTest, LastLineIsCappedAndUnquotedEntriesRunToTheLineEnd) {
  Load(kMarker + "\n" + kKeyDialogErrore + "=\"no closing quote\n" + kKeyErrore + "=\"" +
       std::string(300, 'L'));
  EXPECT_EQ(Lookup(L"Errore", TEXT_DIALOG, L"STARTDLG"), L"no closing quote");
  EXPECT_EQ(Lookup(L"Errore"), std::wstring(255, L'L'));
}

TEST_F(MessageBlockTest, ReplacementIsCutToTheOutputSize) {
  Load(kMarker + "\n" + kKeyErrore + "=\"abcdefgh\"\n");
  wchar_t out[5];
  Translate(L"Errore", out, 5, TEXT_STRING, nullptr);
  EXPECT_STREQ(out, L"abcd");
}

TEST_F(MessageBlockTest, LtrMappedToRtlSwitchesLayout) {
  Load(kMarker + "\n" + kKeyLtr + "=\"RTL\"\n");
  EXPECT_TRUE(uiState.messageTable.rtlLayout);
}

// A translation that would read other arguments than the program passes is
// left out for that text alone.
TEST_F(MessageBlockTest, TranslationWithOtherConversionsIsIgnored) {
  const struct {
    const char* replacement;
    const wchar_t* shown;
  } cases[] = {
      {"Cannot open the log file %s", L"Cannot open the log file %s"},
      {"Cannot open the log file %d", L"Impossibile aprire il file di registro %s"},
      {"Cannot open the log file", L"Impossibile aprire il file di registro %s"},
      {"Cannot open %s or %s", L"Impossibile aprire il file di registro %s"},
  };
  for (const auto& c : cases) {
    Load(kMarker + "\n" + kKeyLogFile + "=\"" + c.replacement + "\"\n" + kKeyErrore + "=\"Fehler\"\n");
    EXPECT_EQ(Lookup(L"Impossibile aprire il file di registro %s"), c.shown) << c.replacement;
    EXPECT_EQ(Lookup(L"Errore"), L"Fehler") << "the other entries stay in use";
    FreeMessageBlock();
  }
}

// Keys come from the texts in code page 1252 and an 8-bit block is read as
// 1252, whatever the system's ANSI code page; a block may name its own.
TEST_F(MessageBlockTest, EightBitBlockAndKeysUseCodePage1252) {
  Load(kMarker + "\r\n" + kKeyPerche + "=\"Pourquoi pas, d\xe9j\xe0\"\r\n");
  EXPECT_EQ(Lookup(L"Perch\u00e9 no"), L"Pourquoi pas, d\u00e9j\u00e0");
  FreeMessageBlock();

  Load(kMarker + "\r\nCodePage=1251\r\n" + kKeyErrore + "=\"\xce\xf8\xe8\xe1\xea\xe0\"\r\n");
  EXPECT_EQ(Lookup(L"Errore"), L"\u041e\u0448\u0438\u0431\u043a\u0430");
  FreeMessageBlock();

  // A code page the system does not know is read as 1252.
  Load(kMarker + "\r\nCodePage=59999\r\n" + kKeyErrore + "=\"d\xe9j\xe0\"\r\n");
  EXPECT_EQ(Lookup(L"Errore"), L"d\u00e9j\u00e0");
}

TEST_F(MessageBlockTest, LoadTextTranslatesAndRotatesEightBuffers) {
  Load(kMarker + "\n" + kKeyErrore + "=\"Fehler\"\n");
  const wchar_t* first = LoadText(150);
  EXPECT_STREQ(first, L"Fehler");
  for (int i = 0; i < 7; i++) EXPECT_NE(LoadText(144), first);
  const wchar_t* ninth = LoadText(103);
  EXPECT_EQ(ninth, first);
  EXPECT_STREQ(ninth, L"Fine dell'archivio inaspettata");
  EXPECT_STREQ(LoadText(516), L"");  // not in the string table
}

TEST(MessageBlockParser, UnescapeTurnsLineEndsIntoFormFeeds) {
  wchar_t text[] = L"a\r\nb\\nc\\\\d\\e\\";
  size_t length = UnescapeBlock(text, wcslen(text));
  EXPECT_EQ(std::wstring(text, length), std::wstring(L"a\f\fb\nc\\d\\e\\"));
}

// The program's own file is searched: holding the stop signature as data
// would hide every block placed after it.
TEST(MessageBlockParser, OwnFileDoesNotHoldTheStopSignature) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  FILE* f = std::fopen(self, "rb");
  ASSERT_NE(f, nullptr);
  std::string bytes;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.append(chunk, n);
  std::fclose(f);
  EXPECT_EQ(bytes.find(StopSignature()), std::string::npos);
  EXPECT_EQ(bytes.find(kMarker), std::string::npos);
}

TEST(MessageBlockParser, NoMarkerWithoutBlockFile) {
  FreeMessageBlock();
  Win32FileSystem files;
  LoadMessageBlock(files, L"C:\\does\\not\\exist.exe");
  EXPECT_EQ(uiState.messageTable.blockText, nullptr);
  EXPECT_EQ(Lookup(L"Errore"), L"Errore");
}

}  // namespace
