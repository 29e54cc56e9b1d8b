// Inflates a packed bitmap with the archive decoder and checks that what
// comes out is one whole, self-consistent bitmap before anyone draws it: a
// damaged resource must give no logo, never a read past a buffer in GDI.
#include "ui/dialogs/packed_dib.h"

#include <cstring>
#include <new>

#include "formats/inflate/inflate.h"

namespace {

constexpr uint32_t kAdlerBase = 65521;
constexpr size_t kZlibHeaderBytes = 2;
constexpr size_t kAdlerBytes = 4;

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

// The decoder's input (the Deflate part of the stream) and output (the
// bitmap buffer, sized from the header in the first piece of output).
class DibIo {
 public:
  DibIo(const unsigned char* data, size_t size, UnpackedDib& dib) : next_(data), end_(data + size), dib_(dib) {}

  int NextByte() { return next_ < end_ ? *next_++ : -1; }

  // The first call brings the header whole: it is either a full 64 KiB
  // window or, for a smaller bitmap, all of the output.
  void FlushOutput(const unsigned char* bytes, unsigned count) {
    if (failed_) return;
    if (!dib_.bytes) {
      if (count < kDibHeaderBytes || !ReadLayout(bytes, dib_)) {
        failed_ = true;
        return;
      }
      dib_.bytes.reset(new (std::nothrow) unsigned char[dib_.size]);
      if (!dib_.bytes) {
        failed_ = true;
        return;
      }
    }
    if (count > dib_.size - produced_) {  // more output than the header allows
      failed_ = true;
      return;
    }
    std::memcpy(dib_.bytes.get() + produced_, bytes, count);
    produced_ += count;
    for (unsigned i = 0; i < count; ++i) {
      adlerLow_ = (adlerLow_ + bytes[i]) % kAdlerBase;
      adlerHigh_ = (adlerHigh_ + adlerLow_) % kAdlerBase;
    }
  }

  // A failure seen in the output ends decoding after the current block.
  bool IsStopRequested() const { return failed_; }
  void ShowProgress() {}

  bool Complete(uint32_t adler) const {
    return !failed_ && dib_.bytes && produced_ == dib_.size && (adlerHigh_ << 16 | adlerLow_) == adler;
  }

 private:
  const unsigned char* next_;
  const unsigned char* end_;
  UnpackedDib& dib_;
  size_t produced_ = 0;
  uint32_t adlerLow_ = 1;
  uint32_t adlerHigh_ = 0;
  bool failed_ = false;
};

bool IsZlibHeader(const unsigned char* p) {
  const unsigned method = p[0] & 0x0Fu;   // 8: Deflate
  const unsigned windowLog = p[0] >> 4;   // window of 2^(8 + windowLog) bytes
  const bool presetDictionary = (p[1] & 0x20u) != 0;
  return method == 8 && windowLog <= 7 && !presetDictionary && (p[0] * 256u + p[1]) % 31 == 0;
}

}  // namespace

bool UnpackDib(const unsigned char* packed, size_t packedSize, UnpackedDib& dib) {
  dib = UnpackedDib{};
  if (packed == nullptr || packedSize < kZlibHeaderBytes + kAdlerBytes || !IsZlibHeader(packed)) return false;
  // The checksum closes the stream; the decoder is given only what lies
  // before it, so its look-ahead reads the end of input there.
  const unsigned char* trailer = packed + packedSize - kAdlerBytes;
  const uint32_t adler = uint32_t{trailer[0]} << 24 | uint32_t{trailer[1]} << 16 | uint32_t{trailer[2]} << 8 | trailer[3];

  std::unique_ptr<Inflater> inflater(new (std::nothrow) Inflater());
  if (!inflater) return false;
  DibIo io(packed + kZlibHeaderBytes, packedSize - kZlibHeaderBytes - kAdlerBytes, dib);
  // The plain decoder: a few kilobytes once at start-up need no fast path,
  // and it is the smaller of the two in the program.
  const InflateResult result = InflatePlain(*inflater, io, false);
  ReleaseFixedTables(*inflater);
  if (result != kInflateOk || !io.Complete(adler)) {
    dib = UnpackedDib{};
    return false;
  }
  return true;
}
