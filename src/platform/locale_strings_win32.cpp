// Upper-casing, case-insensitive comparison and code-page conversions: the
// string helpers that need the system's national-language support. The
// comparison uses the user's locale, as the user would sort names; 'i' is
// upper-cased by hand because under a Turkish locale the system would give a
// dotted capital, and drive letters and switches must still match.
#include <windows.h>

#include <climits>
#include <cwchar>

#include "platform/strings.h"

namespace {

int ClampToInt(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

}  // namespace

wchar_t UpperChar(wchar_t c) {
  if (c == L'i') return L'I';
  // With its high word zero, the argument is one character, not a pointer,
  // and the result carries the upper-cased character in its low word.
  const ULONG_PTR upper =
      reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c))));
  return static_cast<wchar_t>(upper & 0xFFFF);
}

int CompareNoCase(const wchar_t* a, const wchar_t* b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

int CompareNoCaseN(const wchar_t* a, const wchar_t* b, size_t n) {
  // Each side takes part with its terminator when shorter than n.
  size_t lengthA = std::wcslen(a) + 1;
  size_t lengthB = std::wcslen(b) + 1;
  if (lengthA > n) lengthA = n;
  if (lengthB > n) lengthB = n;
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a,
                        ClampToInt(lengthA), b, ClampToInt(lengthB)) -
         2;
}

bool ToNarrow(const wchar_t* src, char* dest, size_t size) {
  // With a size of 0 the system would report the size it needs as if it had
  // succeeded, and there is no byte we may write.
  if (size == 0) return false;
  dest[0] = 0;
  const int written =
      WideCharToMultiByte(CP_ACP, 0, src, -1, dest, ClampToInt(size), nullptr, nullptr);
  dest[size - 1] = 0;
  return written != 0;
}

bool ToWide(const char* src, wchar_t* dest, size_t size) {
  if (size == 0) return false;
  dest[0] = 0;
  const int written = MultiByteToWideChar(CP_ACP, 0, src, -1, dest, ClampToInt(size));
  dest[size - 1] = 0;
  return written != 0;
}
