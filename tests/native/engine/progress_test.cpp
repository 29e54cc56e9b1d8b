// The progress a run reports: it starts at nothing whatever lies in front of
// the archive, never goes back whatever order the central directory lists
// the members in or however they are spread over volumes, moves with small
// stored members, and ends full.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine_support.h"
#include "split_sets.h"
#include "zip_builder.h"

namespace {

Bytes Pattern(size_t size, unsigned seed) {
  Bytes data(size);
  uint32_t x = seed * 2654435761u + 1;
  for (unsigned char& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 24);
  }
  return data;
}

struct Case {
  const char* name;
  // Runs the case's archive with x and returns the outcome.
  RunOutcome (*run)(Extraction& x);
  size_t leastDistinctPositions;  // how often the bar must have moved at least
};

RunOutcome ReversedCentralDirectory(Extraction& x) {
  ZipBuilder zip;
  for (unsigned i = 0; i < 6; ++i)
    zip.Add(Member("part" + std::to_string(i) + ".bin", Pattern(150000 + 20000 * i, i), i % 2 == 0));
  // A program of 200 KB in front, as in a setup.exe.
  return x.Run(zip.CentralInReverse().Build(200000));
}

RunOutcome SmallStoredMembers(Extraction& x) {
  ZipBuilder zip;
  for (unsigned i = 0; i < 100; ++i) zip.Add(Member("small\\" + std::to_string(i) + ".txt", Pattern(1000, i)));
  return x.Run(zip.Build(50000));
}

RunOutcome SplitArchive(Extraction& x) { return RunSet(x, AsProgram(ReadSet("spanning64k"))); }

TEST(Progress, NeverGoesBackAndEndsFull) {
  const Case cases[] = {
      {"reversed central directory behind a program", ReversedCentralDirectory, 6},
      {"100 small stored members", SmallStoredMembers, 100},
      {"split archive over four volumes", SplitArchive, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extraction x;
    const RunOutcome outcome = c.run(x);
    ASSERT_EQ(outcome.exitCode, EXIT_OK);
    const auto& reports = x.observer.progress;
    ASSERT_FALSE(reports.empty());
    const uint64_t total = reports.front().second;
    ASSERT_GT(total, 0u);
    EXPECT_EQ(reports.front().first, 0u) << "the bar starts at nothing";
    std::set<uint64_t> positions;
    uint64_t last = 0;
    for (const auto& [done, reportedTotal] : reports) {
      EXPECT_EQ(reportedTotal, total);
      EXPECT_GE(done, last) << "the bar went back";
      EXPECT_LE(done, total);
      last = done;
      positions.insert(done);
    }
    EXPECT_EQ(last, total) << "the bar ends full";
    EXPECT_GE(positions.size(), c.leastDistinctPositions);
  }
}

}  // namespace
