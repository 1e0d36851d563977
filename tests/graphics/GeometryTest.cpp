// Design units and pixels, SetRect, the size kept across a rescaling, font
// sizes while printing, the clip test and covering by shown objects.
#include <cstdlib>
#include <limits>
#include <random>

#include "GraphTestSupport.h"
#include "common/ByteStream.h"
#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "gdi/Region.h"
#include "graphics/AniObj.h"
#include "graphics/DrawShapes.h"

namespace {

// Checks the arithmetic behind the placing of graphic objects: conversion between pixels and
// design units, where 10000 units span the reference rectangle, and the moving, resizing, clipping
// and covering that build on it. Plain shapes are set up in memory, while polygons that need base
// points are loaded from a record with a connection. ListDocument supplies the z-order and the
// view for the tests that need neighbours. The later tests push coordinates to both ends of the
// 32-bit range, where sizes and moves must clamp. The print scaling switch is global, so the test
// that sets it also clears it again.
TEST(GeometryTest, TheBaseRoundsAHalfDownAndPointsRoundItUp) {
  CDrawRect rect;
  rect.m_rcPos = CRect(5000, 5000, 10000, 10000);
  // 5000 units of 3 pixels are 1.5, which becomes 1 here and 2 for the polygon point below.
  rect.ScaleTo(CRect(0, 0, 3, 3));
  EXPECT_EQ(CRect(1, 1, 3, 3), rect.m_rcPos);

  CDrawPoly poly;
  poly.m_nPoints = 1;
  poly.m_pPoints = {{5000, 5000}};
  poly.ScaleTo(CRect(0, 0, 3, 3));
  EXPECT_EQ(POINT({2, 2}), poly.m_pPoints[0]);
  // The polygon's rectangle is taken from its scaled points, so it follows their rounding and not
  // that of the base.
  EXPECT_EQ(CRect(2, 2, 2, 2), poly.m_rcPos);
}

// The reversed reference is read as (100, 100, 300, 200), which is 200 by 100. Half of each is
// added to its left top corner, giving 200 and 150.
TEST(GeometryTest, ScaleToNormalisesTheReferenceAndOffsetsIntoIt) {
  CDrawRect rect;
  rect.m_rcPos = CRect(0, 0, 5000, 5000);
  rect.ScaleTo(CRect(300, 200, 100, 100));  // reversed reference
  EXPECT_EQ(CRect(100, 100, 200, 150), rect.m_rcPos);
  // A zero-size reference collapses the object onto its corner.
  rect.m_rcPos = CRect(10, 20, 3000, 4000);
  rect.ScaleTo(CRect(7, 9, 7, 9));
  EXPECT_EQ(CRect(7, 9, 7, 9), rect.m_rcPos);
}

// An empty reference has no extent to divide by, so every coordinate becomes -1 instead of causing
// a division by zero.
TEST(GeometryTest, ScaleFromOfAnEmptyReferenceGivesMinusOne) {
  CDrawRect rect;
  rect.m_rcPos = CRect(10, 10, 20, 20);
  rect.ScaleFrom(CRect(10, 10, 10, 10));
  EXPECT_EQ(CRect(-1, -1, -1, -1), rect.m_rcPos);
}

// The largest reference is 3000 pixels, where one design unit is 0.3 pixel. Rounding to a unit and
// then to a pixel therefore loses less than a whole pixel per step, and the result may differ by
// one at most. The fixed seed makes a failing case repeatable.
TEST(GeometryTest, ScaleFromThenScaleToStaysWithinOnePixel) {
  std::mt19937 random(26);
  for (int i = 0; i < 2000; ++i) {
    const std::int32_t rl = static_cast<std::int32_t>(random() % 2000) - 1000;
    const std::int32_t rt = static_cast<std::int32_t>(random() % 2000) - 1000;
    const CRect ref(rl, rt, rl + 1 + static_cast<std::int32_t>(random() % 3000),
                    rt + 1 + static_cast<std::int32_t>(random() % 3000));
    // Picks a coordinate from lo to lo + extent, both ends included. Left and right are drawn
    // independently, so the start rectangle may also be reversed.
    auto inside = [&](std::int32_t lo, std::int32_t extent) {
      return lo + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(extent + 1));
    };
    const CRect start(inside(ref.left, ref.Width()), inside(ref.top, ref.Height()), inside(ref.left, ref.Width()),
                      inside(ref.top, ref.Height()));
    CDrawRect rect;
    rect.m_rcPos = start;
    rect.ScaleFrom(ref);
    rect.ScaleTo(ref);
    EXPECT_LE(std::abs(rect.m_rcPos.left - start.left), 1);
    EXPECT_LE(std::abs(rect.m_rcPos.top - start.top), 1);
    EXPECT_LE(std::abs(rect.m_rcPos.right - start.right), 1);
    EXPECT_LE(std::abs(rect.m_rcPos.bottom - start.bottom), 1);

    CDrawPoly poly;
    poly.m_nPoints = 2;
    poly.m_pPoints = {{start.left, start.top}, {start.right, start.bottom}};
    poly.ScaleFrom(ref);
    poly.ScaleTo(ref);
    EXPECT_LE(std::abs(poly.m_pPoints[0].x - start.left), 1);
    EXPECT_LE(std::abs(poly.m_pPoints[1].y - start.bottom), 1);
  }
}

