// Parsing of the message block: a plain text section in the module file,
// opened by a marker, whose lines map the CRC-32 of a text to its replacement.
#include "formats/texts/message_block.h"

#include <cstdlib>
#include <cstring>

#include "platform/wide_text.h"

namespace {

constexpr char kMarkerTail[] = "*messages**";  // after the two leading asterisks
constexpr size_t kMarkerTailLength = 11;
constexpr wchar_t kFormFeed = 12;

bool Is8BitMarker(const uint8_t* p) {
  return p[0] == '*' && p[1] == '*' && std::memcmp(p + 2, kMarkerTail, kMarkerTailLength) == 0;
}

bool IsStopSignature(const uint8_t* p) {
  for (size_t i = 0; i < sizeof(kStopSignatureComplement); i++) {
    if (static_cast<uint8_t>(~p[i]) != kStopSignatureComplement[i]) return false;
  }
  return true;
}

uint16_t Unit(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool IsUtf16Marker(const uint8_t* p) {
  if (Unit(p) != '*' || Unit(p + 2) != '*') return false;
  for (size_t i = 0; i < kMarkerTailLength; i++) {
    if (Unit(p + 4 + 2 * i) != static_cast<uint8_t>(kMarkerTail[i])) return false;
  }
  return true;
}

}  // namespace

MarkerSearch FindBlockMarker(const uint8_t* window, size_t n, size_t* offset) {
  if (n < 16) return MarkerSearch::NotFound;
  for (size_t p = 0; p <= n - 16; p++) {
    if (Is8BitMarker(window + p)) {
      *offset = p;
      return MarkerSearch::Found8Bit;
    }
    if (n >= 32 && p <= n - 32 && IsUtf16Marker(window + p)) {
      *offset = p;
      return MarkerSearch::FoundUtf16;
    }
    if (IsStopSignature(window + p)) {
      return MarkerSearch::Stop;
    }
  }
  return MarkerSearch::NotFound;
}

int64_t FindBlockMarkerInFile(BlockFileReader read, void* source, bool* utf16, size_t windowBytes) {
  if (windowBytes < 2 * kMarkerWindowOverlap) return -1;
  auto* window = static_cast<uint8_t*>(std::malloc(windowBytes));
  if (window == nullptr) return -1;
  int64_t found = -1;
  int64_t position = 0;
  for (int w = 0; w < kMarkerWindowCount; w++) {
    const int n = read(source, position, window, windowBytes);
    if (n <= 0) break;
    const size_t got = static_cast<size_t>(n) < windowBytes ? static_cast<size_t>(n) : windowBytes;
    size_t offset = 0;
    const MarkerSearch result = FindBlockMarker(window, got, &offset);
    if (result == MarkerSearch::Found8Bit || result == MarkerSearch::FoundUtf16) {
      *utf16 = result == MarkerSearch::FoundUtf16;
      found = position + static_cast<int64_t>(offset);
      break;
    }
    // A short window was the end of the file.
    if (result == MarkerSearch::Stop || got < windowBytes) break;
    // The longest test, that of the UTF-16 marker, needs 32 bytes of the
    // window: the offsets with fewer left are tested again in the next one.
    position += static_cast<int64_t>(got - kMarkerWindowOverlap);
  }
  std::free(window);
  return found;
}

size_t UnescapeBlock(wchar_t* text, size_t length) {
  size_t in = 0;
  size_t out = 0;
  while (in < length && text[in] != 0) {
    wchar_t c = text[in++];
    if (c == '\\' && in < length) {
      wchar_t next = text[in];
      wchar_t replacement = 0;
      switch (next) {
        case '"': replacement = '"'; break;
        case '\\': replacement = '\\'; break;
        case 'n': replacement = 10; break;
        case 'r': replacement = 13; break;
        case 't': replacement = 9; break;
        default: break;
      }
      if (replacement != 0) {
        text[out++] = replacement;
        in++;
        continue;
      }
    } else if (c == '\r' || c == '\n') {
      c = kFormFeed;
    }
    text[out++] = c;
  }
  text[out] = 0;
  return out;
}

bool FindBlockEntry(const wchar_t* block, size_t length, const wchar_t* key, wchar_t* out,
                    size_t size) {
  if (block == nullptr || size == 0) return false;
  const wchar_t* end = block + length;
  const wchar_t* line = block;
  while (line < end) {
    if (end - line >= 10 && CompareChars(line, key, 8) == 0 && line[8] == '=' && line[9] == '"') {
      const wchar_t* start = line + 10;
      const wchar_t* lineEnd = start;
      while (lineEnd < end && *lineEnd != kFormFeed) lineEnd++;
      // The last line has no end mark of its own; its replacement is capped.
      size_t count = lineEnd < end ? static_cast<size_t>(lineEnd - start)
                                   : (static_cast<size_t>(end - start) < 255 ? end - start : 255);
      if (count > size - 1) count = size - 1;
      CopyChars(out, start, count);
      out[count] = 0;
      wchar_t* lastQuote = FindLastChar(out, L'"');
      if (lastQuote != nullptr) *lastQuote = 0;
      return true;
    }
    while (line < end && *line != kFormFeed) line++;
    while (line < end && *line == kFormFeed) line++;
  }
  return false;
}

namespace {

bool IsDigit(wchar_t c) { return c >= '0' && c <= '9'; }

// Moves past one conversion (text points after its '%') and writes its
// signature, the characters that decide which argument it reads: '*' widths,
// length letters and the conversion letter. Returns where the text goes on.
const wchar_t* ReadConversion(const wchar_t* text, wchar_t* signature, size_t size, size_t* length) {
  *length = 0;
  auto keep = [&](wchar_t c) {
    if (*length < size) signature[(*length)++] = c;
  };
  while (*text == '-' || *text == '+' || *text == ' ' || *text == '#' || *text == '0' || *text == '\'' ||
         IsDigit(*text) || *text == '.' || *text == '*' || *text == '$') {
    if (*text == '*' || *text == '$') keep(*text);
    ++text;
  }
  while (*text == 'h' || *text == 'l' || *text == 'L' || *text == 'I' || *text == 'w' || *text == 'z' ||
         *text == 'j' || *text == 't' || *text == 'q' || IsDigit(*text)) {
    keep(*text);
    ++text;
  }
  keep(*text);  // the conversion letter; 0 for a '%' at the very end
  return *text != 0 ? text + 1 : text;
}

// The next conversion's signature, or false when there is none.
bool NextConversion(const wchar_t** text, wchar_t* signature, size_t size, size_t* length) {
  const wchar_t* p = *text;
  for (;;) {
    p = FindChar(p, L'%');
    if (p == nullptr) return false;
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    *text = ReadConversion(p + 1, signature, size, length);
    return true;
  }
}

// Digits into a value that stops growing past limit.
int ReadCapped(const wchar_t* text, int limit, bool* any) {
  int value = 0;
  *any = false;
  while (*text == ' ') ++text;
  for (; IsDigit(*text); ++text) {
    *any = true;
    if (value <= limit) value = value * 10 + (*text - '0');
  }
  return value;
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

bool SameConversions(const wchar_t* original, const wchar_t* translation) {
  constexpr size_t kSignatureChars = 16;
  wchar_t a[kSignatureChars];
  wchar_t b[kSignatureChars];
  for (;;) {
    size_t lengthA = 0;
    size_t lengthB = 0;
    const bool moreA = NextConversion(&original, a, kSignatureChars, &lengthA);
    const bool moreB = NextConversion(&translation, b, kSignatureChars, &lengthB);
    if (moreA != moreB) return false;
    if (!moreA) return true;
    if (lengthA != lengthB || CompareChars(a, b, lengthA) != 0) return false;
  }
}

bool ParseDialogScale(const wchar_t* entry, int* xPercent, int* yPercent) {
  *xPercent = *yPercent = 100;
  const wchar_t* star = FindChar(entry, L'*');
  if (star == nullptr) return false;
  bool anyX = false;
  bool anyY = false;
  const int x = ReadCapped(entry, kMaxDialogScale, &anyX);
  const int y = ReadCapped(star + 1, kMaxDialogScale, &anyY);
  if (!anyX || !anyY) return false;
  *xPercent = Clamp(x, kMinDialogScale, kMaxDialogScale);
  *yPercent = Clamp(y, kMinDialogScale, kMaxDialogScale);
  return *xPercent != 100 || *yPercent != 100;
}

unsigned BlockCodePage(const uint8_t* bytes, size_t n) {
  static constexpr char kName[] = "codepage=";
  constexpr size_t kNameLength = sizeof(kName) - 1;
  size_t line = 0;
  while (line < n) {
    size_t end = line;
    while (end < n && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    // The first entry ends the search: the setting belongs before them.
    if (end - line >= 10 && bytes[line + 8] == '=' && bytes[line + 9] == '"') break;
    if (end - line > kNameLength) {
      bool match = true;
      for (size_t i = 0; i < kNameLength && match; ++i) {
        uint8_t c = bytes[line + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
        match = c == static_cast<uint8_t>(kName[i]);
      }
      if (match) {
        unsigned value = 0;
        size_t i = line + kNameLength;
        for (; i < end && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
          if (value > 65535) return kBlockDefaultCodePage;  // no code page is that large
          value = value * 10 + (bytes[i] - '0');
        }
        return value != 0 && value <= 65535 ? value : kBlockDefaultCodePage;
      }
    }
    line = end + 1;
  }
  return kBlockDefaultCodePage;
}
