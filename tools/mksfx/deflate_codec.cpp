// Deflate through the library the build has. Each member is compressed whole
// in memory: the sizes and the CRC then go into the local header before the
// data, so no data descriptor is needed and every reader is served.
#include "mksfx/deflate_codec.h"

#include <zlib.h>

#include <memory>

#if OSTREL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace mksfx {
namespace {

Bytes ZlibDeflate(const unsigned char* data, size_t size, int level) {
  z_stream z{};
  // Window 15 bits negative: raw Deflate, no zlib wrapper; memory level 9
  // gives slightly better matches than the default 8 at no cost to readers.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw ToolError("zlib could not start a compression");
  Bytes out(deflateBound(&z, static_cast<uLong>(size)) + 16);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw ToolError("zlib could not compress a member");
  return out;
}

#if OSTREL_HAVE_LIBDEFLATE
struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

Bytes LibdeflateDeflate(const unsigned char* data, size_t size, int level) {
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(level >= 9 ? 12 : level));
  if (!compressor) throw ToolError("libdeflate could not start a compression");
  Bytes out(libdeflate_deflate_compress_bound(compressor.get(), size));
  const size_t n = libdeflate_deflate_compress(compressor.get(), data, size, out.data(), out.size());
  if (n == 0) throw ToolError("libdeflate could not compress a member");
  out.resize(n);
  return out;
}
#endif

}  // namespace

Deflater DefaultDeflater() {
#if OSTREL_HAVE_LIBDEFLATE
  return Deflater::Libdeflate;
#else
  return Deflater::Zlib;
#endif
}

bool HasDeflater(Deflater deflater) {
#if OSTREL_HAVE_LIBDEFLATE
  (void)deflater;
  return true;
#else
  return deflater == Deflater::Zlib;
#endif
}

const char* DeflaterName(Deflater deflater) { return deflater == Deflater::Zlib ? "zlib" : "libdeflate"; }

Bytes DeflateRaw(const unsigned char* data, size_t size, int level, Deflater deflater) {
  // zlib counts sizes in 32 bits; members that large are refused before this.
#if OSTREL_HAVE_LIBDEFLATE
  if (deflater == Deflater::Libdeflate) return LibdeflateDeflate(data, size, level);
#endif
  (void)deflater;
  return ZlibDeflate(data, size, level);
}

uint32_t Crc32(const unsigned char* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib's length is 32 bits: feed large buffers in pieces.
  while (size > 0) {
    const uInt piece = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = crc32(crc, data, piece);
    data += piece;
    size -= piece;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace mksfx
