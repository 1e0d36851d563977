// DrawText layout and TextOut placement: alignment, DT_CALCRECT, line and
// word breaks, prefixes, clipping, backgrounds, and text through a CDC.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/FontTextRenderer.h"
#include "gdi/TextDraw.h"

namespace {

using namespace texttest;

// Draws text on small surfaces and judges the result by counting the inked pixels and taking their
// bounding box; no stored picture is compared. The expected places are worked out from the font's
// own extents and metrics, so they follow the font that was found. The fixture shares one font,
// one surface and one style: Draw paints through a CSurfaceTextPainter, and Calc runs the same
// layout with DT_CALCRECT and hands back the rectangle. Later tests go through a CDC instead,
// which needs the text renderer installed before a test and taken away after it.
class TextDrawTest : public ::testing::Test {
protected:
  TextDrawTest() : font(FontOf(MakeLogFont(-16, "宋体"))), s(240, 120) {}

  // The rectangle is taken by value, so what the layout writes into it is lost here and one
  // rectangle can serve several calls; Calc is the way to see it. The result is the height that
  // DrawTextWithFont reports. The length passed on counts bytes, so a GBK character counts as two.
  int Draw(const std::string& text, RECT rc, unsigned format, CSurface& target, const RECT* clip = nullptr,
           int clipCount = 0) {
    CSurfaceTextPainter painter(target, clip, clipCount);
    return DrawTextWithFont(*font, painter, text.data(), static_cast<int>(text.size()), &rc, format, style);
  }
  int Draw(const std::string& text, RECT rc, unsigned format) { return Draw(text, rc, format, s); }

  // Measures against a 1 x 1 surface whose pixel must still be white afterwards, so a measurement
  // that paints over it fails in whichever test made the call.
  RECT Calc(const std::string& text, RECT rc, unsigned format) {
    CSurface none(1, 1);
    CSurfaceTextPainter painter(none);
    DrawTextWithFont(*font, painter, text.data(), static_cast<int>(text.size()), &rc, format | DT_CALCRECT, style);
    EXPECT_EQ(none.GetPixel(0, 0), kWhite);
    return rc;
  }

  int Width(const std::string& text) const {
    return font->GetTextExtent(text.data(), static_cast<int>(text.size())).cx;
  }
  int LineHeight() const { return font->Metrics().tmHeight; }

  std::shared_ptr<CRenderFont> font;
  CSurface s;
  CTextStyle style;
};

// The rectangle is 200 wide (20 to 220), so a text of width w has 200 - w to spare: centring moves
// it by half of that and right alignment by all of it. Differences between ink boxes are compared,
// not places, because the first glyph's ink need not start at the edge of its cell; the same gap
// is in all three boxes and cancels out.
TEST_F(TextDrawTest, HorizontalAlignmentMovesTheLineExactly) {
  const std::string text = Gbk("对齐Ab");
  const RECT rc{20, 10, 220, 40};
  CSurface left(240, 60), centre(240, 60), right(240, 60);
  Draw(text, rc, DT_LEFT | DT_SINGLELINE, left);
  Draw(text, rc, DT_CENTER | DT_SINGLELINE, centre);
  Draw(text, rc, DT_RIGHT | DT_SINGLELINE, right);
  const RECT l = InkBox(left), c = InkBox(centre), r = InkBox(right);
  ASSERT_GT(l.right, l.left);
  const int w = Width(text);
  EXPECT_EQ(c.left - l.left, (200 - w) / 2);
  EXPECT_EQ(r.left - l.left, 200 - w);
  EXPECT_EQ(l.top, c.top);
  EXPECT_GE(l.left, 20);
  EXPECT_LE(r.right, 220);
}

TEST_F(TextDrawTest, VerticalAlignmentOfASingleLineAndItsResult) {
  const std::string text = Gbk("竖直");
  const RECT rc{0, 10, 100, 61};
  const int h = LineHeight();
  CSurface top(120, 80), mid(120, 80), bottom(120, 80), multi(120, 80);
  EXPECT_EQ(Draw(text, rc, DT_SINGLELINE | DT_TOP, top), h);
  EXPECT_EQ(Draw(text, rc, DT_SINGLELINE | DT_VCENTER, mid), (51 - h) / 2 + h);
  EXPECT_EQ(Draw(text, rc, DT_SINGLELINE | DT_BOTTOM, bottom), 51);
  // Without DT_SINGLELINE the vertical flags do nothing.
  EXPECT_EQ(Draw(text, rc, DT_VCENTER, multi), h);
  EXPECT_EQ(InkBox(mid).top - InkBox(top).top, (51 - h) / 2);
  EXPECT_EQ(InkBox(bottom).top - InkBox(top).top, 51 - h);
  EXPECT_EQ(InkBox(multi).top, InkBox(top).top);
}

TEST_F(TextDrawTest, CalcRectMeasuresWithoutDrawing) {
  const std::string one = Gbk("测量 size");
  // The left and top edges stay and the right and bottom ones are pulled in to the text: the 300
  // and 100 given here do not survive.
  RECT r = Calc(one, RECT{5, 7, 300, 100}, DT_SINGLELINE);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 7);
  EXPECT_EQ(r.right, 5 + Width(one));
  EXPECT_EQ(r.bottom, 7 + LineHeight());

