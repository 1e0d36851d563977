// The name entry of the set-point profile editor driven by messages.
#include "curves/PlanPointNameDlg.h"

#include <gtest/gtest.h>

#include "curves/PlanDlgTestSupport.h"

namespace {

using plandlgtest::DlgFixture;

class PlanPointNameDlgTest : public DlgFixture {
protected:
  // Replaces the whole text of the name field: everything is selected first, so the first
  // character typed overwrites the old text.
  static void Type(CDialog& d, const char* text) {
    HWND edit = d.GetDlgItemHwnd(CPlanPointNameDlg::kIdName);
    ::SendMessage(edit, EM_SETSEL, 0, -1);
    // The cast keeps bytes above 0x7F, as in GBK text, from being sign-extended into a wrong
    // character code.
    for (const char* p = text; *p != '\0'; ++p) ::SendMessage(edit, WM_CHAR, static_cast<unsigned char>(*p), 1);
  }
};

TEST_F(PlanPointNameDlgTest, ShowsThePresetNameFocusedAndTrimsTheTypedOne) {
  CPlanPointNameDlg dlg(nullptr, &input);
  dlg.Name = G("未命名");
  // The hook runs inside DoModal and must end the dialog itself, or the test would wait in the
  // modal loop.
  dlg.SetInitHook([&](CDialog& d) {
    EXPECT_EQ(::GetFocus(), d.GetDlgItemHwnd(CPlanPointNameDlg::kIdName));
    EXPECT_EQ(d.GetDlgItemText(CPlanPointNameDlg::kIdName), G("未命名"));
    Type(d, "  Mix A \t");
    Press(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(dlg.Name.c_str(), "Mix A");
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(PlanPointNameDlgTest, BlanksAreRefusedAsEmptyAndTheDialogStaysOpen) {
  CPlanPointNameDlg dlg(nullptr, &input);
  dlg.Name = "x";
  dlg.SetInitHook([&](CDialog& d) {
    Type(d, "   ");
    // Inside the modal loop: an OK that ended the dialog would answer IDOK.
    ::PostMessage(d.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0);
    ::PostMessage(d.GetDlgItemHwnd(IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Cancel does not bring back the preset "x" after a refused OK, so a caller may use Name only
  // when DoModal returned IDOK.
  EXPECT_TRUE(dlg.Name.IsEmpty());
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], G("分段点名字不能为空。"));
}

TEST_F(PlanPointNameDlgTest, AClickOpensTheKeyboardWithTheTextAndItsOkTakesTheName) {
  // The answers are used up in order: the first click is cancelled and must leave "old" in the
  // field, the second is accepted.
  input.texts.push_back({false, "ignored"});
  input.texts.push_back({true, " Ramp "});
  CPlanPointNameDlg dlg(nullptr, &input);
  dlg.Name = "old";
  CString afterCancel;
  dlg.SetInitHook([&](CDialog& d) {
    Click(d, CPlanPointNameDlg::kIdName);
    afterCancel = d.GetDlgItemText(CPlanPointNameDlg::kIdName);
    Click(d, CPlanPointNameDlg::kIdName);
    // The field keeps the blanks from the keyboard; they are trimmed when OK takes the name.
    EXPECT_STREQ(d.GetDlgItemText(CPlanPointNameDlg::kIdName).c_str(), " Ramp ");
    Press(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(afterCancel.c_str(), "old");
  ASSERT_EQ(input.textsShown.size(), 2u);
  EXPECT_STREQ(input.textsShown[0].c_str(), "old");
  EXPECT_STREQ(dlg.Name.c_str(), "Ramp");
}

}  // namespace
