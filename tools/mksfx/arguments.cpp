// Options take their value either as the next argument or after '='
// (--level 6, --level=6); "--" ends the options. Every refusal names the
// option or the argument it is about.
#include "mksfx/arguments.h"

#include "mksfx/version_info.h"

namespace mksfx {
namespace {

// Accepts 1 to 16 ASCII letters, digits, '-' or '_'. The help text puts CODE into the file name
// translations/CODE.txt, so dots and path separators must stay out of it. The explicit ranges do
// not depend on the locale.
bool IsLanguageCode(const std::string& code) {
  if (code.empty() || code.size() > 16) return false;
  for (char c : code) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// True for an empty text too, so a caller that needs characters tests for that itself, as
// CheckPassword does. Bytes from 0x80 up fail either way: where char is signed they are negative
// and below 0x20, elsewhere they are above 0x7E.
bool IsPrintableAscii(const std::string& text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// A cursor over the command line. It keeps a reference, so the vector must outlive it, and its
// index only moves forward: an argument once taken, as an option or as a value, is not seen again.
class Reader {
 public:
  explicit Reader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  bool Done() const { return index_ >= arguments_.size(); }
  // Has no bounds check: call it only after Done() has returned false, as the loop in
  // ParseArguments and Value do.
  const std::string& Take() { return arguments_[index_++]; }
  // The value of option, glued after '=' or the next argument.
  std::string Value(const std::string& option, const std::string& glued, bool hasGlued) {
    // A glued value counts even when it is empty, so "--output=" yields "" and leaves the refusal
    // to the caller. Without '=' the next argument is taken as it stands, even one that begins
    // with '-'.
    if (hasGlued) return glued;
    if (Done()) throw UsageError(option + ": a value is missing");
    return Take();
  }

 private:
  const std::vector<std::string>& arguments_;
  size_t index_ = 0;
};

}  // namespace

// The length is counted in bytes and tested before the character set, so an overlong UTF-8
// password is reported as too long. The messages name the source and never repeat the password.
void CheckPassword(const std::string& source, const std::string& password) {
  if (password.empty()) throw UsageError(source + ": the password is empty");
  if (password.size() > 127) throw UsageError(source + ": longer than the 127 characters the stub reads");
  if (!IsPrintableAscii(password))
    throw UsageError(source + ": use printable ASCII only, which every code page reads alike");
}

// Digits, then at most one unit letter, with nothing before or after. bytes is written only on
// success. "64k" gives 64 * 1024 = 65536, while "k", "-1" and "650mb" are refused.
bool ParseSize(const std::string& text, uint64_t& bytes) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  uint64_t value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Tested before multiplying, because unsigned arithmetic would wrap silently. Up to this
    // bound, value * 10 plus any digit to 9 still fits in 64 bits.
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  uint64_t unit = 1;
  if (i < text.size()) {
    // Setting bit 0x20 folds an upper-case letter to lower case ('M', 0x4D, becomes 'm', 0x6D), so
    // "650M" and "650m" mean the same.
    const char suffix = static_cast<char>(text[i] | 0x20);
    unit = suffix == 'k' ? 1024 : suffix == 'm' ? 1024 * 1024 : suffix == 'g' ? 1024ull * 1024 * 1024 : 0;
    if (unit == 0 || i + 1 != text.size()) return false;
  }
  // Dividing the limit avoids an overflowing product: with 'g' the largest value that passes is
  // 17179869183, since one more would make exactly 2^64.
  if (value > UINT64_MAX / unit) return false;
  bytes = value * unit;
  return true;
}

// Works in two stages. The loop reads each option and checks its value alone; rules that span
// options wait until the loop has ended, because options may come in any order and before or after
// PAYLOAD.
Options ParseArguments(const std::vector<std::string>& arguments, const char* environmentPassword) {
  Options o;
  Reader in(arguments);
  std::vector<std::string> operands;
  bool storeGiven = false;
  bool levelGiven = false;
  bool optionsEnded = false;
  std::string inspectOption;
  while (!in.Done()) {
    const std::string argument = in.Take();
    // An empty argument and a lone "-" are operands, not options. The empty test must come before
    // argument[0] is looked at.
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = argument.find('=');
    // Only long options are split, and at the first '=': "--version-string=ProductName=Example"
    // gives the option "--version-string" and the value "ProductName=Example". "-o=x" stays whole
    // and ends as an unknown option.
    const bool glued = argument.compare(0, 2, "--") == 0 && equals != std::string::npos;
    const std::string option = glued ? argument.substr(0, equals) : argument;
    const std::string gluedValue = glued ? argument.substr(equals + 1) : "";
    // Fetched on demand, because only the branch knows whether its option has a value. Each call
    // may consume an argument, so a branch calls it once and keeps the result.
    auto value = [&]() { return in.Value(option, gluedValue, glued); };
    auto noValue = [&]() {
      if (glued) throw UsageError(option + ": takes no value");
    };

    if (option == "-h" || option == "--help") {
      noValue();
      o.mode = Mode::Help;
      // Returns at once, so "mksfx --help" is not refused for a missing PAYLOAD or -o. Arguments
      // after it are not looked at; a mistake before it has already thrown.
      return o;
    } else if (option == "--version") {
      noValue();
      o.mode = Mode::Version;
      return o;
    } else if (option == "-o" || option == "--output") {
      o.output = value();
      if (o.output.empty()) throw UsageError(option + ": the file name is empty");
    } else if (option == "--script") {
      o.script = value();
    } else if (option == "--strict") {
      noValue();
      o.strict = true;
    } else if (option == "--stub") {
      o.stub = value();
    } else if (option == "--store") {
      noValue();
      storeGiven = true;
      o.level = 0;
    } else if (option == "--level") {
      const std::string text = value();
      // Exactly one digit, so "10", "-1" and "06" are all refused and the subtraction below stays
      // within 0 to 9.
      if (text.size() != 1 || text[0] < '0' || text[0] > '9')
        throw UsageError("--level: '" + text + "' is not a level from 0 (store) to 9 (smallest)");
      o.level = text[0] - '0';
      levelGiven = true;
    } else if (option == "--password") {
      o.password = value();
      CheckPassword(option, o.password);
      o.passwordSource = option;
    } else if (option == "--password-file") {
      // Only the name is kept here, since parsing opens no file; password stays empty until
      // ReadPasswordFile has run.
      o.passwordFile = value();
      if (o.passwordFile.empty()) throw UsageError(option + ": the file name is empty");
    } else if (option == "--follow-links") {
      noValue();
      o.followLinks = true;
    } else if (option == "--no-strict-names") {
      noValue();
      o.strictNames = false;
    } else if (option == "--aes") {
      noValue();
      o.aes = true;
    } else if (option == "--split") {
      const std::string text = value();
      if (!ParseSize(text, o.splitSize)) throw UsageError("--split: '" + text + "' is not a size (such as 650m)");
      // "--split 0" parses but fails here, so a splitSize of 0 after the loop can only mean that
      // --split was not given. "128k", 131072 bytes, just passes.
      if (o.splitSize < kSmallestVolume) throw UsageError("--split: volumes must hold at least 128k");
      if (o.splitSize > 0xFFFFFFFFull) throw UsageError("--split: volumes may hold at most 4g");
    } else if (option == "--lang") {
      o.language = value();
      if (!IsLanguageCode(o.language))
        throw UsageError("--lang: '" + o.language + "' is not a language code (such as de or pt-BR)");
    } else if (option == "--reproducible") {
      noValue();
      o.reproducible = true;
    } else if (option == "--deflater") {
      const std::string text = value();
      if (text == "zlib") {
        o.deflater = Deflater::Zlib;
      } else if (text == "libdeflate") {
        o.deflater = Deflater::Libdeflate;
      } else {
        throw UsageError("--deflater: '" + text + "' is neither zlib nor libdeflate");
      }
    } else if (option == "--list" || option == "--test" || option == "--identify") {
      noValue();
      // Repeating the same option is harmless, but "--list --test" is refused. The name is kept
      // for the messages of the later checks.
      if (!inspectOption.empty() && inspectOption != option)
        throw UsageError(option + ": cannot be combined with " + inspectOption);
      inspectOption = option;
      o.mode = option == "--list" ? Mode::List : option == "--test" ? Mode::Test : Mode::Identify;
    } else if (option == "--icon") {
      o.branding.icon = value();
      if (o.branding.icon.empty()) throw UsageError(option + ": the file name is empty");
    } else if (option == "--file-version" || option == "--product-version") {
      const std::string text = value();
      // Chooses which pair of fields the two options share this code for. The matching Given flag
      // is set only after the number has parsed.
      const bool file = option == "--file-version";
      if (!ParseVersionNumber(text, file ? o.branding.fileVersion : o.branding.productVersion))
        throw UsageError(option + ": '" + text + "' is not a version A.B.C.D (each part 0 to 65535)");
      (file ? o.branding.fileVersionGiven : o.branding.productVersionGiven) = true;
    } else if (option == "--version-string") {
      const std::string text = value();
      const size_t split = text.find('=');
      if (split == std::string::npos || split == 0)
        throw UsageError(option + ": '" + text + "' is not NAME=VALUE (such as ProductName=Example)");
      const std::string name = text.substr(0, split);
      for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
          throw UsageError(option + ": '" + name + "' is not a name of letters and digits");
      // A name given twice keeps its last value, as a later option overrides an earlier one.
      auto& strings = o.branding.strings;
      // erase returns the element after the removed one, so the loop steps on by itself only when
      // nothing was removed. A repeated name therefore moves to the end of the list.
      for (auto it = strings.begin(); it != strings.end();)
        it = it->first == name ? strings.erase(it) : it + 1;
      strings.emplace_back(name, text.substr(split + 1));
    } else if (option == "-q" || option == "--quiet") {
      noValue();
      o.quiet = true;
    } else {
      throw UsageError("unknown option '" + option + "' (mksfx --help lists them)");
    }
  }

  if (!o.password.empty() && !o.passwordFile.empty())
    throw UsageError("--password-file: cannot be combined with --password; give the password one way");
  // Marks the password as given although it is not read yet. The two checks below test
  // passwordSource, so the environment variable is not taken and --aes is not refused.
  if (!o.passwordFile.empty()) o.passwordSource = "--password-file";
  // The variable only where no option gives a password, and only where one
  // is used (a --list has no use for it).
  const bool usesPassword = o.mode == Mode::Build || o.mode == Mode::Test;
  // A variable set to nothing counts as not set, instead of being refused as an empty password.
  if (usesPassword && o.passwordSource.empty() && environmentPassword != nullptr && *environmentPassword != 0) {
    o.password = environmentPassword;
    o.passwordSource = kPasswordVariable;
    CheckPassword(o.passwordSource, o.password);
  }
  // Comes after the variable has been considered, so MKSFX_PASSWORD alone is enough for --aes in a
  // build.
  if (o.aes && o.passwordSource.empty())
    throw UsageError(
        "--aes: encrypts with the password, but --password is missing (or --password-file, or MKSFX_PASSWORD)");
  if (storeGiven && levelGiven && o.level != 0) throw UsageError("--store: cannot be combined with --level");
  if (operands.size() > 1) throw UsageError("unexpected argument '" + operands[1] + "': give one PAYLOAD");
  if (o.mode == Mode::List || o.mode == Mode::Test || o.mode == Mode::Identify) {
    if (operands.empty()) throw UsageError(inspectOption + ": the setup.exe to read is missing");
    if (!o.output.empty()) throw UsageError("-o: cannot be combined with " + inspectOption);
    // An option counts as given when its field differs from its default, and the first match in
    // this order is reported. A new build-only option needs both an entry here and a condition
    // below. --stub is let through for --identify, which compares against it.
    for (const char* buildOnly :
         {"--script", "--lang", "--split", "--stub", "--aes", "--follow-links", "--no-strict-names", "--icon", "--file-version",
          "--product-version", "--version-string"}) {
      const std::string name = buildOnly;
      const bool given = (name == "--script" && !o.script.empty()) || (name == "--lang" && !o.language.empty()) ||
                         (name == "--split" && o.splitSize != 0) ||
                         (name == "--stub" && !o.stub.empty() && o.mode != Mode::Identify) ||
                         (name == "--aes" && o.aes) || (name == "--follow-links" && o.followLinks) ||
                         (name == "--no-strict-names" && !o.strictNames) ||
                         (name == "--icon" && !o.branding.icon.empty()) ||
                         (name == "--file-version" && o.branding.fileVersionGiven) ||
                         (name == "--product-version" && o.branding.productVersionGiven) ||
                         (name == "--version-string" && !o.branding.strings.empty());
      if (given) throw UsageError(name + ": only for building, not with " + inspectOption);
    }
    o.payload = operands[0];
    return o;
  }
  // Only a build gets this far, as the other modes have returned, so -o can be demanded here.
  if (operands.empty()) throw UsageError("PAYLOAD is missing: give the folder or .zip to pack");
  if (o.output.empty()) throw UsageError("-o: the setup.exe to write is missing");
  o.payload = operands[0];
  return o;
}

// Printed exactly as laid out, spacing included. Nothing ties it to ParseArguments, so a changed
// option must be changed here too. A closing parenthesis directly followed by a double quote would
// end the raw string early.
std::string HelpText() {
  return R"(Usage: mksfx [options] -o setup.exe PAYLOAD
       mksfx --list setup.exe
       mksfx --test [--password TEXT | --password-file F] setup.exe
       mksfx --identify [--stub PATH] setup.exe

Builds a self-extracting setup.exe: the stub, then a ZIP archive of PAYLOAD
(a folder, taken with its subfolders, or an existing .zip, copied without
recompression) whose comment is the setup script.

Options:
  -o, --output FILE   the setup.exe to write
  --script FILE       the setup script (UTF-8); checked, then written in
                      code page 1252, as Windows reads it
  --strict            script warnings are errors
  --no-strict-names   pack names that Windows refuses, that the stub changes
                      (CON, aux.txt, a trailing dot or space) or that differ
                      only in case, with a warning (by default: not built)
  --follow-links      pack what links that lead out of PAYLOAD lead to (by
                      default such a link is refused; links inside PAYLOAD
                      are always packed as what they lead to)
  --stub PATH         the stub (default: sfx.exe beside mksfx, or build/bin)
  --store             store the members without compression
  --level N           compression level, 0 (store) to 9 (smallest; default)
  --deflater NAME     zlib or libdeflate (default) for members up to 16 MiB;
                      larger ones are compressed by zlib in pieces
  --password TEXT     encrypt with the traditional ZIP cipher (weak); other
                      programs can read a command line, so prefer
  --password-file F   the first line of the file F is the password (not
                      with --password)
  --aes               with a password: encrypt with AES-256 instead (strong;
                      the stub and current ZIP tools read it)
  --split SIZE        volumes of SIZE bytes (k, m, g: 1024-based), written as
                      setup.z01, setup.z02, ... beside setup.exe
  --lang CODE         show the stub's texts in one language (the message
                      block translations/CODE.txt)
  --reproducible      fixed times (SOURCE_DATE_EPOCH, or 1980-01-01) and
                      order: the same input gives the same bytes
  --icon FILE.ico     the setup.exe's icon: every image of FILE.ico
  --file-version A.B.C.D
  --product-version A.B.C.D
                      the version numbers of the setup.exe (one given
                      stands for both)
  --version-string NAME=VALUE
                      a version string, repeatable: ProductName,
                      CompanyName, FileDescription, LegalCopyright,
                      OriginalFilename, Comments, ... Any version option
                      replaces the stub's own version information whole
  --list              show the script and the members of a setup.exe
  --test              extract every member in memory and check its CRC
  --identify          show the version and the hashes of the stub inside a
                      setup.exe (signed or not), and whether it is the stub
                      of --stub (default: the stub mksfx builds with)
  -q, --quiet         no progress and no summary
  -h, --help          this text
  --version           the version

Environment:
  MKSFX_PASSWORD      the password when neither --password nor
                      --password-file gives one (either option wins)
  SOURCE_DATE_EPOCH   the time of a --reproducible build

Exit codes: 0 done, 1 failed (an input or output, a script error, a damaged
member), 2 a command line that cannot be followed.
)";
}

std::string VersionText() { return std::string("mksfx ") + OSTREL_VERSION + "\n"; }

}  // namespace mksfx
