// Start-up and shut-down. Everything the user sees happens inside the modal
// start dialog; this file prepares what the dialog needs before it opens, and
// cleans up and picks the exit code after it closes.
#include "app/lifecycle.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "app/run_flow.h"
#include "app/start_dialog.h"
#include "ui/pane/html_pane.h"
#include "ui/pane/pane_message_filter.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "resources/resource_ids.h"
#include "app/com_apartment.h"
#include "app/command_line.h"
#include "app/elevation.h"
#include "app/exit_status.h"
#include "app/script/temp_folder.h"
#include "app/switch_help.h"
#include "app/sfx_state.h"
#include "app/ui_runtime.h"
#include "app/verify_run.h"
#include "platform/protected_text.h"
#include "platform/win_handles.h"
#include "ui/dialogs/packed_bitmap.h"
#include "ui/dialogs/password_dialog.h"
#include "ui/log_file.h"
#include "ui/message_table.h"

namespace {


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

// The handed-over run's outcome is the copy's: its exit code becomes ours.
// The hand-off block goes only once the copy has ended.
int WaitForChildProcess() {
  UniqueKernelHandle block(sfx.handoffMapping);
  sfx.handoffMapping = nullptr;
  UniqueKernelHandle child(sfx.childProcess);
  sfx.childProcess = nullptr;
  while (WaitForSingleObject(child.Get(), 10) == WAIT_TIMEOUT) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);  // drain only: no window is left
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(child.Get(), &code)) return static_cast<int>(EXIT_FATAL);
  return static_cast<int>(code);
}

// A run refused before the start dialog opens: the log file and, when
// somebody is there to read it, a box say why.
int RefuseRun(LogFile& logFile, const wchar_t* text, int exitCode) {
  if (logFile.IsOpen()) logFile.WriteLine(text);
  if (!IsHiddenRun()) MessageBoxW(nullptr, text, LoadText(IDS_ERROR), MB_ICONERROR | MessageBoxLayoutFlags());
  return exitCode;
}

// The elevated copy takes the program's file and the log file from the
// instance that started it.
bool TakeOverFromFirstInstance(LogFile& logFile) {
  HandedFiles handed{moduleImage, logFile};
  if (ReceiveHandoff(sfx.handoffReference, handed) != HandoffResult::Received) return false;
  if (logFile.IsOpen()) uiState.logFile = &logFile;
  return true;
}

// Why the run may not start, as a text of the string table; null when it may.
const wchar_t* StartRefusal(LogFile& logFile, int* exitCode) {
  static wchar_t text[512];
  *exitCode = static_cast<int>(EXIT_FATAL);
  if (sfx.passwordTooLong) {
    FormatText(text, 512, LoadText(IDS_PASSWORD_TOO_LONG), static_cast<int>(ProtectedText::kChars - 1));
    return text;
  }
  if (sfx.destinationTooLong) {
    FormatText(text, 512, LoadText(IDS_DESTINATION_TOO_LONG), kPathChars - 1);
    return text;
  }
  if (sfx.elevatedInstance && !TakeOverFromFirstInstance(logFile)) {
    *exitCode = kExitHandoffRefused;
    CopyBounded(text, LoadText(IDS_HANDOFF_REFUSED), 512);
    return text;
  }
  if (moduleImage.ChangedAfterSigning()) {
    *exitCode = static_cast<int>(EXIT_DAMAGED);
    CopyBounded(text, LoadText(IDS_CHANGED_AFTER_SIGNING), 512);
    return text;
  }
  return nullptr;
}

// A password store that can no longer be protected must not be used: the
// run is aborted with the reason in the log.
[[noreturn]] void ProtectionFailed(bool protecting) {
  ReportText(L"%s", protecting ? L"CryptProtectMemory failed" : L"CryptUnprotectMemory failed");
  exitStatus.Abort(EXIT_FATAL);
}

}  // namespace

