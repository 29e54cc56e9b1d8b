// Whether a relative path from the script stays below the folder it is
// joined to. The script may delete files and make shortcut folders, but only
// inside the folders it is given; a way up is refused as a whole rather than
// trimmed, so that a mistyped line does nothing instead of something else.
#include "app/script/script_commands.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A component of dots and spaces with two dots or more: "..", "...", ".. "
// all lead to the parent once the system drops trailing dots and spaces.
bool ClimbsUp(const wchar_t* begin, const wchar_t* end) {
  int dots = 0;
  for (const wchar_t* p = begin; p < end; ++p) {
    if (*p == L'.') {
      ++dots;
    } else if (*p != L' ') {
      return false;
    }
  }
  return dots >= 2;
}

}  // namespace

bool StaysBelowFolder(const wchar_t* relative) {
  // A leading separator is harmless: joined to the folder it only doubles
  // the separator, which the system reads as one.
  if (relative == nullptr || relative[0] == 0) return false;
  const wchar_t* component = relative;
  for (const wchar_t* p = relative;; ++p) {
    if (*p == L':') return false;  // a drive, or a stream of something else
    if (*p == 0 || IsSeparator(*p)) {
      if (ClimbsUp(component, p)) return false;
      if (*p == 0) return true;
      component = p + 1;
    }
  }
}
