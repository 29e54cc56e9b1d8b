// The block decoder behind Inflate (include inflate/inflate.h, not this).
//
// Decoder state, kept in locals inside the symbol loop:
//   bitBuffer   unread input bits, next bit in bit 0. Bits at and above
//               bitCount are either zero or the true low bits of the input
//               byte that comes next (an eight-byte load takes more than it
//               counts), so adding that byte again with OR changes nothing,
//               and missing input still reads as zeros
//   bitCount    valid bits in bitBuffer; it goes negative when a symbol used
//               more bits than the input had, and "negative" is the one test
//               for the end of input
//   inputEnded  NextByte gave -1; nothing more is fetched
//   windowPos   next write position in the window, always below 65536
//               between symbols (a full window is flushed at once)
//   in, inEnd   the span lent by an InflateSpanIo, used up to `in`; the
//               part before `in` is handed back (SkipInput) before NextByte
//               or any other call than FlushOutput
//
// Two fetch policies share this code. The fast one refills the 64-bit buffer
// to 56..64 bits whenever a field needs more than it holds: eight bytes in
// one load when the span has them, else byte by byte. One refill covers a
// whole Deflate match (15 + 5 + 15 + 13 = 48 bits); a Deflate64 match can
// need 15 + 16 + 15 + 14 = 60 bits and then takes a second refill before its
// distance. The plain one fetches only while the field needs bits. Since the
// end-of-input test counts used bits, not fetched ones, both decode every
// stream identically.
//
// The fast policy also decodes symbols through the packed tables of
// packed_tables.h while the input is not at its end and the window has
// room for a few literals; the trees serve the rest (the end of the input,
// the last bytes before a flush) one symbol at a time.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace inflate_internal {

constexpr int kRefillLimit = 56;  // refill while at most this many bits are held
static_assert(kRefillLimit + 8 <= 64, "a refill byte must fit the buffer");
static_assert(kRefillLimit + 1 >= 15 + 5 + 15 + 13, "one refill covers a Deflate match");

// Bits the fast loop wants in hand before the rest of a match (a length
// code of up to 15 bits with 5 extra, then a distance of 15 + 14), and
// before a distance alone (Deflate64: 16 extra length bits came first).
constexpr int kMatchBits = 15 + 5 + 15 + 14;
constexpr int kDistanceBits = 15 + 14;
static_assert(kMatchBits <= kRefillLimit && 3 * 15 <= kRefillLimit,
              "a refill covers three literal codes, or a Deflate match");

// Literals the fast loop may write before it looks at the window's end:
// three from one refill and one more through a subtable.
constexpr unsigned kFastLiteralRoom = 4;

inline uint64_t LowBits(uint64_t buffer, unsigned n) {
  return buffer & ((uint64_t{1} << n) - 1);
}

