// The colour and line-style pickers of the curve properties dialog: their
// geometry, mappings and message, and the buttons and pop-ups driven by
// mouse and keys on a headless parent window, with pixel checks.
#include <gtest/gtest.h>

#include <vector>

#include "controls/ControlHarness.h"
#include "curves/ColorPicker.h"
#include "curves/CurvePickerLayout.h"
#include "curves/LineStylePicker.h"
#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "gdi/Surface.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "ui/VirtualKeys.h"
#include "ui/WindowTestSupport.h"
#include "widgets/ColorDlg.h"
#include "widgets/CtrlCommon.h"
#include "widgets/DlgTestSupport.h"

namespace {

using namespace curvepick;
using ctltest::FixedTestFont;
using dlgtest::At;

bool RectIs(const RECT& rc, int l, int t, int r, int b) {
  return rc.left == l && rc.top == t && rc.right == r && rc.bottom == b;
}

// --- geometry and mappings ----------------------------------------------------

TEST(CurvePickerLayoutTest, LineItemsSpanTheirRows) {
  // The gap under an item is always 6 pixels, while the height is 7 for items 0 to 4 and then
  // grows by one per item as the bars thicken. Item 5 runs from 71 to 79 and item 9 from 133 to
  // 145, so a change to one height moves every row below it.
  const int tops[10] = {6, 19, 32, 45, 58, 71, 85, 100, 116, 133};
  const int bottoms[10] = {13, 26, 39, 52, 65, 79, 94, 110, 127, 145};
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(RectIs(LineItemRect(i), 4, tops[i], 90, bottoms[i])) << i;
  }
  // An index outside 0 to 9 gives an empty rectangle at the origin, which no point can hit.
  EXPECT_TRUE(RectIs(LineItemRect(10), 0, 0, 0, 0));
  EXPECT_TRUE(RectIs(LineItemRect(-1), 0, 0, 0, 0));
  EXPECT_EQ(-1, HitLineItem(POINT{40, 15}));  // between items 0 and 1
  // Right and bottom edges are exclusive: (89, 144) is the last pixel of item 9, whose rectangle
  // ends at (90, 145), and x 90 already misses.
  EXPECT_EQ(9, HitLineItem(POINT{89, 144}));
  EXPECT_EQ(-1, HitLineItem(POINT{90, 140}));
}

TEST(CurvePickerLayoutTest, StylesAndItemsMapBothWays) {
  struct Case {
    int width, style, item;
  };
  // Columns are width, style, expected item. With style 6 the item is width + 3 and is not limited
  // to the ten rows, so width 9 gives 12. Styles 0 and 5 fall back to item 4 whatever the width:
  // width 2 with style 0 gives 4, not 5.
  const Case toItem[] = {{1, 1, 3}, {1, 2, 0}, {1, 3, 1}, {1, 4, 2}, {1, 6, 4},
                         {3, 6, 6}, {9, 6, 12}, {2, 0, 4}, {1, 5, 4}};
  for (const Case& c : toItem) EXPECT_EQ(c.item, LineItemOf(c.width, c.style)) << c.width << "/" << c.style;
  struct Value {
    int item, style, width;
  };
  // The way back is clamped at both ends: item 12 reads as item 9 (style 6, width 6) and -1 as
  // item 0. A pen of width 9 therefore does not survive the round trip, since it becomes item 12
  // and returns as width 6.
  const Value toValue[] = {{0, 2, 1}, {1, 3, 1}, {2, 4, 1}, {3, 1, 1}, {4, 6, 1},
                           {6, 6, 3}, {9, 6, 6}, {12, 6, 6}, {-1, 2, 1}};
  for (const Value& v : toValue) {
    // Neither start value is a valid result, so an output that LineItemValue left unwritten would
    // fail the checks.
    int style = -7, width = -7;
    LineItemValue(v.item, style, width);
    EXPECT_EQ(v.style, style) << v.item;
    EXPECT_EQ(v.width, width) << v.item;
  }
}

