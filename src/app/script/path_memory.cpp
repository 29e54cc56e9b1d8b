// Destination-path memory: the folder the user last extracted to, kept per
// default destination so that different setups keep separate memories.
// Registry failures are silent; the default destination is then used.
#include "app/script/path_memory.h"

#include <windows.h>

#include <cwchar>

#include "platform/paths.h"
#include "platform/win_handles.h"
#include "app/sfx_state.h"

namespace {

constexpr wchar_t kMemoryKey[] = L"Software\\Ostrel SFX";
constexpr DWORD kValueBytes = 4096;

}  // namespace

void MakeRegistryValueName(const wchar_t* path, wchar_t* out, size_t size) {
  CopyBounded(out, path, size);
  for (wchar_t* p = out; *p != 0; ++p) {
    if (*p == L':' || *p == L'\\' || *p == L'/') *p = L'%';
  }
}

bool LoadSavedDestinationPath(wchar_t* path, size_t size) {
  if (!sfx.script.savePathEnabled) return false;
  wchar_t valueName[kPathBufferChars];
  MakeRegistryValueName(path, valueName, kPathBufferChars);
  UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kMemoryKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS) {
    return false;
  }
  wchar_t data[kValueBytes / sizeof(wchar_t)];
  DWORD bytes = kValueBytes;
  if (RegQueryValueExW(key.Get(), valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &bytes) !=
      ERROR_SUCCESS) {
    return false;
  }
  // Any value type is taken; the text ends where the data ends.
  size_t chars = bytes / sizeof(wchar_t);
  if (chars > kPathBufferChars - 1) chars = kPathBufferChars - 1;
  data[chars] = 0;
  CopyBounded(path, data, size);
  return true;
}

void SaveDestinationPath(const wchar_t* path) {
  const ScriptSettings& s = sfx.script;
  if (!s.savePathEnabled || s.defaultDestination[0] == 0) return;
  wchar_t valueName[kPathBufferChars];
  MakeRegistryValueName(s.defaultDestination, valueName, kPathBufferChars);
  UniqueRegKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kMemoryKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      key.Put(), nullptr) != ERROR_SUCCESS) {
    return;
  }
  const DWORD bytes = static_cast<DWORD>((std::wcslen(path) + 1) * sizeof(wchar_t));
  RegSetValueExW(key.Get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), bytes);
}
