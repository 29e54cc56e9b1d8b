// The Delete command, run before the first member is extracted: every entry
// of the destination folder that matches the mask goes, folders with their
// contents. An entry that cannot be deleted (a running program, an open
// file) is renamed aside and left for the system to remove at the next
// restart, so that the extraction can write its new copy.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "platform/dir_scanner.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "app/script/script_commands.h"
#include "app/sfx_state.h"

namespace {

// A folder and everything in it, without questions, progress or undo.
void DeleteTree(const wchar_t* folder) {
  wchar_t list[kPathBufferChars + 1];  // one path and the list's second zero
  CopyBounded(list, folder, kPathBufferChars);
  list[std::wcslen(list) + 1] = 0;
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  // What cannot be deleted is moved aside by the caller; in a hidden run the
  // shell's error box would wait for nobody.
  if (IsHiddenRun()) operation.fFlags |= FOF_NOERRORUI;
  SHFileOperationW(&operation);
}

// Renames the entry to the first free "<path>.<n>.tmp" and marks that name
// for deletion at the next restart. Failures leave the entry where it is.
void MoveAside(const wchar_t* path) {
  wchar_t aside[kPathBufferChars];
  for (unsigned n = 0;; ++n) {
    // A cut name would repeat for every n.
    if (FormatText(aside, kPathBufferChars, L"%s.%u.tmp", path, n) < 0) return;
    if (GetFileAttributesW(aside) == INVALID_FILE_ATTRIBUTES) break;
  }
  if (MoveFileW(path, aside)) MoveFileExW(aside, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace

void RunDeleteCommand(const wchar_t* value) {
  // The mask is always joined to the destination; a mask that climbs out of
  // it, names a drive or is empty deletes nothing.
  if (!StaysBelowFolder(value)) return;
  wchar_t current[kPathBufferChars];
  const DWORD length = GetCurrentDirectoryW(kPathBufferChars, current);
  if (length == 0 || length >= kPathBufferChars) return;
  wchar_t mask[kPathBufferChars];
  JoinPath(current, value, mask, kPathBufferChars);

  // At the root of a drive or share a wildcard that meets a folder stops the
  // whole command: "*" there would otherwise take every folder of the disk.
  wchar_t root[kPathBufferChars];
  RootOfPath(current, root, kPathBufferChars);
  AddTrailingBackslash(root, kPathBufferChars);
  const size_t currentLength = std::wcslen(current);
  const bool belowRoot = currentLength >= 4 && currentLength > std::wcslen(root);
  const bool wildcards = HasWildcards(value);

  DirScanner scanner;
  scanner.SetMask(mask);
  FoundFile found;
  while (scanner.Next(found)) {
    SetFileAttributesW(found.path, 0);
    if (found.isDirectory) {
      if (!belowRoot && wildcards) return;
      DeleteTree(found.path);
    }
    if (GetFileAttributesW(found.path) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(found.path)) {
      MoveAside(found.path);
    }
  }
}
