// Command-line tokenizer.
#include "app/tokenizer.h"

namespace {
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
}  // namespace

const wchar_t* NextToken(const wchar_t* p, wchar_t* out, size_t size) {
  while (IsBlank(*p)) p++;
  if (*p == 0) return nullptr;
  size_t stored = 0;
  auto store = [&](wchar_t c) {
    if (out != nullptr && stored + 1 < size) out[stored] = c;
    stored++;
  };
  bool quoted = false;
  while (*p != 0 && (quoted || !IsBlank(*p))) {
    if (*p == L'"') {
      // Tested before the toggle, inside and outside quotes alike, so "" on its own gives a token
      // of one quote, not an empty one.
      if (p[1] == L'"') {
        store(L'"');
        p += 2;
        continue;
      }
      quoted = !quoted;
      p++;
      continue;
    }
    store(*p++);
  }
  // stored also counts the dropped characters: with size 4, abcdef brings it to 6 and the
  // terminator goes to index 3.
  if (out != nullptr && size > 0) out[stored < size ? stored : size - 1] = 0;
  return p;
}
