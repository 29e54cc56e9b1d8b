// Deflate through the two libraries. A member compressed whole gets its
// sizes and CRC into the local header before its data, so no data
// descriptor is needed and every reader is served; a member compressed in
// pieces is written once its sizes are known (mksfx/zip_writer.cpp).
#include "mksfx/deflate_codec.h"

#include <libdeflate.h>
#include <zlib.h>

namespace mksfx {
namespace {

// Window 15 bits negative: raw Deflate, no zlib wrapper; memory level 9
// gives slightly better matches than the default 8 at no cost to readers.
void StartZlib(z_stream& z, int level) {
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw ToolError("zlib could not start a compression");
}

Bytes ZlibDeflate(const unsigned char* data, size_t size, int level) {
  Bytes out;
  StreamDeflater stream(level, [&out](const unsigned char* piece, size_t n) { out.insert(out.end(), piece, piece + n); });
  stream.Feed(data, size);
  stream.Finish();
  return out;
}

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

// zlib's counts are 32 bits: larger buffers go in pieces of this size.
constexpr size_t kZlibPiece = size_t{1} << 30;

}  // namespace

struct StreamDeflater::State {
  z_stream z{};
  unsigned char buffer[65536];
  bool started = false;
  ~State() {
    if (started) deflateEnd(&z);
  }
};

StreamDeflater::StreamDeflater(int level, Output output) : state_(new State), output_(std::move(output)) {
  StartZlib(state_->z, level);
  state_->started = true;
}

StreamDeflater::~StreamDeflater() = default;

void StreamDeflater::Run(int flush) {
  z_stream& z = state_->z;
  for (;;) {
    z.next_out = state_->buffer;
    z.avail_out = sizeof state_->buffer;
    const int result = deflate(&z, flush);
    if (result == Z_STREAM_ERROR) throw ToolError("zlib could not compress a member");
    const size_t made = sizeof state_->buffer - z.avail_out;
    if (made > 0) output_(state_->buffer, made);
    // Done with this input once zlib leaves room in its output; at the end,
    // once it says the stream is complete.
    if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_out != 0) return;
  }
}

void StreamDeflater::Feed(const unsigned char* data, size_t size) {
  while (size > 0) {
    const size_t piece = size < kZlibPiece ? size : kZlibPiece;
    state_->z.next_in = const_cast<Bytef*>(data);
    state_->z.avail_in = static_cast<uInt>(piece);
    Run(Z_NO_FLUSH);
    data += piece;
    size -= piece;
  }
}

void StreamDeflater::Finish() {
  state_->z.next_in = nullptr;
  state_->z.avail_in = 0;
  Run(Z_FINISH);
}

Deflater DefaultDeflater() { return Deflater::Libdeflate; }

const char* DeflaterName(Deflater deflater) { return deflater == Deflater::Zlib ? "zlib" : "libdeflate"; }

Bytes DeflateRaw(const unsigned char* data, size_t size, int level, Deflater deflater) {
  if (deflater == Deflater::Libdeflate) return LibdeflateDeflate(data, size, level);
  return ZlibDeflate(data, size, level);
}

uint32_t Crc32(const unsigned char* data, size_t size) { return Crc32Update(0, data, size); }

uint32_t Crc32Update(uint32_t crc, const unsigned char* data, size_t size) {
  uLong value = crc;
  while (size > 0) {
    const uInt piece = size > kZlibPiece ? static_cast<uInt>(kZlibPiece) : static_cast<uInt>(size);
    value = crc32(value, data, piece);
    data += piece;
    size -= piece;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace mksfx
