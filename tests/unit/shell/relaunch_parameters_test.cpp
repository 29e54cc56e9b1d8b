// What the elevated copy is started with must come back whole through the
// switch reader: blanks and double quotes in the destination, the password
// and the setup parameters.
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
  } cases[] = {
      {L"C:\\Program Files\\App", L"se cret", L"/q /log \"C:\\a b.log\""},
      {L"C:\\odd\"name", L"\"\"", L"\""},
      {L"D:\\x", L"", L""},
      {L"E:\\ends with quote\"", L"p\"w d", L"a\"\"b"},
  };
  for (const Case& c : cases) {
    wchar_t parameters[8972];
    FormatRelaunchParameters(parameters, 8972, c.destination, c.password, c.params);
    std::wstring line = std::wstring(L"\"C:\\dl\\setup.exe\" ") + parameters;
    sfx.silentMode = 0;
    sfx.elevatedInstance = false;
    ParseSwitches(line.c_str());
    EXPECT_TRUE(sfx.elevatedInstance) << parameters;
    EXPECT_EQ(sfx.silentMode, 2) << parameters;
    EXPECT_STREQ(sfx.cmdDestPath, c.destination) << parameters;
    EXPECT_STREQ(sfx.cmdSetupParams, c.params) << parameters;
    wchar_t password[128];
    cmdPassword.GetText(password, 128);
    EXPECT_STREQ(password, c.password) << parameters;
  }
  sfx.silentMode = 0;
  sfx.elevatedInstance = false;
  sfx.cmdDestPath[0] = sfx.cmdSetupParams[0] = 0;
  cmdPassword.Clear();
}

}  // namespace
