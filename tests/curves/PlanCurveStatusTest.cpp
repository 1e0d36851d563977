// The set-point curve's status strip and button frames in pixels.
#include <gtest/gtest.h>

#include "curves/PlanCurveLayout.h"
#include "curves/PlanCurveRun.h"
#include "curves/PlanCurveStatus.h"
#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "os/Encoding.h"

namespace {

// Magenta is none of the colours the drawing is checked for, so a pixel that still holds it proves
// that nothing was painted there. Colours read 0x00BBGGRR: 0x0000FF is red and 0x00FFFF is yellow.
constexpr COLORREF kBack = 0x00FF00FF;

class PlanCurveStatusTest : public ::testing::Test {
protected:
  // The dc takes the address of the surface, so surface must stay declared before dc: members are
  // built in declaration order and destroyed in reverse.
  PlanCurveStatusTest() : surface(400, 160, kBack), dc(&surface) {
    layout = ComputePlanCurveLayout(CRect(0, 0, 400, 160), 30, 24, false);
  }
  CSurface surface;
  CDC dc;
  PlanCurveLayout layout;
};

TEST_F(PlanCurveStatusTest, ElapsedTimeText) {
  EXPECT_EQ(PlanElapsedText(3725), GbkFromUtf8("运行时间：1时2分5秒"));
  EXPECT_EQ(PlanElapsedText(0), GbkFromUtf8("运行时间：0时0分0秒"));
  // Hours do not wrap into days: 90061 = 25 * 3600 + 61, which gives 25 hours, 1 minute and 1
  // second.
  EXPECT_EQ(PlanElapsedText(90061), GbkFromUtf8("运行时间：25时1分1秒"));
}

TEST_F(PlanCurveStatusTest, RunningWithOutputShowsTwoRedBoxes) {
  PlanRunInfo run;
  run.Running = 1;
  run.Output = 1;
  DrawPlanStatus(&dc, layout, &run);
  EXPECT_EQ(dc.GetPixel(layout.RunBox.left, layout.RunBox.top), 0x00FFFFu);  // yellow frame
  EXPECT_EQ(dc.GetPixel(layout.RunBox.left + 1, layout.RunBox.top + 1), 0x0000FFu);
  EXPECT_EQ(dc.GetPixel(layout.OutputBox.left + 1, layout.OutputBox.top + 1), 0x0000FFu);
  // The time box starts 5 pixels in, white inside its frame.
  EXPECT_EQ(dc.GetPixel(layout.TimeBox.left + 5, layout.TimeBox.top), 0x00FFFFu);
  EXPECT_EQ(dc.GetPixel(layout.TimeBox.left + 6, layout.TimeBox.top + 1), 0xFFFFFFu);
  // One pixel left of the frame the background must survive, which pins the 5 pixel gap.
  EXPECT_EQ(dc.GetPixel(layout.TimeBox.left + 4, layout.TimeBox.top + 1), kBack);
}

TEST_F(PlanCurveStatusTest, StoppedWithoutOutputShowsTwoGreenBoxes) {
  // A default PlanRunInfo has to mean stopped and without output; the test sets neither field.
  PlanRunInfo run;
  DrawPlanStatus(&dc, layout, &run);
  EXPECT_EQ(dc.GetPixel(layout.RunBox.left + 1, layout.RunBox.top + 1), 0x00FF00u);
  EXPECT_EQ(dc.GetPixel(layout.OutputBox.left + 1, layout.OutputBox.top + 1), 0x00FF00u);
}

TEST_F(PlanCurveStatusTest, WithoutARunOnlyTheTimeBoxIsDrawn) {
  DrawPlanStatus(&dc, layout, nullptr);
  EXPECT_EQ(dc.GetPixel(layout.RunBox.left, layout.RunBox.top), kBack);
  EXPECT_EQ(dc.GetPixel(layout.OutputBox.left + 1, layout.OutputBox.top + 1), kBack);
  EXPECT_EQ(dc.GetPixel(layout.TimeBox.left + 6, layout.TimeBox.top + 1), 0xFFFFFFu);
}

TEST_F(PlanCurveStatusTest, ButtonFrameAndFace) {
  const CRect b = layout.Buttons[0];
  const CRect face = DrawPlanButton(&dc, b, false);
  EXPECT_EQ(face, CRect(b.left + 3, b.top + 3, b.right - 3, b.bottom - 3));
  EXPECT_EQ(dc.GetPixel(b.left, b.top), 0x000000u);
  EXPECT_EQ(dc.GetPixel(face.left, face.top), 0xC0C0C0u);
  // The raised edge is light at the top left, the sunken one dark there.
  const COLORREF raised = dc.GetPixel(b.left + 1, b.top + 1);
  // This draws over the same rectangle, so the raised pixel has to be read before it.
  DrawPlanButton(&dc, b, true);
  const COLORREF sunken = dc.GetPixel(b.left + 1, b.top + 1);
  EXPECT_NE(raised, sunken);
  // Without this check an edge that the first call left unpainted would also differ from the
  // sunken one.
  EXPECT_NE(raised, kBack);
}

}  // namespace
