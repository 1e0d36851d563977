// The scoped selection into a device context, the printing font rule, and
// the colours a cell saves and restores around a child's drawing.
#include "GraphTestSupport.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/Surface.h"
#include "graphics/DrawShapes.h"

namespace {

TEST(GdiSelectorTest, SelectsAndPutsBackWhatItReplaced) {
  CSurface surface(8, 8);
  CDC dc(&surface);
  CPen* before = dc.GetCurrentPen();
  CPen red(0, 1, RGB(255, 0, 0));
  {
    CGdiSelector sel;
    sel.Select(&dc, &red);
    EXPECT_EQ(&red, dc.GetCurrentPen());
    sel.Restore();
    EXPECT_EQ(before, dc.GetCurrentPen());
    sel.Restore();  // twice is harmless
    EXPECT_EQ(before, dc.GetCurrentPen());
    sel.Select(&dc, &red);
  }
  EXPECT_EQ(before, dc.GetCurrentPen());  // the end of the scope restores
}

TEST(GdiSelectorTest, WithoutUseTheStockObjectIsSelectedEvenWhenAnObjectIsGiven) {
  CSurface surface(8, 8);
  CDC dc(&surface);
  CBrush* before = dc.GetCurrentBrush();
  CBrush blue(RGB(0, 0, 255));
  CGdiSelector sel;
  sel.SelectOrStock(&dc, 0, &blue, NULL_BRUSH);
  EXPECT_NE(&blue, dc.GetCurrentBrush());
  EXPECT_EQ(static_cast<CGdiObject*>(dc.GetCurrentBrush()), dc.SelectStockObject(NULL_BRUSH));
  sel.Restore();
  EXPECT_EQ(before, dc.GetCurrentBrush());
  sel.SelectOrStock(&dc, 1, &blue, NULL_BRUSH);
  EXPECT_EQ(&blue, dc.GetCurrentBrush());
}

TEST(GdiSelectorTest, APrinterGetsFontsAtDefaultQuality) {
  LOGFONT lf = DefaultLogFont();
  lf.lfHeight = -12;
  lf.lfQuality = 5;
  for (bool printing : {false, true}) {
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    CSurface surface(8, 8);
    CDC dc(&surface);
    dc.SetPrinting(printing);
    CGdiSelector sel;
    sel.Select(&dc, &font);
    LOGFONT now{};
    ASSERT_NE(0, font.GetLogFont(&now));
    EXPECT_EQ(printing ? 0 : 5, now.lfQuality);
    EXPECT_EQ(-12, now.lfHeight);
    EXPECT_EQ(&font, dc.GetCurrentFont());
  }
}

TEST(GdiSelectorTest, ColoursIncludeTheTextColourOfLabelsOnly) {
  CDrawLabel label;
  label.m_crText = 0x123;
  label.m_logPen.lopnColor = 0x1;
  label.m_logBrush.lbColor = 0x2;
  label.m_bUsePen = 1;
  COLORREF pen = 9, brush = 9, text = 9;
  std::int32_t usePen = 9, useBrush = 9;
  label.GetColors(&pen, &brush, &text, &usePen, &useBrush);
  EXPECT_EQ(0x1u, pen);
  EXPECT_EQ(0x2u, brush);
  EXPECT_EQ(0x123u, text);
  EXPECT_EQ(1, usePen);
  EXPECT_EQ(0, useBrush);
  label.SetColors(0x10, 0x20, 0x30, 0, 1);
  EXPECT_EQ(0x30u, label.m_crText);
  EXPECT_EQ(0x10u, label.m_logPen.lopnColor);
  EXPECT_EQ(1, label.m_bUseBrush);

  CDrawCell cell;  // kind 1: no text colour of its own here
  cell.GetColors(&pen, &brush, &text, &usePen, &useBrush);
  EXPECT_EQ(0u, text);
  cell.SetColors(1, 2, 0x55, 1, 1);
  EXPECT_EQ(3u, cell.m_crText);
}

TEST(GdiSelectorTest, APipelineScalesToItsOutlineBounds) {
  CDrawGuan guan;
  guan.m_nWidth = 4;
  guan.m_nPoints = 3;
  guan.m_pPoints = {{0, 0}, {5000, 0}, {5000, 10000}};
  guan.ScaleTo(CRect(0, 0, 200, 100));
  EXPECT_EQ(POINT({100, 0}), guan.m_pPoints[1]);
  EXPECT_EQ(POINT({100, 100}), guan.m_pPoints[2]);
  // The band lies below the first segment and left of the second.
  EXPECT_EQ(CRect(0, 0, 100, 100), guan.m_rcPos);
  guan.m_pPoints = {{0, 0}, {0, 10000}, {10000, 10000}};
  guan.ScaleTo(CRect(0, 0, 100, 100));
  // Down, then right: the band runs left of x 0, then below y 100.
  EXPECT_EQ(CRect(-4, 0, 100, 104), guan.m_rcPos);
}

}  // namespace
