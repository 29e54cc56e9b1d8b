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
