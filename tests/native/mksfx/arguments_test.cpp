// The command line: every refusal names the option or argument it is about
// and ends the tool with exit code 2; good lines give the options they say.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mksfx/arguments.h"
#include "mksfx_support.h"

namespace {

using mksfx::Options;
using mksfx::ParseArguments;
using mksfx::UsageError;

// Gives the text of the UsageError, or an empty string when the line is accepted. No case below
// expects an empty part, so an accepted line fails its check. An exception of another type is not
// caught and fails the test.
std::string Refusal(const std::vector<std::string>& arguments) {
  try {
    ParseArguments(arguments);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "";
}

TEST(Arguments, RefusalsNameTheArgument) {
  // named is only a part of the expected message, so the wording around it may change. It should
  // hold the option or argument itself, since that is what the test is about.
  const struct {
    std::vector<std::string> arguments;
    std::string named;
  } cases[] = {
      {{"payload"}, "-o:"},
      {{"-o", "setup.exe"}, "PAYLOAD is missing"},
      {{"-o", "setup.exe", "a", "b"}, "'b'"},
      {{"-o"}, "-o: a value is missing"},
      {{"--level", "12", "-o", "x.exe", "p"}, "--level: '12'"},
      {{"--level=x", "-o", "x.exe", "p"}, "--level: 'x'"},
      {{"--store", "--level", "5", "-o", "x.exe", "p"}, "--store"},
      {{"--split", "10k", "-o", "x.exe", "p"}, "--split: volumes must hold at least"},
      {{"--split", "lots", "-o", "x.exe", "p"}, "--split: 'lots'"},
      {{"--lang", "../etc", "-o", "x.exe", "p"}, "--lang: '../etc'"},
      {{"--password", std::string(128, 'p'), "-o", "x.exe", "p"}, "--password: longer than"},
      {{"--password", "caf\xC3\xA9", "-o", "x.exe", "p"}, "--password: use printable ASCII"},
      {{"--deflater", "lzma", "-o", "x.exe", "p"}, "--deflater: 'lzma'"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--strict=yes", "-o", "x.exe", "p"}, "--strict: takes no value"},
      {{"--list"}, "--list: the setup.exe to read is missing"},
      {{"--list", "--test", "s.exe"}, "--test: cannot be combined with --list"},
      {{"--test", "-o", "x.exe", "s.exe"}, "-o: cannot be combined with --test"},
      {{"--list", "--script", "s.txt", "s.exe"}, "--script: only for building"},
      {{"--aes", "-o", "x.exe", "p"}, "--aes: encrypts with the password, but --password is missing"},
      {{"--aes=yes", "--password", "pw", "-o", "x.exe", "p"}, "--aes: takes no value"},
      {{"--test", "--aes", "--password", "pw", "s.exe"}, "--aes: only for building"},
      {{"--list", "--follow-links", "s.exe"}, "--follow-links: only for building"},
      {{"--test", "--no-strict-names", "s.exe"}, "--no-strict-names: only for building"},
      {{"--identify", "--list", "s.exe"}, "--list: cannot be combined with --identify"},
      {{"--identify", "-o", "x.exe", "s.exe"}, "-o: cannot be combined with --identify"},
      {{"--identify", "--icon", "a.ico", "s.exe"}, "--icon: only for building"},
      {{"--list", "--stub", "sfx.exe", "s.exe"}, "--stub: only for building, not with --list"},
      {{"--password-file=", "-o", "x.exe", "p"}, "--password-file: the file name is empty"},
      {{"--follow-links=yes", "-o", "x.exe", "p"}, "--follow-links: takes no value"},
  };
  for (const auto& c : cases) {
    const std::string refusal = Refusal(c.arguments);
    // arguments[0] labels a failure, so each case needs at least one argument.
    EXPECT_NE(refusal.find(c.named), std::string::npos) << c.arguments[0] << ": " << refusal;
  }
}

TEST(Arguments, GoodLinesGiveTheirOptions) {
  // The line mixes both ways to give a value, "--script=s.txt" and "--level 3", with options that
  // take none.
  const Options o = ParseArguments({"-q", "--script=s.txt", "--level", "3", "--split", "650m", "--lang", "de",
                                    "--reproducible", "--strict", "--password", "pw", "-o", "out.exe", "--", "-dir"});
  EXPECT_TRUE(o.mode == mksfx::Mode::Build);
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.level, 3);
  // The suffix m counts in units of 1024 * 1024, so 650m is 681574400 bytes. The ull keeps the
  // product in 64 bits.
  EXPECT_EQ(o.splitSize, 650ull * 1024 * 1024);
  EXPECT_EQ(o.language, "de");
  EXPECT_TRUE(o.reproducible && o.strict && o.quiet);
  EXPECT_EQ(o.password, "pw");
  EXPECT_EQ(o.output, "out.exe");
  EXPECT_EQ(o.payload, "-dir");  // after "--" a leading '-' is a name
  // --store has no field of its own; it shows as level 0.
  EXPECT_EQ(ParseArguments({"--store", "-o", "x", "p"}).level, 0);
  EXPECT_TRUE(ParseArguments({"--test", "--password", "pw", "s.exe"}).mode == mksfx::Mode::Test);
  // --identify compares with a stub: the one option of a build it takes.
  const Options identify = ParseArguments({"--identify", "--stub", "sfx.exe", "s.exe"});
  EXPECT_TRUE(identify.mode == mksfx::Mode::Identify);
  EXPECT_EQ(identify.stub, "sfx.exe");
  EXPECT_EQ(identify.payload, "s.exe");
  // The long line above names none of these three, so its result shows their defaults. The lines
  // after it then switch each one.
  EXPECT_FALSE(o.aes);
  EXPECT_TRUE(o.strictNames);
  EXPECT_FALSE(o.followLinks);
  const Options lenient = ParseArguments({"--no-strict-names", "--follow-links", "-o", "x", "p"});
  EXPECT_FALSE(lenient.strictNames);
  EXPECT_TRUE(lenient.followLinks);
  EXPECT_TRUE(ParseArguments({"--aes", "--password", "pw", "-o", "x", "p"}).aes);
  // Help wins over the missing PAYLOAD: the same line without --help is refused in the table
  // above.
  EXPECT_TRUE(ParseArguments({"-o", "x", "--help"}).mode == mksfx::Mode::Help);
}

// The program itself: exit codes 0, 1 and 2 and where its messages go.
TEST(Arguments, ProgramExitCodes) {
  mksfx_test::ScratchFolder scratch;
  // Runs the program through the shell and returns its exit code with what it wrote to stderr. The
  // arguments are not quoted, so the shell splits them at spaces. Each run overwrites the files
  // out and err, which is why err is read before returning.
  auto run = [&](const std::string& arguments) {
    const std::string command =
        std::string(MKSFX_PROGRAM) + " " + arguments + " >" + scratch.Path("out") + " 2>" + scratch.Path("err");
    const int status = std::system(command.c_str());
    const mksfx::Bytes err = mksfx_test::ReadBytes(scratch.Path("err"));
    // std::system gives a wait status, not an exit code; on Linux exit code 2 comes back as 512. A
    // program ended by a signal has no exit code and gives -1, which matches none of the expected
    // values.
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(err.begin(), err.end()));
  };
  EXPECT_EQ(run("--help").first, 0);
  const auto bad = run("--level 42 -o x.exe folder");
  EXPECT_EQ(bad.first, 2);
  EXPECT_NE(bad.second.find("--level"), std::string::npos) << bad.second;
  const auto aesAlone = run("--aes -o x.exe folder");
  EXPECT_EQ(aesAlone.first, 2);
  EXPECT_NE(aesAlone.second.find("--aes"), std::string::npos) << aesAlone.second;
  // The line itself is well formed, so parsing accepts it. The absent folder is a failure of the
  // build, which is exit code 1 and not 2.
  const auto missing = run("-o " + scratch.Path("x.exe") + " " + scratch.Path("no-such-folder"));
  EXPECT_EQ(missing.first, 1);
  EXPECT_NE(missing.second.find("no-such-folder"), std::string::npos) << missing.second;
}

}  // namespace
