// CRC-32 register update by slicing with eight tables: the hot path takes
// eight bytes per step, with single-byte steps only to reach an 8-byte
// aligned address and to finish the tail. The tables are computed by the
// compiler, so there is no start-up work and no "not yet built" state.
#include "platform/crc32.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr uint32_t BaseEntry(uint32_t value) {
  for (int step = 0; step < 8; ++step) {
    value = (value & 1u) ? (value >> 1) ^ kPolynomial : value >> 1;
  }
  return value;
}

constexpr CrcTables MakeTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) t[0][i] = BaseEntry(i);
  // Table k advances a byte that sits k positions before the end of the
  // eight-byte group: one more zero byte through the base table.
  for (int k = 1; k < 8; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t prev = t[k - 1][i];
      t[k][i] = t[0][prev & 0xFFu] ^ (prev >> 8);
    }
  }
  return t;
}

constexpr CrcTables kTables = MakeTables();

static_assert(kTables[0][1] == 0x77073096u, "base table entry 1");
static_assert(kTables[0][255] == 0x2D02EF8Du, "base table entry 255");

inline uint32_t LoadLittle32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t StepByte(uint32_t crc, unsigned char byte) {
  return kTables[0][(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

inline uint32_t StepEight(uint32_t crc, const unsigned char* p) {
  const uint32_t c = crc ^ LoadLittle32(p);
  const uint32_t d = LoadLittle32(p + 4);
  return kTables[7][c & 0xFFu] ^ kTables[6][(c >> 8) & 0xFFu] ^
         kTables[5][(c >> 16) & 0xFFu] ^ kTables[4][c >> 24] ^
         kTables[3][d & 0xFFu] ^ kTables[2][(d >> 8) & 0xFFu] ^
         kTables[1][(d >> 16) & 0xFFu] ^ kTables[0][d >> 24];
}

}  // namespace

uint32_t UpdateCrc32(uint32_t crc, const void* bytes, size_t count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (count != 0 && (reinterpret_cast<uintptr_t>(p) & 7u) != 0) {
    crc = StepByte(crc, *p++);
    --count;
  }
  // Two groups per turn: the two table walks of a turn are still serial on
  // the register, but the loads of the second group overlap the first.
  while (count >= 16) {
    crc = StepEight(crc, p);
    crc = StepEight(crc, p + 8);
    p += 16;
    count -= 16;
  }
  if (count >= 8) {
    crc = StepEight(crc, p);
    p += 8;
    count -= 8;
  }
  while (count != 0) {
    crc = StepByte(crc, *p++);
    --count;
  }
  return crc;
}

const uint32_t* CrcBaseTable() { return kTables[0].data(); }

void BuildCrcTable(uint32_t* table) {
  if (table[1] != 0) return;
  std::memcpy(table, kTables[0].data(), sizeof kTables[0]);
}
