// One hostile case: an input, a mutation and a seed, which together give the
// archive and how the run is set up; the run of the real engine on it, with
// the shared rules checked (tests/unit_support/extraction_invariants.h); the
// fixed sample the test runs; and the files a finding is kept in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/zip_builder.h"
#include "hostile_inputs.h"
#include "mutations.h"
#include "unit_support/extraction_invariants.h"

namespace hostile {

// CPU time after which a run counts as hanging (a breach of FinishesPromptly).
// Far beyond the slowest case under the sanitizers, which takes well under a second.
constexpr double kSlowCaseSeconds = 5.0;
// Wall time after which a run that has not returned ends the process, with
// the case named: a run that never ends would otherwise end the test silently.
constexpr double kHangSeconds = 120.0;

struct Case {
  std::string input;
  Mutation mutation = Mutation::BitFlips;
  uint64_t seed = 0;
  // "<input> <mutation> <seed>", which ParseCase reads back.
  std::string Describe() const;
};
bool ParseCase(const std::string& input, const std::string& mutation, const std::string& seed, Case& out);

struct CaseBytes {
  Bytes archive;                      // setup.exe: the archive, or a split one's last volume
  std::vector<Bytes> earlierVolumes;  // setup.z01, setup.z02, ...
  invariants::RunSetup setup;
  std::string what;  // what the mutation did
};
// ".z01" for the first earlier volume, ".z02" for the second, ...
std::string VolumeSuffix(size_t index);
// Every volume's bytes, the earlier ones first: what the archive declares is
// read from all of them.
Bytes AllBytes(const CaseBytes& bytes);

// The archive and setup of a case: half the cases run plain (no prompts
// answered differently, no password, a disk that works), half with a setup
// drawn from the seed.
CaseBytes Generate(const Input& input, Mutation mutation, uint64_t seed);

struct CaseResult {
  std::vector<invariants::Breach> breaches;
  RunOutcome outcome;
  double cpuSeconds = 0;
};

// Runs the engine on the archive with the rules checked, under the guard below.
CaseResult RunCase(const CaseBytes& bytes, const std::string& description);

// The case being run, named when the process dies in it: on a sanitizer's
// report (and, when a findings folder is set, written there as a finding) or
// when it runs past kHangSeconds.
namespace guard {
void SetFindingsFolder(const std::string& folder);
}

// A finding on disk: <stem>.zip holds the archive exactly (the earlier
// volumes of a split one are <stem>.z01, ...), <stem>.txt the case, its
// setup and what it broke.
std::string SaveFinding(const std::string& folder, const std::string& stem, const CaseBytes& bytes,
                        const std::string& note);
// Reads a finding (the setup from the .txt beside it when there is one).
bool LoadFinding(const std::string& zipPath, CaseBytes& bytes);
// A file name made of the case's description.
std::string StemFor(const std::string& rule, const Case& c);

// The fixed sample: every mutation on every input with a few seeds, every
// boundary of every input cut (at most kMostCutsPerInput of them, spread).
constexpr uint64_t kSampleSeeds = 3;
constexpr size_t kMostCutsPerInput = 120;
std::vector<Case> SamplePlan(const std::vector<Input>& inputs);

}  // namespace hostile
