// The flow bar: band, strips, dash walks and phases computed by hand from
// the rules, its stream tail and conditions, and the pipe in pixels.
#include <vector>

#include "ControlHarness.h"
#include "ControlFuzz.h"
#include "common/ByteStream.h"
#include "controls/DrawFlow.h"
#include "gdi/Region.h"

using namespace ctltest;

namespace {

using Points = std::vector<POINT>;

// Compares the points in order, so the same outline begun at another corner counts as different.
// The sizes are checked first to keep the index inside both lists.
bool Same(const Points& a, const Points& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k].x != b[k].x || a[k].y != b[k].y) return false;
  return true;
}

// A band lists the shifted side in the direction of travel and then the given points backwards,
// which closes the outline. With y growing downwards, the right of a run to the right is below it:
// width 10 moves (0, 0) to (0, 10), and the corner at (100, 0) becomes (90, 10), where the two
// shifted sides meet. A single point has no direction and gives an empty band.
TEST(FlowBand, BandsOnTheRightOfTravel) {
  const struct {
    Points points;
    std::int32_t width;
    Points band;
  } rows[] = {
      {{{0, 0}, {100, 0}, {100, 50}}, 10, {{0, 10}, {90, 10}, {90, 50}, {100, 50}, {100, 0}, {0, 0}}},
      {{{100, 50}, {100, 0}, {0, 0}}, 10, {{110, 50}, {110, -10}, {0, -10}, {0, 0}, {100, 0}, {100, 50}}},
      {{{0, 0}, {40, 0}}, 4, {{0, 4}, {40, 4}, {40, 0}, {0, 0}}},
      {{{0, 0}}, 4, {}},
  };
  for (const auto& row : rows) EXPECT_TRUE(Same(row.band, flow::BuildBand(row.points, row.width)));
}

TEST(FlowBand, StripsAdjustedAtTheirEnds) {
  const Points down = {{0, 0}, {100, 0}, {100, 50}};
  // The inset of 2 shortens the run at both ends, from 0..100 to 2..98, while the strip keeps the
  // full width of 10.
  EXPECT_TRUE(RectIs(flow::SegmentStrip(down, 0, 10, 2), CRect(2, 0, 98, 10)));
  // After a right turn the second run starts at 0 + 10 - 2 = 8, below the part of the corner that
  // the first run covers, and ends at 50 - 2 = 48.
  EXPECT_TRUE(RectIs(flow::SegmentStrip(down, 1, 10, 2), CRect(90, 8, 100, 48)));
  const Points up = {{100, 50}, {100, 0}, {0, 0}};
  // On a left turn the band lies outside the corner, so the run up goes on past it to 0 - 10 + 2 =
  // -8.
  EXPECT_TRUE(RectIs(flow::SegmentStrip(up, 0, 10, 2), CRect(100, -8, 110, 48)));
  EXPECT_TRUE(RectIs(flow::SegmentStrip(up, 1, 10, 2), CRect(2, -10, 102, 0)));
  // A right run between two down runs: both ends move by the inset only.
  const Points zig = {{0, 0}, {0, 30}, {50, 30}, {50, 60}};
  EXPECT_TRUE(RectIs(flow::SegmentStrip(zig, 1, 10, 2), CRect(-2, 30, 48, 40)));
}

TEST(FlowPhase, ForwardAndReverse) {
  std::int32_t phase = 5;
  // Forward, the phase grows by 5 up to 25, which is 20 + 5, and then starts again at 5.
  for (std::int32_t expected : {10, 15, 20, 25, 5, 10}) {
    phase = flow::AdvancePhase(phase, 20, false);
    EXPECT_EQ(expected, phase);
  }
  phase = 5;
  // In reverse a phase of 20 or more falls by 5 and a smaller one jumps up by 20. So 5 goes to 25
  // and 15 goes to 35, and from there the cycle 35, 30, 25, 20, 15 repeats without coming back to
  // 5.
  for (std::int32_t expected : {25, 20, 15, 35, 30, 25, 20, 15, 35}) {
    phase = flow::AdvancePhase(phase, 20, true);
    EXPECT_EQ(expected, phase);
  }
  EXPECT_EQ(7, flow::AdvancePhase(7, 0, false) + 0 * flow::AdvancePhase(7, 0, true) - 0);
  // With 0 as the second argument the phase stays as it is.
  EXPECT_EQ(7, flow::AdvancePhase(7, 0, true));
}

