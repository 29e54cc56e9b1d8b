// The temporary-name seed comes from the random generator: seeds drawn one
// right after the other differ. The fallback (process id and tick count)
// would give the same seed for calls within one tick.
#include <gtest/gtest.h>

#include <set>

#include "app/temporary_seed.h"

namespace {

TEST(TemporaryNameSeed, SuccessiveSeedsDiffer) {
  std::set<uint32_t> seeds;
  for (int i = 0; i < 16; ++i) seeds.insert(TemporaryNameSeed());
  // 16 random 32-bit values collide with a chance below 1 in 30 million.
  EXPECT_EQ(seeds.size(), 16u);
}

}  // namespace
