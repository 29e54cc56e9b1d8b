// Start-up and shut-down. Everything the user sees happens inside the modal
// start dialog; this file prepares what the dialog needs before it opens, and
// cleans up and picks the exit code after it closes.
#include "app/lifecycle.h"

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "app/start_dialog.h"
#include "ui/pane/html_pane.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "resources/resource_ids.h"
#include "app/command_line.h"
#include "app/elevation.h"
#include "app/exit_status.h"
#include "app/sfx_state.h"
#include "app/ui_runtime.h"
#include "platform/protected_text.h"
#include "platform/win_handles.h"
#include "ui/dialogs/password_dialog.h"
#include "ui/log_file.h"
#include "ui/message_table.h"

namespace {

constexpr wchar_t kTempFolderPrefix[] = L"ZeltSFX";

// Keeps DLLs from the current folder and from the application's folder out of
// the search: a setup.exe is often started from a downloads folder.
void RestrictDllSearch() {
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  if (kernel == nullptr) return;
  using SetDefaultDirsFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirFn = BOOL(WINAPI*)(LPCWSTR);
  auto setDefault = reinterpret_cast<SetDefaultDirsFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault != nullptr) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  auto setDir = reinterpret_cast<SetDllDirFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")));
  if (setDir != nullptr) setDir(L"");
}

// Horizontal DPI as a percentage of 96.
int ScreenDpiPercent() {
  HDC screen = GetDC(nullptr);
  int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi * 100 / 96;
}

void WaitForChildProcess() {
  while (WaitForSingleObject(sfx.childProcess, 10) == WAIT_TIMEOUT) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);  // drain only: no window is left
  }
  CloseHandle(sfx.childProcess);
  sfx.childProcess = nullptr;
}

// A password store that can no longer be protected must not be used: the
// run is aborted with the reason in the log.
[[noreturn]] void ProtectionFailed(bool protecting) {
  ReportText(L"%s", protecting ? L"CryptProtectMemory failed" : L"CryptUnprotectMemory failed");
  exitStatus.Abort(EXIT_FATAL);
}

}  // namespace

void RemoveTempFolder() {
  wchar_t folder[kPathChars];
  DWORD got = GetCurrentDirectoryW(kPathChars, folder);
  if (got == 0 || got >= kPathChars) return;
  if (sfx.script.tempDeclined) return;
  const wchar_t* name = NamePartOf(folder);
  size_t prefixLength = std::wcslen(kTempFolderPrefix);
  if (CompareNoCaseN(name, kTempFolderPrefix, prefixLength) != 0) return;
  SetCurrentDirectoryW(L"..");
  // The source list ends with two zeros; no undo, so the Recycle Bin is not used.
  wchar_t source[kPathChars + 1] = {};
  CopyBounded(source, folder, kPathChars);
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = source;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  // A folder that cannot go (a program still running from it) is left
  // behind; the shell's error box would wait for nobody in a hidden run.
  if (IsHiddenRun()) operation.fFlags |= FOF_NOERRORUI;
  SHFileOperationW(&operation);
}

int RunProgram() {
  SetProtectionFailureHandler(ProtectionFailed);
  RestrictDllSearch();
  OleInitialize(nullptr);
  std::memset(&sfx.handoff, 0, sizeof(sfx.handoff));

  const wchar_t* commandLine = GetCommandLineW();
  if (commandLine != nullptr) {
    ParseSwitches(commandLine);
    if (sfx.elevatedInstance) {
      ReceiveHandoff();
    } else {
      PublishCommandLine(commandLine);
    }
  }

  DWORD got = GetModuleFileNameW(nullptr, sfx.modulePath, kPathChars);
  if (got >= kPathChars) sfx.modulePath[kPathChars - 1] = 0;
  PublishRunVariables(sfx.modulePath);

  // Opened before the first line can be logged and kept until the last; one
  // that cannot be opened is noted in the log when the run starts.
  LogFile logFile(sfx.cmdLogPath);
  uiState.logFile = logFile.IsOpen() ? &logFile : nullptr;
  ScopeExit forgetLogFile([] { uiState.logFile = nullptr; });

  uiState.moduleHandle = GetModuleHandleW(nullptr);
  uiState.appIcon = LoadIconW(uiState.moduleHandle, MAKEINTRESOURCEW(IDI_APP));
  uiState.logoBitmap = LoadBitmapW(uiState.moduleHandle, MAKEINTRESOURCEW(IDB_LOGO));

  {
    UiRuntime ui;
    LoadMessageBlock(sfx.modulePath);

    HtmlPane startPane;
    HtmlPane licencePane;
    startPane.dpiPercent = licencePane.dpiPercent = ScreenDpiPercent();
    uiState.startPane = &startPane;
    uiState.licencePane = &licencePane;

    DialogBoxParamW(uiState.moduleHandle, L"STARTDLG", nullptr, StartDialogProc, 0);

    uiState.startPane = nullptr;
    uiState.licencePane = nullptr;
    licencePane.ReleaseBrowser();
    startPane.ReleaseBrowser();
  }

  if (sfx.script.tempMode) RemoveTempFolder();
  dialogPassword.Clear();
  if (sfx.scriptLength > 0) {
    std::free(sfx.scriptText);
    sfx.scriptText = nullptr;
  }
  if (uiState.logoBitmap != nullptr) DeleteObject(uiState.logoBitmap);
  if (exitStatus.exitCode == EXIT_OK && uiState.stopRequested) exitStatus.Update(EXIT_USER_BREAK);
  uiState.stopRequested = true;  // nothing more is logged
  if (sfx.childProcess != nullptr) WaitForChildProcess();
  if (sfx.script.exitDelayMs != 0) Sleep(sfx.script.exitDelayMs);
  OleUninitialize();
  return sfx.script.setupExitCode != 0 ? static_cast<int>(sfx.script.setupExitCode)
                                        : static_cast<int>(exitStatus.exitCode);
}
