// Inflates a packed bitmap with the archive decoder and checks that what
// comes out is one whole, self-consistent bitmap before anyone draws it: a
// damaged resource must give no logo, never a read past a buffer in GDI.
#include "ui/dialogs/packed_dib.h"

#include <utility>

#include "formats/inflate/zlib_stream.h"

namespace {

uint32_t Little32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t Little16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The layout a header describes: the bytes of its colour table and of all
// its rows. False when the header breaks any rule UnpackDib lists.
bool ReadLayout(const unsigned char* header, UnpackedDib& dib) {
  const uint32_t headerSize = Little32(header);
  const int32_t width = static_cast<int32_t>(Little32(header + 4));
  const int32_t height = static_cast<int32_t>(Little32(header + 8));
  const uint16_t planes = Little16(header + 12);
  const uint16_t bitCount = Little16(header + 14);
  const uint32_t compression = Little32(header + 16);
  const uint32_t imageSize = Little32(header + 20);
  const uint32_t coloursUsed = Little32(header + 32);
  if (headerSize != kDibHeaderBytes || planes != 1 || compression != 0) return false;
  if (width < 1 || width > kMaxDibSide || height < 1 || height > kMaxDibSide) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return false;
  // Below 9 bits a 0 means the full table; above, a table only serves
  // palette devices and GDI would skip it, so it is refused rather than
  // trusted to be skipped the same way everywhere.
  const uint32_t maxColours = bitCount <= 8 ? uint32_t{1} << bitCount : 0;
  const uint32_t colours = coloursUsed == 0 ? maxColours : coloursUsed;
  if (colours > maxColours) return false;
  // Rows are padded to whole 32-bit words. Within the side limits none of
  // this can overflow 64 bits.
  const uint64_t rowBytes = (uint64_t(width) * bitCount + 31) / 32 * 4;
  const uint64_t bitsBytes = rowBytes * uint64_t(height);
  if (imageSize != 0 && imageSize != bitsBytes) return false;
  const uint64_t total = kDibHeaderBytes + uint64_t{colours} * 4 + bitsBytes;
  if (total > kMaxDibBytes) return false;
  dib.size = static_cast<size_t>(total);
  dib.bitsOffset = kDibHeaderBytes + size_t{colours} * 4;
  dib.width = width;
  dib.height = height;
  return true;
}

}  // namespace

bool UnpackDib(const unsigned char* packed, size_t packedSize, UnpackedDib& dib) {
  dib = UnpackedDib{};
  InflatedBytes plain;
  // The byte limit holds the buffer down before any header is read; the
  // header must then describe exactly the bytes that came out.
  if (!InflateZlib(packed, packedSize, kMaxDibBytes, plain) || plain.size < kDibHeaderBytes ||
      !ReadLayout(plain.bytes.get(), dib) || dib.size != plain.size) {
    dib = UnpackedDib{};
    return false;
  }
  dib.bytes = std::move(plain.bytes);
  return true;
}
