// WildcardMatch walks pattern and name together; '*' tries the rest of the
// pattern at each later position of the name, after a few shortcuts for the
// extension forms that are common in masks.
//
// Tried naively, every '*' multiplies the work by the length of the name, so
// "*a*a*a*a*b" against a long name of a's would run for ages. Whether the
// rest of the pattern after a given '*' matches from a given position never
// changes, so a pattern with two stars or more remembers each failure once
// and never tries it again: the work stays within stars times name length
// attempts.
#include "platform/wildcard_match.h"

#include <cstdint>
#include <cstdlib>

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

struct Matcher {
  const wchar_t* nameStart;
  size_t columns;   // positions in the name, its end included
  bool exactCase;
  uint8_t* failed;  // a bit per (star, position) known not to match; null: none kept

  size_t Bit(size_t star, const wchar_t* name) const {
    return star * columns + static_cast<size_t>(name - nameStart);
  }
  bool KnownToFail(size_t star, const wchar_t* name) const {
    if (failed == nullptr) return false;
    const size_t bit = Bit(star, name);
    return (failed[bit / 8] >> (bit % 8) & 1) != 0;
  }
  void RememberFailure(size_t star, const wchar_t* name) {
    if (failed == nullptr) return;
    const size_t bit = Bit(star, name);
    failed[bit / 8] = static_cast<uint8_t>(failed[bit / 8] | 1u << (bit % 8));
  }

  // star counts the '*' of the whole pattern in front of pattern.
  bool Match(const wchar_t* pattern, const wchar_t* name, size_t star) {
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
        // The rest may also match the empty end of the name: "a**" matches
        // "a" as "a*" does.
        for (;; ++name) {
          if (!KnownToFail(star, name)) {
            if (Match(rest, name, star + 1)) return true;
            RememberFailure(star, name);
          }
          if (*name == 0) return false;
        }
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
};

}  // namespace

bool WildcardMatch(const wchar_t* pattern, const wchar_t* name, bool exactCase) {
  size_t stars = 0;
  for (const wchar_t* p = pattern; *p != 0; ++p) stars += *p == '*' ? 1 : 0;
  Matcher matcher{name, TextLength(name) + 1, exactCase, nullptr};
  // One star tries each position once anyway; without memory for the
  // failures the answer is the same, only slower.
  if (stars >= 2) {
    matcher.failed = static_cast<uint8_t*>(std::calloc((stars * matcher.columns + 7) / 8, 1));
  }
  const bool matches = matcher.Match(pattern, name, 0);
  std::free(matcher.failed);
  return matches;
}
