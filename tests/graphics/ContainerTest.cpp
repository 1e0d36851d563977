// Groups and cells: their children in the stream, flattening a group into
// the window's object list, and cells keeping their children in design units.
#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "GraphTestSupport.h"
#include "graphics/DrawShapes.h"

namespace {

using graphrec::Base;

CTestBytes Member(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, const std::string& name) {
  Base base;
  base.Rect(l, t, r, b);
  base.name = name;
  return graphrec::Object(0x5004, base);
}

TEST(ContainerTest, AGroupReadsItsMembersWithItsDocument) {
  ListDocument doc;
  Base g;
  g.Rect(100, 100, 300, 200);
  const CTestBytes bytes =
      graphrec::Object(0x503A, g, graphrec::Children({Member(0, 0, 5000, 5000, "a"), Member(5000, 0, 10000, 10000, "b")}));
  LoadResult r = LoadRecord(bytes, &doc);
  auto* unit = As<CDrawUnit>(r);
  ASSERT_NE(nullptr, unit) << r.fault;
  EXPECT_EQ(static_cast<std::int32_t>(bytes.size()), r.position);
  ASSERT_EQ(2u, unit->m_arrChildren.size());
  EXPECT_EQ(&doc, unit->m_arrChildren[0]->m_pDocument);
  EXPECT_EQ(CString("b"), unit->m_arrChildren[1]->m_strName);
  // Stored in design units until the window takes them over.
  EXPECT_EQ(CRect(0, 0, 5000, 5000), unit->m_arrChildren[0]->m_rcPos);
}

TEST(ContainerTest, FlatteningPutsTheMembersBeforeTheGroup) {
  ListDocument doc;
  CDrawObjArray list;
  AppendFlattened(CreateDrawObject(0x5004), list);
  Base g;
  g.Rect(100, 100, 300, 200);
  Base inner;
  inner.Rect(0, 0, 10000, 10000);
  const CTestBytes nested = graphrec::Object(0x503A, inner, graphrec::Children({Member(0, 0, 10000, 10000, "deep")}));
  LoadResult r = LoadRecord(
      graphrec::Object(0x503A, g,
                       graphrec::Children({Member(0, 0, 5000, 5000, "m1"), Member(5000, 5000, 10000, 10000, "m2"),
                                           nested})),
      &doc);
  ASSERT_NE(nullptr, r.obj) << r.fault;
  CDrawObj* group = r.obj.get();
  AppendFlattened(std::move(r.obj), list);
  ASSERT_EQ(5u, list.size());
  EXPECT_EQ(CString("m1"), list[1]->m_strName);
  EXPECT_EQ(CString("m2"), list[2]->m_strName);
  EXPECT_EQ(group, list[4].get());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(static_cast<std::int32_t>(i), list[i]->m_nIndex);
    EXPECT_EQ(1, list[i]->m_bVisible);
  }
  EXPECT_EQ(CRect(100, 100, 200, 150), list[1]->m_rcPos);
  EXPECT_EQ(CRect(200, 150, 300, 200), list[2]->m_rcPos);
  EXPECT_TRUE(static_cast<CDrawUnit*>(group)->m_arrChildren.empty());
  // A group inside the group is one object; its own member stays inside.
  auto* inner2 = dynamic_cast<CDrawUnit*>(list[3].get());
  ASSERT_NE(nullptr, inner2);
  ASSERT_EQ(1u, inner2->m_arrChildren.size());
  EXPECT_EQ(CRect(0, 0, 10000, 10000), inner2->m_arrChildren[0]->m_rcPos);
  EXPECT_EQ(CRect(100, 100, 300, 200), inner2->m_rcPos);
}

TEST(ContainerTest, ACellKeepsItsChildrenInDesignUnitsWithoutADocument) {
  ListDocument doc;
  Base c;
  c.Rect(10, 10, 110, 60);
  CTestBytes polyTail;
  polyTail.W16(2).W16(2).W16(0).Raw(graphrec::Points({{0, 0}, {10000, 5000}}));
  Base polyBase;
  polyBase.Rect(0, 0, 10000, 5000);
  const CTestBytes bytes = graphrec::Object(
      0x5039, c, graphrec::Children({Member(0, 0, 5000, 10000, "half"), graphrec::Object(0x5007, polyBase, polyTail)}));
  LoadResult r = LoadRecord(bytes, &doc);
  auto* cell = As<CDrawCell>(r);
  ASSERT_NE(nullptr, cell) << r.fault;
  EXPECT_EQ(&doc, cell->m_pDocument);
  ASSERT_EQ(2u, cell->m_arrChildren.size());
  EXPECT_EQ(nullptr, cell->m_arrChildren[0]->m_pDocument);
  EXPECT_EQ(3u, cell->m_crText);
  // Drawing into the cell scales only for the draw.
  CSurface surface(200, 100);
  CDC dc(&surface);
  cell->m_arrChildren[0]->DrawInRect(&dc, nullptr, cell->m_rcPos);
  cell->m_arrChildren[1]->DrawInRect(&dc, nullptr, cell->m_rcPos);
  EXPECT_EQ(CRect(0, 0, 5000, 10000), cell->m_arrChildren[0]->m_rcPos);
  auto* poly = dynamic_cast<CDrawPoly*>(cell->m_arrChildren[1].get());
  ASSERT_NE(nullptr, poly);
  EXPECT_EQ(POINT({10000, 5000}), poly->m_pPoints[1]);
  // Flattening leaves a cell whole.
  CDrawObjArray list;
  AppendFlattened(std::move(r.obj), list);
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(2u, static_cast<CDrawCell*>(list[0].get())->m_arrChildren.size());
}

TEST(ContainerTest, AnUnknownChildEndsTheContainersLoad) {
  Base c;
  CTestBytes badChild;
  badChild.I32(0x5001).Raw(Base().Bytes());
  LoadResult r = LoadRecord(graphrec::Object(0x5039, c, graphrec::Children({Member(0, 0, 1, 1, "ok"), badChild})));
  EXPECT_EQ(nullptr, r.obj);
  EXPECT_NE(std::string::npos, r.fault.find("unknown graphic object code 0x5001")) << r.fault;
  EXPECT_NE(std::string::npos, r.fault.find("in graphic object code 0x5039 at byte 0")) << r.fault;
}

}  // namespace
