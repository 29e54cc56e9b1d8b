// The folders a member is written into must be real folders. A junction or a
// symbolic link already inside the destination (left by an earlier archive,
// or planted by another program) would carry the member, and the folders
// made for it, to wherever the link points: outside the destination, into a
// system folder when the run has administrator rights. Each folder on the
// way is looked at as itself, without following it, from the destination
// down; a link is refused as a whole, never walked around.
//
// Most members share their folder with the member before, so the deepest
// folder found clean is remembered, and a member below it costs one
// comparison instead of a look per folder.
#include <cstring>

#include "engine/extraction_run.h"
#include "platform/paths.h"
#include "platform/strings.h"

namespace {

// A name the user typed for a rename may be a whole path; it is the user's
// own choice of place, and outside the destination.
bool IsAnchored(const wchar_t* path) {
  return IsPathSeparator(path[0]) || (path[0] != 0 && path[1] == L':');
}

}  // namespace

bool ExtractionRun::FoldersAreReal(const wchar_t* path) {
  if (IsAnchored(path)) return true;
  size_t folderEnd = 0;  // the separator in front of the last component
  for (size_t i = 0; path[i] != 0; ++i) {
    if (IsPathSeparator(path[i])) folderEnd = i;
  }
  if (folderEnd == 0) {  // directly in the destination
    realFolderThere = true;
    return true;
  }
  size_t from = 0;
  bool there = true;
  if (realFolderLength != 0 && realFolderLength <= folderEnd &&
      std::memcmp(path, realFolder, realFolderLength * sizeof(wchar_t)) == 0 &&
      IsPathSeparator(path[realFolderLength])) {
    if (realFolderLength == folderEnd) return true;
    from = realFolderLength + 1;
    there = realFolderThere;
  }
  wchar_t part[kNameChars];
  for (size_t i = from; i <= folderEnd; ++i) {
    if (i != folderEnd && !IsPathSeparator(path[i])) continue;
    if (i == 0 || IsPathSeparator(path[i - 1])) continue;  // an empty component
    CopyBounded(part, path, i + 1);
    FileFacts facts;
    // What is missing is made by the extraction, as a real folder; what is
    // a file makes the creation fail by itself.
    if (!files.Lookup(part, facts) || !facts.isDirectory) {
      there = false;
      break;
    }
    if (facts.isLink) return false;
  }
  CopyBounded(realFolder, path, folderEnd + 1);
  realFolderLength = folderEnd;
  realFolderThere = there;
  return true;
}
