// An in-memory I/O object for the fuzz targets: input from the fuzzer's
// bytes, output folded into a CRC and kept (up to a limit) for comparison.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/crc32.h"

struct FuzzIo {
  const uint8_t* next;
  const uint8_t* end;
  bool keep;
  std::vector<uint8_t> output;
  std::vector<unsigned> flushes;
  uint32_t crc = 0xFFFFFFFFu;
  uint64_t produced = 0;
  int stopAfter = -1;  // blocks before a stop request; -1 never

  FuzzIo(const uint8_t* data, size_t size, bool keepOutput)
      : next(data), end(data + size), keep(keepOutput) {}
  int NextByte() { return next < end ? *next++ : -1; }
  void FlushOutput(const unsigned char* bytes, unsigned count) {
    crc = UpdateCrc32(crc, bytes, count);
    produced += count;
    flushes.push_back(count);
    if (keep && output.size() < (size_t{1} << 24)) output.insert(output.end(), bytes, bytes + count);
  }
  bool IsStopRequested() { return stopAfter-- == 0; }
  void ShowProgress() {}
};

// The same input also lent as spans that end every `chunk` bytes, as an
// archive's input buffer would; lending past the data's end, or a skip past
// the span, aborts.
struct FuzzSpanIo : FuzzIo {
  FuzzSpanIo(const uint8_t* data, size_t size, bool keepOutput, size_t chunkSize)
      : FuzzIo(data, size, keepOutput), start(data), chunk(chunkSize) {}
  const uint8_t* start;
  size_t chunk;
  size_t lent = 0;
  size_t InputSpan(const unsigned char** span) {
    *span = next;
    const size_t toChunkEnd = chunk - static_cast<size_t>(next - start) % chunk;
    const size_t left = static_cast<size_t>(end - next);
    lent = left < toChunkEnd ? left : toChunkEnd;
    return lent;
  }
  void SkipInput(size_t count) {
    if (count > lent) std::abort();
    lent -= count;
    next += count;
  }
};
