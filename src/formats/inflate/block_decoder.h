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

// Span bytes the fast loop wants before a turn, so that it loads words
// without looking at the span's end: a turn refills at most three times,
// each loading 8 bytes and advancing by at most 7.
constexpr long kFastInputMargin = 32;
static_assert(kFastInputMargin >= 7 + 7 + 8 + 8, "three refills of a turn stay in the span");

// Bytes a fast match copy may write past the match's end (five words for
// any match of up to 40 bytes, whole words beyond), and how far ahead of
// the write position the window's older bytes are kept aside so that
// such writes can be undone (see Inflater::shadow).
constexpr unsigned kOvershoot = 40;
static_assert(kOvershoot <= 8 * 5 && kOvershoot >= 8, "the copy's words fit the overshoot");
static_assert(kShadowSize + kOvershoot <= 32768, "a Deflate distance never reads a clobbered byte");

// A dynamic block's tree, freed when the block ends however it ends: the
// output callback may end the whole extraction by throwing mid-block.
class OwnedTree {
 public:
  OwnedTree() = default;
  ~OwnedTree() { Reset(); }
  OwnedTree(const OwnedTree&) = delete;
  OwnedTree& operator=(const OwnedTree&) = delete;
  void Reset() {
    FreeCodeTable(tree);
    tree = nullptr;
  }
  CodeTableEntry* tree = nullptr;
};

inline uint64_t LowBits(uint64_t buffer, unsigned n) {
  return buffer & ((uint64_t{1} << n) - 1);
}

