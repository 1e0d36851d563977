// The rotary knob: its stream tail, clicks by half with reversed ranges and
// clamping, the centre line and the cursors (also scrolled), the refresh by
// type, the write and the value-changed handler with its guard, property 7,
// the pointer geometry of both half-axis cases and the face in pixels.
#include <cmath>

#include "ControlHarness.h"
#include "ControlFuzz.h"
#include "controls/DrawRotateBtn.h"
#include "controls/ValueControl.h"
#include "graphics/ObjRecords.h"
#include "ui/Window.h"

using namespace ctltest;

namespace {

struct KnobRecord {
  std::int32_t dataId = -1, dataType = 2;
  COLORREF pointer = RGB(255, 0, 0);
  std::int32_t inset = 2, length = 10, penWidth = 1;
  std::int32_t n = 4, m = 1, majorLength = 6, minorLength = 3, labelInterval = 0, style = 0;
  std::int32_t a = 135, b = 135;
  float maximum = 10.0f, minimum = 0.0f, step = 1.0f;
  std::int32_t invert = 0;
  CByteArray condition;
  std::vector<graphrec::Handler> handlers;
  CRect rc{0, 0, 100, 100};

  CTestBytes Record() const {
    CTestBytes t;
    t.I32(dataId).I32(dataType).I32(static_cast<std::int32_t>(pointer)).I32(inset).I32(length | (penWidth << 16));
    t.I32(0x0000FF).I32(0x00FF00).I32(0xFF0000).Raw(Font(10));
    t.I32(n).I32(m).I32(majorLength).I32(minorLength).I32(1).I32(1).I32(labelInterval).I32(0).I32(style);
    t.Str("unused").I32(a).I32(b).F32(maximum).F32(minimum).F32(step).Str("unused").I32(invert).Raw(Block(condition));
    graphrec::Base base;
    base.Rect(rc.left, rc.top, rc.right, rc.bottom);
    base.handlers = handlers;
    return graphrec::Object(DRAW_CODE_ROTATEBTN, base, t);
  }
};

class KnobTest : public ControlRunTest {
protected:
  KnobRecord WithHandler(KnobRecord r) {
    r.handlers = {SetsGOnValueChanged()};
    return r;
  }
  bool HandlerRan() { return ValueChangedRan(); }
  std::unique_ptr<CDrawRotateBtn> Load(const KnobRecord& r) { return LoadAs<CDrawRotateBtn>(r.Record(), &doc); }
  // Draws the knob once so that its inner disc is known.
  void DrawOnce(CDrawRotateBtn& k) {
    CSurface surface(200, 200);
    CDC dc(&surface);
    k.Draw(&dc, nullptr);
  }
  // A click with the mouse last at x.
  std::int32_t ClickAt(CDrawRotateBtn& k, std::int32_t x) {
    k.OnMouseMove(FakeView(), 0, x, 50);
    return k.Update(FakeView(), kReasonClick);
  }
  OneViewDocument doc{&engine, &centre};
  FakeHost host{&run->context, &doc.run};
  FixedTestFont font;
};

TEST_F(KnobTest, LoadsTheTail) {
  KnobRecord r;
  r.dataId = f;
  r.n = 0;
  r.m = 0;
  r.a = 90;
  r.b = 0;
  r.maximum = 5.0f;
  r.minimum = 5.0f;
  r.step = 0.5f;
  auto k = Load(r);
  ASSERT_TRUE(k);
  EXPECT_EQ(f, k->m_nDataId);
  EXPECT_EQ(RGB(255, 0, 0), k->m_crPointer);
  EXPECT_EQ(10 | (1 << 16), k->m_nPointerSize);
  EXPECT_EQ(1, k->m_scale.nMajor);
  EXPECT_EQ(1, k->m_scale.nMinor);
  EXPECT_EQ(circscale::StartAngle(90), k->m_scale.fStart);
  EXPECT_EQ(circscale::EndAngle(0), k->m_scale.fEnd);
  EXPECT_EQ(6.0f, k->m_fMax);  // equal to the minimum: minimum + 1
  EXPECT_EQ(5.0f, k->m_fValue);
  EXPECT_EQ(0.5f, k->m_fStep);
  EXPECT_EQ(LIST_REFRESH | LIST_MOUSE, k->m_nListFlags);
  EXPECT_EQ(1, k->m_bVisible);
  EXPECT_EQ(1, k->m_bDynamic);
  r.condition = Constant(1.0f);
  auto hidden = Load(r);
  ASSERT_TRUE(hidden);
  EXPECT_EQ(0, hidden->m_bVisible);
  EXPECT_EQ(1, hidden->m_nCtrlFlag);
  CRect shown;
  hidden->GetRect(&shown);
  EXPECT_TRUE(shown.IsRectEmpty());
}

TEST_F(KnobTest, ACutTailIsRefused) {
  KnobRecord r;
  CTestBytes full = r.Record();
  CTestBytes cut;
  cut.Raw(std::vector<BYTE>(full.vec().begin(), full.vec().end() - 3));
  const Loaded l = LoadControl(cut);
  EXPECT_NE("", l.fault);
}

TEST_F(KnobTest, ClicksStepByHalfWithReversedRangesAndClamping) {
  const struct {
    float minimum, maximum, step, start;
    std::int32_t x;  // 50 is the centre line
    std::int32_t answer;
    float after;
  } rows[] = {
      {0, 10, 3, 9, 80, 1, 10},   // right: clamped to the maximum
      {0, 10, 3, 10, 80, 0, 10},  // at the maximum a right click changes nothing
      {0, 10, 3, 1, 20, 1, 0},    // left: clamped to the minimum
      {0, 10, 3, 0, 20, 0, 0},
      {10, 0, 1, 5, 20, 1, 6},    // reversed: left goes up toward the minimum
      {10, 0, 1, 5, 80, 1, 4},    // and right down toward the maximum
      {10, 0, 3, 9, 20, 1, 10},   // clamped into [0, 10]
      {10, 0, 3, 1, 80, 1, 0},
      {0, 10, 2, 4, 50, 1, 2},    // the centre line counts as the left half
      {0, 10, 2, 4, 51, 1, 6},
  };
  for (const auto& row : rows) {
    KnobRecord r;
    r.dataId = f;
    r.minimum = row.minimum;
    r.maximum = row.maximum;
    r.step = row.step;
    auto k = Load(r);
    ASSERT_TRUE(k);
    DrawOnce(*k);
    ASSERT_EQ(50, (k->m_rcInner.left + k->m_rcInner.right) / 2);
    k->m_fValue = row.start;
    EXPECT_EQ(row.answer, ClickAt(*k, row.x)) << row.minimum << ".." << row.maximum << " at " << row.start;
    EXPECT_EQ(row.after, k->m_fValue) << row.minimum << ".." << row.maximum << " at " << row.start;
    if (row.answer) {
      EXPECT_EQ(row.after, Float(f));
    }
  }
}

TEST_F(KnobTest, CursorsShowTheHalfAlsoWhenScrolled) {
  auto k = Load(KnobRecord());
  ASSERT_TRUE(k);
  DrawOnce(*k);
  EXPECT_EQ(IDC_KNOB_LEFT, GetCursorId(k->GetCursor(49, 50)));
  EXPECT_EQ(IDC_KNOB_RIGHT, GetCursorId(k->GetCursor(50, 50)));  // the centre line shows the right cursor
  EXPECT_EQ(145u, IDC_KNOB_LEFT);
  EXPECT_EQ(147u, IDC_KNOB_RIGHT);
  // Scrolled by 30: the disc and the mouse point both move by the scroll.
  host.scroll = POINT{30, 0};
  DrawOnce(*k);
  EXPECT_EQ(80, (k->m_rcInner.left + k->m_rcInner.right) / 2);
  EXPECT_EQ(IDC_KNOB_LEFT, GetCursorId(k->GetCursor(49, 50)));
  EXPECT_EQ(IDC_KNOB_RIGHT, GetCursorId(k->GetCursor(50, 50)));
  k->OnMouseMove(FakeView(), 0, 50, 10);
  EXPECT_EQ(80, k->m_ptLastMouse.x);
  EXPECT_EQ(10, k->m_ptLastMouse.y);
  k->m_fValue = 5.0f;
  EXPECT_EQ(1, k->Update(FakeView(), kReasonClick));
  EXPECT_EQ(4.0f, k->m_fValue);  // on the line: left
}

TEST_F(KnobTest, TheRefreshShowsTheObjectByType) {
  KnobRecord r;
  r.dataId = i;
  r.dataType = 1;
  auto k = Load(r);
  ASSERT_TRUE(k);
  ASSERT_EQ(0u, centre.SetIntValue(i, 7));
  EXPECT_EQ(1, k->Update(nullptr, kReasonRefresh));
  EXPECT_EQ(7.0f, k->m_fValue);
  EXPECT_EQ(0, k->Update(nullptr, kReasonRefresh));
  ASSERT_EQ(0u, centre.SetIntValue(i, 70));
  EXPECT_EQ(0, k->Update(nullptr, kReasonPress));  // only the periodic refresh reads
  EXPECT_EQ(1, k->Update(nullptr, kReasonRefresh));
  EXPECT_EQ(10.0f, k->m_fValue);  // clamped
  // String and event objects are never shown; a failed read changes nothing.
  for (std::int32_t type : {3, 4}) {
    KnobRecord t;
    t.dataId = s;
    t.dataType = type;
    auto shown = Load(t);
    ASSERT_TRUE(shown);
    shown->m_fValue = 3.0f;
    EXPECT_EQ(0, shown->Update(nullptr, kReasonRefresh));
    EXPECT_EQ(3.0f, shown->m_fValue);
  }
  KnobRecord wrong;
  wrong.dataId = s;
  wrong.dataType = 2;
  auto failed = Load(wrong);
  ASSERT_TRUE(failed);
  failed->m_fValue = 3.0f;
  EXPECT_EQ(0, failed->Update(nullptr, kReasonRefresh));
  EXPECT_EQ(3.0f, failed->m_fValue);
  // Another type code reads as 0.
  KnobRecord other;
  other.dataId = f;
  other.dataType = 9;
  auto zero = Load(other);
  ASSERT_TRUE(zero);
  zero->m_fValue = 3.0f;
  EXPECT_EQ(1, zero->Update(nullptr, kReasonRefresh));
  EXPECT_EQ(0.0f, zero->m_fValue);
}

TEST_F(KnobTest, TheConditionShowsAndHides) {
  KnobRecord r;
  r.dataId = f;
  r.condition = ReadsFloat(g);
  auto k = Load(r);
  ASSERT_TRUE(k);
  ASSERT_EQ(0u, centre.SetFloatValue(f, 4.0f));
  EXPECT_EQ(0, k->Update(nullptr, kReasonRefresh));  // still hidden: the value is not read
  EXPECT_EQ(0.0f, k->m_fValue);
  ASSERT_EQ(0u, centre.SetFloatValue(g, 1.0f));
  EXPECT_EQ(1, k->Update(nullptr, kReasonRefresh));
  EXPECT_EQ(1, k->m_bVisible);
  EXPECT_EQ(1, k->Update(nullptr, kReasonRefresh));
  EXPECT_EQ(4.0f, k->m_fValue);
}

TEST_F(KnobTest, WritesRunTheHandlerOnceAndRefusedWritesRunNone) {
  KnobRecord r = WithHandler(KnobRecord());
  r.dataId = i;
  r.dataType = 1;
  r.step = 2.5f;
  auto k = Load(r);
  ASSERT_TRUE(k);
  DrawOnce(*k);
  EXPECT_EQ(1, ClickAt(*k, 90));
  EXPECT_EQ(2, Int(i));  // 2.5 truncated
  EXPECT_TRUE(HandlerRan());
  // While the handler runs, a further write does not start it again.
  k->m_bInHandler = true;
  EXPECT_EQ(1, ClickAt(*k, 90));
  EXPECT_EQ(5, Int(i));
  EXPECT_FALSE(HandlerRan());
  k->m_bInHandler = false;
  // A refused write (a float write to a string object) runs no handler.
  KnobRecord bad = WithHandler(KnobRecord());
  bad.dataId = s;
  bad.dataType = 2;
  auto refused = Load(bad);
  ASSERT_TRUE(refused);
  DrawOnce(*refused);
  EXPECT_EQ(1, ClickAt(*refused, 90));
  EXPECT_FALSE(HandlerRan());
  // A string object is not written, but the handler still runs.
  KnobRecord text = WithHandler(KnobRecord());
  text.dataId = s;
  text.dataType = 3;
  auto unwritten = Load(text);
  ASSERT_TRUE(unwritten);
  DrawOnce(*unwritten);
  EXPECT_EQ(1, ClickAt(*unwritten, 90));
  EXPECT_EQ("", Text(s));
  EXPECT_TRUE(HandlerRan());
}

TEST_F(KnobTest, PropertySevenWritesUnclampedAndReads) {
  KnobRecord r;
  r.dataId = f;
  auto k = Load(r);
  ASSERT_TRUE(k);
  CObjPropRecord set;
  set.nPropId = 7;
  set.nType = OBJPROP_INT;
  set.nValue = 42;
  EXPECT_TRUE(k->SetProperty(&set));
  EXPECT_EQ(1, set.bHandled);
  EXPECT_EQ(42.0f, k->m_fValue);  // not clamped
  EXPECT_EQ(42.0f, Float(f));
  CObjPropRecord text;
  text.nPropId = 7;
  text.nType = OBJPROP_TEXT;
  EXPECT_TRUE(k->SetProperty(&text));
  EXPECT_EQ(42.0f, k->m_fValue);
  k->m_fValue = -2.75f;
  CObjPropRecord get;
  get.nPropId = 7;
  EXPECT_FALSE(k->GetProperty(&get));
  EXPECT_EQ(1, get.bHandled);
  EXPECT_EQ(OBJPROP_FLOAT, get.nType);
  EXPECT_EQ(-2.75f, get.fValue);
  EXPECT_EQ(-2, get.nValue);
  CObjPropRecord other;
  other.nPropId = 9;
  k->GetProperty(&other);
  EXPECT_EQ(0, other.bHandled);
}

// This test's own pointer computation: the inset and the length along the
// shorter half axis are scaled by the axes' ratio.
void ExpectedPointer(const CRect& d, float theta, int i, int len, POINT& outer, POINT& inner) {
  const int cx = (d.left + d.right) / 2, cy = (d.top + d.bottom) / 2;
  const int rx = d.Width() / 2, ry = d.Height() / 2;
  const float c = cosf(theta), s = sinf(theta);
  if (rx <= ry) {
    outer = POINT{cx + static_cast<int>((rx - i * rx / ry) * c), cy - static_cast<int>((ry - i) * s)};
    inner = POINT{cx + static_cast<int>((rx - (i + len) * rx / ry) * c), cy - static_cast<int>((ry - i - len) * s)};
  } else {
    outer = POINT{cx + static_cast<int>((rx - i) * c), cy - static_cast<int>((ry - i * ry / rx) * s)};
    inner = POINT{cx + static_cast<int>((rx - i - len) * c), cy - static_cast<int>((ry - (i + len) * ry / rx) * s)};
  }
}

TEST_F(KnobTest, PointerGeometryOfBothHalfAxisCases) {
  KnobRecord r;
  r.inset = 6;
  r.length = 12;
  auto k = Load(r);
  ASSERT_TRUE(k);
  for (const CRect& d : {CRect(0, 0, 60, 100), CRect(0, 0, 100, 60), CRect(10, 10, 70, 70)}) {
    for (float v : {0.0f, 2.5f, 7.0f, 10.0f}) {
      k->m_fValue = v;
      POINT outer{}, inner{}, wantOuter{}, wantInner{};
      k->PointerEnds(d, outer, inner);
      const float theta = k->m_scale.fStart + (k->m_scale.fEnd - k->m_scale.fStart) * (v - 0.0f) / (10.0f - 0.0f);
      ExpectedPointer(d, theta, 6, 12, wantOuter, wantInner);
      EXPECT_EQ(wantOuter, outer) << d.Width() << "x" << d.Height() << " " << v;
      EXPECT_EQ(wantInner, inner) << d.Width() << "x" << d.Height() << " " << v;
    }
  }
  // Half way up a 270-degree scale the pointer stands straight up.
  k->m_fValue = 5.0f;
  POINT outer{}, inner{};
  k->PointerEnds(CRect(0, 0, 100, 100), outer, inner);
  EXPECT_EQ(POINT({50, 6}), outer);
  EXPECT_EQ(POINT({50, 18}), inner);
}

TEST_F(KnobTest, TheFaceAndThePointerInPixels) {
  KnobRecord r;
  r.penWidth = 1;
  r.inset = 0;
  r.length = 20;
  auto k = Load(r);
  ASSERT_TRUE(k);
  k->m_fValue = 5.0f;  // straight up
  CSurface surface(100, 100, 0x000000);
  CDC dc(&surface);
  k->Draw(&dc, nullptr);
  // R1 = (6, 6, 94, 94) white, R2 = (17, 17, 83, 83) grey: the inner disc.
  EXPECT_TRUE(RectIs(k->m_rcInner, CRect(17, 17, 83, 83)));
  EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(50, 12));
  EXPECT_EQ(RGB(192, 192, 192), dc.GetPixel(30, 50));
  EXPECT_EQ(RGB(0, 0, 0), dc.GetPixel(2, 50));
  // The pointer runs from the disc's top (y 17) down 20 pixels.
  EXPECT_EQ(RGB(255, 0, 0), dc.GetPixel(50, 18));
  EXPECT_EQ(RGB(255, 0, 0), dc.GetPixel(50, 36));
  EXPECT_NE(RGB(255, 0, 0), dc.GetPixel(50, 40));
}

