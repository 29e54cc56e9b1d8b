// The Deflate (method 8) and Deflate64 (method 9) decoder of one archive
// member. The decoder pulls compressed bytes one at a time from an I/O object
// given as a template parameter, so that the byte fetch of the archive input
// is inlined into the bit refill, and hands its output back to the same
// object in pieces of the 64 KiB window. Portable: no Windows header.
//
// Contract with the caller (the member extraction):
//
//   InflateResult Inflate(Io& io, bool isDeflate64);
//
//   io.NextByte()                     -> int
//       The next byte of the member's compressed data (0..255), or -1 once
//       the data is exhausted or cannot be read. After -1 the decoder never
//       calls it again during this member; the missing bits read as zeros.
//       The decoder may fetch up to 8 bytes beyond the last bit it needs
//       (bytes of the member that follow the final block, or -1).
//   io.FlushOutput(bytes, count)      -> void
//       Called with the window and 65536 each time the window fills, and
//       once at the end of a successful member with the bytes produced since
//       the last flush (possibly 0). Not called at the end of a failed or
//       cancelled member; what was flushed before stays flushed. The bytes
//       are valid only during the call.
//   io.IsStopRequested()              -> bool
//       Asked after every block that ended without error; true makes the
//       decoder return InflateResult::BadData at once, without the final flush.
//   io.ShowProgress()                 -> void
//       Called after every block that ended without error and was not
//       stopped; the caller reports its archive position and may let one
//       window message run there.
//
//   Result: an InflateResult below.
//
// Optional, detected at compile time (InflateSpanIo): an object that holds
// the compressed bytes in memory can also lend them as a span, which lets
// the fast decoder load eight bytes at a time and copy stored blocks whole.
//
//   io.InputSpan(&next)               -> size_t
//       Sets next to the bytes that NextByte would return next and returns
//       how many of them lie there contiguously, without reading anything
//       (0 is allowed: the decoder then calls NextByte, which refills).
//   io.SkipInput(count)               -> void
//       Consumes count bytes of that span, as count NextByte calls would.
//
//   The decoder keeps a span only while it calls nothing but FlushOutput,
//   which must leave the input alone; it hands back what it used before it
//   calls NextByte, IsStopRequested or ShowProgress, and before it returns.
//   It never reads outside the span, and never consumes more than NextByte
//   would have given it, so the two kinds of object see the same input
//   position whenever they are asked.
//
// The window belongs to the caller's Inflater (one per extraction run) and keeps its contents
// from one member to the next: a member starts writing at position 0, and a
// distance reaching before its first byte copies whatever the window holds
// (zeros after ResetInflater, else older bytes). The stored copy of the
// extraction may fill the same window.
//
// End of input: a block is left as soon as a symbol (or a stored byte) used
// bits beyond the end of the data; the symbol is completed with zero bits
// first. The next block header then gives BadHeader, unless the block
// was the last one, in which case the member ends with Ok and short
// output (the caller's CRC and size check reject it). A look-ahead beyond
// the end that is not used ends nothing, so a valid stream is always decoded
// to its end.
#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "formats/inflate/code_tables.h"
#include "formats/inflate/packed_tables.h"

// Results of Inflate.
enum class InflateResult : int {
  Ok = 0,         // every block up to the last one decoded and flushed
  BadData = 1,    // invalid code, bad stored length, bad code lengths,
                  // incomplete code, or a stop request
  BadHeader = 2,  // block type 3, data ended in a block header, or an
                  // over-subscribed code
  NoMemory = 3,   // a code table could not be allocated
};
inline constexpr InflateResult kInflateOk = InflateResult::Ok;
inline constexpr InflateResult kInflateBadData = InflateResult::BadData;
inline constexpr InflateResult kInflateBadHeader = InflateResult::BadHeader;
inline constexpr InflateResult kInflateNoMemory = InflateResult::NoMemory;