TEST(CurvePickerLayoutTest, SwatchesEntriesAndPalette) {
  // Swatches are 24 pixels square on a 26-pixel pitch, four to a row, starting at 6. Index 5 is
  // column 1 of row 1, so both its left and top are 6 + 26 = 32; index 15 starts at 6 + 3 * 26 =
  // 84. Indexes 16 and 17 are the wide text entries below the grid.
  EXPECT_TRUE(RectIs(ColorItemRect(0), 6, 6, 30, 30));
  EXPECT_TRUE(RectIs(ColorItemRect(5), 32, 32, 56, 56));
  EXPECT_TRUE(RectIs(ColorItemRect(15), 84, 84, 108, 108));
  EXPECT_TRUE(RectIs(ColorItemRect(16), 6, 110, 108, 134));
  EXPECT_TRUE(RectIs(ColorItemRect(17), 6, 136, 108, 160));
  EXPECT_TRUE(RectIs(ColorItemRect(18), 0, 0, 0, 0));
  // COLORREF keeps red in the low byte, so 0xFF0000 is blue and 0x0000FF is red.
  const COLORREF palette[16] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0xFFFFFF, 0x00FFFF, 0xFF00FF, 0x0000FF,
                                0xC0C0C0, 0x808080, 0x008080, 0x800080, 0x606060, 0x6060FF, 0x60C880, 0xFF8000};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(palette[i], PaletteColor(i)) << i;
  // The argument is the none kind. Kinds 0 and 1 have two text entries, the second ending at 160,
  // 6 pixels above the lower edge. Kind 2 has one, ending at 134, and the pop-up is 28 pixels
  // shorter.
  EXPECT_EQ(166, ColorPopupHeight(0));
  EXPECT_EQ(166, ColorPopupHeight(1));
  EXPECT_EQ(138, ColorPopupHeight(2));
  EXPECT_EQ(17, HitColorItem(POINT{50, 150}, 0));
  EXPECT_EQ(-1, HitColorItem(POINT{50, 150}, 2));  // no second entry
  EXPECT_EQ(16, HitColorItem(POINT{50, 120}, 2));
  EXPECT_EQ(-1, HitColorItem(POINT{31, 10}, 0));  // between two swatches
  EXPECT_EQ(GbkFromUtf8("   没有填充"), ColorEntryText(16, 0));
  EXPECT_EQ(GbkFromUtf8("   其它颜色..."), ColorEntryText(17, 0));
  EXPECT_EQ(GbkFromUtf8("   没有边线"), ColorEntryText(16, 1));
  // Under kind 2 the first entry takes the text that kind 0 gives to entry 17. What a text entry
  // does thus depends on the kind as well as on its index.
  EXPECT_EQ(GbkFromUtf8("   其它颜色..."), ColorEntryText(16, 2));
  EXPECT_TRUE(ColorEntryText(17, 2).IsEmpty());
  EXPECT_EQ(GbkFromUtf8("没有填充"), NoColorText(0));
  EXPECT_EQ(GbkFromUtf8("没有边线"), NoColorText(1));
}

TEST(CurvePickerLayoutTest, TheMessagePacksFlagsIntoBytes) {
  // The first flag goes into the low byte and the second into the high byte. A line width travels
  // in the low byte with 3 above it, so LowByte recovers the width.
  EXPECT_EQ(0x0201, PackColorFlags(1, 2));
  EXPECT_EQ(0x0100, PackColorFlags(0, 1));
  EXPECT_EQ(0x0303, PackLineWidth(3));
  EXPECT_EQ(0x0306, PackLineWidth(6));
  EXPECT_EQ(3, LowByte(0x0303));
  // This is WM_APP + 1, in the range Windows leaves to applications, so it cannot collide with a
  // system message.
  EXPECT_EQ(0x8001u, kPickMessage);
}

