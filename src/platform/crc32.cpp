// CRC-32 register update. Where the processor multiplies without carries
// (nearly every x86-64 one, asked once through cpuid), long buffers are
// folded 64 bytes at a time and finished with the tables. Everywhere else,
// and for short buffers and tails, the tables do the work: slicing with
// eight tables takes eight bytes per step, with single-byte steps only to
// reach an 8-byte aligned address and to finish the tail, and long buffers
// run three such steps side by side on three consecutive pieces, each with
// its own register, joined at the end of each round (one register alone
// waits on its own table loads, three keep the loads flowing). The tables
// are checked by the compiler but built when the program starts, before any
// code of it runs: 12 KB the executable file does not carry, for a few
// microseconds of start-up, and still no "not yet built" state.
#include "platform/crc32.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr uint32_t BaseEntry(uint32_t value) {
  for (int step = 0; step < 8; ++step) {
    value = (value & 1u) ? (value >> 1) ^ kPolynomial : value >> 1;
  }
  return value;
}

constexpr void FillTables(CrcTables& t) {
  for (uint32_t i = 0; i < 256; ++i) t[0][i] = BaseEntry(i);
  // Table k advances a byte that sits k positions before the end of the
  // eight-byte group: one more zero byte through the base table.
  for (int k = 1; k < 8; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t prev = t[k - 1][i];
      t[k][i] = t[0][prev & 0xFFu] ^ (prev >> 8);
    }
  }
}

constexpr CrcTables MakeTables() {
  CrcTables t{};
  FillTables(t);
  return t;
}

static_assert(MakeTables()[0][1] == 0x77073096u, "base table entry 1");
static_assert(MakeTables()[0][255] == 0x2D02EF8Du, "base table entry 255");

inline uint64_t LoadLittle64(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// One zero byte through the register, without the tables: what the
// compile-time checks and the lane shift's construction use.
constexpr uint32_t StepZeroByte(uint32_t crc) { return BaseEntry(crc & 0xFFu) ^ (crc >> 8); }

// Joining registers. The update is linear: feeding bytes B to a register r
// gives Shift(r, |B|) ^ Update(0, B), where Shift runs r through |B| zero
// bytes. Shift over one lane is a fixed linear map of the 32 register bits,
// built by squaring the one-zero-byte map and kept as four byte-indexed
// tables.
constexpr size_t kLaneBytes = 1024;  // small, so that little is left to one lane
constexpr int kLanes = 3;
static_assert((kLaneBytes & (kLaneBytes - 1)) == 0 && kLaneBytes % 8 == 0, "whole steps, power of two");

struct BitMatrix {
  uint32_t column[32];  // image of register bit i
};

constexpr uint32_t Apply(const BitMatrix& m, uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i) {
    if ((v >> i) & 1u) r ^= m.column[i];
  }
  return r;
}

constexpr BitMatrix ShiftOverLane() {
  BitMatrix m{};
  for (int i = 0; i < 32; ++i) m.column[i] = StepZeroByte(1u << i);
  for (size_t bytes = 1; bytes < kLaneBytes; bytes *= 2) {  // squaring doubles the bytes
    BitMatrix square{};
    for (int i = 0; i < 32; ++i) square.column[i] = Apply(m, m.column[i]);
    m = square;
  }
  return m;
}

using ShiftTables = std::array<std::array<uint32_t, 256>, 4>;

constexpr void FillShiftTables(ShiftTables& t) {
  const BitMatrix m = ShiftOverLane();
  for (int k = 0; k < 4; ++k) {
    for (uint32_t b = 0; b < 256; ++b) t[k][b] = Apply(m, b << (8 * k));
  }
}

constexpr ShiftTables MakeShiftTables() {
  ShiftTables t{};
  FillShiftTables(t);
  return t;
}

// The tables the updates read, filled at start-up by the functions above.
// They are filled in the constructor's body, not initialised from a
// constant: given a constant, the compiler stores all 12 KB in the file and
// copies them at start-up.
struct BuiltTables {
  CrcTables crc;
  ShiftTables shift;
  BuiltTables() noexcept;
};

BuiltTables::BuiltTables() noexcept {
  FillTables(crc);
  FillShiftTables(shift);
}

const BuiltTables builtTables;
const CrcTables& kTables = builtTables.crc;
const ShiftTables& kShiftOverLane = builtTables.shift;