// A pipe has several strips, and the carries take an unfinished dash or gap from one to the next.
// With length 35, dash 10 and gap 5, the third dash starts at 30 and has room for 5, so 5 are
// carried on; as it is shorter than the thickness of 6, it is drawn from 29. A gap carry of 45
// uses up a strip of 30 and leaves 15. Where dash and gap add up to 0 the walk could not advance,
// and no dashes come back.
TEST(FlowDashes, WalksCarriesAndTheEnd) {
  const struct {
    std::int32_t length, dash, gap, carryDash, carryGap;
    std::vector<std::pair<int, int>> dashes;  // offsets along the strip
    std::int32_t dashAfter, gapAfter;
  } rows[] = {
      {50, 10, 5, 3, 0, {{0, 3}, {8, 18}, {23, 33}, {38, 50}}, 0, 0},
      {35, 10, 5, 0, 0, {{0, 10}, {15, 25}, {29, 35}}, 5, 0},
      {50, 10, 5, 0, 4, {{4, 14}, {19, 29}, {34, 44}, {44, 50}}, 9, 0},  // the last cut to 1, grown back to 6
      {30, 10, 5, 0, 45, {}, 0, 15},
      {30, 0, 0, 0, 0, {}, 0, 0},
      {30, 5, -5, 0, 0, {}, 0, 0},
  };
  for (const auto& row : rows) {
    const CRect strip(100, 10, 100 + row.length, 16);  // 6 thick, running right
    // Copies, because the walk changes both carries and the rows are constant.
    std::int32_t carryDash = row.carryDash, carryGap = row.carryGap;
    const std::vector<CRect> got = flow::WalkDashes(strip, 0, row.dash, row.gap, carryDash, carryGap);
    // Has to stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(row.dashes.size(), got.size()) << row.length << " " << row.dash << " " << row.gap;
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_TRUE(RectIs(got[k], CRect(100 + row.dashes[k].first, 10, 100 + row.dashes[k].second, 16)));
    EXPECT_EQ(row.dashAfter, carryDash);
    EXPECT_EQ(row.gapAfter, carryGap);
  }
  // Running up: offsets count from the bottom.
  std::int32_t carryDash = 0, carryGap = 0;
  // Direction 3 runs up, where 0 above ran to the right. The offsets 0..10, 15..25 and 30..40 are
  // taken from y = 40, so the first dash lies at 30..40 and the last at 0..10.
  const std::vector<CRect> up = flow::WalkDashes(CRect(0, 0, 6, 40), 3, 10, 5, carryDash, carryGap);
  ASSERT_EQ(3u, up.size());
  EXPECT_TRUE(RectIs(up[0], CRect(0, 30, 6, 40)));
  EXPECT_TRUE(RectIs(up[2], CRect(0, 0, 6, 10)));
}

// Builds a flow bar record whose point count matches the points that follow. The flags carry the
// stop value in bit 0, and the value 3 also turns on the dashes while stopped.
CTestBytes FlowRecord(const Points& points, std::int32_t width, std::int32_t dash, std::int32_t gap,
                      std::int32_t inset, std::int32_t speed, std::int32_t flags,
                      const CByteArray& flowCondition = CByteArray(), const CByteArray& condition = CByteArray()) {
  CTestBytes b;
  b.I32(0x0000FF).I32(dash).I32(gap).I32(inset).I32(speed).I32(0).Str("x").I32(flags).Str("y").I32(0);
  // The count and the pipe width come before the points, and the two conditions follow them.
  // Changing this order would shift everything the loader reads after it.
  b.I32(static_cast<std::int32_t>(points.size())).I32(width);
  for (const POINT& p : points) b.I32(p.x).I32(p.y);
  b.Raw(Block(flowCondition)).Raw(Block(condition));
  graphrec::Base base;
  base.brushWord = 1;
  base.brush.color = 0x00FF00;
  base.listFlags = LIST_REFRESH;
  return graphrec::Object(DRAW_CODE_FLOW, base, b);
}