// Without base points SetRect leaves both the rectangle and the points alone, since it has no
// original shape to scale from. With them, the points are computed from the stored shape and size.
TEST(GeometryTest, APolygonSetsItsRectFromItsBasePointsOrIgnoresIt) {
  CDrawPoly plain;
  plain.m_nPoints = 2;
  plain.m_pPoints = {{0, 0}, {10, 10}};
  plain.m_rcPos = CRect(0, 0, 10, 10);
  const CRect target(100, 100, 120, 140);
  plain.SetRect(&target);
  EXPECT_EQ(CRect(0, 0, 10, 10), plain.m_rcPos);
  EXPECT_EQ(POINT({10, 10}), plain.m_pPoints[1]);

  // Loaded with a connection: base points relative to (10, 10), size 20 x 40.
  graphrec::Base b;
  b.Rect(10, 10, 30, 50);
  graphrec::Connection size;
  size.code = 0x3009;
  size.fields.I32(0).F32(0).I32(0).F32(1).I32(100).I32(0);
  b.connections = {size};
  CTestBytes tail;
  tail.W16(3).W16(3).W16(1).Raw(graphrec::Points({{10, 10}, {30, 50}, {20, 30}}));
  LoadResult r = LoadRecord(graphrec::Object(0x5007, b, tail));
  auto* poly = As<CDrawPoly>(r);
  ASSERT_NE(nullptr, poly) << r.fault;
  const CRect twice(0, 0, 40, 80);
  // Twice the original 20 by 40: the base point (10, 20) of the third corner becomes (20, 40), and
  // the target's corner (0, 0) is added.
  poly->SetRect(&twice);
  EXPECT_EQ(twice, poly->m_rcPos);
  EXPECT_EQ(POINT({0, 0}), poly->m_pPoints[0]);
  EXPECT_EQ(POINT({40, 80}), poly->m_pPoints[1]);
  EXPECT_EQ(POINT({20, 40}), poly->m_pPoints[2]);
}

TEST(GeometryTest, APolygonMovesItsPointsWithItsRectangle) {
  CDrawPoly poly;
  poly.m_nPoints = 2;
  poly.m_pPoints = {{1, 2}, {3, 4}};
  poly.m_rcPos = CRect(1, 2, 3, 4);
  poly.MoveBy(10, -2);
  EXPECT_EQ(CRect(11, 0, 13, 2), poly.m_rcPos);
  EXPECT_EQ(POINT({13, 2}), poly.m_pPoints[1]);
}

// Only the extent is taken from the saved values: 110 - 10 and 70 - 20 give 100 by 50, which is
// laid from the new corner (500, 600).
TEST(GeometryTest, RestoreSizeKeepsTheCornerAndTakesTheSize) {
  CDrawRect rect;
  rect.m_rcPos = CRect(10, 20, 110, 70);
  CByteStream saved(1);
  rect.SaveSize(saved);
  // Stored as left, right, top, bottom.
  saved.Finish();
  ASSERT_NE(nullptr, saved.GetDataOrNull());
  const CTestBytes expected = CTestBytes().I32(10).I32(110).I32(20).I32(70);
  EXPECT_EQ(expected.vec(), saved.GetDataOrNull()->vec());
  // The stream was written until now and must be switched to reading before RestoreSize can take
  // the values back.
  saved.SetMode(0);
  rect.m_rcPos = CRect(500, 600, 510, 605);
  rect.RestoreSize(saved);
  EXPECT_EQ(CRect(500, 600, 600, 650), rect.m_rcPos);
}

