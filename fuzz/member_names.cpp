// Fuzz target for the decoding of member names: any bytes as a raw name, read
// as UTF-8 and through the code-page tables, into buffers of exactly the
// capacity they are given, so a write past it is caught. Beyond that: the
// result is terminated within its capacity, a smaller buffer gets a prefix
// of what a larger one gets and never half a surrogate pair, and well-formed
// UTF-8 decodes to what an independent strict decoder makes of it.
//
// Input: 1 byte of capacity, 1 byte of switches, then the raw name (cut at
// its first zero, as a name read from a header is).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/zip/member_names.h"
#include "platform/code_pages.h"

namespace {

// Well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF) into
// UTF-16 units; false for anything else.
bool StrictUtf8(const unsigned char* s, std::vector<char16_t>* out) {
  while (*s != 0) {
    const unsigned b = *s++;
    unsigned code = 0;
    int more = 0;
    unsigned least = 0;
    if (b < 0x80) {
      code = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      code = b & 0x1F, more = 1, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      code = b & 0x0F, more = 2, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      code = b & 0x07, more = 3, least = 0x10000;
    } else {
      return false;
    }
    for (int i = 0; i < more; ++i, ++s) {
      if ((*s & 0xC0) != 0x80) return false;
      code = code << 6 | (*s & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code > 0xFFFF) {
      out->push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(code));
    }
  }
  return true;
}

// Decodes into exactly capacity units; the units before the terminator.
std::vector<char16_t> Decode(const char* raw, size_t capacity, bool* valid) {
  auto* out = static_cast<wchar_t*>(std::malloc(capacity * sizeof(wchar_t)));
  *valid = DecodeUtf8(raw, out, capacity);
  std::vector<char16_t> units;
  size_t n = 0;
  while (n < capacity && out[n] != 0) units.push_back(static_cast<char16_t>(out[n++]));
  if (n == capacity) std::abort();  // not terminated within its capacity
  PrecomposeText(out, capacity);
  std::free(out);
  return units;
}

bool IsPrefix(const std::vector<char16_t>& a, const std::vector<char16_t>& b) {
  return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t capacity = 1 + data[0];
  const uint8_t switches = data[1];
  // The raw name in a buffer of its own size, zero included.
  const size_t rawLength = size - 2;
  auto* raw = static_cast<char*>(std::malloc(rawLength + 1));
  std::memcpy(raw, data + 2, rawLength);
  raw[rawLength] = 0;
  const size_t nameBytes = std::strlen(raw);

  // UTF-8. With room for every unit, the validity is that of the check alone.
  const bool checkOnly = DecodeUtf8(raw, nullptr, 0);
  bool validFull = false;
  const std::vector<char16_t> full = Decode(raw, nameBytes + 1, &validFull);
  if (validFull != checkOnly || full.size() > nameBytes) std::abort();
  bool validCut = false;
  const std::vector<char16_t> cut = Decode(raw, capacity, &validCut);
  if (!IsPrefix(cut, full)) std::abort();
  if (!cut.empty() && cut.back() >= 0xD800 && cut.back() <= 0xDBFF && cut.size() < full.size() &&
      full[cut.size()] >= 0xDC00 && full[cut.size()] <= 0xDFFF) {
    std::abort();  // a surrogate pair split by the cut
  }
  std::vector<char16_t> strict;
  if (StrictUtf8(reinterpret_cast<const unsigned char*>(raw), &strict)) {
    if (!checkOnly || strict != full) std::abort();
  }
  const int host = switches & 0x0F;
  if (LooksLikeUtf8(raw, host) != (host == 3 && !IsPlainAscii(raw) && checkOnly)) std::abort();

  // The code-page tables: one unit per byte, cut to the capacity, and a byte
  // above ASCII never turns into one of the characters a path gives meaning.
  const bool oem = (switches & 0x10) != 0;
  auto* wide = static_cast<wchar_t*>(std::malloc(capacity * sizeof(wchar_t)));
  NarrowNameToWide(raw, oem, wide, capacity);
  const size_t expected = nameBytes < capacity - 1 ? nameBytes : capacity - 1;
  for (size_t i = 0; i < expected; ++i) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    const auto unit = static_cast<char16_t>(wide[i]);
    if (byte < 0x80 ? unit != byte : unit < 0x80) std::abort();
  }
  if (wide[expected] != 0) std::abort();
  PrecomposeText(wide, capacity);
  std::free(wide);

  // Capacity 0 writes nothing.
  wchar_t untouched[1] = {L'#'};
  NarrowNameToWide(raw, oem, untouched, 0);
  DecodeUtf8(raw, untouched, 0);
  if (untouched[0] != L'#') std::abort();

  std::free(raw);
  return 0;
}
