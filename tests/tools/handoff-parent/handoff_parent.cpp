// Plays the first instance of a hand-off for the tests, or a process of the
// same user that tries to get in its way. It starts the program given after
// the mode, waits for it and exits with its exit code.
//   handoff-parent plant <exe> [args...]
//       first creates a mapping under the name the program once used for its
//       hand-off, filled with a block of that old layout whose command line
//       is "planted.exe -planted", and keeps it open during the run.
//   handoff-parent block <kind> <exe> [args...]
//       creates an unnamed mapping and appends -el:<own pid>:<handle> to the
//       arguments. kind: good (a block of the program's layout, with the
//       destination, password and command line from HANDOFF_DEST,
//       HANDOFF_PASSWORD and HANDOFF_CMDLINE), small (a mapping of one page),
//       version (the right size, another version), badhandle (a handle value
//       that names nothing here), badpid (a process id that names nothing),
//       grandchild (a good block, but the program is started by another
//       process in between, so the process named is not its parent).
//       The block hands over a handle of the program's file, opened here as
//       the program opens itself: HANDOFF_IMAGE names the file, else <exe>.
//       With HANDOFF_LOG it also hands over that file opened for appending.
//   handoff-parent pass <exe> [args...]
//       only starts the program (the process in between).
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "../../../src/app/handoff_block.h"
#include "../../../src/platform/win_handles.h"

namespace {

std::wstring Variable(const wchar_t* name) {
  wchar_t value[4096];
  const DWORD length = GetEnvironmentVariableW(name, value, 4096);
  return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

void CopyText(wchar_t* dest, size_t size, const std::wstring& text) {
  const size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(dest, text.c_str(), n * sizeof(wchar_t));
  dest[n] = 0;
}

std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (wchar_t c : arg) {
    out += c;
    if (c == L'"') out += L'"';
  }
  return out + L"\"";
}

int RunLine(std::wstring line) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return 254;
  }
  UniqueKernelHandle thread(process.hThread);
  UniqueKernelHandle child(process.hProcess);
  WaitForSingleObject(child.Get(), INFINITE);
  DWORD code = 253;
  GetExitCodeProcess(child.Get(), &code);
  return static_cast<int>(code);
}

int Run(wchar_t** args, int count, const std::wstring& extra) {
  std::wstring line;
  for (int i = 0; i < count; ++i) line += (i > 0 ? L" " : L"") + Quoted(args[i]);
  return RunLine(line + extra);
}

// The old layout: an acknowledgement byte, a reserved byte, the command line
// (8192 characters) and the three shortcut folders (2048 each).
constexpr DWORD kOldBlockBytes = 28674;

int Plant(wchar_t** args, int count) {
  UniqueKernelHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kOldBlockBytes,
                                         L"ostrelsfxmappingfile.tmp"));
  if (!mapping) return 252;
  UniqueMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, kOldBlockBytes));
  if (!view) return 252;
  auto* bytes = static_cast<unsigned char*>(view.Get());
  CopyText(reinterpret_cast<wchar_t*>(bytes + 2), 8192, L"planted.exe -planted");
  for (int i = 0; i < 3; ++i) {
    CopyText(reinterpret_cast<wchar_t*>(bytes + 16386 + i * 4096), 2048, L"C:\\planted");
  }
  return Run(args, count, L"");
}

HANDLE OpenImage(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

HANDLE OpenLog(const std::wstring& path) {
  if (path.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                     nullptr);
}

uint64_t ValueOf(const UniqueFile& file) { return file ? reinterpret_cast<uintptr_t>(file.Get()) : 0; }

int Block(const std::wstring& kind, wchar_t** args, int count) {
  const std::wstring imagePath = Variable(L"HANDOFF_IMAGE");
  UniqueFile image(OpenImage(imagePath.empty() ? args[0] : imagePath));
  UniqueFile log(OpenLog(Variable(L"HANDOFF_LOG")));
  const DWORD bytes = kind == L"small" ? 4096 : static_cast<DWORD>(sizeof(HandoffBlock));
  UniqueKernelHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, nullptr));
  if (!mapping) return 252;
  UniqueMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, 0));
  if (!view) return 252;
  auto* block = static_cast<HandoffBlock*>(view.Get());
  // Even the small mapping claims the whole block.
  block->size = sizeof(HandoffBlock);
  block->version = kind == L"version" ? kHandoffVersion + 1 : kHandoffVersion;
  if (kind != L"small") {
    const std::wstring command = Variable(L"HANDOFF_CMDLINE");
    CopyText(block->commandLine, 8192, command.empty() ? L"setup.exe" : command);
    CopyText(block->destination, kHandoffPathChars, Variable(L"HANDOFF_DEST"));
    CopyText(block->password, kHandoffPasswordChars, Variable(L"HANDOFF_PASSWORD"));
    block->moduleFile = ValueOf(image);
    block->logFile = ValueOf(log);
  }
  DWORD pid = GetCurrentProcessId();
  uintptr_t handle = reinterpret_cast<uintptr_t>(mapping.Get());
  if (kind == L"badhandle") handle = 0xfff0;
  if (kind == L"badpid") pid = 0xfffffff0u;
  const std::wstring extra =
      L" -el:" + std::to_wstring(pid) + L":" + std::to_wstring(static_cast<unsigned long long>(handle));
  if (kind == L"grandchild") {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = Quoted(self) + L" pass";
    for (int i = 0; i < count; ++i) line += L" " + Quoted(args[i]);
    return RunLine(line + extra);
  }
  return Run(args, count, extra);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wstring(argv[1]) == L"plant") return Plant(argv + 2, argc - 2);
  if (argc >= 4 && std::wstring(argv[1]) == L"block") return Block(argv[2], argv + 3, argc - 3);
  if (argc >= 3 && std::wstring(argv[1]) == L"pass") return Run(argv + 2, argc - 2, L"");
  return 251;
}