TEST(CurvePickerLayoutTest, APopupOpensBelowOrShiftedAwayFromTheEdges) {
  const RECT button = ctrl::MakeRect(130, 33, 195, 45);
  // After the button come a shift to the right, the parent's width and height, and the pop-up's
  // width and height. The shift of 10 in the next call moves x from 130 to 140.
  POINT at = PlacePopup(button, 0, 400, 300, 94, 152);
  EXPECT_EQ(130, at.x);
  EXPECT_EQ(45, at.y);
  at = PlacePopup(button, 10, 400, 300, 114, 166);
  EXPECT_EQ(140, at.x);
  // Near the right side: one pixel inside it.
  at = PlacePopup(ctrl::MakeRect(350, 33, 395, 45), 0, 400, 300, 94, 152);
  EXPECT_EQ(400 - 94 - 1, at.x);
  // Near the bottom: above the button.
  at = PlacePopup(ctrl::MakeRect(130, 250, 195, 262), 0, 400, 300, 114, 166);
  EXPECT_EQ(130, at.x);
  // Below the button the pop-up would end at 262 + 166 = 428, past 300. It goes to 83 instead and
  // ends at 249, one pixel above the button.
  EXPECT_EQ(250 - 166 - 1, at.y);
  // Exactly fitting stays below.
  at = PlacePopup(ctrl::MakeRect(0, 0, 10, 148), 0, 400, 300, 94, 152);
  // 148 + 152 is exactly 300, so only a pop-up that passes the edge is moved.
  EXPECT_EQ(148, at.y);
}

// --- the windows ----------------------------------------------------------------

class PickerWindowTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    parent.MakeTop(ctrl::MakeRect(0, 0, 400, 300));
  }
  // Reverse order of SetUp: the parent window goes while the base fixture is still in place.
  void TearDown() override {
    parent.DestroyWindow();
    UiFixture::TearDown();
  }
  // ASSERT_TRUE needs a function returning void, and its failure leaves only this helper; the
  // calling test runs on.
  template <typename Button>
  void Make(Button& b, RECT rc) {
    ASSERT_TRUE(b.Create(nullptr, CString(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, rc, parent.GetSafeHwnd(), 1010));
  }
  // The press alone can close a pop-up and destroy its window, so the release is sent only while a
  // handle remains.
  static void ClickOn(CWnd& w, POINT pt) {
    w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(pt.x, pt.y));
    if (w.GetSafeHwnd() != nullptr) w.SendMessage(WM_LBUTTONUP, 0, At(pt.x, pt.y));
  }
  static POINT Middle(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }
  // Gives the pop-up's place in the parent's client coordinates. Only the top-left corner is
  // converted from the screen; the size is added back to it.
  static RECT PlaceOf(CWnd& popup, HWND parentWnd) {
    RECT rc;
    popup.GetWindowRect(&rc);
    POINT tl{rc.left, rc.top};
    ::ScreenToClient(parentWnd, &tl);
    return ctrl::MakeRect(tl.x, tl.y, tl.x + rc.right - rc.left, tl.y + rc.bottom - rc.top);
  }
  int PickMessagesToParent() const { return static_cast<int>(parent.Of(kPickMessage).size()); }

  testsupport::TestWnd parent;
};

