// Switches and run variables. The first token of the command line is the
// program's own name; every later token that starts with '-' or '/' is a
// switch whose letters are compared without case and whose value follows them
// directly. Unknown switches and other tokens are ignored; later ones win.
#include "app/command_line.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "platform/protected_text.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "app/sfx_state.h"
#include "app/tokenizer.h"

namespace {
// Large enough for any value the program keeps whole: a longer -d or -p is
// then seen to be too long instead of being cut to fit.
constexpr size_t kTokenChars = kCommandLineChars;

bool IsPasswordSwitch(const wchar_t* token) {
  return (token[0] == L'-' || token[0] == L'/') && UpperChar(token[1]) == L'P';
}

// Calls visit(start, end, isPassword) for each raw span after the program's
// name: the blanks before a token and the token itself, quotes included.
template <typename Visit>
const wchar_t* WalkSwitches(const wchar_t* line, Visit visit) {
  const wchar_t* p = NextToken(line, nullptr, 0);
  if (p == nullptr) return nullptr;
  wchar_t head[4];
  const wchar_t* next;
  while ((next = NextToken(p, head, 4)) != nullptr) {
    visit(p, next, IsPasswordSwitch(head));
    p = next;
  }
  WipeBuffer(head, sizeof(head));
  return p;
}
}  // namespace

void ParseSwitches(const wchar_t* commandLine) {
  wchar_t* token = static_cast<wchar_t*>(std::calloc(kTokenChars, sizeof(wchar_t)));
  if (token == nullptr) return;
  const wchar_t* p = NextToken(commandLine, nullptr, 0);  // the program's name
  while (p != nullptr && (p = NextToken(p, token, kTokenChars)) != nullptr) {
    if (token[0] != L'-' && token[0] != L'/') continue;
    switch (UpperChar(token[1])) {
      case L'D':
        sfx.destinationTooLong = std::wcslen(token + 2) >= static_cast<size_t>(kPathChars);
        CopyBounded(sfx.cmdDestPath, sfx.destinationTooLong ? L"" : token + 2, kPathChars);
        break;
      case L'E':
        // -el:<pid>:<handle> names the instance that asked for the copy and
        // its hand-off mapping; a bare -el, which has neither, is refused later.
        if (UpperChar(token[2]) == L'L' && (token[3] == 0 || token[3] == L':')) {
          sfx.elevatedInstance = true;
          const wchar_t* reference = token[3] == L':' ? token + 4 : L"";
          CopyBounded(sfx.handoffReference, std::wcslen(reference) < 64 ? reference : L"", 64);
        }
        break;
      case L'L':
        // Made full now: the run changes the current folder later (to the
        // destination), and the name means the folder the user started in.
        if (token[2] != 0) MakeFullPath(token + 2, sfx.cmdLogPath, kPathChars);
        break;
      case L'O':
        if (token[2] == 0) {
          sfx.cmdOverwrite = OverwriteSwitch::Ask;
        } else if (token[3] == 0 && token[2] == L'+') {
          sfx.cmdOverwrite = OverwriteSwitch::Replace;
        } else if (token[3] == 0 && token[2] == L'-') {
          sfx.cmdOverwrite = OverwriteSwitch::Keep;
        }
        break;
      case L'P':
        sfx.passwordTooLong = std::wcslen(token + 2) >= ProtectedText::kChars;
        cmdPassword.SetText(sfx.passwordTooLong ? L"" : token + 2);
        break;
      case L'S': {
        wchar_t mode = UpperChar(token[2]);
        if (mode == 0 || mode == L'1') {
          sfx.silentMode = SilentMode::Hidden;
          sfx.silentSwitch = true;
        } else if (mode == L'2') {
          sfx.silentMode = SilentMode::ProgressOnly;
          sfx.silentSwitch = true;
        } else if (mode == L'P') {
          CopyBounded(sfx.cmdSetupParams, token + 3, kPathChars);
        }
        break;
      }
      case L'?':
        if (token[2] == 0) sfx.helpRequested = true;
        break;
      case L'T':
        if (token[2] == 0) sfx.testOnly = true;
        break;
      default:
        break;
    }
  }
  // The token buffer may have held the password.
  SecureZeroMemory(token, kTokenChars * sizeof(wchar_t));
  std::free(token);
}

void RemovePasswordSwitch(const wchar_t* commandLine, wchar_t* out, size_t size) {
  size_t n = 0;
  auto append = [&](const wchar_t* from, const wchar_t* to) {
    for (; from < to && n + 1 < size; from++) out[n++] = *from;
  };
  const wchar_t* name = NextToken(commandLine, nullptr, 0);
  if (name == nullptr) {
    CopyBounded(out, commandLine, size);
    return;
  }
  append(commandLine, name);
  const wchar_t* rest = WalkSwitches(commandLine, [&](const wchar_t* from, const wchar_t* to, bool password) {
    if (!password) append(from, to);
  });
  append(rest, rest + std::wcslen(rest));
  out[n] = 0;
}

void PublishCommandLine(const wchar_t* commandLine) {
  wchar_t* line = static_cast<wchar_t*>(std::calloc(kCommandLineChars, sizeof(wchar_t)));
  if (line == nullptr) return;
  RemovePasswordSwitch(commandLine, line, kCommandLineChars);
  SetEnvironmentVariableW(L"sfxcmd", line);
  const wchar_t* p = NextToken(line, nullptr, 0);
  if (p != nullptr) {
    while (IsBlankChar(*p)) p++;
    SetEnvironmentVariableW(L"sfxpar", p);
  }
  std::free(line);
}

void WipePasswordSwitch(wchar_t* commandLine) {
  if (commandLine != nullptr) {
    WalkSwitches(commandLine, [](const wchar_t* from, const wchar_t* to, bool password) {
      if (!password) return;
      // Blanks keep the rest of the line readable for whoever reads it next.
      for (wchar_t* p = const_cast<wchar_t*>(from); p < to; p++) *static_cast<volatile wchar_t*>(p) = L' ';
    });
  }
  // The runtime's own argument copies.
  for (int i = 1; i < __argc && __wargv != nullptr; i++) {
    wchar_t* arg = __wargv[i];
    if (arg != nullptr && IsPasswordSwitch(arg)) SecureZeroMemory(arg, std::wcslen(arg) * sizeof(wchar_t));
  }
}

void RewriteAnsiCommandLine(char* ansi, size_t size, const wchar_t* wipedLine) {
  if (ansi == nullptr || size == 0) return;
  const int room = static_cast<int>(size < 0x7FFFFFFF ? size : 0x7FFFFFFF);
  int made = WideCharToMultiByte(CP_ACP, 0, wipedLine, -1, ansi, room, nullptr, nullptr);
  size_t kept = made > 0 ? static_cast<size_t>(made) - 1 : 0;
  for (size_t i = kept; i + 1 < size; i++) *static_cast<volatile char*>(ansi + i) = ' ';
  ansi[size - 1] = 0;
}

void PublishRunVariables(const wchar_t* modulePath) {
  SetEnvironmentVariableW(L"sfxname", modulePath);
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t text[50];
  FormatText(text, 50, L"%4d-%02d-%02d-%02d-%02d-%02d-%03d", now.wYear, now.wMonth, now.wDay,
             now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  SetEnvironmentVariableW(L"sfxstime", text);
}
