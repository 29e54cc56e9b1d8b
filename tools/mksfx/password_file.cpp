/*
 * Turns the first line of a file into the password, stored only once it has passed the checks.
 */
#include "mksfx/password_file.h"

#include "mksfx/host_files.h"

namespace mksfx {

void ReadPasswordFile(Options& options) {
  const Bytes bytes = ReadWholeFile(options.passwordFile);
  std::string line(bytes.begin(), bytes.end());
  if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  const size_t end = line.find('\n');
  if (end != std::string::npos) line.erase(end);
  // Runs after the cut at the LF, so "abc\r\n" ends up as "abc".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) throw UsageError("--password-file: the first line of " + options.passwordFile + " is empty");
  CheckPassword("--password-file: " + options.passwordFile, line);
  options.password = line;
}

}  // namespace mksfx