class FlowTest : public ControlRunTest {
protected:
  std::unique_ptr<CDrawFlow> Load(const CTestBytes& bytes) {
    return LoadAs<CDrawFlow>(bytes);
  }
};

TEST_F(FlowTest, LoadsItsTail) {
  auto b = Load(FlowRecord({{0, 0}, {100, 0}}, 10, 20, 5, 3, 1, 3, Constant(1.0f), Constant(1.0f)));
  ASSERT_TRUE(b);
  // The record itself carries only LIST_REFRESH, so the second flag is added while loading.
  EXPECT_EQ(LIST_REFRESH | LIST_PHASE2, b->m_nListFlags);
  // The phase starts at the inset, which is 3 here.
  EXPECT_EQ(3, b->m_nPhase);
  EXPECT_EQ(1, b->m_nStopValue);
  EXPECT_EQ(1, b->m_bDashesWhenStopped);
  EXPECT_EQ(1, b->m_bHasFlowCondition);
  EXPECT_EQ(1, b->m_nCtrlFlag);
  // A bar loaded with a condition starts hidden, even though this condition is a constant 1.
  EXPECT_EQ(0, b->m_bVisible);
  EXPECT_EQ(2u, b->m_arrPoints.size());
  EXPECT_EQ(0x0000FFu, b->m_crDash);
  CRect rc;
  b->GetRect(&rc);
  // The rectangle goes beyond the points by the pipe width and 2 more on every side: 10 + 2 = 12
  // gives -12..112 across and -12..12 down.
  EXPECT_TRUE(RectIs(rc, CRect(-12, -12, 112, 12)));
}

TEST_F(FlowTest, APointCountBeyondTheBytesIsRefused) {
  CTestBytes b;
  // Written by hand because FlowRecord cannot produce a wrong count. It announces a million points
  // and then ends after the width, so the loader must refuse it with a message and no object.
  b.I32(0).I32(1).I32(1).I32(0).I32(0).I32(0).Str("").I32(0).Str("").I32(0).I32(1000000).I32(5);
  graphrec::Base base;
  Loaded l = LoadControl(graphrec::Object(DRAW_CODE_FLOW, base, b));
  EXPECT_EQ(nullptr, l.obj);
  EXPECT_NE("", l.fault);
}

// The bar flows when the condition, taken as 0 or 1, differs from the stop value. So 3.0 counts as
// 1 and stops a bar with stop value 1, while 0.4 counts as 0 and lets it flow. A flowing bar moves
// its phase from 0 to 5; a stopped one keeps it.
TEST_F(FlowTest, TheFlowConditionAgainstTheStopValue) {
  const struct {
    float condition;
    std::int32_t stopValue;
    std::int32_t flowing;
    std::int32_t phase;
  } rows[] = {{3.0f, 1, 0, 0}, {3.0f, 0, 1, 5}, {0.0f, 0, 0, 0}, {0.4f, 1, 1, 5}};
  for (const auto& row : rows) {
    auto b = Load(FlowRecord({{0, 0}, {100, 0}}, 10, 20, 5, 0, 0, row.stopValue, Constant(row.condition)));
    ASSERT_TRUE(b);
    EXPECT_EQ(1, b->Update(nullptr, 0));
    EXPECT_EQ(row.flowing, b->m_bFlowing) << row.condition << " " << row.stopValue;
    EXPECT_EQ(row.phase, b->m_nPhase) << row.condition << " " << row.stopValue;
  }
  // The three bytes are no usable condition. The update answers 0 and the phase must not move.
  auto broken = Load(FlowRecord({{0, 0}, {100, 0}}, 10, 20, 5, 0, 0, 0, CByteArray(3)));
  ASSERT_TRUE(broken);
  EXPECT_EQ(0, broken->Update(nullptr, 0));
  EXPECT_EQ(0, broken->m_nPhase);
}

