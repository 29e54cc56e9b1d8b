/*
 * Wraps the shell's folder dialog and path completion, and trims a typed path to a folder that
 * exists; the functions share no state.
 */
#include "ui/dialogs/folder_picker.h"

#include <shlobj.h>
#include <shlwapi.h>

#include "platform/dir_scanner.h"
#include "platform/file_operations.h"
#include "platform/win_handles.h"

namespace {

// The selection can be set only once the dialog exists; TRUE marks start as a path string, not an
// item list.
int CALLBACK SelectStartFolder(HWND picker, UINT message, LPARAM, LPARAM start) {
  if (message == BFFM_INITIALIZED) SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, start);
  return 0;
}

}  // namespace

bool BrowseForFolder(HWND owner, const wchar_t* title, const wchar_t* start, wchar_t* path) {
  ComPtr<IMalloc> allocator;
  if (FAILED(SHGetMalloc(allocator.Put()))) return false;
  wchar_t displayName[MAX_PATH];
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  // The new style needs COM initialized on the calling thread.
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  if (start != nullptr && start[0] != 0) {
    info.lpfn = SelectStartFolder;
    info.lParam = reinterpret_cast<LPARAM>(start);
  }
  PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
  if (item == nullptr) return false;
  const bool got = SHGetPathFromIDListW(item, path) != FALSE;
  // The item list belongs to the caller, so it is freed even when it has no file-system path.
  allocator->Free(item);
  return got;
}

void NearestExistingFolder(wchar_t* path) {
  // Each pass shortens the path, so the loop ends: with only the root present, "C:\a\b" becomes
  // "C:\a", then "C:\".
  for (;;) {
    if (path[0] != 0 && IsDirectoryAttr(AttributesOf(path))) return;
    wchar_t* cut = nullptr;
    for (wchar_t* p = path; *p != 0; ++p)
      if (*p == L'\\' || *p == L'/') cut = p;
    if (cut == nullptr) {
      path[0] = 0;
      return;
    }
    // "C:\" keeps its separator: it names the root, "C:" the drive's current folder.
    if (cut == path + 2 && path[1] == L':' && cut[1] != 0) {
      cut[1] = 0;
    } else {
      *cut = 0;
    }
    if (path[0] == 0) return;
  }
}

void EnablePathAutoComplete(HWND combo) {
  wchar_t cls[80];
  GetClassNameW(combo, cls, 80);
  // A combo box keeps its edit field as a child window; a list-only combo has none and is left
  // alone.
  HWND edit = lstrcmpiW(cls, L"EDIT") == 0 ? combo : FindWindowExW(combo, nullptr, L"EDIT", nullptr);
  if (edit != nullptr) SHAutoComplete(edit, SHACF_FILESYS_ONLY);
}
