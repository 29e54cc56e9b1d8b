// A 100 MB stored member extracted in-process: checks it arrives whole and
// prints the throughput (a figure for the record, not a pass condition).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "extract/extraction_harness.h"
#include "platform/crc32.h"
#include "formats/zip/zip_status.h"

namespace {

// Appends the low `bytes` bytes of v, least significant first, as ZIP fields are stored: Put(s,
// 0x52CF, 2) adds CF, then 52.
void Put(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

TEST(Throughput, HundredMegabyteStoredMember) {
  const uint32_t size = 100u * 1024 * 1024;
  std::string data(size, '\0');
  // The product wraps modulo 2^32 and its top byte is kept, so the bytes vary without a random
  // source: i = 1 gives 0x9E.
  for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 2654435761u) >> 24);
  uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, data.data(), data.size());
  std::string local, central, end;
  Put(local, 0x04034b50, 4);
  // Version 2.0, no flags, method 0 (stored), then time 00:00:00 and date 0x52CF, which is
  // 2021-06-15.
  for (uint32_t v : {20u, 0u, 0u, 0u, 0x52CFu}) Put(local, v, 2);
  Put(local, crc, 4);
  // Compressed and uncompressed size are equal because the data is stored.
  Put(local, size, 4);
  Put(local, size, 4);
  Put(local, 5, 2);
  Put(local, 0, 2);
  local += "b.bin";
  Put(central, 0x02014b50, 4);
  for (uint32_t v : {20u, 20u, 0u, 0u, 0u, 0x52CFu}) Put(central, v, 2);
  Put(central, crc, 4);
  Put(central, size, 4);
  Put(central, size, 4);
  // Name length 5, matching "b.bin"; no extra field or comment, disk 0, no internal attributes.
  for (uint32_t v : {5u, 0u, 0u, 0u, 0u}) Put(central, v, 2);
  Put(central, 0x20, 4);
  Put(central, 0, 4);
  central += "b.bin";
  Put(end, 0x06054b50, 4);
  for (uint32_t v : {0u, 0u, 1u, 1u}) Put(end, v, 2);
  Put(end, static_cast<uint32_t>(central.size()), 4);
  // The central directory starts after the 35-byte local header and the data, at 104857635.
  Put(end, static_cast<uint32_t>(local.size() + size), 4);
  Put(end, 0, 2);
  fs::path folder = FreshFolder(L"throughput");
  fs::path archive = folder / L"big.zip";
  {
    // The stream's scope ends before extraction, so the archive is flushed and closed when it is
    // read.
    std::ofstream out(archive, std::ios::binary);
    out << local << data << central << end;
  }
  fs::path dest = folder / L"out";
  fs::create_directory(dest);
  // Building the archive stays outside the measured time.
  auto start = std::chrono::steady_clock::now();
  RunResult run = RunExtraction(archive, dest);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(run.status, ZR_OK);
  EXPECT_EQ(fs::file_size(dest / L"b.bin"), size);
  std::printf("stored extraction: %.1f MB/s (100 MB in %.2f s)\n", 100.0 / seconds, seconds);
  fs::remove(archive);
  fs::remove(dest / L"b.bin");
}

}  // namespace
