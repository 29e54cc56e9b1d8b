// Each dialog template in the module, field by field: the dialog code finds
// its controls by id, and the localization code rescales them from these
// positions, so every value matters.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "dialog_template.h"
#include "expected_dialogs.h"

namespace {

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

class DialogTemplateTest : public testing::TestWithParam<ExpectedDialog> {};

TEST_P(DialogTemplateTest, FrameMatches) {
  const ExpectedDialog& want = GetParam();
  auto got = ReadDialogTemplate(want.name);
  ASSERT_TRUE(got) << "no extended template named " << DialogTestName(want);
  EXPECT_EQ(got->style, want.style) << std::hex;
  EXPECT_EQ(got->exStyle, 0u);
  EXPECT_EQ(got->caption, want.caption);
  EXPECT_EQ(got->x, want.x);
  EXPECT_EQ(got->y, want.y);
  EXPECT_EQ(got->cx, want.cx);
  EXPECT_EQ(got->cy, want.cy);
  EXPECT_EQ(got->pointSize, 8);
  EXPECT_EQ(got->typeface, L"MS Shell Dlg 2");
  EXPECT_EQ(got->menu, L"");
  EXPECT_EQ(got->windowClass, L"");
}

TEST_P(DialogTemplateTest, ControlsMatchInOrder) {
  const ExpectedDialog& want = GetParam();
  auto got = ReadDialogTemplate(want.name);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->controls.size(), want.controls.size());
  for (size_t i = 0; i < want.controls.size(); ++i) {
    const ExpectedControl& w = want.controls[i];
    const TemplateControl& g = got->controls[i];
    SCOPED_TRACE("control #" + std::to_string(i) + " id " + std::to_string(w.id));
    EXPECT_EQ(g.id, w.id);
    // Window classes are matched without regard to case, and the resource
    // compiler stores class names in capitals.
    EXPECT_EQ(CompareStringOrdinal(g.className.c_str(), -1, w.className, -1, TRUE), CSTR_EQUAL)
        << Narrow(g.className) << " vs " << Narrow(w.className);
    EXPECT_EQ(g.style, w.style) << std::hex << "got 0x" << g.style << " want 0x" << w.style;
    EXPECT_EQ(g.exStyle, 0u);
    EXPECT_EQ(g.text, w.text);
    EXPECT_EQ(g.x, w.x);
    EXPECT_EQ(g.y, w.y);
    EXPECT_EQ(g.cx, w.cx);
    EXPECT_EQ(g.cy, w.cy);
  }
}

std::string NameOf(const testing::TestParamInfo<ExpectedDialog>& param) {
  return DialogTestName(param.param);
}

INSTANTIATE_TEST_SUITE_P(AllDialogs, DialogTemplateTest, testing::ValuesIn(ExpectedDialogs()), NameOf);

// The localization code switches to right-to-left when the module holds a
// dialog named "RTL"; this build is left-to-right, so it must not have one.
TEST(DialogTemplates, NoRightToLeftMarker) {
  EXPECT_EQ(FindResourceW(nullptr, L"RTL", MAKEINTRESOURCEW(5) /* RT_DIALOG */), nullptr);
}

}  // namespace