  // Lines end at CR LF, LF and CR; a closing break adds no line.
  r = Calc("A\r\nBB\nCCCC\rD\r\n", RECT{0, 0, 300, 10}, 0);
  // Four lines, A, BB, CCCC and D. The rectangle was only 10 high, so the measured height may grow
  // past the one given; the width is that of the widest line.
  EXPECT_EQ(r.bottom, 4 * LineHeight());
  EXPECT_EQ(r.right, Width("CCCC"));

  // DT_SINGLELINE keeps everything on one line.
  r = Calc("A\r\nB", RECT{0, 0, 300, 10}, DT_SINGLELINE);
  EXPECT_EQ(r.bottom, LineHeight());

  // DT_EXTERNALLEADING adds the font's external leading per line.
  r = Calc("A\nB", RECT{0, 0, 300, 10}, DT_EXTERNALLEADING);
  EXPECT_EQ(r.bottom, 2 * (LineHeight() + font->Metrics().tmExternalLeading));

  // An empty text has no height.
  RECT e{3, 4, 50, 60};
  // Here the result is wanted as well as the rectangle, and Calc drops the result, so the call is
  // made directly. For no text the rectangle shrinks to its upper left corner, (3, 4).
  CSurfaceTextPainter painter(s);
  EXPECT_EQ(DrawTextWithFont(*font, painter, "", 0, &e, DT_CALCRECT, style), 0);
  EXPECT_EQ(e.right, 3);
  EXPECT_EQ(e.bottom, 4);
}

TEST_F(TextDrawTest, WordBreakWrapsAtBlanksAndBetweenChineseCharacters) {
  const int aaa = Width("aaa");
  // The width is that of the first two words to the pixel: a line that just fills the rectangle
  // still fits, and ccc alone goes to the second line. The height of 0 does not limit the
  // measurement.
  RECT r = Calc("aaa bbb ccc", RECT{0, 0, Width("aaa bbb") , 0}, DT_WORDBREAK);
  EXPECT_EQ(r.bottom, 2 * LineHeight());
  EXPECT_EQ(r.right, Width("aaa bbb"));

  // Two pixels more than the first word needs, too few for the second. The measured width is that
  // of aaa without those two pixels.
  r = Calc("aaa bbb", RECT{0, 0, aaa + 2, 0}, DT_WORDBREAK);
  EXPECT_EQ(r.bottom, 2 * LineHeight());
  EXPECT_EQ(r.right, aaa);  // the blank at the break is dropped

  const std::string six = Gbk("一二三四五六");
  const int three = Width(Gbk("一二三"));
  // Six characters without a blank, in room for three: the break comes between the characters and
  // gives two full lines.
  r = Calc(six, RECT{0, 0, three, 0}, DT_WORDBREAK);
  EXPECT_EQ(r.bottom, 2 * LineHeight());
  EXPECT_EQ(r.right, three);

  // A word wider than the rectangle is broken between its characters.
  r = Calc("abcdefgh", RECT{0, 0, Width("abc"), 0}, DT_WORDBREAK);
  // At least three lines, as in abc, def, gh. More are allowed because the later letters may be
  // wider than the first three, so that fewer of them fit.
  EXPECT_GE(r.bottom, 3 * LineHeight());
  EXPECT_LE(r.right, Width("abc"));

  // Without DT_WORDBREAK nothing wraps.
  r = Calc("aaa bbb", RECT{0, 0, aaa, 0}, 0);
  EXPECT_EQ(r.bottom, LineHeight());
}

