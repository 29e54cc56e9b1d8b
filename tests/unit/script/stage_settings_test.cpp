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
using enum SilentMode;

// One Prepare run: the mode before it, the script, and the mode expected afterwards.
struct SilentCase {
  const char* label;
  SilentMode initialMode;  // from the command line
  std::wstring script;
  SilentMode mode;         // after the Prepare run
};

class SilentModeTest : public ScriptStateTest, public testing::WithParamInterface<SilentCase> {};

// Lines apply in order, each to the mode the one before it left. "Silent=2\nSilent=1" goes from
// Interactive through ProgressOnly to Hidden; in the reverse order Hidden comes first and the
// later 2 is ignored. The lock depends on the mode, not on who set it, so Hidden set before the
// run withstands Silent=0 too.
TEST_P(SilentModeTest, LastApplicableLineWins) {
  sfx.silentMode = GetParam().initialMode;
  RunScriptStage(nullptr, GetParam().script.c_str(), STAGE_PREPARE);
  EXPECT_EQ(sfx.silentMode, GetParam().mode);
}

// A missing value and a non-digit both count as 2. TempMode sets ProgressOnly like any other line:
// a Silent=0 after it returns to Interactive, one before it is overridden, and Hidden stays
// Hidden.
INSTANTIATE_TEST_SUITE_P(
    Stages, SilentModeTest,
    testing::Values(SilentCase{"one_then_two_keeps_one", Interactive, L"Silent=1\nSilent=2", Hidden},
                    SilentCase{"two_then_one_ends_one", Interactive, L"Silent=2\nSilent=1", Hidden},
                    SilentCase{"switch_mode_one_is_final", Hidden, L"Silent=0", Hidden},
                    SilentCase{"script_may_lower_two", ProgressOnly, L"Silent=0", Interactive},
                    SilentCase{"without_equals_gives_two", Interactive, L"Silent", ProgressOnly},
                    SilentCase{"non_digit_gives_two", Interactive, L"Silent=yes", ProgressOnly},
                    SilentCase{"high_digit_leaves_the_field_unlocked", Interactive, L"Silent=7", ProgressUnlocked},
                    SilentCase{"name_case_ignored", Interactive, L"sIlEnT=1", Hidden},
                    SilentCase{"space_before_equals_is_no_command", Interactive, L"Silent =1", Interactive},
                    SilentCase{"temp_mode_then_silent_zero_waits", Interactive, L"TempMode\nSilent=0", Interactive},
                    SilentCase{"silent_zero_then_temp_mode_starts", Interactive, L"Silent=0\nTempMode", ProgressOnly},
                    SilentCase{"temp_mode_keeps_one", Hidden, L"TempMode", Hidden}),
    script_test::LabelOf<SilentCase>);

// The four flags expected after the run. overwriteAll and skipExisting both false is the state in
// which existing files are asked about.
struct PolicyCase {
  const char* label;
  std::wstring script;
  bool overwriteAll;
  bool skipExisting;
  bool updateMode;
  bool freshenMode;
};

class PolicyTest : public ScriptStateTest, public testing::WithParamInterface<PolicyCase> {};

// Only the start of the value counts, so Overwrite=10 acts as Overwrite=1. All four flags are
// compared in each case, which also shows that Overwrite leaves the Update flags alone and the
// other way round.
TEST_P(PolicyTest, FirstCharacterDecides) {
  // Any stage applies them; the Cleanup run is as good as the first one.
  RunScriptStage(nullptr, GetParam().script.c_str(), STAGE_CLEANUP);
  const ScriptSettings& s = sfx.script;
  EXPECT_EQ(s.overwriteAll, GetParam().overwriteAll);
  EXPECT_EQ(s.skipExisting, GetParam().skipExisting);
  EXPECT_EQ(s.updateMode, GetParam().updateMode);
  EXPECT_EQ(s.freshenMode, GetParam().freshenMode);
}

// The two commands treat an unknown value differently: Overwrite=x keeps what an earlier line set,
// while Update=no clears both of its flags. Update=F and Update=U add up instead of replacing each
// other, so the two lines together set freshenMode and updateMode.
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

