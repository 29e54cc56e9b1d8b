// Building a setup.exe: the stub, an optional language block, then the
// archive of the payload with the checked script as its comment.
#pragma once
#include <iosfwd>

#include "mksfx/arguments.h"

namespace mksfx {

// Returns the exit code: 0 built, 1 not built (the reason on err). Warnings
// go to err; the summary to out unless quiet.
int BuildArchive(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace mksfx
