// Member selection by mask: whole-name and folder matches first, then the
// wildcard rules on the name parts. Names of our own working files, which
// begin with "__zelt_", are never extracted.
#include "platform/name_mask.h"

#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/wide_text.h"
#include "platform/wildcard_match.h"

namespace {

// Decides whether a member name is selected by a mask, trying the cheapest literal test first and
// handing only what is left to WildcardMatch.
constexpr wchar_t kReservedPrefix[] = L"__zelt_";

int ComparePrefix(const wchar_t* a, const wchar_t* b, size_t n, bool exactCase) {
  return exactCase ? CompareTextN(a, b, n) : CompareNoCaseN(a, b, n);
}
int CompareWhole(const wchar_t* a, const wchar_t* b, bool exactCase) {
  return exactCase ? CompareText(a, b) : CompareNoCase(a, b);
}

}  // namespace

bool MatchMask(const wchar_t* mask, const wchar_t* name, bool exactCase) {
  size_t maskLength = TextLength(mask);
  if (TextLength(name) >= maskLength && ComparePrefix(name, mask, maskLength, exactCase) == 0) {
    // The character after the matched text must end a component: mask "docs" takes "docs\a.txt"
    // but not "docs2".
    wchar_t next = name[maskLength];
    if (next == 0 || next == '\\' || next == '/') return true;
  }
  wchar_t maskFolder[kPathBufferChars];
  wchar_t nameFolder[kPathBufferChars];
  CopyDirectoryPart(mask, maskFolder, kPathBufferChars);
  CopyDirectoryPart(name, nameFolder, kPathBufferChars);
  // A wildcard folder part cannot be compared literally, so the full strings are matched at once.
  if (HasWildcards(maskFolder)) return WildcardMatch(mask, name, exactCase);
  if (HasWildcards(mask)) {
    size_t folderLength = TextLength(maskFolder);
    // The folder part keeps its trailing separator, so "a\*.txt" reaches "a\b\c.txt" but not
    // "ab\c.txt"; with no folder part, "*.txt" applies at every depth.
    if (folderLength != 0 &&
        (TextLength(nameFolder) < folderLength ||
         ComparePrefix(nameFolder, maskFolder, folderLength, exactCase) != 0))
      return false;
  } else if (CompareWhole(maskFolder, nameFolder, exactCase) != 0) {
    return false;
  }
  const wchar_t* namePart = NamePartOf(name);
  size_t prefixLength = TextLength(kReservedPrefix);
  // Case is ignored here even when exactCase is set.
  if (TextLength(namePart) >= prefixLength &&
      CompareNoCaseN(namePart, kReservedPrefix, prefixLength) == 0)
    return false;
  return WildcardMatch(NamePartOf(mask), namePart, exactCase);
}