inline uint64_t LoadLittle64(const unsigned char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

inline void StoreLittle64(unsigned char* p, uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(p, &word, 8);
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
    RestoreAhead();
    return result;
  }

 private:
  int RunBlocks() {
    for (;;) {
      Need(3);
      const bool last = (bitBuffer_ & 1u) != 0;
      const unsigned type = static_cast<unsigned>(bitBuffer_ >> 1) & 3u;
      Drop(3);
      if (bitCount_ < 0) return kResultBadHeader;
      int result;
      switch (type) {
        case 0: result = StoredBlock(); break;
        case 1: result = FixedBlock(); break;
        case 2: result = DynamicBlock(); break;
        default: return kResultBadHeader;
      }
      if (result != kResultOk) return result;
      ReturnSpan();
      if (io_.IsStopRequested()) return kResultBadData;
      io_.ShowProgress();
      TakeSpan();
      if (last) break;
    }
    io_.FlushOutput(state_.window, windowPos_);
    return kResultOk;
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
  // Fill on the member state, out of the symbol loop's way.
  [[gnu::noinline]] void FillState(int n) { Fill(bitBuffer_, bitCount_, n); }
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

  void FlushFullWindow() {
    io_.FlushOutput(state_.window, kWindowSize);
    shadowStart_ = shadowEnd_ = 0;  // writing starts again at 0; nothing is clobbered
  }

  // Fast Deflate match copies may write up to kOvershoot bytes past the
  // match's end. Those bytes are older output (from the last turn of the
  // window, or an earlier member) that a later member can still reach, so
  // before a copy may write past shadowEnd_ the older bytes of the next
  // kShadowSize positions are set aside in state_.shadow, and when the
  // member leaves the decoder whatever lies past the write position is put
  // back. Within the member nothing reads them first: a Deflate distance
  // (at most 32768) reaches a position ahead of the write position only
  // 32768 or more bytes ahead of it, beyond anything clobbered.
  // Returns the new end of the bytes set aside (at most the window's end).
  [[gnu::noinline]] unsigned SetAsideAhead(unsigned pos) {
    unsigned char* const window = state_.window;
    unsigned char* const shadow = state_.shadow;
    const unsigned end = kWindowSize - pos < kShadowSize ? kWindowSize : pos + kShadowSize;
    unsigned kept = 0;
    if (shadowEnd_ > pos) {  // shadowStart_ <= pos: the older bytes of [pos, shadowEnd_)
      kept = shadowEnd_ - pos;
      std::memmove(shadow, shadow + (pos - shadowStart_), kept);
    }
    std::memcpy(shadow + kept, window + pos + kept, end - pos - kept);
    shadowStart_ = pos;
    shadowEnd_ = end;
    return end;
  }

  // Puts back the older bytes past the write position (see SetAsideAhead).
  void RestoreAhead() {
    if constexpr (kFast) {
      if (shadowEnd_ > windowPos_) {
        std::memcpy(state_.window + windowPos_, state_.shadow + (windowPos_ - shadowStart_),
                    shadowEnd_ - windowPos_);
      }
      shadowStart_ = shadowEnd_ = 0;
    }
  }

  int StoredBlock() {
    Drop(bitCount_ & 7);  // to a byte boundary; bitCount_ >= 0 after the header check
    const unsigned length = Take(16);
    const unsigned check = Take(16);
    if (length != (~check & 0xFFFFu)) return kResultBadData;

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
    return kResultOk;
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
    OwnedTree lengthTree;
    unsigned lengthBits = 7;
    int built = BuildCodeTable(lengths, 19, 19, nullptr, nullptr, &lengthTree.tree, &lengthBits);
    if (built == kCodeIncomplete || (built == kCodeComplete && lengthBits == 0)) {
      return kResultBadData;
    }
    if (built != kCodeComplete) return built;

    // Literal/length and distance lengths form one sequence; repeats may
    // cross from one part into the other.
    std::memset(lengths, 0, 19);
    const unsigned total = literalCount + distanceCount;
    unsigned previous = 0;
    for (unsigned i = 0; i < total && bitCount_ >= 0;) {
      const CodeTableEntry* entry = Lookup(lengthTree.tree, lengthBits);
      if (entry->op != kOpLiteral) {
        // Only the unused half of a single length-1 code gets here. Its
        // entry carries no symbol, so there is nothing to repeat or store.
        return kResultBadData;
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
        return kResultBadData;
      }
      while (repeat-- != 0) lengths[i++] = static_cast<uint8_t>(value);
    }
    lengthTree.Reset();

    OwnedTree literalTree;
    unsigned literalBits = 9;
    built = BuildCodeTable(lengths, literalCount, 257, LengthBase[method_],
                           LengthExtra[method_], &literalTree.tree, &literalBits);
    if (built == kCodeIncomplete || (built == kCodeComplete && literalBits == 0)) {
      return kResultBadData;
    }
    if (built != kCodeComplete) return built;

    OwnedTree distanceTree;
    unsigned distanceBits = 6;
    built = BuildCodeTable(lengths + literalCount, distanceCount, 0, DistanceBase,
                           DistanceExtra[method_], &distanceTree.tree, &distanceBits);
    if (built > kCodeIncomplete) {
      return built;
    }
    if (distanceTree.tree == nullptr && literalCount > 257) {
      return kResultBadData;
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
    return DecodeCodes(literalTree.tree, literalBits, distanceTree.tree, distanceBits,
                       packedLiterals, packedDistances);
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
  [[gnu::always_inline]] static void CopyInside(unsigned char* out, unsigned length, unsigned distance) {
    const unsigned char* in = out - distance;
    if (distance >= 8) {
      // Source and destination do not overlap within a word, so each word
      // read below is final before it is read: either it lies wholly before
      // `out`, or it lies in words this copy has already written. A last
      // word aligned to the end rewrites equal bytes.
      if (length <= 8) {
        if (length >= 4) {
          Move<4>(out, in);
          Move<4>(out + length - 4, in + length - 4);
        } else {
          for (unsigned k = 0; k < length; ++k) out[k] = in[k];
        }
      } else if (length <= 16) {
        Move<8>(out, in);
        Move<8>(out + length - 8, in + length - 8);
      } else if (distance >= 16) {
        unsigned done = 0;
        for (; done + 16 <= length; done += 16) Move<16>(out + done, in + done);
        if (done != length) Move<16>(out + length - 16, in + length - 16);
      } else {
        unsigned done = 0;
        for (; done + 8 <= length; done += 8) Move<8>(out + done, in + done);
        if (done != length) Move<8>(out + length - 8, in + length - 8);
      }
    } else if (distance == 1) {
      std::memset(out, in[0], length);
    } else if (distance >= 4 && length >= 8) {
      // Whole periods of four or more bytes: each 4-byte piece reads bytes
      // written at least four bytes earlier.
      unsigned done = 0;
      for (; done + 4 <= length; done += 4) Move<4>(out + done, in + done);
      for (; done < length; ++done) out[done] = in[done];
    } else {
      for (unsigned k = 0; k < length; ++k) out[k] = in[k];
    }
  }

  // One load, one store of n bytes (the source is read whole first).
  template <unsigned n>
  [[gnu::always_inline]] static void Move(unsigned char* out, const unsigned char* in) {
    unsigned char piece[n];
    std::memcpy(piece, in, n);
    std::memcpy(out, piece, n);
  }

  // Result of FastLoop when it stops short of the block's end.
  static constexpr int kLeftFastLoop = -1;

  // Writes a match at pos, flushing the window when it fills.
  [[gnu::always_inline]] unsigned CopyMatch(unsigned pos, unsigned length, unsigned distance) {
    if (kFast && distance <= pos && length <= kWindowSize - pos) {
      CopyInside(state_.window + pos, length, distance);
      pos += length;
      if (pos == kWindowSize) {
        FlushFullWindow();
        pos = 0;
      }
      return pos;
    }
    return CopyInPieces(pos, length, distance);
  }

  // Whether FastLoop may run: room for its literals before the window's
  // end, and input for a whole turn (from the span without a look at its
  // end, or through NextByte until it ends).
  bool FastLoopCanRun(unsigned pos, const unsigned char* in, bool ended) const {
    if (pos >= kWindowSize - kFastLiteralRoom) return false;
    if constexpr (kSpan) {
      return inEnd_ - in >= kFastInputMargin;
    } else {
      return !ended;
    }
  }
  // The same inside FastLoop, given the span's last starting position.
  static bool FastLoopCanRun(unsigned pos, const unsigned char* in, const unsigned char* inLast) {
    if (pos >= kWindowSize - kFastLiteralRoom) return false;
    if constexpr (kSpan) {
      return in <= inLast;
    } else {
      return true;
    }
  }

  // Copies a Deflate match of distance 8 or more in whole words, writing
  // up to kOvershoot bytes past its end and reading as far past its
  // source's end. Only when pos + length + kOvershoot <= shadowEnd_ (see
  // SetAsideAhead), and when the source and those bytes past it lie below
  // the window's end: either before the write position, or, for a distance
  // beyond it, at least 32768 bytes ahead of it, where no write reaches.
  [[gnu::always_inline]] static void CopyWords(unsigned char* out, const unsigned char* from,
                                               unsigned length) {
    // Five words cover nearly every match.
    Move<8>(out, from);
    Move<8>(out + 8, from + 8);
    Move<8>(out + 16, from + 16);
    Move<8>(out + 24, from + 24);
    Move<8>(out + 32, from + 32);
    for (unsigned done = 40; done < length; done += 8) Move<8>(out + done, from + done);
  }

  // Copies a Deflate match of distance 1..7 inside the window in whole
  // words of its repeating pattern, writing up to 7 bytes past its end.
  // Only when pos + length + kOvershoot <= shadowEnd_, like CopyWords.
  static void CopyPattern(unsigned char* out, unsigned length, unsigned distance) {
    // The word at the source holds one period, then bytes not yet written.
    uint64_t pattern = LoadLittle64(out - distance) & ((uint64_t{1} << (8 * distance)) - 1);
    for (unsigned period = distance; period < 8; period *= 2) pattern |= pattern << (8 * period);
    // Each word starts a whole number of periods after the match's start.
    const unsigned step = 8 - 8 % distance;
    for (unsigned done = 0; done < length; done += step) StoreLittle64(out + done, pattern);
  }

  // The matches FastLoop does not copy in whole words at once: those that
  // need more of the window set aside first, the short distances, sources
  // that wrap and copies that reach the window's end. Out of the loop, so
  // that the loop's state stays in registers. Returns the new position.
  [[gnu::noinline]] unsigned CopyMatchOutOfLoop(unsigned pos, unsigned length, unsigned distance) {
    // A Deflate64 distance reaches 65536 bytes back, that is, anywhere
    // ahead of the write position: its copies stay exact.
    if (method_ == 0) {
      unsigned char* const window = state_.window;
      const unsigned from = (pos - distance) & (kWindowSize - 1);
      const unsigned end = pos + length + kOvershoot;
      if (end > shadowEnd_ && end <= kWindowSize) SetAsideAhead(pos);
      if (end <= shadowEnd_) {
        if (distance >= 8 && from + length + kOvershoot <= kWindowSize) {
          CopyWords(window + pos, window + from, length);
          return pos + length;
        }
        if (distance < 8 && distance <= pos) {
          CopyPattern(window + pos, length, distance);
          return pos + length;
        }
      }
    }
    return CopyMatch(pos, length, distance);
  }

  // The fast symbol loop, on the packed tables, with all of its state in
  // locals (none passed by address: every byte stored to the window may
  // alias a member, which would then be reloaded after each). Leaves when
  // FastLoopCanRun fails, with kLeftFastLoop, or at the block's end or an
  // invalid code with the block's result.
  //
  // The next symbol's root entry is looked up as soon as the bits of the
  // current one are dropped, before its bytes are written and before the
  // buffer is refilled: a refill only adds bits above those the lookup
  // used. Lent words always put true input bits above the count (at least
  // 64 - 48 after any symbol), so through a span the entry is final; through
  // NextByte the bits above the count are zeros until fetched, so there it
  // is looked up again after each refill.
  int FastLoop(PackedTable packedLiterals, PackedTable packedDistances) {
    uint64_t buffer = bitBuffer_;
    int count = bitCount_;
    unsigned pos = windowPos_;
    bool ended = inputEnded_;
    const unsigned char* in = in_;
    // The span's last position from which a turn may start (the caller
    // made sure that the span holds kFastInputMargin bytes from in_).
    const unsigned char* const inLast = kSpan ? inEnd_ - kFastInputMargin : nullptr;
    unsigned char* const window = state_.window;
    const uint32_t* const literals = packedLiterals.entries;
    constexpr uint64_t literalMask = (uint64_t{1} << kPackedLiteralRoot) - 1;
    const uint32_t* const distances = packedDistances.entries;
    constexpr uint64_t distanceMask = (uint64_t{1} << kPackedDistanceRoot) - 1;
    // Matches whose words end at or below this go straight to CopyWords;
    // 0 for Deflate64, whose copies never go past their end.
    unsigned shadowEnd = shadowEnd_;

    // To 56 bits or more, unless the input ends (NextByte only). From the
    // span it is also done without a test where it is most often due: with
    // 56 bits or more it adds nothing and advances nothing, and a refill
    // that is not taken costs more in mispredicted branches than it saves.
    auto refill = [&]() __attribute__((always_inline)) {
      if constexpr (kSpan) {
        buffer |= LoadLittle64(in) << count;
        in += (63 - count) >> 3;
        count |= 56;
      } else {
        while (count <= kRefillLimit && !ended) {
          const int c = io_.NextByte();
          if (c < 0) {
            ended = true;
            break;
          }
          buffer |= static_cast<uint64_t>(c) << count;
          count += 8;
        }
      }
    };
    auto drop = [&](uint32_t entry) __attribute__((always_inline)) {
      buffer >>= entry & 0xFFu;
      count -= static_cast<int>(entry & 0xFFu);
    };
    auto lookup = [&]() __attribute__((always_inline)) { return literals[buffer & literalMask]; };

    int result = kLeftFastLoop;
    if (count < kRefillLimit) refill();
    uint32_t entry = lookup();
    // A turn: the buffer holds 56 or more bits unless the input just ended,
    // and `entry` is the root entry of its next code.
    while (kSpan || !ended) {
      if (entry & kPackedLiteral) {
        drop(entry);
        window[pos++] = static_cast<unsigned char>(entry >> 16);
        entry = lookup();
        if (entry & kPackedLiteral) {
          drop(entry);
          window[pos++] = static_cast<unsigned char>(entry >> 16);
          entry = lookup();
          if (entry & kPackedLiteral) {
            // Three codes of at most 15 bits leave 11 for this lookup.
            drop(entry);
            window[pos++] = static_cast<unsigned char>(entry >> 16);
            entry = lookup();
            goto nextTurn;
          }
        }
        if (kSpan || count < kMatchBits) refill();
      }
      if (entry & kPackedLink) {
        drop(entry);
        entry = literals[(entry >> 16) + LowBits(buffer, (entry >> 8) & 31u)];
      }
      if (entry & kPackedLiteral) {
        drop(entry);
        window[pos++] = static_cast<unsigned char>(entry >> 16);
        entry = lookup();
      } else if ((entry & kPackedExceptional) == 0) {
        uint64_t before = buffer;
        drop(entry);  // the length code and its extra bits
        const unsigned length = PackedBasePlusExtra(entry, before);
        if (count < kDistanceBits) refill();  // Deflate64's 16 extra bits only
        uint32_t farEntry = distances[buffer & distanceMask];
        if (farEntry & kPackedLink) {
          drop(farEntry);
          farEntry = distances[(farEntry >> 16) + LowBits(buffer, (farEntry >> 8) & 31u)];
        }
        if (farEntry & kPackedExceptional) {  // no such distance code, or not in this method
          result = kResultBadData;
          break;
        }
        before = buffer;
        drop(farEntry);
        const unsigned distance = PackedBasePlusExtra(farEntry, before);
        entry = lookup();
        const unsigned from = (pos - distance) & (kWindowSize - 1);  // wraps for older output
        if (distance >= 8 && pos + length + kOvershoot <= shadowEnd &&
            from + length + kOvershoot <= kWindowSize) {
          CopyWords(window + pos, window + from, length);
          pos += length;
        } else {
          pos = CopyMatchOutOfLoop(pos, length, distance);
          shadowEnd = shadowEnd_;
        }
      } else if ((entry >> 16) != 0) {  // end of block
        drop(entry);
        result = kResultOk;
        break;
      } else {
        result = kResultBadData;
        break;
      }
      // Through a span every bit is input; through NextByte a refill may
      // have met the end, and a symbol that used missing bits ends the block.
      if (!kSpan && count < 0) {
        result = kResultOk;
        break;
      }
    nextTurn:
      if (!FastLoopCanRun(pos, in, inLast)) break;
      if constexpr (kSpan) {
        refill();
      } else if (count < kRefillLimit) {
        refill();
        entry = lookup();
      }
    }
    bitBuffer_ = buffer;
    bitCount_ = count;
    windowPos_ = pos;
    inputEnded_ = ended;
    in_ = in;
    return result;
  }

  // The symbols of one block up to its end-of-block code: in FastLoop
  // while it can run (see the banner), one symbol at a time through the
  // trees otherwise.
  int DecodeCodes(const CodeTableEntry* literalTree, unsigned literalBits,
                  const CodeTableEntry* distanceTree, unsigned distanceBits,
                  PackedTable packedLiterals, PackedTable packedDistances) {
    int result;
    for (;;) {
      if constexpr (kFast) {
        if (FastLoopCanRun(windowPos_, in_, inputEnded_)) {
          result = FastLoop(packedLiterals, packedDistances);
          if (result != kLeftFastLoop) return result;
        }
      }
      uint64_t buffer = bitBuffer_;
      int count = bitCount_;
      unsigned pos = windowPos_;
      auto need = [&](unsigned n) {
        if (count < static_cast<int>(n)) {
          bitBuffer_ = buffer;
          bitCount_ = count;
          Fill(bitBuffer_, bitCount_, static_cast<int>(n));
          buffer = bitBuffer_;
          count = bitCount_;
        }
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

      result = kLeftFastLoop;
      need(literalBits);
      const CodeTableEntry* entry = follow(literalTree + LowBits(buffer, literalBits));
      const unsigned op = entry->op;
      if (op == kOpLiteral) {
        state_.window[pos++] = static_cast<unsigned char>(entry->value);
        if (pos == kWindowSize) {
          FlushFullWindow();
          pos = 0;
        }
      } else if (op <= 16) {
        need(op);
        const unsigned length = entry->value + static_cast<unsigned>(LowBits(buffer, op));
        drop(op);
        if (distanceTree == nullptr) {  // defensive: no length code without distances
          result = kResultBadData;
        } else {
          need(distanceBits);
          const CodeTableEntry* farEntry = follow(distanceTree + LowBits(buffer, distanceBits));
          const unsigned extra = farEntry->op;
          if (extra > 16) {  // op 99: no such distance code, or not in this method
            result = kResultBadData;
          } else {
            need(extra);
            const unsigned distance = farEntry->value + static_cast<unsigned>(LowBits(buffer, extra));
            drop(extra);
            pos = CopyMatch(pos, length, distance);
          }
        }
      } else if (op == kOpEndOfBlock) {
        result = kResultOk;
      } else {
        result = kResultBadData;
      }
      if (result == kLeftFastLoop && count < 0) result = kResultOk;  // that symbol used bits beyond the input
      bitBuffer_ = buffer;
      bitCount_ = count;
      windowPos_ = pos;
      if (result != kLeftFastLoop) return result;
    }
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
  unsigned shadowStart_ = 0;  // window positions whose older bytes are in state_.shadow
  unsigned shadowEnd_ = 0;
};

}  // namespace inflate_internal