TEST_F(FlowTest, SaveAndRestoreSizeCarryThePoints) {
  auto b = Load(FlowRecord({{0, 0}, {100, 0}, {100, 50}}, 10, 20, 5, 0, 0, 0));
  ASSERT_TRUE(b);
  CByteStream out(1);
  b->SaveSize(out);
  out.Finish();
  ASSERT_NE(nullptr, out.GetDataOrNull());
  // Four values of 4 bytes and three points of 8 bytes, 40 bytes in all.
  EXPECT_EQ(4 * 4 + 3 * 8, out.GetDataOrNull()->GetSize());
  // Overwritten with other points, so that the comparison below can succeed only if RestoreSize
  // really brings the saved ones back.
  b->m_arrPoints = {{1, 1}, {2, 2}, {3, 3}};
  // Turns the same stream from writing to reading. Finish has to come before this, once the last
  // value is written.
  out.SetMode(0);
  b->RestoreSize(out);
  EXPECT_TRUE(Same(Points{{0, 0}, {100, 0}, {100, 50}}, b->m_arrPoints));
}

TEST_F(FlowTest, ScalingMapsThePointsAndTheRectangleIsTheBandsBox) {
  auto b = Load(FlowRecord({{0, 0}, {5000, 0}, {5000, 10000}}, 10, 20, 5, 0, 0, 0));
  ASSERT_TRUE(b);
  // The points are parts of 10000 of the target rectangle: 5000 gives 10 + 200 * 5000 / 10000 =
  // 110 across, and 10000 gives 20 + 100 = 120 down.
  b->ScaleTo(CRect(10, 20, 210, 120));
  EXPECT_TRUE(Same(Points{{10, 20}, {110, 20}, {110, 120}}, b->m_arrPoints));
  EXPECT_TRUE(RectIs(b->m_rcPos, CRect(10, 20, 110, 120)));
  CRgn rgn;
  b->GetRegion(&rgn);
  // The x works out to -2, which is 10 less the margin of 12, so the region has the same margin as
  // the rectangle.
  EXPECT_TRUE(rgn.PtInRegion(-1 + 10 - 11, 20));
  EXPECT_TRUE(rgn.PtInRegion(120, 125));
  // This point lies inside the surrounding rectangle but away from both runs. The region follows
  // the pipe and does not fill the elbow.
  EXPECT_FALSE(rgn.PtInRegion(20, 100));
  b->ScaleFrom(CRect(10, 20, 210, 120));
  EXPECT_TRUE(Same(Points{{0, 0}, {5000, 0}, {5000, 10000}}, b->m_arrPoints));
}

