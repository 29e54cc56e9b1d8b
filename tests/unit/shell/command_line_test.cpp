// Switches and the command-line variables: quoting, doubled quotes, the
// silent-mode letters, the elevation switch and what "sfxpar" holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "app/command_line.h"
#include "app/sfx_state.h"
#include "app/switch_help.h"
#include "app/tokenizer.h"

namespace {

std::vector<std::wstring> Tokens(const wchar_t* line, size_t size = 1024) {
  std::vector<std::wstring> tokens;
  std::wstring buffer(size, L'?');
  const wchar_t* p = line;
  while ((p = NextToken(p, buffer.data(), size)) != nullptr) tokens.emplace_back(buffer.c_str());
  return tokens;
}

TEST(NextToken, SplitsQuotesAndDoubledQuotes) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> tokens;
  } cases[] = {
      {L"", {}},
      {L" \t ", {}},
      {L"a b\tc", {L"a", L"b", L"c"}},
      {L"\"C:\\Program Files\\x.exe\" -s", {L"C:\\Program Files\\x.exe", L"-s"}},
      {L"-d\"C:\\a b\"", {L"-dC:\\a b"}},
      {L"\"-dC:\\a b\" next", {L"-dC:\\a b", L"next"}},
      {L"\"-spa \"\"quoted\"\" b\"", {L"-spa \"quoted\" b"}},
      {L"x\"\"y", {L"x\"y"}},       // doubled quote outside quotes: one quote, still unquoted
      {L"\"open end", {L"open end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
}

TEST(NextToken, CutsLongTokensAndConsumesTheRest) {
  EXPECT_EQ(Tokens(L"abcdefgh ij", 4), (std::vector<std::wstring>{L"abc", L"ij"}));
}

void ResetSwitches() {
  sfx.silentMode = SilentMode::Interactive;
  sfx.silentSwitch = false;
  sfx.elevatedInstance = false;
  sfx.cmdDestPath[0] = 0;
  sfx.cmdSetupParams[0] = 0;
  sfx.cmdOverwrite = OverwriteSwitch::NotGiven;
  sfx.cmdLogPath[0] = 0;
  sfx.helpRequested = false;
  cmdPassword.Clear();
}

TEST(ParseSwitches, Table) {
  using enum SilentMode;
  struct Case {
    const wchar_t* line;
    SilentMode silentMode;
    bool silentSwitch;
    bool elevated;
    const wchar_t* dest;
    const wchar_t* params;
  } cases[] = {
      {L"setup.exe", Interactive, false, false, L"", L""},
      {L"setup.exe -s", Hidden, true, false, L"", L""},
      {L"setup.exe /s", Hidden, true, false, L"", L""},
      {L"setup.exe -s1", Hidden, true, false, L"", L""},
      {L"setup.exe -s1xyz", Hidden, true, false, L"", L""},
      {L"setup.exe -S2", ProgressOnly, true, false, L"", L""},
      {L"setup.exe -s3", Interactive, false, false, L"", L""},
      {L"setup.exe -sx", Interactive, false, false, L"", L""},
      {L"setup.exe -s2 -s1", Hidden, true, false, L"", L""},
      {L"setup.exe -el", Interactive, false, true, L"", L""},
      {L"setup.exe -EL", Interactive, false, true, L"", L""},
      {L"setup.exe -el1", Interactive, false, false, L"", L""},
      {L"-s", Interactive, false, false, L"", L""},  // the first token is the program's name
      {L"setup.exe -d\"C:\\My Dir\"", Interactive, false, false, L"C:\\My Dir", L""},
      {L"setup.exe \"-dC:\\My Dir\"", Interactive, false, false, L"C:\\My Dir", L""},
      {L"setup.exe -dC:\\a -dD:\\b", Interactive, false, false, L"D:\\b", L""},
      {L"setup.exe \"-sp/q \"\"x y\"\" z\"", Interactive, false, false, L"", L"/q \"x y\" z"},
      {L"setup.exe -SPabc d", Interactive, false, false, L"", L"abc"},
      {L"setup.exe plain -x -s", Hidden, true, false, L"", L""},
  };
  for (const Case& c : cases) {
    ResetSwitches();
    ParseSwitches(c.line);
    EXPECT_EQ(sfx.silentMode, c.silentMode) << c.line;
    EXPECT_EQ(sfx.silentSwitch, c.silentSwitch) << c.line;
    EXPECT_EQ(sfx.elevatedInstance, c.elevated) << c.line;
    EXPECT_STREQ(sfx.cmdDestPath, c.dest) << c.line;
    EXPECT_STREQ(sfx.cmdSetupParams, c.params) << c.line;
  }
  ResetSwitches();
}

TEST(ParseSwitches, OverwriteSwitches) {
  struct Case {
    const wchar_t* line;
    OverwriteSwitch overwrite;
  } cases[] = {
      {L"setup.exe", OverwriteSwitch::NotGiven},
      {L"setup.exe -o", OverwriteSwitch::Ask},
      {L"setup.exe -o+", OverwriteSwitch::Replace},
      {L"setup.exe /O-", OverwriteSwitch::Keep},
      {L"setup.exe -o- -o+", OverwriteSwitch::Replace},  // the later one wins
      {L"setup.exe -o+ -o", OverwriteSwitch::Ask},
      {L"setup.exe -ox", OverwriteSwitch::NotGiven},
      {L"setup.exe -o++", OverwriteSwitch::NotGiven},
      {L"setup.exe -o-1", OverwriteSwitch::NotGiven},
  };
  for (const Case& c : cases) {
    ResetSwitches();
    ParseSwitches(c.line);
    EXPECT_EQ(sfx.cmdOverwrite, c.overwrite) << c.line;
  }
  ResetSwitches();
}

// Only -? and /? exactly ask for the help; anything longer is an unknown
// switch and is ignored like any other.
TEST(ParseSwitches, HelpSwitch) {
  const struct {
    const wchar_t* line;
    bool help;
  } cases[] = {
      {L"setup.exe", false},
      {L"setup.exe -?", true},
      {L"setup.exe /?", true},
      {L"setup.exe -s1 -d\"C:\\x\" /? -o+", true},
      {L"setup.exe -?x", false},
      {L"setup.exe ?", false},
      {L"setup.exe \"-sp/?\"", false},  // the setup program's, not ours
      {L"/?", false},                    // the first token is the program's name
  };
  for (const auto& c : cases) {
    ResetSwitches();
    ParseSwitches(c.line);
    EXPECT_EQ(sfx.helpRequested, c.help) << c.line;
  }
  ResetSwitches();
}

// The console layout: the meaning after each tab starts in one column past
// the longest lead; a lead too long for it keeps its own room; lines end in
// CR LF; a small buffer cuts the text and still ends it.
TEST(SwitchHelp, ConsoleLayout) {
  const struct {
    const wchar_t* text;
    size_t size;
    const wchar_t* laidOut;
  } cases[] = {
      {L"Usage\n\n-o\task\n-o+\treplace", 256, L"Usage\r\n\r\n-o   ask\r\n-o+  replace\r\n"},
      {L"-d<folder>\tx\nCodes:\n0\tok", 256, L"-d<folder>  x\r\nCodes:\r\n0           ok\r\n"},
      {L"-a\tx\n-p<a very long password>\ty", 256, L"-a  x\r\n-p<a very long password>  y\r\n"},
      {L"plain", 256, L"plain\r\n"},
      {L"-o\task", 6, L"-o  a"},
  };
  for (const auto& c : cases) {
    wchar_t out[256];
    LayOutForConsole(c.text, out, c.size);
    EXPECT_STREQ(out, c.laidOut) << c.text;
  }
}

// The log file's name is made full against the folder current when the
// switches are read, before the run moves to the destination.
TEST(ParseSwitches, LogFileBecomesAFullPath) {
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring start = std::wstring(temp) + L"cmdline" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(start.c_str(), nullptr);
  ASSERT_TRUE(SetCurrentDirectoryW(start.c_str()));
  const std::wstring parent = start.substr(0, start.find_last_of(L'\\'));
  struct Case {
    const wchar_t* line;
    std::wstring path;
  } cases[] = {
      {L"setup.exe", L""},
      {L"setup.exe -lrun.log", start + L"\\run.log"},
      {L"setup.exe \"-Llogs\\my run.log\"", start + L"\\logs\\my run.log"},
      {L"setup.exe /l..\\up.log", parent + L"\\up.log"},
      {L"setup.exe -lC:\\logs\\a.log", L"C:\\logs\\a.log"},
      {L"setup.exe -lC:\\logs\\a.log -l", L"C:\\logs\\a.log"},  // an empty name changes nothing
      {L"setup.exe -la.log -lb.log", start + L"\\b.log"},
  };
  for (const Case& c : cases) {
    ResetSwitches();
    ParseSwitches(c.line);
    EXPECT_EQ(std::wstring(sfx.cmdLogPath), c.path) << c.line;
  }
  ResetSwitches();
  SetCurrentDirectoryW(saved);
  RemoveDirectoryW(start.c_str());
}

TEST(ParseSwitches, PasswordKeepsBlanksAndQuotes) {
  ResetSwitches();
  ParseSwitches(L"setup.exe \"-pse cret\"\"x\"");
  wchar_t plain[128];
  cmdPassword.GetText(plain, 128);
  EXPECT_STREQ(plain, L"se cret\"x");
  ParseSwitches(L"setup.exe -p");
  cmdPassword.GetText(plain, 128);
  EXPECT_STREQ(plain, L"");
  EXPECT_FALSE(cmdPassword.IsPresent());
  ResetSwitches();
}

// A -d or -p value is held whole or refused, never cut: the destination up
// to the path buffer, the password up to the protected store.
TEST(ParseSwitches, LongValuesAreKeptWholeOrRefused) {
  struct Case {
    wchar_t letter;
    size_t length;
    bool tooLong;
  } cases[] = {
      {L'd', 1021, false}, {L'd', 1500, false}, {L'd', 2047, false}, {L'd', 2048, true}, {L'd', 9000, true},
      {L'p', 127, false},  {L'p', 128, true},   {L'p', 1000, true},
  };
  for (const Case& c : cases) {
    ResetSwitches();
    sfx.destinationTooLong = sfx.passwordTooLong = false;
    const std::wstring value(c.length, L'x');
    const std::wstring line = std::wstring(L"setup.exe -") + c.letter + value + L" -s2";
    ParseSwitches(line.c_str());
    SCOPED_TRACE(std::to_string(c.length) + static_cast<char>(c.letter));
    wchar_t password[128];
    cmdPassword.GetText(password, 128);
    const std::wstring held = c.letter == L'd' ? std::wstring(sfx.cmdDestPath) : std::wstring(password);
    EXPECT_EQ(c.letter == L'd' ? sfx.destinationTooLong : sfx.passwordTooLong, c.tooLong);
    EXPECT_EQ(held, c.tooLong ? std::wstring() : value);
    EXPECT_EQ(sfx.silentMode, SilentMode::ProgressOnly);  // the switches after it are still read
  }
  ResetSwitches();
  sfx.destinationTooLong = sfx.passwordTooLong = false;
}

TEST(ParseSwitches, ElevationReference) {
  const std::wstring longReference = L"setup.exe -el:" + std::wstring(80, L'1');
  struct Case {
    const wchar_t* line;
    bool elevated;
    const wchar_t* reference;
  } cases[] = {
      {L"setup.exe -el:1234:0x1c4 -s2", true, L"1234:0x1c4"},
      {L"setup.exe -el", true, L""},  // a bare -el is refused when the block is looked for
      {L"setup.exe -el: ", true, L""},
      {L"setup.exe -elx:1:2", false, L""},
      {longReference.c_str(), true, L""},
  };
  for (const Case& c : cases) {
    ResetSwitches();
    sfx.handoffReference[0] = 0;
    ParseSwitches(c.line);
    EXPECT_EQ(sfx.elevatedInstance, c.elevated) << c.line;
    EXPECT_STREQ(sfx.handoffReference, c.reference) << c.line;
  }
  ResetSwitches();
  sfx.handoffReference[0] = 0;
}

// Programs started by the archive never see the password: -p goes from
// sfxcmd and sfxpar with the blanks before it, whatever its spelling.
TEST(RemovePasswordSwitch, Table) {
  struct Case {
    const wchar_t* line;
    const wchar_t* removed;
  } cases[] = {
      {L"setup.exe -s2 -psecret -dC:\\x", L"setup.exe -s2 -dC:\\x"},
      {L"setup.exe -psecret", L"setup.exe"},
      {L"\"C:\\a b\\setup.exe\" \"-pse cret\"\"x\" -s", L"\"C:\\a b\\setup.exe\" -s"},
      {L"setup.exe /Pone -p\"two words\" -sp-pnot", L"setup.exe -sp-pnot"},
      {L"-psetup.exe -s", L"-psetup.exe -s"},  // the program's name is no switch
      {L"setup.exe -s  ", L"setup.exe -s  "},
      {L"   ", L"   "},
  };
  for (const Case& c : cases) {
    wchar_t out[256];
    RemovePasswordSwitch(c.line, out, 256);
    EXPECT_STREQ(out, c.removed) << c.line;
  }
}

TEST(WipePasswordSwitch, BlanksThePasswordInPlace) {
  wchar_t line[] = L"setup.exe -s2 \"-pse cret\" -dC:\\x";
  WipePasswordSwitch(line);
  EXPECT_STREQ(line, L"setup.exe -s2             -dC:\\x");
}

// The ANSI copy is remade from the wiped wide line: the password's bytes go,
// whatever they took in the code page, and the copy keeps its size.
TEST(RewriteAnsiCommandLine, CarriesNoPasswordByte) {
  struct Case {
    const char* what;
    const char* ansi;       // as the system made it from the original line
    const wchar_t* wiped;   // the wide line after WipePasswordSwitch
    const char* expected;
  } cases[] = {
      {"same length", "setup.exe -psecret -s2", L"setup.exe          -s2", "setup.exe          -s2"},
      {"password with accents (one byte each in 1252)", "setup.exe -p\xe8\xe0 -s", L"setup.exe      -s",
       "setup.exe      -s"},
      {"wide line longer than the copy", "a -pxy", L"a -pxy and more", "      "},
  };
  for (const Case& c : cases) {
    std::string buffer(c.ansi);
    RewriteAnsiCommandLine(buffer.data(), buffer.size() + 1, c.wiped);
    EXPECT_STREQ(buffer.c_str(), c.expected) << c.what;
    EXPECT_EQ(buffer.find("secret"), std::string::npos) << c.what;
  }
}

std::wstring Variable(const wchar_t* name, bool* exists) {
  wchar_t value[4096];
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(name, value, 4096);
  *exists = !(n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND);
  return *exists ? std::wstring(value) : std::wstring();
}

TEST(PublishCommandLine, SfxcmdAndSfxpar) {
  struct Case {
    const wchar_t* line;
    const wchar_t* cmd;
    bool parSet;
    const wchar_t* par;
  } cases[] = {
      {L"\"C:\\Program Files\\setup.exe\"   -s", L"\"C:\\Program Files\\setup.exe\"   -s", true, L"-s"},
      {L"setup.exe", L"setup.exe", true, L""},
      {L"setup.exe \t -d\"C:\\x y\" -s2", L"setup.exe \t -d\"C:\\x y\" -s2", true, L"-d\"C:\\x y\" -s2"},
      {L"   ", L"   ", false, L""},
      {L"setup.exe -psecret -s2", L"setup.exe -s2", true, L"-s2"},
      {L"setup.exe -s2 \"-pa b\"", L"setup.exe -s2", true, L"-s2"},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableW(L"sfxpar", nullptr);
    PublishCommandLine(c.line);
    bool exists = false;
    EXPECT_EQ(Variable(L"sfxcmd", &exists), c.cmd);
    std::wstring par = Variable(L"sfxpar", &exists);
    EXPECT_EQ(exists, c.parSet) << c.line;
    if (c.parSet) {
      EXPECT_EQ(par, c.par) << c.line;
    }
  }
}

TEST(PublishRunVariables, NameAndStartTimeFormat) {
  PublishRunVariables(L"C:\\dl\\setup.exe");
  bool exists = false;
  EXPECT_EQ(Variable(L"sfxname", &exists), L"C:\\dl\\setup.exe");
  std::wstring time = Variable(L"sfxstime", &exists);
  ASSERT_EQ(time.size(), 23u) << time;
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(std::stoi(time.substr(0, 4)), now.wYear);
  for (size_t dash : {4u, 7u, 10u, 13u, 16u, 19u}) EXPECT_EQ(time[dash], L'-') << time;
  for (size_t i = 0; i < time.size(); i++) {
    if (time[i] != L'-') {
      EXPECT_TRUE(iswdigit(time[i])) << time;
    }
  }
}

}  // namespace
