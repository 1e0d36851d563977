// A headless test window with the knob, the dial gauge, the slider and the
// filled slider on one float data object: the view's refresh pass and
// drawing are played over an off-screen surface, a change of the object
// moves the pointer, the needle, the thumb and the fill, a drag of the
// slider moves the others, and a PNG snapshot of the window shows them at
// the expected pixels.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "ControlRecords.h"
#include "controls/CircularScale.h"
#include "controls/DrawRotateBtn.h"
#include "controls/DrawRotateTbl.h"
#include "controls/DrawSlider.h"
#include "controls/DrawSliderFill.h"
#include "gdi/PngWriter.h"
#include "gdi/PngSnapshot.h"

using namespace ctltest;

namespace {

constexpr COLORREF kPointer = RGB(255, 0, 0);
constexpr COLORREF kNeedle = RGB(0, 0, 255);
constexpr COLORREF kSector = RGB(0, 255, 0);
constexpr COLORREF kThumb = RGB(200, 100, 0);
constexpr COLORREF kFill = RGB(0, 128, 128);
constexpr COLORREF kBack = RGB(240, 240, 240);

// The window: the four controls in z-order, its one view and its run.
class TestWindow : public IDrawDocument {
public:
  std::int32_t GetDrawObjectCount() const override { return static_cast<std::int32_t>(objects.size()); }
  CDrawObj* GetDrawObjectAt(std::int32_t index) const override { return objects[static_cast<std::size_t>(index)]; }
  CDrawView* GetDrawView() const override { return FakeView(); }
  const CRunContext* GetRunContext() const override { return &run; }

  // The refresh pass, then the drawing of every object on the window colour.
  void Pass(CSurface& surface) {
    for (CDrawObj* obj : objects) obj->Update(FakeView(), kReasonRefresh);
    CDC dc(&surface);
    dc.FillSolidRect(0, 0, surface.Width(), surface.Height(), kBack);
    for (CDrawObj* obj : objects) obj->Draw(&dc, nullptr);
  }
  std::vector<CDrawObj*> objects;
  CRunContext run;
};

class Host : public FakeHost {
public:
  using FakeHost::FakeHost;
  bool GetWindowBackColor(CDrawView*, COLORREF* pColor) override {
    *pColor = kBack;
    return true;
  }
};

CTestBytes KnobRecord(std::int32_t id) {
  CTestBytes t;
  t.I32(id).I32(2).I32(static_cast<std::int32_t>(kPointer)).I32(0).I32(30 | (3 << 16));
  t.I32(0).I32(0).I32(0).Raw(Font(10)).I32(4).I32(1).I32(6).I32(3).I32(1).I32(1).I32(0).I32(0).I32(0);
  t.Str("").I32(135).I32(135).F32(100.0f).F32(0.0f).F32(10.0f).Str("").I32(0).I32(0);
  graphrec::Base base;
  base.Rect(10, 10, 110, 110);
  return graphrec::Object(DRAW_CODE_ROTATEBTN, base, t);
}

CTestBytes SliderRecord(std::int32_t id) {
  CTestBytes t;
  t.I32(0).I32(id).I32(2).I32(static_cast<std::int32_t>(kThumb)).I32(RGB(255, 255, 255)).I32(0).I32(20).I32(10).I32(6);
  t.I32(0).I32(0).I32(0).I32(10).I32(1).I32(6).I32(3).I32(1).I32(1).I32(0).I32(0).I32(0).Raw(Font(10));
  t.Str("").F32(0.0f).F32(100.0f).Str("").I32(0).I32(0);
  graphrec::Base base;
  base.Rect(250, 10, 290, 220);
  base.brushWord = 1;
  base.brush.color = RGB(0, 0, 128);
  return graphrec::Object(DRAW_CODE_SLIDER, base, t);
}

CTestBytes FillRecord(const CByteArray& value) {
  CTestBytes t;
  t.I32(1).I32(0).I32(RGB(255, 255, 255)).I32(0).I32(1);
  t.I32(0).I32(0).I32(0).I32(1).I32(1).I32(6).I32(3).I32(1).I32(1).I32(0).I32(0).I32(0).Raw(Font(10));
  t.Str("").Str("").Str("").F32(0.0f).F32(100.0f).Str("").I32(0).I32(0).Raw(Block(value)).I32(0).I32(0);
  graphrec::Base base;
  base.Rect(310, 10, 340, 110);
  base.brushWord = 1;
  base.brush.color = kFill;
  return graphrec::Object(DRAW_CODE_SLIDERFILL, base, t);
}

// A point at a share of the way from the centre of rc along angle t.
POINT Along(const CRect& rc, float t, float share) {
  const float cx = (rc.left + rc.right) / 2.0f, cy = (rc.top + rc.bottom) / 2.0f;
  const float r = rc.Width() / 2.0f * share;
  return POINT{static_cast<int>(std::lround(cx + r * std::cos(t))), static_cast<int>(std::lround(cy - r * std::sin(t)))};
}

float AngleOf(float v) {
  const float start = circscale::StartAngle(135), end = circscale::EndAngle(135);
  return start + (end - start) * v / 100.0f;
}

class ValueControlsWindow : public ControlRunTest {
protected:
  void SetUp() override {
    window.run.pEngine = &engine;
    window.run.pCenterData = &centre;
    knob = LoadAs<CDrawRotateBtn>(KnobRecord(f), &window);
    gauge = LoadAs<CDrawRotateTbl>(GaugeRecord(CRect(130, 10, 230, 110), kNeedle, kSector, ReadsFloat(f)), &window);
    slider = LoadAs<CDrawSlider>(SliderRecord(f), &window);
    bar = LoadAs<CDrawSliderFill>(FillRecord(ReadsFloat(f)), &window);
    ASSERT_TRUE(knob && gauge && slider && bar);
    window.objects = {knob.get(), gauge.get(), slider.get(), bar.get()};
    path = ::testing::TempDir() + "value-controls-" + std::to_string(::getpid()) + ".png";
  }
  void TearDown() override { std::remove(path.c_str()); }

