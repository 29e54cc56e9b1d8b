// A whole zlib stream inflated into one buffer: output of any length is
// joined in order across the decoder's windows, and the caller's byte limit
// is kept exactly, so a stream that would give more is refused rather than
// allowed to ask for memory.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "formats/inflate/zlib_stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Pack(const Bytes& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes packed(size);
  EXPECT_EQ(compress2(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9), Z_OK);
  packed.resize(size);
  return packed;
}

Bytes Noise(size_t size) {
  Bytes bytes(size);
  uint32_t state = 12345;
  for (unsigned char& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<unsigned char>(state >> 24);
  }
  return bytes;
}

TEST(ZlibStream, GivesTheWholeOutputWithinTheLimit) {
  const struct {
    const char* what;
    size_t size;
    size_t limit;
    bool accepted;
  } cases[] = {
      {"nothing", 0, 16, true},
      {"one byte", 1, 16, true},
      {"exactly the limit", 1000, 1000, true},
      {"one byte over the limit", 1001, 1000, false},
      {"three windows and a bit", 3 * 65536 + 17, 4 * 65536, true},
      {"over the limit in a later window", 3 * 65536 + 17, 3 * 65536, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes plain = Noise(c.size);
    const Bytes packed = Pack(plain);
    InflatedBytes out;
    out.size = 7;  // whatever the caller's object held before
    ASSERT_EQ(InflateZlib(packed.data(), packed.size(), c.limit, out), c.accepted);
    if (c.accepted) {
      ASSERT_EQ(out.size, plain.size());
      if (!plain.empty()) EXPECT_EQ(std::memcmp(out.bytes.get(), plain.data(), plain.size()), 0);
    } else {
      EXPECT_EQ(out.bytes, nullptr);
      EXPECT_EQ(out.size, 0u);
    }
  }
}

}  // namespace