inline uint64_t LoadLittle64(const unsigned char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

template <bool kFast, class Io>
class BlockDecoder {
  // Whether input comes through a lent span (fast policy only: the plain
  // decoder stays the byte-at-a-time reference).
  static constexpr bool kSpan = kFast && InflateSpanIo<Io>;

 public:
  BlockDecoder(Inflater& state, Io& io, bool isDeflate64)
      : state_(state), io_(io), method_(isDeflate64 ? 1 : 0) {}

  int Run() {
    TakeSpan();
    const int result = RunBlocks();
    ReturnSpan();
    return result;
  }

 private:
  int RunBlocks() {
    for (;;) {
      Need(3);
      const bool last = (bitBuffer_ & 1u) != 0;
      const unsigned type = static_cast<unsigned>(bitBuffer_ >> 1) & 3u;
      Drop(3);
      if (bitCount_ < 0) return kInflateBadHeader;
      int result;
      switch (type) {
        case 0: result = StoredBlock(); break;
        case 1: result = FixedBlock(); break;
        case 2: result = DynamicBlock(); break;
        default: return kInflateBadHeader;
      }
      if (result != kInflateOk) return result;
      ReturnSpan();
      if (io_.IsStopRequested()) return kInflateBadData;
      io_.ShowProgress();
      TakeSpan();
      if (last) break;
    }
    io_.FlushOutput(state_.window, windowPos_);
    return kInflateOk;
  }

  // The lent span: taken from the Io, used up to in_, handed back.
  void TakeSpan() {
    if constexpr (kSpan) {
      const unsigned char* next = nullptr;
      const size_t available = inputEnded_ ? 0 : static_cast<size_t>(io_.InputSpan(&next));
      in_ = spanStart_ = next;
      inEnd_ = available != 0 ? next + available : next;
    }
  }
  void ReturnSpan() {
    if constexpr (kSpan) {
      if (in_ != spanStart_) io_.SkipInput(static_cast<size_t>(in_ - spanStart_));
      in_ = spanStart_ = inEnd_ = nullptr;
    }
  }

  // Eight bytes from the span: the buffer then holds 56..63 bits, and the
  // byte that was loaded but not counted is the next one the input gives.
  void RefillWord(uint64_t& buffer, int& count) {
    buffer |= LoadLittle64(in_) << count;
    in_ += (63 - count) >> 3;
    count |= 56;
  }

  // Makes at least n bits available unless the input has ended; the fast
  // policy fills to 56 bits or more.
  void Fill(uint64_t& buffer, int& count, int n) {
    if constexpr (kSpan) {
      if (inEnd_ - in_ >= 8) {
        RefillWord(buffer, count);
        return;
      }
      if (inputEnded_) return;
      ReturnSpan();  // the last few bytes of the span come through NextByte
    }
    const int target = kFast ? kRefillLimit + 1 : n;
    while (count < target && !inputEnded_) {
      const int c = io_.NextByte();
      if (c < 0) {
        inputEnded_ = true;
        break;
      }
      buffer |= static_cast<uint64_t>(c) << count;
      count += 8;
    }
    TakeSpan();
  }
  void Need(int n) {
    if (bitCount_ < n) Fill(bitBuffer_, bitCount_, n);
  }
  unsigned Peek(unsigned n) const { return static_cast<unsigned>(LowBits(bitBuffer_, n)); }
  void Drop(int n) {
    bitBuffer_ >>= n;
    bitCount_ -= n;
  }
  unsigned Take(int n) {
    Need(n);
    const unsigned v = Peek(static_cast<unsigned>(n));
    Drop(n);
    return v;
  }

  void FlushFullWindow() { io_.FlushOutput(state_.window, kWindowSize); }

  int StoredBlock() {
    Drop(bitCount_ & 7);  // to a byte boundary; bitCount_ >= 0 after the header check
    const unsigned length = Take(16);
    const unsigned check = Take(16);
    if (length != (~check & 0xFFFFu)) return kInflateBadData;

    unsigned char* const window = state_.window;
    unsigned pos = windowPos_;
    unsigned left = length;
    auto put = [&](unsigned char byte) {
      window[pos++] = byte;
      if (pos == kWindowSize) {
        FlushFullWindow();
        pos = 0;
      }
    };
    if constexpr (kFast) {
      // Whole bytes still in the buffer first, then straight from the input.
      while (left != 0 && bitCount_ >= 8) {
        put(static_cast<unsigned char>(bitBuffer_));
        Drop(8);
        --left;
      }
      // What the buffer still holds above its count is a look-ahead of the
      // byte taken next, which now goes to the window instead.
      if (left != 0 && bitCount_ == 0) bitBuffer_ = 0;
      while (left != 0 && !inputEnded_) {
        if constexpr (kSpan) {
          const size_t available = static_cast<size_t>(inEnd_ - in_);
          if (available != 0) {
            unsigned piece = kWindowSize - pos;
            if (piece > left) piece = left;
            if (piece > available) piece = static_cast<unsigned>(available);
            std::memcpy(window + pos, in_, piece);
            in_ += piece;
            pos += piece;
            left -= piece;
            if (pos == kWindowSize) {
              FlushFullWindow();
              pos = 0;
            }
            continue;
          }
          ReturnSpan();
        }
        const int c = io_.NextByte();
        if (c < 0) {
          inputEnded_ = true;
          break;
        }
        put(static_cast<unsigned char>(c));
        --left;
        TakeSpan();
      }
    }
    // The bytewise form, and the end of the input: the byte that runs out is
    // still stored (as zeros), then the block ends.
    while (left != 0 && bitCount_ >= 0) {
      Need(8);
      put(static_cast<unsigned char>(bitBuffer_));
      Drop(8);
      --left;
    }
    windowPos_ = pos;
    return kInflateOk;
  }

  int FixedBlock() {
    FixedTableSet& set = state_.fixedSets[method_];
    const int built = UseFixedTables(set, method_ == 1);
    if (built != kCodeComplete) return built;
    PackedTable literals{}, distances{};
    if constexpr (kFast) {
      // Rebuilt per block: 2^9 + 2^5 entries cost less than keeping track
      // of which code the scratch tables hold.
      uint8_t lengths[kMaxSymbols];
      std::memset(lengths, 8, 144);
      std::memset(lengths + 144, 9, 112);
      std::memset(lengths + 256, 7, 24);
      std::memset(lengths + 280, 8, 8);
      literals = BuildPackedTable(lengths, kMaxSymbols, 257, LengthBase[method_], LengthExtra[method_],
                                  kPackedLiteralRoot, state_.packedLiterals);
      std::memset(lengths, 5, 32);
      distances = BuildPackedTable(lengths, 32, 0, DistanceBase, DistanceExtra[method_],
                                   kPackedDistanceRoot, state_.packedDistances);
    }
    return DecodeCodes(set.literalTree, set.literalBits, set.distanceTree, set.distanceBits,
                       literals, distances);
  }

  int DynamicBlock() {
    const unsigned literalCount = Take(5) + 257;  // 257..288
    const unsigned distanceCount = Take(5) + 1;   // 1..32
    const unsigned lengthCodeCount = Take(4) + 4;  // 4..19

    uint8_t lengths[kMaxSymbols + 32] = {};
    for (unsigned i = 0; i < lengthCodeCount && bitCount_ >= 0; ++i) {
      lengths[CodeLengthOrder[i]] = static_cast<uint8_t>(Take(3));
    }
    CodeTableEntry* lengthTree = nullptr;
    unsigned lengthBits = 7;
    int built = BuildCodeTable(lengths, 19, 19, nullptr, nullptr, &lengthTree, &lengthBits);
    if (built == kCodeIncomplete || (built == kCodeComplete && lengthBits == 0)) {
      FreeCodeTable(lengthTree);
      return kInflateBadData;
    }
    if (built != kCodeComplete) return built;

    // Literal/length and distance lengths form one sequence; repeats may
    // cross from one part into the other.
    std::memset(lengths, 0, 19);
    const unsigned total = literalCount + distanceCount;
    unsigned previous = 0;
    for (unsigned i = 0; i < total && bitCount_ >= 0;) {
      const CodeTableEntry* entry = Lookup(lengthTree, lengthBits);
      if (entry->op != kOpLiteral) {
        // Only the unused half of a single length-1 code gets here. Its
        // entry carries no symbol, so there is nothing to repeat or store.
        FreeCodeTable(lengthTree);
        return kInflateBadData;
      }
      const unsigned symbol = entry->value;
      if (symbol < 16) {
        lengths[i++] = static_cast<uint8_t>(symbol);
        previous = symbol;
        continue;
      }
      unsigned repeat;
      unsigned value = 0;
      if (symbol == 16) {
        repeat = 3 + Take(2);
        value = previous;
      } else if (symbol == 17) {
        repeat = 3 + Take(3);
        previous = 0;
      } else {
        repeat = 11 + Take(7);
        previous = 0;
      }
      if (repeat > total - i) {
        FreeCodeTable(lengthTree);
        return kInflateBadData;
      }
      while (repeat-- != 0) lengths[i++] = static_cast<uint8_t>(value);
    }
    FreeCodeTable(lengthTree);

    CodeTableEntry* literalTree = nullptr;
    unsigned literalBits = 9;
    built = BuildCodeTable(lengths, literalCount, 257, LengthBase[method_],
                           LengthExtra[method_], &literalTree, &literalBits);
    if (built == kCodeIncomplete || (built == kCodeComplete && literalBits == 0)) {
      FreeCodeTable(literalTree);
      return kInflateBadData;
    }
    if (built != kCodeComplete) return built;

    CodeTableEntry* distanceTree = nullptr;
    unsigned distanceBits = 6;
    built = BuildCodeTable(lengths + literalCount, distanceCount, 0, DistanceBase,
                           DistanceExtra[method_], &distanceTree, &distanceBits);
    if (built > kCodeIncomplete) {
      FreeCodeTable(literalTree);
      return built;
    }
    if (distanceTree == nullptr && literalCount > 257) {
      FreeCodeTable(literalTree);
      return kInflateBadData;
    }
    PackedTable packedLiterals{}, packedDistances{};
    if constexpr (kFast) {
      // The trees accepted the code; the packed tables resolve it the same way.
      packedLiterals = BuildPackedTable(lengths, literalCount, 257, LengthBase[method_],
                                        LengthExtra[method_], kPackedLiteralRoot, state_.packedLiterals);
      packedDistances = BuildPackedTable(lengths + literalCount, distanceCount, 0, DistanceBase,
                                         DistanceExtra[method_], kPackedDistanceRoot,
                                         state_.packedDistances);
    }
    const int result = DecodeCodes(literalTree, literalBits, distanceTree, distanceBits,
                                   packedLiterals, packedDistances);
    FreeCodeTable(literalTree);
    FreeCodeTable(distanceTree);
    return result;
  }

  // Follows a code through a tree (outside the symbol loop).
  const CodeTableEntry* Lookup(const CodeTableEntry* tree, unsigned bits) {
    Need(static_cast<int>(bits));
    const CodeTableEntry* entry = tree + Peek(bits);
    Drop(entry->bits);
    while (entry->op > kOpLiteral && entry->op <= kOpLiteral + kMaxCodeLength) {
      const unsigned more = entry->op - kOpLiteral;
      Need(static_cast<int>(more));
      entry = entry->next + Peek(more);
      Drop(entry->bits);
    }
    return entry;
  }

  // Copies a match whose source wraps or whose end passes the window's end,
  // in pieces that end at the window's end. A piece whose source lies before
  // it without overlap, or anywhere after it, moves as a block (memmove: a
  // Deflate64 source after the destination can still overlap it); an
  // overlapping piece goes byte by byte, so a short distance repeats the
  // bytes it has just written.
  unsigned CopyInPieces(unsigned pos, unsigned length, unsigned distance) {
    unsigned char* const window = state_.window;
    unsigned source = (pos - distance) & (kWindowSize - 1);
    while (length != 0) {
      source &= kWindowSize - 1;
      unsigned piece = kWindowSize - (source > pos ? source : pos);
      if (piece > length) piece = length;
      if (static_cast<uint32_t>(pos - source) >= piece) {
        std::memmove(window + pos, window + source, piece);
      } else {
        for (unsigned k = 0; k < piece; ++k) window[pos + k] = window[source + k];
      }
      pos += piece;
      source += piece;
      length -= piece;
      if (pos == kWindowSize) {
        FlushFullWindow();
        pos = 0;
      }
    }
    return pos;
  }

  // A match whose source and destination both lie in [0, pos + length)
  // with pos + length <= 65536. Writes nothing past the match's end: the
  // bytes there are older output still reachable by later distances (from
  // the next member too), so the usual trick of copying whole words past
  // the end is not open here.
  static void CopyInside(unsigned char* out, unsigned length, unsigned distance) {
    const unsigned char* in = out - distance;
    uint64_t word;
    if (distance >= 8 && length >= 8) {
      // Eight at a time: each word's source was final before it is read.
      // The last word is aligned to the end; it rewrites equal bytes.
      unsigned done = 0;
      for (; done + 8 <= length; done += 8) {
        std::memcpy(&word, in + done, 8);
        std::memcpy(out + done, &word, 8);
      }
      if (done != length) {
        std::memcpy(&word, in + length - 8, 8);
        std::memcpy(out + length - 8, &word, 8);
      }
    } else if (distance >= 8 && length >= 4) {
      // Two words that may overlap in the destination; the source, eight
      // or more bytes back, does not overlap it.
      uint32_t head, tail;
      std::memcpy(&head, in, 4);
      std::memcpy(&tail, in + length - 4, 4);
      std::memcpy(out, &head, 4);
      std::memcpy(out + length - 4, &tail, 4);
    } else if (distance == 1) {
      std::memset(out, in[0], length);
    } else if (distance >= 4 && length >= 8) {
      // Whole periods of four or more bytes: each 4-byte piece reads bytes
      // written at least four bytes earlier.
      unsigned done = 0;
      uint32_t piece;
      for (; done + 4 <= length; done += 4) {
        std::memcpy(&piece, in + done, 4);
        std::memcpy(out + done, &piece, 4);
      }
      for (; done < length; ++done) out[done] = in[done];
    } else {
      for (unsigned k = 0; k < length; ++k) out[k] = in[k];
    }
  }

  // The symbols of one block up to its end-of-block code: through the
  // packed tables while the fast policy can (see the banner), else through
  // the trees.
  int DecodeCodes(const CodeTableEntry* literalTree, unsigned literalBits,
                  const CodeTableEntry* distanceTree, unsigned distanceBits,
                  PackedTable packedLiterals, PackedTable packedDistances) {
    uint64_t buffer = bitBuffer_;
    int count = bitCount_;
    unsigned pos = windowPos_;
    unsigned char* const window = state_.window;
    auto need = [&](unsigned n) {
      if (count < static_cast<int>(n)) Fill(buffer, count, static_cast<int>(n));
    };
    auto drop = [&](unsigned n) {
      buffer >>= n;
      count -= static_cast<int>(n);
    };
    auto follow = [&](const CodeTableEntry* entry) {
      drop(entry->bits);
      while (entry->op > kOpLiteral && entry->op <= kOpLiteral + kMaxCodeLength) {
        const unsigned more = entry->op - kOpLiteral;
        need(more);
        entry = entry->next + LowBits(buffer, more);
        drop(entry->bits);
      }
      return entry;
    };
    // Writes a match at pos, flushing the window when it fills.
    auto copyMatch = [&](unsigned length, unsigned distance) {
      if (kFast && distance <= pos && length <= kWindowSize - pos) {
        CopyInside(window + pos, length, distance);
        pos += length;
        if (pos == kWindowSize) {
          FlushFullWindow();
          pos = 0;
        }
      } else {
        pos = CopyInPieces(pos, length, distance);
      }
    };

    const uint32_t* const literals = packedLiterals.entries;
    const uint64_t literalMask = (uint64_t{1} << packedLiterals.rootBits) - 1;
    const uint32_t* const distances = packedDistances.entries;
    const uint64_t distanceMask = (uint64_t{1} << packedDistances.rootBits) - 1;

    int result;
    for (;;) {
      if constexpr (kFast) {
        if (pos < kWindowSize - kFastLiteralRoom && !inputEnded_) {
          if (count < kRefillLimit) Fill(buffer, count, kRefillLimit);
        }
        // With the input still running the buffer now holds 56 or more
        // bits: three literal codes, or a Deflate match.
        if (pos < kWindowSize - kFastLiteralRoom && !inputEnded_) {
          uint32_t entry = literals[buffer & literalMask];
          if (entry & kPackedLiteral) {
            drop(entry & 0xFFu);
            window[pos++] = static_cast<unsigned char>(entry >> 16);
            entry = literals[buffer & literalMask];
            if (entry & kPackedLiteral) {
              drop(entry & 0xFFu);
              window[pos++] = static_cast<unsigned char>(entry >> 16);
              entry = literals[buffer & literalMask];
              if (entry & kPackedLiteral) {
                drop(entry & 0xFFu);
                window[pos++] = static_cast<unsigned char>(entry >> 16);
                continue;
              }
            }
            // Refilling adds bits above the ones `entry` was found with.
            if (count < kMatchBits) Fill(buffer, count, kMatchBits);
          }
          if (entry & kPackedLink) {
            drop(entry & 0xFFu);
            entry = literals[(entry >> 16) + LowBits(buffer, (entry >> 8) & 31u)];
          }
          if (entry & kPackedLiteral) {
            drop(entry & 0xFFu);
            window[pos++] = static_cast<unsigned char>(entry >> 16);
          } else if ((entry & kPackedExceptional) == 0) {
            drop(entry & 0xFFu);
            const unsigned lengthExtra = (entry >> 8) & 31u;
            const unsigned length = (entry >> 16) + static_cast<unsigned>(LowBits(buffer, lengthExtra));
            drop(lengthExtra);
            if (count < kDistanceBits) Fill(buffer, count, kDistanceBits);
            uint32_t far = distances[buffer & distanceMask];
            if (far & kPackedLink) {
              drop(far & 0xFFu);
              far = distances[(far >> 16) + LowBits(buffer, (far >> 8) & 31u)];
            }
            if (far & kPackedExceptional) {  // no such distance code, or not in this method
              result = kInflateBadData;
              break;
            }
            drop(far & 0xFFu);
            const unsigned distanceExtra = (far >> 8) & 31u;
            const unsigned distance = (far >> 16) + static_cast<unsigned>(LowBits(buffer, distanceExtra));
            drop(distanceExtra);
            copyMatch(length, distance);
          } else if ((entry >> 16) != 0) {  // end of block
            drop(entry & 0xFFu);
            result = kInflateOk;
            break;
          } else {
            result = kInflateBadData;
            break;
          }
          if (count < 0) {  // a refill above met the end and the symbol used missing bits
            result = kInflateOk;
            break;
          }
          continue;
        }
      }

      need(literalBits);
      const CodeTableEntry* entry = follow(literalTree + LowBits(buffer, literalBits));
      const unsigned op = entry->op;
      if (op == kOpLiteral) {
        window[pos++] = static_cast<unsigned char>(entry->value);
        if (pos == kWindowSize) {
          FlushFullWindow();
          pos = 0;
        }
      } else if (op <= 16) {
        need(op);
        const unsigned length = entry->value + static_cast<unsigned>(LowBits(buffer, op));
        drop(op);
        if (distanceTree == nullptr) {  // defensive: no length code without distances
          result = kInflateBadData;
          break;
        }
        need(distanceBits);
        const CodeTableEntry* far = follow(distanceTree + LowBits(buffer, distanceBits));
        const unsigned extra = far->op;
        if (extra > 16) {  // op 99: no such distance code, or not in this method
          result = kInflateBadData;
          break;
        }
        need(extra);
        const unsigned distance = far->value + static_cast<unsigned>(LowBits(buffer, extra));
        drop(extra);
        copyMatch(length, distance);
      } else if (op == kOpEndOfBlock) {
        result = kInflateOk;
        break;
      } else {
        result = kInflateBadData;
        break;
      }
      if (count < 0) {  // that symbol used bits beyond the input
        result = kInflateOk;
        break;
      }
    }
    bitBuffer_ = buffer;
    bitCount_ = count;
    windowPos_ = pos;
    return result;
  }

  Inflater& state_;
  Io& io_;
  const int method_;        // 0 Deflate, 1 Deflate64
  uint64_t bitBuffer_ = 0;  // see the banner
  int bitCount_ = 0;
  bool inputEnded_ = false;
  unsigned windowPos_ = 0;
  const unsigned char* in_ = nullptr;         // next unused byte of the span
  const unsigned char* spanStart_ = nullptr;  // where the span began (for SkipInput)
  const unsigned char* inEnd_ = nullptr;      // end of the span
};

}  // namespace inflate_internal
