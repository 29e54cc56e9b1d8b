// The hand-off to an elevated copy. The block travels in an unnamed file
// mapping: the copy is told the first instance's process id and the handle's
// value on its command line and duplicates the handle out of that process,
// once it has made sure that process is its own parent. A named object would
// let any process of the same user create it first and so choose what the
// copy runs with administrator rights. The program's file and the log file
// travel the same way, as handles: with administrator rights the copy opens
// no path that the user can change.
//
// The destination and the password go in the block only: a command line is
// readable by every process of the session and is cut by the switch reader's
// buffers.
#include "app/elevation.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/protected_text.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/win_handles.h"
#include "app/script/shortcuts.h"
#include "app/com_apartment.h"
#include "app/command_line.h"
#include "app/sfx_state.h"
#include "ui/log_file.h"

namespace {

constexpr size_t kParameterChars = 8972;

// A number of the reference: decimal, or hexadecimal after "0x" (how the
// first instance writes the handle). The C library's reader would bring its
// locale's character classes into the stub for these two numbers. Null when
// no digit is there or the number does not fit in 64 bits.
const wchar_t* ReadNumber(const wchar_t* text, bool hexAllowed, uint64_t* value) {
  unsigned base = 10;
  if (hexAllowed && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
    base = 16;
    text += 2;
  }
  uint64_t result = 0;
  const wchar_t* start = text;
  for (;; ++text) {
    unsigned digit;
    if (IsDigitChar(*text)) {
      digit = static_cast<unsigned>(*text - L'0');
    } else if (base == 16 && (*text | 0x20) >= L'a' && (*text | 0x20) <= L'f') {
      digit = static_cast<unsigned>((*text | 0x20) - L'a' + 10);
    } else {
      break;
    }
    if (result > (UINT64_MAX - digit) / base) return nullptr;
    result = result * base + digit;
  }
  if (text == start) return nullptr;
  *value = result;
  return text;
}

bool ParseReference(const wchar_t* text, DWORD* processId, uint64_t* handleValue) {
  uint64_t pid = 0;
  uint64_t value = 0;
  const wchar_t* end = ReadNumber(text, false, &pid);
  if (end == nullptr || *end != L':' || pid == 0 || pid > 0xFFFFFFFFull) return false;
  end = ReadNumber(end + 1, true, &value);
  if (end == nullptr || *end != 0 || value == 0) return false;
  *processId = static_cast<DWORD>(pid);
  *handleValue = value;
  return true;
}

HANDLE AsHandle(uint64_t value) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)); }

// A handle of process, with the same access, in this process; null when
// there is none. The caller hands it to its owner at once.
HANDLE DuplicateFrom(HANDLE process, uint64_t value) {
  HANDLE copy = nullptr;
  if (value == 0 || !DuplicateHandle(process, AsHandle(value), GetCurrentProcess(), &copy, 0, FALSE,
                                     DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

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

// destination as a full path against the folder the run started in (the
// current folder has moved on by now: the access test enters the destination).
bool FullDestination(const wchar_t* destination, wchar_t* out) {
  wchar_t current[kPathChars];
  DWORD got = GetCurrentDirectoryW(kPathChars, current);
  bool restore = got > 0 && got < static_cast<DWORD>(kPathChars);
  if (sfx.startFolder[0] != 0) SetCurrentDirectoryW(sfx.startFolder);
  DWORD length = GetFullPathNameW(destination, kPathChars, out, nullptr);
  if (restore) SetCurrentDirectoryW(current);
  return length > 0 && length < static_cast<DWORD>(kPathChars);
}

}  // namespace

HANDLE OpenParentProcess(DWORD processId) {
  // ProcessBasicInformation: its last field is the parent's id.
  struct {
    LONG exitStatus;
    void* environmentBlock;
    ULONG_PTR affinity;
    LONG priority;
    ULONG_PTR processId;
    ULONG_PTR parentId;
  } basic = {};
  using QueryFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), "NtQueryInformationProcess")));
  if (query == nullptr || query(GetCurrentProcess(), 0, &basic, sizeof(basic), nullptr) < 0 ||
      basic.parentId != processId)
    return nullptr;
  UniqueKernelHandle parent(OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  FILETIME parentStart, ownStart, unused[3];
  // Equal times are allowed: the clock that stamps them may be coarser than
  // the moment between a start and the start of a copy.
  if (!parent || !GetProcessTimes(parent.Get(), &parentStart, &unused[0], &unused[1], &unused[2]) ||
      !GetProcessTimes(GetCurrentProcess(), &ownStart, &unused[0], &unused[1], &unused[2]) ||
      CompareFileTime(&parentStart, &ownStart) > 0)
    return nullptr;
  return parent.Release();
}

HandoffResult ReceiveHandoff(const wchar_t* reference, HandedFiles& files) {
  DWORD processId = 0;
  uint64_t handleValue = 0;
  if (!ParseReference(reference, &processId, &handleValue)) return HandoffResult::BadReference;
  UniqueKernelHandle parent(OpenParentProcess(processId));
  if (!parent) return HandoffResult::BadReference;
  return TakeHandoff(parent.Get(), handleValue, files);
}