namespace inflate_internal {
// The same results as the block decoder passes them on, with the code
// tables' own (code_tables.h) among them.
constexpr int kResultOk = 0;
constexpr int kResultBadData = 1;
constexpr int kResultBadHeader = 2;
constexpr int kResultNoMemory = 3;
static_assert(kResultNoMemory == kCodeNoMemory, "a table's allocation failure is the decoder's");
}  // namespace inflate_internal

constexpr unsigned kWindowSize = 65536;

template <class Io>
concept InflateSpanIo = requires(Io& io, const unsigned char** next, size_t count) {
  { io.InputSpan(next) } -> std::convertible_to<size_t>;
  io.SkipInput(count);
};

template <class Io>
concept InflateIo = requires(Io& io, const unsigned char* bytes, unsigned count) {
  { io.NextByte() } -> std::convertible_to<int>;
  io.FlushOutput(bytes, count);
  { io.IsStopRequested() } -> std::convertible_to<bool>;
  io.ShowProgress();
};

namespace inflate_internal {
// Older window bytes the fast decoder keeps aside ahead of its write
// position (block_decoder.h, SetAsideAhead).
constexpr unsigned kShadowSize = 4096;
}  // namespace inflate_internal

// The decoder's lasting state: the window shared by both methods and the
// fixed trees of each method, built on first use and kept for the run.
struct Inflater {
  alignas(64) unsigned char window[kWindowSize];
  FixedTableSet fixedSets[2];  // [0] Deflate, [1] Deflate64
  // Scratch of the fast decoder: the packed forms of the current block's
  // codes, rebuilt for every block (nothing in them outlives it).
  alignas(64) uint32_t packedLiterals[inflate_internal::kPackedLiteralEntries];
  alignas(64) uint32_t packedDistances[inflate_internal::kPackedDistanceEntries];
  // Scratch of the fast decoder: the older window bytes just ahead of the
  // write position, kept while its match copies write past their ends and
  // put back before Inflate returns.
  alignas(64) unsigned char shadow[inflate_internal::kShadowSize];
};

// Start of an extraction run: frees the fixed trees and clears the window.
void ResetInflater(Inflater& state);

// End of an archive's processing: frees the fixed trees of both methods.
void ReleaseFixedTables(Inflater& state);

#include "formats/inflate/block_decoder.h"

// Decodes one member into `state`'s window (see the contract above).
template <InflateIo Io>
InflateResult Inflate(Inflater& state, Io& io, bool isDeflate64) {
  return static_cast<InflateResult>(inflate_internal::BlockDecoder<true, Io>(state, io, isDeflate64).Run());
}


// The decoder's input and output reached through virtual calls. Every
// caller in the program (a member's stream, the packed texts and pictures)
// goes through this one type, so the program holds one copy of the fast
// decoder rather than one per caller. The decoder calls it only at the
// edges of a lent span, once per window of output and between blocks, so
// the indirection costs nothing measurable.
class InflateStream {
 public:
  virtual int NextByte() = 0;
  virtual size_t InputSpan(const unsigned char** next) = 0;
  virtual void SkipInput(size_t count) = 0;
  virtual void FlushOutput(const unsigned char* bytes, unsigned count) = 0;
  virtual bool IsStopRequested() = 0;
  virtual void ShowProgress() = 0;

 protected:
  InflateStream() = default;
  InflateStream(const InflateStream&) = default;
  InflateStream& operator=(const InflateStream&) = default;
  ~InflateStream() = default;
};

// Inflate over an InflateStream (inflate_stream.cpp holds its one copy).
InflateResult InflateStreamed(Inflater& state, InflateStream& io, bool isDeflate64);

// The plain decoder: fetches only the bits it needs, one byte at a time
// (never through a span), decodes through the trees alone and copies
// matches in window-sized pieces. Same results, output and calls as Inflate
// apart from the timing of NextByte; kept to check the fast one.
template <InflateIo Io>
InflateResult InflatePlain(Inflater& state, Io& io, bool isDeflate64) {
  return static_cast<InflateResult>(inflate_internal::BlockDecoder<false, Io>(state, io, isDeflate64).Run());
}
