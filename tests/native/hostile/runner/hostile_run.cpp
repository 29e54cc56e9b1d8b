// hostile_run: hostile cases for as long as asked, one case alone, a kept
// finding replayed, or mutated archives written out for other runners.
//
//   hostile_run [--seconds N] [--seed S] [--findings DIR]   random cases until the time is up
//               [--only MUTATION]                           ... of one mutation only
//   hostile_run --case INPUT MUTATION SEED [--findings DIR] one case, described
//   hostile_run --replay FILE.zip [--setup B] [--stop B]    a finding (its setup from FILE.txt)
//   hostile_run --sample                                    the test's fixed sample
//   hostile_run --write-cases DIR --count N --seed S        N mutated archives, no run: case-NNN.zip
//                                                           (a split one's earlier volumes case-NNN.z01,
//                                                           ...), listed in DIR/cases.txt
//   hostile_run --list-inputs                               the inputs' names
//
// --source DIR reads the inputs from another source tree. Breaches are
// written to the findings folder (at most --most-per-rule of each rule per
// run) as FILE.zip and FILE.txt; a run the sanitizers stop or that hangs is
// written there too. The last line of a run that ended by itself starts
// "hostile_run: done"; the exit status is 1 when a rule the engine is meant
// to keep was broken.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostile_case.h"

#ifndef OSTREL_SOURCE_DIR
#define OSTREL_SOURCE_DIR "."
#endif

namespace {

using namespace hostile;
using invariants::Breach;
using invariants::Rule;

struct Options {
  std::string source = OSTREL_SOURCE_DIR;
  std::string findings = "hostile-findings";
  double seconds = 60;
  uint64_t seed = 1;
  size_t mostPerRule = 5;
  size_t count = 30;
  std::string mode = "long";
  std::vector<std::string> arguments;  // of --case, --replay, --write-cases
  bool setupGiven = false;
  bool onlyGiven = false;
  Mutation only = Mutation::BitFlips;
  invariants::RunSetup setup;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "hostile_run: %s\n(see the top of tests/native/hostile/runner/hostile_run.cpp)\n", why);
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) Usage((std::string(argv[i]) + " needs a value").c_str());
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds") o.seconds = std::atof(value(i).c_str());
    else if (a == "--seed") o.seed = std::strtoull(value(i).c_str(), nullptr, 0);
    else if (a == "--findings") o.findings = value(i);
    else if (a == "--source") o.source = value(i);
    else if (a == "--most-per-rule") o.mostPerRule = std::strtoull(value(i).c_str(), nullptr, 0);
    else if (a == "--count") o.count = std::strtoull(value(i).c_str(), nullptr, 0);
    else if (a == "--only") {
      if (!ParseMutation(value(i), o.only)) Usage(("no mutation " + std::string(argv[i])).c_str());
      o.onlyGiven = true;
    }
    else if (a == "--setup") {
      o.setup.bits = static_cast<uint8_t>(std::strtoul(value(i).c_str(), nullptr, 0));
      o.setupGiven = true;
    } else if (a == "--stop") {
      o.setup.stopAfter = static_cast<uint8_t>(std::strtoul(value(i).c_str(), nullptr, 0));
      o.setupGiven = true;
    } else if (a == "--case") {
      o.mode = "case";
      if (i + 3 >= argc) Usage("--case needs INPUT MUTATION SEED");
      o.arguments = {argv[i + 1], argv[i + 2], argv[i + 3]};
      i += 3;
    } else if (a == "--replay") {
      o.mode = "replay";
      o.arguments = {value(i)};
    } else if (a == "--write-cases") {
      o.mode = "write";
      o.arguments = {value(i)};
    } else if (a == "--sample") o.mode = "sample";
    else if (a == "--list-inputs") o.mode = "list";
    else Usage(("unknown argument " + a).c_str());
  }
  return o;
}

// A random case: any input, any mutation (the one past the destination's
// capacity seldom, as it is slow), any seed.
Case RandomCase(const std::vector<Input>& inputs, Random& random, bool allowLarge) {
  Case c;
  c.input = random.Pick(inputs).name;
  std::vector<Mutation> pool;
  for (Mutation m : AllMutations())
    if (m != Mutation::BombLarge) pool.push_back(m);
  c.mutation = allowLarge && random.OneIn(2000) ? Mutation::BombLarge : random.Pick(pool);
  c.seed = random.Next() >> 16;
  return c;
}

