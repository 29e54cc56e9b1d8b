// Character classes and numbers in text: decimal digits into a bounded
// buffer and back. No system calls, so the portable core shares these.
#include <cstdint>

#include "platform/strings.h"

bool IsDigitChar(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool IsBlankChar(wchar_t c) { return c == L' ' || c == L'\t'; }

void NumberToText(uint64_t value, wchar_t* dest, size_t size) {
  if (size == 0) return;
  wchar_t digits[20];  // 18446744073709551615 has 20 digits
  size_t count = 0;
  // Least significant first; a number longer than the buffer keeps its tail.
  while (count + 1 < size && count < sizeof digits / sizeof digits[0]) {
    digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
    if (value == 0) break;
  }
  for (size_t i = 0; i < count; ++i) dest[i] = digits[count - 1 - i];
  dest[count] = 0;
}

int64_t TextToInt(const wchar_t* text) {
  const bool negative = *text == L'-';
  if (negative) ++text;
  // Unsigned arithmetic: a run of digits too long for 64 bits wraps instead
  // of being undefined.
  uint64_t value = 0;
  while (IsDigitChar(*text)) value = value * 10 + static_cast<uint64_t>(*text++ - L'0');
  return static_cast<int64_t>(negative ? 0 - value : value);
}
