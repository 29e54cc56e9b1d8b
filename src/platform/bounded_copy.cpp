// Bounded copying and appending into fixed wide-character buffers. These are
// the only primitives that the path and text code use to fill a buffer, so
// the rule "never overrun, always terminate" lives here once.
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/wide_text.h"

wchar_t* CopyBounded(wchar_t* dest, const wchar_t* src, size_t size) {
  if (size == 0) return dest;
  size_t i = 0;
  // Copies forwards one character at a time, so dest == src is harmless.
  for (; i + 1 < size && src[i] != 0; ++i) dest[i] = src[i];
  // The zero fill leaves no stale tail behind the terminator in a reused buffer.
  for (; i < size; ++i) dest[i] = 0;
  return dest;
}

wchar_t* AppendBounded(wchar_t* dest, const wchar_t* src, size_t size) {
  const size_t length = TextLength(dest);
  if (length + 1 >= size) return dest;  // no room left (or already over)
  size_t room = size - 1 - length;
  wchar_t* out = dest + length;
  while (room > 0 && *src != 0) {
    *out++ = *src++;
    --room;
  }
  *out = 0;
  return dest;
}

wchar_t* AppendText(wchar_t* dest, const wchar_t* src) {
  CopyChars(dest + TextLength(dest), src, TextLength(src) + 1);
  return dest;
}

void WideFromEither(const char* narrow, const wchar_t* wide, wchar_t* dest, size_t size) {
  if (size == 0) return;
  if (wide == nullptr || wide[0] == 0) {
    if (narrow != nullptr) {
      ToWide(narrow, dest, size);
    } else {
      dest[0] = 0;
    }
  } else if (wide != dest) {
    size_t i = 0;
    for (; i < size && wide[i] != 0; ++i) dest[i] = wide[i];
    if (i < size) dest[i] = 0;
  }
  dest[size - 1] = 0;
}