class Reporter {
 public:
  explicit Reporter(const Options& options) : o(options) {}

  // Reports and keeps the breaches of one case; true when any is new.
  bool Report(const Case& c, const CaseBytes& bytes, const CaseResult& result) {
    bool fresh = false;
    for (const Breach& breach : result.breaches) {
      const bool known = invariants::IsPendingEngineFix(breach.rule);
      fresh = fresh || !known;
      size_t& seen = counts[breach.rule];
      if (seen++ >= o.mostPerRule) continue;
      std::error_code error;
      std::filesystem::create_directories(o.findings, error);
      const std::string path =
          SaveFinding(o.findings, StemFor(invariants::NameOf(breach.rule), c), bytes,
                      "case: " + c.Describe() + "\nmutation: " + bytes.what + "\nbreach: " +
                          invariants::NameOf(breach.rule) + ": " + breach.detail);
      std::printf("finding%s: %s: %s\n  case: %s\n  mutation: %s\n  written: %s\n", known ? " (known)" : "",
                  invariants::NameOf(breach.rule), breach.detail.c_str(), c.Describe().c_str(), bytes.what.c_str(),
                  path.c_str());
    }
    anyFresh = anyFresh || fresh;
    return fresh;
  }

  void Summary(size_t cases, double seconds) const {
    std::printf("hostile_run: %zu cases in %.1f s, %.0f cases/s\n", cases, seconds,
                seconds > 0 ? static_cast<double>(cases) / seconds : 0.0);
    for (const auto& [rule, count] : counts)
      std::printf("  %s: %zu breaches%s\n", invariants::NameOf(rule), count,
                  invariants::IsPendingEngineFix(rule) ? " (known, waiting for its engine fix)" : "");
    std::printf("hostile_run: done cases=%zu seconds=%.1f new=%d\n", cases, seconds, anyFresh ? 1 : 0);
    std::fflush(stdout);
  }

  bool anyFresh = false;

 private:
  const Options& o;
  std::map<Rule, size_t> counts;
};

int RunLong(const Options& o, const std::vector<Input>& inputs) {
  guard::SetFindingsFolder(o.findings);
  std::filesystem::create_directories(o.findings);
  Reporter reporter(o);
  Random random(SeedFor("long", o.seed));
  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
  size_t cases = 0;
  double nextNote = 10;
  std::printf("hostile_run: random cases for %.0f s, seed %llu, findings in %s\n", o.seconds,
              static_cast<unsigned long long>(o.seed), o.findings.c_str());
  std::fflush(stdout);
  while (elapsed() < o.seconds) {
    Case c = RandomCase(inputs, random, true);
    if (o.onlyGiven) c.mutation = o.only;
    const CaseBytes bytes = Generate(*FindInput(inputs, c.input), c.mutation, c.seed);
    reporter.Report(c, bytes, RunCase(bytes, c.Describe()));
    ++cases;
    if (elapsed() >= nextNote) {
      std::printf("hostile_run: %zu cases, %.0f cases/s\n", cases, static_cast<double>(cases) / elapsed());
      std::fflush(stdout);
      nextNote += 10;
    }
  }
  reporter.Summary(cases, elapsed());
  return reporter.anyFresh ? 1 : 0;
}

