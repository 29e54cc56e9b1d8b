// The script's way into the archive comment: UTF-8 in, code page 1252 out,
// and a character the code page lacks refused at its line and column.
#include <gtest/gtest.h>

#include <string>

#include "mksfx/host_files.h"
#include "mksfx/script_text.h"

namespace {

using mksfx::Bytes;

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string ErrorOf(const std::string& utf8) {
  try {
    mksfx::EncodeScript(mksfx::DecodeScriptFile(Of(utf8), "s.txt"), "s.txt");
  } catch (const mksfx::ToolError& e) {
    return e.what();
  }
  return "";
}

TEST(ScriptText, WritesCodePage1252) {
  // A byte-order mark goes; the euro sign and accented letters have bytes
  // of their own in 1252, which differ from Latin-1 above 0x7F only for the euro.
  const Bytes out = mksfx::EncodeScript(mksfx::DecodeScriptFile(Of("\xEF\xBB\xBFTitle=\xE2\x82\xAC \xC3\xA9t\xC3\xA9"), "s"), "s");
  EXPECT_EQ(out, (Bytes{'T', 'i', 't', 'l', 'e', '=', 0x80, ' ', 0xE9, 't', 0xE9}));
  EXPECT_EQ(mksfx::ScriptBytesToUtf8(out.data(), out.size()), "Title=\xE2\x82\xAC \xC3\xA9t\xC3\xA9");
}

TEST(ScriptText, RefusesWhatTheCodePageLacksAtItsPlace) {
  const struct {
    std::string script;
    std::string place;
  } cases[] = {
      {"Title=\xE2\x98\x83", "s.txt:1:7:"},                 // a snowman
      {"Title=x\r\nText=ab\xF0\x9F\x98\x80", "s.txt:2:8:"},  // a character outside the BMP
      {"a\rb\nc\xD0\x96", "s.txt:3:2:"},                     // a lone CR ends a line too
      {std::string("Title=a\nb\0", 10), "s.txt:2:2:"},       // a zero would end the comment early
  };
  for (const auto& c : cases) EXPECT_NE(ErrorOf(c.script).find(c.place), std::string::npos) << ErrorOf(c.script);
}

TEST(ScriptText, RefusesWhatIsNotUtf8AndWhatIsTooLong) {
  EXPECT_NE(ErrorOf("Title=ok\nPath=\xE9t\xE9").find("s.txt:2:6: the script is not UTF-8"), std::string::npos)
      << ErrorOf("Title=ok\nPath=\xE9t\xE9");
  // As long as the stub reads, not as long as a ZIP comment may be.
  const std::string longest(mksfx::kLongestComment, 'x');
  EXPECT_EQ(ErrorOf(longest), "");
  EXPECT_NE(ErrorOf(longest + "x").find("the stub reads at most 65535"), std::string::npos) << ErrorOf(longest + "x");
}

}  // namespace
