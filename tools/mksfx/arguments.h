// The command line of mksfx: what each option means, the checks that need
// no file, and the help and version texts.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mksfx/deflate_codec.h"
#include "mksfx/stub_branding.h"

namespace mksfx {

// A command line that cannot be followed; the message names the argument.
// Ends the tool with exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Mode { Build, List, Test, Identify, Help, Version };

struct Options {
  Mode mode = Mode::Build;
  std::string output;     // -o
  std::string payload;    // the folder or .zip (build); the setup.exe (--list, --test, --identify)
  std::string script;     // --script
  std::string stub;       // --stub (build, --identify); empty: looked for
  std::string language;   // --lang
  // The password, from --password, --password-file (read by
  // ReadPasswordFile) or MKSFX_PASSWORD, and which of them gave it.
  std::string password;
  std::string passwordFile;
  std::string passwordSource;
  bool aes = false;       // --aes: AES-256 members with the password
  int level = 9;          // --level; 0 with --store
  Deflater deflater = DefaultDeflater();
  uint64_t splitSize = 0; // --split; 0: one file
  bool strict = false;
  bool strictNames = true;   // --no-strict-names: name findings are warnings
  bool followLinks = false;  // --follow-links: links out of the payload are packed
  bool reproducible = false;
  bool quiet = false;
  Branding branding;  // --icon, --file-version, --product-version, --version-string
};

// The smallest volume --split accepts: the stub's reader continues a read
// into the next volume once, and an end record with the longest script must
// fit.
constexpr uint64_t kSmallestVolume = 128 * 1024;

// The environment variable that may hold the password.
constexpr const char* kPasswordVariable = "MKSFX_PASSWORD";

// Throws UsageError. environmentPassword is the value of MKSFX_PASSWORD (null
// when it is not set); --password and --password-file win over it, and the
// two options cannot be given together.
Options ParseArguments(const std::vector<std::string>& arguments, const char* environmentPassword = nullptr);

// Refuses a password the stub cannot take (UsageError naming source).
void CheckPassword(const std::string& source, const std::string& password);

// "64k", "700m", "1g", "100000": bytes. False when it is none of these.
bool ParseSize(const std::string& text, uint64_t& bytes);

std::string HelpText();
std::string VersionText();

}  // namespace mksfx
