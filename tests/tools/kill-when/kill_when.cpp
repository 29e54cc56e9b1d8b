// A process killed part way, for the tests of all-or-nothing runs:
//   kill-when <path> <delay-ms> <program> [arguments...]
// starts the program, waits until path exists (a file or a folder the
// program makes), waits delay-ms more and ends the program at once with
// TerminateProcess, as a power cut or the task manager would: nothing of it
// runs after that. Prints "killed" when it did, or "ended: <code>" when the
// program ended by itself first; its own exit code is 0 either way, 1 when
// the program could not be started.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring Quoted(const wchar_t* argument) {
  std::wstring out = L"\"";
  out += argument;
  out += L"\"";
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fputs("usage: kill-when <path> <delay-ms> <program> [arguments...]\n", stderr);
    return 1;
  }
  const wchar_t* path = argv[1];
  const DWORD delay = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  std::wstring commandLine = Quoted(argv[3]);
  for (int i = 4; i < argc; ++i) commandLine += L" " + Quoted(argv[i]);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(argv[3], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fputs("error: the program did not start\n", stderr);
    return 1;
  }
  CloseHandle(process.hThread);
  for (;;) {
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) break;
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  if (WaitForSingleObject(process.hProcess, delay) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
    std::printf("killed\n");
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("ended: %lu\n", static_cast<unsigned long>(code));
  }
  CloseHandle(process.hProcess);
  return 0;
}
