// Streams built field by field for the decoder's edge cases: stored blocks,
// both methods' special length and distance codes, window wrap-around,
// dynamic headers at their limits, the end of input and cancellation. Each
// case runs through both the fast and the plain decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "inflate/stream_support.h"

namespace {

constexpr unsigned kWin = kWindowSize;

// Canonical codes of a length list (RFC 1951).
std::vector<uint32_t> Canonical(const std::vector<uint8_t>& lengths) {
  unsigned counts[17] = {};
  for (uint8_t l : lengths) ++counts[l];
  counts[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int l = 1; l <= 16; ++l) next[l] = code = (code + counts[l - 1]) << 1;
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// The code-length code the tests use: symbols 0..15 five bits, 16 two bits,
// 17 and 18 three bits (complete).
const std::vector<uint8_t> kLengthCodeLengths = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                                 5, 5, 5, 5, 5, 5, 2, 3, 3};

struct LengthSymbol {
  unsigned symbol;
  unsigned extra = 0;  // repeat count field of 16, 17, 18
};

// Writes a dynamic block header: counts, the code-length code, then the
// length symbols as given (repeats included).
void DynamicHeader(BitWriter& w, unsigned literalCount, unsigned distanceCount,
                   const std::vector<LengthSymbol>& symbols,
                   const std::vector<uint8_t>& lengthCode = kLengthCodeLengths) {
  static const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.Put(5, literalCount - 257);  // HLIT
  w.Put(5, distanceCount - 1);   // HDIST
  w.Put(4, 19 - 4);              // HCLEN: all 19 code-length lengths follow
  for (unsigned i = 0; i < 19; ++i) w.Put(3, lengthCode[kOrder[i]]);
  const std::vector<uint32_t> codes = Canonical(lengthCode);
  for (const LengthSymbol& s : symbols) {
    w.Code(lengthCode[s.symbol], codes[s.symbol]);
    if (s.symbol == 16) w.Put(2, s.extra);
    if (s.symbol == 17) w.Put(3, s.extra);
    if (s.symbol == 18) w.Put(7, s.extra);
  }
}

std::vector<LengthSymbol> Plain(const std::vector<uint8_t>& lengths) {
  std::vector<LengthSymbol> out;
  for (uint8_t l : lengths) out.push_back({l});
  return out;
}

// A dynamic block with the given literal/length and distance lengths whose
// data is `symbols` (literal/length symbols only) then end of block.
void DynamicBlock(BitWriter& w, bool last, const std::vector<uint8_t>& literal,
                  const std::vector<uint8_t>& distance, const std::vector<unsigned>& symbols) {
  w.Put(1, last);  // BFINAL
  w.Put(2, 2);     // BTYPE: dynamic
  std::vector<uint8_t> all = literal;
  all.insert(all.end(), distance.begin(), distance.end());
  DynamicHeader(w, static_cast<unsigned>(literal.size()), static_cast<unsigned>(distance.size()), Plain(all));
  const std::vector<uint32_t> codes = Canonical(literal);
  for (unsigned s : symbols) w.Code(literal[s], codes[s]);
  w.Code(literal[256], codes[256]);  // end of block
}

void StoredBlock(BitWriter& w, bool last, const Bytes& data) {
  w.Put(1, last);  // BFINAL
  w.Put(2, 0);     // BTYPE: stored
  w.AlignToByte();
  w.Put(16, static_cast<uint32_t>(data.size()));            // LEN
  w.Put(16, ~static_cast<uint32_t>(data.size()) & 0xFFFF);  // NLEN
  for (unsigned char b : data) w.Byte(b);
}

// Fixed-block match: length symbol and extra, distance code and extra.
void FixedMatch(BitWriter& w, unsigned lengthSymbol, unsigned lengthExtraBits, unsigned lengthExtra,
                unsigned distanceCode, unsigned distanceExtraBits, unsigned distanceExtra) {
  FixedSymbol(w, lengthSymbol);
  w.Put(lengthExtraBits, lengthExtra);
  w.Code(5, distanceCode);
  w.Put(distanceExtraBits, distanceExtra);
}

Bytes Pattern(size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(i * 7 + i / 251);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Case {
  const char* name;
  bool deflate64;
  std::function<Bytes()> stream;
  InflateResult result;
  std::function<Bytes()> output;   // expected output (all flushes), if checked
  std::vector<unsigned> flushes;   // expected flush sizes, if checked
};

const Case kCases[] = {
    {"empty stored final block", false,
     [] { BitWriter w; StoredBlock(w, true, {}); return w.Finish(); },
     kInflateOk, [] { return Bytes{}; }, {0}},
    {"stored block with bad NLEN", false,
     [] {
       BitWriter w;
       w.Put(1, 1).Put(2, 0).AlignToByte();  // BFINAL, BTYPE stored
       w.Put(16, 5);                          // LEN
       w.Put(16, 0xFFFA ^ 1);                 // NLEN, not the complement
       return w.Finish();
     },
     kInflateBadData, nullptr, {}},
    {"block type 3", false,
     [] { BitWriter w; w.Put(1, 1).Put(2, 3); return w.Finish(); },
     kInflateBadHeader, nullptr, {}},
    {"no input at all", false, [] { return Bytes{}; }, kInflateBadHeader, nullptr, {}},
    {"length 258 from code 285 at distance 1 (Deflate)", false,
     [] {
       BitWriter w;
       w.Put(1, 1).Put(2, 1);         // BFINAL, BTYPE fixed
       FixedSymbol(w, 'a');           // literal
       FixedMatch(w, 285, 0, 0, 0, 0, 0);  // length 258, distance 1
       FixedSymbol(w, 256);           // end of block
       return w.Finish();
     },
     kInflateOk, [] { return Bytes(259, 'a'); }, {259}},
    {"code 285 with 16 extra bits runs across the window end (Deflate64)", true,
     [] {
       BitWriter w;
       w.Put(1, 1).Put(2, 1);               // BFINAL, BTYPE fixed
       FixedSymbol(w, 'a');                 // literal
       FixedMatch(w, 285, 16, 0xFFFF, 0, 0, 0);  // length 3 + 65535, distance 1
       FixedSymbol(w, 256);                 // end of block
       return w.Finish();
     },
     kInflateOk, [] { return Bytes(65539, 'a'); }, {kWin, 3}},
    {"distance code 30 is invalid in Deflate", false,
     [] {
       BitWriter w;
       w.Put(1, 1).Put(2, 1);                 // BFINAL, BTYPE fixed
       FixedSymbol(w, 'a');
       FixedMatch(w, 257, 0, 0, 30, 14, 0);   // length 3, distance code 30
       FixedSymbol(w, 256);
       return w.Finish();
     },
     kInflateBadData, nullptr, {}},
    {"distance code 31 is invalid in Deflate", false,
     [] {
       BitWriter w;
       w.Put(1, 1).Put(2, 1);  // BFINAL, BTYPE fixed
       FixedMatch(w, 257, 0, 0, 31, 0, 0);
       return w.Finish();
     },
     kInflateBadData, nullptr, {}},
    {"distance 65536 (code 31) repeats the bytes one window back (Deflate64)", true,
     [] {
       BitWriter w;
       StoredBlock(w, false, Pattern(65535));
       StoredBlock(w, false, Bytes{0x5A});            // window now full and flushed
       w.Put(1, 1).Put(2, 1);                         // BFINAL, BTYPE fixed
       FixedMatch(w, 258, 0, 0, 31, 14, 0x3FFF);      // length 4, distance 49153 + 16383
       FixedMatch(w, 257, 0, 0, 30, 14, 0);           // length 3, distance 32769
       FixedSymbol(w, 256);
       return w.Finish();
     },
     kInflateOk,
     [] {
       Bytes all = Concat({Pattern(65535), Bytes{0x5A}});
       for (int i = 0; i < 4; ++i) all.push_back(all[all.size() - 65536]);
       for (int i = 0; i < 3; ++i) all.push_back(all[all.size() - 32769]);
       return all;
     },
     {kWin, 7}},
    {"a distance before the member's start copies the cleared window", true,
     [] {
       BitWriter w;
       w.Put(1, 1).Put(2, 1);                  // BFINAL, BTYPE fixed
       FixedSymbol(w, 'x');
       FixedMatch(w, 257, 0, 0, 30, 14, 5);    // length 3, distance 32774
       FixedSymbol(w, 256);
       return w.Finish();
     },
     kInflateOk, [] { return Bytes{'x', 0, 0, 0}; }, {4}},
    {"a short-distance match across the window end", false,
     [] {
       BitWriter w;
       StoredBlock(w, false, Pattern(65530));
       w.Put(1, 1).Put(2, 1);                 // BFINAL, BTYPE fixed
       FixedMatch(w, 265, 1, 1, 6, 2, 0);     // length 12, distance 9
       FixedSymbol(w, 256);
       return w.Finish();
     },
     kInflateOk,
     [] {
       Bytes all = Pattern(65530);
       for (int i = 0; i < 12; ++i) all.push_back(all[all.size() - 9]);
       return all;
     },
     {kWin, 6}},
    {"exactly 65536 bytes flush once full and once empty", false,
     [] {
       BitWriter w;
       StoredBlock(w, false, Pattern(65535));
       StoredBlock(w, true, Bytes{1});
       return w.Finish();
     },
     kInflateOk, [] { return Concat({Pattern(65535), Bytes{1}}); }, {kWin, 0}},
    {"dynamic block with only the end-of-block code", false,
     [] {
       BitWriter w;
       std::vector<uint8_t> literal(257, 0);
       literal[256] = 1;
       DynamicBlock(w, true, literal, {0}, {});
       return w.Finish();
     },
     kInflateOk, [] { return Bytes{}; }, {0}},
    {"dynamic block with literals and no distance code", false,
     [] {
       BitWriter w;
       std::vector<uint8_t> literal(257, 0);
       literal['a'] = 1;
       literal[256] = 1;
       DynamicBlock(w, true, literal, {0}, {'a', 'a', 'a'});
       return w.Finish();
     },
     kInflateOk, [] { return Bytes(3, 'a'); }, {3}},
    {"more than 257 literal/length codes and no distance code", false,
     [] {
       BitWriter w;
       std::vector<uint8_t> literal(258, 0);
       literal['a'] = 1;
       literal[256] = 1;
       DynamicBlock(w, true, literal, {0}, {'a'});
       return w.Finish();
     },
     kInflateBadData, nullptr, {}},
    {"incomplete literal/length code", false,
     [] {
       BitWriter w;
       std::vector<uint8_t> literal(257, 0);
       literal['a'] = 2;
       literal[256] = 2;
       DynamicBlock(w, true, literal, {1}, {'a'});
       return w.Finish();
     },
     kInflateBadData, nullptr, {}},
    {"incomplete distance code is accepted", false,
     [] {
       BitWriter w;
       std::vector<uint8_t> literal(258, 0);
       literal['a'] = 1;
       literal[256] = 2;
       literal[257] = 2;
       w.Put(1, 1).Put(2, 2);  // BFINAL, BTYPE dynamic
       std::vector<uint8_t> all = literal;
       all.push_back(3);       // distance code 0, alone and 3 bits long
       DynamicHeader(w, 258, 1, Plain(all));
       w.Code(1, 0);           // 'a'
       w.Code(2, 3);           // length code 257: length 3
       w.Code(3, 0);           // distance code 0: distance 1
       w.Code(2, 2);           // end of block
       return w.Finish();
     },
     kInflateOk, [] { return Bytes(4, 'a'); }, {4}},
    {"over-subscribed code-length code", false,
     [] {
       BitWriter w;
       w.Put(1, 1).Put(2, 2);  // BFINAL, BTYPE dynamic
       std::vector<uint8_t> lengthCode(19, 1);
       DynamicHeader(w, 257, 1, {}, lengthCode);
       return w.Finish();
     },
     kInflateBadHeader, nullptr, {}},
    {"code-length repeat past the end of the lengths", false,
     [] {
       BitWriter w;
       w.Put(1, 1).Put(2, 2);  // BFINAL, BTYPE dynamic
       // 257 + 1 lengths; zeros 138 + 118 = 256, then a repeat of 3 more.
       DynamicHeader(w, 257, 1, {{18, 127}, {18, 107}, {1}, {16, 0}});
       return w.Finish();
     },
     kInflateBadData, nullptr, {}},
    {"a repeat may cross into the distance lengths", false,
     [] {
       BitWriter w;
       w.Put(1, 1).Put(2, 2);  // BFINAL, BTYPE dynamic
       // 257 literal/length + 2 distance lengths: 138 + 117 zeros, a 1 for
       // symbol 255, and its repeat gives 1 to symbol 256 and both distances.
       DynamicHeader(w, 257, 2, {{18, 127}, {18, 106}, {1}, {16, 0}});
       w.Code(1, 0);  // symbol 255
       w.Code(1, 1);  // end of block
       return w.Finish();
     },
     kInflateOk, [] { return Bytes{255}; }, {1}},
    {"code-length code with one length-1 code hits its unused pattern", false,
     [] {
       BitWriter w;
       w.Put(1, 1).Put(2, 2);  // BFINAL, BTYPE dynamic
       std::vector<uint8_t> lengthCode(19, 0);
       lengthCode[0] = 1;      // symbol 0 is code "0"; "1" has no symbol
       DynamicHeader(w, 257, 1, {{0}, {0}}, lengthCode);
       w.Code(1, 1);           // the unused pattern
       return w.Finish();
     },
     kInflateBadData, nullptr, {}},
    {"literal/length code 286 is invalid in both methods", true,
     [] {
       BitWriter w;
       w.Put(1, 1).Put(2, 1);  // BFINAL, BTYPE fixed
       FixedSymbol(w, 286);
       return w.Finish();
     },
     kInflateBadData, nullptr, {}},
    {"data ends inside a non-final block: next header fails", false,
     [] {
       BitWriter w;
       w.Put(1, 0).Put(2, 1);  // BFINAL no, BTYPE fixed
       FixedSymbol(w, 'q');
       return w.Finish();      // no end of block: zeros follow
     },
     kInflateBadHeader, nullptr, {}},
    {"data ends inside a stored final block: one zero byte, short output", false,
     [] {
       BitWriter w;
       w.Put(1, 1).Put(2, 0).AlignToByte();  // BFINAL, BTYPE stored
       w.Put(16, 10).Put(16, 0xFFF5);        // LEN 10, NLEN
       w.Byte('k').Byte('l');                // 2 of 10 bytes
       return w.Finish();
     },
     kInflateOk, [] { return Bytes{'k', 'l', 0}; }, {3}},
};

TEST(BlockStreams, EdgeCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = c.stream();
    const Decoded fast = Decode(stream, c.deflate64);
    EXPECT_EQ(fast.result, c.result);
    if (c.output) EXPECT_EQ(fast.output, c.output());
    if (!c.flushes.empty()) EXPECT_EQ(fast.flushSizes, c.flushes);
    EXPECT_EQ(Decode<true>(stream, c.deflate64), fast);
    for (size_t chunk : {1, 3, 8, 9, 4096}) {
      EXPECT_EQ(DecodeSpan(stream, c.deflate64, chunk), fast) << "span pieces of " << chunk;
    }
  }
}

TEST(BlockStreams, ValidStreamIsDecodedToItsEndWhenTheLookaheadPassesIt) {
  // A 9-bit root (the longest code is 9 bits) while the last symbols, 1 and
  // 2 bits long, end within the final byte: the root lookups of the last
  // literals reach past the data, but only the bits they use count.
  std::vector<uint8_t> literal(257, 0);
  const unsigned symbols[] = {'a', 256, 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
  const uint8_t lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9};
  for (int i = 0; i < 10; ++i) literal[symbols[i]] = lengths[i];
  for (unsigned lead = 0; lead < 8; ++lead) {
    // A first block of `lead` 9-bit literals moves where the data ends
    // within its last byte.
    BitWriter w;
    w.Put(1, 0).Put(2, 1);  // BFINAL no, BTYPE fixed
    for (unsigned i = 0; i < lead; ++i) FixedSymbol(w, 0x90);
    FixedSymbol(w, 256);
    DynamicBlock(w, true, literal, {0}, {'i', 'a', 'a', 'a'});
    const Bytes stream = w.Finish();
    Bytes expected;
    ASSERT_TRUE(ZlibInflate(stream, &expected));
    const Decoded fast = Decode(stream, false);
    EXPECT_EQ(fast.result, kInflateOk);
    EXPECT_EQ(fast.output, expected);
    EXPECT_EQ(fast.output.size(), lead + 4);
    EXPECT_EQ(Decode<true>(stream, false), fast);
    EXPECT_EQ(DecodeSpan(stream, false, 4096), fast);
  }
}

TEST(BlockStreams, LookAheadStaysWithinEightBytesOfTheStreamEnd) {
  // The caller's input position after a member must be where the contract
  // says, whether bytes come one at a time or as eight-byte loads from a
  // span: all of the stream taken, at most eight bytes after it.
  const Bytes trailer(32, 0xA5);
  for (int level : {0, 1, 6}) {
    const Bytes stream = ZlibDeflate(MakeSample(Sample::Text, 70000, 9), level);
    const Bytes input = Concat({stream, trailer});
    for (size_t chunk : {size_t{0}, size_t{5}, size_t{4096}}) {  // 0: NextByte only
      SCOPED_TRACE(testing::Message() << "level " << level << " chunk " << chunk);
      auto state = std::make_unique<Inflater>();
      size_t consumed;
      if (chunk == 0) {
        MemoryIo io(input);
        ASSERT_EQ(Inflate(*state, io, false), kInflateOk);
        consumed = static_cast<size_t>(io.next - input.data());
      } else {
        SpanIo io(input, chunk);
        ASSERT_EQ(Inflate(*state, io, false), kInflateOk);
        EXPECT_FALSE(io.overrun);
        consumed = static_cast<size_t>(io.next - input.data());
      }
      EXPECT_GE(consumed, stream.size());
      EXPECT_LE(consumed, stream.size() + 8);
    }
  }
}

TEST(BlockStreams, StopRequestEndsTheMemberBetweenBlocks) {
  BitWriter w;
  StoredBlock(w, false, Bytes{'a'});
  StoredBlock(w, false, Bytes{'b'});
  StoredBlock(w, true, Bytes{'c'});
  const Bytes stream = w.Finish();
  struct StopCase {
    int stopAt;  // IsStopRequested call that answers true
    int progress;
  };
  for (const StopCase& c : {StopCase{0, 0}, StopCase{1, 1}, StopCase{2, 2}}) {
    const Decoded d = Decode(stream, false, c.stopAt);
    EXPECT_EQ(d.result, kInflateBadData);
    EXPECT_TRUE(d.flushSizes.empty());  // no final flush after a stop
    EXPECT_EQ(d.progressCalls, c.progress);
  }
  const Decoded all = Decode(stream, false);
  EXPECT_EQ(all.result, kInflateOk);
  EXPECT_EQ(all.progressCalls, 3);
}

TEST(BlockStreams, WindowCarriesOverToTheNextMember) {
  // The second member's distance reaches before its own start.
  auto state = std::make_unique<Inflater>();
  BitWriter first;
  StoredBlock(first, true, Pattern(65535));
  const Bytes member1 = first.Finish();
  BitWriter second;
  second.Put(1, 1).Put(2, 1);              // BFINAL, BTYPE fixed
  FixedMatch(second, 257, 0, 0, 2, 0, 0);  // length 3, distance 3
  FixedSymbol(second, 256);
  const Bytes member2 = second.Finish();
  MemoryIo io1(member1);
  ASSERT_EQ(Inflate(*state, io1, false), kInflateOk);
  MemoryIo io2(member2);
  ASSERT_EQ(Inflate(*state, io2, false), kInflateOk);
  // Member 2 starts writing at 0, so distance 3 wraps to the window's end:
  // two bytes member 1 left there, then a byte it never wrote.
  const Bytes p = Pattern(65535);
  EXPECT_EQ(io2.output, (Bytes{p[65533], p[65534], 0}));
  EXPECT_EQ(io2.fetchesAfterEnd, 0);
  ResetInflater(*state);
}

TEST(BlockStreams, BytesPastAMembersEndSurviveForTheNextMember) {
  // Member 1 fills the whole window with a pattern. Member 2 writes 32868
  // bytes, the last of them by a short match, the kind a fast copy may
  // extend past its end. Member 3 starts at 0 and reaches 32678 back, over the bytes
  // just past member 2's end: they must still be member 1's.
  BitWriter first;
  const Bytes pattern = Pattern(kWin);
  StoredBlock(first, false, Bytes(pattern.begin(), pattern.end() - 1));
  StoredBlock(first, true, Bytes{pattern.back()});
  BitWriter second;
  second.Put(1, 0).Put(2, 1);                                  // BFINAL no, BTYPE fixed
  for (int i = 0; i < 32865; ++i) FixedSymbol(second, 'x');
  FixedMatch(second, 257, 0, 0, 6, 2, 3);                      // length 3, distance 5 + 3 = 8
  FixedSymbol(second, 256);
  // Blocks without output: the match is not near the end of the input, so
  // the decoder is still in its fastest state when it copies it.
  for (int i = 0; i < 12; ++i) StoredBlock(second, i == 11, {});
  BitWriter third;
  third.Put(1, 1).Put(2, 1);                                   // BFINAL, BTYPE fixed
  FixedMatch(third, 285, 0, 0, 29, 13, 32678 - 24577);         // length 258, distance 32678
  FixedSymbol(third, 256);
  const Bytes members[] = {first.Finish(), second.Finish(), third.Finish()};

  Bytes expected(pattern.begin() + (kWin - 32678), pattern.begin() + (kWin - 32678) + 258);
  std::fill(expected.begin(), expected.begin() + 10, 'x');  // member 2's last ten bytes
  for (int way = 0; way < 3; ++way) {  // fast, fast through spans, plain
    SCOPED_TRACE(way);
    auto state = std::make_unique<Inflater>();
    Bytes last;
    for (const Bytes& member : members) {
      MemoryIo io(member);
      SpanIo spans(member, 4096);
      const InflateResult result = way == 0 ? Inflate(*state, io, false)
                         : way == 1 ? Inflate(*state, spans, false)
                                    : InflatePlain(*state, io, false);
      ASSERT_EQ(result, kInflateOk);
      last = way == 1 ? spans.output : io.output;
    }
    ReleaseFixedTables(*state);
    EXPECT_EQ(last, expected);
  }
}

// A fixed-block match of any length (3..258) and distance (1..32768).
void FixedMatchOf(BitWriter& w, unsigned length, unsigned distance) {
  static const unsigned kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const unsigned kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const unsigned kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                             33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  unsigned l = 28;
  while (kLengthBase[l] > length) --l;
  unsigned d = 29;
  while (kDistanceBase[d] > distance) --d;
  FixedMatch(w, 257 + l, kLengthExtra[l], length - kLengthBase[l], d, d < 4 ? 0 : d / 2 - 1,
             distance - kDistanceBase[d]);
}

// A member of literals and matches in one fixed block, with the bytes it
// writes into a window shared by all members, copied byte by byte.
struct ModelMember {
  struct Op {
    unsigned length;  // 0: literal
    unsigned value;   // the byte, or the distance
  };
  Bytes stream;
  Bytes output;
  unsigned end = 0;  // window position after the member

