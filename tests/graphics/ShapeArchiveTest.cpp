// The archive forms of the shapes and containers on hand-written bytes: each
// class's own fields after the base part, and the differences from the
// stream form (the shaded shapes' default colours, the pipeline kept as
// stored without base points, the elbow's arms at least 1 thick, the
// placeholder that reads nothing).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "graphics/AniObj.h"
#include "graphics/DrawContainers.h"
#include "graphics/DrawFactory.h"
#include "graphics/DrawShapes.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "support/DrawArchiveBytes.h"

namespace {

using namespace archive_bytes;

// Objects are created from the class name in the bytes, so the classes must be registered first.
// SetUp runs before every test, so registration also has to answer true when repeated in one
// process. The ASSERT keeps the test body from running if it fails.
class ShapeArchiveTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(RegisterGraphicClasses()); }
};

// One object by its class name: the tag, the base part, the own fields.
// *left is what the object left unread.
std::unique_ptr<CDrawObj> LoadObject(const Bytes& bytes, size_t* left = nullptr) {
  // *left is written after the read has succeeded; if the read throws, it keeps the caller's
  // value. Callers preset it to a number they don't expect, such as 99 where 0 is due, so a value
  // that was never written can't pass.
  CArchive ar(bytes.data(), bytes.size());
  std::unique_ptr<CDrawObj> obj = ReadObjectAs<CDrawObj>(ar);
  if (left) *left = ar.GetBytesLeft();
  return obj;
}

// The bytes begin with a new-class tag, so this form suits the first object of an archive. A later
// object of the same class is written with ClassRef and the class's index instead, as the
// container tests do.
Bytes Object(const std::string& cls, const DrawBaseFields& base, const Bytes& own) {
  return Cat({NewClass(cls), base.Build(), own});
}

// Writes x then y for each point and no count, which the caller puts in front where the class
// stores one. The casts keep the bit pattern of negative coordinates.
Bytes Points(std::initializer_list<std::pair<std::int32_t, std::int32_t>> points) {
  Bytes out;
  for (const auto& p : points)
    out = Cat({out, Long(static_cast<std::uint32_t>(p.first)), Long(static_cast<std::uint32_t>(p.second))});
  return out;
}

// The corners go in as given, without sorting, so a test can store a reversed rectangle. The other
// fields keep the defaults of DrawBaseFields.
DrawBaseFields At(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  DrawBaseFields f;
  f.left = l;
  f.top = t;
  f.right = r;
  f.bottom = b;
  return f;
}

TEST_F(ShapeArchiveTest, PipelineKeepsItsStoredRectangleAndHasNoBasePoints) {
  DrawBaseFields f = At(0, 0, 100, 20);
  // The connection is what gives the last check its meaning: a polygon with a connection does get
  // base points on loading, so a pipeline without one would prove nothing.
  f.connections = Cat({Count(1), NewClass("CAniSize"), ConnectionBase({}), Long(0), Long(0), Long(0), Long(0),
                       Long(100), Long(0)});
  size_t left = 99;
  // The own part is width 6, point count 2, then the points. Reading a further field, or one of
  // another size, would show in the count of unread bytes.
  const auto obj = LoadObject(Object("CDrawGuan", f, Cat({Word(6), Word(2), Points({{0, 10}, {100, 10}})})), &left);
  EXPECT_EQ(0u, left);
  const auto* guan = dynamic_cast<const CDrawGuan*>(obj.get());
  ASSERT_NE(nullptr, guan);
  EXPECT_EQ(CRect(0, 0, 100, 20), guan->m_rcPos);
  EXPECT_EQ(6, guan->m_nWidth);
  ASSERT_EQ(2, guan->m_nPoints);
  EXPECT_EQ(100, guan->m_pPoints[1].x);
  EXPECT_EQ(1u, guan->m_arrConnections.size());
  EXPECT_FALSE(guan->HasBasePoints());
}