TEST_F(FlowTest, PixelsOfBandAndDashesWithTheInsetLimited) {
  // Inset 8 on a 10 wide pipe is used as 5 for the dashes' distance.
  auto b = Load(FlowRecord({{0, 20}, {60, 20}}, 10, 10, 10, 2, 0, 0));
  ASSERT_TRUE(b);
  CSurface surface(80, 50, 0x00FF00FF);
  CDC dc(&surface);
  b->Draw(&dc, nullptr);
  EXPECT_EQ(0x00FF00u, dc.GetPixel(1, 21));  // the band's brush
  EXPECT_EQ(0x00FF00u, dc.GetPixel(10, 29));
  EXPECT_EQ(0x00FF00FFu, dc.GetPixel(10, 30));
  // Strip x 2..59, y 22..29; dashes of 2 (the phase), then 10 with gaps of 10.
  std::vector<int> dashColumns;
  for (int x = 0; x < 80; ++x)
    if (dc.GetPixel(x, 25) == 0x0000FF) dashColumns.push_back(x);
  std::vector<int> expected;
  // The first dash is only 2 wide because the phase starts at the inset of 2 and is used as the
  // rest of a dash already begun. A gap of 10 follows, so the next dash begins at 14.
  for (int x : {2, 3}) expected.push_back(x);
  for (int x = 14; x < 24; ++x) expected.push_back(x);
  for (int x = 34; x < 44; ++x) expected.push_back(x);
  // After the dash that ends at 44 and a gap of 10, this one would start at 54 with room for only
  // 5. It is shorter than the strip is thick, 7, so its start moves back to 59 - 7 = 52.
  for (int x = 52; x < 59; ++x) expected.push_back(x);  // the last, lengthened back to the thickness
  EXPECT_EQ(expected, dashColumns);
  EXPECT_EQ(0x0000FFu, dc.GetPixel(14, 22));
  EXPECT_EQ(0x0000FFu, dc.GetPixel(14, 28));
  EXPECT_EQ(0x00FF00u, dc.GetPixel(14, 21));

  auto wide = Load(FlowRecord({{0, 20}, {60, 20}}, 10, 10, 10, 8, 0, 0));
  ASSERT_TRUE(wide);
  surface.Resize(80, 50, 0x00FF00FF);
  wide->m_nPhase = 0;
  wide->Draw(&dc, nullptr);
  // The pipe covers y from 20 to 30. Taking 5 from each side leaves the single row 25, where the
  // full 8 would make the two edges cross.
  EXPECT_EQ(0x0000FFu, dc.GetPixel(6, 25));  // rows 25..25 only
  EXPECT_EQ(0x00FF00u, dc.GetPixel(6, 24));
  EXPECT_EQ(0x00FF00u, dc.GetPixel(6, 26));

  // Stopped without dashes-when-stopped: only the band.
  b->m_bFlowing = 0;
  surface.Resize(80, 50, 0x00FF00FF);
  b->Draw(&dc, nullptr);
  EXPECT_EQ(0, CountOf(dc, 0x0000FF, 80, 50));
}

// The band is kept from one draw to the next: a new pipe width or new points
// show on the next draw.
TEST_F(FlowTest, TheBandFollowsNewWidthAndPointsBetweenDraws) {
  auto b = Load(FlowRecord({{0, 20}, {60, 20}}, 10, 10, 10, 2, 0, 0));
  ASSERT_TRUE(b);
  CSurface surface(80, 50, 0x00FF00FF);
  CDC dc(&surface);
  b->Draw(&dc, nullptr);
  EXPECT_EQ(0x00FF00u, dc.GetPixel(1, 27));
  // The members are changed directly and no call announces it, so Draw itself has to notice that
  // the band it kept is out of date. At width 4 the pipe ends at y = 24, so row 27 must be free
  // again.
  b->m_nPipeWidth = 4;
  surface.Resize(80, 50, 0x00FF00FF);
  b->Draw(&dc, nullptr);
  EXPECT_EQ(0x00FF00u, dc.GetPixel(1, 23));
  EXPECT_EQ(0x00FF00FFu, dc.GetPixel(1, 27));
  // Moves the pipe down by 10 with the width still 4, so it now covers y from 30 to 34 and the old
  // row 23 must be empty.
  b->m_arrPoints = {{0, 30}, {60, 30}};
  surface.Resize(80, 50, 0x00FF00FF);
  b->Draw(&dc, nullptr);
  EXPECT_EQ(0x00FF00u, dc.GetPixel(1, 33));
  EXPECT_EQ(0x00FF00FFu, dc.GetPixel(1, 23));
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too.
TEST(FlowFuzz, DamagedRecordsLoadOrAreRefusedCleanly) {
  FuzzControlRecord("flow bar", FlowRecord({{0, 20}, {60, 20}, {60, 50}}, 10, 10, 10, 2, 1, 3), 0x5EED0208u);
}

}  // namespace
