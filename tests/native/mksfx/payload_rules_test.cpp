// What goes into the archive is what the author meant: links that lead out
// of the payload folder are refused unless asked for, a link that loops ends
// the walk with a message, names that would not come out as they are
// refused (or warned about), the longest script accepted is one the stub
// reads whole, and a password can come from a file or the environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/script/script_grammar.h"
#include "mksfx/arguments.h"
#include "mksfx/password_file.h"
#include "mksfx/payload.h"
#include "mksfx/script_text.h"
#include "mksfx_support.h"

namespace {

using mksfx::Options;
using mksfx_test::Build;
using mksfx_test::Extracted;
using mksfx_test::ScratchFolder;

// Leaves strictNames and followLinks at their defaults, on and off, so tests change them only
// where they need the other setting. The empty stub is filled in by Build.
Options BuildOptions(const ScratchFolder& s) {
  Options o;
  o.payload = s.Path("payload");
  o.output = s.Path("setup.exe");
  o.quiet = true;
  return o;
}

// The target is stored as written, so a relative one counts from the folder of the link and not
// from the current folder. The link's folder must exist and its name must be free. A failed ASSERT
// leaves only this function.
void Link(const ScratchFolder& s, const std::string& target, const std::string& link) {
  ASSERT_EQ(symlink(target.c_str(), s.Path(link).c_str()), 0) << link;
}

// ---------------------------------------------------------------------------
// Links

TEST(PayloadLinks, InsideArePackedAsWhatTheyLeadTo) {
  ScratchFolder s;
  s.File("payload/real.txt", "real content");
  s.File("payload/sub/inner.txt", "inner");
  Link(s, "real.txt", "payload/file-link.txt");
  Link(s, s.Path("payload/sub"), "payload/folder-link");  // absolute, still inside
  const auto built = Build(BuildOptions(s), s);
  ASSERT_EQ(built.code, 0) << built.err;
  Extracted x(s.Path("setup.exe"));
  EXPECT_EQ(x.outcome.exitCode, EXIT_OK);
  EXPECT_EQ(x.Content("file-link.txt"), "real content");
  // A linked folder is packed as a second copy, so inner.txt comes out under both names.
  EXPECT_EQ(x.Content("folder-link/inner.txt"), "inner");
  EXPECT_EQ(x.Content("sub/inner.txt"), "inner");
}

TEST(PayloadLinks, OutsideLoopingAndBrokenLinksAreRefusedByName) {
  struct Case {
    const char* what;
    std::string target;    // relative to the link's folder, or absolute
    const char* link;      // below the scratch folder
    bool followLinks;
    const char* message;   // a part of the refusal; null: built
  };
  // One scratch folder serves all cases, which is why each turn of the loop has to clean up after
  // itself.
  ScratchFolder s;
  s.File("outside/secret.txt", "not for the archive");
  // Relative targets resolve from the link's own folder. For payload/sub/up, "../.." is the
  // scratch folder; it contains payload, so even with followLinks the walk would return to where
  // it came from. That case shows that followLinks allows leaving the payload but not looping.
  const Case cases[] = {
      {"a file outside", s.Path("outside/secret.txt"), "payload/out.txt", false, "outside the payload folder"},
      {"a folder outside", "../../outside", "payload/sub/out", false, "outside the payload folder"},
      {"asked for", s.Path("outside"), "payload/out", true, nullptr},
      {"the payload itself", ".", "payload/self", false, "a link back to"},
      {"a folder above, followed", "../..", "payload/sub/up", true, "a link back to"},
      {"nothing", "missing.txt", "payload/broken.txt", false, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Comes before Link because it also creates payload and payload/sub, where the links are
    // placed.
    s.File("payload/sub/kept.txt", "kept");
    Link(s, c.target, c.link);
    Options o = BuildOptions(s);
    o.followLinks = c.followLinks;
    const auto built = Build(o, s);
    if (c.message == nullptr) {
      EXPECT_EQ(built.code, 0) << built.err;
      Extracted x(s.Path("setup.exe"));
      EXPECT_EQ(x.Content("out/secret.txt"), "not for the archive");
    } else {
      EXPECT_EQ(built.code, 1);
      // The message has to give the path of the link, which the author can find and change, and
      // not just the target.
      EXPECT_NE(built.err.find(s.Path(c.link)), std::string::npos) << built.err;
      EXPECT_NE(built.err.find(c.message), std::string::npos) << built.err;
      EXPECT_FALSE(mksfx::FileExists(s.Path("setup.exe")));
    }
    // unlink removes the link itself and leaves its target alone. A link left here would spoil the
    // next case, and an old setup.exe would make its FileExists check fail.
    unlink(s.Path(c.link).c_str());
    unlink(s.Path("setup.exe").c_str());
  }
}

// ---------------------------------------------------------------------------
// Names

TEST(PayloadNames, WhatWouldNotComeOutAsPackedIsRefusedOrWarnedAbout) {
  struct Case {
    std::vector<std::string> files;  // below payload/
    std::string named;               // the entry the finding names
    std::string problem;             // a part of the finding
    std::string extractedAs;         // with --no-strict-names: where its content is
  };
  // Findings give the stub's form of a name with backslashes, while extractedAs uses '/'. Of two
  // names that clash, the finding is about the later one in byte order: README.TXT sorts before
  // Readme.txt, so Readme.txt is named. extractedAs is empty where two files end up with the same
  // name, as there is then no content to expect for certain.
  const Case cases[] = {
      {{"CON"}, "CON", "the stub writes it as '_CON'", "_CON"},
      {{"docs/aux.txt"}, "docs/aux.txt", "'docs\\_aux.txt'", "docs/_aux.txt"},
      {{"lpt1/readme"}, "lpt1", "'_lpt1'", "_lpt1/readme"},
      {{"nul.d/y"}, "nul.d", "'_nul.d'", "_nul.d/y"},
      {{"notes.txt."}, "notes.txt.", "ends with a space or a dot", "notes.txt"},
      {{"name "}, "name ", "ends with a space or a dot", "name"},
      // Read as a drive, which the stub drops.
      {{"a:b.txt"}, "a:b.txt", "'b.txt'", "b.txt"},
      {{"docs/x:y"}, "docs/x:y", "'docs\\x_y'", "docs/x_y"},
      {{"Readme.txt", "README.TXT"}, "Readme.txt", "same name as", ""},
      {{"Docs/a.txt", "docs/b.txt"}, "docs", "same name as", "docs/b.txt"},
      {{"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9T\xC3\x89.txt"}, "\xC3\xA9T\xC3\x89.txt", "same name as", ""},
      // A trailing dot goes, and then the name is taken.
      {{"x.txt", "x.txt."}, "x.txt.", "same name as", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front());
    // A new folder for each case, so that its names can only clash with each other and with
    // fine.txt.
    ScratchFolder s;
    s.File("payload/fine.txt", "fine");
    // Each file holds its own packed name, so after extraction the content tells which file it
    // was.
    for (const std::string& f : c.files) s.File("payload/" + f, "content of " + f);
    Options o = BuildOptions(s);
    const auto refused = Build(o, s);
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find(s.Path("payload/" + c.named) + ": error: "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(c.problem), std::string::npos) << refused.err;
    // The refusal has to name the option that turns it into a warning.
    EXPECT_NE(refused.err.find("--no-strict-names"), std::string::npos) << refused.err;
    EXPECT_FALSE(mksfx::FileExists(s.Path("setup.exe")));

    // The payload is the same; with strictNames off the finding must remain, with ": warning: " in
    // place of ": error: ", and the build must succeed.
    o.strictNames = false;
    const auto warned = Build(o, s);
    ASSERT_EQ(warned.code, 0) << warned.err;
    EXPECT_NE(warned.err.find(s.Path("payload/" + c.named) + ": warning: "), std::string::npos) << warned.err;
    if (!c.extractedAs.empty()) {
      Extracted x(s.Path("setup.exe"));
      // In a case with two files, extractedAs belongs to the last one, so docs/b.txt is checked
      // and not Docs/a.txt.
      const std::string& packed = c.files.back();
      EXPECT_EQ(x.Content(c.extractedAs), "content of " + packed);
    }
  }
}

TEST(PayloadNames, OrdinaryNamesGiveNoFinding) {
  ScratchFolder s;
  // Each name comes close to a rule without breaking it. COM10 is past the reserved COM1 to COM9,
  // and console.txt only begins like CON. The sharp s and "ss" are different names, so the
  // comparison must not expand one into the other.
  for (const char* name : {"console.txt", "con-fig/x", "COM10", "a..b", ".hidden", "caf\xC3\xA9.txt",
                           "LPT", "x/CONIN", "\xC3\x9F.txt", "ss.txt"})
    s.File(std::string("payload/") + name, "x");
  const auto built = Build(BuildOptions(s), s);
  EXPECT_EQ(built.code, 0) << built.err;
  // With quiet set, an empty stderr means that there was not even a warning, which the exit code
  // alone would not show.
  EXPECT_EQ(built.err, "");
}

// ---------------------------------------------------------------------------
// The script: the longest one accepted is read whole by the stub's search.

TEST(ScriptLength, TheLongestAcceptedIsReadWholeFromTheEndOfTheFile) {
  ScratchFolder s;
  s.File("payload/a.txt", "a");
  std::string script;
  while (script.size() + 40 < mksfx::kLongestComment) script += "; a comment line of the setup script\r\n";
  const std::string last = "Title=The last line";
  // The ';' characters fill the space between the comment lines and last, which makes the script
  // exactly kLongestComment bytes long. Known text at the very end would be missing if the script
  // were cut short.
  script += std::string(mksfx::kLongestComment - script.size() - last.size(), ';') + last;
  ASSERT_EQ(script.size(), mksfx::kLongestComment);
  s.File("script.txt", script);
  Options o = BuildOptions(s);
  o.script = s.Path("script.txt");
  const auto built = Build(o, s);
  ASSERT_EQ(built.code, 0) << built.err;

  // What the stub does at start-up: the tail of its file, searched backwards.
  const mksfx::Bytes file = mksfx_test::ReadBytes(s.Path("setup.exe"));
  // Needed for the pointer below: in a smaller file, going back kScriptSearchBytes from the end
  // would land in front of the buffer.
  ASSERT_GT(file.size(), kScriptSearchBytes);
  const uint8_t* tail = file.data() + file.size() - kScriptSearchBytes;
  size_t start = 0;
  size_t length = 0;
  ASSERT_TRUE(FindScriptComment(tail, kScriptSearchBytes, &start, &length));
  // start counts from tail and not from the beginning of the file. Comparing the whole text shows
  // that neither end was lost.
  EXPECT_EQ(std::string(tail + start, tail + start + length), script);

  // One byte more than the limit must be refused, which together with the build above fixes the
  // limit exactly.
  s.File("script.txt", script + ";");
  const auto refused = Build(o, s);
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("the stub reads at most"), std::string::npos) << refused.err;
}

// ---------------------------------------------------------------------------
// Passwords off the command line

TEST(PasswordSources, OptionsWinOverTheEnvironmentAndAreCheckedAlike) {
  using mksfx::ParseArguments;
  struct Case {
    std::vector<std::string> arguments;
    const char* environment;
    std::string password;  // expected; empty with a refusal
    std::string source;
    std::string refusal;   // a part of the UsageError
  };
  // With --password-file the password stays empty here: parsing records just the source, and
  // ReadPasswordFile gets the content later. The environment value is ignored all the same, since
  // the option has already won.
  const Case cases[] = {
      {{"-o", "x.exe", "p"}, "from-env", "from-env", "MKSFX_PASSWORD", ""},
      {{"--aes", "-o", "x.exe", "p"}, "from-env", "from-env", "MKSFX_PASSWORD", ""},
      {{"--password", "typed", "-o", "x.exe", "p"}, "from-env", "typed", "--password", ""},
      {{"--password-file", "pw.txt", "-o", "x.exe", "p"}, "from-env", "", "--password-file", ""},
      {{"--test", "s.exe"}, "from-env", "from-env", "MKSFX_PASSWORD", ""},
      {{"--list", "s.exe"}, "from-env", "", "", ""},  // a listing uses no password
      {{"-o", "x.exe", "p"}, "", "", "", ""},          // set but empty: as if not set
      {{"--password", "a", "--password-file", "f", "-o", "x.exe", "p"}, nullptr, "", "",
       "--password-file: cannot be combined with --password"},
      {{"-o", "x.exe", "p"}, "caf\xC3\xA9", "", "", "MKSFX_PASSWORD: use printable ASCII"},
      {{"--aes", "-o", "x.exe", "p"}, nullptr, "", "", "--password-file, or MKSFX_PASSWORD"},
  };
  for (const Case& c : cases) {
    // A null environment needs its own text, because a null pointer must not be appended to a
    // std::string.
    SCOPED_TRACE(c.arguments.front() + " / " + (c.environment ? c.environment : "(unset)"));
    try {
      // The environment value is handed in as an argument, so the cases do not depend on the
      // variables of the process running the tests.
      const Options o = ParseArguments(c.arguments, c.environment);
      EXPECT_EQ(c.refusal, "");
      EXPECT_EQ(o.password, c.password);
      EXPECT_EQ(o.passwordSource, c.source);
    } catch (const mksfx::UsageError& e) {
      // Without this an unexpected refusal would pass, because searching for an empty string
      // succeeds in any message.
      EXPECT_NE(c.refusal, "");
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
  }
}

TEST(PasswordSources, TheFileGivesItsFirstLine) {
  ScratchFolder s;
  struct Case {
    std::string content;
    std::string password;  // empty: refused
  };
  // The first line ends at "\n" or "\r\n", and a UTF-8 byte-order mark before it is not part of
  // the password. An empty first line is refused; the search does not go on to the second. ASCII
  // and length are checked as for --password.
  const Case cases[] = {
      {"secret\n", "secret"},
      {"secret\r\nsecond line\n", "secret"},
      {"\xEF\xBB\xBFwith a mark", "with a mark"},
      {"no line end", "no line end"},
      {"\nsecret", ""},
      {"caf\xC3\xA9\n", ""},
      {std::string(128, 'p'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    s.File("pw.txt", c.content);
    // "not this" stands for the environment value and must not appear as the password in any case.
    Options o = mksfx::ParseArguments({"--password-file", s.Path("pw.txt"), "-o", "x.exe", "p"}, "not this");
    try {
      mksfx::ReadPasswordFile(o);
      EXPECT_EQ(o.password, c.password);
    } catch (const mksfx::UsageError& e) {
      EXPECT_EQ(c.password, "") << e.what();
      EXPECT_NE(std::string(e.what()).find("--password-file"), std::string::npos) << e.what();
    }
  }
  // Parsing accepts the name of a file that does not exist; only reading it fails.
  Options missing = mksfx::ParseArguments({"--password-file", s.Path("none.txt"), "-o", "x.exe", "p"});
  EXPECT_THROW(mksfx::ReadPasswordFile(missing), mksfx::ToolError);

  // The password read encrypts the members: only it gets them back.
  s.File("payload/a.txt", "encrypted content");
  s.File("pw.txt", "file-password\n");
  Options o = mksfx::ParseArguments(
      {"--password-file", s.Path("pw.txt"), "--aes", "-q", "-o", s.Path("setup.exe"), s.Path("payload")});
  // Has to run between parsing and Build, since until then o.password is empty although --aes is
  // set.
  mksfx::ReadPasswordFile(o);
  const auto built = Build(o, s);
  ASSERT_EQ(built.code, 0) << built.err;
  Extracted right(s.Path("setup.exe"), u"file-password");
  EXPECT_EQ(right.Content("a.txt"), "encrypted content");
  // "--password-file" is what passwordSource holds here, so this also shows that the name of the
  // source was not used as the password.
  Extracted wrong(s.Path("setup.exe"), u"--password-file");
  EXPECT_EQ(wrong.Content("a.txt"), "<missing>");
}

}  // namespace
