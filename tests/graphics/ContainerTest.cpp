// Groups and cells: their children in the stream, flattening a group into
// the window's object list, and cells keeping their children in design units.
#include <cstdio>

#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "GraphTestSupport.h"
#include "graphics/DrawShapes.h"

namespace {

using graphrec::Base;

// Builds the record of a rectangle to be nested in a container. The coordinates are design units
// of the parent, where 10000 spans its full width or height.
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
  // The position must equal the record's length, which shows that the members were read to their
  // last byte.
  EXPECT_EQ(static_cast<std::int32_t>(bytes.size()), r.position);
  ASSERT_EQ(2u, unit->m_arrChildren.size());
  // Members of a group receive the document on loading, while the children of a cell do not, as
  // the cell test below checks.
  EXPECT_EQ(&doc, unit->m_arrChildren[0]->m_pDocument);
  EXPECT_EQ(CString("b"), unit->m_arrChildren[1]->m_strName);
  // Stored in design units until the window takes them over.
  EXPECT_EQ(CRect(0, 0, 5000, 5000), unit->m_arrChildren[0]->m_rcPos);
}

TEST(ContainerTest, FlatteningPutsTheMembersBeforeTheGroup) {
  ListDocument doc;
  CDrawObjArray list;
  // One object is put in the list first, so that the group's members start at index 1 and the
  // numbering is shown to follow the list, not the group.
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
  // The pointer is taken before the move, because r.obj is null afterwards; the object itself
  // lives on in the list.
  CDrawObj* group = r.obj.get();
  AppendFlattened(std::move(r.obj), list);
  // Five entries: the earlier object, m1, m2, the nested group and, last, the outer group.
  ASSERT_EQ(5u, list.size());
  EXPECT_EQ(CString("m1"), list[1]->m_strName);
  EXPECT_EQ(CString("m2"), list[2]->m_strName);
  EXPECT_EQ(group, list[4].get());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(static_cast<std::int32_t>(i), list[i]->m_nIndex);
    EXPECT_EQ(1, list[i]->m_bVisible);
  }
  // The group is 200 wide and 100 high at (100, 100), so 5000 of 10000 units become 100 across and
  // 50 down, giving (100, 100, 200, 150).
  EXPECT_EQ(CRect(100, 100, 200, 150), list[1]->m_rcPos);
  EXPECT_EQ(CRect(200, 150, 300, 200), list[2]->m_rcPos);
  // The members now belong to the list, so the group must no longer hold them.
  EXPECT_TRUE(static_cast<CDrawUnit*>(group)->m_arrChildren.empty());
  // A group inside the group is one object; its own member stays inside.
  auto* inner2 = dynamic_cast<CDrawUnit*>(list[3].get());
  ASSERT_NE(nullptr, inner2);
  ASSERT_EQ(1u, inner2->m_arrChildren.size());
  EXPECT_EQ(CRect(0, 0, 10000, 10000), inner2->m_arrChildren[0]->m_rcPos);
  // The nested group covered all 10000 units, so it takes the outer rectangle, while its own
  // member still counts in units of the nested group.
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
  // Rectangle and points must be back in design units after each draw. If the scaled values
  // stayed, the next draw would scale them a second time.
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
  // A complete base part follows the unknown code, so the refusal comes from the code and not from
  // a stream that ends early. The valid first child does not save the container.
  badChild.I32(0x5001).Raw(Base().Bytes());
  LoadResult r = LoadRecord(graphrec::Object(0x5039, c, graphrec::Children({Member(0, 0, 1, 1, "ok"), badChild})));
  EXPECT_EQ(nullptr, r.obj);
  EXPECT_NE(std::string::npos, r.fault.find("unknown graphic object code 0x5001")) << r.fault;
  // The fault names the enclosing container too, with the byte where its record starts, here 0.
  EXPECT_NE(std::string::npos, r.fault.find("in graphic object code 0x5039 at byte 0")) << r.fault;
}

// `levels` containers of `code`, each the only member of the one before,
// around a filled rectangle. A container's members are its record's last
// bytes, so the chain is the containers' heads one after another, then the
// leaf. `countAt` receives the byte of each container's member count.
CTestBytes NestedChain(std::uint32_t code, int levels, std::vector<std::int32_t>* countAt = nullptr) {
  Base head;
  head.Rect(0, 0, 10000, 10000);
  head.rightsA = 0;
  CTestBytes chain;
  for (int i = 0; i < levels; ++i) {
    chain.Raw(graphrec::Object(code, head));
    // Taken before the count is written, so the size so far is exactly the offset of the count
    // word.
    if (countAt) countAt->push_back(static_cast<std::int32_t>(chain.size()));
    chain.I32(1);
  }
  Base leaf;
  leaf.Rect(0, 0, 10000, 10000);
  leaf.brushWord = 1;
  // A COLORREF holds red in its low byte, so this is the pure red that the drawing test reads back
  // as RGB(0xFF, 0, 0).
  leaf.brush.color = 0x0000FF;
  chain.Raw(graphrec::Object(0x5004, leaf));
  return chain;
}

