// Prints what Windows itself reads from a program file's resources, for the
// tests of mksfx's icon and version options:
//   file-version A.B.C.D / product-version A.B.C.D   (the fixed block)
//   string NAME=VALUE                                 (each name asked for)
//   icons N                                           (ExtractIconExW's count)
//   icon-loaded 1|0                                   (the group as an icon)
// Usage: read-version FILE NAME...   Exit code 1 when FILE has no version.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Print(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
  std::printf("%s\n", utf8.c_str());
}

std::wstring Number(DWORD high, DWORD low) {
  return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." + std::to_wstring(HIWORD(low)) +
         L"." + std::to_wstring(LOWORD(low));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const wchar_t* file = argv[1];
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  if (size == 0) return 1;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(file, 0, size, block.data())) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
    Print(L"file-version " + Number(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
    Print(L"product-version " + Number(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
  }
  struct Translation {
    WORD language, codePage;
  }* translations = nullptr;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) &&
      length >= sizeof(Translation)) {
    wchar_t table[16];
    swprintf(table, 16, L"%04x%04x", translations[0].language, translations[0].codePage);
    for (int i = 2; i < argc; ++i) {
      const std::wstring query = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + argv[i];
      wchar_t* value = nullptr;
      if (VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && value != nullptr)
        Print(std::wstring(L"string ") + argv[i] + L"=" + value);
    }
  }
  Print(L"icons " + std::to_wstring(ExtractIconExW(file, -1, nullptr, nullptr, 0)));
  HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  HANDLE icon = module != nullptr ? LoadImageW(module, MAKEINTRESOURCEW(100), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE) : nullptr;
  Print(std::wstring(L"icon-loaded ") + (icon != nullptr ? L"1" : L"0"));
  if (icon != nullptr) DestroyIcon(static_cast<HICON>(icon));
  if (module != nullptr) FreeLibrary(module);
  return 0;
}