TEST_F(TextDrawTest, PrefixCharactersAreUnderlinedUnlessNoPrefix) {
  EXPECT_EQ(Calc("&File", RECT{0, 0, 200, 0}, 0).right, Width("File"));
  EXPECT_EQ(Calc("&File", RECT{0, 0, 200, 0}, DT_NOPREFIX).right, Width("&File"));
  EXPECT_EQ(Calc("A&&B", RECT{0, 0, 200, 0}, 0).right, Width("A&B"));

  const RECT rc{10, 10, 200, 40};
  // The pixel row of the underline: the top of the rectangle, down by the ascent to the baseline,
  // then by the font's underline offset.
  const int row = 10 + font->Metrics().tmAscent + font->UnderlineOffset();
  // True when the row is black under the whole width of F and white at one of the two pixels after
  // it. The second part tells a mark under one letter from a line under the whole word.
  auto marked = [&](const CSurface& t) {
    const int w = Width("F");
    for (int x = 10; x < 10 + w; ++x)
      if (t.GetPixel(x, row) != kBlack) return false;
    return t.GetPixel(10 + w, row) == kWhite || t.GetPixel(10 + w + 1, row) == kWhite;
  };
  CSurface withMark(220, 60), hidden(220, 60), plain(220, 60);
  Draw("&File", rc, DT_SINGLELINE, withMark);
  Draw("&File", rc, DT_SINGLELINE | DT_HIDEPREFIX, hidden);
  Draw("File", rc, DT_SINGLELINE, plain);
  EXPECT_TRUE(marked(withMark));
  EXPECT_FALSE(marked(hidden));
  EXPECT_GT(InkCount(withMark), InkCount(plain));
  // Equal ink shows that hiding the prefix removes the mark and that the ampersand itself is not
  // drawn either.
  EXPECT_EQ(InkCount(hidden), InkCount(plain));
}

TEST_F(TextDrawTest, DrawTextIsClippedToItsRectangleUnlessNoClip) {
  const std::string text = Gbk("这段文字比矩形宽得多");
  // A rectangle 50 wide for ten characters, which at a 16 pixel em need about 160. Without
  // clipping the ink must therefore run well past x = 100.
  const RECT rc{10, 10, 60, 40};
  CSurface clipped(240, 60), free(240, 60);
  Draw(text, rc, DT_SINGLELINE, clipped);
  Draw(text, rc, DT_SINGLELINE | DT_NOCLIP, free);
  const RECT c = InkBox(clipped);
  EXPECT_GE(c.left, 10);
  EXPECT_LE(c.right, 60);
  EXPECT_GT(InkBox(free).right, 100);
  // A rectangle lower than a line cuts the line.
  CSurface low(240, 60);
  Draw(text, RECT{10, 10, 200, 16}, DT_SINGLELINE, low);
  EXPECT_LE(InkBox(low).bottom, 16);
  EXPECT_GT(InkCount(low), 0);
}

TEST_F(TextDrawTest, PainterClipListLimitsEveryPixel) {
  const std::string text = Gbk("裁剪区域测试文字");
  // Two bands with a gap from 40 to 80. Eight characters of about 16 pixels reach to about 128, so
  // without the list there would be ink in the gap and past 120 too. DT_NOCLIP lifts the clip to
  // the text rectangle, not the painter's list.
  const RECT clip[2] = {{0, 0, 40, 120}, {80, 0, 120, 120}};
  CSurface t(240, 60);
  Draw(text, RECT{0, 10, 240, 40}, DT_SINGLELINE | DT_NOCLIP, t, clip, 2);
  EXPECT_GT(InkCount(t, kWhite, 0, 0, 40, 60), 0);
  EXPECT_GT(InkCount(t, kWhite, 80, 0, 120, 60), 0);
  EXPECT_EQ(InkCount(t, kWhite, 40, 0, 80, 60), 0);
  EXPECT_EQ(InkCount(t, kWhite, 120, 0, 240, 60), 0);
}

