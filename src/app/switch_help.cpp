// Where the help goes: to the standard output the program was given when
// that is a file or a pipe (setup.exe /? > help.txt), to the console of the
// program that started it (a GUI program has none of its own, so it
// attaches to its parent's), and in a message box when there is neither,
// as when it is started from Explorer or a shortcut.
#include "app/switch_help.h"

#include <windows.h>

#include <cwchar>
#include <memory>
#include <new>

#include "app/exit_status.h"
#include "app/sfx_state.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/win_handles.h"
#include "resources/resource_ids.h"
#include "ui/message_table.h"

namespace {

constexpr size_t kHelpChars = 4096;
// A lead longer than this (a long translated switch) takes its own room
// rather than pushing every other line to the right.
constexpr size_t kMaxLeadColumn = 20;
constexpr size_t kColumnGap = 2;

void ComposeHelp(wchar_t* text, size_t size) {
  FormatText(text, size, LoadText(IDS_USAGE_LINE), NamePartOf(sfx.modulePath));
  const unsigned parts[] = {IDS_USAGE_SWITCHES1, IDS_USAGE_SWITCHES2, IDS_USAGE_EXIT_CODES};
  for (unsigned part : parts) {
    // Switches follow the usage line after a blank line, and so do the exit codes.
    AppendBounded(text, part == IDS_USAGE_SWITCHES2 ? L"\n" : L"\n\n", size);
    AppendBounded(text, LoadText(part), size);
  }
}

// The text as bytes of the given code page to a file or a pipe.
bool WriteBytes(HANDLE out, const wchar_t* text, UINT codePage) {
  const int bytes = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return false;
  std::unique_ptr<char[]> encoded(new (std::nothrow) char[static_cast<size_t>(bytes)]);
  if (!encoded || WideCharToMultiByte(codePage, 0, text, -1, encoded.get(), bytes, nullptr, nullptr) != bytes) {
    return false;
  }
  DWORD written = 0;
  return WriteFile(out, encoded.get(), static_cast<DWORD>(bytes - 1), &written, nullptr) &&
         written == static_cast<DWORD>(bytes - 1);
}

// The text to the console this process is attached to, in its own
// characters: no code page to get wrong.
bool WriteToConsole(const wchar_t* text) {
  UniqueFile console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
  if (!console.IsValid()) return false;
  DWORD written = 0;
  const DWORD length = static_cast<DWORD>(std::wcslen(text));
  return WriteConsoleW(console.Get(), text, length, &written, nullptr) && written == length;
}

// Prints the help when there is somewhere to print it; false leaves it to
// the message box.
bool PrintHelp(const wchar_t* text) {
  HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
  const DWORD type = given != nullptr && given != INVALID_HANDLE_VALUE ? GetFileType(given) : FILE_TYPE_UNKNOWN;
  const bool redirected = type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
  // A process that has a console already (Wine hands a GUI program its
  // parent's) is refused with ERROR_ACCESS_DENIED and prints to that one.
  const bool attachedHere = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  const bool attached = attachedHere || GetLastError() == ERROR_ACCESS_DENIED;
  if (!redirected && !attached) return false;
  std::unique_ptr<wchar_t[]> laidOut(new (std::nothrow) wchar_t[kHelpChars]);
  bool printed = false;
  if (laidOut) {
    LayOutForConsole(text, laidOut.get(), kHelpChars);
    // Redirected output is read as a console program's would be: in the
    // console's code page when there is a console, else as UTF-8.
    printed = redirected ? WriteBytes(given, laidOut.get(), attached ? GetConsoleOutputCP() : CP_UTF8)
                         : WriteToConsole(laidOut.get());
  }
  if (attachedHere) FreeConsole();
  return printed;
}

}  // namespace

void LayOutForConsole(const wchar_t* text, wchar_t* out, size_t size) {
  if (size == 0) return;
  size_t column = 0;
  size_t lead = 0;
  bool inLead = true;
  for (const wchar_t* p = text; *p != 0; p++) {
    if (*p == L'\n') {
      lead = 0;
      inLead = true;
    } else if (*p == L'\t' && inLead) {
      if (lead > column && lead <= kMaxLeadColumn) column = lead;
      inLead = false;
    } else if (inLead) {
      lead++;
    }
  }
  column += kColumnGap;

  size_t n = 0;
  size_t at = 0;  // characters so far on this line
  auto put = [&](wchar_t c) {
    if (n + 1 < size) out[n++] = c;
  };
  for (const wchar_t* p = text; *p != 0; p++) {
    if (*p == L'\n') {
      put(L'\r');
      put(L'\n');
      at = 0;
    } else if (*p == L'\t') {
      const size_t target = at + kColumnGap > column ? at + kColumnGap : column;
      for (; at < target; at++) put(L' ');
    } else {
      put(*p);
      at++;
    }
  }
  put(L'\r');
  put(L'\n');
  out[n] = 0;
}

int ShowSwitchHelp() {
  std::unique_ptr<wchar_t[]> text(new (std::nothrow) wchar_t[kHelpChars]);
  if (!text) return static_cast<int>(EXIT_MEMORY);
  ComposeHelp(text.get(), kHelpChars);
  if (!PrintHelp(text.get())) {
    MessageBoxW(nullptr, text.get(), LoadText(IDS_USAGE_TITLE), MB_OK | MB_ICONINFORMATION | MessageBoxLayoutFlags());
  }
  return static_cast<int>(EXIT_OK);
}
