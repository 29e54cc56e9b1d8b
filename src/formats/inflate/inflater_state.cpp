// The decoder state's run boundaries: the window is cleared when an
// extraction run starts, and the fixed trees, built on first use, are freed
// when an archive's processing ends.
#include <cstring>

#include "formats/inflate/inflate.h"


void ReleaseFixedTables(Inflater& state) {
  // Both methods' trees: an archive may mix Deflate and Deflate64 members.
  FreeFixedTables(state.fixedSets[0]);
  FreeFixedTables(state.fixedSets[1]);
}

void ResetInflater(Inflater& state) {
  ReleaseFixedTables(state);
  std::memset(state.window, 0, sizeof state.window);
}