  ModelMember(Bytes& window, const std::vector<Op>& ops) {
    BitWriter w;
    w.Put(1, 0).Put(2, 1);  // BFINAL no, BTYPE fixed
    unsigned pos = 0;
    for (const Op& op : ops) {
      if (op.length == 0) {
        FixedSymbol(w, op.value);
        window[pos] = static_cast<unsigned char>(op.value);
        output.push_back(window[pos++]);
        continue;
      }
      FixedMatchOf(w, op.length, op.value);
      for (unsigned k = 0; k < op.length; ++k) {
        window[pos] = window[(pos - op.value) & (kWin - 1)];
        output.push_back(window[pos++]);
      }
    }
    FixedSymbol(w, 256);
    // Empty blocks after it keep the input going, so that the decoder meets
    // the last match in its fastest state.
    for (int i = 0; i < 12; ++i) StoredBlock(w, i == 11, {});
    stream = w.Finish();
    end = pos;
  }
};

TEST(BlockStreams, MatchCopiesLeaveTheWindowAsTheyFindIt) {
  // Member 1 fills the window with a pattern. Member 2 copies from it across
  // the window's end (sources wrapping, ending at the end with room for a
  // whole-word read or one byte short of it), then fills up to 33100 and
  // ends with the match of the case, short distances included, which a
  // fast copy may extend past its end. Member 3 reads back the bytes
  // around that match's end: they must be the match's and member 1's.
  struct MatchCase {
    unsigned length, distance;
  };
  const MatchCase cases[] = {{3, 1},  {258, 1}, {9, 2},  {41, 3},  {10, 4},   {40, 5},  {258, 6},
                             {8, 7},  {41, 7},  {3, 8},  {9, 8},   {258, 9},  {17, 15}, {40, 16},
                             {41, 17}, {258, 31}};
  constexpr unsigned kLastMatchAt = 33100;
  const Bytes pattern = Pattern(kWin);
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " distance " << c.distance);
    Bytes window = pattern;  // as member 1 (below) leaves it
    std::vector<ModelMember::Op> ops;
    for (unsigned i = 0; i < 104; ++i) ops.push_back({0, 'a' + i % 26});
    unsigned pos = 104;
    // Sources in member 1's bytes that end 40 bytes before the window's end
    // (room for a copy's words read past them), 39 before, and that wrap.
    for (unsigned past : {40u, 39u, 0u}) {
      const unsigned length = 20;
      const unsigned distance = pos + length + past - (past == 0 ? 10 : 0);
      ops.push_back({length, distance});
      pos += length;
    }
    while (pos + 258 <= kLastMatchAt) {
      ops.push_back({258, 104});
      pos += 258;
    }
    for (; pos < kLastMatchAt; ++pos) ops.push_back({0, 'A' + pos % 26});
    ops.push_back({c.length, c.distance});
    const ModelMember second(window, ops);
    const unsigned end = second.end;
    // Member 3 reads from 10 bytes before the match through 248 after its
    // start, then 48 bytes from its end.
    const ModelMember third(window, {{258, kWin - (kLastMatchAt - 10)}, {48, kWin + 258 - end}});

    BitWriter first;
    StoredBlock(first, false, Bytes(pattern.begin(), pattern.end() - 1));
    StoredBlock(first, true, Bytes{pattern.back()});
    const Bytes member1 = first.Finish();
    for (int way = 0; way < 3; ++way) {  // fast, fast through spans, plain
      SCOPED_TRACE(way);
      auto state = std::make_unique<Inflater>();
      std::vector<Bytes> outputs;
      for (const Bytes* member : {&member1, &second.stream, &third.stream}) {
        MemoryIo io(*member);
        SpanIo spans(*member, 4096);
        const InflateResult result = way == 0 ? Inflate(*state, io, false)
                           : way == 1 ? Inflate(*state, spans, false)
                                      : InflatePlain(*state, io, false);
        ASSERT_EQ(result, kInflateOk);
        outputs.push_back(way == 1 ? spans.output : io.output);
      }
      ReleaseFixedTables(*state);
      EXPECT_TRUE(outputs[1] == second.output);
      EXPECT_TRUE(outputs[2] == third.output);
    }
  }
}

}  // namespace
