// Plain loops over 16-bit code units; see wide_text.h for why the runtime's
// wide functions are not used. Only memcpy is borrowed: it copies bytes and
// does not care how wide a character is.
#include "platform/wide_text.h"

#include <cstring>

namespace {

// The unsigned value of a code unit. wchar_t is unsigned on both builds, but
// the ordering must not hang on that.
int Unit(wchar_t c) { return static_cast<char16_t>(c); }

const wchar_t* OrEmpty(const wchar_t* text) { return text == nullptr ? L"" : text; }

}  // namespace

size_t TextLength(const wchar_t* text) {
  if (text == nullptr) return 0;
  const wchar_t* end = text;
  while (*end != 0) ++end;
  return static_cast<size_t>(end - text);
}

int CompareText(const wchar_t* a, const wchar_t* b) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return Unit(*a) - Unit(*b);
}

int CompareTextN(const wchar_t* a, const wchar_t* b, size_t n) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return Unit(a[i]) - Unit(b[i]);
    if (a[i] == 0) break;
  }
  return 0;
}

const wchar_t* FindChar(const wchar_t* text, wchar_t c) {
  if (text == nullptr) return nullptr;
  for (;; ++text) {
    if (*text == c) return text;
    if (*text == 0) return nullptr;
  }
}

wchar_t* FindChar(wchar_t* text, wchar_t c) {
  return const_cast<wchar_t*>(FindChar(static_cast<const wchar_t*>(text), c));
}

const wchar_t* FindLastChar(const wchar_t* text, wchar_t c) {
  if (text == nullptr) return nullptr;
  const wchar_t* found = nullptr;
  for (;; ++text) {
    if (*text == c) found = text;
    if (*text == 0) return found;
  }
}

wchar_t* FindLastChar(wchar_t* text, wchar_t c) {
  return const_cast<wchar_t*>(FindLastChar(static_cast<const wchar_t*>(text), c));
}

const wchar_t* FindAnyOf(const wchar_t* text, const wchar_t* set) {
  if (text == nullptr || set == nullptr || *set == 0) return nullptr;
  for (; *text != 0; ++text) {
    for (const wchar_t* s = set; *s != 0; ++s) {
      if (*s == *text) return text;
    }
  }
  return nullptr;
}

wchar_t* FindAnyOf(wchar_t* text, const wchar_t* set) {
  return const_cast<wchar_t*>(FindAnyOf(static_cast<const wchar_t*>(text), set));
}

const wchar_t* FindText(const wchar_t* haystack, const wchar_t* needle) {
  if (haystack == nullptr) return nullptr;
  needle = OrEmpty(needle);
  if (*needle == 0) return haystack;
  // The texts searched here are short (script lines, pane texts), so the
  // simple scan is enough; it never reads past either terminator.
  for (; *haystack != 0; ++haystack) {
    size_t i = 0;
    while (needle[i] != 0 && haystack[i] == needle[i]) ++i;
    if (needle[i] == 0) return haystack;
  }
  return nullptr;
}

wchar_t* FindText(wchar_t* haystack, const wchar_t* needle) {
  return const_cast<wchar_t*>(FindText(static_cast<const wchar_t*>(haystack), needle));
}

void CopyChars(wchar_t* dest, const wchar_t* src, size_t count) {
  // memcpy with a null pointer is undefined even for no bytes.
  if (count == 0) return;
  std::memcpy(dest, src, count * sizeof(wchar_t));
}

int CompareChars(const wchar_t* a, const wchar_t* b, size_t count) {
  // Not memcmp: on a little-endian machine it would order by the low byte.
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return Unit(a[i]) - Unit(b[i]);
  }
  return 0;
}