  // What the snapshot shows for value v.
  void ExpectShown(const PngSnapshot& shot, float v) {
    const float t = AngleOf(v);
    // The knob's pointer runs from the inner disc's rim 30 pixels inward.
    const CRect disc(27, 27, 93, 93);
    EXPECT_EQ(kPointer, shot.At(Along(disc, t, 0.8f).x, Along(disc, t, 0.8f).y)) << v;
    // The needle: solid blue two thirds of the way to its tip.
    const CRect area = gauge->m_rcPointer;
    EXPECT_EQ(kNeedle, shot.At(Along(area, t, 0.6f).x, Along(area, t, 0.6f).y)) << v;
    // The thumb's centre: 200 pixels of track from 215 upward.
    const int thumbY = 215 - static_cast<int>(200.0f * v / 100.0f);
    EXPECT_EQ(kThumb, shot.At(262, thumbY)) << v;
    // The fill reaches v of the bar's 100 pixels.
    const int top = 110 - static_cast<int>(v);
    EXPECT_EQ(kFill, shot.At(315, top + 1)) << v;
    EXPECT_EQ(RGB(255, 255, 255), shot.At(315, top - 2)) << v;
  }

  TestWindow window;
  Host host{&window.run, &run->context};
  FixedTestFont font;
  std::unique_ptr<CDrawRotateBtn> knob;
  std::unique_ptr<CDrawRotateTbl> gauge;
  std::unique_ptr<CDrawSlider> slider;
  std::unique_ptr<CDrawSliderFill> bar;
  CSurface surface{360, 240, 0};
  std::string path;
};

TEST_F(ValueControlsWindow, AChangeOfTheObjectMovesNeedleAndThumb) {
  ASSERT_EQ(0u, centre.SetFloatValue(f, 25.0f));
  window.Pass(surface);  // the first pass lays the slider out
  window.Pass(surface);
  PngSnapshot first;
  ASSERT_TRUE(TakePngSnapshot(surface, path, first));
  ExpectShown(first, 25.0f);
  EXPECT_EQ(1, gauge->m_nImageBuilds);

  ASSERT_EQ(0u, centre.SetFloatValue(f, 75.0f));
  window.Pass(surface);
  PngSnapshot second;
  ASSERT_TRUE(TakePngSnapshot(surface, path, second));
  ExpectShown(second, 75.0f);
  // Where the thumb and the needle were is free again.
  EXPECT_NE(kThumb, second.At(262, 165));
  EXPECT_NE(kNeedle, second.At(Along(gauge->m_rcPointer, AngleOf(25.0f), 0.6f).x,
                               Along(gauge->m_rcPointer, AngleOf(25.0f), 0.6f).y));
  EXPECT_EQ(1, gauge->m_nImageBuilds);  // the dial image was kept
}

TEST_F(ValueControlsWindow, DraggingTheSliderMovesTheOthers) {
  window.Pass(surface);
  EXPECT_EQ(1, slider->Update(FakeView(), kReasonPress));
  slider->OnMouseMove(FakeView(), 1, 270, 115);  // the middle of the track
  EXPECT_EQ(1, slider->Update(FakeView(), kReasonRelease));
  EXPECT_EQ(50.0f, Float(f));
  window.Pass(surface);
  PngSnapshot shot;
  ASSERT_TRUE(TakePngSnapshot(surface, path, shot));
  ExpectShown(shot, 50.0f);
  // Straight up: the needle's tip below the top of the pointer area.
  EXPECT_EQ(kNeedle, shot.At(180, gauge->m_rcPointer.top + 4 + 3));
  EXPECT_FALSE(host.invalidated.empty());
}

}  // namespace
