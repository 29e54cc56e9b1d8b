// WildcardMatch walks pattern and name together; '*' tries the rest of the
// pattern at each later position of the name, after a few shortcuts for the
// extension forms that are common in masks.
#include "platform/wildcard_match.h"

#include "platform/strings.h"
#include "platform/wide_text.h"

namespace {

wchar_t Fold(wchar_t c, bool exactCase) { return exactCase ? c : UpperChar(c); }

bool SameText(const wchar_t* a, const wchar_t* b, bool exactCase) {
  for (;; ++a, ++b) {
    if (Fold(*a, exactCase) != Fold(*b, exactCase)) return false;
    if (*a == 0) return true;
  }
}

}  // namespace

bool WildcardMatch(const wchar_t* pattern, const wchar_t* name, bool exactCase) {
  for (;;) {
    wchar_t p = *pattern;
    if (p == 0) return *name == 0;
    if (p == '?') {
      if (*name == 0) return false;
      ++pattern;
      ++name;
      continue;
    }
    if (p == '*') {
      const wchar_t* rest = pattern + 1;
      if (*rest == 0) return true;
      if (rest[0] == '.' && rest[1] == '*' && rest[2] == 0) return true;
      if (rest[0] == '.' && rest[1] == 0) {
        const wchar_t* dot = FindChar(name, '.');
        return dot == nullptr || dot[1] == 0;
      }
      if (rest[0] == '.' && !FindAnyOf(rest + 1, L"*?")) {
        const wchar_t* dot = FindChar(name, '.');
        if (dot && FindChar(dot + 1, '.') == nullptr) return SameText(rest + 1, dot + 1, exactCase);
      }
      for (; *name; ++name)
        if (WildcardMatch(rest, name, exactCase)) return true;
      return false;
    }
    if (p == '.' && (*name == 0 || *name == '\\')) {
      ++pattern;
      continue;
    }
    if (Fold(p, exactCase) != Fold(*name, exactCase)) return false;
    ++pattern;
    ++name;
  }
}
