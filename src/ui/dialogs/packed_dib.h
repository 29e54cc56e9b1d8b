// A device-independent bitmap kept compressed in the program's resources: a
// zlib stream (RFC 1950: two header bytes, raw Deflate, Adler-32 of the
// output) of the bitmap's BITMAPINFOHEADER, colour table and pixel rows, as
// they would follow the file header of a .bmp file. The logo takes a quarter
// of its plain size this way, and the stub already carries the decoder.
//
// Portable: no Windows header, so the checks run under the native
// sanitizers. The Windows side (packed_bitmap.h) turns the result into a
// GDI bitmap.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Limits on what UnpackDib accepts. The stub holds one 93 x 302 logo; the
// limits only keep a damaged header from asking for a huge buffer.
constexpr int32_t kMaxDibSide = 4096;
constexpr size_t kMaxDibBytes = size_t{4} << 20;
constexpr size_t kDibHeaderBytes = 40;  // BITMAPINFOHEADER

struct UnpackedDib {
  std::unique_ptr<unsigned char[]> bytes;  // header, colour table, rows
  size_t size = 0;                         // of all of them
  size_t bitsOffset = 0;                   // where the rows start
  int32_t width = 0;
  int32_t height = 0;  // rows are stored bottom-up
};

// Inflates `packed` into `dib`. True only when all of these hold:
//   - the zlib header names Deflate with no preset dictionary;
//   - the stream decodes without error and its Adler-32 matches;
//   - the header is a 40-byte BITMAPINFOHEADER of one plane, 1 to kMaxDibSide
//     pixels each way (bottom-up), uncompressed (BI_RGB), 1, 4, 8, 24 or 32
//     bits per pixel, with a colour table of at most 2^bits entries (none
//     above 8 bits), and a stated image size of 0 or the true one;
//   - the output is exactly header, colour table and rows, nothing more.
// Otherwise false with `dib` empty. Memory short counts as false.
bool UnpackDib(const unsigned char* packed, size_t packedSize, UnpackedDib& dib);
