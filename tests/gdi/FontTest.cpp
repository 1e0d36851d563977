// Fonts from LOGFONT records: face mapping, the height rules, metrics,
// extents, bold, italic, underline, strike-out, rotation and GBK decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TextTestSupport.h"
#include "gdi/Font.h"
#include "gdi/TextDraw.h"

namespace {

using namespace texttest;

// Recognises the CJK face by part of its family name, so tests expecting true depend on that font
// being installed.
bool IsCjkFace(const CRenderFont& f) { return f.FamilyName().find("WenQuanYi") != std::string::npos; }

// Draws GBK bytes and returns the ink count of the whole surface, so the caller must pass a fresh
// one or old ink is counted too. The length handed on is in bytes, not characters.
int TextOutInk(const CRenderFont& font, const std::string& gbk, CSurface& s, int x = 10, int y = 10) {
  CSurfaceTextPainter painter(s);
  CTextStyle style;
  TextOutWithFont(font, painter, x, y, gbk.data(), static_cast<int>(gbk.size()), style);
  return InkCount(s);
}

TEST(Font, SongTiGbkTextDrawsCjkGlyphsInsideItsBox) {
  auto font = FontOf(MakeLogFont(-16, "宋体"));
  ASSERT_TRUE(font);
  EXPECT_TRUE(IsCjkFace(*font)) << font->FamilyName();
  const std::string text = Gbk("中文");
  // Two characters of two bytes each; the length arguments below are byte counts.
  ASSERT_EQ(text.size(), 4u);
  const SIZE ext = font->GetTextExtent(text.data(), 4);
  const int h = font->Metrics().tmHeight;
  CSurface s(100, 60);
  ASSERT_GT(TextOutInk(*font, text, s), 0);
  // Every inked pixel lies in the text's cell box; each character has ink.
  const RECT box = InkBox(s);
  EXPECT_GE(box.left, 10);
  EXPECT_GE(box.top, 10);
  EXPECT_LE(box.right, 10 + ext.cx);
  EXPECT_LE(box.bottom, 10 + h);
  // Splitting at half the extent relies on both characters having the same advance, so that each
  // half holds exactly one of them.
  const int half = ext.cx / 2;
  EXPECT_GT(InkCount(s, kWhite, 10, 10, 10 + half, 10 + h), 20);
  EXPECT_GT(InkCount(s, kWhite, 10 + half, 10, 10 + ext.cx, 10 + h), 20);
  // The glyphs are the characters' own, not one replacement shape.
  const CGlyph& a = font->Glyph(U'\u4E2D');
  const CGlyph& b = font->Glyph(U'\u6587');
  ASSERT_TRUE(a.mask && b.mask);
  // The sizes are compared first. Only when they agree does memcmp run, so width * height is a
  // valid length for both masks.
  EXPECT_FALSE(a.width == b.width && a.height == b.height &&
               std::memcmp(a.mask.get(), b.mask.get(), static_cast<size_t>(a.width * a.height)) == 0);
}

TEST(Font, ChineseFaceNamesGoToTheCjkFaceAndLatinNamesThroughFontconfig) {
  for (const char* name : {"宋体", "黑体", "楷体_GB2312", "仿宋_GB2312", "SimSun", "SimHei", ""}) {
    auto f = FontOf(MakeLogFont(-12, name));
    ASSERT_TRUE(f) << name;
    // The empty face name is in the list too: a record that names no face must also end at the CJK
    // face.
    EXPECT_TRUE(IsCjkFace(*f)) << name << " -> " << f->FamilyName();
  }
  auto arial = FontOf(MakeLogFont(-12, "Arial"));
  ASSERT_TRUE(arial);
  EXPECT_FALSE(IsCjkFace(*arial)) << arial->FamilyName();
  // Chinese characters in a Latin font come from the CJK face.
  CSurface s(80, 40);
  // The font object stays the Latin one; only the glyph it lacks is fetched elsewhere, so a single
  // text can mix both faces.
  EXPECT_GT(TextOutInk(*arial, Gbk("中"), s), 20);
  EXPECT_GT(arial->Advance(U'\u4E2D'), arial->Advance(U'i'));
}

TEST(Font, HeightRules) {
  for (int em : {10, 12, 16, 24, 40}) {
    auto neg = FontOf(MakeLogFont(-em, "宋体"));
    const TEXTMETRIC& tm = neg->Metrics();
    // A negative height asks for the em, and the cell is larger by the internal leading. For -16
    // the cell height minus that leading must be 16.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, em) << em;
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    auto pos = FontOf(MakeLogFont(em, "宋体"));
    // A positive height asks for the whole cell, leading included, so its em is at most that of
    // the negative height of the same number.
    EXPECT_EQ(pos->Metrics().tmHeight, em) << em;
    EXPECT_LE(pos->Metrics().tmHeight, tm.tmHeight);
    auto latin = FontOf(MakeLogFont(em, "Arial"));
    EXPECT_EQ(latin->Metrics().tmHeight, em) << em;
  }
  // Height 0 means the default em, so it must measure the same as asking for that em by a negative
  // height.
  auto def = FontOf(MakeLogFont(0, "宋体"));
  auto twelve = FontOf(MakeLogFont(-kDefaultFontEm, "宋体"));
  EXPECT_EQ(def->Metrics().tmHeight, twelve->Metrics().tmHeight);
  EXPECT_EQ(def->GetTextExtent("Abc", 3).cx, twelve->GetTextExtent("Abc", 3).cx);
}

TEST(Font, MetricsAreConsistent) {
  auto f = FontOf(MakeLogFont(-16, "宋体"));
  const TEXTMETRIC& tm = f->Metrics();
  EXPECT_GT(tm.tmAscent, tm.tmDescent);
  EXPECT_GT(tm.tmDescent, 0);
  EXPECT_GE(tm.tmExternalLeading, 0);
  EXPECT_EQ(tm.tmAveCharWidth, f->Advance(U'x'));
  EXPECT_GE(tm.tmMaxCharWidth, f->Advance(U'\u4E2D'));
  EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
  EXPECT_EQ(tm.tmWeight, FW_NORMAL);
  EXPECT_EQ(tm.tmCharSet, GB2312_CHARSET);
  // Every glyph lies within the cell: top at or below -ascent, bottom at or
  // above the descent.
  for (char32_t c : {U'A', U'g', U'j', U'\u4E2D', U'\u6587'}) {
    const CGlyph& g = f->Glyph(c);
    // top is counted from the baseline with downward positive, so a glyph above the baseline has a
    // negative top and the ascent bounds it as -tmAscent.
    EXPECT_GE(g.top, -tm.tmAscent) << static_cast<unsigned>(c);
    EXPECT_LE(g.top + g.height, tm.tmDescent) << static_cast<unsigned>(c);
  }
}

TEST(Font, ExtentsAreStableAndMonotonic) {
  auto f = FontOf(MakeLogFont(-14, "宋体"));
  // Mixes one-byte and two-byte characters so that the prefixes measured below cross both kinds.
  const std::string text = Gbk("温度Temp 123.5℃");
  const SIZE first = f->GetTextExtent(text.data(), static_cast<int>(text.size()));
  EXPECT_EQ(first.cy, f->Metrics().tmHeight);
  for (int i = 0; i < 3; ++i) {
    const SIZE again = f->GetTextExtent(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(again.cx, first.cx);
    EXPECT_EQ(again.cy, first.cy);
  }
  // The same LOGFONT gives the same realised font.
  EXPECT_EQ(FontOf(MakeLogFont(-14, "宋体")).get(), f.get());
  // Longer prefixes are wider, by exactly the added character's advance.
  std::u32string chars;
  DecodeGbkText(text.data(), static_cast<int>(text.size()), chars);
  int prev = 0;
  size_t bytes = 0;
  for (char32_t c : chars) {
    // In this text every character outside ASCII takes two GBK bytes, so each prefix ends between
    // characters. A prefix ending inside a pair would measure a replacement character instead.
    bytes += c < 0x80 ? 1 : 2;
    const int w = f->GetTextExtent(text.data(), static_cast<int>(bytes)).cx;
    // Extents are plain sums of advances with no kerning, which lets a caller add up widths piece
    // by piece.
    EXPECT_EQ(w, prev + f->Advance(c));
    EXPECT_GT(w, prev);
    prev = w;
  }
  EXPECT_EQ(prev, first.cx);
  EXPECT_EQ(f->GetTextExtent(text.data(), 0).cx, 0);
  // Larger fonts measure wider.
  int last = 0;
  for (int em : {8, 12, 16, 20, 32}) {
    const int w = FontOf(MakeLogFont(-em, "宋体"))->GetTextExtent(text.data(), static_cast<int>(text.size())).cx;
    EXPECT_GT(w, last) << em;
    last = w;
  }
}

TEST(Font, BoldIsWiderAndDarker) {
  for (const char* face : {"宋体", "Arial"}) {
    auto regular = FontOf(MakeLogFont(-16, face, FW_NORMAL));
    auto bold = FontOf(MakeLogFont(-16, face, FW_BOLD));
    const std::string text = Gbk("粗体Bold");
    const int n = static_cast<int>(text.size());
    EXPECT_GT(bold->GetTextExtent(text.data(), n).cx, regular->GetTextExtent(text.data(), n).cx) << face;
    CSurface a(200, 40);
    CSurface b(200, 40);
    // Asks for over a tenth more ink than regular, so that a stray pixel or two cannot pass as
    // bold.
    EXPECT_GT(TextOutInk(*bold, text, b), TextOutInk(*regular, text, a) * 11 / 10) << face;
    EXPECT_EQ(bold->Metrics().tmWeight, FW_BOLD);
  }
  // The CJK face has no bold: its bold is made from the outlines.
  EXPECT_TRUE(FontOf(MakeLogFont(-16, "宋体", FW_BOLD))->IsSyntheticBold());
  EXPECT_TRUE(FontOf(MakeLogFont(-16, "宋体", FW_SEMIBOLD))->IsSyntheticBold());
  // Synthetic bold begins above FW_MEDIUM (500) and no later than FW_SEMIBOLD (600).
  EXPECT_FALSE(FontOf(MakeLogFont(-16, "宋体", FW_MEDIUM))->IsSyntheticBold());
}

TEST(Font, UnderlineAndStrikeOutRowsSpanTheText) {
  LOGFONT lf = MakeLogFont(-16, "宋体");
  lf.lfUnderline = 1;
  auto under = FontOf(lf);
  // The record is reused, so the underline is cleared before strike-out is set; otherwise the
  // second font would draw both lines.
  lf.lfUnderline = 0;
  lf.lfStrikeOut = 1;
  auto strike = FontOf(lf);
  auto plain = FontOf(MakeLogFont(-16, "宋体"));
  const std::string text = Gbk("下划 line");
  const int x = 5;
  const int y = 5;
  // The plain font's width serves for all three fonts, since neither line may change the advances.
  const int width = plain->GetTextExtent(text.data(), static_cast<int>(text.size())).cx;
  const int baseline = y + plain->Metrics().tmAscent;

  // True when the row is black over the full text width and white just outside both ends, so a
  // line that is too short or too long fails.
  auto fullRow = [&](const CSurface& s, int row) {
    for (int i = x; i < x + width; ++i)
      if (s.GetPixel(i, row) != kBlack) return false;
    return s.GetPixel(x - 1, row) == kWhite && s.GetPixel(x + width, row) == kWhite;
  };
  CSurface su(120, 40);
  TextOutInk(*under, text, su, x, y);
  const int urow = baseline + under->UnderlineOffset();
  EXPECT_TRUE(fullRow(su, urow));
  EXPECT_LT(urow, y + under->Metrics().tmHeight);
  EXPECT_GE(urow, baseline);

  CSurface ss(120, 40);
  TextOutInk(*strike, text, ss, x, y);
  const int srow = baseline + strike->StrikeOffset();
  EXPECT_TRUE(fullRow(ss, srow));
  EXPECT_LT(srow, baseline);

  CSurface sp(120, 40);
  TextOutInk(*plain, text, sp, x, y);
  // The plain text is the control: the glyphs' own strokes do not fill these rows, so the lines
  // seen above come from the font attributes.
  EXPECT_FALSE(fullRow(sp, urow));
  EXPECT_FALSE(fullRow(sp, srow));
}

TEST(Font, ItalicSlantsTheGlyphs) {
  LOGFONT lf = MakeLogFont(-32, "宋体");
  auto upright = FontOf(lf);
  lf.lfItalic = 1;
  auto italic = FontOf(lf);
  EXPECT_TRUE(italic->IsSyntheticItalic());
  // An upright 'l' has one stem; slanted, its top lies right of its bottom.
  auto stemColumn = [](const CGlyph& g, int row) {
    for (int x = 0; x < g.width; ++x)
      if (g.mask[static_cast<size_t>(row * g.width + x)]) return x + g.left;
    return -1000;
  };
  const CGlyph& u = upright->Glyph(U'l');
  const CGlyph& i = italic->Glyph(U'l');
  EXPECT_EQ(stemColumn(u, 0), stemColumn(u, u.height - 1));
  EXPECT_GT(stemColumn(i, 0), stemColumn(i, i.height - 1) + 2);
  // The slant changes the shape only. Keeping the advance means italic text takes the same room as
  // upright text.
  EXPECT_EQ(italic->Advance(U'l'), upright->Advance(U'l'));
}

TEST(Font, WidthStretchesTheAverageCharacter) {
  LOGFONT lf = MakeLogFont(-16, "Arial");
  auto natural = FontOf(lf);
  // lfWidth asks for an average character width, so twice the natural average should stretch the
  // glyphs to about double.
  lf.lfWidth = natural->Metrics().tmAveCharWidth * 2;
  auto wide = FontOf(lf);
  // One pixel of tolerance leaves room for rounding the scaled advance.
  EXPECT_NEAR(wide->Metrics().tmAveCharWidth, lf.lfWidth, 1);
  EXPECT_EQ(wide->Metrics().tmHeight, natural->Metrics().tmHeight);
  EXPECT_GT(wide->GetTextExtent("Wide", 4).cx, natural->GetTextExtent("Wide", 4).cx * 3 / 2);
}

TEST(Font, EscapementRotatesTheText) {
  LOGFONT lf = MakeLogFont(-16, "宋体");
  const std::string text = Gbk("旋转文字");
  auto flat = FontOf(lf);
  CSurface a(160, 160);
  TextOutInk(*flat, text, a, 80, 80);
  const RECT fa = InkBox(a);
  EXPECT_GT(fa.right - fa.left, 2 * (fa.bottom - fa.top));

  // Escapement is in tenths of a degree counterclockwise, so 900 is a quarter turn.
  lf.lfEscapement = 900;  // upwards
  auto up = FontOf(lf);
  // The extent is measured along the text's own direction, so rotation leaves it unchanged.
  EXPECT_EQ(up->GetTextExtent(text.data(), 8).cx, flat->GetTextExtent(text.data(), 8).cx);
  CSurface b(160, 160);
  TextOutInk(*up, text, b, 80, 80);
  const RECT ub = InkBox(b);
  EXPECT_GT(ub.bottom - ub.top, 2 * (ub.right - ub.left));
  // The text runs up from the reference point (its top-left corner, so the
  // glyphs' tops face left and the cell lies right of it).
  EXPECT_LE(ub.bottom, 81);
  // Four characters of two bytes run upwards from y = 80 by the flat width; the extra pixel allows
  // for rounding in the rotation.
  EXPECT_GE(ub.top, 80 - flat->GetTextExtent(text.data(), 8).cx - 1);
  EXPECT_GE(ub.left, 79);
  EXPECT_LE(ub.right, 81 + up->Metrics().tmHeight);
}

TEST(Font, OneBitTextUsesOnlyTheTextColourAndGreyTextBlends) {
  LOGFONT lf = MakeLogFont(-20, "宋体");
  auto mono = FontOf(lf);
  lf.lfQuality = ANTIALIASED_QUALITY;
  auto grey = FontOf(lf);
  EXPECT_FALSE(mono->IsGrey());
  EXPECT_TRUE(grey->IsGrey());
  const std::string text = Gbk("灰度");
  // Counts pixels that are neither background nor text colour, which only blended edges can
  // produce.
  auto count = [&](const CRenderFont& f) {
    CSurface s(100, 40);
    TextOutInk(f, text, s);
    int between = 0;
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) {
        const COLORREF c = s.GetPixel(x, y);
        if (c != kWhite && c != kBlack) ++between;
      }
    return between;
  };
  EXPECT_EQ(count(*mono), 0);
  EXPECT_GT(count(*grey), 0);
}

TEST(Font, GbkDecoding) {
  std::u32string out;
  const std::string zh = Gbk("中a文");
  DecodeGbkText(zh.data(), static_cast<int>(zh.size()), out);
  EXPECT_EQ(out, std::u32string(U"\u4E2Da\u6587"));
  // A lead byte at the end and a lead byte with a byte that is no trail
  // byte: one replacement each; the lead byte takes the byte after it.
  const char bad[] = {'A', static_cast<char>(0xD6)};
  DecodeGbkText(bad, 2, out);
  EXPECT_EQ(out, std::u32string(U"A\uFFFD"));
  const char badTrail[] = {static_cast<char>(0xD6), 0x20, 'B'};
  DecodeGbkText(badTrail, 3, out);
  // 0x20 cannot be a trail byte but is consumed together with its lead byte, so three bytes give
  // two characters and B is still decoded by itself.
  EXPECT_EQ(out, std::u32string(U"\uFFFDB"));
  // A null text with a length must clear the output, which still holds the previous result at this
  // point.
  DecodeGbkText(nullptr, 5, out);
  EXPECT_TRUE(out.empty());
}

TEST(Font, FontObjectKeepsItsLogFont) {
  CFont font;
  EXPECT_FALSE(font.IsCreated());
  EXPECT_EQ(font.GetObjectType(), OBJ_FONT);
  LOGFONT lf = MakeLogFont(-18, "黑体", FW_BOLD);
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  ASSERT_TRUE(font.CreateFontIndirect(&lf));
  EXPECT_TRUE(font.IsCreated());
  LOGFONT back{};
  EXPECT_EQ(font.GetLogFont(&back), static_cast<int>(sizeof(LOGFONT)));
  // The whole record is compared byte for byte, face name included, so every field must come back
  // as it was given.
  EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
  ASSERT_TRUE(font.GetRenderFont());
  EXPECT_EQ(font.GetRenderFont()->Metrics().tmHeight - font.GetRenderFont()->Metrics().tmInternalLeading, 18);
  EXPECT_FALSE(font.CreateFontIndirect(nullptr));
  EXPECT_TRUE(font.DeleteObject());
  EXPECT_FALSE(font.IsCreated());
  EXPECT_EQ(font.GetLogFont(&back), 0);

  CFont point;
  // The size is in tenths of a point. At 96 pixels per inch, 9 points are 9 * 96 / 72 = 12 pixels.
  ASSERT_TRUE(point.CreatePointFont(90, "Arial"));  // 9 points: a 12-pixel em
  const TEXTMETRIC& tm = point.GetRenderFont()->Metrics();
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 12);
}