HandoffResult TakeHandoff(HANDLE process, uint64_t mappingHandle, HandedFiles& files) {
  UniqueKernelHandle mapping;
  if (!DuplicateHandle(process, AsHandle(mappingHandle), GetCurrentProcess(), mapping.Put(),
                       FILE_MAP_READ | FILE_MAP_WRITE, FALSE, 0)) {
    return HandoffResult::BadReference;
  }
  UniqueMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  if (!view) return HandoffResult::BadReference;
  // The size first: nothing past the mapping's end may be touched.
  MEMORY_BASIC_INFORMATION region = {};
  if (VirtualQuery(view.Get(), &region, sizeof(region)) != sizeof(region) ||
      region.RegionSize < sizeof(HandoffBlock)) {
    return HandoffResult::BadBlock;
  }
  auto* block = static_cast<HandoffBlock*>(view.Get());
  if (block->size != sizeof(HandoffBlock) || block->version != kHandoffVersion) return HandoffResult::BadBlock;
  // Without the program's file the copy would have to open its path again;
  // a log file named but not handed over would be opened by name.
  if (!files.module.Adopt(DuplicateFrom(process, block->moduleFile), sfx.modulePath)) return HandoffResult::BadBlock;
  if (block->logFile != 0) {
    HANDLE log = DuplicateFrom(process, block->logFile);
    if (log == nullptr) return HandoffResult::BadBlock;
    files.log.Adopt(log);
  }

  std::memcpy(&sfx.handoff, block, sizeof(HandoffBlock));
  SecureZeroMemory(block->password, sizeof(block->password));
  InterlockedExchange(reinterpret_cast<volatile LONG*>(&block->ack), 1);
  // The block came from another process: make sure its texts end.
  sfx.handoff.commandLine[kCommandLineChars - 1] = 0;
  sfx.handoff.startupFolder[kHandoffPathChars - 1] = 0;
  sfx.handoff.programsFolder[kHandoffPathChars - 1] = 0;
  sfx.handoff.desktopFolder[kHandoffPathChars - 1] = 0;
  sfx.handoff.destination[kHandoffPathChars - 1] = 0;
  sfx.handoff.password[kHandoffPasswordChars - 1] = 0;

  RemovePasswordSwitch(sfx.handoff.commandLine, sfx.publicCommandLine, kCommandLineChars);
  PublishCommandLine(sfx.publicCommandLine);
  if (sfx.handoff.destination[0] != 0) CopyBounded(sfx.cmdDestPath, sfx.handoff.destination, kPathChars);
  cmdPassword.SetText(sfx.handoff.password);
  SecureZeroMemory(sfx.handoff.password, sizeof(sfx.handoff.password));
  return HandoffResult::Received;
}

void FormatRelaunchParameters(wchar_t* out, size_t size, DWORD processId, uint64_t mappingHandle,
                              const wchar_t* setupParams, OverwriteSwitch overwrite) {
  out[0] = 0;
  // Handle values fit in 32 bits, so that 32- and 64-bit processes can share them.
  FormatText(out, size, L"-el:%lu:0x%lx -s2 \"-sp", static_cast<unsigned long>(processId),
             static_cast<unsigned long>(mappingHandle));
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
}

bool RelaunchElevated(HWND dialog, const wchar_t* destination) {
  wchar_t module[kPathChars];
  DWORD got = GetModuleFileNameW(nullptr, module, kPathChars);
  module[got < static_cast<DWORD>(kPathChars) ? got : kPathChars - 1] = 0;

  UniqueKernelHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0,
                                                sizeof(HandoffBlock), nullptr));
  if (!mapping) return false;
  UniqueMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, sizeof(HandoffBlock)));
  if (!view) return false;
  auto* block = static_cast<HandoffBlock*>(view.Get());
  // The password field of the shared view is wiped whatever happens next.
  ScopeExit wipe([block] { SecureZeroMemory(block->password, sizeof(block->password)); });

  // The copy starts in another folder: a relative destination would be
  // taken relative to that one.
  if (!FullDestination(destination, block->destination)) return false;
  block->size = sizeof(HandoffBlock);
  block->version = kHandoffVersion;
  block->ack = 0;
  CopyBounded(block->commandLine, sfx.publicCommandLine, kCommandLineChars);
  GetSpecialFolderPath(block->startupFolder, CSIDL_STARTUP);
  GetSpecialFolderPath(block->programsFolder, CSIDL_PROGRAMS);
  GetSpecialFolderPath(block->desktopFolder, CSIDL_DESKTOPDIRECTORY);
  cmdPassword.GetText(block->password, kHandoffPasswordChars);
  block->moduleFile = reinterpret_cast<uintptr_t>(moduleImage.Handle());
  block->logFile = uiState.logFile != nullptr ? reinterpret_cast<uintptr_t>(uiState.logFile->Handle()) : 0;

  wchar_t* parameters = static_cast<wchar_t*>(std::calloc(kParameterChars, sizeof(wchar_t)));
  if (parameters == nullptr) return false;
  FormatRelaunchParameters(parameters, kParameterChars, GetCurrentProcessId(),
                           static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mapping.Get())),
                           sfx.cmdSetupParams, sfx.cmdOverwrite);

  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = dialog;
  info.lpVerb = L"runas";
  info.lpFile = module;
  info.lpParameters = parameters;
  info.lpDirectory = L".";
  info.nShow = SW_SHOWNORMAL;
  NeedCom();
  bool ok = ShellExecuteExW(&info) != FALSE;
  std::free(parameters);

  if (ok && info.hProcess != nullptr) {
    WaitForInputIdle(info.hProcess, 10000);
    // The password stays in the view until the copy has taken it, however
    // long it takes; a copy that ended first will never acknowledge it.
    while (*static_cast<volatile uint32_t*>(&block->ack) == 0 &&
           WaitForSingleObject(info.hProcess, 100) == WAIT_TIMEOUT) {
    }
    sfx.childProcess = info.hProcess;
    // The handles named in the block must stay valid here for as long as
    // the copy may still duplicate them: the mapping is closed only once
    // the copy has ended (the files stay open for the whole run anyway).
    sfx.handoffMapping = mapping.Release();
  }
  return ok;
}
