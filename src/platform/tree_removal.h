// Removing a folder with everything in it, without ever leaving it through a
// link. A junction or symbolic link inside the folder may point anywhere (the
// user's documents, the system folder); following it would delete what it
// points to. The walk removes such an entry itself and never lists it.
//
// The walk is a template over the file system, so that its rule is tested on
// a made-up tree natively, where links are easy to model, and runs on Win32
// with no table of virtual calls. The file system type Fs provides:
//
//   Fs::Node                      an opened entry; while it lives, the entry
//                                 cannot be renamed or replaced (Win32: a
//                                 handle without delete sharing), so the path
//                                 the walk lists stays the folder it checked
//   bool Open(const wchar_t* path, Node& node, TreeEntry& kind)
//                                 opens the entry itself, a link as a link
//   void ForEachChild(const wchar_t* folder, F each)
//                                 calls each(name) for every entry of the
//                                 folder but "." and ".."
//   bool Remove(const wchar_t* path, Node& node)
//                                 removes the entry opened as node (a folder
//                                 only once empty), never what a link there
//                                 points to
#pragma once
#include <cstddef>

#include "platform/wide_text.h"

enum class TreeEntry { File, Folder, Link };

// Removes path and, when it is a real folder, everything in it; a link is
// removed itself, wherever it stands. path is a buffer of capacity
// characters that holds the names of the entries while the walk is among
// them, and holds path again on return. False when anything stayed (it could
// not be opened or removed, or its path did not fit); the rest is removed.
template <class Fs>
bool RemoveTree(Fs& fs, wchar_t* path, size_t capacity) {
  typename Fs::Node node;
  TreeEntry kind = TreeEntry::File;
  if (!fs.Open(path, node, kind)) return false;
  bool complete = true;
  if (kind == TreeEntry::Folder) {
    const size_t length = TextLength(path);
    fs.ForEachChild(path, [&](const wchar_t* name) {
      const size_t nameLength = TextLength(name);
      if (length + 1 + nameLength >= capacity) {
        complete = false;
        return;
      }
      path[length] = L'\\';
      CopyChars(path + length + 1, name, nameLength);
      path[length + 1 + nameLength] = 0;
      if (!RemoveTree(fs, path, capacity)) complete = false;
      path[length] = 0;
    });
  }
  return fs.Remove(path, node) && complete;
}

// The Win32 walk over path (any form; taken in the long form, so that depth
// is no limit). Windows only.
bool RemoveFolderTree(const wchar_t* path);
