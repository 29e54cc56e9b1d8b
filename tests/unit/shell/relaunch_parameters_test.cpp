// What the elevated copy is started with must come back whole through the
// switch reader: blanks and double quotes in the destination, the password
// and the setup parameters, the -o switch and the log file.
#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "app/elevation.h"
#include "app/sfx_state.h"

namespace {

TEST(RelaunchParameters, RoundTripThroughTheSwitchReader) {
  struct Case {
    const wchar_t* destination;
    const wchar_t* password;
    const wchar_t* params;
    OverwriteSwitch overwrite;
    const wchar_t* logPath;
  } cases[] = {
      {L"C:\\Program Files\\App", L"se cret", L"/q /log \"C:\\a b.log\"", OverwriteSwitch::NotGiven, L""},
      {L"C:\\odd\"name", L"\"\"", L"\"", OverwriteSwitch::Replace, L"C:\\My Logs\\run.log"},
      {L"D:\\x", L"", L"", OverwriteSwitch::Keep, L"D:\\l.log"},
      {L"E:\\ends with quote\"", L"p\"w d", L"a\"\"b", OverwriteSwitch::Ask, L""},
  };
  for (const Case& c : cases) {
    wchar_t parameters[8972];
    FormatRelaunchParameters(parameters, 8972, c.destination, c.password, c.params, c.overwrite, c.logPath);
    std::wstring line = std::wstring(L"\"C:\\dl\\setup.exe\" ") + parameters;
    sfx.silentMode = 0;
    sfx.elevatedInstance = false;
    sfx.cmdOverwrite = OverwriteSwitch::NotGiven;
    sfx.cmdLogPath[0] = 0;
    ParseSwitches(line.c_str());
    EXPECT_TRUE(sfx.elevatedInstance) << parameters;
    EXPECT_EQ(sfx.silentMode, 2) << parameters;
    EXPECT_STREQ(sfx.cmdDestPath, c.destination) << parameters;
    EXPECT_STREQ(sfx.cmdSetupParams, c.params) << parameters;
    EXPECT_EQ(sfx.cmdOverwrite, c.overwrite) << parameters;
    EXPECT_STREQ(sfx.cmdLogPath, c.logPath) << parameters;
    wchar_t password[128];
    cmdPassword.GetText(password, 128);
    EXPECT_STREQ(password, c.password) << parameters;
  }
  sfx.silentMode = 0;
  sfx.elevatedInstance = false;
  sfx.cmdDestPath[0] = sfx.cmdSetupParams[0] = sfx.cmdLogPath[0] = 0;
  sfx.cmdOverwrite = OverwriteSwitch::NotGiven;
  cmdPassword.Clear();
}

}  // namespace
