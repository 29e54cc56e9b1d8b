// Setup and Presetup programs. A program or an installer package is started
// by its own full path; the shell opens everything else, so a document opens
// in its own program and a setup information file is installed. While the
// program runs the dialog is hidden and its queue is drained, not served:
// nothing the user clicks there should act until the program has ended.
#include "app/script/setup_runner.h"

#include <shellapi.h>

#include <cwchar>

#include "platform/win_handles.h"
#include "platform/strings.h"
#include "app/com_apartment.h"
#include "app/exit_status.h"
#include "app/sfx_state.h"
#include "resources/resource_ids.h"
#include "ui/message_table.h"
#include "ui/reporting.h"

namespace {

constexpr size_t kLongestCommandLine = 2037;  // longer lines are not started
constexpr DWORD kIdleWaitMs = 2000;
constexpr DWORD kPollMs = 10;
constexpr uint32_t kSetupCodeBase = 1000;
constexpr uint32_t kDocumentDelayMs = 1000;      // a document handed to another program
constexpr uint32_t kTempDocumentDelayMs = 7000;  // ... whose folder is removed at the end
constexpr uint32_t kPresetupDelayMs = 200;
// CreateProcessW's error for a program that asks for administrator rights
// (not in every copy of the system headers).
constexpr DWORD kElevationRequired = 740;
// A program's quoted path, msiexec's switch, the quoted package, the parameters.
constexpr size_t kLaunchCommandChars = 2 * kPathBufferChars + 64;

bool HasExtension(const wchar_t* path, const wchar_t* extension) {
  const wchar_t* own = ExtensionOf(path);
  return own != nullptr && CompareNoCase(own, extension) == 0;
}

// Waits for the process while throwing away what arrives in the queue, so
// that it does not fill up while the dialog is hidden.
void WaitDrainingMessages(HANDLE process) {
  WaitForInputIdle(process, kIdleWaitMs);
  while (WaitForSingleObject(process, kPollMs) == WAIT_TIMEOUT) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
  }
}