TEST_F(TextDrawTest, OpaqueBackgroundFillsTheTextCells) {
  const std::string text = Gbk("背景");
  const COLORREF yellow = RGB(255, 255, 0);
  style.opaque = true;
  style.bkColor = yellow;
  style.textColor = RGB(0, 0, 255);
  CSurfaceTextPainter painter(s);
  // The length 4 is in bytes: two GBK characters of two bytes.
  TextOutWithFont(*font, painter, 10, 20, text.data(), 4, style);
  const int w = Width(text);
  const int h = LineHeight();
  int bk = 0;
  int ink = 0;
  for (int y = 20; y < 20 + h; ++y)
    for (int x = 10; x < 10 + w; ++x) {
      const COLORREF c = s.GetPixel(x, y);
      bk += c == yellow;
      ink += c == RGB(0, 0, 255);
    }
  // Each pixel of the cells is either pure background or pure text colour, so a blended edge pixel
  // would break the sum. The count against white below shows that nothing was painted outside the
  // cells.
  EXPECT_EQ(bk + ink, w * h);
  EXPECT_GT(ink, 20);
  EXPECT_EQ(InkCount(s, kWhite), w * h);
  // DrawText fills only the cells of each line, not the whole rectangle.
  CSurface t(240, 120);
  Draw("ab\nabcd", RECT{0, 0, 200, 100}, 0, t);
  EXPECT_EQ(InkCount(t, kWhite), Width("ab") * h + Width("abcd") * h);
}

TEST_F(TextDrawTest, TextOutAlignment) {
  const std::string text = Gbk("参考点Ref");
  const int w = Width(text);
  const TEXTMETRIC& tm = font->Metrics();
  // Draws at (150, 60) on an opaque green background, so the ink box is the whole text cell and
  // not just the glyphs; its edges can be compared with the metrics directly. The point returned
  // is the advance, (w, 0), whatever the alignment.
  auto boxFor = [&](unsigned align) {
    CSurface t(300, 120);
    CSurfaceTextPainter painter(t);
    CTextStyle st;
    st.align = align;
    st.opaque = true;
    st.bkColor = RGB(0, 255, 0);
    const POINT moved = TextOutWithFont(*font, painter, 150, 60, text.data(), static_cast<int>(text.size()), st);
    EXPECT_EQ(moved.x, w);
    EXPECT_EQ(moved.y, 0);
    return InkBox(t);
  };
  const RECT lt = boxFor(TA_LEFT | TA_TOP);
  EXPECT_EQ(lt.left, 150);
  EXPECT_EQ(lt.top, 60);
  EXPECT_EQ(lt.right, 150 + w);
  EXPECT_EQ(lt.bottom, 60 + tm.tmHeight);
  const RECT r = boxFor(TA_RIGHT | TA_TOP);
  EXPECT_EQ(r.right, 150);
  const RECT c = boxFor(TA_CENTER | TA_TOP);
  // The half is an integer division: a width of 75 would put the left edge at 150 - 37 = 113.
  EXPECT_EQ(c.left, 150 - w / 2);
  const RECT base = boxFor(TA_LEFT | TA_BASELINE);
  EXPECT_EQ(base.top, 60 - tm.tmAscent);
  const RECT bottom = boxFor(TA_LEFT | TA_BOTTOM);
  EXPECT_EQ(bottom.bottom, 60);
}

