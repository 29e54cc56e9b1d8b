// The hand-off to an elevated copy: the switches carry the destination,
// password and setup parameters; a named mapping carries the first instance's
// command line and shortcut folders, and the copy acknowledges it has them.
#include "app/elevation.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/protected_text.h"
#include "platform/paths.h"
#include "app/script/shortcuts.h"
#include "app/command_line.h"
#include "app/sfx_state.h"

namespace {
constexpr wchar_t kMappingName[] = L"ostrelsfxmappingfile.tmp";
}

bool ReceiveHandoff() {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kMappingName);
  if (mapping == nullptr) return false;
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(HandoffBlock));
  if (view == nullptr) {
    CloseHandle(mapping);
    return false;
  }
  std::memcpy(&sfx.handoff, view, sizeof(HandoffBlock));
  static_cast<HandoffBlock*>(view)->ack = 1;
  // The block came from another process: make sure its texts end.
  sfx.handoff.commandLine[8191] = 0;
  sfx.handoff.startupFolder[2047] = 0;
  sfx.handoff.programsFolder[2047] = 0;
  sfx.handoff.desktopFolder[2047] = 0;
  PublishCommandLine(sfx.handoff.commandLine);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return true;
}

namespace {

constexpr size_t kParameterChars = 8972;
constexpr size_t kPasswordChars = 128;

// Appends value with every double quote doubled, so that the tokenizer of
// the new instance reads it back whole.
void AppendQuoted(wchar_t* out, size_t size, const wchar_t* value) {
  size_t n = std::wcslen(out);
  for (; *value != 0 && n + 2 < size; value++) {
    out[n++] = *value;
    if (*value == L'"') out[n++] = L'"';
  }
  out[n] = 0;
}

}  // namespace

void FormatRelaunchParameters(wchar_t* out, size_t size, const wchar_t* destination,
                              const wchar_t* password, const wchar_t* setupParams,
                              OverwriteSwitch overwrite, const wchar_t* logPath) {
  out[0] = 0;
  AppendBounded(out, L"-el -s2 \"-d", size);
  AppendQuoted(out, size, destination);
  AppendBounded(out, L"\" \"-p", size);
  AppendQuoted(out, size, password);
  AppendBounded(out, L"\" \"-sp", size);
  AppendQuoted(out, size, setupParams);
  AppendBounded(out, L"\"", size);
  // The copy reads the same script: a switch that overrode it here must
  // override it there too.
  switch (overwrite) {
    case OverwriteSwitch::Ask: AppendBounded(out, L" -o", size); break;
    case OverwriteSwitch::Replace: AppendBounded(out, L" -o+", size); break;
    case OverwriteSwitch::Keep: AppendBounded(out, L" -o-", size); break;
    case OverwriteSwitch::NotGiven: break;
  }
  // The log file goes on in the copy; this instance keeps it open meanwhile
  // and shares it for writing.
  if (logPath != nullptr && logPath[0] != 0) {
    AppendBounded(out, L" \"-l", size);
    AppendQuoted(out, size, logPath);
    AppendBounded(out, L"\"", size);
  }
}

bool RelaunchElevated(HWND dialog, const wchar_t* destination) {
  wchar_t module[kPathChars];
  DWORD got = GetModuleFileNameW(nullptr, module, kPathChars);
  module[got < kPathChars ? got : kPathChars - 1] = 0;

  wchar_t password[kPasswordChars];
  cmdPassword.GetText(password, kPasswordChars);
  wchar_t* parameters = static_cast<wchar_t*>(std::calloc(kParameterChars, sizeof(wchar_t)));
  if (parameters == nullptr) {
    WipeBuffer(password, sizeof(password));
    return false;
  }
  FormatRelaunchParameters(parameters, kParameterChars, destination, password, sfx.cmdSetupParams,
                           sfx.cmdOverwrite, sfx.cmdLogPath);

  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = dialog;
  info.lpVerb = L"runas";
  info.lpFile = module;
  info.lpParameters = parameters;
  info.lpDirectory = L".";
  info.nShow = SW_SHOWNORMAL;

  // A mapping of this name that already exists was not made by this run:
  // nothing is written into it, and the new instance starts without a block.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0,
                                      sizeof(HandoffBlock), kMappingName);
  if (mapping != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mapping);
    mapping = nullptr;
  }
  HandoffBlock* view = nullptr;
  if (mapping != nullptr) {
    sfx.handoff.ack = 0;
    CopyBounded(sfx.handoff.commandLine, GetCommandLineW(), 8192);
    GetSpecialFolderPath(sfx.handoff.startupFolder, CSIDL_STARTUP);
    GetSpecialFolderPath(sfx.handoff.programsFolder, CSIDL_PROGRAMS);
    GetSpecialFolderPath(sfx.handoff.desktopFolder, CSIDL_DESKTOPDIRECTORY);
    view = static_cast<HandoffBlock*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(HandoffBlock)));
    if (view != nullptr) std::memcpy(view, &sfx.handoff, sizeof(HandoffBlock));
  }

  bool ok = ShellExecuteExW(&info) != FALSE;
  WipeBuffer(password, sizeof(password));
  WipeBuffer(parameters, kParameterChars * sizeof(wchar_t));
  std::free(parameters);

  if (ok && info.hProcess != nullptr) {
    WaitForInputIdle(info.hProcess, 10000);
    // The acknowledgement keeps the mapping alive until the child has copied it.
    for (int i = 0; view != nullptr && i < 100 && *static_cast<volatile uint8_t*>(&view->ack) == 0; i++) {
      Sleep(100);
    }
    sfx.childProcess = info.hProcess;
  }
  if (view != nullptr) UnmapViewOfFile(view);
  if (mapping != nullptr) CloseHandle(mapping);
  return ok;
}
