// TempMode: the Prepare run switches to a temporary folder and starts by
// itself; the run after the licence puts the first free "ZeltSFX<n>" of the
// temporary folder into the path field and asks the script's question, whose
// No stops the run.
#include <gtest/gtest.h>

#include <string>

#include "app/script/script_stages.h"
#include "script_test_support.h"

namespace {

using script_test::BoxAnswerer;
using script_test::Exists;
using script_test::ScratchFolder;
using script_test::ScriptStateTest;

// Points the temporary folder at a scratch folder for the test.
class TempModeTest : public ScriptStateTest {
 protected:
  void SetUp() override {
    ScriptStateTest::SetUp();
    GetEnvironmentVariableW(L"TMP", savedTmp, MAX_PATH);
    SetEnvironmentVariableW(L"TMP", temp.Path().c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"TMP", savedTmp[0] != 0 ? savedTmp : nullptr);
    ScriptStateTest::TearDown();
  }
  ScratchFolder temp;
  wchar_t savedTmp[MAX_PATH] = {};
};

TEST_F(TempModeTest, PrepareRunSwitchesModeAndStartsByItself) {
  RunScriptStage(nullptr, L"TempMode", STAGE_PREPARE);
  EXPECT_TRUE(sfx.script.tempMode);
  EXPECT_EQ(sfx.silentMode, 2);
  script_test::ResetScriptState();
  RunScriptStage(nullptr, L"TempMode", STAGE_DIALOG_INIT);
  EXPECT_FALSE(sfx.script.tempMode);
}

TEST_F(TempModeTest, FirstFreeFolderGoesToThePathFieldWithoutQuestion) {
  CreateDirectoryW((temp / L"ZeltSFX0").c_str(), nullptr);
  ASSERT_TRUE(script_test::WriteBytes(temp / L"ZeltSFX1", "a file takes the name too"));
  auto& dialog = script_test::SharedStartDialog();
  BoxAnswerer answerer(dialog.Window(), IDNO);
  RunScriptStage(dialog.Window(), L"TempMode", STAGE_AFTER_LICENCE);
  answerer.Stop();
  EXPECT_FALSE(answerer.seen);
  EXPECT_EQ(dialog.PathText(), temp / L"ZeltSFX2");
  EXPECT_FALSE(Exists(temp / L"ZeltSFX2")) << "the extraction creates it";
  EXPECT_FALSE(uiState.stopRequested);
}

TEST_F(TempModeTest, SilentSwitchOrHiddenRunAsksNothing) {
  struct Case {
    const char* label;
    bool silentSwitch;
    int silentMode;
  } cases[] = {
      {"-s2", true, 2},
      {"-s1", true, 1},
      {"the script's Silent=1", false, 1},
  };
  for (const Case& c : cases) {
    sfx.silentSwitch = c.silentSwitch;
    sfx.silentMode = c.silentMode;
    auto& dialog = script_test::SharedStartDialog();
    BoxAnswerer answerer(dialog.Window(), IDNO);
    RunScriptStage(dialog.Window(), L"TempMode=Continue?", STAGE_AFTER_LICENCE);
    answerer.Stop();
    EXPECT_FALSE(answerer.seen) << c.label;
    EXPECT_FALSE(sfx.script.tempDeclined) << c.label;
  }
}

struct QuestionCase {
  const char* label;
  std::wstring value;
  std::wstring question;
  std::wstring caption;
};

class TempQuestionTest : public TempModeTest, public testing::WithParamInterface<QuestionCase> {};

TEST_P(TempQuestionTest, NoStopsTheRun) {
  auto& dialog = script_test::SharedStartDialog();
  BoxAnswerer answerer(dialog.Window(), IDNO);
  RunScriptStage(dialog.Window(), (L"TempMode=" + GetParam().value).c_str(), STAGE_AFTER_LICENCE);
  answerer.Stop();
  ASSERT_TRUE(answerer.seen);
  EXPECT_EQ(answerer.text, GetParam().question);
  EXPECT_EQ(answerer.caption, GetParam().caption);
  EXPECT_TRUE(sfx.script.tempDeclined);
  EXPECT_TRUE(uiState.stopRequested);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, TempQuestionTest,
    testing::Values(QuestionCase{"at_sign_caption", L"Installare ora?\\nSicuro?@Conferma", L"Installare ora?\nSicuro?",
                                 L"Conferma"},
                    QuestionCase{"comma_caption", L"Install now?,Setup", L"Install now?", L"Setup"},
                    QuestionCase{"comma_wins_over_at_sign", L"Mail me@home?,Setup", L"Mail me@home?", L"Setup"},
                    QuestionCase{"escaped_backslash", L"C:\\\\Temp is used,Setup", L"C:\\Temp is used", L"Setup"}),
    script_test::LabelOf<QuestionCase>);

TEST_F(TempModeTest, YesLetsTheRunGoOn) {
  auto& dialog = script_test::SharedStartDialog();
  BoxAnswerer answerer(dialog.Window(), IDYES);
  RunScriptStage(dialog.Window(), L"TempMode=Go?,Setup", STAGE_AFTER_LICENCE);
  answerer.Stop();
  ASSERT_TRUE(answerer.seen);
  EXPECT_FALSE(sfx.script.tempDeclined);
  EXPECT_FALSE(uiState.stopRequested);
}

}  // namespace
