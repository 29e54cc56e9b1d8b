// Switches and run variables. The first token of the command line is the
// program's own name; every later token that starts with '-' or '/' is a
// switch whose letters are compared without case and whose value follows them
// directly. Unknown switches and other tokens are ignored; later ones win.
#include "app/command_line.h"

#include <windows.h>

#include "platform/protected_text.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "app/sfx_state.h"
#include "app/tokenizer.h"

namespace {
constexpr size_t kTokenChars = 1024;
}

void ParseSwitches(const wchar_t* commandLine) {
  wchar_t token[kTokenChars];
  const wchar_t* p = NextToken(commandLine, nullptr, 0);  // the program's name
  while (p != nullptr && (p = NextToken(p, token, kTokenChars)) != nullptr) {
    if (token[0] != L'-' && token[0] != L'/') continue;
    switch (UpperChar(token[1])) {
      case L'D':
        CopyBounded(sfx.cmdDestPath, token + 2, kPathChars);
        break;
      case L'E':
        if (UpperChar(token[2]) == L'L' && token[3] == 0) sfx.elevatedInstance = true;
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
        cmdPassword.SetText(token + 2);
        break;
      case L'S': {
        wchar_t mode = UpperChar(token[2]);
        if (mode == 0 || mode == L'1') {
          sfx.silentMode = 1;
          sfx.silentSwitch = true;
        } else if (mode == L'2') {
          sfx.silentMode = 2;
          sfx.silentSwitch = true;
        } else if (mode == L'P') {
          CopyBounded(sfx.cmdSetupParams, token + 3, kPathChars);
        }
        break;
      }
      default:
        break;
    }
  }
  // The token buffer may have held the password.
  WipeBuffer(token, sizeof(token));
}

void PublishCommandLine(const wchar_t* commandLine) {
  SetEnvironmentVariableW(L"sfxcmd", commandLine);
  wchar_t name[kTokenChars];
  const wchar_t* p = NextToken(commandLine, name, kTokenChars);
  if (p == nullptr) return;
  while (IsBlankChar(*p)) p++;
  SetEnvironmentVariableW(L"sfxpar", p);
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
