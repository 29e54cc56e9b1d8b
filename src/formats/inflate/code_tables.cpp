// Builds canonical Huffman lookup tables from code lengths, frees them, and
// holds the constant tables of Deflate and Deflate64 and their fixed trees.
//
// A tree is a root table of `lookupBits` index bits plus subtables for the
// codes longer than that. Codes are stored bit-reversed (Deflate sends them
// most significant bit first into a least-significant-first bit stream), so a
// code of length L at level offset w fills every 2^(L-w)-th entry of its
// table starting at its reversed bits. Patterns no code claims are treated as
// codes of the longest length with op 99, which is what makes an incomplete
// code decodable (and rejectable) without a separate check at lookup time.
#include "formats/inflate/code_tables.h"

#include <cstdlib>

const uint16_t LengthBase[2][31] = {
    {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
     35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0},
    // Deflate64: code 285 is a base of 3 with 16 extra bits (3..65538).
    {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
     35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3,   0,  0},
};

const uint8_t LengthExtra[2][31] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
     3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
     3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16, 99, 99},
};

const uint16_t DistanceBase[32] = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};

const uint8_t DistanceExtra[2][32] = {
    {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99},
    // Deflate64 reaches back 65536 bytes: codes 30 and 31 are allowed.
    {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14},
};

const uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};

namespace {

void* DefaultAllocate(size_t bytes) { return std::malloc(bytes); }

CodeTableAllocator allocateTable = DefaultAllocate;

}  // namespace

void SetCodeTableAllocator(CodeTableAllocator allocator) {
  allocateTable = allocator != nullptr ? allocator : DefaultAllocate;
}

void FreeCodeTable(CodeTableEntry* tree) {
  while (tree != nullptr) {
    CodeTableEntry* header = tree - 1;  // the hidden link entry
    CodeTableEntry* following = header->next;
    std::free(header);
    tree = following;
  }
}