// The own part is the point count 2, the capacity 3 and the closed flag, then just the two stored
// points.
TEST_F(ShapeArchiveTest, PolygonWithConnectionsGetsItsBasePoints) {
  DrawBaseFields f = At(10, 10, 10, 60);
  f.connections = Cat({Count(1), NewClass("CAniVisible"), ConnectionBase({}), Long(0)});
  const auto obj = LoadObject(Object("CDrawPoly", f, Cat({Word(2), Word(3), Word(1), Points({{10, 10}, {10, 60}})})));
  const auto* poly = dynamic_cast<const CDrawPoly*>(obj.get());
  ASSERT_NE(nullptr, poly);
  EXPECT_EQ(3, poly->m_nCapacity);
  EXPECT_EQ(1, poly->m_bClosed);
  // Capacity 3 exceeds the two points in the bytes, so the array has to be made larger than what
  // was read.
  EXPECT_GE(poly->m_pPoints.size(), 3u);
  ASSERT_TRUE(poly->HasBasePoints());
  // The rectangle (10, 10, 10, 60) has width 0, which is raised to 1 in the base size, while the
  // height is 60 - 10 = 50. A base width of 0 would be of no use as a divisor.
  EXPECT_EQ(1, poly->m_szBase.cx);
  EXPECT_EQ(50, poly->m_szBase.cy);
  // Base points are relative to the rectangle's top left corner: 60 - 10 = 50.
  EXPECT_EQ(50, poly->m_pBasePoints[1].y);
}

// The shaded shapes: a brush style of 0 gets the default colours; another
// style keeps the stored ones and becomes 0. Each class's own fields follow.
TEST_F(ShapeArchiveTest, ShadedShapesTakeTheDefaultColoursOfOldRecords) {
  struct Case {
    const char* cls;
    // These bytes must match the class's own fields exactly in number and size, since the test
    // expects nothing to be left unread.
    Bytes own;
  } const cases[] = {
      {"CDrawPipe1", Long(1)},
      {"CDrawPipe2", Long(0)},
      {"CDrawPipe3", Cat({Word(2), Long(5), Long(6)})},
      {"CDrawBall3D", Cat({Long(1), Long(2)})},
      {"CDrawCircle3D", Cat({Long(300), Long(0)})},
      {"CDrawPentagon3D", Cat({Long(20), Long(1)})},
  };
  for (const Case& c : cases) {
    // Style 0 and style 3 carry the same stored colours, so a difference in the loaded colours can
    // come from the style alone.
    for (std::uint32_t style : {0u, 3u}) {
      DrawBaseFields f;
      f.brushStyle = style;
      f.brushColor = 0x123456;
      f.penColor = 0x654321;
      size_t left = 99;
      const auto obj = LoadObject(Object(c.cls, f, c.own), &left);
      ASSERT_NE(nullptr, obj) << c.cls;
      EXPECT_STREQ(c.cls, obj->GetRuntimeClass()->m_lpszClassName);
      EXPECT_EQ(0u, left) << c.cls;
      // Checked for both styles: the stored style serves to pick the colours and isn't kept
      // afterwards.
      EXPECT_EQ(0u, obj->m_logBrush.lbStyle) << c.cls;
      EXPECT_EQ(style == 0 ? 0xF0F0F0u : 0x123456u, obj->m_logBrush.lbColor) << c.cls << " style " << style;
      EXPECT_EQ(style == 0 ? 0x606060u : 0x654321u, obj->m_logPen.lopnColor) << c.cls << " style " << style;
    }
  }
}

TEST_F(ShapeArchiveTest, ElbowArmsOfThicknessZeroBecomeOne) {
  struct Case {
    std::uint32_t height, width;
    // The two arms are raised independently: {0, 7} becomes {1, 7}, and a thickness that isn't 0
    // stays as it is.
    std::int32_t wantHeight, wantWidth;
  } const cases[] = {{0, 0, 1, 1}, {0, 7, 1, 7}, {4, 0, 4, 1}, {4, 7, 4, 7}};
  for (const Case& c : cases) {
    DrawBaseFields f;
    f.brushStyle = 1;
    const auto obj = LoadObject(Object("CDrawPipe3", f, Cat({Word(0xFFFF), Long(c.height), Long(c.width)})));
    const auto* elbow = dynamic_cast<const CDrawPipe3*>(obj.get());
    ASSERT_NE(nullptr, elbow);
    // 0xFFFF comes back as 65535 and not -1: the corner is read as an unsigned 16-bit word and
    // widened, and a value outside the known corners is kept.
    EXPECT_EQ(65535, elbow->m_nCorner);
    EXPECT_EQ(c.wantHeight, elbow->m_nArmHeight);
    EXPECT_EQ(c.wantWidth, elbow->m_nArmWidth);
  }
}

