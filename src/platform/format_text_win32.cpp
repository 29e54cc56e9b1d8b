// Bounded printf-style formatting into a wide buffer. It goes to the C
// runtime's own _vsnwprintf rather than the standard vswprintf: in the
// runtime's wide functions %s takes a wide string, which is what every
// caller passes, while the standard form would read it as a narrow string.
// That function reports a cut with -1 and leaves the buffer unterminated
// when it is exactly full, so the result is terminated here.
#include <cstdio>
#include <cwchar>

#include "platform/strings.h"

int FormatTextV(wchar_t* dest, size_t size, const wchar_t* format, va_list args) {
  if (size == 0) return -1;
  const int written = _vsnwprintf(dest, size - 1, format, args);
  if (written < 0 || static_cast<size_t>(written) > size - 1) {
    dest[size - 1] = 0;
    return -1;
  }
  dest[written] = 0;
  return written;
}

int FormatText(wchar_t* dest, size_t size, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = FormatTextV(dest, size, format, args);
  va_end(args);
  return written;
}
