// Fuzz target for the message block: any bytes as the module file, searched
// for the block's marker window by window as the loader does, the block read
// and unescaped, and looked up with keys taken from its own lines (so that
// lookups hit) into a reply buffer of exactly the size given. The windowed
// search must find what one search over the whole file finds, the marker
// found must be the first marker or stop signature in the file, unescaping
// never grows the text, and a reply is terminated within its size and is the
// text of the entry's line. The checks a translation passes (its
// conversions against the original's, a dialog's scale, the code page of an
// 8-bit block) take the same bytes: a text always takes its own arguments,
// scales stay within their limits, a code page is 1..65535.
//
// Input: 1 byte of window size, 1 byte of reply size, 1 byte of switches,
// then the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/texts/message_block.h"
#include "platform/wide_text.h"

namespace {

constexpr wchar_t kFormFeed = 12;

struct File {
  const uint8_t* bytes;
  size_t size;
};

int ReadFile(void* source, int64_t position, uint8_t* buffer, size_t size) {
  const File& file = *static_cast<const File*>(source);
  if (position < 0 || static_cast<size_t>(position) >= file.size) return 0;
  size_t n = file.size - static_cast<size_t>(position);
  if (n > size) n = size;
  std::memcpy(buffer, file.bytes + position, n);
  return static_cast<int>(n);
}

// What the search recognises of the marker, built at run time so that no
// program file holds it.
std::string Marker() { return std::string(3, '*') + "messages" + std::string(2, '*'); }

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string(1, c) + std::string(1, '\0');
  return out;
}

std::string StopSignature() {
  std::string stop;
  for (uint8_t b : kStopSignatureComplement) stop.push_back(static_cast<char>(~b));
  return stop;
}

bool At(const uint8_t* bytes, size_t n, size_t p, const std::string& what) {
  return p + what.size() <= n && std::memcmp(bytes + p, what.data(), what.size()) == 0;
}

// Every line start of the block: its start and each place after a run of form feeds.
std::vector<size_t> LineStarts(const wchar_t* block, size_t length) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < length; ++i) {
    if (i == 0 || (block[i] != kFormFeed && block[i - 1] == kFormFeed)) starts.push_back(i);
  }
  return starts;
}

