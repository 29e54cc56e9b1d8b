// A password kept in a file, so that it need not stand on a command line,
// which other programs on the machine can read.
#pragma once
#include "mksfx/arguments.h"

namespace mksfx {

// Sets options.password from the first line of options.passwordFile, without
// its line end (LF or CR LF) and without a UTF-8 byte-order mark. Throws
// ToolError when the file cannot be read, UsageError (naming --password-file)
// when the line is not a password the stub can take.
void ReadPasswordFile(Options& options);

}  // namespace mksfx