int RunSample(const Options& o, const std::vector<Input>& inputs) {
  Reporter reporter(o);
  const std::vector<Case> plan = SamplePlan(inputs);
  const auto started = std::chrono::steady_clock::now();
  for (const Case& c : plan) {
    const CaseBytes bytes = Generate(*FindInput(inputs, c.input), c.mutation, c.seed);
    reporter.Report(c, bytes, RunCase(bytes, c.Describe()));
  }
  reporter.Summary(plan.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  return reporter.anyFresh ? 1 : 0;
}

void PrintResult(const CaseResult& result) {
  std::printf("exit code %d, status %d, %.3f s of CPU time\n", static_cast<int>(result.outcome.exitCode),
              static_cast<int>(result.outcome.status), result.cpuSeconds);
  for (const Breach& breach : result.breaches)
    std::printf("breach%s: %s: %s\n", invariants::IsPendingEngineFix(breach.rule) ? " (known)" : "",
                invariants::NameOf(breach.rule), breach.detail.c_str());
  if (result.breaches.empty()) std::printf("every rule kept\n");
}

int RunOne(const Options& o, const std::vector<Input>& inputs) {
  Case c;
  if (!ParseCase(o.arguments[0], o.arguments[1], o.arguments[2], c)) Usage("--case INPUT MUTATION SEED");
  const Input* input = FindInput(inputs, c.input);
  if (input == nullptr) Usage(("no input " + c.input + " (see --list-inputs)").c_str());
  CaseBytes bytes = Generate(*input, c.mutation, c.seed);
  if (o.setupGiven) bytes.setup = o.setup;
  std::printf("case: %s\nmutation: %s\narchive: %zu bytes and %zu earlier volumes, setup 0x%02x, stop %u\n",
              c.Describe().c_str(), bytes.what.c_str(), bytes.archive.size(), bytes.earlierVolumes.size(),
              bytes.setup.bits, bytes.setup.stopAfter);
  guard::SetFindingsFolder(o.findings);
  const CaseResult result = RunCase(bytes, c.Describe());
  PrintResult(result);
  if (!result.breaches.empty()) {
    std::filesystem::create_directories(o.findings);
    std::printf("written: %s\n",
                SaveFinding(o.findings, StemFor(invariants::NameOf(result.breaches[0].rule), c), bytes,
                            "case: " + c.Describe() + "\nmutation: " + bytes.what)
                    .c_str());
  }
  for (const Breach& breach : result.breaches)
    if (!invariants::IsPendingEngineFix(breach.rule)) return 1;
  return 0;
}

int Replay(const Options& o) {
  CaseBytes bytes;
  if (!LoadFinding(o.arguments[0], bytes)) Usage(("cannot read " + o.arguments[0]).c_str());
  if (o.setupGiven) bytes.setup = o.setup;
  std::printf("replay: %s, %zu bytes and %zu earlier volumes, setup 0x%02x, stop %u\n", o.arguments[0].c_str(),
              bytes.archive.size(), bytes.earlierVolumes.size(), bytes.setup.bits, bytes.setup.stopAfter);
  const CaseResult result = RunCase(bytes, o.arguments[0]);
  PrintResult(result);
  for (const Breach& breach : result.breaches)
    if (!invariants::IsPendingEngineFix(breach.rule)) return 1;
  return 0;
}

int WriteCases(const Options& o, const std::vector<Input>& inputs) {
  const std::string folder = o.arguments[0];
  std::filesystem::create_directories(folder);
  Random random(SeedFor("write-cases", o.seed));
  std::FILE* list = std::fopen((folder + "/cases.txt").c_str(), "w");
  if (list == nullptr) Usage(("cannot write in " + folder).c_str());
  // Every mutation in turn, so a small sample still holds each of them.
  std::vector<Mutation> kinds;
  for (Mutation m : AllMutations())
    if (m != Mutation::BombLarge) kinds.push_back(m);
  for (size_t i = 0; i < o.count; ++i) {
    Case c = RandomCase(inputs, random, false);
    c.mutation = kinds[i % kinds.size()];
    const CaseBytes bytes = Generate(*FindInput(inputs, c.input), c.mutation, c.seed);
    char stem[32];
    std::snprintf(stem, sizeof stem, "case-%03zu", i + 1);
    // The earlier volumes of a split archive go beside it as case-NNN.z01, ...
    SaveFinding(folder, stem, bytes, "case: " + c.Describe() + "\nmutation: " + bytes.what);
    std::fprintf(list, "%s.zip %s | %s\n", stem, c.Describe().c_str(), bytes.what.c_str());
  }
  std::fclose(list);
  std::printf("hostile_run: %zu cases written to %s (listed in cases.txt)\n", o.count, folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  if (o.mode == "replay") return Replay(o);
  const std::vector<Input> inputs = LoadInputs(o.source);
  if (inputs.empty()) Usage(("no inputs under " + o.source).c_str());
  if (o.mode == "list") {
    for (const Input& input : inputs) std::printf("%s (%zu bytes)\n", input.name.c_str(), input.bytes.size());
    return 0;
  }
  if (o.mode == "case") return RunOne(o, inputs);
  if (o.mode == "sample") return RunSample(o, inputs);
  if (o.mode == "write") return WriteCases(o, inputs);
  return RunLong(o, inputs);
}
