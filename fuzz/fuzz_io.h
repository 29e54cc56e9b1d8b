// An in-memory I/O object for the fuzz targets: input from the fuzzer's
// bytes, output folded into a CRC and kept (up to a limit) for comparison.
#pragma once
#include <cstddef>
#include <cstdint>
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