// The values within each record differ wherever several fields are checked, so two fields read in
// the wrong order would show. The casts to a reference throw std::bad_cast if the loaded object
// has another class.
TEST_F(ShapeArchiveTest, OwnFieldsInTheirOrder) {
  {
    const auto obj = LoadObject(Object("CDrawRoundRect", DrawBaseFields{}, Cat({Long(8), Long(9)})));
    const auto& r = dynamic_cast<const CDrawRoundRect&>(*obj);
    EXPECT_EQ(8, r.m_nCornerWidth);
    EXPECT_EQ(9, r.m_nCornerHeight);
  }
  {
    const auto obj = LoadObject(Object("CDrawHalfBox", DrawBaseFields{}, Cat({Long(1), Long(2), Long(3), Long(4)})));
    const auto& h = dynamic_cast<const CDrawHalfBox&>(*obj);
    EXPECT_EQ(1, h.m_nCornerWidth);
    EXPECT_EQ(2, h.m_nCornerHeight);
    EXPECT_EQ(3, h.m_bVerticalSplit);
    EXPECT_EQ(4, h.m_nHalf);
  }
  {
    // The end point is stored before the start point.
    const auto obj = LoadObject(Object("CDrawArc", DrawBaseFields{}, Points({{1, 2}, {3, 4}})));
    const auto& a = dynamic_cast<const CDrawArc&>(*obj);
    EXPECT_EQ(1, a.m_ptEnd.x);
    EXPECT_EQ(2, a.m_ptEnd.y);
    EXPECT_EQ(3, a.m_ptStart.x);
    EXPECT_EQ(4, a.m_ptStart.y);
  }
  {
    const auto obj = LoadObject(Object("CDrawBalloon", DrawBaseFields{}, Cat({Long(1), Long(2), Long(3)})));
    const auto& b = dynamic_cast<const CDrawBalloon&>(*obj);
    EXPECT_EQ(3, b.m_nTailPercent);
  }
  {
    const auto obj = LoadObject(Object("CDrawCube", DrawBaseFields{}, Cat({Long(30), Long(1), Long(0)})));
    EXPECT_EQ(30, dynamic_cast<const CDrawCube&>(*obj).m_nPercent);
  }
  {
    const auto obj = LoadObject(Object("CDrawStar", DrawBaseFields{}, Long(2)));
    EXPECT_EQ(2, dynamic_cast<const CDrawStar&>(*obj).m_nDirection);
  }
  {
    const auto obj = LoadObject(Object("CDrawCross", DrawBaseFields{}, Long(25)));
    EXPECT_EQ(25, dynamic_cast<const CDrawCross&>(*obj).m_nPercent);
  }
  {
    const auto obj = LoadObject(Object("CDrawTrapezoid", DrawBaseFields{}, Cat({Long(40), Long(3)})));
    const auto& t = dynamic_cast<const CDrawTrapezoid&>(*obj);
    EXPECT_EQ(40, t.m_nPercent);
    EXPECT_EQ(3, t.m_nDirection);
  }
  {
    // A line has no own fields, and its bounds and direction flags are worked out after the base
    // part is read. The stored rectangle runs upwards from (50, 10) to (50, 0); the bounds come
    // out sorted, and equal x values make the line vertical.
    const auto obj = LoadObject(Object("CDrawLine", At(50, 10, 50, 0), {}));
    const auto& l = dynamic_cast<const CDrawLine&>(*obj);
    EXPECT_EQ(CRect(50, 0, 50, 10), l.m_rcBounds);
    EXPECT_EQ(1, l.m_bVertical);
    EXPECT_EQ(0, l.m_bHorizontal);
  }
}

TEST_F(ShapeArchiveTest, LabelReadsAnArchiveTextAndAWordAlignment) {
  // The font is a fixed block of 60 bytes: five 4-byte values and eight single bytes make 28,
  // followed by a face name of 32.
  Bytes font(60, 0);
  // The height is the first value, low byte first: F4 FF FF FF is 0xFFFFFFF4, which is -12 as a
  // signed number.
  font[0] = 0xF4;  // height -12
  font[1] = font[2] = font[3] = 0xFF;
  // Copies four characters without a terminator; the zero-filled block supplies it.
  std::memcpy(font.data() + 28, "Song", 4);
  const auto obj = LoadObject(Object("CDrawLabel", DrawBaseFields{}, Cat({ShortText("Tank 1"), Long(0xFF), Word(0xFFFF), font})));
  const auto& label = dynamic_cast<const CDrawLabel&>(*obj);
  EXPECT_EQ(CString("Tank 1"), label.m_strText);
  EXPECT_EQ(0xFFu, label.m_crText);
  EXPECT_EQ(65535, label.m_nAlign);
  EXPECT_EQ(-12, label.m_lfFont.lfHeight);
  EXPECT_STREQ("Song", label.m_lfFont.lfFaceName);
}