// The first size follows the height of the reference and the second its width, so a swap of the
// two would show in the numbers. With the switch off both stay as they are.
TEST(GeometryTest, FontSizesFollowTheScaleOnlyWhilePrinting) {
  const CRect ref(0, 0, 2000, 3000);
  std::int32_t size[2] = {-120, 50};
  g_bPrintScaling = 0;
  ScaleFontSize(&ref, size);
  EXPECT_EQ(-120, size[0]);
  EXPECT_EQ(50, size[1]);
  g_bPrintScaling = 1;
  ScaleFontSize(&ref, size);
  EXPECT_EQ(-36, size[0]);  // -120 * 3000 / 10000
  EXPECT_EQ(10, size[1]);   // 50 * 2000 / 10000
  UnscaleFontSize(&ref, size);
  EXPECT_EQ(-120, size[0]);
  EXPECT_EQ(50, size[1]);
  const CRect empty(0, 0, 0, 0);
  UnscaleFontSize(&empty, size);
  // As with rectangles, an empty reference gives -1 when converting back.
  EXPECT_EQ(-1, size[0]);
  g_bPrintScaling = 0;
}

// The box grows by the full pen width on every side: 10 - 3 is 7 and 20 + 3 is 23. Without a pen
// it is the bare rectangle, and the second call replaces the earlier region instead of adding to
// it.
TEST(GeometryTest, TheRegionTakesInThePen) {
  CDrawRect rect;
  rect.m_rcPos = CRect(10, 10, 20, 20);
  rect.m_bUsePen = 1;
  rect.m_logPen.lopnWidth.x = 3;
  CRgn rgn;
  rect.GetRegion(&rgn);
  RECT box;
  ASSERT_NE(0, rgn.GetRgnBox(&box));
  EXPECT_EQ(CRect(7, 7, 23, 23), CRect(box));
  rect.m_bUsePen = 0;
  rect.GetRegion(&rgn);
  rgn.GetRgnBox(&box);
  EXPECT_EQ(CRect(10, 10, 20, 20), CRect(box));
}

// Right and bottom edges are exclusive, so a rectangle ending at 50 does not touch a clip that
// begins there. A vertical line has no width and would never meet a clip, so it is widened first:
// from 49 it still ends at 50 and stays outside, from 50 it reaches into the clip.
TEST(GeometryTest, TheClipTestWidensLinesAndFlatPolygons) {
  CSurface surface(100, 100);
  CDC dc(&surface);
  CRgn clip;
  clip.CreateRectRgn(50, 0, 60, 100);
  dc.SelectObject(&clip);
  CDrawRect rect;
  // Without a device context there is no clip, so nothing counts as outside.
  EXPECT_FALSE(rect.IsOutsideClip(nullptr));
  rect.m_rcPos = CRect(10, 10, 50, 20);  // ends where the clip begins
  EXPECT_TRUE(rect.IsOutsideClip(&dc));
  CDrawLine line;
  line.m_rcPos = CRect(49, 10, 49, 20);  // vertical, one pixel left of the clip
  EXPECT_TRUE(line.IsOutsideClip(&dc));
  line.m_rcPos = CRect(50, 10, 50, 20);  // vertical, on the clip's first column
  EXPECT_FALSE(line.IsOutsideClip(&dc));
  CDrawPoly poly;
  poly.m_rcPos = CRect(50, 10, 50, 30);
  EXPECT_FALSE(poly.IsOutsideClip(&dc));
}

// ---- covering ----

TEST(GeometryTest, ShowingAFilledRectangleCoversWhatLiesWhollyInside) {
  // Add numbers the objects in the order of the calls, and that number is the z-order. The
  // covering rectangle must therefore come after the three it is tested against and before the one
  // above it.
  ListDocument doc;
  CDrawRect* inside = doc.Add<CDrawRect>(CRect(20, 20, 40, 40));
  CDrawRect* across = doc.Add<CDrawRect>(CRect(20, 20, 101, 40));
  CDrawEllipse* moving = doc.Add<CDrawEllipse>(CRect(30, 30, 50, 50));
  moving->m_arrConnections.push_back(CreateAniObj(0x3004));
  CDrawRect* cover = doc.Add<CDrawRect>(CRect(0, 0, 100, 100), 1);
  CDrawRect* above = doc.Add<CDrawRect>(CRect(10, 10, 20, 20));
  cover->m_bVisible = 0;
  cover->Show();
  EXPECT_EQ(1, cover->m_bVisible);
  EXPECT_EQ(1, inside->m_bCovered);
  EXPECT_EQ(0, across->m_bCovered);  // one pixel outside
  EXPECT_EQ(0, moving->m_bCovered);  // it moves
  EXPECT_EQ(0, above->m_bCovered);   // above in the z-order

  // Showing again changes nothing; hiding uncovers.
  inside->m_bCovered = 0;
  cover->Show();
  EXPECT_EQ(0, inside->m_bCovered);
  inside->m_bCovered = 1;
  cover->SetVisible(0);
  EXPECT_EQ(0, cover->m_bVisible);
  EXPECT_EQ(0, inside->m_bCovered);
  inside->m_bCovered = 1;
  cover->Hide();  // already hidden
  EXPECT_EQ(1, inside->m_bCovered);
}