TEST_F(PickerWindowTest, AClickOpensTheLineStylePopupAndTheThreePixelBarIsTaken) {
  CLineStyleButton button;
  Make(button, ctrl::MakeRect(10, 10, 140, 30));
  ClickOn(button, POINT{5, 5});
  CLineStylePopup& popup = button.Popup();
  ASSERT_TRUE(popup.IsOpen());
  EXPECT_TRUE(RectIs(PlaceOf(popup, parent.GetSafeHwnd()), 10, 30, 104, 182));
  EXPECT_EQ(popup.GetSafeHwnd(), ::GetFocus());
  EXPECT_EQ(popup.GetSafeHwnd(), ::GetCapture());
  EXPECT_EQ(4, popup.GetItem());  // width 1, solid
  // y 90 lies in item 6 (85 to 94). Moving without a button held is enough to change the
  // highlighted item.
  popup.SendMessage(WM_MOUSEMOVE, 0, At(40, 90));
  EXPECT_EQ(6, popup.GetItem());
  ClickOn(popup, POINT{40, 90});
  EXPECT_FALSE(popup.IsOpen());
  EXPECT_EQ(nullptr, ::GetCapture());
  EXPECT_EQ(1, button.GetWidth()) << "the choice arrives as a posted message";
  dlgtest::PumpAll();
  EXPECT_EQ(6, button.GetStyleValue());
  EXPECT_EQ(3, button.GetWidth());
  EXPECT_EQ(button.GetSafeHwnd(), ::GetFocus());
  // With true the button writes its style and both width fields into the pen. The colour is set
  // beforehand to show that the exchange leaves it alone.
  LOGPEN pen{};
  pen.lopnColor = 0x123456;
  button.ExchangePen(pen, true);
  EXPECT_EQ(6u, pen.lopnStyle);
  EXPECT_EQ(3, pen.lopnWidth.x);
  EXPECT_EQ(3, pen.lopnWidth.y);
  EXPECT_EQ(0x123456u, pen.lopnColor);
}

TEST_F(PickerWindowTest, AClickOutsideThePopupClosesItWithoutAChange) {
  CLineStyleButton button;
  Make(button, ctrl::MakeRect(10, 10, 140, 30));
  // A style other than the initial one, so that falling back to the defaults would be noticed.
  button.SetStyle(2, 6);
  button.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_TRUE(button.Popup().IsOpen());
  ClickOn(button.Popup(), POINT{-20, 200});
  EXPECT_FALSE(button.Popup().IsOpen());
  dlgtest::PumpAll();
  EXPECT_EQ(6, button.GetStyleValue());
  EXPECT_EQ(2, button.GetWidth());

  CColorPickButton colour;
  Make(colour, ctrl::MakeRect(10, 40, 140, 60));
  colour.SetColor(0x00AA00, 1, 0);
  colour.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_TRUE(colour.Popup().IsOpen());
  ClickOn(colour.Popup(), POINT{200, 10});
  EXPECT_FALSE(colour.Popup().IsOpen());
  dlgtest::PumpAll();
  EXPECT_EQ(0x00AA00u, colour.GetColor());
  EXPECT_EQ(1, colour.HasColor());
  EXPECT_EQ(0, PickMessagesToParent());
}

TEST_F(PickerWindowTest, LosingTheFocusClosesThePopup) {
  CColorPickButton colour;
  Make(colour, ctrl::MakeRect(10, 40, 140, 60));
  colour.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_TRUE(colour.Popup().IsOpen());
  ::SetFocus(colour.GetSafeHwnd());
  EXPECT_FALSE(colour.Popup().IsOpen());
  EXPECT_EQ(nullptr, ::GetCapture());
}

TEST_F(PickerWindowTest, ASwatchIsPostedToTheButtonWhichTellsItsParent) {
  CColorPickButton colour;
  Make(colour, ctrl::MakeRect(10, 40, 140, 60));
  colour.SetColor(0x00AA00, 1, 2);
  colour.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  CColorPickPopup& popup = colour.Popup();
  ASSERT_TRUE(popup.IsOpen());
  EXPECT_TRUE(RectIs(PlaceOf(popup, parent.GetSafeHwnd()), 10, 60, 124, 198));  // 138 high for none kind 2
  // Swatch 7 is column 3 of row 1, so the click lands at (96, 44) and picks palette entry 7,
  // 0x0000FF.
  ClickOn(popup, Middle(ColorItemRect(7)));
  EXPECT_FALSE(popup.IsOpen());
  dlgtest::PumpAll();
  EXPECT_EQ(0x0000FFu, colour.GetColor());
  EXPECT_EQ(1, colour.HasColor());
  ASSERT_EQ(1, PickMessagesToParent());
  // Both parameters are zero. The parent learns only that something was picked and has to read the
  // colour and its flag from the button.
  EXPECT_EQ(0u, parent.Of(kPickMessage)[0].wParam);
  EXPECT_EQ(0, parent.Of(kPickMessage)[0].lParam);
}

