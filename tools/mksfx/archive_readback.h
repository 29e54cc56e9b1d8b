// Reading back a self-extracting file: its script, its members, and a test
// of every member. Both use the stub's own code (the reader for the list,
// the whole extraction run for the test, against a file system in memory),
// so what they report is what the stub will find on the user's machine.
#pragma once
#include <iosfwd>
#include <string>

namespace mksfx {

// Prints the stub's size, whether a message block is present, the script
// and the member list to out. Returns the exit code (0, or 1 when the
// archive cannot be read, with the reason on err).
int ListArchive(const std::string& path, std::ostream& out, std::ostream& err);

// Extracts every member in memory, checking each CRC, and names every
// member that fails. password: for encrypted members (empty: none given).
// Returns 0 when every member is good, 1 otherwise.
int TestArchive(const std::string& path, const std::string& password, bool quiet, std::ostream& out,
                std::ostream& err);

}  // namespace mksfx