// Rectangles at the ends of the coordinate range: the layout works in 64
// bits and whatever lands on the surface is drawn there.
TEST_F(TextDrawTest, RectanglesAtTheEndsOfTheRangeDrawWhatLandsOnTheSurface) {
  // The smallest int is written as a subtraction because 0x80000000 does not fit in an int and
  // would be taken as unsigned.
  constexpr int kMin = -0x7FFFFFFF - 1, kMax = 0x7FFFFFFF;
  // The first width, kMax - kMin, is 2^32 - 1 and would overflow an int; the middle of that range
  // is at about 0, so part of the centred text shows. With DT_WORDBREAK the lines start from the
  // top instead, at kMin, far off the surface. The third text ends at (60, 40) and is seen. The
  // rectangle with its edges swapped shows nothing, though its middle is also near 0.
  const struct {
    RECT rc;
    unsigned format;
    bool inked;  // the text lands on the 240 x 120 surface
  } rows[] = {
      {{kMin, kMin, kMax, kMax}, DT_CENTER | DT_VCENTER | DT_SINGLELINE, true},  // centred on (0, 0)
      {{kMin, kMin, kMax, kMax}, DT_CENTER | DT_WORDBREAK, false},
      {{kMin, kMin, 60, 40}, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, true},
      {{kMin, kMin, kMin + 5, kMin + 5}, DT_LEFT | DT_TOP, false},
      {{kMax - 5, kMax - 5, kMax, kMax}, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP, false},
      {{kMax, kMax, kMin, kMin}, DT_CENTER | DT_VCENTER | DT_SINGLELINE, false},
      {{kMin, 0, kMax, 100}, DT_CENTER | DT_WORDBREAK | DT_NOCLIP, true},
  };
  for (const auto& row : rows) {
    // Back to a white surface before each row, or the ink of an earlier row would count for the
    // next.
    s.Resize(240, 120, kWhite);
    Draw(Gbk("Text 中文 text"), row.rc, row.format);
    EXPECT_EQ(InkCount(s) > 0, row.inked) << row.rc.left << " " << row.rc.top << " format " << row.format;
    // The rectangle returned is not compared; the measurement only has to get through these ranges
    // without painting.
    Calc(Gbk("Text 中文 text"), row.rc, row.format | DT_WORDBREAK);
  }
}

TEST_F(TextDrawTest, ExpandTabsMovesToTabStops) {
  // A tab stop is eight average character widths. The a ends before the first stop, so b starts
  // right on it.
  const int stop = 8 * font->Metrics().tmAveCharWidth;
  RECT r = Calc("a\tb", RECT{0, 0, 400, 0}, DT_EXPANDTABS | DT_SINGLELINE);
  EXPECT_EQ(r.right, stop + Width("b"));
}

TEST_F(TextDrawTest, RotatedUnderlinedTextDrawsInsideItsRotatedBox) {
  LOGFONT lf = MakeLogFont(-16, "宋体");
  // In tenths of a degree, anticlockwise: 45 degrees. Four characters of about 16 pixels make a
  // line of 64, which climbs about 45 pixels and goes as far to the right, past the bounds of 30
  // checked below. The 20 pixels of slack leave room for the height of the line, which is tilted
  // as well.
  lf.lfEscapement = 450;
  lf.lfUnderline = 1;
  auto rotated = FontOf(lf);
  CSurface t(200, 200);
  CSurfaceTextPainter painter(t);
  const std::string text = Gbk("斜向文字");
  TextOutWithFont(*rotated, painter, 60, 140, text.data(), 8, style);
  const RECT box = InkBox(t);
  ASSERT_GT(InkCount(t), 50);
  // Up and to the right of the reference point.
  EXPECT_GE(box.left, 60 - 20);
  EXPECT_LE(box.bottom, 140 + 20);
  EXPECT_GT(box.right, 60 + 30);
  EXPECT_LT(box.top, 140 - 30);
}

// Passes painting on to a surface painter and keeps the widest mask row
// (the pitch) that reached it: a mask is as wide as it was made.
class PitchRecordingPainter : public ITextPainter {
public:
  explicit PitchRecordingPainter(CSurface& surface) : inner(surface) {}
  // Keeps the largest pitch before passing the mask on unchanged, so the surface is painted as it
  // would be without this class.
  void BlendMask(int x, int y, int width, int height, const std::uint8_t* mask, int pitch, COLORREF color) override {
    widestPitch = std::max(widestPitch, pitch);
    inner.BlendMask(x, y, width, height, mask, pitch, color);
  }
  void FillRect(const RECT& rect, COLORREF color) override { inner.FillRect(rect, color); }
  // Passed on so that a caller asking what can be seen gets the box of the real surface.
  bool VisibleBox(RECT& box) const override { return inner.VisibleBox(box); }

