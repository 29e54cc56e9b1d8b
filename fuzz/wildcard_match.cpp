// Fuzz target for WildcardMatch: any pattern against any name, both in heap
// buffers of their own size. It must end (in time: masks come from the
// command line and the script, names from the archive), and keep its rules:
// "*" matches every name, a name without wildcards matches itself and,
// unless the case is exact, its upper-cased form, a '*' added to the end of
// a pattern loses none of its matches, and short inputs get the answer that
// trying every position of every '*' gives.
//
// Input: 1 byte of switches, then the pattern up to the first zero byte,
// then the name.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/wide_text.h"
#include "platform/wildcard_match.h"

namespace {

// Most bytes pick from the characters the matcher looks at, so short inputs
// reach every branch; the rest pass through as characters (Latin-1 letters
// among them, which fold).
wchar_t* Widen(const uint8_t* bytes, size_t count, size_t extra) {
  static const wchar_t kAlphabet[] = L"*?.\\*.aAbBtTxX\x00E9\x00C9\x00FF\x00DF";
  constexpr size_t kAlphabetSize = sizeof(kAlphabet) / sizeof(wchar_t) - 1;
  auto* text = static_cast<wchar_t*>(std::malloc((count + 1 + extra) * sizeof(wchar_t)));
  for (size_t i = 0; i < count; ++i) {
    text[i] = bytes[i] < 160 ? kAlphabet[bytes[i] % kAlphabetSize] : static_cast<wchar_t>(bytes[i]);
  }
  text[count] = 0;
  return text;
}

// The matching rules tried the slow way, every position of every '*': the
// oracle for short inputs, where it is quick.
bool Naive(const wchar_t* pattern, const wchar_t* name, bool exactCase) {
  auto fold = [&](wchar_t c) { return exactCase ? c : UpperChar(c); };
  for (;;) {
    const wchar_t p = *pattern++;
    if (p == 0) return *name == 0;
    if (p == '*') {
      if (*pattern == 0 || CompareText(pattern, L".*") == 0) return true;
      const wchar_t* dot = FindChar(name, '.');
      if (CompareText(pattern, L".") == 0) return dot == nullptr || dot[1] == 0;
      if (pattern[0] == '.' && !FindAnyOf(pattern + 1, L"*?") && dot && !FindChar(dot + 1, '.')) {
        for (const wchar_t *a = pattern + 1, *b = dot + 1;; ++a, ++b) {
          if (fold(*a) != fold(*b)) return false;
          if (*a == 0) return true;
        }
      }
      for (;; ++name) {
        if (Naive(pattern, name, exactCase)) return true;
        if (*name == 0) return false;
      }
    }
    // A '.' passes over the end of the name or a separator without taking it.
    if (p == '.' && (*name == 0 || *name == '\\')) continue;
    if (p == '?' ? *name == 0 : fold(p) != fold(*name)) return false;
    ++name;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool exactCase = (data[0] & 1) != 0;
  const uint8_t* rest = data + 1;
  const size_t restSize = size - 1;
  const auto* zero = static_cast<const uint8_t*>(std::memchr(rest, 0, restSize));
  const size_t patternSize = zero != nullptr ? static_cast<size_t>(zero - rest) : restSize;
  const size_t nameStart = zero != nullptr ? patternSize + 1 : restSize;
  wchar_t* pattern = Widen(rest, patternSize, 1);
  wchar_t* name = Widen(rest + nameStart, restSize - nameStart, 0);

  const bool matches = WildcardMatch(pattern, name, exactCase);
  size_t stars = 0;
  for (const wchar_t* p = pattern; *p != 0; ++p) stars += *p == L'*';
  if (stars <= 5 && TextLength(name) <= 48 && Naive(pattern, name, exactCase) != matches) std::abort();

  if (!WildcardMatch(L"*", name, exactCase)) std::abort();

  // One more '*' at the end only widens a pattern.
  pattern[patternSize] = L'*';
  pattern[patternSize + 1] = 0;
  if (matches && !WildcardMatch(pattern, name, exactCase)) std::abort();
  pattern[patternSize] = 0;

  // The name as its own pattern.
  if (!HasWildcards(name)) {
    if (!WildcardMatch(name, name, exactCase)) std::abort();
    if (!exactCase) {
      const size_t length = TextLength(name);
      auto* upper = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
      for (size_t i = 0; i <= length; ++i) upper[i] = UpperChar(name[i]);
      if (!WildcardMatch(upper, name, false) || !WildcardMatch(name, upper, false)) std::abort();
      std::free(upper);
    }
  }
  std::free(pattern);
  std::free(name);
  return 0;
}
