// Fuzzes a whole extraction run. The input is the archive followed by the
// run's setup: a setup byte last, a stop byte before it and, when wanted, a
// password (SetupFromInput), so that an input made with any password reaches
// the decryption of either cipher. The run and its rules are those of
// tests/unit_support/extraction_invariants.h, shared with the hostile-archive
// suite: any breach of a rule the engine is meant to keep prints one line per
// breach on stderr and aborts; a rule still waiting for its engine fix
// (kPendingEngineFixes) is let pass.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "unit_support/extraction_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const invariants::RunSetup setup = invariants::SetupFromInput(data, size);
  invariants::CheckedRun run;
  run.Execute(data, size, setup);
  bool failed = false;
  for (const invariants::Breach& breach : invariants::Check(data, size, run)) {
    if (invariants::IsPendingEngineFix(breach.rule)) continue;
    std::fprintf(stderr, "extract_archive: %s: %s\n", invariants::NameOf(breach.rule), breach.detail.c_str());
    failed = true;
  }
  if (failed) std::abort();
  return 0;
}
