// Differential fuzzing against zlib for Deflate: whenever zlib decodes the
// input as a complete raw stream, this decoder must decode it too, to the
// same bytes, fed byte by byte and through spans. (Where zlib refuses, this
// decoder may legitimately differ: it accepts distances before the member's
// start and incomplete distance codes.)
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz_io.h"
#include "formats/inflate/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kLimit = size_t{1} << 22;
  std::vector<uint8_t> expected;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  unsigned char chunk[16384];
  int rc;
  do {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    expected.insert(expected.end(), chunk, chunk + (sizeof chunk - z.avail_out));
  } while (rc == Z_OK && expected.size() < kLimit);
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return 0;

  static auto state = std::make_unique<Inflater>();
  ResetInflater(*state);
  FuzzIo io(data, size, true);
  const InflateResult result = Inflate(*state, io, false);
  ReleaseFixedTables(*state);  // fixed trees live for a run; one input is one run here
  if (result != kInflateOk || io.output != expected) std::abort();

  // The same through spans the size of the archive input's buffer.
  ResetInflater(*state);
  FuzzSpanIo spans(data, size, true, 8192);
  const InflateResult spanResult = Inflate(*state, spans, false);
  ReleaseFixedTables(*state);
  if (spanResult != kInflateOk || spans.output != expected) std::abort();
  return 0;
}