  CSurfaceTextPainter inner;
  int widestPitch = 0;
};

// A long tilted underlined label of blanks in a large font: its background
// box and underline are bars thousands of pixels long, but their masks are
// made for the part that lands on the 200 x 200 surface, or inside the
// caller's clip, only (blanks have no glyph mask of their own).
TEST_F(TextDrawTest, ATiltedBarMakesItsMaskForWhatCanBeSeenOnly) {
  LOGFONT lf = MakeLogFont(-100, "宋体");
  lf.lfEscapement = 300;
  lf.lfUnderline = 1;
  auto rotated = FontOf(lf);
  const std::string text(60, ' ');
  CTextStyle opaque = style;
  opaque.opaque = true;
  opaque.bkColor = RGB(0, 0, 255);
  // A square of 30 that lies wholly inside the tilted bar. The bar starts at (20, 180) and rises
  // by 30 degrees: at x = 135 its upper edge is near y = 114, and a line of 100 pixels reaches
  // down to about 229. A mask cut to this clip is thus 30 wide.
  const RECT clip{120, 160, 150, 190};
  const struct {
    const RECT* clip;
    int widest;
  } rows[] = {{nullptr, 200}, {&clip, 30}};
  for (const auto& row : rows) {
    CSurface t(200, 200);
    PitchRecordingPainter painter(t);
    TextOutWithFont(*rotated, painter, 20, 180, text.data(), static_cast<int>(text.size()), opaque, row.clip);
    EXPECT_GT(InkCount(t), row.widest * 10) << row.widest;
    // Without this check the limit below would also hold if no mask had reached the painter at
    // all.
    EXPECT_GT(painter.widestPitch, 0) << row.widest;
    EXPECT_LE(painter.widestPitch, row.widest);
  }
}

// ---------------------------------------------------------------------------
// Through the device context.

class DcTextTest : public ::testing::Test {
protected:
  // The renderer is set for the device contexts as a whole, not for one of them, so TearDown takes
  // it away again and it does not outlast the test.
  void SetUp() override { SetTextRenderer(GetFontTextRenderer()); }
  void TearDown() override { SetTextRenderer(nullptr); }
};

TEST_F(DcTextTest, SelectedFontDrawsAndMeasures) {
  CSurface surface(200, 80);
  CDC dc(&surface);
  CFont font;
  const LOGFONT lf = MakeLogFont(-16, "宋体");
  ASSERT_TRUE(font.CreateFontIndirect(&lf));
  dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(255, 0, 0));
  const std::string text = Gbk("设备文字");
  const SIZE ext = dc.GetTextExtent(text.c_str(), 8);
  EXPECT_EQ(ext.cx, font.GetRenderFont()->GetTextExtent(text.c_str(), 8).cx);
  TEXTMETRIC tm;
  ASSERT_TRUE(dc.GetTextMetrics(&tm));
  EXPECT_EQ(tm.tmHeight, ext.cy);
  ASSERT_TRUE(dc.TextOut(10, 10, text.c_str(), 8));
  const RECT box = InkBox(surface);
  EXPECT_GE(box.left, 10);
  EXPECT_LE(box.right, 10 + ext.cx);
  ASSERT_GT(InkCount(surface), 0);
  int red = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 200; ++x) red += surface.GetPixel(x, y) == RGB(255, 0, 0);
  // The red pixels are as many as those that are not white: with a transparent background the text
  // colour is the sole colour added.
  EXPECT_EQ(red, InkCount(surface));
}

