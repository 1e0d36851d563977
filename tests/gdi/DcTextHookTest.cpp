#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "os/CString.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/DcTestUtil.h"
#include "gdi/GdiObject.h"
#include "gdi/Surface.h"
#include "gdi/TextRenderer.h"

using namespace dctest;

namespace {

class FakeFont : public CGdiObject {
public:
  explicit FakeFont(bool stock = false) {
    if (stock) {
      MarkStock();
    } else {
      MarkCreated();
    }
  }
  int GetObjectType() const override { return OBJ_FONT; }
};

// Records what the DC hands over and paints one mask pixel per call.
class FakeRenderer : public ITextRenderer {
public:
  bool TextOut(CDC& dc, int x, int y, const char* text, int length) override {
    last = std::string(text, static_cast<size_t>(length));
    font = dc.GetCurrentFont();
    const std::uint8_t full = 255;
    dc.BlendMask(x, y, 1, 1, &full, 1, dc.GetTextColor());
    return true;
  }
  int DrawText(CDC& dc, const char* text, int length, RECT* rect, unsigned format) override {
    last = std::string(text, static_cast<size_t>(length));
    lastFormat = format;
    font = dc.GetCurrentFont();
    rect->right = rect->left + length;
    return 7;
  }
  SIZE GetTextExtent(const CDC&, const char*, int length) override { return SIZE{length * 6, 12}; }
  bool GetTextMetrics(const CDC&, TEXTMETRIC* metrics) override {
    metrics->tmHeight = 12;
    metrics->tmAveCharWidth = 6;
    return true;
  }
  CGdiObject* GetStockFont(int index) override { return index == SYSTEM_FONT ? &system : nullptr; }

  std::string last;
  unsigned lastFormat = 0;
  CGdiObject* font = nullptr;
  FakeFont system{true};
};

class DcTextHookTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_previous = GetTextRenderer();
    SetTextRenderer(&renderer);
  }
  void TearDown() override { SetTextRenderer(m_previous); }

  FakeRenderer renderer;

private:
  ITextRenderer* m_previous = nullptr;
};

TEST_F(DcTextHookTest, TextCallsGoToTheRenderer) {
  CSurface s(4, 4, 0x00FFFFFF);
  CDC dc(&s);
  dc.SetTextColor(kRed);
  EXPECT_TRUE(dc.TextOut(1, 2, CString("ab")));
  EXPECT_EQ(renderer.last, "ab");
  EXPECT_EQ(s.GetPixel(1, 2), kRed);
  RECT rc{0, 0, 0, 10};
  EXPECT_EQ(dc.DrawText("label", -1, &rc, DT_CENTER | DT_VCENTER | DT_NOPREFIX), 7);
  EXPECT_EQ(renderer.last, "label");
  EXPECT_EQ(renderer.lastFormat, 0x805u);
  EXPECT_EQ(rc.right, 5);
  EXPECT_EQ(dc.GetTextExtent(CString("MMHH")).cx, 24);
  TEXTMETRIC tm;
  EXPECT_TRUE(dc.GetTextMetrics(&tm));
  EXPECT_EQ(tm.tmAveCharWidth, 6);
}

TEST_F(DcTextHookTest, TheSystemFontIsSelectedFirstAndRestorable) {
  CDC dc;
  EXPECT_EQ(dc.GetCurrentFont(), &renderer.system);
  FakeFont font;
  FakeFont* old = dc.SelectObject(&font);
  EXPECT_EQ(old, &renderer.system);
  dc.TextOut(0, 0, "x", 1);
  EXPECT_EQ(renderer.font, &font);
  dc.SelectObject(old);
  EXPECT_EQ(dc.GetCurrentFont(), &renderer.system);
  EXPECT_EQ(GetStockObject(SYSTEM_FONT), &renderer.system);
  EXPECT_EQ(dc.SelectStockObject(SYSTEM_FONT), &renderer.system);
}

TEST_F(DcTextHookTest, RestoreDcBringsBackTheFont) {
  CDC dc;
  FakeFont font;
  dc.SaveDC();
  dc.SelectObject(&font);
  dc.RestoreDC(-1);
  EXPECT_EQ(dc.GetCurrentFont(), &renderer.system);
}