// Differs from a plain control only in reporting itself as transparent, so the test below can tie
// the missing cover to that one answer.
class TransparentCurve : public CDrawCtrl {
public:
  bool IsTransparentCover() const override { return true; }
};

// The objects are already built when they enter the document, so index, document and rectangle are
// set by hand here instead of through Add. Index 1 places each one above the small rectangle at
// index 0.
TEST(GeometryTest, OnlyFilledCoverClassesCover) {
  struct Case {
    const char* what;
    std::unique_ptr<CDrawObj> obj;
    std::int32_t useBrush;
    BYTE covers;
  };
  std::vector<Case> cases;
  cases.push_back({"filled label", std::make_unique<CDrawLabel>(), 1, 1});
  cases.push_back({"filled control", std::make_unique<CDrawCtrl>(), 1, 1});
  cases.push_back({"unfilled rectangle", std::make_unique<CDrawRect>(), 0, 0});
  cases.push_back({"filled ellipse", std::make_unique<CDrawEllipse>(), 1, 0});
  cases.push_back({"transparent curve", std::make_unique<TransparentCurve>(), 1, 0});
  for (Case& c : cases) {
    ListDocument doc;
    CDrawRect* below = doc.Add<CDrawRect>(CRect(1, 1, 5, 5));
    c.obj->m_rcPos = CRect(0, 0, 10, 10);
    c.obj->m_bUseBrush = c.useBrush;
    c.obj->m_bVisible = 0;
    c.obj->m_pDocument = &doc;
    c.obj->m_nIndex = 1;
    // Taken before the move, which leaves c.obj empty.
    CDrawObj* obj = c.obj.get();
    doc.objects.push_back(std::move(c.obj));
    obj->Show();
    EXPECT_EQ(c.covers, below->m_bCovered) << c.what;
  }
  // Without a document or an index nothing is covered.
  ListDocument doc;
  CDrawRect* below = doc.Add<CDrawRect>(CRect(1, 1, 5, 5));
  CDrawRect loose;
  loose.m_rcPos = CRect(0, 0, 10, 10);
  loose.m_bUseBrush = 1;
  loose.m_bVisible = 0;
  loose.m_pDocument = &doc;
  // This rectangle has a document but was given no index, so it has no place in the z-order and
  // there is nothing below it to cover.
  loose.Show();
  EXPECT_EQ(0, below->m_bCovered);
}

}  // namespace

