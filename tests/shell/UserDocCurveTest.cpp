// Real-time curves in user-window documents: the document numbers its
// curves from 0 at every load, curves of the same pen texts in two windows
// share the animation clock's buffer, and a document that is not live gives
// its curves none.
#include <gtest/gtest.h>

#include "UserWindowTestSupport.h"
#include "curves/DrawPic.h"
#include "curves/RegisterCurves.h"
#include "curves/RtCurveTestSupport.h"
#include "graphics/RunContext.h"
#include "os/Clock.h"
#include "shell/AnimationClock.h"
#include "shell/UserDoc.h"
#include "support/WindowEntryWriter.h"

namespace {

class UserDocCurveTest : public ::testing::Test {
protected:
  UserDocCurveTest() : clock(1704103200, 0, 1000), scoped(clock) {
    EXPECT_TRUE(RegisterCurveClasses());
    EXPECT_TRUE(run.faces.Set<ICurveSampleRegistry>(&animation));
    rtcurve::PicRecord level;
    level.penText[0] = "Level";
    rtcurve::PicRecord flow;
    flow.penText[0] = "Flow";
    window.objects = {level.Bytes(), flow.Bytes(), level.Bytes()};
  }
  CDrawPic* Curve(const C0DocUser& doc, int i) { return dynamic_cast<CDrawPic*>(doc.GetDrawObjectAt(i)); }

  FakeClock clock;
  ScopedClockForTests scoped;
  CAnimationClock animation;
  // The run's services as the frame hands them to its documents.
  CRunContext run;
  wndrec::Window window;
};

TEST_F(UserDocCurveTest, TheDocumentNumbersItsCurvesAndTwoWindowsShareTheirBuffers) {
  C0DocUser first;
  first.SetRunContext(&run);
  ASSERT_TRUE(uw_test::LoadEntry(first, window.Bytes())) << first.GetLoadFault();
  ASSERT_EQ(first.GetDrawObjectCount(), 3);
  EXPECT_EQ(Curve(first, 0)->GetBufferName().str(), "Level0");
  EXPECT_EQ(Curve(first, 1)->GetBufferName().str(), "Flow1");
  EXPECT_EQ(Curve(first, 2)->GetBufferName().str(), "Level2");
  EXPECT_EQ(first.m_nPictureCounter, 3);
  EXPECT_EQ(animation.GetBufferCount(), 3u);
  // Another window of the same curves counts from 0 again and shares them.
  C0DocUser second;
  second.SetRunContext(&run);
  second.m_nPictureCounter = 7;
  ASSERT_TRUE(uw_test::LoadEntry(second, window.Bytes()));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Curve(second, i)->GetBuffer(), Curve(first, i)->GetBuffer()) << i;
  EXPECT_EQ(animation.GetBufferCount(), 3u);
  // The clock's passes fill the shared buffers.
  CurveSampleBuffer* buffer = Curve(first, 0)->GetBuffer();
  const std::int32_t head = buffer->m_nHead;
  clock.Advance(1000);
  animation.RunPass();
  EXPECT_EQ(buffer->m_nHead, head + 1);
}

TEST_F(UserDocCurveTest, ADocumentThatIsNotLiveGivesItsCurvesNoBuffer) {
  C0DocUser doc;
  doc.SetRunContext(&run);
  EXPECT_EQ(doc.m_bLive, 1);
  doc.m_bLive = 0;
  ASSERT_TRUE(uw_test::LoadEntry(doc, window.Bytes()));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Curve(doc, i)->GetBuffer(), nullptr) << i;
  EXPECT_EQ(doc.m_nPictureCounter, 0);
  EXPECT_EQ(animation.GetBufferCount(), 0u);
}

}  // namespace