TEST(DcTextHookNoRendererTest, WithoutARendererTextDoesNothing) {
  ITextRenderer* previous = GetTextRenderer();
  SetTextRenderer(nullptr);
  CSurface s(4, 4, 0x00FFFFFF);
  CDC dc(&s);
  EXPECT_FALSE(dc.TextOut(0, 0, "x", 1));
  RECT rc{0, 0, 4, 4};
  EXPECT_EQ(dc.DrawText("x", 1, &rc, 0), 0);
  EXPECT_EQ(dc.GetTextExtent("abc", 3).cx, 0);
  TEXTMETRIC tm;
  tm.tmHeight = 99;
  EXPECT_FALSE(dc.GetTextMetrics(&tm));
  EXPECT_EQ(tm.tmHeight, 0);
  EXPECT_EQ(CountColor(s, kWhite), 16);
  SetTextRenderer(previous);
}

// A label selects its own font and puts back what the selection answered;
// a restore may also meet a font deleted since it was replaced. Either way
// the font being put away must not stay selected, with or without a
// renderer: it dies at the end of the label's drawing.
TEST(DcFontRestoreTest, RestoringNeverLeavesTheReplacedFontSelected) {
  struct Case {
    const char* name;
    bool renderer;
    bool deletedSince;  // the font to put back was deleted after it was replaced
  };
  const Case cases[] = {
      {"no renderer, the answer put back", false, false},
      {"no renderer, a deleted font put back", false, true},
      {"renderer, the answer put back", true, false},
      {"renderer, a deleted font put back", true, true},
  };
  struct RendererFor {
    RendererFor(ITextRenderer* renderer) : previous(GetTextRenderer()) { SetTextRenderer(renderer); }
    ~RendererFor() { SetTextRenderer(previous); }
    ITextRenderer* previous;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRenderer renderer;
    const RendererFor registered(c.renderer ? &renderer : nullptr);
    CGdiObject* const defaultFont = c.renderer ? &renderer.system : nullptr;
    CDC dc;
    FakeFont before;
    if (c.deletedSince) dc.SelectObject(static_cast<CGdiObject*>(&before));
    {
      FakeFont local;
      CGdiObject* old = dc.SelectObject(static_cast<CGdiObject*>(&local));
      ASSERT_NE(old, nullptr);
      if (c.deletedSince) {
        EXPECT_EQ(old, &before);
        before.DeleteObject();
      }
      EXPECT_EQ(dc.SelectObject(old), &local);
      EXPECT_NE(dc.GetCurrentFont(), &local);
      EXPECT_EQ(dc.GetCurrentFont(), defaultFont);
    }
    // What the DC answers next is the default font again, which selects.
    FakeFont next;
    CGdiObject* old = dc.SelectObject(static_cast<CGdiObject*>(&next));
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->IsCreated());
    if (c.renderer) {
      EXPECT_EQ(old, &renderer.system);
    }
    dc.SelectObject(old);
    EXPECT_EQ(dc.GetCurrentFont(), defaultFont);
  }
}

// The same through the typed selection a label uses, with a real font and
// no renderer: the answer is a font that selects the default font back.
TEST(DcFontRestoreTest, ATypedFontSelectionWithoutARendererAnswersAFontToPutBack) {
  ITextRenderer* previous = GetTextRenderer();
  SetTextRenderer(nullptr);
  CDC dc;
  {
    LOGFONT lf = DefaultLogFont();
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    CFont* old = dc.SelectObject(&font);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->GetObjectType(), OBJ_FONT);
    EXPECT_FALSE(old->DeleteObject());  // a stand-in nobody can delete
    EXPECT_EQ(dc.SelectObject(old), &font);
    EXPECT_EQ(dc.GetCurrentFont(), nullptr);
  }
  SetTextRenderer(previous);
}

TEST(DcBlendMaskTest, BlendsCoverageInsideTheClip) {
  CSurface s(6, 2, 0x00FFFFFF);
  CDC dc(&s);
  dc.SetViewportOrg(1, 0);
  dc.IntersectClipRect(0, 0, 3, 2);  // device columns 1 to 3
  dc.SetROP2(R2_XORPEN);             // text does not use the pen's raster operation
  const std::uint8_t mask[2][5] = {{0, 128, 255, 255, 255}, {255, 0, 0, 0, 0}};
  dc.BlendMask(-1, 0, 5, 2, &mask[0][0], 5, kBlack);
  // Logical -1 is device 0, outside the clip, so only mask columns 1..3 land.
  EXPECT_EQ(s.GetPixel(0, 0), kWhite);
  EXPECT_EQ(s.GetPixel(1, 0), RGB(127, 127, 127));
  EXPECT_EQ(s.GetPixel(2, 0), kBlack);
  EXPECT_EQ(s.GetPixel(3, 0), kBlack);
  EXPECT_EQ(s.GetPixel(4, 0), kWhite);
  EXPECT_EQ(s.GetPixel(0, 1), kWhite);
  EXPECT_EQ(s.GetPixel(1, 1), kWhite);
}

}  // namespace