TEST_F(DcTextTest, ViewportOriginAndClipApply) {
  // One text at one logical point on three surfaces: as it is, with the origin moved, and with a
  // clip. The first is the measure for the second, whose ink must shift by (30, 20).
  CSurface plain(200, 80), moved(200, 80), clipped(200, 80);
  CFont font;
  const LOGFONT lf = MakeLogFont(-16, "宋体");
  ASSERT_TRUE(font.CreateFontIndirect(&lf));
  const std::string text = Gbk("原点");
  {
    CDC dc(&plain);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(10, 10, text.c_str(), 4);
  }
  {
    CDC dc(&moved);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetViewportOrg(30, 20);
    dc.TextOut(10, 10, text.c_str(), 4);
  }
  {
    CDC dc(&clipped);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    // The text starts at x = 10, so the clip at 20 cuts it part way: some ink must be left, and
    // none from 20 on.
    dc.IntersectClipRect(0, 0, 20, 80);
    dc.TextOut(10, 10, text.c_str(), 4);
  }
  const RECT a = InkBox(plain);
  const RECT b = InkBox(moved);
  EXPECT_EQ(b.left - a.left, 30);
  EXPECT_EQ(b.top - a.top, 20);
  EXPECT_LE(InkBox(clipped).right, 20);
  EXPECT_GT(InkCount(clipped), 0);
}

TEST_F(DcTextTest, DrawTextOpaqueKeepsTheBackgroundColour) {
  CSurface surface(200, 80);
  CDC dc(&surface);
  CFont font;
  const LOGFONT lf = MakeLogFont(-16, "宋体");
  ASSERT_TRUE(font.CreateFontIndirect(&lf));
  dc.SelectObject(&font);
  dc.SetBkMode(OPAQUE);
  dc.SetBkColor(RGB(0, 255, 0));
  LOGFONT ul = lf;
  ul.lfUnderline = 1;
  CFont underlined;
  ASSERT_TRUE(underlined.CreateFontIndirect(&ul));
  // The font is changed after the background mode and colour were set, so the check below also
  // covers that selecting another font leaves the colour alone.
  dc.SelectObject(&underlined);
  dc.SetTextColor(RGB(0, 0, 255));
  RECT rc{0, 0, 200, 40};
  const int h = dc.DrawText("Ab", 2, &rc, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  EXPECT_GT(h, 0);
  EXPECT_EQ(dc.GetBkColor(), RGB(0, 255, 0));
  EXPECT_GT(InkCount(surface), 0);
}

TEST_F(DcTextTest, UpdateCurrentPositionAdvancesByTheText) {
  CSurface surface(200, 80);
  CDC dc(&surface);
  dc.SetTextAlign(TA_UPDATECP);
  dc.MoveTo(5, 5);
  // With TA_UPDATECP the text starts at the current position and the (0, 0) given here is not
  // used. The position then moves right by the width of the text, from 5 to 5 + cx, and keeps its
  // y.
  ASSERT_TRUE(dc.TextOut(0, 0, "abc", 3));
  const SIZE ext = dc.GetTextExtent("abc", 3);
  EXPECT_GT(ext.cx, 0);
  EXPECT_EQ(dc.GetCurrentPosition().x, 5 + ext.cx);
  EXPECT_EQ(dc.GetCurrentPosition().y, 5);
}

TEST_F(DcTextTest, DefaultAndStockFonts) {
  CSurface surface(100, 40);
  CDC dc(&surface);
  TEXTMETRIC tm;
  // No font has been selected, so these are the metrics of the context's default font.
  ASSERT_TRUE(dc.GetTextMetrics(&tm));
  EXPECT_EQ(tm.tmHeight, 16);
  CGdiObject* gui = GetStockObject(DEFAULT_GUI_FONT);
  ASSERT_TRUE(gui);
  EXPECT_EQ(gui->GetObjectType(), OBJ_FONT);
  EXPECT_TRUE(gui->IsStock());
  EXPECT_FALSE(gui->DeleteObject());
  dc.SelectObject(gui);
  ASSERT_TRUE(dc.GetTextMetrics(&tm));
  // The cell height less the internal leading is the em height, the size that a negative lfHeight
  // asks for.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 12);
  EXPECT_EQ(GetFontTextRenderer()->GetStockFont(99), nullptr);
}

}  // namespace
