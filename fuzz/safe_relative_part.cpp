// Fuzz target for making a stored member name safe: SafeRelativePart and the
// whole rule, MakeSafeMemberName. Any text, made mostly of the characters
// that give a path meaning. SafeRelativePart must return a tail of its input
// that is relative, has no drive and does not climb; MakeSafeMemberName must
// leave a name that Windows would not rewrite or refuse: no character it
// forbids in a name (':' and the others), no component that is
// empty, ends in a dot or space, climbs or names a device, within its buffer,
// the same for a folder entry, unchanged by a second pass (which finds
// nothing to replace), and made of the input's own components in their order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/paths.h"
#include "platform/wide_text.h"

namespace {

using Units = std::vector<wchar_t>;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsForbidden(wchar_t c) {
  return (c >= 1 && c < 32) || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' || c == L'?' ||
         c == L'*';
}

// The components of text between separators, empty ones included.
std::vector<Units> Components(const wchar_t* text) {
  std::vector<Units> parts(1);
  for (; *text != 0; ++text) {
    if (IsSeparator(*text)) {
      parts.emplace_back();
    } else {
      parts.back().push_back(*text);
    }
  }
  return parts;
}

bool Is(const Units& part, const char* word) {
  size_t i = 0;
  for (; word[i] != 0; ++i) {
    if (i >= part.size()) return false;
    wchar_t c = part[i];
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
    if (c != static_cast<wchar_t>(static_cast<unsigned char>(word[i]))) return false;
  }
  return i == part.size();
}

// The device names Windows reserves, looked up by the part before the first
// dot with its trailing spaces gone.
bool IsDevice(const Units& component) {
  Units stem;
  for (wchar_t c : component) {
    if (c == L'.') break;
    stem.push_back(c);
  }
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  static const char* const kWords[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* word : kWords) {
    if (Is(stem, word)) return true;
  }
  if (stem.size() != 4) return false;
  const Units head(stem.begin(), stem.begin() + 3);
  const wchar_t digit = stem[3];
  const bool port = digit >= L'1' && digit <= L'9';
  const bool superscript = digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
  return (Is(head, "COM") || Is(head, "LPT")) && (port || superscript);
}

void CheckSafeRelativePart(const wchar_t* stored) {
  const size_t length = TextLength(stored);
  const wchar_t* part = SafeRelativePart(stored);
  if (part < stored || part > stored + length) std::abort();
  if (IsSeparator(part[0]) || (part[0] != 0 && part[1] == L':')) std::abort();
  if (part[0] == L'.' && part[1] == L'.' && (part[2] == 0 || IsSeparator(part[2]))) std::abort();
  for (const wchar_t* p = part; *p != 0; ++p) {
    if (IsSeparator(p[0]) && p[1] == L'.' && p[2] == L'.' && IsSeparator(p[3])) std::abort();
  }

  // The copy is that tail, cut to a path buffer, also when made in place.
  auto* copy = static_cast<wchar_t*>(std::malloc(kPathBufferChars * sizeof(wchar_t)));
  SafeRelativePart(stored, copy);
  const size_t expected = TextLength(part) < kPathBufferChars ? TextLength(part) : kPathBufferChars - 1;
  if (TextLength(copy) != expected || CompareChars(copy, part, expected) != 0) std::abort();
  CopyBounded(copy, stored, kPathBufferChars);
  if (length < kPathBufferChars) {
    SafeRelativePart(copy, copy);
    if (TextLength(copy) != expected || CompareChars(copy, part, expected) != 0) std::abort();
  }
  std::free(copy);
}

// A buffer of exactly kPathBufferChars holding the safe form of stored.
wchar_t* SafeName(const wchar_t* stored) {
  auto* name = static_cast<wchar_t*>(std::malloc(kPathBufferChars * sizeof(wchar_t)));
  CopyBounded(name, stored, kPathBufferChars);
  MakeSafeMemberName(name);
  return name;
}

void CheckSafeMemberName(const wchar_t* stored) {
  wchar_t* name = SafeName(stored);
  if (TextLength(name) >= kPathBufferChars) std::abort();
  for (const wchar_t* p = name; *p != 0; ++p) {
    if (*p == L'/' || IsForbidden(*p)) std::abort();
  }
  if (name[0] != 0) {
    for (const Units& c : Components(name)) {
      if (c.empty() || c.back() == L'.' || c.back() == L' ' || IsDevice(c)) std::abort();
    }
  }

  // Made of the input's components, in order: each one a start of the next
  // fitting component of what SafeRelativePart leaves of the input without
  // its trailing separators (forbidden characters turned, a device's '_'
  // aside).
  wchar_t* input = static_cast<wchar_t*>(std::malloc(kPathBufferChars * sizeof(wchar_t)));
  CopyBounded(input, stored, kPathBufferChars);
  for (size_t n = TextLength(input); n > 0 && IsSeparator(input[n - 1]); --n) input[n - 1] = 0;
  std::vector<Units> source = Components(SafeRelativePart(input));
  for (Units& c : source) {
    for (wchar_t& u : c) u = IsForbidden(u) ? L'_' : u;
  }
  size_t next = 0;
  if (name[0] != 0) {
    auto startsWith = [](const Units& whole, const Units& start) {
      return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
    };
    for (const Units& c : Components(name)) {
      // A leading '_' is the device's, or was a forbidden character.
      const Units bare = c.size() > 1 && c[0] == L'_' && IsDevice(Units(c.begin() + 1, c.end()))
                             ? Units(c.begin() + 1, c.end())
                             : c;
      while (next < source.size() && !startsWith(source[next], c) && !startsWith(source[next], bare)) ++next;
      if (next == source.size()) std::abort();
      ++next;
    }
  }
  std::free(input);

  // A second pass changes nothing, and a folder entry's trailing separator
  // makes no difference.
  auto* again = static_cast<wchar_t*>(std::malloc(kPathBufferChars * sizeof(wchar_t)));
  CopyBounded(again, name, kPathBufferChars);
  if (MakeSafeMemberName(again)) std::abort();
  if (CompareText(again, name) != 0) std::abort();
  std::free(again);
  const size_t length = TextLength(stored);
  if (length + 1 < kPathBufferChars) {
    auto* folder = static_cast<wchar_t*>(std::malloc((length + 2) * sizeof(wchar_t)));
    CopyChars(folder, stored, length);
    folder[length] = L'/';
    folder[length + 1] = 0;
    wchar_t* folderName = SafeName(folder);
    if (CompareText(folderName, name) != 0) std::abort();
    std::free(folderName);
    std::free(folder);
  }
  std::free(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Most bytes pick from the characters the rules look at, so short inputs
  // reach every branch; the rest pass through as characters.
  static const wchar_t kAlphabet[] =
      L"\\/.: \\/..  CcOoNnPpRrUuXxLlTtMm19$In\x00B9\x00B2\x00B3" L"0\\\\?*<>|\"\x01\x1F";
  constexpr size_t kAlphabetSize = sizeof(kAlphabet) / sizeof(wchar_t) - 1;
  auto* stored = static_cast<wchar_t*>(std::malloc((size + 1) * sizeof(wchar_t)));
  for (size_t i = 0; i < size; ++i) {
    stored[i] = data[i] < 192 ? kAlphabet[data[i] % kAlphabetSize] : static_cast<wchar_t>(data[i]);
  }
  stored[size] = 0;
  CheckSafeRelativePart(stored);
  CheckSafeMemberName(stored);
  std::free(stored);
  return 0;
}