// The same script runs in two stages without a reset between them, so savePathEnabled can only
// have come from the Prepare run.
TEST_F(ScriptStateTest, MarksAreSetInTheirStages) {
  const wchar_t* script = L"Setup=<>\nSetupCode\nSavePath";
  RunScriptStage(nullptr, script, STAGE_DIALOG_INIT);
  EXPECT_TRUE(sfx.script.setupPresent);
  EXPECT_TRUE(sfx.script.returnSetupCode);
  EXPECT_FALSE(sfx.script.savePathEnabled) << "SavePath acts in the Prepare run only";
  RunScriptStage(nullptr, script, STAGE_PREPARE);
  EXPECT_TRUE(sfx.script.savePathEnabled);

  // Clears setupPresent from the first half; otherwise the check for Presetup would pass without
  // the command doing anything.
  script_test::ResetScriptState();
  RunScriptStage(nullptr, L"Presetup=x.exe", STAGE_PREPARE);
  EXPECT_TRUE(sfx.script.setupPresent);
  EXPECT_FALSE(sfx.script.tempMode);
}

// A null script pointer is valid input and leaves the state at its defaults.
TEST_F(ScriptStateTest, NoScriptTextDoesNothing) {
  RunScriptStage(nullptr, nullptr, STAGE_PREPARE);
  EXPECT_EQ(sfx.silentMode, SilentMode::Interactive);
  EXPECT_FALSE(sfx.script.setupPresent);
}

// Each further Text command puts <br> before its piece. A block's lines end in \r\n even though
// the script uses \n, so "second" keeps its line end and the <br> before "third" follows it.
TEST_F(ScriptStateTest, TextPiecesAreJoinedWithBreaks) {
  RunScriptStage(nullptr, L"Text=first\nText\n{\nsecond\n}\nText=third", STAGE_DIALOG_INIT);
  ASSERT_NE(sfx.script.dialogText, nullptr);
  EXPECT_STREQ(sfx.script.dialogText, L"first<br>second\r\n<br>third");
}

TEST_F(ScriptStateTest, BlockIsReadOnlyInItsOwnStage) {
  // In the Text run the block is text; in any other run its lines are
  // commands like any other.
  const wchar_t* script = L"Text\n{\nSilent=2 %OSTREL_BLOCK_VAR%\n}\n";
  // The variable is set so that the text can show the difference: finding %OSTREL_BLOCK_VAR%
  // unchanged proves that block text isn't expanded, which an undefined variable couldn't.
  SetEnvironmentVariableW(L"OSTREL_BLOCK_VAR", L"expanded");
  RunScriptStage(nullptr, script, STAGE_DIALOG_INIT);
  ASSERT_NE(sfx.script.dialogText, nullptr);
  EXPECT_STREQ(sfx.script.dialogText, L"Silent=2 %OSTREL_BLOCK_VAR%\r\n");
  // Still Interactive: the Silent line inside the block was taken as text and not also run as a
  // command.
  EXPECT_EQ(sfx.silentMode, SilentMode::Interactive);
  RunScriptStage(nullptr, script, STAGE_PREPARE);
  // The same line now runs as a command, and its first digit gives ProgressOnly whatever follows
  // it.
  EXPECT_EQ(sfx.silentMode, SilentMode::ProgressOnly);
  // A null value deletes the variable. The environment belongs to the whole process, so it would
  // otherwise reach later tests.
  SetEnvironmentVariableW(L"OSTREL_BLOCK_VAR", nullptr);
}

// Both pointers stay null, not pointing to empty strings, so null means that no text was read.
TEST_F(ScriptStateTest, TextOutsideItsStageLeavesNoText) {
  RunScriptStage(nullptr, L"Text=hello\nLicense\n{\nterms\n}", STAGE_PREPARE);
  EXPECT_EQ(sfx.script.dialogText, nullptr);
  EXPECT_EQ(sfx.script.licenceText, nullptr);
}

// The value's variables are expanded before it becomes the window's caption. An empty Title=
// clears the caption, unlike an empty License, which keeps it.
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

// Needs a dialog made from the licence template, since its initial caption is what an empty value
// must preserve.
TEST_F(ScriptStateTest, LicenseSetsCaptionAndTheLastBlockWins) {
  StartDialog licence(L"LICENSEDLG");
  ASSERT_NE(licence.Window(), nullptr);
  const std::wstring before = licence.Caption();
  RunScriptStage(licence.Window(), L"License\n{\nold terms\n}\n", STAGE_LICENCE);
  EXPECT_EQ(licence.Caption(), before) << "an empty value keeps the caption";
  // The first command sets the caption and text A; the second has no value, so "Contratto" stays,
  // but its block replaces the text. Only B remains, where Text would have joined the pieces, and
  // "old terms" from the earlier run is gone too.
  RunScriptStage(licence.Window(), L"License=Contratto\n{\nA\n}\nLicense\n{\nB\n}\n", STAGE_LICENCE);
  EXPECT_EQ(licence.Caption(), L"Contratto");
  ASSERT_NE(sfx.script.licenceText, nullptr);
  EXPECT_STREQ(sfx.script.licenceText, L"B\r\n");
}

}  // namespace
