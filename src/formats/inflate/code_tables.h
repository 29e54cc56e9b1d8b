// Canonical Huffman decoding tables for Deflate and Deflate64: the table
// entry, the builder, the constant tables of both methods and the fixed
// trees. One table shape serves the literal/length, distance and code-length
// alphabets. Portable: no Windows header.
#pragma once
#include <cstddef>
#include <cstdint>

// One entry of a lookup table (a "tree" is a root table plus subtables).
//
//   op    0..16  a length or distance base followed by `op` extra bits
//         31     end of block (symbol 256); value = 256
//         32     a simple symbol (a literal byte, or a code-length symbol)
//         33..48 a link: the code continues in the subtable `next`, indexed
//                by op - 32 further bits
//         99     no symbol has this bit pattern, or the method forbids it
//   bits  input bits this entry consumes at its level
//   value the symbol or the base (op 0..32), unused for 99
//   next  first real entry of the subtable (links only)
struct CodeTableEntry {
  uint8_t op;
  uint8_t bits;
  union {
    uint16_t value;
    CodeTableEntry* next;
  };
};

constexpr uint8_t kOpEndOfBlock = 31;
constexpr uint8_t kOpLiteral = 32;
constexpr uint8_t kOpInvalid = 99;
constexpr int kMaxCodeLength = 16;  // longest code the builder accepts
constexpr unsigned kMaxSymbols = 288;

// BuildCodeTable results.
constexpr int kCodeComplete = 0;        // or an empty tree
constexpr int kCodeIncomplete = 1;      // built; unused patterns hold op 99
constexpr int kCodeOversubscribed = 2;  // nothing built
constexpr int kCodeNoMemory = 3;        // whatever was built is freed

// Builds the tree of `count` (<= 288) code lengths (0..16, 0 = no code).
// Symbols below `simpleCount` get op 32 (below 256) or 31 (otherwise) with the
// symbol as value; symbol s above gets op extras[s - simpleCount] and value
// bases[s - simpleCount]. `*lookupBits` is the wished root size on entry and
// the root size used on return. Every table is one allocation of 1 + 2^j
// entries whose hidden first entry links to the next table of the tree, so
// that FreeCodeTable can walk them. An all-zero list gives a null tree with
// 0 lookup bits and result kCodeComplete.
int BuildCodeTable(const uint8_t* lengths, unsigned count, unsigned simpleCount,
                   const uint16_t* bases, const uint8_t* extras,
                   CodeTableEntry** tree, unsigned* lookupBits);

// Frees every table of a tree; null is accepted.
void FreeCodeTable(CodeTableEntry* tree);

// Where the tables' memory comes from. Tests replace it to make an
// allocation fail; null restores the default (malloc). Memory is always
// released with free().
using CodeTableAllocator = void* (*)(size_t bytes);
void SetCodeTableAllocator(CodeTableAllocator allocator);

// Constant tables. Index 0 is Deflate (method 8), 1 is Deflate64 (method 9).
// Length tables are indexed by code - 257, distance tables by code. An extra
// count of 99 marks a code the method does not allow.
extern const uint16_t LengthBase[2][31];
extern const uint8_t LengthExtra[2][31];
extern const uint16_t DistanceBase[32];
extern const uint8_t DistanceExtra[2][32];
extern const uint8_t CodeLengthOrder[19];

// The trees of the fixed Huffman codes of one method.
struct FixedTableSet {
  CodeTableEntry* literalTree;
  unsigned literalBits;
  CodeTableEntry* distanceTree;
  unsigned distanceBits;
};

// Builds the method's fixed trees into `set` unless they are already there.
// Returns 0, or the failing build's result with `set` left empty.
int UseFixedTables(FixedTableSet& set, bool isDeflate64);

// Frees both trees of `set` and marks it empty.
void FreeFixedTables(FixedTableSet& set);
