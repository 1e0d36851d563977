/*
 * Checks the colour dialog from inside its modal loop: an init hook clicks swatches, types
 * components and presses buttons, then closes the dialog so that the result can be read from the
 * object. One current colour ties the parts together. Choosing a swatch fills the component
 * fields, typing a component updates the palette selection and the preview, and adding puts the
 * colour into a custom swatch.
 */
#include "widgets/ColorDlg.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "widgets/CtrlCommon.h"
#include "gdi/Dc.h"
#include "widgets/DlgTestSupport.h"
#include "os/MessageBox.h"
#include "gdi/Surface.h"
#include "ui/VirtualKeys.h"

using dlgtest::At;

namespace {

class ColorDlgTest : public dlgtest::UiFixture {
protected:
  static CColorSwatches& Swatches(CDialog& d, int id) {
    auto* s = dynamic_cast<CColorSwatches*>(d.GetDlgItem(id));
    EXPECT_NE(s, nullptr);
    return *s;
  }
  static void ClickSwatch(CDialog& d, int id, int index) {
    CColorSwatches& s = Swatches(d, id);
    RECT rc;
    // A failed ASSERT leaves only this helper, not the calling test, but the test is still marked
    // as failed.
    ASSERT_TRUE(s.GetSwatchRect(index, &rc));
    s.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    s.SendMessage(WM_LBUTTONUP, 0, At((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
  }
  // Types the text over the whole field, one character at a time.
  static void TypeField(CDialog& d, int id, const char* text) {
    HWND edit = d.GetDlgItemHwnd(id);
    SetFocus(edit);
    // Selects the whole text, so the first character typed replaces the old value.
    SendMessage(edit, EM_SETSEL, 0, -1);
    for (const char* p = text; *p != '\0'; ++p) SendMessage(edit, WM_CHAR, static_cast<unsigned char>(*p), 0);
  }
  static CString Field(CDialog& d, int id) { return d.GetDlgItemText(id); }
  static void Press(CDialog& d, int id) {
    // Sends the command that the button would send to the dialog instead of clicking it. The
    // handler has finished when this returns.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(d.GetDlgItemHwnd(id)));
  }
};

TEST_F(ColorDlgTest, TheBasicPaletteRunsFromPaleHuesToDarkOnesWithGreysLast) {
  // An index is row * 8 + column, so pure red in row 2, column 0 is number 16.
  EXPECT_EQ(CColorDialog::GetBasicColor(2 * 8 + 0), RGB(255, 0, 0));
  EXPECT_EQ(CColorDialog::GetBasicColor(2 * 8 + 5), RGB(0, 0, 255));
  EXPECT_EQ(CColorDialog::GetBasicColor(1 * 8 + 3), RGB(127, 255, 127));
  EXPECT_EQ(CColorDialog::GetBasicColor(0 * 8 + 7), RGB(255, 255, 255));
  EXPECT_EQ(CColorDialog::GetBasicColor(5 * 8 + 7), RGB(0, 0, 0));
  // Six rows of eight give the indices 0 to 47, so 48 is the first one outside.
  EXPECT_EQ(CColorDialog::GetBasicColor(48), CLR_INVALID);
}

TEST_F(ColorDlgTest, TheInitialColourIsShownAndOkWithoutAChangeGivesItBack) {
  CColorDialog dlg(RGB(255, 0, 0));
  dlg.SetInitHook([](CDialog& d) {
    EXPECT_EQ(Swatches(d, CColorDialog::kIdBasic).GetSel(), 16);
    EXPECT_EQ(Swatches(d, CColorDialog::kIdCustom).GetSel(), -1);
    EXPECT_STREQ(Field(d, CColorDialog::kIdRed).c_str(), "255");
    EXPECT_STREQ(Field(d, CColorDialog::kIdGreen).c_str(), "0");
    EXPECT_STREQ(Field(d, CColorDialog::kIdBlue).c_str(), "0");
    Press(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetColor(), RGB(255, 0, 0));
}

TEST_F(ColorDlgTest, ASwatchClickedChoosesItsColourAndFillsTheFields) {
  CColorDialog dlg;  // black: the last grey
  dlg.SetInitHook([](CDialog& d) {
    EXPECT_EQ(Swatches(d, CColorDialog::kIdBasic).GetSel(), 47);
    // 11 is row 1, column 3, the pale green RGB(127, 255, 127).
    ClickSwatch(d, CColorDialog::kIdBasic, 11);
    EXPECT_EQ(Swatches(d, CColorDialog::kIdBasic).GetSel(), 11);
    EXPECT_STREQ(Field(d, CColorDialog::kIdRed).c_str(), "127");
    EXPECT_STREQ(Field(d, CColorDialog::kIdGreen).c_str(), "255");
    // The arrow keys walk the palette.
    CColorSwatches& basic = Swatches(d, CColorDialog::kIdBasic);
    basic.SendMessage(WM_KEYDOWN, VK_DOWN);
    // One row down is eight further on: 11 + 8 = 19.
    EXPECT_EQ(basic.GetSel(), 19);
    Press(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetColor(), CColorDialog::GetBasicColor(19));
}

TEST_F(ColorDlgTest, TypedComponentsMakeTheColourAreLimitedTo255AndShowInThePreview) {
  CColorDialog dlg(RGB(10, 20, 30));
  COLORREF previewPixel = 0;
  dlg.SetInitHook([&](CDialog& d) {
    TypeField(d, CColorDialog::kIdRed, "300");
    // The limit is applied while typing; the field has not lost the focus yet.
    EXPECT_STREQ(Field(d, CColorDialog::kIdRed).c_str(), "255");
    TypeField(d, CColorDialog::kIdBlue, "64");
    EXPECT_EQ(Swatches(d, CColorDialog::kIdBasic).GetSel(), -1);  // no basic colour is (255, 20, 64)
    d.ShowWindow(SW_SHOW);
    // The window has to be painted before its picture is read.
    dlgtest::PumpAll();
    CSurface picture;
    EXPECT_TRUE(GetWindowPicture(d.GetSafeHwnd(), &picture));
    RECT rc;
    ::GetWindowRect(d.GetDlgItemHwnd(CColorDialog::kIdPreview), &rc);
    // The preview's rectangle is in screen coordinates and the picture is read from the client
    // area, so the client origin is subtracted from the centre point.
    POINT origin{};
    ::ClientToScreen(d.GetSafeHwnd(), &origin);
    previewPixel = picture.GetPixel((rc.left + rc.right) / 2 - origin.x, (rc.top + rc.bottom) / 2 - origin.y);
    Press(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetColor(), RGB(255, 20, 64));
  EXPECT_EQ(previewPixel, RGB(255, 20, 64));
}

TEST_F(ColorDlgTest, CustomColoursAreAddedAndWrittenBackToTheCallersArrayOnlyOnOk) {
  std::array<COLORREF, 16> mine;
  mine.fill(RGB(1, 2, 3));
  mine[3] = RGB(9, 9, 9);
  // Runs the same edits twice on the same array. Cancel goes first because it must leave the array
  // as it was, which gives the OK run the same starting point.
  auto run = [&](int closeWith) {
    CColorDialog dlg(RGB(0, 0, 255));
    dlg.SetCustomColors(mine.data());
    dlg.SetInitHook([&](CDialog& d) {
      CColorSwatches& custom = Swatches(d, CColorDialog::kIdCustom);
      EXPECT_EQ(custom.GetColor(3), RGB(9, 9, 9));  // read from the caller's array
      ClickSwatch(d, CColorDialog::kIdCustom, 3);
      EXPECT_STREQ(Field(d, CColorDialog::kIdRed).c_str(), "9");
      TypeField(d, CColorDialog::kIdBlue, "200");
      Press(d, CColorDialog::kIdAddCustom);  // into the clicked swatch
      EXPECT_EQ(custom.GetColor(3), RGB(9, 9, 200));
      // Adding moved the target on to swatch 4, but the current colour stays, so only green
      // changes from (9, 9, 200).
      TypeField(d, CColorDialog::kIdGreen, "100");
      Press(d, CColorDialog::kIdAddCustom);  // into the next one
      EXPECT_EQ(custom.GetColor(4), RGB(9, 100, 200));
      Press(d, closeWith);
    });
    EXPECT_EQ(dlg.DoModal(), closeWith);
    return dlg.GetColor();
  };
  EXPECT_EQ(run(IDCANCEL), RGB(0, 0, 255));  // the initial colour
  EXPECT_EQ(mine[3], RGB(9, 9, 9));
  EXPECT_EQ(mine[4], RGB(1, 2, 3));
  EXPECT_EQ(run(IDOK), RGB(9, 100, 200));
  EXPECT_EQ(mine[3], RGB(9, 9, 200));
  EXPECT_EQ(mine[4], RGB(9, 100, 200));
  EXPECT_EQ(mine[5], RGB(1, 2, 3));
}

TEST_F(ColorDlgTest, WithoutAnArrayTheDialogKeepsItsOwnCustomColoursAcrossRuns) {
  // One dialog object is used for both runs, so the second can find what the first one added.
  CColorDialog dlg(RGB(5, 6, 7));
  EXPECT_EQ(dlg.GetCustomColors()[0], RGB(255, 255, 255));
  dlg.SetInitHook([](CDialog& d) {
    // No custom swatch has been clicked, so the colour goes into the first.
    Press(d, CColorDialog::kIdAddCustom);
    Press(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetCustomColors()[0], RGB(5, 6, 7));
  dlg.SetInitHook([](CDialog& d) {
    EXPECT_EQ(Swatches(d, CColorDialog::kIdCustom).GetColor(0), RGB(5, 6, 7));
    EXPECT_EQ(Swatches(d, CColorDialog::kIdCustom).GetSel(), 0);  // the colour is a custom one
    // Posted, not sent, so that the key passes through the dialog's message loop, where Escape
    // becomes Cancel.
    PostMessage(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace
