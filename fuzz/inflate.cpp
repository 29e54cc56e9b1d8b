// Fuzzes the decoder with arbitrary input in both methods. The first byte
// picks the method (bit 0), a stop request after a few blocks (bits 1-3)
// and the size of the spans the input is lent in (bits 4-7); the rest is
// the compressed data. The fast decoder, fed byte by byte and through
// spans, must agree with the plain one on the result, every flush and the
// output's CRC.
#include <cstdlib>
#include <memory>

#include "fuzz_io.h"
#include "formats/inflate/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool deflate64 = (data[0] & 1) != 0;
  const int stopAfter = (data[0] >> 1) & 7;
  static auto fast = std::make_unique<Inflater>();
  static auto plain = std::make_unique<Inflater>();
  static auto spans = std::make_unique<Inflater>();
  // Each input starts from a cleared window, as at the start of a run.
  ResetInflater(*fast);
  ResetInflater(*plain);
  ResetInflater(*spans);
  static const size_t kChunks[16] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 64, 100, 255, 1024, 8192};

  FuzzIo a(data + 1, size - 1, false);
  FuzzIo b(data + 1, size - 1, false);
  FuzzSpanIo c(data + 1, size - 1, false, kChunks[data[0] >> 4]);
  a.stopAfter = b.stopAfter = c.stopAfter = stopAfter == 7 ? -1 : stopAfter;
  const InflateResult ra = Inflate(*fast, a, deflate64);
  const InflateResult rb = InflatePlain(*plain, b, deflate64);
  const InflateResult rc = Inflate(*spans, c, deflate64);
  // Fixed trees live for a run; one input is one run here.
  ReleaseFixedTables(*fast);
  ReleaseFixedTables(*plain);
  ReleaseFixedTables(*spans);
  if (ra < kInflateOk || ra > kInflateNoMemory) std::abort();
  if (ra != rb || a.crc != b.crc || a.flushes != b.flushes) std::abort();
  if (rc != rb || c.crc != b.crc || c.flushes != b.flushes) std::abort();
  return 0;
}
