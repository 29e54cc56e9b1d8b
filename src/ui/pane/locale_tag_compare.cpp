// Tag comparison for the text panes through the system's string collation, so
// that "<HTML>" or "</P>" count as their lower-case forms the way the user's
// locale folds case. The caller bounds the length by the text left, so the
// collation never reads past the text's end.
#include "ui/pane/locale_tag_compare.h"

#include <windows.h>

#include <climits>

bool LocaleTagEquals(const wchar_t* text, const wchar_t* tag, size_t length) {
  if (length > INT_MAX) return false;  // tags are a few characters; never fires
  int count = static_cast<int>(length);
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, text, count, tag,
                        count) == CSTR_EQUAL;
}
