// A whole zlib stream inflated into one buffer: output of any length is
// joined in order across the decoder's windows, and the caller's byte limit
// is kept exactly, so a stream that would give more is refused rather than
// allowed to ask for memory.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/inflate/zlib_stream.h"
#include "inflate/stream_support.h"

namespace {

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
    const Bytes plain = MakeSample(Sample::Random, c.size, 7);
    const Bytes packed = ZlibPack(plain);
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
