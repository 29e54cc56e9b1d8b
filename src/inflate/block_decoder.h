// The block decoder behind Inflate (include inflate/inflate.h, not this).
//
// Decoder state, kept in locals inside the symbol loop:
//   bitBuffer   unread input bits, next bit in bit 0; bits above bitCount
//               are zero, which is what makes missing input read as zeros
//   bitCount    valid bits in bitBuffer; it goes negative when a symbol used
//               more bits than the input had, and "negative" is the one test
//               for the end of input
//   inputEnded  NextByte gave -1; nothing more is fetched
//   windowPos   next write position in the window, always below 65536
//               between symbols (a full window is flushed at once)
//
// Two fetch policies share this code. The fast one refills the 64-bit buffer
// to 57..64 bits whenever a field needs more than it holds, so one refill
// covers a whole Deflate match (15 + 5 + 15 + 13 = 48 bits); a Deflate64
// match can need 15 + 16 + 15 + 14 = 60 bits and then takes a second refill
// before its distance. The plain one fetches only while the field needs
// bits. Since the end-of-input test counts used bits, not fetched ones, both
// decode every stream identically.
#pragma once
#include <cstdint>
#include <cstring>

namespace inflate_internal {

constexpr int kRefillLimit = 56;  // refill while at most this many bits are held
static_assert(kRefillLimit + 8 <= 64, "a refill byte must fit the buffer");
static_assert(kRefillLimit + 1 >= 15 + 5 + 15 + 13, "one refill covers a Deflate match");

inline uint64_t LowBits(uint64_t buffer, unsigned n) {
  return buffer & ((uint64_t{1} << n) - 1);
}

template <bool kFast, class Io>
class BlockDecoder {
 public:
  BlockDecoder(Inflater& state, Io& io, bool isDeflate64)
      : state_(state), io_(io), method_(isDeflate64 ? 1 : 0) {}

  int Run() {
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
      if (io_.IsStopRequested()) return kInflateBadData;
      io_.ShowProgress();
      if (last) break;
    }
    io_.FlushOutput(state_.window, windowPos_);
    return kInflateOk;
  }

 private:
  // Makes at least n bits available unless the input has ended.
  void Fill(uint64_t& buffer, int& count, int n) {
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
      while (left != 0 && !inputEnded_) {
        const int c = io_.NextByte();
        if (c < 0) {
          inputEnded_ = true;
          break;
        }
        put(static_cast<unsigned char>(c));
        --left;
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
    return DecodeCodes(set.literalTree, set.literalBits, set.distanceTree, set.distanceBits);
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
    const int result = DecodeCodes(literalTree, literalBits, distanceTree, distanceBits);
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
  // bytes there are older output still reachable by later distances.
  static void CopyInside(unsigned char* out, unsigned length, unsigned distance) {
    const unsigned char* in = out - distance;
    if (distance >= 8 && length >= 8) {
      // Eight at a time: each word's source was final before it is read.
      // The last word is aligned to the end; it rewrites equal bytes.
      unsigned done = 0;
      uint64_t word;
      for (; done + 8 <= length; done += 8) {
        std::memcpy(&word, in + done, 8);
        std::memcpy(out + done, &word, 8);
      }
      if (done != length) {
        std::memcpy(&word, in + length - 8, 8);
        std::memcpy(out + length - 8, &word, 8);
      }
    } else if (distance == 1) {
      std::memset(out, in[0], length);
    } else {
      for (unsigned k = 0; k < length; ++k) out[k] = in[k];
    }
  }

  // The symbols of one block up to its end-of-block code.
  int DecodeCodes(const CodeTableEntry* literalTree, unsigned literalBits,
                  const CodeTableEntry* distanceTree, unsigned distanceBits) {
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

    int result;
    for (;;) {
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
};

}  // namespace inflate_internal
