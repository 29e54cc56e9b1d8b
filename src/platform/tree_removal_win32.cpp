// The tree walk on Win32. Every entry is opened as itself (a link as a link,
// FILE_FLAG_OPEN_REPARSE_POINT) and told apart by the attributes of the
// opened object rather than of a name looked up earlier. A folder stays open
// while the walk lists it, with listing access and without delete sharing:
// nobody can rename it and put a link in its place meanwhile. (Holding
// delete access instead would pin it too, but then the listing's own open,
// which does not share deletion everywhere, is refused.)
#include "platform/tree_removal.h"

#include <windows.h>

#include "platform/paths.h"
#include "platform/win_handles.h"

namespace {

// The entry itself, a link as a link, shared for reading and writing only.
HANDLE OpenEntry(const wchar_t* path, DWORD access) {
  return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

class Win32Tree {
 public:
  struct Node {
    UniqueFile handle;
    DWORD attributes = 0;
  };

  bool Open(const wchar_t* path, Node& node, TreeEntry& kind) {
    node.handle.Reset(OpenEntry(path, FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY));
    BY_HANDLE_FILE_INFORMATION info;
    if (!node.handle || !GetFileInformationByHandle(node.handle.Get(), &info)) return false;
    // The listing's word counts too: Wine opens a Unix link as what it
    // points to and shows the link only in the listing.
    node.attributes = info.dwFileAttributes | (listed_ & FILE_ATTRIBUTE_REPARSE_POINT);
    listed_ = 0;
    kind = (node.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? TreeEntry::Link
           : (node.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0  ? TreeEntry::Folder
                                                                 : TreeEntry::File;
    return true;
  }

  template <class F>
  void ForEachChild(const wchar_t* folder, F each) {
    CopyBounded(mask_, folder, kPathBufferChars);
    if (TextLength(mask_) + 2 >= kPathBufferChars) return;
    AppendText(mask_, L"\\*");
    UniqueFind search(
        FindFirstFileExW(mask_, FindExInfoBasic, &found_, FindExSearchNameMatch, nullptr, 0));
    if (!search) return;
    do {
      const wchar_t* name = found_.cFileName;
      if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
      listed_ = found_.dwFileAttributes;
      each(name);  // the walk copies the name before it goes deeper and refills found_
      listed_ = 0;
    } while (FindNextFileW(search.Get(), &found_));
  }

  // The entry is opened again, now for deletion, once its own handle is
  // closed (the two would refuse each other). Whatever stands under the name
  // by then is again taken as itself: at worst a name somebody put there in
  // the meantime goes, never what a link points to.
  bool Remove(const wchar_t* path, Node& node) {
    node.handle.Reset();
    UniqueFile entry(OpenEntry(path, DELETE | FILE_WRITE_ATTRIBUTES));
    if (!entry) return false;
    // A read-only entry refuses to be deleted; the flag is cleared on the
    // entry itself (for a link, on the link).
    if ((node.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      FILE_BASIC_INFO basic = {};
      basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      SetFileInformationByHandle(entry.Get(), FileBasicInfo, &basic, sizeof(basic));
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(entry.Get(), FileDispositionInfo, &disposition, sizeof(disposition)) !=
           FALSE;
  }

 private:
  // One of each for the whole walk, not one per level: a deep tree must not
  // cost a path buffer per folder on the stack.
  wchar_t mask_[kPathBufferChars];
  WIN32_FIND_DATAW found_;
  // The attributes the listing gave the entry the walk opens next; 0 for
  // the top of the walk.
  DWORD listed_ = 0;
};

}  // namespace

bool RemoveFolderTree(const wchar_t* path) {
  wchar_t walked[kPathBufferChars];
  if (!ToLongPath(path, walked, kPathBufferChars)) return false;
  Win32Tree tree;
  return RemoveTree(tree, walked, kPathBufferChars);
}