// Whether [begin, end) reads as a file name with an extension that is not an
// existing folder: then a slash right after it starts a switch.
bool EndsInFileName(const wchar_t* begin, const wchar_t* end) {
  const wchar_t* dot = nullptr;
  for (const wchar_t* c = begin; c < end; ++c) {
    if (*c == L'\\' || *c == L'/') dot = nullptr;
    if (*c == L'.') dot = c;
  }
  if (dot == nullptr || dot + 1 == end) return false;
  wchar_t name[kPathBufferChars];
  const size_t length = static_cast<size_t>(end - begin);
  std::wmemcpy(name, begin, length);  // part of a line below 2038 characters
  name[length] = 0;
  const DWORD attributes = GetFileAttributesW(name);
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A program that did not start is an error of the run: it is counted, so an
// interactive run ends with its summary, and the exit code says so even
// where an earlier program's SetupCode would have been returned.
void ReportSetupStartFailure(HWND window, const wchar_t* file) {
  wchar_t line[kPathBufferChars + 128];
  FormatText(line, kPathBufferChars + 128, LoadText(IDS_SETUP_NOT_STARTED), file);
  AppendLog(true, line);
  LogMessage(nullptr);
  exitStatus.Update(EXIT_OPEN);
  sfx.script.setupStartFailed = true;
  sfx.script.setupExitCode = 0;
  // An earlier Setup program may have hidden the dialog; the summary belongs
  // in front of the log.
  if (window != nullptr && !IsHiddenRun()) ShowWindow(window, SW_SHOWNORMAL);
}

bool IsExistingFile(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The target as a full path to an existing file: a name relative to the
// destination, or a full path. Nothing is searched for: not beside this
// program, where a download may have put anything, nor on a PATH the user
// may change (a script names the system's own programs by their folder,
// %SystemRoot%\system32\...).
bool FindTargetFile(wchar_t* file) {
  if (!IsExistingFile(file)) return false;
  MakeFullPath(file, file, kPathBufferChars);
  return true;
}

bool StartThroughShell(const SetupRequest& request, UniqueKernelHandle& process) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No error box of the shell's own: a refused start is reported in the log,
  // and in a hidden run nobody would be there to close the box.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = request.verb;
  info.lpFile = request.file;
  info.lpParameters = request.parameters;
  info.nShow = SW_SHOWNORMAL;
  NeedCom();
  if (!ShellExecuteExW(&info)) return false;
  process.Reset(info.hProcess);
  return true;
}

// A program that asks for administrator rights cannot be created by a
// process that has none; the shell raises the consent prompt for it. The
// verb is taken from the machine's own class of programs, so a per-user
// entry cannot put another command behind the prompt.
bool StartElevated(const SetupRequest& request, UniqueKernelHandle& process) {
  UniqueHandle<RegKeyPolicy> programs;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\exefile", 0, KEY_READ, programs.Put()) !=
      ERROR_SUCCESS) {
    return false;
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_CLASSKEY;
  info.lpVerb = L"runas";
  info.lpFile = request.file;
  info.lpParameters = request.parameters;
  info.nShow = SW_SHOWNORMAL;
  info.hkeyClass = programs.Get();
  NeedCom();
  if (!ShellExecuteExW(&info)) return false;
  process.Reset(info.hProcess);
  return true;
}

bool StartTarget(SetupRequest& request, UniqueKernelHandle& process) {
  const SetupLaunch launch = LaunchOf(request.file);
  if (launch == SetupLaunch::Shell) return StartThroughShell(request, process);
  if (!FindTargetFile(request.file)) return false;
  wchar_t system[MAX_PATH];
  const UINT got = GetSystemDirectoryW(system, MAX_PATH);
  if (got == 0 || got >= MAX_PATH) return false;
  wchar_t application[kPathBufferChars];
  wchar_t command[kLaunchCommandChars];
  if (!BuildLaunchCommand(launch, request.file, request.parameters, system, application, kPathBufferChars, command,
                          kLaunchCommandChars)) {
    return false;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION info{};
  // The program gets this process's environment (the "sfx..." variables)
  // and current folder (the destination), and none of its handles.
  if (!CreateProcessW(application, command, nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr,
                      &startup, &info)) {
    return launch == SetupLaunch::Program && GetLastError() == kElevationRequired &&
           StartElevated(request, process);
  }
  UniqueKernelHandle thread(info.hThread);
  process.Reset(info.hProcess);
  return true;
}

}  // namespace

bool BuildSetupRequest(wchar_t* commandLine, bool presetup, SetupRequest& request) {
  request.file[0] = 0;
  request.parameters = nullptr;
  request.verb = nullptr;
  const size_t length = std::wcslen(commandLine);
  if (length == 0 || length > kLongestCommandLine) return false;

  const wchar_t* file = commandLine[0] == L'"' ? commandLine + 1 : commandLine;
  const wchar_t* fileEnd = commandLine + length;
  for (wchar_t* p = commandLine; *p != 0; ++p) {
    if (*p == L'"') {
      wchar_t* closing = std::wcschr(p + 1, L'"');
      if (closing == nullptr) break;  // never closed: the rest is the file
      // The closing quote becomes the split point below.
      *closing = L' ';
      p = closing;
    }
    if (*p == L' ') {
      fileEnd = p;
      request.parameters = p + 1;
      break;
    }
    if (p[1] == L'/' && EndsInFileName(file, p + 1)) {
      // A switch glued to the name: the file ends before the slash, which
      // belongs to the parameters (the shell would not find "setup.exe/s").
      // A slash after a folder name ("dir/x.exe") separates path parts.
      fileEnd = p + 1;
      request.parameters = p + 1;
      break;
    }
  }
  const size_t fileLength = fileEnd > file ? static_cast<size_t>(fileEnd - file) : 0;
  std::wmemcpy(request.file, file, fileLength);  // below 2038 characters: fits
  request.file[fileLength] = 0;
  // The shell takes a forward slash in a file name for the start of a switch.
  for (wchar_t* c = request.file; *c != 0; ++c) {
    if (*c == L'/') *c = L'\\';
  }

  if (request.parameters != nullptr && request.parameters[0] == 0) request.parameters = nullptr;
  if (request.parameters == nullptr && !presetup && sfx.cmdSetupParams[0] != 0) {
    request.parameters = sfx.cmdSetupParams;
  }
  if (HasExtension(request.file, L".inf")) request.verb = L"Install";
  if (GetFileAttributesW(request.file) != INVALID_FILE_ATTRIBUTES) {
    MakeFullPath(request.file, request.file, kPathBufferChars);
  }
  return true;
}

SetupLaunch LaunchOf(const wchar_t* file) {
  if (HasExtension(file, L".exe")) return SetupLaunch::Program;
  if (HasExtension(file, L".msi")) return SetupLaunch::Installer;
  return SetupLaunch::Shell;
}

bool BuildLaunchCommand(SetupLaunch launch, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* systemFolder, wchar_t* application, size_t applicationCapacity,
                        wchar_t* commandLine, size_t commandCapacity) {
  const bool installer = launch == SetupLaunch::Installer;
  if (FormatText(application, applicationCapacity, L"%s%s", installer ? systemFolder : file,
                 installer ? L"\\msiexec.exe" : L"") < 0) {
    return false;
  }
  if (parameters == nullptr) parameters = L"";
  // Parameters that begin with a space (after a quoted name) keep it alone.
  const wchar_t* separator = parameters[0] == 0 || parameters[0] == L' ' ? L"" : L" ";
  if (installer) {
    return FormatText(commandLine, commandCapacity, L"\"%s\" /i \"%s\"%s%s", application, file, separator,
                      parameters) >= 0;
  }
  return FormatText(commandLine, commandCapacity, L"\"%s\"%s%s", application, separator, parameters) >= 0;
}

void RunSetupProgram(HWND window, wchar_t* commandLine, bool presetup) {
  ScriptSettings& s = sfx.script;
  // Once a program could not be started nothing further is: a later one may
  // count on what the missing one should have done.
  if (s.setupStartFailed) return;
  SetupRequest request;
  if (!BuildSetupRequest(commandLine, presetup, request)) return;
  UniqueKernelHandle process;
  if (!StartTarget(request, process)) {
    ReportSetupStartFailure(window, request.file);
    return;
  }

  bool hidden = false;
  if (s.tempMode || presetup || s.returnSetupCode) {
    if (window != nullptr && IsWindowVisible(window)) {
      ShowWindow(window, SW_HIDE);
      hidden = true;
    }
    // A document handed to a program that was already running gives no
    // process to wait for.
    if (process) {
      WaitDrainingMessages(process.Get());
      DWORD exitCode = 0;
      if (s.returnSetupCode && GetExitCodeProcess(process.Get(), &exitCode)) {
        const uint32_t code = static_cast<uint32_t>(exitCode) + kSetupCodeBase;
        if (code > s.setupExitCode) s.setupExitCode = code;
      }
    }
  }
  process.Reset();

  if (!HasExtension(request.file, L".exe")) {
    if (presetup) {
      s.exitDelayMs = kPresetupDelayMs;
    } else {
      s.exitDelayMs = s.tempMode ? kTempDocumentDelayMs : kDocumentDelayMs;
    }
  }
  // The dialog comes back for the extraction after a presetup; after a setup
  // it stays hidden until the program ends.
  if (hidden && presetup) ShowWindow(window, SW_SHOWNORMAL);
}