inline uint32_t StepByte(uint32_t crc, unsigned char byte) {
  return kTables[0][(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

// Eight bytes at once: the register is XORed into the first four, and
// every byte goes through the table that advances it over the bytes after
// it in the group. One 64-bit load serves the whole group.
inline uint32_t StepEight(uint32_t crc, const unsigned char* p) {
  const uint64_t w = LoadLittle64(p) ^ crc;
  return kTables[7][w & 0xFFu] ^ kTables[6][(w >> 8) & 0xFFu] ^
         kTables[5][(w >> 16) & 0xFFu] ^ kTables[4][(w >> 24) & 0xFFu] ^
         kTables[3][(w >> 32) & 0xFFu] ^ kTables[2][(w >> 40) & 0xFFu] ^
         kTables[1][(w >> 48) & 0xFFu] ^ kTables[0][w >> 56];
}

inline uint32_t ShiftLane(uint32_t crc) {
  return kShiftOverLane[0][crc & 0xFFu] ^ kShiftOverLane[1][(crc >> 8) & 0xFFu] ^
         kShiftOverLane[2][(crc >> 16) & 0xFFu] ^ kShiftOverLane[3][crc >> 24];
}

// The same shift the slow way, checked against the tables at compile time.
constexpr uint32_t ShiftByBytes(uint32_t crc, size_t bytes) {
  while (bytes-- != 0) crc = StepZeroByte(crc);
  return crc;
}
static_assert(MakeShiftTables()[0][1] == ShiftByBytes(1, kLaneBytes), "lane shift, bit 0");
static_assert(MakeShiftTables()[3][0x80] == ShiftByBytes(0x80000000u, kLaneBytes), "lane shift, bit 31");

#if defined(__x86_64__)
// Carry-less multiplication, where the processor has it (nearly every
// x86-64 one): the buffer is folded 64 bytes at a time into four 128-bit
// remainders, which are then folded into one and finished with the tables.
//
// Bit j of a little-endian 64-bit word is the message bit of degree 63 - j
// within it, so the carry-less product of two such words represents x times
// the product of their polynomials. Moving a 128-bit block forward by n
// bits multiplies it by x^n: its first word (the higher degrees, times
// x^64) by x^(n + 64), its second by x^n, each reduced modulo the
// polynomial to 32 bits and reflected into a word, with one x taken back
// for the product. Any value congruent modulo the polynomial gives the same
// register, which is why the folds need no reduction of their own.
constexpr uint64_t FoldConstant(int power) {
  uint32_t r = 1;  // x^power mod P, unreflected: bit d is the coefficient of x^d
  for (int i = 0; i < power; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
  uint64_t k = 0;
  for (int d = 0; d < 32; ++d) {
    if ((r >> d) & 1u) k |= uint64_t{1} << (63 - d);
  }
  return k;
}

// Forward by 128 bits (one block) and by 512 bits (four blocks).
constexpr uint64_t kFold1First = FoldConstant(128 + 64 - 1);
constexpr uint64_t kFold1Second = FoldConstant(128 - 1);
constexpr uint64_t kFold4First = FoldConstant(512 + 64 - 1);
constexpr uint64_t kFold4Second = FoldConstant(512 - 1);

inline __m128i Load16(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i constants, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00),
                                     _mm_clmulepi64_si128(x, constants, 0x11)),
                       next);
}

// Feeds the whole 16-byte blocks of `count` (at least 64 bytes) and returns
// the register; *used is set to the bytes taken.
__attribute__((target("pclmul,sse2"))) uint32_t FoldBlocks(uint32_t crc, const unsigned char* p,
                                                          size_t count, size_t* used) {
  const __m128i fold1 = _mm_set_epi64x(static_cast<long long>(kFold1Second),
                                       static_cast<long long>(kFold1First));
  const __m128i fold4 = _mm_set_epi64x(static_cast<long long>(kFold4Second),
                                       static_cast<long long>(kFold4First));
  // The register stands for the first four bytes of the message.
  __m128i x0 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load16(p + 16);
  __m128i x2 = Load16(p + 32);
  __m128i x3 = Load16(p + 48);
  size_t at = 64;
  for (; count - at >= 64; at += 64) {
    x0 = Fold(x0, fold4, Load16(p + at));
    x1 = Fold(x1, fold4, Load16(p + at + 16));
    x2 = Fold(x2, fold4, Load16(p + at + 32));
    x3 = Fold(x3, fold4, Load16(p + at + 48));
  }
  x1 = Fold(x0, fold1, x1);
  x2 = Fold(x1, fold1, x2);
  x3 = Fold(x2, fold1, x3);
  for (; count - at >= 16; at += 16) x3 = Fold(x3, fold1, Load16(p + at));
  // The last remainder is a block of message like any other: the tables
  // finish it from a zero register.
  alignas(16) unsigned char last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x3);
  *used = at;
  return StepEight(StepEight(0, last), last + 8);
}

bool HasCarrylessMultiply() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_PCLMUL) != 0;
}

// The processor's answer, asked once: -1 until known. Threads that ask at
// the same time all get the same answer, so a relaxed flag is enough; a
// static initialised by the call would bring the runtime's guard code and
// its locks into the stub for this one value.
std::atomic<int> carrylessKnown{-1};

bool CarrylessMultiply() {
  int known = carrylessKnown.load(std::memory_order_relaxed);
  if (known < 0) {
    known = HasCarrylessMultiply() ? 1 : 0;
    carrylessKnown.store(known, std::memory_order_relaxed);
  }
  return known != 0;
}
#endif

}  // namespace

uint32_t UpdateCrc32(uint32_t crc, const void* bytes, size_t count) {
#if defined(__x86_64__)
  if (count >= 64) {
    if (CarrylessMultiply()) {
      const auto* p = static_cast<const unsigned char*>(bytes);
      size_t used = 0;
      crc = FoldBlocks(crc, p, count, &used);
      return UpdateCrc32ByTables(crc, p + used, count - used);
    }
  }
#endif
  return UpdateCrc32ByTables(crc, bytes, count);
}

uint32_t UpdateCrc32ByTables(uint32_t crc, const void* bytes, size_t count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (count != 0 && (reinterpret_cast<uintptr_t>(p) & 7u) != 0) {
    crc = StepByte(crc, *p++);
    --count;
  }
  // Rounds of three consecutive lanes, joined as
  // Shift(Shift(a) ^ b) ^ c: one round covers three lanes of bytes.
  while (count >= kLanes * kLaneBytes) {
    uint32_t a = crc, b = 0, c = 0;
    for (size_t i = 0; i < kLaneBytes; i += 8) {
      a = StepEight(a, p + i);
      b = StepEight(b, p + kLaneBytes + i);
      c = StepEight(c, p + 2 * kLaneBytes + i);
    }
    crc = ShiftLane(ShiftLane(a) ^ b) ^ c;
    p += kLanes * kLaneBytes;
    count -= kLanes * kLaneBytes;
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