TEST(Font, ConcurrentMeasuringAgreesWithOneThread) {
  LOGFONT lf = MakeLogFont(-15, "宋体");
  lf.lfWeight = FW_BOLD;
  auto font = FontOf(lf);
  // Characters not drawn before, so that the threads fill the cache together.
  std::vector<std::string> texts;
  for (int i = 0; i < 64; ++i) {
    // Lead bytes run from 0xB0 to 0xCF and trail bytes from 0xA1 to 0xE0, all valid GBK pairs. The
    // trail differs each time, so the 64 characters are distinct.
    char buf[3] = {static_cast<char>(0xB0 + i % 32), static_cast<char>(0xA1 + i), 0};
    texts.push_back(std::string(buf) + "x" + std::to_string(i));
  }
  std::vector<std::vector<int>> widths(4, std::vector<int>(texts.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run; the rest is shared
    // by reference and outlives the join.
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < texts.size(); ++i) {
        // Each thread starts 16 texts further on and wraps round, so they begin on different
        // characters and later meet ones that another thread has already asked for.
        const size_t k = (i + static_cast<size_t>(t) * 16) % texts.size();
        // Each thread writes only its own row of widths, so the results need no lock; the font's
        // glyph cache is the only thing contended.
        widths[static_cast<size_t>(t)][k] = font->GetTextExtent(texts[k].data(), static_cast<int>(texts[k].size())).cx;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (size_t k = 0; k < texts.size(); ++k) {
    // Measured after all threads have joined, this is the single-threaded value that each stored
    // width must equal.
    const int expect = font->GetTextExtent(texts[k].data(), static_cast<int>(texts[k].size())).cx;
    for (int t = 0; t < 4; ++t) EXPECT_EQ(widths[static_cast<size_t>(t)][k], expect) << k;
  }
}

TEST(Font, HugeHeightsAreBounded) {
  auto f = FontOf(MakeLogFont(-100000, "宋体"));
  ASSERT_TRUE(f);
  // The request of 100000 is cut down, not refused: a font still comes back, with a cell of at
  // most 2048 pixels.
  EXPECT_LE(f->Metrics().tmHeight, 2 * 1024);
  auto g = FontOf(MakeLogFont(-1, "宋体"));
  ASSERT_TRUE(g);
  EXPECT_GE(g->Metrics().tmHeight, 1);
}

// A positive height is the cell: beyond the largest em drawn, the metrics
// and extents are those of that em, never the height asked for.
TEST(Font, HugeCellHeightsGiveTheMetricsOfTheLargestEm) {
  // The last value is the largest int, so adding to it or scaling it in int arithmetic on the way
  // to the limit would overflow.
  for (int height : {100000, 0x40000000, 0x7FFFFFFF}) {
    auto f = FontOf(MakeLogFont(height, "宋体"));
    ASSERT_TRUE(f) << height;
    const TEXTMETRIC& tm = f->Metrics();
    EXPECT_LE(tm.tmHeight, 2 * 1024) << height;
    // Ascent and descent must be limited along with the height; clamping one alone would break
    // their sum.
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight) << height;
    EXPECT_GT(tm.tmDescent, 0) << height;
    EXPECT_LE(f->GetTextExtent("MM12", 4).cy, 2 * 1024) << height;
  }
}

}  // namespace
