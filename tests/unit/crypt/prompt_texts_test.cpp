// What the prompts hand on: the password taken out of the archive password
// store into the cipher's narrow buffer (cut to 127 characters, or to the
// buffer), and sizes grouped with the user's thousands separator.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include <memory>

#include "engine/extraction_run.h"
#include "platform/protected_text.h"
#include "platform/win32_file_system.h"
#include "ui/dialogs/overwrite_prompt_dialog.h"
#include "unit_support/recording_observer.h"

struct ExtractionRunProbe {
  static bool AskPassword(ExtractionRun& run, char* buffer, size_t size) { return run.AskPassword(buffer, size); }
};

namespace {

TEST(AskPassword, TakesTheArchivePasswordWithoutADialog) {
  struct Case {
    std::wstring set;
    size_t size;
    std::string expected;
  } cases[] = {
      {L"Parola", kPasswordBufferBytes, "Parola"},
      {std::wstring(200, L'x'), kPasswordBufferBytes, std::string(127, 'x')},
      {std::wstring(127, L'y'), kPasswordBufferBytes, std::string(127, 'y')},
      {L"abcdefghijkl", 8, "abcdefg"},
  };
  Win32FileSystem files;
  ExtractOptions options;
  for (const Case& c : cases) {
    ProtectedText password;
    password.SetText(c.set.c_str());
    RecordingObserver observer;
    auto run = std::make_unique<ExtractionRun>(RunContext{files, observer, options, password, 0});
    char buffer[kPasswordBufferBytes];
    std::memset(buffer, 'Z', sizeof(buffer));
    EXPECT_TRUE(ExtractionRunProbe::AskPassword(*run, buffer, c.size));
    EXPECT_EQ(std::string(buffer), c.expected);
    EXPECT_EQ(observer.passwordQuestions, 0);
  }
}

TEST(FormatGroupedNumber, GroupsByThousands) {
  wchar_t locale[8] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, locale, 8);
  std::wstring sep(1, locale[0]);
  struct Case {
    uint64_t count;
    size_t size;
    std::wstring expected;
  } cases[] = {
      {0, 50, L"0"},
      {999, 50, L"999"},
      {1000, 50, L"1" + sep + L"000"},
      {1234567, 50, L"1" + sep + L"234" + sep + L"567"},
      {18446744073709551615u, 50,
       L"18" + sep + L"446" + sep + L"744" + sep + L"073" + sep + L"709" + sep + L"551" + sep + L"615"},
      // Too small for the grouped form: cut, but terminated inside the buffer.
      {1234567, 4, L"123"},
  };
  for (const Case& c : cases) {
    wchar_t out[50];
    wmemset(out, L'#', 50);
    FormatGroupedNumber(c.count, out, c.size);
    EXPECT_EQ(std::wstring(out), c.expected) << c.count;
    if (c.size < 50) {
      EXPECT_EQ(out[c.size], L'#');
    }
  }
}

}  // namespace