int BuildCodeTable(const uint8_t* lengths, unsigned count, unsigned simpleCount,
                   const uint16_t* bases, const uint8_t* extras,
                   CodeTableEntry** tree, unsigned* lookupBits) {
  *tree = nullptr;
  if (count > kMaxSymbols) return kCodeOversubscribed;  // never from the decoder

  // Codes per length.
  unsigned counts[kMaxCodeLength + 1] = {};
  for (unsigned s = 0; s < count; ++s) {
    if (lengths[s] > kMaxCodeLength) return kCodeOversubscribed;  // never from the decoder
    ++counts[lengths[s]];
  }
  if (counts[0] == count) {
    *lookupBits = 0;
    return kCodeComplete;
  }

  // Bound the root size by the shortest and longest code.
  int minLen = 1;
  while (counts[minLen] == 0) ++minLen;
  int maxLen = kMaxCodeLength;
  while (counts[maxLen] == 0) --maxLen;
  int rootLimit = static_cast<int>(*lookupBits);
  if (rootLimit < minLen) rootLimit = minLen;
  if (rootLimit > maxLen) rootLimit = maxLen;

  // Symbols by length, then by number; done before the free patterns are
  // added to the counts below, since they have no symbol.
  uint16_t sorted[kMaxSymbols];
  unsigned offsets[kMaxCodeLength + 2] = {};
  for (int len = 1; len <= kMaxCodeLength; ++len) offsets[len + 1] = offsets[len] + counts[len];
  for (unsigned s = 0; s < count; ++s) {
    if (lengths[s] != 0) sorted[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
  }
  const unsigned symbolCount = count - counts[0];

  // Kraft check; the free patterns become symbol-less codes of maxLen.
  int freePatterns = 1 << minLen;  // patterns still free at the current length
  for (int len = minLen; len < maxLen; ++len) {
    freePatterns -= static_cast<int>(counts[len]);
    if (freePatterns < 0) return kCodeOversubscribed;
    freePatterns <<= 1;
  }
  freePatterns -= static_cast<int>(counts[maxLen]);
  if (freePatterns < 0) return kCodeOversubscribed;
  counts[maxLen] += static_cast<unsigned>(freePatterns);

  // The end-of-block code must end exactly at a table's end, so that
  // the lookup that finds it never asks for bits beyond it.
  const int endLen = count > 256 ? lengths[256] : kMaxCodeLength;

  // Walk the codes in canonical order and fill the tables.
  int levelBits[kMaxCodeLength + 1];       // index bits of each open level
  CodeTableEntry* levelTable[kMaxCodeLength + 1];  // first real entry of each level
  unsigned levelPattern[kMaxCodeLength + 1];       // low w bits that lead to it
  int h = -1;           // current level, -1 before the root is opened
  int w = 0;            // bits resolved by the levels above the current one
  unsigned z = 0;       // entries in the current table
  unsigned code = 0;    // current code, bit-reversed
  unsigned next = 0;    // next entry of `sorted`
  CodeTableEntry* lastHeader = nullptr;  // hidden entry of the newest table

  for (int len = minLen; len <= maxLen; ++len) {
    for (unsigned left = counts[len]; left-- != 0;) {
      // `left` is the number of codes of this length after the current one.
      while (len > w + (h >= 0 ? levelBits[h] : 0)) {
        w += h >= 0 ? levelBits[h] : 0;
        ++h;
        // Smallest table that the codes of this and longer lengths fill,
        // up to the root limit and the longest code.
        int j = len - w;
        const int limit = (maxLen - w < rootLimit) ? maxLen - w : rootLimit;
        if ((1u << j) > left + 1) {
          unsigned f = (1u << j) - (left + 1);  // patterns left over at length len
          int xp = len;
          if (j < limit) {
            while (++j < limit) {
              f <<= 1;
              if (f <= counts[++xp]) break;
              f -= counts[xp];
            }
          }
        }
        if (w < endLen && w + j > endLen) j = endLen - w;

        const unsigned entries = 1u << j;
        auto* header = static_cast<CodeTableEntry*>(allocateTable((entries + 1) * sizeof(CodeTableEntry)));
        if (header == nullptr) {
          FreeCodeTable(*tree);
          *tree = nullptr;
          return kCodeNoMemory;
        }
        header->op = 0;
        header->bits = 0;
        header->next = nullptr;
        CodeTableEntry* table = header + 1;
        if (lastHeader != nullptr) {
          lastHeader->next = table;
        } else {
          *tree = table;
        }
        lastHeader = header;
        levelBits[h] = j;
        levelTable[h] = table;
        z = entries;
        if (h > 0) {
          levelPattern[h] = code & ((1u << w) - 1);
          CodeTableEntry& link = levelTable[h - 1][levelPattern[h] >> (w - levelBits[h - 1])];
          link.op = static_cast<uint8_t>(32 + j);
          link.bits = static_cast<uint8_t>(levelBits[h - 1]);
          link.next = table;
        } else {
          levelPattern[h] = 0;
        }
      }

      CodeTableEntry entry;
      entry.bits = static_cast<uint8_t>(len - w);
      entry.value = 0;
      if (next >= symbolCount) {
        entry.op = kOpInvalid;
      } else {
        const unsigned symbol = sorted[next++];
        if (symbol < simpleCount) {
          entry.op = symbol < 256 ? kOpLiteral : kOpEndOfBlock;
          entry.value = static_cast<uint16_t>(symbol);
        } else {
          entry.op = extras[symbol - simpleCount];
          entry.value = bases[symbol - simpleCount];
        }
      }
      CodeTableEntry* table = levelTable[h];
      for (unsigned k = code >> w; k < z; k += 1u << (len - w)) table[k] = entry;

      // Next code of this length, counting in bit-reversed order.
      unsigned bit = 1u << (len - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;

      // Leave the subtables whose pattern the code no longer has.
      while ((code & ((1u << w) - 1)) != levelPattern[h]) {
        --h;
        w -= levelBits[h];
      }
    }
  }

  // A single code of length 1 counts as complete: it is how an encoder
  // writes a block that needs one distance or one literal.
  *lookupBits = static_cast<unsigned>(levelBits[0]);
  return (freePatterns != 0 && maxLen != 1) ? kCodeIncomplete : kCodeComplete;
}

int UseFixedTables(FixedTableSet& set, bool isDeflate64) {
  if (set.literalTree != nullptr) return kCodeComplete;
  const int method = isDeflate64 ? 1 : 0;
  uint8_t lengths[288];
  for (int s = 0; s < 144; ++s) lengths[s] = 8;
  for (int s = 144; s < 256; ++s) lengths[s] = 9;
  for (int s = 256; s < 280; ++s) lengths[s] = 7;
  for (int s = 280; s < 288; ++s) lengths[s] = 8;
  CodeTableEntry* literals = nullptr;
  unsigned literalBits = 7;
  int result = BuildCodeTable(lengths, 288, 257, LengthBase[method], LengthExtra[method],
                              &literals, &literalBits);
  if (result != kCodeComplete) {
    FreeCodeTable(literals);
    return result;
  }
  for (int s = 0; s < 32; ++s) lengths[s] = 5;
  CodeTableEntry* distances = nullptr;
  unsigned distanceBits = 5;
  result = BuildCodeTable(lengths, 32, 0, DistanceBase, DistanceExtra[method], &distances,
                          &distanceBits);
  if (result > kCodeIncomplete) {
    FreeCodeTable(literals);
    return result;
  }
  set = FixedTableSet{literals, literalBits, distances, distanceBits};
  return kCodeComplete;
}

void FreeFixedTables(FixedTableSet& set) {
  FreeCodeTable(set.literalTree);
  FreeCodeTable(set.distanceTree);
  set = FixedTableSet{};
}
