// Labels: line splitting, the placement of the lines, and the drawing
// through a fixed-metric text renderer (every character 6 x 12) that
// records each DrawText; one label drawn with the real CJK font.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/DcTestUtil.h"
#include "gdi/Font.h"
#include "gdi/FontTextRenderer.h"
#include "gdi/Surface.h"
#include "gdi/TextRenderer.h"
#include "graphics/DrawShapes.h"
#include "graphics/LabelLayout.h"
#include "os/Encoding.h"

using namespace dctest;

namespace {

using Lines = std::vector<std::string>;

// Only the two bytes CR LF together end a line; a lone CR or LF stays in the line's text. The
// result has one entry more than the text has CR LF pairs, so empty text gives one empty line and
// two pairs give three.
TEST(LabelLines, SplitOnlyAtCrLf) {
  const struct {
    const char* text;
    Lines expected;
  } rows[] = {
      {"", {""}},
      {"A\r\nB", {"A", "B"}},
      {"A\rB", {"A\rB"}},
      {"A\nB", {"A\nB"}},
      {"A\r\n", {"A", ""}},
      {"A\r", {"A\r"}},
      {"\r\n\r\n", {"", "", ""}},
      {"A\r\r\nB\n\r", {"A\r", "B\n\r"}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(SplitLabelLines(row.text, static_cast<int>(std::strlen(row.text))), row.expected) << row.text;
}

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Each line is inset by 3 at the left and right, and the lines are stacked 12 apart from a centred
// top. With a height of 41 and one line the offset is (41 - 12) / 2 = 14, so a top of 10 puts the
// line at 24.
TEST(LabelLines, RectanglesCentredClampedAndCut) {
  const struct {
    CRect pos;
    std::int32_t lines;
    // May hold fewer rectangles than lines were asked for, since a line that would start at or
    // below the bottom gets none. Near the largest value the clamped left edge can pass the right
    // one, as the last row shows.
    std::vector<CRect> expected;
  } rows[] = {
      // (40 - 24) / 2 = 8 below the top.
      {CRect(0, 0, 100, 40), 2, {CRect(3, 8, 97, 20), CRect(3, 20, 97, 32)}},
      // 29 / 2 = 14.5 truncates to 14; the offset counts from the top.
      {CRect(5, 10, 50, 51), 1, {CRect(8, 24, 47, 36)}},
      // Five lines do not fit: start at the top, cut the fourth, drop the fifth.
      {CRect(0, 0, 100, 40), 5, {CRect(3, 0, 97, 12), CRect(3, 12, 97, 24), CRect(3, 24, 97, 36), CRect(3, 36, 97, 40)}},
      // A rectangle lower than one line: the one line is cut to it.
      {CRect(0, 0, 20, 8), 1, {CRect(3, 0, 17, 8)}},
      // At the ends of the 32-bit range the inset and the next line clamp.
      {CRect(kIntMin, kIntMax - 5, kIntMax, kIntMax), 2, {CRect(kIntMin + 3, kIntMax - 5, kIntMax - 3, kIntMax)}},
      {CRect(kIntMax - 1, 0, kIntMax, 40), 1, {CRect(kIntMax, 14, kIntMax - 3, 26)}},
  };
  for (const auto& row : rows) EXPECT_EQ(LabelLineRects(row.pos, 12, row.lines), row.expected);
}

// The alignment goes into the low bits of a fixed 0x804: 1 gives 0x805 and 2 gives 0x806. Values
// outside 0 to 2, here 3 and -1, give the same flags as 0.
TEST(LabelLines, FlagsByAlignment) {
  EXPECT_EQ(0x804u, LabelTextFlags(0));
  EXPECT_EQ(0x805u, LabelTextFlags(1));
  EXPECT_EQ(0x806u, LabelTextFlags(2));
  EXPECT_EQ(0x804u, LabelTextFlags(3));
  EXPECT_EQ(0x804u, LabelTextFlags(-1));
}

// One recorded DrawText. Text and rectangle are copies, so they stay valid after the label has
// finished drawing.
struct Call {
  std::string text;
  CRect rect;
  unsigned format;
  COLORREF color;
};

// Paints nothing, so pixels checked after a draw come from the label's frame or the surface alone.
// The fixed 6 x 12 character makes the expected rectangles independent of installed fonts.
class RecordingRenderer : public ITextRenderer {
public:
  bool TextOut(CDC&, int, int, const char*, int) override { return true; }
  int DrawText(CDC& dc, const char* text, int length, RECT* rect, unsigned format) override {
    // The text is taken by its length rather than up to a terminator. The colour has to be read
    // during the call, because the label puts the old one back afterwards.
    calls.push_back(Call{std::string(text, static_cast<size_t>(length)), CRect(*rect), format, dc.GetTextColor()});
    return 12;
  }
  SIZE GetTextExtent(const CDC&, const char*, int length) override {
    // The measured length is kept so that a test can tell which text the line height was taken
    // from.
    extents.push_back(length);
    return SIZE{length * 6, 12};
  }
  bool GetTextMetrics(const CDC&, TEXTMETRIC*) override { return false; }

  std::vector<Call> calls;
  std::vector<int> extents;
};

// The label covers 100 x 40 of a 120 x 60 white surface, which leaves a margin where drawing
// outside it would show. The DC starts green and the label's text is blue, so both the change of
// colour and its restoring are visible.
class LabelDrawTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetTextRenderer(&renderer);
    label.m_rcPos = CRect(0, 0, 100, 40);
    label.m_crText = kBlue;
    label.m_lfFont.lfHeight = 12;
    dc.SetTextColor(kGreen);
  }
  // The installed renderer is a member of the fixture, so it is taken out here before it is
  // destroyed; otherwise later drawing would use a dangling pointer.
  void TearDown() override { SetTextRenderer(nullptr); }

  RecordingRenderer renderer;
  CSurface surface{120, 60, 0x00FFFFFF};
  // Built on the surface's address, so it is declared after the surface and destroyed before it.
  CDC dc{&surface};
  CDrawLabel label;
};

TEST_F(LabelDrawTest, TwoLinesCentredInTheTextColourWhichIsRestored) {
  label.m_strText = "A\r\nB";
  label.m_nAlign = 1;
  label.Draw(&dc, nullptr);
  ASSERT_EQ(2u, renderer.calls.size());
  EXPECT_EQ("A", renderer.calls[0].text);
  EXPECT_EQ(CRect(3, 8, 97, 20), renderer.calls[0].rect);
  EXPECT_EQ("B", renderer.calls[1].text);
  EXPECT_EQ(CRect(3, 20, 97, 32), renderer.calls[1].rect);
  for (const Call& c : renderer.calls) {
    EXPECT_EQ(0x805u, c.format);
    EXPECT_EQ(kBlue, c.color);
  }
  EXPECT_EQ(kGreen, dc.GetTextColor());
  // The line height comes from the sample text, never from the label's.
  ASSERT_FALSE(renderer.extents.empty());
  // 16 is the length of the sample text; the label's own lines are one character long and would
  // have recorded 1.
  EXPECT_EQ(16, renderer.extents.back());
}

// The empty line after the final CR LF counts in the height: the block is 24 high and starts at
// (40 - 24) / 2 = 8, where a single line would start at 14. The empty line is still passed to
// DrawText.
TEST_F(LabelDrawTest, TrailingCrLfPutsTheTextHalfALineAboveTheCentre) {
  label.m_strText = "A\r\n";
  label.Draw(&dc, nullptr);
  ASSERT_EQ(2u, renderer.calls.size());
  EXPECT_EQ(CRect(3, 8, 97, 20), renderer.calls[0].rect);
  EXPECT_EQ("", renderer.calls[1].text);
}

// Five lines need 60 of the 40 available, so the start is held at the top. The fourth, 36 to 48,
// is cut at 40, and the fifth would start at 48 and is not drawn, which leaves four calls.
TEST_F(LabelDrawTest, TooManyLinesStartAtTheTopAndStopBelowTheBottom) {
  label.m_strText = "1\r\n2\r\n3\r\n4\r\n5";
  label.m_nAlign = 2;
  label.Draw(&dc, nullptr);
  ASSERT_EQ(4u, renderer.calls.size());
  EXPECT_EQ("1", renderer.calls[0].text);
  EXPECT_EQ(CRect(3, 0, 97, 12), renderer.calls[0].rect);
  EXPECT_EQ("4", renderer.calls[3].text);
  EXPECT_EQ(CRect(3, 36, 97, 40), renderer.calls[3].rect);
  EXPECT_EQ(0x806u, renderer.calls[3].format);
}

// The right and bottom edges are exclusive: the frame's last pixel is (99, 39), and x = 100 keeps
// the surface's white. Empty text is still one line and gives one DrawText.
TEST_F(LabelDrawTest, FrameIsDrawnWithThePenAndBrushFlags) {
  label.m_strText = "";
  label.m_bUsePen = 1;
  label.m_logPen.lopnColor = kBlack;
  label.m_bUseBrush = 1;
  label.m_logBrush.lbColor = kRed;
  label.Draw(&dc, nullptr);
  EXPECT_EQ(kBlack, surface.GetPixel(0, 0));
  EXPECT_EQ(kBlack, surface.GetPixel(99, 39));
  EXPECT_EQ(kRed, surface.GetPixel(50, 20));
  EXPECT_EQ(kWhite, surface.GetPixel(100, 20));
  ASSERT_EQ(1u, renderer.calls.size());
  EXPECT_EQ("", renderer.calls[0].text);
}

TEST_F(LabelDrawTest, AFailedPenDrawsNoText) {
  label.m_strText = "A";
  label.m_bUsePen = 1;
  // With the pen flag set, this style makes Draw end before any line reaches the renderer.
  label.m_logPen.lopnStyle = 9;
  label.Draw(&dc, nullptr);
  EXPECT_TRUE(renderer.calls.empty());
}

TEST(LabelCjk, ChineseTextDrawsGlyphsWithTheRealFont) {
  SetTextRenderer(GetFontTextRenderer());
  CSurface surface(120, 40, 0x00FFFFFF);
  CDC dc(&surface);
  dc.SetBkMode(TRANSPARENT);
  CDrawLabel label;
  label.m_rcPos = CRect(0, 0, 120, 40);
  label.m_crText = kBlack;
  label.m_lfFont.lfHeight = 24;
  label.m_lfFont.lfCharSet = GB2312_CHARSET;
  // Face name and label text are both converted to GBK bytes, to go with the GB2312 character set
  // chosen above.
  const std::string face = Utf8ToGbk("宋体");
  std::strncpy(label.m_lfFont.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  label.m_strText = Utf8ToGbk("中文").c_str();
  label.Draw(&dc, nullptr);
  // Reset before the first ASSERT, which would leave the test early and keep the real renderer
  // installed for the tests that follow.
  SetTextRenderer(nullptr);
  std::shared_ptr<CRenderFont> font = CRenderFont::Get(label.m_lfFont);
  ASSERT_NE(nullptr, font);
  // The requested face resolves to a WenQuanYi family here, so the test depends on that font being
  // available.
  EXPECT_NE(std::string::npos, font->FamilyName().find("WenQuanYi"));
  // Ink only inside the text area, and enough of it for two ideographs.
  int ink = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      if (surface.GetPixel(x, y) == kWhite) continue;
      ++ink;
      // The text area is the label's width less 3 on each side, so x runs from 3 to 116.
      if (x < 3 || x >= 117) ++outside;
    }
  EXPECT_GT(ink, 60);
  EXPECT_EQ(0, outside);
}

}  // namespace
