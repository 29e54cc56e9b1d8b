// Special folders through the shell's item lists, and link files through the
// shell link object. Every failure is silent: a link that cannot be made is
// simply not there.
#include "app/script/shortcuts.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include "platform/win_handles.h"
#include "app/com_apartment.h"

void GetSpecialFolderPath(wchar_t* path, int csidl) {
  NeedCom();
  ComPtr<IMalloc> allocator;
  if (FAILED(SHGetMalloc(allocator.Put()))) return;
  LPITEMIDLIST items = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) || items == nullptr) return;
  // SHGetPathFromIDListW writes at most MAX_PATH characters; the 2048 of
  // the buffer are ample. A failure may leave it partly written: clear it.
  wchar_t found[MAX_PATH] = {};
  if (SHGetPathFromIDListW(items, found)) lstrcpynW(path, found, 2048);
  allocator->Free(items);
}

bool CreateShortcutFile(const wchar_t* target, const wchar_t* linkPath, const wchar_t* workingFolder,
                        const wchar_t* description, const wchar_t* iconPath, const wchar_t* parameters) {
  NeedCom();
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.PutVoid()))) {
    return false;
  }
  ComPtr<IPersistFile> file;
  if (FAILED(link.As(file))) return false;
  link->SetPath(target);
  if (description != nullptr) link->SetDescription(description);
  link->SetIconLocation(iconPath != nullptr ? iconPath : L"", 0);
  if (parameters != nullptr) link->SetArguments(parameters);
  if (workingFolder != nullptr) link->SetWorkingDirectory(workingFolder);
  return SUCCEEDED(file->Save(linkPath, TRUE));
}
