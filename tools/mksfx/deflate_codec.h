// Raw Deflate of one member's bytes, whole by libdeflate or zlib, or in
// pieces by zlib for members too large to hold in memory; and the CRC-32 of
// the plain bytes.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "mksfx/host_files.h"

namespace mksfx {

enum class Deflater { Zlib, Libdeflate };

// The deflater of members compressed whole unless told otherwise: the one
// that gives the smaller archives. Both builds have both.
Deflater DefaultDeflater();
const char* DeflaterName(Deflater deflater);

// level 1..9 (zlib's scale); libdeflate's 10..12 are reached through 9,
// since an author who asks for the best wants its best.
Bytes DeflateRaw(const unsigned char* data, size_t size, int level, Deflater deflater);

// zlib's Deflate fed piece by piece: libdeflate compresses only whole
// buffers. Each piece of output goes to the callback as it is made.
class StreamDeflater {
 public:
  using Output = std::function<void(const unsigned char* data, size_t size)>;
  StreamDeflater(int level, Output output);
  ~StreamDeflater();
  StreamDeflater(const StreamDeflater&) = delete;
  StreamDeflater& operator=(const StreamDeflater&) = delete;

  void Feed(const unsigned char* data, size_t size);
  // Ends the stream; nothing may be fed after it.
  void Finish();

 private:
  void Run(int flush);
  struct State;
  std::unique_ptr<State> state_;
  Output output_;
};

uint32_t Crc32(const unsigned char* data, size_t size);
// The CRC-32 of bytes that come in pieces: start from 0, pass each piece
// with the value so far.
uint32_t Crc32Update(uint32_t crc, const unsigned char* data, size_t size);

}  // namespace mksfx
