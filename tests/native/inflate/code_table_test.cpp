// The table builder against an independent canonical-code walk: every code
// must resolve to its symbol after exactly its length in bits, every pattern
// no code claims must be invalid, and the result must classify the lengths
// as complete, incomplete or over-subscribed. Plus the fixed trees and the
// memory-failure path.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "formats/inflate/code_tables.h"

namespace {

struct Resolved {
  const CodeTableEntry* entry;
  unsigned bitsUsed;
};

// Follows `pattern` (next input bit in bit 0) through a tree.
Resolved Resolve(const CodeTableEntry* tree, unsigned lookupBits, uint32_t pattern) {
  const CodeTableEntry* e = tree + (pattern & ((1u << lookupBits) - 1));
  unsigned used = e->bits;
  while (e->op > kOpLiteral && e->op <= kOpLiteral + kMaxCodeLength) {
    const unsigned more = e->op - kOpLiteral;
    e = e->next + ((pattern >> used) & ((1u << more) - 1));
    used += e->bits;
  }
  return {e, used};
}

uint32_t Reverse(uint32_t code, unsigned length) {
  uint32_t r = 0;
  for (unsigned i = 0; i < length; ++i) r |= ((code >> i) & 1u) << (length - 1 - i);
  return r;
}

// RFC 1951 canonical codes.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  unsigned counts[17] = {};
  for (uint8_t l : lengths) ++counts[l];
  counts[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int l = 1; l <= 16; ++l) {
    code = (code + counts[l - 1]) << 1;
    next[l] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

int ExpectedResult(const std::vector<uint8_t>& lengths) {
  uint64_t kraft = 0;
  int maxLen = 0;
  for (uint8_t l : lengths) {
    if (l == 0) continue;
    kraft += uint64_t{1} << (16 - l);
    maxLen = std::max(maxLen, int{l});
  }
  if (kraft > 65536) return kCodeOversubscribed;
  if (kraft == 65536 || kraft == 0 || maxLen == 1) return kCodeComplete;
  return kCodeIncomplete;
}

// Checks every code of a built tree and every unclaimed pattern.
void CheckTree(const std::vector<uint8_t>& lengths, unsigned simpleCount,
               const uint16_t* bases, const uint8_t* extras, unsigned askedBits) {
  CodeTableEntry* tree = nullptr;
  unsigned bits = askedBits;
  const int result = BuildCodeTable(lengths.data(), static_cast<unsigned>(lengths.size()),
                                    simpleCount, bases, extras, &tree, &bits);
  ASSERT_EQ(result, ExpectedResult(lengths));
  if (result == kCodeOversubscribed) {
    EXPECT_EQ(tree, nullptr);
    return;
  }
  int minLen = 17, maxLen = 0;
  for (uint8_t l : lengths) {
    if (l != 0) minLen = std::min(minLen, int{l}), maxLen = std::max(maxLen, int{l});
  }
  if (maxLen == 0) {
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(bits, 0u);
    return;
  }
  ASSERT_NE(tree, nullptr);
  // The root is no shorter than the shortest code and no longer than the
  // wish (itself cut to the longest code).
  EXPECT_GE(bits, static_cast<unsigned>(minLen));
  EXPECT_LE(bits, static_cast<unsigned>(std::clamp(int(askedBits), minLen, maxLen)));

  const std::vector<uint32_t> codes = CanonicalCodes(lengths);
  std::vector<bool> claimed(size_t{1} << maxLen, false);
  for (size_t s = 0; s < lengths.size(); ++s) {
    const unsigned len = lengths[s];
    if (len == 0) continue;
    const uint32_t reversed = Reverse(codes[s], len);
    for (uint32_t high = 0; high < (1u << (maxLen - len)); ++high) claimed[reversed | (high << len)] = true;
    for (uint32_t filler : {0u, 0xFFFFu, 0xA5A5u}) {
      const Resolved r = Resolve(tree, bits, reversed | (filler << len));
      ASSERT_EQ(r.bitsUsed, len) << "symbol " << s;
      if (s < simpleCount) {
        EXPECT_EQ(r.entry->op, s < 256 ? kOpLiteral : kOpEndOfBlock) << "symbol " << s;
        EXPECT_EQ(r.entry->value, s);
      } else {
        EXPECT_EQ(r.entry->op, extras[s - simpleCount]) << "symbol " << s;
        EXPECT_EQ(r.entry->value, bases[s - simpleCount]);
      }
    }
  }
  for (uint32_t p = 0; p < claimed.size(); ++p) {
    if (!claimed[p]) {
      const Resolved r = Resolve(tree, bits, p);
      EXPECT_EQ(r.entry->op, kOpInvalid) << "pattern " << p;
      EXPECT_LE(r.bitsUsed, static_cast<unsigned>(maxLen));
    }
  }
  FreeCodeTable(tree);
}

// Lengths of a random prefix code over `count` symbols: leaves of a random
// binary tree, then a few leaves removed (incomplete) or added (over-full).
std::vector<uint8_t> RandomLengths(std::mt19937& rng, unsigned count, int maxDepth) {
  std::vector<int> leaves = {0};
  const unsigned want = 1 + rng() % count;
  for (int guard = 0; leaves.size() < want && guard < 10000; ++guard) {
    const size_t i = rng() % leaves.size();
    if (leaves[i] >= maxDepth) continue;
    const int d = ++leaves[i];
    leaves.push_back(d);
  }
  if (leaves.size() == 1) leaves[0] = 1 + static_cast<int>(rng() % maxDepth);
  switch (rng() % 4) {
    case 0: leaves.pop_back(); break;
    case 1: leaves.push_back(1 + static_cast<int>(rng() % maxDepth)); break;
    default: break;
  }
  std::vector<uint8_t> lengths(count, 0);
  std::vector<unsigned> symbols(count);
  for (unsigned s = 0; s < count; ++s) symbols[s] = s;
  std::shuffle(symbols.begin(), symbols.end(), rng);
  for (size_t i = 0; i < leaves.size() && i < count; ++i) lengths[symbols[i]] = static_cast<uint8_t>(leaves[i]);
  return lengths;
}

TEST(CodeTable, RandomCodesResolveToTheirSymbols) {
  std::mt19937 rng(1951);
  struct Alphabet {
    unsigned count, simpleCount, askedBits;
    int maxDepth;
  };
  const Alphabet alphabets[] = {
      {288, 257, 9, 15},  // literal/length, Deflate64 constants
      {32, 0, 6, 15},     // distances
      {19, 19, 7, 7},     // code lengths
      {288, 257, 7, 9},   // fixed-like
  };
  for (const Alphabet& a : alphabets) {
    for (int round = 0; round < 150; ++round) {
      const std::vector<uint8_t> lengths = RandomLengths(rng, a.count, a.maxDepth);
      SCOPED_TRACE(testing::Message() << "count " << a.count << " round " << round);
      if (a.simpleCount == 0) {
        CheckTree(lengths, 0, DistanceBase, DistanceExtra[1], a.askedBits);
      } else {
        CheckTree(lengths, a.simpleCount, LengthBase[1], LengthExtra[1], a.askedBits);
      }
    }
  }
}

TEST(CodeTable, SmallCasesGiveTheDocumentedResults) {
  struct Case {
    std::vector<uint8_t> lengths;
    int result;
  };
  const Case cases[] = {
      {{1, 1, 1}, kCodeOversubscribed},
      {{2, 2, 2}, kCodeIncomplete},   // fourth pattern invalid
      {{1, 0, 0}, kCodeComplete},     // one code of length 1 counts as complete
      {{0, 0, 3}, kCodeIncomplete},
      {{0, 0, 0}, kCodeComplete},     // empty tree
      {{1, 2, 3, 3}, kCodeComplete},
  };
  for (const Case& c : cases) {
    CodeTableEntry* tree = nullptr;
    unsigned bits = 7;
    EXPECT_EQ(BuildCodeTable(c.lengths.data(), static_cast<unsigned>(c.lengths.size()), 19, nullptr, nullptr, &tree, &bits), c.result);
    if (c.result == kCodeOversubscribed) EXPECT_EQ(tree, nullptr);
    FreeCodeTable(tree);
    CheckTree(c.lengths, 19, nullptr, nullptr, 7);
  }
  FreeCodeTable(nullptr);
}

TEST(CodeTable, EndOfBlockEndsExactlyAtATableEnd) {
  // Symbol 256 of length 10 with a 9-bit root: the subtable that holds it
  // must have exactly 1 index bit, so its lookup never reads past it.
  std::vector<uint8_t> lengths(288, 0);
  for (int s = 0; s < 255; ++s) lengths[s] = 9;  // 255 of 512 patterns
  lengths[255] = 10;
  lengths[256] = 10;
  for (int s = 257; s < 257 + 6; ++s) lengths[s] = 11;
  for (int s = 263; s < 263 + 4; ++s) lengths[s] = 12;  // leaves patterns free
  CodeTableEntry* tree = nullptr;
  unsigned bits = 9;
  ASSERT_LE(BuildCodeTable(lengths.data(), 288, 257, LengthBase[0], LengthExtra[0], &tree, &bits), kCodeIncomplete);
  const uint32_t eob = Reverse(CanonicalCodes(lengths)[256], 10);
  const CodeTableEntry& link = tree[eob & 511];
  ASSERT_GT(link.op, kOpLiteral);
  EXPECT_EQ(link.op - kOpLiteral, 1);
  EXPECT_EQ(Resolve(tree, bits, eob).entry->op, kOpEndOfBlock);
  FreeCodeTable(tree);
  CheckTree(lengths, 257, LengthBase[0], LengthExtra[0], 9);
}

TEST(CodeTable, FixedTreesOfBothMethods) {
  for (bool deflate64 : {false, true}) {
    FixedTableSet set{};
    ASSERT_EQ(UseFixedTables(set, deflate64), kCodeComplete);
    EXPECT_EQ(set.literalBits, 7u);
    EXPECT_EQ(set.distanceBits, 5u);
    // Distance codes 30 and 31: forbidden in Deflate, 14 extra bits in Deflate64.
    for (uint32_t code : {30u, 31u}) {
      const Resolved r = Resolve(set.distanceTree, 5, Reverse(code, 5));
      if (deflate64) {
        EXPECT_EQ(r.entry->op, 14);
        EXPECT_EQ(r.entry->value, code == 30 ? 32769 : 49153);
      } else {
        EXPECT_EQ(r.entry->op, kOpInvalid);
      }
    }
    // Length code 285 (fixed code 11000101): 258, or 3 with 16 extra bits.
    const Resolved len285 = Resolve(set.literalTree, 7, Reverse(0xC5, 8));
    EXPECT_EQ(len285.entry->op, deflate64 ? 16 : 0);
    EXPECT_EQ(len285.entry->value, deflate64 ? 3 : 258);
    // A second call keeps the trees it already has.
    CodeTableEntry* before = set.literalTree;
    ASSERT_EQ(UseFixedTables(set, deflate64), kCodeComplete);
    EXPECT_EQ(set.literalTree, before);
    FreeFixedTables(set);
    EXPECT_EQ(set.literalTree, nullptr);
  }
}

int allocationsLeft;
void* FailingAllocator(size_t bytes) { return allocationsLeft-- > 0 ? std::malloc(bytes) : nullptr; }

TEST(CodeTable, FailedAllocationFreesEverythingBuilt) {
  // A 5-bit root with subtables: several allocations, each made to fail in
  // turn. The leak checker sees anything left behind.
  std::vector<uint8_t> lengths(288, 0);
  std::mt19937 rng(7);
  lengths = RandomLengths(rng, 288, 15);
  for (int failAt = 0; failAt < 40; ++failAt) {
    allocationsLeft = failAt;
    SetCodeTableAllocator(FailingAllocator);
    CodeTableEntry* tree = nullptr;
    unsigned bits = 5;
    const int result = BuildCodeTable(lengths.data(), 288, 257, LengthBase[0], LengthExtra[0], &tree, &bits);
    SetCodeTableAllocator(nullptr);
    if (result == kCodeNoMemory) {
      EXPECT_EQ(tree, nullptr);
    } else {
      FreeCodeTable(tree);
      EXPECT_GT(failAt, 0);
      break;
    }
  }
  // The fixed trees: every failing allocation leaves the set empty.
  for (int failAt = 0;; ++failAt) {
    allocationsLeft = failAt;
    SetCodeTableAllocator(FailingAllocator);
    FixedTableSet set{};
    const int result = UseFixedTables(set, false);
    SetCodeTableAllocator(nullptr);
    if (result == kCodeComplete) {
      EXPECT_GT(failAt, 2);  // root and subtables of the literal tree, distance tree
      FreeFixedTables(set);
      break;
    }
    EXPECT_EQ(result, kCodeNoMemory);
    EXPECT_EQ(set.literalTree, nullptr);
    EXPECT_EQ(set.distanceTree, nullptr);
  }
}

}  // namespace