void CheckLookup(const wchar_t* block, size_t length, const wchar_t* key, size_t size) {
  auto* out = static_cast<wchar_t*>(std::malloc(size * sizeof(wchar_t)));
  const bool found = FindBlockEntry(block, length, key, out, size);

  // The first line that opens with the key, '=' and a quote.
  const wchar_t* line = nullptr;
  for (size_t start : LineStarts(block, length)) {
    if (length - start >= 10 && CompareChars(block + start, key, 8) == 0 &&
        block[start + 8] == L'=' && block[start + 9] == L'"') {
      line = block + start;
      break;
    }
  }
  if (found != (line != nullptr)) std::abort();
  if (found) {
    size_t n = 0;
    while (n < size && out[n] != 0) ++n;
    if (n == size) std::abort();  // not terminated within its size
    const wchar_t* text = line + 10;
    const wchar_t* end = block + length;
    size_t available = 0;
    while (text + available < end && text[available] != kFormFeed) ++available;
    const bool lastLine = text + available == end;
    if (n > available || (lastLine && n > 255)) std::abort();
    if (CompareChars(out, text, n) != 0) std::abort();
  }
  std::free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t windowBytes = 64 + data[0];
  const size_t replySize = 1 + data[1];
  const uint8_t switches = data[2];
  const size_t n = size - 3;
  auto* bytes = static_cast<uint8_t*>(std::malloc(n == 0 ? 1 : n));
  std::memcpy(bytes, data + 3, n);

  // One search over the whole file: the first marker, not behind a stop.
  size_t offset = 0;
  const MarkerSearch whole = FindBlockMarker(bytes, n, &offset);
  const std::string marker = Marker();
  const std::string wideMarker = Utf16(marker);
  const std::string stop = StopSignature();
  size_t first = n;
  MarkerSearch expected = MarkerSearch::NotFound;
  for (size_t p = 0; n >= 16 && p <= n - 16 && expected == MarkerSearch::NotFound; ++p) {
    if (At(bytes, n, p, marker)) expected = MarkerSearch::Found8Bit;
    else if (n >= 32 && p <= n - 32 && At(bytes, n, p, wideMarker)) expected = MarkerSearch::FoundUtf16;
    else if (At(bytes, n, p, stop)) expected = MarkerSearch::Stop;
    first = p;
  }
  if (whole != expected) std::abort();
  if ((whole == MarkerSearch::Found8Bit || whole == MarkerSearch::FoundUtf16) && offset != first) std::abort();

  // Window by window: the same as one search over what the windows reach.
  File file{bytes, n};
  const size_t reach = (kMarkerWindowCount - 1) * (windowBytes - kMarkerWindowOverlap) + windowBytes;
  const size_t reached = n < reach ? n : reach;
  size_t reachedOffset = 0;
  const MarkerSearch inReach = FindBlockMarker(bytes, reached, &reachedOffset);
  bool utf16 = false;
  const int64_t at = FindBlockMarkerInFile(ReadFile, &file, &utf16, windowBytes);
  if (inReach == MarkerSearch::Found8Bit || inReach == MarkerSearch::FoundUtf16) {
    if (at != static_cast<int64_t>(reachedOffset) || utf16 != (inReach == MarkerSearch::FoundUtf16)) {
      std::abort();
    }
  } else if (at != -1) {
    std::abort();
  }

  // The block as the loader reads it: from the marker on, bytes widened one
  // by one or taken as UTF-16 units, terminated, then unescaped.
  const size_t from = at >= 0 ? static_cast<size_t>(at) : 0;
  const bool asUtf16 = at >= 0 ? utf16 : (switches & 1) != 0;
  const size_t length = asUtf16 ? (n - from) / 2 : n - from;
  auto* block = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
  for (size_t i = 0; i < length; ++i) {
    block[i] = asUtf16 ? static_cast<wchar_t>(bytes[from + 2 * i] | (bytes[from + 2 * i + 1] << 8))
                       : static_cast<wchar_t>(bytes[from + i]);
  }
  block[length] = 0;
  const size_t unescaped = UnescapeBlock(block, length);
  if (unescaped > length || block[unescaped] != 0) std::abort();
  for (size_t i = 0; i < unescaped; ++i) {
    if (block[i] == 0) std::abort();
  }

  // Lookups with the keys of the first lines, and one that is never there.
  const std::vector<size_t> starts = LineStarts(block, unescaped);
  for (size_t i = 0; i < starts.size() && i < 8; ++i) {
    if (unescaped - starts[i] < 8) continue;
    wchar_t key[9];
    CopyChars(key, block + starts[i], 8);
    key[8] = 0;
    CheckLookup(block, unescaped, key, replySize);
  }
  CheckLookup(block, unescaped, L"\x1\x2\x3\x4\x5\x6\x7\x8", replySize);
  if (FindBlockEntry(nullptr, 0, L"00000000", block, 1)) std::abort();

  // The block's text as an original and as its own translation; the first
  // line as a scale entry.
  if (!SameConversions(block, block)) std::abort();
  const size_t half = unescaped / 2;
  const wchar_t saved = block[half];
  block[half] = 0;
  SameConversions(block, block + half + (half < unescaped ? 1 : 0));
  int x = 0;
  int y = 0;
  const bool scaled = ParseDialogScale(block, &x, &y);
  if (x < kMinDialogScale || x > kMaxDialogScale || y < kMinDialogScale || y > kMaxDialogScale) std::abort();
  if (scaled != (x != 100 || y != 100)) std::abort();
  block[half] = saved;
  const unsigned codePage = BlockCodePage(bytes + from, n - from);
  if (codePage == 0 || codePage > 65535) std::abort();

  std::free(block);
  std::free(bytes);
  return 0;
}
