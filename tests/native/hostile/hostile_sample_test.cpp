// The fixed sample of hostile cases through the real engine, and the kept
// findings replayed. A breach of a rule fails with the case that shows it
// (give it to hostile_run --case to run it alone); a breach of a rule still
// waiting for its engine fix (kPendingEngineFixes) is counted and listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostile_case.h"

#ifndef OSTREL_SOURCE_DIR
#error "OSTREL_SOURCE_DIR must name the source tree"
#endif

namespace hostile {
namespace {

namespace fs = std::filesystem;
using invariants::Breach;
using invariants::Rule;

// Failures shown in full; the rest are only counted.
constexpr size_t kFailuresShown = 40;

struct Known {
  size_t count = 0;
  std::string example;
};

void PrintKnown(const std::map<Rule, Known>& known) {
  for (const auto& [rule, tally] : known)
    std::printf("  known, waiting for its engine fix: %s, %zu times, e.g. %s\n", invariants::NameOf(rule),
                tally.count, tally.example.c_str());
}

TEST(HostileSample, EveryCaseKeepsTheRules) {
  const std::vector<Input> inputs = LoadInputs(OSTREL_SOURCE_DIR);
  // The corpus, the fuzz seeds and the zipfile seeds were all found.
  for (const char* prefix : {"corpus/", "fuzz/", "seeds/", "built/"})
    ASSERT_TRUE(std::any_of(inputs.begin(), inputs.end(),
                            [&](const Input& input) { return input.name.rfind(prefix, 0) == 0; }))
        << "no input under " << prefix;

  const std::vector<Case> plan = SamplePlan(inputs);
  std::map<Rule, Known> known;
  size_t failures = 0;
  const auto started = std::chrono::steady_clock::now();
  for (const Case& c : plan) {
    const CaseBytes bytes = Generate(*FindInput(inputs, c.input), c.mutation, c.seed);
    const CaseResult result = RunCase(bytes, c.Describe());
    for (const Breach& breach : result.breaches) {
      if (invariants::IsPendingEngineFix(breach.rule)) {
        Known& tally = known[breach.rule];
        if (tally.count++ == 0) tally.example = c.Describe() + " (" + breach.detail + ")";
        continue;
      }
      if (++failures > kFailuresShown) continue;
      ADD_FAILURE() << invariants::NameOf(breach.rule) << ": " << breach.detail << "\n  case: " << c.Describe()
                    << "\n  mutation: " << bytes.what << "\n  run it alone: hostile_run --case " << c.Describe();
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("hostile sample: %zu cases from %zu inputs in %.1f s (%.0f cases/s)\n", plan.size(), inputs.size(),
              seconds, static_cast<double>(plan.size()) / seconds);
  PrintKnown(known);
  EXPECT_EQ(failures, 0u) << "breaches in all, the first " << kFailuresShown << " shown above";
}

// Every finding kept in findings/ (see findings/README.md), replayed with its
// setup: once the engine keeps the rule it broke, it stays kept.
TEST(HostileFindings, KeptFindingsKeepTheRules) {
  const fs::path folder = fs::path(OSTREL_SOURCE_DIR) / "tests" / "native" / "hostile" / "findings";
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".zip") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::map<Rule, Known> known;
  for (const fs::path& file : files) {
    CaseBytes bytes;
    ASSERT_TRUE(LoadFinding(file.string(), bytes)) << file;
    const CaseResult result = RunCase(bytes, file.filename().string());
    for (const Breach& breach : result.breaches) {
      if (invariants::IsPendingEngineFix(breach.rule)) {
        Known& tally = known[breach.rule];
        if (tally.count++ == 0) tally.example = file.filename().string();
        continue;
      }
      ADD_FAILURE() << file.filename().string() << ": " << invariants::NameOf(breach.rule) << ": "
                    << breach.detail;
    }
  }
  std::printf("hostile findings: %zu replayed\n", files.size());
  PrintKnown(known);
}

}  // namespace
}  // namespace hostile