int RunProgram() {
  SetProtectionFailureHandler(ProtectionFailed);
  RestrictDllSearch();
  ComApartment com;
  std::memset(&sfx.handoff, 0, sizeof(sfx.handoff));

  DWORD folder = GetCurrentDirectoryW(kPathChars, sfx.startFolder);
  if (folder >= static_cast<DWORD>(kPathChars)) sfx.startFolder[0] = 0;

  // The elevated copy publishes the first instance's command line once it
  // has the hand-off block.
  wchar_t* commandLine = GetCommandLineW();
  if (commandLine != nullptr) {
    ParseSwitches(commandLine);
    if (!sfx.elevatedInstance) {
      RemovePasswordSwitch(commandLine, sfx.publicCommandLine, kCommandLineChars);
      PublishCommandLine(sfx.publicCommandLine);
    }
    WipePasswordSwitch(commandLine);
    char* ansiLine = GetCommandLineA();
    if (ansiLine != nullptr) RewriteAnsiCommandLine(ansiLine, std::strlen(ansiLine) + 1, commandLine);
  }

  // A hidden run asked for by the switch makes no window at all (a script's
  // Silent=1 is only known once the script is read, inside the dialog), and
  // neither does a test of the archive.
  const bool windowless = IsHiddenRun() || sfx.testOnly;
  if (!windowless) com.Start(true);

  DWORD got = GetModuleFileNameW(nullptr, sfx.modulePath, kPathChars);
  if (got >= kPathChars) sfx.modulePath[kPathChars - 1] = 0;
  PublishRunVariables(sfx.modulePath);
  // The elevated copy reads the file the first instance opened, and appends
  // to the log file that one opened: it opens neither by name.
  if (sfx.elevatedInstance) {
    sfx.cmdLogPath[0] = 0;
  } else {
    moduleImage.Open(sfx.modulePath);
  }
  uiState.moduleHandle = GetModuleHandleW(nullptr);

  // Asked for the switches: the help, in the language a message block in
  // the file may force, and no run at all.
  if (sfx.helpRequested) {
    LoadMessageBlock(runFileSystem, sfx.modulePath);
    return ShowSwitchHelp();
  }

  // Opened before the first line can be logged and kept until the last; one
  // that cannot be opened is noted in the log when the run starts.
  LogFile logFile(sfx.cmdLogPath);
  uiState.logFile = logFile.IsOpen() ? &logFile : nullptr;
  ScopeExit forgetLogFile([] { uiState.logFile = nullptr; });

  if (!windowless) uiState.logoBitmap = LoadPackedBitmap(uiState.moduleHandle, MAKEINTRESOURCEW(IDB_LOGO));

  int refusalCode = 0;
  if (const wchar_t* refusal = StartRefusal(logFile, &refusalCode)) {
    int code = RefuseRun(logFile, refusal, refusalCode);
    if (uiState.logoBitmap != nullptr) DeleteObject(uiState.logoBitmap);
    return code;
  }

  if (windowless) {
    LoadMessageBlock(runFileSystem, sfx.modulePath);
    if (sfx.testOnly) {
      RunArchiveTest();
    } else {
      RunHiddenWithoutWindow();
    }
  } else {
    UiRuntime ui;
    LoadMessageBlock(runFileSystem, sfx.modulePath);

    HtmlPane startPane;
    HtmlPane licencePane;
    uiState.startPane = &startPane;
    uiState.licencePane = &licencePane;

    {
      PaneMessageFilter paneKeys;
      RunStartDialog();
    }

    uiState.startPane = nullptr;
    uiState.licencePane = nullptr;
    licencePane.ReleaseBrowser();
    startPane.ReleaseBrowser();
  }

  uiState.typedPassword.Clear();
  if (sfx.scriptLength > 0) {
    std::free(sfx.scriptText);
    sfx.scriptText = nullptr;
  }
  if (uiState.logoBitmap != nullptr) DeleteObject(uiState.logoBitmap);
  if (exitStatus.exitCode == EXIT_OK && uiState.stopRequested) exitStatus.Update(EXIT_USER_BREAK);
  uiState.stopRequested = true;  // nothing more is logged
  const bool handedOver = sfx.childProcess != nullptr;
  const int childCode = handedOver ? WaitForChildProcess() : 0;
  // The folder this run made, once nothing of the run needs it: after the
  // pause left for a document handed to another program.
  RemoveRunTempFolder();
  if (sfx.script.exitDelayMs != 0) Sleep(sfx.script.exitDelayMs);
  if (handedOver) return childCode;
  return sfx.script.setupExitCode != 0 ? static_cast<int>(sfx.script.setupExitCode)
                                        : static_cast<int>(exitStatus.exitCode);
}
