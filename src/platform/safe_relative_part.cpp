// Making an archive member's stored name safe to use below the destination
// folder. A hostile archive may store "..\..\x", "C:\x" or "\\server\share\x"
// to escape the destination; what is left after this is always relative and
// never climbs. Everything in front of the last "\..\" is dropped rather than
// resolved: resolving would need the destination's own path, and dropping
// cannot go wrong. Pure text work, shared with the portable core and fuzzed there.
#include "platform/paths.h"
#include "platform/wide_text.h"

namespace {

// Skips one layer of absolute prefix; returns the new start (start itself
// when nothing was skipped).
const wchar_t* SkipOnePrefixLayer(const wchar_t* s) {
  // A drive prefix: any character followed by ':' (also "a:" with no root).
  if (s[0] != 0 && s[1] == L':') s += 2;

  // \\server\share\ — only a complete prefix with both names is skipped; a
  // shorter one is taken by the run of separators below.
  if (s[0] == L'\\' && s[1] == L'\\') {
    const wchar_t* afterServer = FindChar(s + 2, L'\\');
    if (afterServer != nullptr) {
      const wchar_t* afterShare = FindChar(afterServer + 1, L'\\');
      if (afterShare != nullptr) s = afterShare + 1;
    }
  }

  // A run of separators and dots, up to its last separator: ".\", "\\", "./.\".
  // Dots not followed by a separator within the run (".hidden", "...") stay.
  const wchar_t* lastSeparator = nullptr;
  for (const wchar_t* p = s; *p == L'.' || IsPathSeparator(*p); ++p) {
    if (IsPathSeparator(*p)) lastSeparator = p;
  }
  if (lastSeparator != nullptr) s = lastSeparator + 1;
  return s;
}

}  // namespace

const wchar_t* SafeRelativePart(const wchar_t* storedName, wchar_t* dest) {
  const wchar_t* start = storedName;

  // Drop everything up to the last separator-dot-dot-separator. The checks
  // short-circuit, so nothing is read past the terminator.
  for (const wchar_t* p = storedName; *p != 0; ++p) {
    if (IsPathSeparator(p[0]) && p[1] == L'.' && p[2] == L'.' && IsPathSeparator(p[3])) {
      start = p + 4;
    }
  }

  // Prefixes can be stacked ("C:\\srv\sh\.\x"), so peel until nothing changes.
  while (*start != 0) {
    const wchar_t* next = SkipOnePrefixLayer(start);
    if (next == start) break;
    start = next;
  }

  // A bare ".." would climb one level.
  if (start[0] == L'.' && start[1] == L'.' && start[2] == 0) start += 2;

  if (dest != nullptr) {
    // Through a work buffer: dest may overlap the stored name.
    wchar_t work[kPathBufferChars];
    CopyBounded(work, start, kPathBufferChars);
    CopyBounded(dest, work, kPathBufferChars);
  }
  return start;
}