TEST(ContainerNesting, ContainersUpToTheLimitLoadAndOneMoreIsRefusedWithCodeAndByte) {
  const int limit = CGraphReader::kMaxNesting;
  for (std::uint32_t code : {0x503Au, 0x5039u}) {
    SCOPED_TRACE(code);
    const CTestBytes deepest = NestedChain(code, limit);
    LoadResult ok = LoadRecord(deepest);
    ASSERT_NE(nullptr, ok.obj) << ok.fault;
    EXPECT_EQ(static_cast<std::int32_t>(deepest.size()), ok.position);

    std::vector<std::int32_t> countAt;
    LoadResult refused = LoadRecord(NestedChain(code, limit + 1, &countAt));
    EXPECT_EQ(nullptr, refused.obj);
    char expected[128];
    // The last recorded offset belongs to the innermost container, the first one beyond the limit,
    // and the refusal must point at its member count.
    std::snprintf(expected, sizeof expected, "nested deeper than %d levels: members of 0x%X at byte %d", limit,
                  static_cast<unsigned>(code), static_cast<int>(countAt.back()));
    // Requiring position 0 means the fault starts with this message; the enclosing containers must
    // not put their own text in front of it.
    EXPECT_EQ(0u, refused.fault.find(std::string("graphic objects ") + expected)) << refused.fault;
  }
}

TEST(ContainerNesting, ADeeplyNestedEntryIsRefusedWithoutExhaustingTheStack) {
  for (std::uint32_t code : {0x503Au, 0x5039u}) {
    // The nesting must be refused while descending. A loader that recursed through all 20000
    // levels before checking could run out of stack.
    LoadResult r = LoadRecord(NestedChain(code, 20000));
    EXPECT_EQ(nullptr, r.obj);
    EXPECT_NE(std::string::npos, r.fault.find("nested deeper than")) << r.fault.substr(0, 200);
  }
}

TEST(ContainerNesting, EmptyContainersOpenNoLevelAndMixedKindsShareTheCount) {
  // 64 alternating groups and cells, the innermost with an empty group: loads.
  Base head;
  head.Rect(0, 0, 10000, 10000);
  CTestBytes chain;
  for (int i = 0; i < CGraphReader::kMaxNesting; ++i) chain.Raw(graphrec::Object(i % 2 ? 0x5039 : 0x503A, head)).I32(1);
  // This group lies one level below the limit but has a count of 0, so it opens no level of its
  // own and the chain still loads.
  chain.Raw(graphrec::Object(0x503A, head)).I32(0);
  LoadResult ok = LoadRecord(chain);
  ASSERT_NE(nullptr, ok.obj) << ok.fault;
  // A group and a cell in turn still count each level: one more is refused.
  CTestBytes deeper;
  // The loop runs to the limit inclusive, which makes one container more than above, and each of
  // them has a member.
  for (int i = 0; i <= CGraphReader::kMaxNesting; ++i) deeper.Raw(graphrec::Object(i % 2 ? 0x5039 : 0x503A, head)).I32(1);
  deeper.Raw(Member(0, 0, 1, 1, "leaf"));
  EXPECT_EQ(nullptr, LoadRecord(deeper).obj);
}

TEST(ContainerNesting, WalksOverTheDeepestAcceptedCellsReachTheLeaf) {
  ListDocument doc;
  LoadResult r = LoadRecord(NestedChain(0x5039, CGraphReader::kMaxNesting), &doc);
  ASSERT_NE(nullptr, r.obj) << r.fault;
  // The cell is moved onto the small surface after loading. Each level fills its parent, so the
  // leaf covers the same rectangle and pixel (5, 5) turns red only if drawing passes through every
  // level.
  r.obj->m_rcPos = CRect(2, 2, 12, 12);
  CSurface surface(16, 16);
  CDC dc(&surface);
  r.obj->Draw(&dc, nullptr);
  EXPECT_EQ(RGB(0xFF, 0, 0), dc.GetPixel(5, 5));
  EXPECT_EQ(0, r.obj->Update(nullptr, 0));
  CDrawObjArray list;
  AppendFlattened(std::move(r.obj), list);
  // The outermost cell stays a single entry, with the whole chain still inside it.
  EXPECT_EQ(1u, list.size());
}

}  // namespace
