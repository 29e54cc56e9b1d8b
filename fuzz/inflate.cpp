// Fuzzes the decoder with arbitrary input in both methods. The first byte
// picks the method (bit 0) and a stop request after a few blocks (bits 1-3);
// the rest is the compressed data. The fast decoder must agree with the
// plain one on the result, every flush and the output's CRC.
#include <cstdlib>
#include <memory>

#include "fuzz_io.h"
#include "inflate/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool deflate64 = (data[0] & 1) != 0;
  const int stopAfter = (data[0] >> 1) & 7;
  static auto fast = std::make_unique<Inflater>();
  static auto plain = std::make_unique<Inflater>();
  // Each input starts from a cleared window, as at the start of a run.
  ResetInflater(*fast);
  ResetInflater(*plain);

  FuzzIo a(data + 1, size - 1, false);
  FuzzIo b(data + 1, size - 1, false);
  a.stopAfter = b.stopAfter = stopAfter == 7 ? -1 : stopAfter;
  const int ra = Inflate(*fast, a, deflate64);
  const int rb = InflatePlain(*plain, b, deflate64);
  // Fixed trees live for a run; one input is one run here.
  ReleaseFixedTables(*fast);
  ReleaseFixedTables(*plain);
  if (ra < kInflateOk || ra > kInflateNoMemory) std::abort();
  if (ra != rb || a.crc != b.crc || a.flushes != b.flushes) std::abort();
  return 0;
}