// The placeholder reads nothing: not even a base part.
TEST_F(ShapeArchiveTest, OleObjectReadsNothing) {
  size_t left = 0;
  const auto obj = LoadObject(Cat({NewClass("CDrawOleObj"), Long(1), Long(2)}), &left);
  ASSERT_NE(nullptr, obj);
  // Both Longs, 4 bytes each, remain. *left was preset to 0 here, so an 8 can only have been
  // written after the read.
  EXPECT_EQ(8u, left);
  EXPECT_EQ(CRect(0, 0, 0, 0), obj->m_rcPos);
}

TEST_F(ShapeArchiveTest, ContainersReadTheirChildrenByClass) {
  // Indices: the container's class 1 and object 2, the rectangle's class 3.
  const Bytes children = Cat({Count(3), NewClass("CDrawRect"), At(0, 0, 5000, 5000).Build(), ClassRef(3),
                              At(5000, 0, 10000, 5000).Build(), NewClass("CDrawCross"), At(1, 2, 3, 4).Build(),
                              Long(33)});
  // Both containers store their children in the same form after the base part, so one child list
  // serves for both.
  for (const char* cls : {"CDrawUnit", "CDrawCell"}) {
    size_t left = 99;
    const auto obj = LoadObject(Cat({Object(cls, At(100, 100, 300, 200), {}), children}), &left);
    ASSERT_NE(nullptr, obj) << cls;
    EXPECT_EQ(0u, left) << cls;
    const CDrawObjArray& kids = std::string(cls) == "CDrawUnit" ? dynamic_cast<const CDrawUnit&>(*obj).m_arrChildren
                                                                : dynamic_cast<const CDrawCell&>(*obj).m_arrChildren;
    ASSERT_EQ(3u, kids.size()) << cls;
    // The second child came through ClassRef(3), so this also shows that the class index resolves
    // to CDrawRect. Its rectangle is kept as stored and not scaled to the container on loading.
    EXPECT_EQ(CRect(5000, 0, 10000, 5000), kids[1]->m_rcPos);
    EXPECT_EQ(33, dynamic_cast<const CDrawCross&>(*kids[2]).m_nPercent);
  }
}

// Refused: an unknown class name, a handler where a graphic object is due,
// a back-reference to an object already loaded, a schema other than 0.
TEST_F(ShapeArchiveTest, BadChildrenAreRefused) {
  // Each case breaks one thing and expects its own cause. In the back-reference case index 2 is
  // the enclosing CDrawUnit itself, and a container that owns its children can't take an object
  // that already has an owner. In the last case one child is present, and the reader runs out of
  // bytes looking for the second of 500.
  struct Case {
    const char* what;
    Bytes children;
    int cause;
  } const cases[] = {
      {"unknown class", Cat({Count(1), NewClass("CDrawNoSuchShape"), DrawBaseFields{}.Build()}), CArchiveException::badClass},
      {"handler as child", Cat({Count(1), NewClass("CEventDispatch"), EventFields{}.Build()}), CArchiveException::badClass},
      {"back-reference", Cat({Count(2), NewClass("CDrawRect"), DrawBaseFields{}.Build(), Word(2)}), CArchiveException::badIndex},
      {"schema 1", Cat({Count(1), NewClass("CDrawRect", 1), DrawBaseFields{}.Build()}), CArchiveException::badSchema},
      {"count beyond the bytes", Cat({Count(500), NewClass("CDrawRect"), DrawBaseFields{}.Build()}), CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    const Bytes bytes = Cat({Object("CDrawUnit", DrawBaseFields{}, {}), c.children});
    CArchive ar(bytes.data(), bytes.size());
    try {
      ReadObjectAs<CDrawObj>(ar);
      // Reached when the load doesn't throw; without it such a case would pass unnoticed.
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(c.cause, e.m_cause) << c.what;
    }
  }
}

// Groups inside groups nest no deeper than the archive's bound.
TEST_F(ShapeArchiveTest, DeepNestingIsRefused) {
  Bytes bytes;
  // Two levels more than the bound, so the limit is crossed whether or not the outermost object
  // counts as a level.
  const int depth = CArchive::kMaxObjectDepth + 2;
  for (int i = 0; i < depth; ++i)
    bytes = Cat({bytes, i == 0 ? NewClass("CDrawUnit") : ClassRef(1), DrawBaseFields{}.Build(), Count(1)});
  CArchive ar(bytes.data(), bytes.size());
  try {
    ReadObjectAs<CDrawObj>(ar);
    ADD_FAILURE() << "loaded";
  } catch (const CArchiveException& e) {
    // The cause matters here. The innermost unit announces a child that isn't in the bytes, so a
    // reader without the bound would also fail, but at the end of the data and with endOfFile.
    EXPECT_EQ(CArchiveException::badIndex, e.m_cause);
  }
}

}  // namespace
