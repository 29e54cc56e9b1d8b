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

// The search of a whole file, window by window, as the loader does it: each
// window is read whole (windowBytes of them, at least 64), tested with
// FindBlockMarker, and the next one starts kMarkerWindowOverlap bytes before
// its end, so that a marker lying across two windows is seen whole in the
// second: a UTF-16 marker is tested only where 32 bytes of the window are
// left. At most kMarkerWindowCount windows are read. read(source, position,
// buffer, size) fills buffer from position and returns the bytes read (0 or
// less at the end of the file or on failure). Returns the marker's offset in
// the file, with *utf16 set for the UTF-16 form, or -1 when there is none
// before the end, the stop signature or the last window.
using BlockFileReader = int (*)(void* source, int64_t position, uint8_t* buffer, size_t size);
constexpr size_t kMarkerWindowBytes = 8192;
constexpr size_t kMarkerWindowOverlap = 32;
constexpr int kMarkerWindowCount = 128;
int64_t FindBlockMarkerInFile(BlockFileReader read, void* source, bool* utf16,
                              size_t windowBytes = kMarkerWindowBytes);

// Escape processing in place up to length or the first zero: \" \\ \n \r \t
// are replaced, every CR or LF becomes a form feed (12). Returns the new
// length; the text is terminated there.
size_t UnescapeBlock(wchar_t* text, size_t length);

// Looks for the line "<key>=\"replacement\"" (key: 8 characters, exact case).
// On a find writes the replacement into out (cut to size - 1, then cut at its
// last double quote) and returns true.
bool FindBlockEntry(const wchar_t* block, size_t length, const wchar_t* key, wchar_t* out,
                    size_t size);

// Whether a translation takes the same arguments as the text it replaces:
// the conversions (each '%' with its '*' widths, length letters and
// conversion letter; "%%" is none) must be the same, in the same order.
// Flags, digits and precisions may differ. A translation that would read
// another argument than the program passes is not to be used.
bool SameConversions(const wchar_t* original, const wchar_t* translation);

// A dialog's scale entry "x*y" (percent of the designed size). Each number is
// cut to kMinDialogScale..kMaxDialogScale; an entry without '*' or without a
// digit on either side means 100 * 100. Returns whether the result differs
// from 100 * 100.
inline constexpr int kMinDialogScale = 50;
inline constexpr int kMaxDialogScale = 300;
bool ParseDialogScale(const wchar_t* entry, int* xPercent, int* yPercent);

// The code page of an 8-bit block: a line "CodePage=<number>" (name in any
// case) before the first entry gives it; otherwise 1252, the code page the
// block's keys are computed in. Only the first n bytes are read.
inline constexpr unsigned kBlockDefaultCodePage = 1252;
unsigned BlockCodePage(const uint8_t* bytes, size_t n);
