// Fuzzes a whole extraction run. The input is the archive; its last byte
// picks how the run is answered and set up (see RunSetup), the byte before
// it when a stop part way is asked for. The run and its rules are those of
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
  invariants::RunSetup setup;
  setup.bits = data[size - 1];
  setup.stopAfter = size > 1 ? data[size - 2] : 0;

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
