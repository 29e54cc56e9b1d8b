// The byte-level rules for member names that need no OS service: the UTF-8
// decoder (lenient about overlong forms and encoded surrogates, strict about
// continuation bytes), the plain-ASCII test and the OEM-or-ANSI rule.
#include <cstdint>

#include "formats/zip/member_names.h"

bool DecodeUtf8(const char* source, wchar_t* destination, size_t capacity) {
  const auto* s = reinterpret_cast<const unsigned char*>(source);
  bool valid = true;
  size_t room = destination && capacity ? capacity - 1 : 0;
  size_t out = 0;
  while (*s) {
    uint32_t b = *s++;
    uint32_t code;
    int more;
    if (b < 0x80) {
      code = b;
      more = 0;
    } else if ((b & 0xE0) == 0xC0) {
      code = b & 0x1F;
      more = 1;
    } else if ((b & 0xF0) == 0xE0) {
      code = b & 0x0F;
      more = 2;
    } else if ((b & 0xF8) == 0xF0) {
      code = b & 0x07;
      more = 3;
    } else {
      valid = false;
      break;
    }
    bool broken = false;
    for (int i = 0; i < more; ++i) {
      if ((*s & 0xC0) != 0x80) {  // the terminator fails this test too
        broken = true;
        break;
      }
      code = code * 64 + (*s++ & 0x3F);
    }
    if (broken) {
      valid = false;
      break;
    }
    // A code beyond U+10FFFF is dropped whatever the room left, so a cut
    // buffer ends where a full one would and never between two halves that
    // the dropped code separated.
    if (code > 0x10FFFF) {
      valid = false;
      continue;
    }
    if (destination) {
      if (room == 0) break;
      if (code > 0xFFFF) {
        if (room < 2) break;
        destination[out++] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
        destination[out++] = static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        room -= 2;
      } else {
        // A high surrogate encoded on its own (the decoder is lenient about
        // those) may pair with a unit after it: it needs room for two, so a
        // cut never falls between the halves.
        if (code >= 0xD800 && code <= 0xDBFF && room < 2) break;
        destination[out++] = static_cast<wchar_t>(code);
        room -= 1;
      }
    }
  }
  if (destination && capacity) destination[out] = 0;
  return valid;
}

bool IsPlainAscii(const char* raw) {
  for (const auto* p = reinterpret_cast<const unsigned char*>(raw); *p; ++p)
    if (*p < 32 || *p >= 128) return false;
  return true;
}

bool NeedsOemConversion(int host, int version) {
  bool windowsTool = host == 3 || host == 10 || host == 11;
  return !(windowsTool && version >= 21 && version <= 27);
}
