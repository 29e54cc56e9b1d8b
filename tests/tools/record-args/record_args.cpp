// A stand-in setup program for the tests: it appends what it was started
// with — its command line, its arguments one per line, its current folder
// and every environment variable whose name begins with "sfx" — to a UTF-8
// file, then exits with a chosen code. Driven by its own environment so that
// its arguments stay exactly what the caller passed:
//   RECORDARGS_FILE   the file to append to (default record-args.log in the
//                     current folder)
//   RECORDARGS_EXIT   the exit code (decimal, default 0)
//   RECORDARGS_SLEEP  milliseconds to wait before recording (default 0)
// One run is recorded as the lines "run", "module=..." (the program's own
// file, as the system loaded it), "commandline=...", "arg=..." for each
// argument, "cwd=...", "env:name=value" for each variable, "end".
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <cwctype>
#include <string>

namespace {

std::wstring Variable(const wchar_t* name) {
  wchar_t value[4096];
  const DWORD length = GetEnvironmentVariableW(name, value, 4096);
  return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

std::string ToUtf8(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), bytes, nullptr,
                        nullptr);
  }
  return out;
}

bool StartsWithSfx(const wchar_t* entry) {
  return std::towlower(entry[0]) == L's' && std::towlower(entry[1]) == L'f' && std::towlower(entry[2]) == L'x';
}

}  // namespace

int wmain() {
  const std::wstring pause = Variable(L"RECORDARGS_SLEEP");
  if (!pause.empty()) Sleep(static_cast<DWORD>(std::wcstoul(pause.c_str(), nullptr, 10)));

  std::wstring record = L"run\n";
  wchar_t module[2048];
  const DWORD moduleLength = GetModuleFileNameW(nullptr, module, 2048);
  record += L"module=" + std::wstring(module, moduleLength < 2048 ? moduleLength : 0) + L"\n";
  record += L"commandline=" + std::wstring(GetCommandLineW()) + L"\n";
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; args != nullptr && i < count; ++i) record += L"arg=" + std::wstring(args[i]) + L"\n";
  if (args != nullptr) LocalFree(args);
  wchar_t folder[2048];
  const DWORD folderLength = GetCurrentDirectoryW(2048, folder);
  record += L"cwd=" + std::wstring(folder, folderLength < 2048 ? folderLength : 0) + L"\n";
  wchar_t* environment = GetEnvironmentStringsW();
  for (const wchar_t* entry = environment; entry != nullptr && *entry != 0; entry += std::wcslen(entry) + 1) {
    if (StartsWithSfx(entry)) record += L"env:" + std::wstring(entry) + L"\n";
  }
  if (environment != nullptr) FreeEnvironmentStringsW(environment);
  record += L"end\n";

  std::wstring file = Variable(L"RECORDARGS_FILE");
  if (file.empty()) file = L"record-args.log";
  HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    const std::string bytes = ToUtf8(record);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
  }
  const std::wstring code = Variable(L"RECORDARGS_EXIT");
  return code.empty() ? 0 : static_cast<int>(std::wcstoul(code.c_str(), nullptr, 10));
}