TEST_F(PickerWindowTest, TheNoColourEntryClearsTheColourAndTheButtonSaysSo) {
  FixedTestFont font;
  CColorPickButton colour;
  Make(colour, ctrl::MakeRect(10, 40, 140, 60));
  colour.SetColor(0x00AA00, 1, 0);
  colour.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  ClickOn(colour.Popup(), Middle(ColorItemRect(16)));
  dlgtest::PumpAll();
  // Zero is also plain black, so HasColor is what tells "no colour" apart from a black choice.
  EXPECT_EQ(0u, colour.GetColor());
  EXPECT_EQ(0, colour.HasColor());
  // Drops the text recorded while the pop-up was up, leaving just what the Paint call below draws.
  font.calls.clear();
  CSurface surface(130, 20, 0x00FF00FF);
  CDC dc(&surface);
  colour.Paint(dc, 130, 20);
  ASSERT_EQ(1u, font.calls.size());
  EXPECT_EQ(GbkFromUtf8("没有填充").str(), font.calls[0].text);
  EXPECT_EQ(0u, font.calls[0].color);
  EXPECT_EQ(DT_CENTER | DT_VCENTER | DT_SINGLELINE, font.calls[0].format);
  EXPECT_EQ(0xFFFFFFu, surface.GetPixel(6, 6)) << "no fill: the field stays white";
}

