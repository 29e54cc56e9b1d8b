// The script checker: each mistake the stub would pass over in silence gives
// one warning on the right line, and what the stub reads as the author meant
// gives none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mksfx/script_check.h"
#include "mksfx/text_codec.h"

namespace {

using mksfx::CheckScript;
using mksfx::PayloadIndex;

// EXPECT_TRUE, not ASSERT_TRUE, because an ASSERT can only stand in a function that returns void.
// A literal that is not UTF-8 is thus recorded as a failure, and the test goes on with whatever
// out holds.
std::u16string U16(const std::string& utf8) {
  std::u16string out;
  EXPECT_TRUE(mksfx::Utf8ToUtf16(utf8, out));
  return out;
}

// An empty expected list is a check of its own: the script must then pass without a single
// warning.
struct CheckCase {
  const char* label;
  std::string script;
  // Each expected warning: its line and a piece of its message.
  std::vector<std::pair<size_t, std::string>> expected;
};

PayloadIndex Payload() {
  PayloadIndex index;
  // The Setup and Presetup cases lean on this mix. BIN\INSTALL.EXE must be found as
  // bin/install.exe, so neither case nor the kind of slash may matter. docs must be reported as
  // missing although docs/readme.txt is listed, and Demo Tools needs quotes in the script because
  // of its blank.
  for (const char* name : {"setup.exe", "bin/", "bin/install.exe", "Demo Tools/", "Demo Tools/install.exe",
                           "docs/readme.txt", "tools/stop.exe"})
    index.Add(name);
  return index;
}

class ScriptCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(ScriptCheck, WarnsOnTheRightLines) {
  const CheckCase& c = GetParam();
  const std::vector<mksfx::ScriptWarning> warnings = CheckScript(U16(c.script), Payload());
  std::string all;
  for (const auto& w : warnings) all += std::to_string(w.line) + ": " + w.message + "\n";
  // ASSERT, because the loop below indexes expected by the warnings' count and would read past its
  // end if there were more warnings than expected. The text in all shows every warning when this
  // fails.
  ASSERT_EQ(warnings.size(), c.expected.size()) << all;
  for (size_t i = 0; i < warnings.size(); ++i) {
    // Warnings are compared pair by pair, so a case must list them in the order CheckScript
    // returns them, with lines counted from 1.
    EXPECT_EQ(warnings[i].line, c.expected[i].first) << all;
    EXPECT_NE(warnings[i].message.find(c.expected[i].second), std::string::npos) << all;
  }
}

const std::string kLongPath(2048, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptCheck,
    testing::Values(
        CheckCase{"clean",
                  "Title=Demo\r\nText\r\n{\r\nWelcome.\r\n}\r\nPath=Demo\r\nSavePath\r\nSilent=1\r\nOverwrite=2\r\n"
                  "Update=U\r\nSetup=setup.exe /quiet\r\nShortcut=D,setup.exe\r\nSetupCode\r\n",
                  {}},
        CheckCase{"comment lines and sentences are no commands",
                  "; a comment\n-- another\nWelcome to the setup\n\nTitle=x\n", {}},
        CheckCase{"unknown command", "Title=x\nTitel=y\nSilnet\n",
                  {{2, "unknown command 'Titel'"}, {3, "unknown command 'Silnet'"}}},
        CheckCase{"blank before '='", "Title=x\nPath = C:\\x\nSavePath \n",
                  {{2, "'Path ' is not the command Path"}, {3, "'SavePath ' is not the command SavePath"}}},
        CheckCase{"blank after '='", "Silent= 1\nTitle= kept as text\nPath= C:\\x\n",
                  {{1, "Silent= 1 is read as Silent=2"}, {3, "value of Path starts with a blank"}}},
        CheckCase{"Text block without closing brace", "Title=x\nText\n{\nHello\n",
                  {{2, "Text block has no closing brace"}}},
        CheckCase{"License block without closing brace", "License=Terms\n{\nAgree.\n",
                  {{1, "License block has no closing brace"}}},
        CheckCase{"block lines that read as commands", "Text\n{\nSilent=1\nPath=x\n}\n",
                  {{3, "also read as the command Silent"}, {4, "also read as the command Path"}}},
        CheckCase{"Text with a value takes no block", "Text=Hello\n{\nPath=x\n}\n", {}},
        CheckCase{"line numbers follow CR LF, LF and cut lines alike",
                  "Title=a\r\nText=" + std::string(5000, ' ') + "\nTitel=c\r\n", {{3, "unknown command 'Titel'"}}},
        CheckCase{"Setup targets", "Setup=missing.exe\nSetup=bin/install.exe/quiet\nSetup=\"Demo Tools\\install.exe\" /log x\n"
                                   "Setup=%SystemRoot%\\notepad.exe\nSetup=C:\\Tools\\x.exe\nSetup=<>\nSetup=BIN\\INSTALL.EXE\n"
                                   "Setup=docs\n",
                  {{1, "'missing.exe' is not in the payload"}, {8, "'docs' is not in the payload"}}},
        CheckCase{"Presetup targets", "Presetup=tools/stop.exe\nPresetup=net.exe stop x\nPresetup=%windir%\\x.exe\n",
                  {{1, "runs before the payload is extracted"}, {2, "'net.exe' is not in the payload"}}},
        CheckCase{"long Path", "Path=" + kLongPath + "\nPath=" + kLongPath.substr(1) + "\n",
                  {{1, "2048 characters"}}},
        CheckCase{"Silent values", "Silent=yes\nSilent=3\nSilent=10\nSilent\nSilent=0\n",
                  {{1, "read as Silent=2"}, {2, "read as Silent=3, which is no mode"}, {3, "read as Silent=1"}}},
        CheckCase{"Overwrite values", "Overwrite=yes\nOverwrite=10\nOverwrite\nOverwrite=0\n",
                  {{1, "Overwrite=yes is ignored"}, {2, "read as Overwrite=1"}}},
        CheckCase{"Update values", "Update=1\nUpdate=Update\nUpdate\nUpdate=f\n",
                  {{1, "turns the update modes off"}, {2, "read as Update=U"}, {3, "turns the update modes off"}}}),
    [](const testing::TestParamInfo<CheckCase>& info) {
      // GoogleTest takes only letters, digits and underscores in a parameter's name, so each other
      // character becomes an underscore: "Setup targets" gives Setup_targets. Names must also be
      // unique within the suite, so two labels may not differ in punctuation alone.
      std::string name;
      for (const char* p = info.param.label; *p; ++p)
        name += (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ? *p : '_';
      return name;
    });

}  // namespace
