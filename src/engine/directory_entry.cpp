// Folder or file: only hosts whose external attributes carry MS-DOS bits are
// trusted for the folder bit, and even then a member with data is a file.
#include "engine/directory_entry.h"
#include "platform/paths.h"

bool IsDirectoryEntry(wchar_t* name, int host, int64_t uncompressedSize, uint32_t& attributes) {
  bool directory = false;
  wchar_t* last = LastCharOf(name);
  if (*last && IsPathSeparator(*last)) {
    directory = true;
    *last = 0;
  }
  bool dosAttributes = host == 0 || host == 6 || host == 10 || host == 11 || host == 14;
  if (dosAttributes) {
    if (!directory && (attributes & 0x10)) {
      if (uncompressedSize != 0)
        attributes &= ~0x10u;
      else
        directory = true;
    }
    attributes &= 0xFF;
  } else {
    attributes = directory ? 0x10 : 0x20;
  }
  if (directory) attributes |= 0x10;
  return directory;
}