TEST_F(PickerWindowTest, ACancelledColourDialogStillSendsTheHeldColour) {
  CColorPickButton colour;
  Make(colour, ctrl::MakeRect(10, 40, 140, 60));
  colour.SetColor(0x123456, 1, 2);
  int itemWhileOpen = 0;
  bool popupOpenMeanwhile = false;
  // The hook runs inside the click, while the dialog is open, and has to end the dialog itself by
  // sending it a button command. State seen in the meantime is kept in locals and checked
  // afterwards.
  colour.Popup().SetColorDialogHook([&](CDialog& d) {
    itemWhileOpen = colour.Popup().GetItem();
    // Losing the focus to the dialog does not close the pop-up.
    popupOpenMeanwhile = colour.Popup().IsOpen();
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  colour.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  ClickOn(colour.Popup(), Middle(ColorItemRect(16)));  // "   其它颜色..." for none kind 2
  EXPECT_EQ(kColorDialogOpen, itemWhileOpen);
  EXPECT_TRUE(popupOpenMeanwhile);
  EXPECT_FALSE(colour.Popup().IsOpen());
  dlgtest::PumpAll();
  EXPECT_EQ(0x123456u, colour.GetColor());
  EXPECT_EQ(1, colour.HasColor());
  // Cancelling counts as a pick for the parent too: the held colour is posted back and one message
  // follows.
  EXPECT_EQ(1, PickMessagesToParent());
}

TEST_F(PickerWindowTest, AColourChosenInTheDialogReachesTheButton) {
  CColorPickButton colour;
  Make(colour, ctrl::MakeRect(10, 40, 140, 60));
  // The button starts with a colour value but the flag at 0, so the test also shows that OK turns
  // the flag on. Kind 1 has a no-colour entry, which puts the dialog entry at 17 rather than 16.
  colour.SetColor(0x123456, 0, 1);
  colour.Popup().SetColorDialogHook([&](CDialog& d) {
    static_cast<CColorDialog&>(d).SetCurrentColor(RGB(10, 20, 30));
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  colour.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  ClickOn(colour.Popup(), Middle(ColorItemRect(17)));
  dlgtest::PumpAll();
  EXPECT_EQ(RGB(10, 20, 30), colour.GetColor());
  EXPECT_EQ(1, colour.HasColor());
}

TEST_F(PickerWindowTest, NearTheLowerEdgeThePopupOpensAboveTheButton) {
  CColorPickButton colour;
  Make(colour, ctrl::MakeRect(350, 270, 395, 290));
  colour.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_TRUE(colour.Popup().IsOpen());
  // Both corrections apply at once: 350 + 114 passes 400 and 290 + 166 passes 300, which gives
  // (285, 103) as the top-left corner.
  EXPECT_TRUE(RectIs(PlaceOf(colour.Popup(), parent.GetSafeHwnd()), 400 - 114 - 1, 270 - 166 - 1, 399, 269));
  colour.Popup().Close();
}

TEST_F(PickerWindowTest, TheLineStyleSetUpHighlightsTheClampedItem) {
  CLineStyleButton button;
  Make(button, ctrl::MakeRect(10, 10, 140, 30));
  button.SetStyle(9, 6);
  button.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  // The pop-up keeps the unclamped item 12; the limit to item 9 shows up in what Paint highlights.
  EXPECT_EQ(12, button.Popup().GetItem());
  CSurface surface(94, 152, 0x00FF00FF);
  CDC dc(&surface);
  button.Popup().Paint(dc);
  // Item 9 (133 to 145) has the raised edge: its inner highlight is white.
  EXPECT_EQ(0xFFFFFFu, surface.GetPixel(5, 134));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), surface.GetPixel(5, 117)) << "item 8 has no edge";
  button.Popup().Close();
}

TEST_F(PickerWindowTest, TheOpenPopupCoversTheControlsBelowTheButton) {
  CLineStyleButton lines;
  Make(lines, ctrl::MakeRect(10, 10, 140, 30));
  CColorPickButton green;
  Make(green, ctrl::MakeRect(10, 40, 140, 60));
  green.SetColor(0x00FF00, 1, 2);
  parent.UpdateWindow();
  dlgtest::PumpAll();
  CSurface before;
  ASSERT_TRUE(GetWindowPicture(parent.GetSafeHwnd(), &before));
  // Confirms that (50, 50) belonged to the green button beforehand, so the change of colour below
  // is due to the pop-up.
  EXPECT_EQ(0x00FF00u, before.GetPixel(50, 50));
  lines.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_TRUE(lines.Popup().IsOpen());
  dlgtest::PumpAll();
  CSurface after;
  ASSERT_TRUE(GetWindowPicture(parent.GetSafeHwnd(), &after));
  // The pop-up lies at (10, 30): (50, 50) is its point (40, 20), inside item
  // 1's row between its line and the next item: the button face.
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), after.GetPixel(50, 50));
  EXPECT_EQ(0u, after.GetPixel(10, 30)) << "its black frame";
  EXPECT_EQ(0u, after.GetPixel(50, 30 + 88)) << "the 3-pixel bar";
  lines.Popup().Close();
}

// --- pixels ----------------------------------------------------------------------

TEST(CurvePickerPixelTest, TheColourButtonShowsItsColourInTheField) {
  // Paint takes the size as arguments and works without a window having been created. The magenta
  // surface makes any pixel left unpainted stand out.
  CColorPickButton colour;
  colour.SetColor(0x00FF00, 1, 2);
  CSurface surface(130, 20, 0x00FF00FF);
  CDC dc(&surface);
  colour.Paint(dc, 130, 20);
  // Field (5, 5) to (113, 15); drop part (116, 2) to (128, 18).
  EXPECT_EQ(0x00FF00u, surface.GetPixel(5, 5));
  // The field's far edges are exclusive: (112, 14) is its last pixel, and x 113 is white again.
  EXPECT_EQ(0x00FF00u, surface.GetPixel(112, 14));
  EXPECT_EQ(0xFFFFFFu, surface.GetPixel(4, 10));
  EXPECT_EQ(0xFFFFFFu, surface.GetPixel(113, 10));
  EXPECT_EQ(0xC0C0C0u, surface.GetPixel(122, 10));
  EXPECT_EQ(0xFFFFFFu, surface.GetPixel(115, 10)) << "left of the drop part";
  EXPECT_NE(0xFFFFFFu, surface.GetPixel(0, 0)) << "the sunken edge";
}

