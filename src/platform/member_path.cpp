// The one rule that turns a member's stored name into the name it is written
// under, the same for files and folders. Windows quietly rewrites some names
// when it opens them: trailing dots and spaces of a component vanish (so
// "a.txt." would replace "a.txt", and ".. " would climb), a colon opens an
// alternate data stream, and a device name opens the device whatever folder
// or extension it comes with. Others it refuses to store at all: control
// characters and <>"|?* are common in names made on other systems ("What's
// new?.txt"), and such a member could not be written under its own name. Doing those rewrites here, on the text, means
// the name that is shown, checked and written is the one that is meant, and
// a folder entry and a file entry of the same name agree. Pure text work,
// shared with the portable core and fuzzed there.
#include "platform/paths.h"
#include "platform/wide_text.h"

namespace {

bool IsTrimmed(wchar_t c) { return c == L'.' || c == L' '; }

// What no Windows file or folder name may hold ('\\' and '/' aside, which
// separate components). The colon is among them: a stream, or a drive.
bool IsForbiddenInName(wchar_t c) {
  return (c >= 1 && c < 32) || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' ||
         c == L'?' || c == L'*';
}

// Case folding for the device words only: they are ASCII (the superscript
// digits have no case), and the result must not depend on the user's locale.
wchar_t AsciiUpper(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - (L'a' - L'A')) : c;
}

bool IsPortDigit(wchar_t c) {
  return (c >= L'1' && c <= L'9') || c == 0x00B9 || c == 0x00B2 || c == 0x00B3;
}

// The first count characters of text, folded, are word (all of it).
bool IsWord(const wchar_t* text, size_t count, const char* word) {
  size_t i = 0;
  for (; i < count && word[i] != 0; ++i) {
    if (AsciiUpper(text[i]) != static_cast<wchar_t>(word[i])) return false;
  }
  return i == count && word[i] == 0;
}

// Windows opens a device for the part of a component before its first dot,
// trailing spaces dropped: "nul", "NUL.txt" and "con .txt" all name one.
bool IsDeviceComponent(const wchar_t* component, size_t length) {
  size_t n = 0;
  while (n < length && component[n] != L'.') ++n;
  while (n > 0 && component[n - 1] == L' ') --n;
  if (n == 3) {
    return IsWord(component, 3, "CON") || IsWord(component, 3, "PRN") ||
           IsWord(component, 3, "AUX") || IsWord(component, 3, "NUL");
  }
  if (n == 4) {
    return (IsWord(component, 3, "COM") || IsWord(component, 3, "LPT")) &&
           IsPortDigit(component[3]);
  }
  return IsWord(component, n, "CONIN$") || IsWord(component, n, "CONOUT$");
}

size_t TrimmedLength(const wchar_t* component, size_t length) {
  while (length > 0 && IsTrimmed(component[length - 1])) --length;
  return length;
}

}  // namespace

bool MakeSafeMemberName(wchar_t* name) {
  bool replaced = false;
  // A folder entry's trailing separator goes first: SafeRelativePart would
  // read "x\..\" as a step up from everything before it, but "x\.." as a
  // name that ends in one, and the two entries must agree.
  for (size_t length = TextLength(name); length > 0 && IsPathSeparator(name[length - 1]); --length) {
    name[length - 1] = 0;
  }
  SafeRelativePart(name, name);
  // The components are rebuilt from a copy: a device prefix makes the result
  // longer than what it was made from.
  wchar_t work[kPathBufferChars];
  CopyBounded(work, name, kPathBufferChars);

  constexpr size_t kLimit = kPathBufferChars - 1;
  size_t out = 0;
  const wchar_t* p = work;
  while (*p != 0) {
    while (IsPathSeparator(*p)) ++p;
    const wchar_t* component = p;
    while (*p != 0 && !IsPathSeparator(*p)) ++p;
    // Trimming also empties ".", ".." and ".. ", so no component climbs.
    size_t length = TrimmedLength(component, static_cast<size_t>(p - component));
    if (length == 0) continue;

    const size_t separator = out > 0 ? 1 : 0;
    if (out + separator >= kLimit) break;
    const size_t room = kLimit - out - separator;
    bool device = IsDeviceComponent(component, length);
    // A component cut to fit is trimmed and checked again: "nul.x" cut to
    // "nul." must still not be written as it stands.
    while (length + (device ? 1 : 0) > room) {
      length = TrimmedLength(component, room - (device ? 1 : 0));
      if (length == 0) break;
      device = IsDeviceComponent(component, length);
    }
    if (length == 0) break;

    if (separator != 0) name[out++] = L'\\';
    if (device) name[out++] = L'_';
    for (size_t i = 0; i < length; ++i) {
      // No alternate data stream, no drive in the middle of a path, and
      // nothing the file system would refuse.
      const bool forbidden = IsForbiddenInName(component[i]);
      replaced = replaced || forbidden;
      name[out++] = forbidden ? L'_' : component[i];
    }
  }
  name[out] = 0;
  return replaced;
}
