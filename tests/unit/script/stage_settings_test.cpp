// The settings that commands apply in every stage (later lines win, the
// silent mode 1 lock), the marks of Setup, Presetup, SetupCode and SavePath,
// and the texts read in their own stage only: Text, Title and License.
#include <gtest/gtest.h>

#include <string>

#include "app/script/script_stages.h"
#include "script_test_support.h"

namespace {

using script_test::ScriptStateTest;
using script_test::StartDialog;

struct SilentCase {
  const char* label;
  int initialMode;  // from the command line
  std::wstring script;
  int mode;         // after the Prepare run
};

class SilentModeTest : public ScriptStateTest, public testing::WithParamInterface<SilentCase> {};

TEST_P(SilentModeTest, LastApplicableLineWins) {
  sfx.silentMode = GetParam().initialMode;
  RunScriptStage(nullptr, GetParam().script.c_str(), STAGE_PREPARE);
  EXPECT_EQ(sfx.silentMode, GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, SilentModeTest,
    testing::Values(SilentCase{"one_then_two_keeps_one", 0, L"Silent=1\nSilent=2", 1},
                    SilentCase{"two_then_one_ends_one", 0, L"Silent=2\nSilent=1", 1},
                    SilentCase{"switch_mode_one_is_final", 1, L"Silent=0", 1},
                    SilentCase{"script_may_lower_two", 2, L"Silent=0", 0},
                    SilentCase{"without_equals_gives_two", 0, L"Silent", 2},
                    SilentCase{"non_digit_gives_two", 0, L"Silent=yes", 2},
                    SilentCase{"high_digit_kept", 0, L"Silent=7", 7},
                    SilentCase{"name_case_ignored", 0, L"sIlEnT=1", 1},
                    SilentCase{"space_before_equals_is_no_command", 0, L"Silent =1", 0},
                    SilentCase{"temp_mode_then_silent_zero_waits", 0, L"TempMode\nSilent=0", 0},
                    SilentCase{"silent_zero_then_temp_mode_starts", 0, L"Silent=0\nTempMode", 2},
                    SilentCase{"temp_mode_keeps_one", 1, L"TempMode", 1}),
    script_test::LabelOf<SilentCase>);

struct PolicyCase {
  const char* label;
  std::wstring script;
  bool overwriteAll;
  bool skipExisting;
  bool updateMode;
  bool freshenMode;
};

class PolicyTest : public ScriptStateTest, public testing::WithParamInterface<PolicyCase> {};

TEST_P(PolicyTest, FirstCharacterDecides) {
  // Any stage applies them; the Cleanup run is as good as the first one.
  RunScriptStage(nullptr, GetParam().script.c_str(), STAGE_CLEANUP);
  const ScriptSettings& s = sfx.script;
  EXPECT_EQ(s.overwriteAll, GetParam().overwriteAll);
  EXPECT_EQ(s.skipExisting, GetParam().skipExisting);
  EXPECT_EQ(s.updateMode, GetParam().updateMode);
  EXPECT_EQ(s.freshenMode, GetParam().freshenMode);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, PolicyTest,
    testing::Values(PolicyCase{"overwrite_empty_replaces", L"Overwrite", true, false, false, false},
                    PolicyCase{"overwrite_ten_is_one", L"Overwrite=10", true, false, false, false},
                    PolicyCase{"overwrite_two_skips", L"Overwrite=2", false, true, false, false},
                    PolicyCase{"overwrite_later_zero_asks", L"Overwrite=1\nOverwrite=0", false, false, false, false},
                    PolicyCase{"overwrite_unknown_keeps", L"Overwrite=2\nOverwrite=x", false, true, false, false},
                    PolicyCase{"update_f_then_u_sets_both", L"Update=F\nUpdate=U", false, false, true, true},
                    PolicyCase{"update_lower_case", L"Update=u", false, false, true, false},
                    PolicyCase{"update_other_clears_both", L"Update=F\nUpdate=U\nUpdate=no", false, false, false, false}),
    script_test::LabelOf<PolicyCase>);

TEST_F(ScriptStateTest, MarksAreSetInTheirStages) {
  const wchar_t* script = L"Setup=<>\nSetupCode\nSavePath";
  RunScriptStage(nullptr, script, STAGE_DIALOG_INIT);
  EXPECT_TRUE(sfx.script.setupPresent);
  EXPECT_TRUE(sfx.script.returnSetupCode);
  EXPECT_FALSE(sfx.script.savePathEnabled) << "SavePath acts in the Prepare run only";
  RunScriptStage(nullptr, script, STAGE_PREPARE);
  EXPECT_TRUE(sfx.script.savePathEnabled);

  script_test::ResetScriptState();
  RunScriptStage(nullptr, L"Presetup=x.exe", STAGE_PREPARE);
  EXPECT_TRUE(sfx.script.setupPresent);
  EXPECT_FALSE(sfx.script.tempMode);
}

TEST_F(ScriptStateTest, NoScriptTextDoesNothing) {
  RunScriptStage(nullptr, nullptr, STAGE_PREPARE);
  EXPECT_EQ(sfx.silentMode, 0);
  EXPECT_FALSE(sfx.script.setupPresent);
}

TEST_F(ScriptStateTest, TextPiecesAreJoinedWithBreaks) {
  RunScriptStage(nullptr, L"Text=first\nText\n{\nsecond\n}\nText=third", STAGE_DIALOG_INIT);
  ASSERT_NE(sfx.script.dialogText, nullptr);
  EXPECT_STREQ(sfx.script.dialogText, L"first<br>second\r\n<br>third");
}

TEST_F(ScriptStateTest, BlockIsReadOnlyInItsOwnStage) {
  // In the Text run the block is text; in any other run its lines are
  // commands like any other.
  const wchar_t* script = L"Text\n{\nSilent=2 %OSTREL_BLOCK_VAR%\n}\n";
  SetEnvironmentVariableW(L"OSTREL_BLOCK_VAR", L"expanded");
  RunScriptStage(nullptr, script, STAGE_DIALOG_INIT);
  ASSERT_NE(sfx.script.dialogText, nullptr);
  EXPECT_STREQ(sfx.script.dialogText, L"Silent=2 %OSTREL_BLOCK_VAR%\r\n");
  EXPECT_EQ(sfx.silentMode, 0);
  RunScriptStage(nullptr, script, STAGE_PREPARE);
  EXPECT_EQ(sfx.silentMode, 2);
  SetEnvironmentVariableW(L"OSTREL_BLOCK_VAR", nullptr);
}

TEST_F(ScriptStateTest, TextOutsideItsStageLeavesNoText) {
  RunScriptStage(nullptr, L"Text=hello\nLicense\n{\nterms\n}", STAGE_PREPARE);
  EXPECT_EQ(sfx.script.dialogText, nullptr);
  EXPECT_EQ(sfx.script.licenceText, nullptr);
}

TEST_F(ScriptStateTest, TitleIsExpandedIntoTheCaption) {
  StartDialog& dialog = script_test::SharedStartDialog();
  ASSERT_NE(dialog.Window(), nullptr);
  SetEnvironmentVariableW(L"OSTREL_TITLE_USER", L"Lucia");
  RunScriptStage(dialog.Window(), L"Title=Setup for %OSTREL_TITLE_USER%", STAGE_DIALOG_INIT);
  EXPECT_EQ(dialog.Caption(), L"Setup for Lucia");
  RunScriptStage(dialog.Window(), L"Title=", STAGE_DIALOG_INIT);
  EXPECT_EQ(dialog.Caption(), L"");
  SetEnvironmentVariableW(L"OSTREL_TITLE_USER", nullptr);
}

TEST_F(ScriptStateTest, LicenseSetsCaptionAndTheLastBlockWins) {
  StartDialog licence(L"LICENSEDLG");
  ASSERT_NE(licence.Window(), nullptr);
  const std::wstring before = licence.Caption();
  RunScriptStage(licence.Window(), L"License\n{\nold terms\n}\n", STAGE_LICENCE);
  EXPECT_EQ(licence.Caption(), before) << "an empty value keeps the caption";
  RunScriptStage(licence.Window(), L"License=Contratto\n{\nA\n}\nLicense\n{\nB\n}\n", STAGE_LICENCE);
  EXPECT_EQ(licence.Caption(), L"Contratto");
  ASSERT_NE(sfx.script.licenceText, nullptr);
  EXPECT_STREQ(sfx.script.licenceText, L"B\r\n");
}

}  // namespace