TEST_F(KnobTest, PrintingFillsTheWindowBackgroundFirst) {
  auto k = Load(KnobRecord());
  ASSERT_TRUE(k);
  CSurface surface(100, 100, 0x000000);
  CDC dc(&surface);
  dc.SetPrinting(true);
  k->Draw(&dc, nullptr);
  EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(2, 50));  // the default window colour
}

TEST_F(KnobTest, ScalingChangesTheLabelFontWhilePrinting) {
  auto k = Load(KnobRecord());
  ASSERT_TRUE(k);
  k->ScaleTo(CRect(0, 0, 5000, 5000));
  EXPECT_EQ(10, k->m_scale.font.lfHeight);  // not while the view draws unscaled
  g_bPrintScaling = 1;
  k->ScaleTo(CRect(0, 0, 5000, 5000));
  EXPECT_EQ(5, k->m_scale.font.lfHeight);
  k->ScaleFrom(CRect(0, 0, 5000, 5000));
  g_bPrintScaling = 0;
  EXPECT_EQ(10, k->m_scale.font.lfHeight);
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too.
TEST(KnobFuzz, DamagedRecordsLoadOrAreRefusedCleanly) {
  FuzzControlRecord("knob", KnobRecord().Record(), 0x5EED0209u);
}

}  // namespace
