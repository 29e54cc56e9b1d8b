// Flat lookup tables for the decoder's fast symbol loop (include
// inflate/inflate.h, not this). The trees of code_tables.h stay the
// authority: they decide whether a code is accepted and serve the plain path;
// a packed table is built beside them from the same code lengths, once the
// tree has been accepted, and resolves the same bit patterns to the same
// symbols with one 32-bit load for nearly every symbol.
//
// Packed entry, bit by bit:
//   0..7    bits this lookup consumes: the code length at this level, plus
//           the extra bits after a length or distance code, so that one
//           shift drops a whole length or distance
//   8..12   for a length or distance: the code length at this level (its
//           extra bits are the consumed bits above it); for a link, the
//           subtable's index bits
//   13      literal: value is the byte
//   14      exceptional: end of block, invalid pattern, or link
//   15      link (with 14): value is the subtable's first index in the array
//   16..31  value: byte, base length or base distance, subtable index;
//           for an exceptional entry that is not a link, 1 marks the end of
//           block and 0 an invalid pattern
//
// Root sizes: 11 bits for literals/lengths resolve every code of up to 11
// bits at once (nearly all symbols of real streams; 10 would halve the
// table fill per block but send noticeably more literals through a second
// load); 8 bits for distances. Codes longer than the root go through one
// subtable of (longest code - root) bits per root prefix; Deflate's code
// lengths are at most 15, so one level is always enough.
#pragma once
#include <cstdint>

#include "formats/inflate/code_tables.h"

namespace inflate_internal {

constexpr uint32_t kPackedLiteral = 1u << 13;
constexpr uint32_t kPackedExceptional = 1u << 14;
constexpr uint32_t kPackedLink = 1u << 15;
constexpr uint32_t kPackedEnd = kPackedExceptional | (1u << 16);
constexpr uint32_t kPackedInvalid = kPackedExceptional;

constexpr unsigned kPackedLiteralRoot = 11;
constexpr unsigned kPackedDistanceRoot = 8;
constexpr unsigned kLongestDecoderCode = 15;  // code-length symbols are 0..15

// Worst case: every symbol a long code with its own subtable of the
// longest size.
constexpr unsigned kPackedLiteralEntries =
    (1u << kPackedLiteralRoot) + kMaxSymbols * (1u << (kLongestDecoderCode - kPackedLiteralRoot));
constexpr unsigned kPackedDistanceEntries =
    (1u << kPackedDistanceRoot) + 32 * (1u << (kLongestDecoderCode - kPackedDistanceRoot));

static_assert(kMaxSymbols - 1 < (1u << 16) && 49153 < (1u << 16), "values fit 16 bits");
static_assert(kLongestDecoderCode < (1u << 5), "code lengths and subtable sizes fit bits 8..12");
static_assert(kLongestDecoderCode + 16 < (1u << 8), "a code with its extra bits fits bits 0..7");

struct PackedTable {
  unsigned rootBits;  // index bits of the root: the size asked for
  uint32_t* entries;
};

inline uint32_t PackedEntry(uint32_t value, unsigned field, unsigned drop) {
  return value << 16 | field << 8 | drop;
}

// The length or distance an entry of that kind gives: its base plus the
// extra bits found above the code in `bits` (the buffer before the entry's
// bits were dropped).
inline unsigned PackedBasePlusExtra(uint32_t entry, uint64_t bits) {
  const uint64_t consumed = bits & ((uint64_t{1} << (entry & 0xFFu)) - 1);
  return (entry >> 16) + static_cast<unsigned>(consumed >> ((entry >> 8) & 31u));
}

// Builds the packed form of an accepted code (complete, incomplete, or the
// single code of length 1) of `count` lengths, each at most 15. Symbols
// below simpleCount are literals (below 256) or the end of block; symbol s
// above it has base bases[s - simpleCount] and extras[s - simpleCount]
// extra bits, 99 meaning the method forbids it. Patterns without a code
// decode as invalid, as in the tree. `entries` holds at least 2^rootWanted
// entries plus one subtable of 2^(15 - rootWanted) entries per symbol, since
// each subtable is opened by a symbol of its own.
inline PackedTable BuildPackedTable(const uint8_t* lengths, unsigned count, unsigned simpleCount,
                                    const uint16_t* bases, const uint8_t* extras,
                                    unsigned rootWanted, uint32_t* entries) {
  unsigned counts[kLongestDecoderCode + 1] = {};
  for (unsigned s = 0; s < count; ++s) ++counts[lengths[s]];
  unsigned maxLen = kLongestDecoderCode;
  while (maxLen != 0 && counts[maxLen] == 0) --maxLen;
  // The root always has the full size, even for short codes (their entries
  // repeat), so that the decoder's index mask is a constant.
  const unsigned root = rootWanted;
  const unsigned subBits = maxLen > root ? maxLen - root : 0;  // every subtable has this size
  unsigned used = 1u << root;
  for (unsigned i = 0; i < used; ++i) entries[i] = kPackedInvalid;

  // First canonical code of each length (most significant bit first).
  uint32_t nextCode[kLongestDecoderCode + 1] = {};
  uint32_t code = 0;
  counts[0] = 0;
  for (unsigned len = 1; len <= maxLen; ++len) nextCode[len] = code = (code + counts[len - 1]) << 1;

  for (unsigned s = 0; s < count; ++s) {
    const unsigned len = lengths[s];
    if (len == 0) continue;
    // Deflate sends codes most significant bit first into a stream read
    // from the low bits: the table is indexed by the reversed code.
    uint32_t reversed = 0;
    for (uint32_t c = nextCode[len]++, k = 0; k < len; ++k, c >>= 1) reversed = reversed << 1 | (c & 1u);

    // `entry` still lacks the code length at its level: added below to the
    // bits consumed, and for a length or distance also put in bits 8..12.
    uint32_t entry;
    bool withExtra = false;
    if (s < simpleCount) {
      entry = s < 256 ? (PackedEntry(s, 0, 0) | kPackedLiteral) : kPackedEnd;
    } else if (extras[s - simpleCount] == kOpInvalid) {
      entry = kPackedInvalid;
    } else {
      withExtra = true;
      entry = PackedEntry(bases[s - simpleCount], 0, extras[s - simpleCount]);
    }
    auto atLevel = [&](unsigned codeBits) {
      return entry + codeBits + (withExtra ? codeBits << 8 : 0u);
    };

    if (len <= root) {
      const uint32_t e = atLevel(len);
      for (uint32_t i = reversed; i < (1u << root); i += 1u << len) entries[i] = e;
      continue;
    }
    uint32_t& link = entries[reversed & ((1u << root) - 1)];
    if ((link & kPackedLink) == 0) {
      link = PackedEntry(used, subBits, root) | kPackedExceptional | kPackedLink;
      for (unsigned i = 0; i < (1u << subBits); ++i) entries[used + i] = kPackedInvalid;
      used += 1u << subBits;
    }
    uint32_t* const sub = entries + (link >> 16);
    const uint32_t e = atLevel(len - root);
    for (uint32_t i = reversed >> root; i < (1u << subBits); i += 1u << (len - root)) sub[i] = e;
  }
  return PackedTable{root, entries};
}

}  // namespace inflate_internal
