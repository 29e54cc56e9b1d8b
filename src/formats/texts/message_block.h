// The message block's text format, without any system service: finding the
// marker in a window of file bytes, turning escapes and line ends into the
// stored form, and finding the replacement for a key.
#pragma once
#include <cstddef>
#include <cstdint>

enum class MarkerSearch { NotFound, Found8Bit, FoundUtf16, Stop };

// The signature that opens an archive of another format (37 7A BC AF 27 1C):
// meeting it ends the search, since a block is never stored behind such data.
// It is kept complemented, so that the program's own file never holds it.
inline constexpr uint8_t kStopSignatureComplement[6] = {0xC8, 0x85, 0x43, 0x50, 0xD8, 0xE3};

// Tests every offset p from 0 to n - 16 of one window; on a find, *offset is p.
MarkerSearch FindBlockMarker(const uint8_t* window, size_t n, size_t* offset);

// Escape processing in place up to length or the first zero: \" \\ \n \r \t
// are replaced, every CR or LF becomes a form feed (12). Returns the new
// length; the text is terminated there.
size_t UnescapeBlock(wchar_t* text, size_t length);

// Looks for the line "<key>=\"replacement\"" (key: 8 characters, exact case).
// On a find writes the replacement into out (cut to size - 1, then cut at its
// last double quote) and returns true.
bool FindBlockEntry(const wchar_t* block, size_t length, const wchar_t* key, wchar_t* out,
                    size_t size);
