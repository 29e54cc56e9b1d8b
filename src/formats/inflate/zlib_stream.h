// A whole zlib stream (RFC 1950: two header bytes, raw Deflate, the Adler-32
// of the output) held in memory, inflated with the archive decoder. The stub
// keeps its logo and its texts packed this way: it already carries the
// decoder, and a few kilobytes of zlib take the place of tens of plain ones.
#pragma once
#include <cstddef>
#include <memory>

struct InflatedBytes {
  std::unique_ptr<unsigned char[]> bytes;  // from new[], aligned for any type
  size_t size = 0;
};

// Inflates `packed` into `out`. True only when the header names Deflate with
// no preset dictionary, the stream decodes without error, its Adler-32
// matches and it gives at most maxBytes bytes; otherwise false with `out`
// empty. Memory short counts as false. No buffer larger than maxBytes is
// ever asked for, whatever the stream holds.
bool InflateZlib(const unsigned char* packed, size_t packedSize, size_t maxBytes, InflatedBytes& out);