TEST(CurvePickerPixelTest, TheLineButtonDrawsItsLineThroughTheMiddle) {
  CLineStyleButton button;
  button.SetStyle(3, 6);
  CSurface surface(130, 20, 0x00FF00FF);
  CDC dc(&surface);
  button.Paint(dc, 130, 20);
  int black = 0;
  for (int y = 5; y < 15; ++y) black += surface.GetPixel(50, y) == 0 ? 1 : 0;
  // Counts the dark rows between y 5 and 14 in one column, so the thickness must be exactly the
  // width of 3.
  EXPECT_EQ(3, black);
  EXPECT_EQ(0u, surface.GetPixel(50, 10));
  EXPECT_EQ(0xFFFFFFu, surface.GetPixel(50, 6));
  EXPECT_EQ(0xFFFFFFu, surface.GetPixel(50, 13));
  EXPECT_EQ(0u, surface.GetPixel(6, 10));
}

TEST(CurvePickerPixelTest, TheLinePopupShowsDashesAndBars) {
  CLineStylePopup popup;
  popup.Setup(nullptr, 1, 1);  // dashed: item 3
  CSurface surface(94, 152, 0x00FF00FF);
  CDC dc(&surface);
  popup.Paint(dc);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(0u, surface.GetPixel(0, 0)) << "black frame";
  EXPECT_EQ(0u, surface.GetPixel(93, 151));
  EXPECT_EQ(face, surface.GetPixel(2, 2));
  // Item 6 (85 to 94): a bar from (7, 88) to (87, 91), three rows.
  EXPECT_EQ(0u, surface.GetPixel(7, 88));
  EXPECT_EQ(0u, surface.GetPixel(86, 90));
  EXPECT_EQ(face, surface.GetPixel(40, 91));
  EXPECT_EQ(face, surface.GetPixel(40, 87));
  EXPECT_EQ(face, surface.GetPixel(87, 89));
  // Item 3 (45 to 52): a dashed line at y 48 from x 7 with gaps.
  int ink = 0, gap = 0;
  // Sorts the 79 pixels of the row into black and other. The loose limits below prove a broken
  // line without fixing the dash pattern.
  for (int x = 7; x < 86; ++x) (surface.GetPixel(x, 48) == 0 ? ink : gap) += 1;
  EXPECT_GT(ink, 20);
  EXPECT_GT(gap, 10);
  EXPECT_EQ(face, surface.GetPixel(40, 49));
  EXPECT_EQ(0xFFFFFFu, surface.GetPixel(5, 46)) << "item 3 highlighted";
  EXPECT_EQ(face, surface.GetPixel(5, 20)) << "item 1 is not";
}

TEST(CurvePickerPixelTest, TheColourPopupShowsSwatchesAndEntries) {
  FixedTestFont font;
  CColorPickPopup popup;
  popup.Setup(0, 1, 0);
  CSurface surface(114, 166, 0x00FF00FF);
  CDC dc(&surface);
  popup.Paint(dc);
  // Adding 12 to the corner samples the centre of each 24-pixel swatch, clear of its edges.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PaletteColor(i), surface.GetPixel(ColorItemRect(i).left + 12, ColorItemRect(i).top + 12)) << i;
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), surface.GetPixel(31, 18)) << "between swatches";
  // Kind 0 draws two texts, entry 16 first and entry 17 second; the second call's rectangle is
  // that of ColorItemRect(17).
  ASSERT_EQ(2u, font.calls.size());
  EXPECT_EQ(GbkFromUtf8("   没有填充").str(), font.calls[0].text);
  EXPECT_EQ(GbkFromUtf8("   其它颜色...").str(), font.calls[1].text);
  EXPECT_TRUE(RectIs(font.calls[1].rect, 6, 136, 108, 160));
  EXPECT_EQ(DT_LEFT | DT_VCENTER | DT_SINGLELINE, font.calls[1].format);
}

}  // namespace
