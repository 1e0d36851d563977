// The shape tails after the base part, the loaders' work after reading, and
// the refusals of truncated and garbled records.
#include <cstring>
#include <random>
#include <stdexcept>

#include "GraphTestSupport.h"
#include "graphics/AniObj.h"
#include "graphics/DrawShapes.h"

namespace {

using graphrec::Base;

// Takes the base by value and returns the extended copy, so a test can build the same record with
// and without a connection. The polygon and pipeline tests use it because their base points are
// kept when a connection is present.
Base WithVisibleConnection(Base b) {
  graphrec::Connection c;
  c.code = 0x300B;
  c.fields.I32(0);
  b.connections.push_back(c);
  return b;
}

// Checks a load and returns the object as T, which may also be a shared base class. The reference
// points into r, so r must outlive it; taking r by non-const reference keeps temporaries out.
// ASSERT macros need a void function, so the checks here are non-fatal and a null or wrongly typed
// object ends the test by the throw below.
template <class T>
T& Loaded(LoadResult& r, size_t size) {
  EXPECT_NE(nullptr, r.obj) << r.fault;
  // The reader must stop exactly at the end of the record. This catches a tail read too short or
  // too long even when the checked fields happen to match.
  EXPECT_EQ(static_cast<std::int32_t>(size), r.position);
  // A null object also yields null here, so one test covers both failures.
  T* p = dynamic_cast<T*>(r.obj.get());
  if (!p) throw std::runtime_error("wrong class");
  return *p;
}

// Each block writes a tail after a default base and reads it back. Fields that sit side by side
// get different values, so two reads in the wrong order would show.
TEST(ShapeStreamTest, IntegerTailsLandInTheirFields) {
  {
    const CTestBytes b = graphrec::Object(0x5005, Base(), CTestBytes().I32(6).I32(8));
    LoadResult r = LoadRecord(b);
    auto& s = Loaded<CDrawRoundRect>(r, b.size());
    EXPECT_EQ(6, s.m_nCornerWidth);
    EXPECT_EQ(8, s.m_nCornerHeight);
  }
  {
    // The corner sizes come before the split flag and the half. The values 3 and 4 are stored as
    // read and not reduced to 0 or 1.
    const CTestBytes b = graphrec::Object(0x5018, Base(), CTestBytes().I32(1).I32(2).I32(3).I32(4));
    LoadResult r = LoadRecord(b);
    auto& s = Loaded<CDrawHalfBox>(r, b.size());
    EXPECT_EQ(1, s.m_nCornerWidth);
    EXPECT_EQ(2, s.m_nCornerHeight);
    EXPECT_EQ(3, s.m_bVerticalSplit);
    EXPECT_EQ(4, s.m_nHalf);
  }
  {
    // The end point precedes the start point in the stream.
    const CTestBytes b = graphrec::Object(0x5003, Base(), CTestBytes().I32(1).I32(2).I32(3).I32(4));
    LoadResult r = LoadRecord(b);
    auto& s = Loaded<CDrawArc>(r, b.size());
    EXPECT_EQ(POINT({1, 2}), s.m_ptEnd);
    EXPECT_EQ(POINT({3, 4}), s.m_ptStart);
  }
  // Eight codes share one tail, percent then direction, and are checked through their common base
  // class.
  for (std::uint32_t code : {0x500Au, 0x500Bu, 0x5011u, 0x5012u, 0x5013u, 0x5019u, 0x501Au, 0x5022u}) {
    const CTestBytes b = graphrec::Object(code, Base(), CTestBytes().I32(30).I32(2));
    LoadResult r = LoadRecord(b);
    auto& s = Loaded<CDrawPercentDirShape>(r, b.size());
    EXPECT_EQ(30, s.m_nPercent);
    EXPECT_EQ(2, s.m_nDirection);
  }
  // These two carry a percentage and no direction.
  for (std::uint32_t code : {0x500Du, 0x500Fu}) {
    const CTestBytes b = graphrec::Object(code, Base(), CTestBytes().I32(25));
    LoadResult r = LoadRecord(b);
    EXPECT_EQ(25, Loaded<CDrawPercentShape>(r, b.size()).m_nPercent);
  }
  // These carry a direction and no percentage.
  for (std::uint32_t code : {0x5014u, 0x5015u, 0x501Bu}) {
    const CTestBytes b = graphrec::Object(code, Base(), CTestBytes().I32(3));
    LoadResult r = LoadRecord(b);
    EXPECT_EQ(3, Loaded<CDrawDirShape>(r, b.size()).m_nDirection);
  }
  {
    const CTestBytes b = graphrec::Object(0x500E, Base(), CTestBytes().I32(1).I32(2).I32(40));
    LoadResult r = LoadRecord(b);
    auto& s = Loaded<CDrawBalloon>(r, b.size());
    EXPECT_EQ(1, s.m_nTailSide);
    EXPECT_EQ(2, s.m_nTailEnd);
    EXPECT_EQ(40, s.m_nTailPercent);
  }
  {
    // The flags differ, so swapping right and up would fail.
    const CTestBytes b = graphrec::Object(0x5010, Base(), CTestBytes().I32(20).I32(1).I32(0));
    LoadResult r = LoadRecord(b);
    auto& s = Loaded<CDrawCube>(r, b.size());
    EXPECT_EQ(20, s.m_nPercent);
    EXPECT_EQ(1, s.m_bDepthRight);
    EXPECT_EQ(0, s.m_bDepthUp);
  }
  for (std::uint32_t code : {0x501Fu, 0x5020u}) {
    const CTestBytes b = graphrec::Object(code, Base(), CTestBytes().I32(1));
    LoadResult r = LoadRecord(b);
    EXPECT_EQ(1, Loaded<CDrawPipe>(r, b.size()).m_nOrientation);
  }
  {
    // Elbow: a word, then the two thicknesses; a stored 0 stays 0.
    const CTestBytes b = graphrec::Object(0x5021, Base(), CTestBytes().W16(0xFFFF).I32(0).I32(9));
    LoadResult r = LoadRecord(b);
    auto& s = Loaded<CDrawPipe3>(r, b.size());
    EXPECT_EQ(65535, s.m_nCorner);
    EXPECT_EQ(0, s.m_nArmHeight);
    EXPECT_EQ(9, s.m_nArmWidth);
  }
  {
    // A negative value checks that the field keeps its sign.
    const CTestBytes b = graphrec::Object(0x5023, Base(), CTestBytes().I32(-5).I32(6));
    LoadResult r = LoadRecord(b);
    auto& s = Loaded<CDrawBall3D>(r, b.size());
    EXPECT_EQ(-5, s.m_nKept1);
    EXPECT_EQ(6, s.m_nKept2);
  }
  {
    const CTestBytes b = graphrec::Object(0x5024, Base(), CTestBytes().I32(300).I32(7));
    LoadResult r = LoadRecord(b);
    auto& s = Loaded<CDrawCircle3D>(r, b.size());
    EXPECT_EQ(300, s.m_nRingPermille);
    EXPECT_EQ(7, s.m_nKept);
  }
  // Codes with no tail: the record ends with the base part, so reading even one more field would
  // run past the end. No class is named here, hence the direct checks in place of Loaded.
  for (std::uint32_t code : {0x5004u, 0x5006u, 0x500Cu, 0x5016u, 0x501Cu, 0x501Du, 0x501Eu, 0x5000u}) {
    const CTestBytes b = graphrec::Object(code, Base());
    LoadResult r = LoadRecord(b);
    ASSERT_NE(nullptr, r.obj) << r.fault;
    EXPECT_EQ(static_cast<std::int32_t>(b.size()), r.position);
  }
}

// Loading must leave the brush and pen as stored; a shape that derives shades from its colours
// must not write them back into these fields.
TEST(ShapeStreamTest, ShadedShapesKeepTheirStoredColours) {
  Base b;
  b.brush = {0, 0x00123456, 0};
  b.pen.color = 0x00ABCDEF;
  const CTestBytes bytes = graphrec::Object(0x501F, b, CTestBytes().I32(0));
  LoadResult r = LoadRecord(bytes);
  ASSERT_NE(nullptr, r.obj) << r.fault;
  EXPECT_EQ(0x00123456u, r.obj->m_logBrush.lbColor);
  EXPECT_EQ(0x00ABCDEFu, r.obj->m_logPen.lopnColor);
  EXPECT_EQ(0u, r.obj->m_logBrush.lbStyle);
}

// m_rcPos keeps the stored corner order, which carries the line's direction, while m_rcBounds gets
// the sorted copy. Equal left and right set the vertical flag, equal top and bottom the horizontal
// one, and a single point sets both.
TEST(ShapeStreamTest, ALineKeepsANormalisedCopyAndItsDirection) {
  struct Case {
    CRect rc;
    CRect bounds;
    BYTE vertical, horizontal;
  };
  const Case cases[] = {
      {CRect(50, 10, 50, 90), CRect(50, 10, 50, 90), 1, 0},
      {CRect(90, 30, 10, 30), CRect(10, 30, 90, 30), 0, 1},
      {CRect(80, 70, 20, 5), CRect(20, 5, 80, 70), 0, 0},
      {CRect(4, 4, 4, 4), CRect(4, 4, 4, 4), 1, 1},
  };
  for (const Case& c : cases) {
    Base b;
    // Corners go in as given, even with right less than left. For (80, 70, 20, 5) the bounds
    // become (20, 5, 80, 70) and both flags stay 0.
    b.Rect(c.rc.left, c.rc.top, c.rc.right, c.rc.bottom);
    const CTestBytes bytes = graphrec::Object(0x5002, b);
    LoadResult r = LoadRecord(bytes);
    auto& line = Loaded<CDrawLine>(r, bytes.size());
    EXPECT_EQ(c.bounds, line.m_rcBounds);
    EXPECT_EQ(c.vertical, line.m_bVertical);
    EXPECT_EQ(c.horizontal, line.m_bHorizontal);
    EXPECT_EQ(c.rc, line.m_rcPos);
  }
}

TEST(ShapeStreamTest, APolygonReadsItsPointsAndBasePointsOnlyWithConnections) {
  Base b;
  // Zero width on purpose, for the base size check below.
  b.Rect(10, 10, 10, 60);
  CTestBytes tail;
  // The tail is point count, capacity and closed flag as words, then the points. The count decides
  // how many points follow; the capacity of 5 adds none to the stream.
  tail.W16(3).W16(5).W16(1).Raw(graphrec::Points({{10, 10}, {10, 60}, {10, 30}}));
  const CTestBytes withConn = graphrec::Object(0x5007, WithVisibleConnection(b), tail);
  LoadResult r = LoadRecord(withConn);
  auto& poly = Loaded<CDrawPoly>(r, withConn.size());
  EXPECT_EQ(3, poly.m_nPoints);
  EXPECT_EQ(5, poly.m_nCapacity);
  EXPECT_EQ(1, poly.m_bClosed);
  // Storage follows the larger capacity, while m_nPoints says how many entries are in use.
  EXPECT_GE(poly.m_pPoints.size(), 5u);
  EXPECT_EQ(POINT({10, 60}), poly.m_pPoints[1]);
  ASSERT_TRUE(poly.HasBasePoints());
  ASSERT_EQ(3u, poly.m_pBasePoints.size());
  // Base points are relative to the rectangle's top left corner: (10, 60) less (10, 10) is (0,
  // 50).
  EXPECT_EQ(POINT({0, 50}), poly.m_pBasePoints[1]);
  // The width is 10 - 10 = 0, but the base size is kept at no less than 1 here.
  EXPECT_EQ(1, poly.m_szBase.cx);
  EXPECT_EQ(50, poly.m_szBase.cy);

  // The same tail without a connection: the points load, but no base copy is made.
  const CTestBytes plain = graphrec::Object(0x5007, b, tail);
  LoadResult r2 = LoadRecord(plain);
  auto& poly2 = Loaded<CDrawPoly>(r2, plain.size());
  EXPECT_FALSE(poly2.HasBasePoints());
  EXPECT_TRUE(poly2.m_pBasePoints.empty());
}

// The stored capacity of 1 is smaller than the count of 4. The buffer has to be sized by the count
// in that case, or the last three points would be written past its end.
TEST(ShapeStreamTest, APolygonWithASmallCapacityGetsRoomForItsPoints) {
  CTestBytes tail;
  tail.W16(4).W16(1).W16(0).Raw(graphrec::Points({{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
  const CTestBytes bytes = graphrec::Object(0x5007, Base(), tail);
  LoadResult r = LoadRecord(bytes);
  auto& poly = Loaded<CDrawPoly>(r, bytes.size());
  ASSERT_GE(poly.m_pPoints.size(), 4u);
  EXPECT_EQ(POINT({4, 4}), poly.m_pPoints[3]);
}

TEST(ShapeStreamTest, APipelineWidensItsStreamRectangleAndKeepsBasePoints) {
  Base b;
  b.Rect(0, 0, 100, 20);
  CTestBytes tail;
  // A pipeline's tail is width, then count, then points, with no capacity or closed flag.
  tail.W16(6).W16(2).Raw(graphrec::Points({{0, 10}, {100, 10}}));
  const CTestBytes bytes = graphrec::Object(0x5017, WithVisibleConnection(b), tail);
  LoadResult r = LoadRecord(bytes);
  auto& guan = Loaded<CDrawGuan>(r, bytes.size());
  // Right and bottom grow by one on load, from 100 and 20 to 101 and 21.
  EXPECT_EQ(CRect(0, 0, 101, 21), guan.m_rcPos);
  EXPECT_EQ(6, guan.m_nWidth);
  EXPECT_EQ(2, guan.m_nPoints);
  ASSERT_TRUE(guan.HasBasePoints());
  EXPECT_EQ(100, guan.m_szBase.cx);  // taken before the widening
  EXPECT_EQ(20, guan.m_szBase.cy);
}

// The outline has two points per path point: first the side offset by the width, in travel order,
// then the path itself backwards. With y growing downwards, the right of rightward travel is y + 4
// and the right of downward travel is x - 4, so the corner (100, 0) gives (96, 4).
TEST(ShapeStreamTest, APipelineOutlineRunsOnTheRightOfTheTravel) {
  CDrawGuan guan;
  guan.m_nWidth = 4;
  guan.m_nPoints = 3;
  guan.m_pPoints = {{0, 0}, {100, 0}, {100, 50}};
  const std::vector<POINT> expected = {{0, 4}, {96, 4}, {96, 50}, {100, 50}, {100, 0}, {0, 0}};
  const std::vector<POINT> q = guan.GetOutline();
  ASSERT_EQ(expected.size(), q.size());
  for (size_t i = 0; i < q.size(); ++i) EXPECT_EQ(expected[i], q[i]) << "point " << i;
  CRect bounds;
  guan.GetOutlineBounds(&bounds);
  EXPECT_EQ(CRect(0, 0, 100, 50), bounds);
  // bounds still holds the previous result, so this also shows that a pipeline without points
  // overwrites it with an empty rectangle.
  guan.m_nPoints = 0;
  guan.m_pPoints.clear();
  guan.GetOutlineBounds(&bounds);
  EXPECT_EQ(CRect(), bounds);
}

TEST(ShapeStreamTest, ALabelReadsItsTextColourAlignmentAndFont) {
  LOGFONT lf{};
  lf.lfHeight = -16;
  lf.lfWeight = 700;
  lf.lfCharSet = 134;
  const char face[] = "\xCB\xCE\xCC\xE5";  // the face name as its GBK bytes
  // sizeof face includes the terminating zero, so the copied name is complete.
  std::memcpy(lf.lfFaceName, face, sizeof face);
  std::vector<BYTE> fontBytes(sizeof lf);
  // The font is stored as the raw image of the structure, so the test writes its bytes unchanged.
  std::memcpy(fontBytes.data(), &lf, sizeof lf);
  CTestBytes tail;
  // Order in the stream: text, colour, alignment as a word, font. The alignment of 0xFFFF must
  // read back as 65535 and not -1.
  tail.Str("Tank \xB1\xC3").I32(0x000000FF).W16(0xFFFF).Raw(fontBytes);
  const CTestBytes bytes = graphrec::Object(0x5008, Base(), tail);
  LoadResult r = LoadRecord(bytes);
  auto& label = Loaded<CDrawLabel>(r, bytes.size());
  EXPECT_EQ(CString("Tank \xB1\xC3"), label.m_strText);
  EXPECT_EQ(0xFFu, label.m_crText);
  EXPECT_EQ(65535, label.m_nAlign);
  EXPECT_EQ(-16, label.m_lfFont.lfHeight);
  EXPECT_EQ(700, label.m_lfFont.lfWeight);
  EXPECT_EQ(134, label.m_lfFont.lfCharSet);
  EXPECT_EQ(0, std::memcmp(face, label.m_lfFont.lfFaceName, sizeof face));
}

TEST(ShapeStreamTest, ABitmapReadsItsCountedFileForm) {
  // An empty bitmap is the count 0.
  const CTestBytes empty = graphrec::Object(0x5009, Base(), CTestBytes().I32(0));
  LoadResult r = LoadRecord(empty);
  EXPECT_TRUE(Loaded<CDrawBitmap>(r, empty.size()).m_Bitmap.IsEmpty());
  // A count beyond the stream ends the load.
  LoadResult cut = LoadRecord(graphrec::Object(0x5009, Base(), CTestBytes().I32(400).Fill(0, 10)));
  EXPECT_EQ(nullptr, cut.obj);
  EXPECT_FALSE(cut.fault.empty());
}

// A record with something of every kind in it, for the sweeps below.
CTestBytes RichRecord() {
  Base b;
  b.Rect(0, 0, 200, 100);
  b.name = "tank";
  graphrec::Handler h;
  h.event = 3;
  h.name = "press";
  h.script = {0, 0, 0, 0, 0x36, 0, 0, 0xFF};
  // Names, ids and types are parallel lists with one entry per parameter, so they need the same
  // length.
  h.paramNames = {"a", "b"};
  h.paramIds = {1, 2};
  h.paramTypes = {1, 2};
  b.handlers.push_back(h);
  graphrec::Connection pen;
  pen.code = 0x3008;
  pen.source = "level";
  pen.compiled = {0x10, 0, 0, 0xFF, 0x36, 0, 0, 0xFF};
  pen.fields.I32(2).F32(10.0f).F32(20.0f).I32(2).I32(0xFF).I32(0xFF00);
  graphrec::Connection click;
  click.code = 0x3003;
  click.fields.I32(1).Str("go").I32(1).I32(1).I32(1).I32(4).I32(0x41).I32(1);
  b.connections = {pen, click};
  CTestBytes polyTail;
  polyTail.W16(2).W16(2).W16(0).Raw(graphrec::Points({{0, 0}, {10000, 10000}}));
  const CTestBytes poly = graphrec::Object(0x5007, b, polyTail);
  CTestBytes labelTail;
  // The 60 zero bytes stand where the font structure goes.
  labelTail.Str("x").I32(1).W16(1).Fill(0, 60);
  const CTestBytes label = graphrec::Object(0x5008, Base(), labelTail);
  const CTestBytes cell = graphrec::Object(0x5039, Base(), graphrec::Children({label, poly}));
  return graphrec::Object(0x503A, b, graphrec::Children({cell, poly}));
}

TEST(ShapeStreamTest, EveryTruncationIsRefused) {
  const CTestBytes full = RichRecord();
  LoadResult whole = LoadRecord(full);
  // The complete record has to load first, and to its last byte. Otherwise the refusals below
  // could have a cause other than the cut.
  ASSERT_NE(nullptr, whole.obj) << whole.fault;
  ASSERT_EQ(static_cast<std::int32_t>(full.size()), whole.position);
  // Tries each proper prefix, from the empty stream to one byte short of the whole.
  for (size_t n = 0; n < full.size(); ++n) {
    CTestBytes cut;
    cut.Raw(std::vector<BYTE>(full.vec().begin(), full.vec().begin() + static_cast<std::ptrdiff_t>(n)));
    LoadResult r = LoadRecord(cut);
    EXPECT_EQ(nullptr, r.obj) << "cut at " << n;
    // A refusal must also give a reason, not just a null object.
    EXPECT_FALSE(r.fault.empty()) << "cut at " << n;
  }
}

TEST(ShapeStreamTest, GarbledCodesAndCountsGiveRefusalsNotCrashes) {
  const std::vector<BYTE> full = RichRecord().vec();
  // The fixed seed makes the sequence the same on each run, so a failing round can be repeated.
  std::mt19937 random(2604);
  // Extreme counts and lengths mixed with values in the range of record codes, among them the two
  // container codes used by RichRecord. The index below is taken modulo 10, so it must follow the
  // number of entries here.
  const std::uint32_t nasty[] = {0x00000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00010000u,
                                 0x5035u,     0x300Cu,     0x503Au,     0x5039u,     0x0000FFFFu};
  int refused = 0;
  for (int round = 0; round < 600; ++round) {
    // Each round starts from the intact record, so edits do not pile up.
    std::vector<BYTE> v = full;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      // Four bytes are overwritten from here, so the last start allowed is size - 4.
      const size_t at = random() % (v.size() - 3);
      const std::uint32_t word = random() % 2 ? nasty[random() % 10] : static_cast<std::uint32_t>(random());
      // Writes the word low byte first. The position need not be aligned to a field, so an edit
      // can straddle two of them.
      for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<BYTE>(word >> (8 * i));
    }
    CTestBytes bytes;
    bytes.Raw(v);
    LoadResult r = LoadRecord(bytes);
    // Both outcomes are allowed, since an edit may hit harmless data such as a coordinate. What
    // must hold is that object and fault exclude each other.
    if (!r.obj) {
      ++refused;
      EXPECT_FALSE(r.fault.empty());
    } else {
      EXPECT_TRUE(r.fault.empty());
      // Less than the full size is accepted, because a changed count can make the record end
      // early; reading beyond the end is not.
      EXPECT_LE(r.position, static_cast<std::int32_t>(v.size()));
    }
  }
  // Guards against a sweep that proves nothing because no edit ever caused a refusal.
  EXPECT_GT(refused, 0);
}

}  // namespace
