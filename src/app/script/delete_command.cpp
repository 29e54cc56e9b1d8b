// The Delete command, run before the first member is extracted: every entry
// of the destination folder that matches the mask goes, folders with their
// contents. An entry that cannot be deleted (a running program, an open
// file) is renamed aside and left for the system to remove at the next
// restart, so that the extraction can write its new copy.
//
// Nothing outside the destination is ever deleted: a mask whose folder part
// runs through a link (a junction, a symbolic link) deletes nothing, a link
// that matches is removed as a link (or left, never renamed), and a folder
// is emptied by the same walk that removes a temporary folder, which removes
// the links it meets and never enters them.
#include <windows.h>

#include <cwchar>

#include "platform/dir_scanner.h"
#include "platform/file_operations.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/tree_removal.h"
#include "app/script/script_commands.h"

namespace {

// A link goes as itself: a folder link through RemoveDirectoryW, which
// removes the link and leaves its target; a file link through DeleteFileW.
// Its attributes are not touched, since setting them may reach the target.
bool RemoveLink(const FoundFile& link) {
  return link.isDirectory ? RemoveDirectoryW(link.path) != 0 : DeleteByName(link.path);
}

// Whether a folder of the mask's folder part, between the destination and
// the name part, is a link.
bool FolderPartHasLink(const wchar_t* current, const wchar_t* value) {
  const wchar_t* name = NamePartOf(value);
  wchar_t relative[kPathBufferChars];
  wchar_t folder[kPathBufferChars];
  FoundFile found;
  for (const wchar_t* p = value; p < name; ++p) {
    if (!IsPathSeparator(*p) || p == value || IsPathSeparator(p[-1])) continue;
    CopyBounded(relative, value, static_cast<size_t>(p - value) + 1);
    JoinPath(current, relative, folder, kPathBufferChars);
    if (QueryFile(folder, found) && IsLinkEntry(found)) return true;
  }
  return false;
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
  if (FolderPartHasLink(current, value)) return;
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
    if (found.isDirectory && !belowRoot && wildcards) return;
    if (IsLinkEntry(found)) {
      // A link that stays is harmless: nothing is written through it. It is
      // not moved aside, since renaming it may move its target instead
      // (Wine moves the folder a Unix link leads to).
      RemoveLink(found);
      continue;
    }
    SetFileAttributesW(found.path, 0);
    if (found.isDirectory) RemoveFolderTree(found.path);
    if (GetFileAttributesW(found.path) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(found.path)) {
      MoveAside(found.path);
    }
  }
}
