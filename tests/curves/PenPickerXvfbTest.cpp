// The curve properties dialog on a real X server (run under xvfb-run): in
// the freshly opened dialog, before any pen is clicked, a click of the X
// pointer on the colour picker's drop part opens the palette on the
// screen, a click on a swatch takes its colour, and the line-style picker,
// reached by Tab, opens by the Down key.
#include <gtest/gtest.h>

#include "curves/ColorPicker.h"
#include "curves/CurveDlgLogic.h"
#include "curves/CurvePickerLayout.h"
#include "curves/CurvePropDlg.h"
#include "curves/CurvePropDlgTestSupport.h"
#include "curves/LineStylePicker.h"
#include "gdi/PngWriter.h"
#include "os/MessageBox.h"
#include "widgets/CtrlCommon.h"

// Last: the X headers define macros (True, None, Status ...).
#include "widgets/SdlWindowXvfbSupport.h"

#include <X11/keysym.h>

namespace {

using namespace curvedlg;

using curveproptest::Pen;

constexpr int kSwatch = 7;  // a colour neither pen has

class PenPickerXvfbTest : public xvfbwnd::SdlWindowTest {
protected:
  // Inside the dialog's modal loop; the caller cancels the dialog after it.
  void WorkThePickers(CCurvePropDlg& d) {
    d.ShowWindow(SW_SHOW);
    d.UpdateWindow();
    ASSERT_TRUE(PumpUntil([&] { return backend->HasNativeWindow(d.GetSafeHwnd()); }));
    Pump(300);
    // The colour picker's drop part, at its right end.
    RECT button;
    ::GetWindowRect(d.GetDlgItemHwnd(kIdLineColor), &button);
    x.Click(button.right - 5, (button.top + button.bottom) / 2);
    CColorPickPopup& palette = d.ColorPicker()->Popup();
    ASSERT_TRUE(PumpUntil([&] { return palette.IsOpen(); })) << "the palette did not open";
    RECT popup;
    palette.GetWindowRect(&popup);
    const RECT swatch = curvepick::ColorItemRect(kSwatch);
    const POINT at{popup.left + (swatch.left + swatch.right) / 2, popup.top + (swatch.top + swatch.bottom) / 2};
    const COLORREF colour = curvepick::PaletteColor(kSwatch);
    paletteShown = PumpUntil([&] { return ScreenPixel(at.x, at.y) == colour; });
    if (xvfbwnd::KeepPath() != nullptr) WriteSurfacePng(screen, xvfbwnd::KeepPath());
    x.Click(at.x, at.y);
    ASSERT_TRUE(PumpUntil([&] { return !palette.IsOpen() && d.ColorPicker()->GetColor() == colour; }))
        << "the swatch's colour was not taken";
    taken = true;
    // Back to the pen list, then along the tab order to the line style.
    ::SetFocus(d.GetDlgItemHwnd(kIdPenList));
    for (int i = 0; i < 4 && ::GetFocus() != d.GetDlgItemHwnd(kIdLineStyle); ++i) {
      x.Key(XK_Tab);
      Pump(150);
    }
    ASSERT_EQ(::GetFocus(), d.GetDlgItemHwnd(kIdLineStyle)) << "Tab did not reach the line-style picker";
    x.Key(XK_Down);
    linesOpened = PumpUntil([&] { return d.LineStylePicker()->Popup().IsOpen(); });
  }

  bool paletteShown = false;
  bool taken = false;
  bool linesOpened = false;
};

TEST_F(PenPickerXvfbTest, TheFreshDialogsPickersOpenByTheMouseAndByDown) {
  CCurvePropDlg dlg;
  dlg.Pens = {Pen("Level", 1, "%", RGB(0, 0, 255)), Pen("Temp", 1, "C", RGB(0, 255, 0))};
  dlg.SetInitHook([this](CDialog& d) {
    WorkThePickers(static_cast<CCurvePropDlg&>(d));
    ::SendMessage(d.GetDlgItemHwnd(IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_TRUE(paletteShown) << "the palette did not show on the screen";
  EXPECT_TRUE(taken);
  EXPECT_TRUE(linesOpened) << "Down did not open the line styles";
}

}  // namespace
