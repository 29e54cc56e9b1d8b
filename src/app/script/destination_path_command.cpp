// The Path command: the default destination folder. A bare name goes below
// the program files folder, ".\name" stays relative to the folder current at
// extraction time, and a path with a drive or a leading '\' is taken as it
// is. A remembered path (SavePath) may take its place in the path field; the
// default stays in the field's list either way.
#include <windows.h>

#include <cwchar>

#include "platform/paths.h"
#include "platform/win_handles.h"
#include "resources/resource_ids.h"
#include "app/destination_field.h"
#include "app/script/path_memory.h"
#include "app/script/script_commands.h"
#include "app/sfx_state.h"

namespace {

constexpr wchar_t kVersionKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion";
constexpr wchar_t kProgramFilesValue[] = L"ProgramFilesDir";

// The program files folder with a trailing '\', or empty when unreadable.
void ReadProgramFilesFolder(wchar_t* folder) {
  folder[0] = 0;
  UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kVersionKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS) return;
  DWORD bytes = kPathBufferChars * sizeof(wchar_t);
  if (RegQueryValueExW(key.Get(), kProgramFilesValue, nullptr, nullptr, reinterpret_cast<BYTE*>(folder),
                       &bytes) != ERROR_SUCCESS) {
    folder[0] = 0;
    return;
  }
  size_t chars = bytes / sizeof(wchar_t);
  if (chars > kPathBufferChars - 1) chars = kPathBufferChars - 1;
  folder[chars] = 0;
  if (folder[0] != 0 && *LastCharOf(folder) != L'\\') AppendBounded(folder, L"\\", kPathBufferChars);
}

}  // namespace

void ApplyPathCommand(HWND window, const wchar_t* value) {
  // A destination given on the command line is the installer's decision.
  if (sfx.cmdDestPath[0] != 0) return;
  const wchar_t* given = value[0] == L'"' ? value + 1 : value;
  if (std::wcslen(given) >= kPathBufferChars) return;

  wchar_t path[kPathBufferChars];
  if (given[0] == L'.' && given[1] == L'\\') {
    if (given[2] == 0) return;
    CopyBounded(path, given + 2, kPathBufferChars);
  } else if (given[0] == L'\\' || (given[0] != 0 && given[1] == L':')) {
    CopyBounded(path, given, kPathBufferChars);
  } else {
    ReadProgramFilesFolder(path);
    if (std::wcslen(path) + std::wcslen(given) < kPathBufferChars - 1) {
      AppendBounded(path, given, kPathBufferChars);
    }
  }
  wchar_t* last = LastCharOf(path);
  if (*last == L'"') *last = 0;

  wchar_t* defaultPath = sfx.script.defaultDestination;
  CopyBounded(defaultPath, path, kPathBufferChars);
  LoadSavedDestinationPath(path, kPathBufferChars);

  SetDestinationField(window, path);
  SendDlgItemMessageW(window, IDC_START_PATH, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(defaultPath));
  if (std::wcscmp(path, defaultPath) != 0) {
    SendDlgItemMessageW(window, IDC_START_PATH, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path));
  }
}