namespace {

// The result tells whether there is a document, not whether there is a view: a placed object
// returns true even with a null view. The variable starts non-null so that the null written into
// it can be seen.
TEST(GeometryTest, TheViewIsReachedThroughTheDocument) {
  CDrawRect loose;
  CDrawView* view = reinterpret_cast<CDrawView*>(&loose);  // any address: only passed along
  EXPECT_FALSE(loose.GetView(&view));
  ListDocument doc;
  CDrawRect* placed = doc.Add<CDrawRect>(CRect());
  ASSERT_TRUE(placed->GetView(&view));
  EXPECT_EQ(nullptr, view);
  doc.view = reinterpret_cast<CDrawView*>(&doc);
  ASSERT_TRUE(placed->GetView(&view));
  EXPECT_EQ(doc.view, view);
}

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The distance from kMin to kMax needs 33 bits and is held at kMax; the reverse is held at kMin.
// Each edge of a moved rectangle clamps on its own, so a rectangle pushed against the end loses
// its width.
TEST(ExtremeGeometry, RectangleSizesAndMovesClampInto32Bits) {
  EXPECT_EQ(kMax, CRect(kMin, 0, kMax, 0).Width());
  EXPECT_EQ(kMin, CRect(kMax, 0, kMin, 0).Width());
  EXPECT_EQ(kMax, CRect(0, kMin, 0, 1).Height());
  CRect rc(kMax - 1, kMin + 1, kMax, 0);
  rc.OffsetRect(5, -5);
  EXPECT_EQ(CRect(kMax, kMin, kMax, -5), rc);
  // This offset is 2147483648, one more than 32 bits can hold. Cut to 32 bits it would turn into
  // kMin and move the left edge to -1.
  rc.OffsetRect(-static_cast<std::int64_t>(kMin), 0);
  EXPECT_EQ(kMax, rc.left);
}

// Flattening turns the member's design units into pixels of its group and puts the member before
// the group in the list, so list[0] is the member.
TEST(ExtremeGeometry, AGroupAtTheLeftEndOfTheRangeFlattensItsMembers) {
  ListDocument doc;
  graphrec::Base group;
  group.Rect(kMin, 0, 100, 100);
  graphrec::Base member;
  member.Rect(0, 0, 10000, 10000);
  LoadResult r = LoadRecord(graphrec::Object(0x503A, group, graphrec::Children({graphrec::Object(0x5004, member)})), &doc);
  ASSERT_NE(nullptr, r.obj) << r.fault;
  CDrawObjArray list;
  AppendFlattened(std::move(r.obj), list);
  ASSERT_EQ(2u, list.size());
  // The group is INT_MAX wide once clamped; the member's right edge keeps
  // the 32-bit product of the design units and the width, which wraps to 0.
  EXPECT_EQ(CRect(kMin, 0, kMin, 100), list[0]->m_rcPos);
  // Scaling back from and into a reference at the other end clamps too.
  list[0]->ScaleFrom(CRect(kMax, kMax, kMin, kMin));
  // Both x values lie on the left edge of the former reference and count as 0 units; both y values
  // are so far from its top that they clamp to the full height, 10000 units. In a reference one
  // pixel wide and high this gives kMax - 1 and kMax.
  list[0]->ScaleTo(CRect(kMax - 1, kMax - 1, kMax, kMax));
  EXPECT_EQ(CRect(kMax - 1, kMax, kMax - 1, kMax), list[0]->m_rcPos);
}

// Base points are the loaded points less the corner (10, 10) of the rectangle. kMin - 10 would
// wrap to a large positive number and is held at kMin instead.
TEST(ExtremeGeometry, APolylineWithAConnectionKeepsClampedBasePoints) {
  graphrec::Base b;
  b.Rect(10, 10, 20, 20);
  graphrec::Connection move;
  move.code = 0x3004;
  move.fields.I32(0).I32(10).F32(0.0f).F32(100.0f);
  b.connections.push_back(move);
  CTestBytes tail;
  tail.W16(2).W16(2).W16(0).Raw(graphrec::Points({{kMin, 10}, {20, kMax}}));
  LoadResult r = LoadRecord(graphrec::Object(0x5007, b, tail));
  auto* poly = As<CDrawPoly>(r);
  ASSERT_NE(nullptr, poly) << r.fault;
  ASSERT_TRUE(poly->HasBasePoints());
  EXPECT_EQ(POINT({kMin, 0}), poly->m_pBasePoints[0]);
  EXPECT_EQ(POINT({10, kMax - 10}), poly->m_pBasePoints[1]);
  // Set to a rectangle at the far end: the points clamp rather than wrap.
  const CRect far(kMax - 10, kMax - 10, kMax, kMax);
  poly->SetRect(&far);
  // The target is 10 by 10 like the original, so the base x of 10 is added to kMax - 10 and lands
  // exactly on kMax; the move after that must leave it there.
  EXPECT_EQ(kMax, poly->m_pPoints[1].x);
  poly->MoveBy(kMax, kMax);
  EXPECT_EQ(POINT({kMax, kMax}), poly->m_pPoints[1]);
}

}  // namespace

// The union takes the smallest left and top and the largest right and bottom. Unlike UnionRect of
// Windows it does not ignore an empty rectangle, so the point (50, 50) still stretches the result.
// In the point test left and top belong to the rectangle, right and bottom do not.
TEST(GeometryTest, TheUnionHoldsBothRectanglesAndAPointTestExcludesTheFarEdges) {
  const CRect a(10, 20, 30, 40), b(-5, 25, 15, 60);
  const CRect u = CRect::Union(a, b);
  EXPECT_EQ(u.left, -5);
  EXPECT_EQ(u.top, 20);
  EXPECT_EQ(u.right, 30);
  EXPECT_EQ(u.bottom, 60);
  // An empty rectangle still counts with its corners, as the callers rely on.
  const CRect withEmpty = CRect::Union(a, CRect(50, 50, 50, 50));
  EXPECT_EQ(withEmpty.right, 50);
  EXPECT_EQ(withEmpty.bottom, 50);
  EXPECT_TRUE(a.PtInRect(POINT{10, 20}));
  EXPECT_FALSE(a.PtInRect(POINT{30, 20}));
  EXPECT_FALSE(a.PtInRect(POINT{10, 40}));
}
