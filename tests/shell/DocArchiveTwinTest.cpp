// One user window in both persistent forms, each written by hand: an object
// of every class of the factory's code table (with a name, handlers, a
// connection and reserved words; groups and cells with members) in the
// project stream's window entry and in the archive form. Each object loaded
// from the archive equals its twin loaded from the stream, field by field,
// apart from the differences the archive form has. The shapes' rows are
// here; those of the bitmap, the controls, the curves and the tables are in
// the Twin*Rows.h headers beside this file, each with its differences. The
// shapes' differences: the pipeline's rectangle (not widened) and base
// points (none), the shaded shapes' brush style (set back to 0), the elbow's
// zero-thick arms (1), and the label's text form.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/ByteStream.h"
#include "graphics/AniObj.h"
#include "graphics/DrawContainers.h"
#include "graphics/DrawFactory.h"
#include "graphics/DrawShapes.h"
#include "graphics/EventDispatch.h"
#include "os/Archive.h"
#include "shell/ShellClasses.h"
#include "shell/UserDoc.h"
#include "support/DrawArchiveBytes.h"
#include "support/WindowEntryWriter.h"
#include "DocTwin.h"
#include "TwinControlRows.h"
#include "TwinCurveRows.h"
#include "TwinTableRows.h"

namespace {

using namespace twin;

// Packs 32-bit integers one after another with no count in front, which suits the shapes whose own
// fields are a fixed run of integers.
CTestBytes Ints(std::initializer_list<std::int32_t> values) {
  CTestBytes b;
  for (std::int32_t v : values) b.I32(v);
  return b;
}

// A row gives the bytes that follow the common fields. Where the archive column is empty,
// BuildBoth uses the stream's bytes for the archive too, so a builder is given just where the two
// forms differ.
std::vector<Row> ShapeRows() {
  // The first word must agree with the number of points behind it, here three.
  CTestBytes poly;
  poly.W16(3).W16(4).W16(1).Raw(graphrec::Points({{0, 0}, {40, 0}, {20, 30}}));
  CTestBytes guan;
  guan.W16(5).W16(3).Raw(graphrec::Points({{0, 0}, {100, 0}, {100, 50}}));
  // The two forms differ in how the text's length is stored. The colour, the alignment word and
  // the 60 bytes of the font are the same in both, so a mismatch in those fields means that the
  // text was read with the wrong length.
  CTestBytes label;
  label.Str("Tank").I32(0xFF).W16(0xFFFF).Fill(0, 60);
  const Bytes labelArchive = ab::Cat({ab::ShortText("Tank"), ab::Long(0xFF), ab::Word(0xFFFF), Bytes(60, 0)});
  // The 0 in the middle is deliberate: it is the arm height, which stays 0 from the stream and
  // becomes 1 from the archive. The 6 is the arm width and comes through both unchanged.
  CTestBytes pipe3;
  pipe3.W16(1).I32(0).I32(6);
  // Two codes, 0x5000 and 0x5037, give the same class, so a row is known by its code and not by
  // its class name. The last two rows are marked as containers: they have no tail here, and
  // BuildBoth writes their members instead.
  std::vector<Row> rows = {
      {0x5000, "CDrawObj", {}, {}, {}},
      {0x5002, "CDrawLine", {}, {}, {}},
      {0x5003, "CDrawArc", Ints({1, 2, 3, 4}), {}, {}},
      {0x5004, "CDrawRect", {}, {}, {}},
      {0x5005, "CDrawRoundRect", Ints({8, 9}), {}, {}},
      {0x5006, "CDrawEllipse", {}, {}, {}},
      {0x5007, "CDrawPoly", poly, {}, {}},
      {0x5008, "CDrawLabel", label, [labelArchive](Tags&) { return labelArchive; }, {}},
      {0x500A, "CDrawParallelogram", Ints({20, 1}), {}, {}},
      {0x500B, "CDrawTrapezoid", Ints({30, 2}), {}, {}},
      {0x500C, "CDrawDiamond", {}, {}, {}},
      {0x500D, "CDrawOctagon", Ints({25}), {}, {}},
      {0x500E, "CDrawBalloon", Ints({1, 2, 3}), {}, {}},
      {0x500F, "CDrawCross", Ints({33}), {}, {}},
      {0x5010, "CDrawCube", Ints({40, 1, 0}), {}, {}},
      {0x5011, "CDrawPentagon", Ints({10, 3}), {}, {}},
      {0x5012, "CDrawHexagon", Ints({11, 0}), {}, {}},
      {0x5013, "CDrawIsoscelestriangle", Ints({12, 1}), {}, {}},
      {0x5014, "CDrawRighttrigngle", Ints({2}), {}, {}},
      {0x5015, "CDrawStar", Ints({3}), {}, {}},
      {0x5016, "CDrawSeal", {}, {}, {}},
      {0x5017, "CDrawGuan", guan, {}, {}},
      {0x5018, "CDrawHalfBox", Ints({4, 5, 1, 2}), {}, {}},
      {0x5019, "CDrawArrow1", Ints({14, 1}), {}, {}},
      {0x501A, "CDrawArrow2", Ints({15, 2}), {}, {}},
      {0x501B, "CDrawArrow3", Ints({1}), {}, {}},
      {0x501C, "CDrawPlane1", {}, {}, {}},
      {0x501D, "CDrawPlane2", {}, {}, {}},
      {0x501E, "CDrawPlane3", {}, {}, {}},
      {0x501F, "CDrawPipe1", Ints({1}), {}, {}},
      {0x5020, "CDrawPipe2", Ints({0}), {}, {}},
      {0x5021, "CDrawPipe3", pipe3, {}, {}},
      {0x5022, "CDrawPentagon3D", Ints({16, 1}), {}, {}},
      {0x5023, "CDrawBall3D", Ints({5, 6}), {}, {}},
      {0x5024, "CDrawCircle3D", Ints({300, 9}), {}, {}},
      {0x5037, "CDrawObj", {}, {}, {}},
      {0x5038, "CDrawCtrl", {}, {}, {}},
      {0x5039, "CDrawCell", {}, {}, {}, true},
      {0x503A, "CDrawUnit", {}, {}, {}, true},
  };
  return rows;
}

// The members of a container: a rectangle and an ellipse.
struct Member {
  std::uint32_t code;
  const char* cls;
  Common common;
};
// The members take the top left and the bottom right quarter of a container, in ten-thousandths of
// its size. Their rectangles have no edge position in common except the middle, so members swapped
// or scaled wrongly show up.
const Member kMembers[] = {{0x5004, "CDrawRect", {"m1", 0, 0, 5000, 5000}},
                           {0x5006, "CDrawEllipse", {"m2", 5000, 5000, 10000, 10000}}};

// Writes both forms in one pass over the rows, so object i of the stream and object i of the
// archive come from the same row and the same common values. ExpectTwins relies on that order when
// it pairs them.
void BuildBoth(const std::vector<Row>& rows, wndrec::Window& window, Bytes& archive) {
  // One Tags object serves the whole archive, members included, because class references count
  // through all of it. The calls must be made in the order of the bytes; the braced lists passed
  // to Cat ensure this, since their elements are evaluated from left to right.
  Tags tags;
  Bytes objects = ab::Count(static_cast<std::uint32_t>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // The name and the left edge change with the row, o0 at 10, o1 at 11 and so on, so an object
    // compared with a neighbour's twin does not pass as equal.
    const Common common{"o" + std::to_string(i), 10 + static_cast<std::int32_t>(i), 20, 110, 80};
    // A builder that takes the common values goes before the fixed bytes, for a stream tail that
    // depends on the object's name or position.
    CTestBytes tail = row.streamTailOf ? row.streamTailOf(common) : row.streamTail;
    Bytes archiveTail = ab::Cat({tags.Tag(row.cls), ArchiveBase(common, tags)});
    if (row.container) {
      std::vector<CTestBytes> members;
      // The archive puts the count and the members straight behind the container's base, each with
      // its own tag. The stream gets the same two members as complete object records, wrapped by
      // Children.
      archiveTail = ab::Cat({archiveTail, ab::Count(2)});
      for (const Member& m : kMembers) {
        members.push_back(graphrec::Object(m.code, StreamBase(m.common)));
        archiveTail = ab::Cat({archiveTail, tags.Tag(m.cls), ArchiveBase(m.common, tags)});
      }
      tail = graphrec::Children(members);
    } else {
      archiveTail = ab::Cat({archiveTail, row.archiveTail ? row.archiveTail(tags) : ToBytes(row.streamTail)});
    }
    window.objects.push_back(graphrec::Object(row.code, StreamBase(common), tail));
    objects = ab::Cat({objects, archiveTail});
  }
  // The order is that of the window's property list: the id, three texts, four numbers for the
  // frame, seven settings, the background and five more settings, 21 elements in all. No extension
  // is written behind it, so element 13, the sixth of the seven settings, must have bit 0x100
  // clear or the reader would look for one.
  std::vector<Bytes> props = {ab::VariantLong(static_cast<std::uint32_t>(window.id)), ab::VariantText(window.name),
                              ab::VariantText(window.description), ab::VariantText(window.caption)};
  for (std::int32_t v : {window.left, window.top, window.width, window.height})
    props.push_back(ab::VariantLong(static_cast<std::uint32_t>(v)));
  for (std::int32_t v : window.settings5to11) props.push_back(ab::VariantLong(static_cast<std::uint32_t>(v)));
  props.push_back(ab::VariantLong(window.background));
  for (std::int32_t v : window.settings12to16) props.push_back(ab::VariantLong(static_cast<std::uint32_t>(v)));
  archive = ab::Cat({ab::DocumentHead(), objects, ab::VariantArray(props)});
}

// The classes whose brush style the archive resets. A new shaded shape with that behaviour has to
// be added here, or the style check in ExpectSameOwn will compare it with the stream's value.
bool IsShaded(const CDrawObj& o) {
  return dynamic_cast<const CDrawPipe*>(&o) || dynamic_cast<const CDrawPipe3*>(&o) ||
         dynamic_cast<const CDrawBall3D*>(&o) || dynamic_cast<const CDrawCircle3D*>(&o) ||
         dynamic_cast<const CDrawPentagon3D*>(&o);
}

// The own fields by class; the archive's differences are spelt out.
void ExpectSameOwn(const CDrawObj& s, const CDrawObj& a, const std::string& what) {
  // Shaded shapes: the archive sets a stored style other than 0 back to 0.
  EXPECT_EQ(IsShaded(s) ? 0u : s.m_logBrush.lbStyle, a.m_logBrush.lbStyle) << what;
  if (const auto* g = dynamic_cast<const CDrawGuan*>(&s)) {
    const auto& ag = dynamic_cast<const CDrawGuan&>(a);
    // The stream's rectangle is one unit wider and higher than the archive's: a right edge of 111
    // there pairs with 110 here. This branch must return before the plain comparison of rectangles
    // below, which would fail.
    EXPECT_EQ(CRect(s.m_rcPos.left, s.m_rcPos.top, s.m_rcPos.right - 1, s.m_rcPos.bottom - 1), a.m_rcPos) << what;
    EXPECT_EQ(g->m_nWidth, ag.m_nWidth);
    EXPECT_EQ(g->m_nPoints, ag.m_nPoints);
    EXPECT_EQ(0, std::memcmp(g->m_pPoints.data(), ag.m_pPoints.data(), sizeof(POINT) * g->m_pPoints.size()));
    // Both sides are checked, since base points missing from the stream's object as well would
    // make the difference vanish unnoticed.
    EXPECT_TRUE(g->HasBasePoints());
    EXPECT_FALSE(ag.HasBasePoints());
    return;
  }
  EXPECT_EQ(s.m_rcPos, a.m_rcPos) << what;
  if (const auto* p = dynamic_cast<const CDrawPoly*>(&s)) {
    const auto& ap = dynamic_cast<const CDrawPoly&>(a);
    EXPECT_EQ(p->m_nPoints, ap.m_nPoints);
    EXPECT_EQ(p->m_nCapacity, ap.m_nCapacity);
    EXPECT_EQ(p->m_bClosed, ap.m_bClosed);
    // A fatal assertion leaves this function only. The caller goes on with the next object, so one
    // bad shape does not hide the results of those behind it.
    ASSERT_EQ(p->m_pBasePoints.size(), ap.m_pBasePoints.size());
    EXPECT_EQ(0, std::memcmp(p->m_pPoints.data(), ap.m_pPoints.data(), sizeof(POINT) * p->m_pPoints.size()));
    EXPECT_EQ(p->m_szBase.cx, ap.m_szBase.cx);
  } else if (const auto* l = dynamic_cast<const CDrawLabel*>(&s)) {
    const auto& al = dynamic_cast<const CDrawLabel&>(a);
    EXPECT_EQ(l->m_strText, al.m_strText);
    EXPECT_EQ(l->m_crText, al.m_crText);
    EXPECT_EQ(l->m_nAlign, al.m_nAlign);
    EXPECT_EQ(0, std::memcmp(&l->m_lfFont, &al.m_lfFont, sizeof(LOGFONT)));
  } else if (const auto* line = dynamic_cast<const CDrawLine*>(&s)) {
    const auto& aline = dynamic_cast<const CDrawLine&>(a);
    EXPECT_EQ(line->m_rcBounds, aline.m_rcBounds);
    EXPECT_EQ(line->m_bVertical, aline.m_bVertical);
  } else if (const auto* arc = dynamic_cast<const CDrawArc*>(&s)) {
    const auto& aarc = dynamic_cast<const CDrawArc&>(a);
    EXPECT_EQ(arc->m_ptEnd.x, aarc.m_ptEnd.x);
    EXPECT_EQ(arc->m_ptStart.y, aarc.m_ptStart.y);
  } else if (const auto* rr = dynamic_cast<const CDrawRoundRect*>(&s)) {
    EXPECT_EQ(rr->m_nCornerHeight, dynamic_cast<const CDrawRoundRect&>(a).m_nCornerHeight);
  } else if (const auto* hb = dynamic_cast<const CDrawHalfBox*>(&s)) {
    EXPECT_EQ(hb->m_nHalf, dynamic_cast<const CDrawHalfBox&>(a).m_nHalf);
    EXPECT_EQ(hb->m_bVerticalSplit, dynamic_cast<const CDrawHalfBox&>(a).m_bVerticalSplit);
  } else if (const auto* pd = dynamic_cast<const CDrawPercentDirShape*>(&s)) {
    EXPECT_EQ(pd->m_nPercent, dynamic_cast<const CDrawPercentDirShape&>(a).m_nPercent);
    EXPECT_EQ(pd->m_nDirection, dynamic_cast<const CDrawPercentDirShape&>(a).m_nDirection);
  } else if (const auto* pc = dynamic_cast<const CDrawPercentShape*>(&s)) {
    EXPECT_EQ(pc->m_nPercent, dynamic_cast<const CDrawPercentShape&>(a).m_nPercent);
  } else if (const auto* d = dynamic_cast<const CDrawDirShape*>(&s)) {
    EXPECT_EQ(d->m_nDirection, dynamic_cast<const CDrawDirShape&>(a).m_nDirection);
  } else if (const auto* b = dynamic_cast<const CDrawBalloon*>(&s)) {
    EXPECT_EQ(b->m_nTailPercent, dynamic_cast<const CDrawBalloon&>(a).m_nTailPercent);
    EXPECT_EQ(b->m_nTailSide, dynamic_cast<const CDrawBalloon&>(a).m_nTailSide);
  } else if (const auto* c = dynamic_cast<const CDrawCube*>(&s)) {
    EXPECT_EQ(c->m_nPercent, dynamic_cast<const CDrawCube&>(a).m_nPercent);
    EXPECT_EQ(c->m_bDepthRight, dynamic_cast<const CDrawCube&>(a).m_bDepthRight);
  } else if (const auto* pipe = dynamic_cast<const CDrawPipe*>(&s)) {
    EXPECT_EQ(pipe->m_nOrientation, dynamic_cast<const CDrawPipe&>(a).m_nOrientation);
  } else if (const auto* elbow = dynamic_cast<const CDrawPipe3*>(&s)) {
    const auto& ae = dynamic_cast<const CDrawPipe3&>(a);
    EXPECT_EQ(elbow->m_nCorner, ae.m_nCorner);
    // Pins the stored 0 first, so that the 1 expected on the next line is known to come from the
    // archive's reading and not from the row.
    EXPECT_EQ(0, elbow->m_nArmHeight);
    EXPECT_EQ(1, ae.m_nArmHeight);  // the archive's arm of thickness 0
    EXPECT_EQ(elbow->m_nArmWidth, ae.m_nArmWidth);
  } else if (const auto* ball = dynamic_cast<const CDrawBall3D*>(&s)) {
    EXPECT_EQ(ball->m_nKept2, dynamic_cast<const CDrawBall3D&>(a).m_nKept2);
  } else if (const auto* ring = dynamic_cast<const CDrawCircle3D*>(&s)) {
    EXPECT_EQ(ring->m_nRingPermille, dynamic_cast<const CDrawCircle3D&>(a).m_nRingPermille);
    EXPECT_EQ(ring->m_nKept, dynamic_cast<const CDrawCircle3D&>(a).m_nKept);
  } else if (const auto* cell = dynamic_cast<const CDrawCell*>(&s)) {
    const auto& acell = dynamic_cast<const CDrawCell&>(a);
    // The sizes must agree before the loop uses one index for both lists. Children are compared by
    // base and rectangle; their own fields are left out.
    ASSERT_EQ(cell->m_arrChildren.size(), acell.m_arrChildren.size());
    for (size_t i = 0; i < cell->m_arrChildren.size(); ++i) {
      ExpectSameBase(*cell->m_arrChildren[i], *acell.m_arrChildren[i], what + " child");
      EXPECT_EQ(cell->m_arrChildren[i]->m_rcPos, acell.m_arrChildren[i]->m_rcPos);
    }
  }
}

// Loads the window of the rows from both forms and compares every object.
void ExpectTwins(const std::vector<Row>& rows) {
  ASSERT_TRUE(RegisterRuntimeClasses());
  wndrec::Window window;
  Bytes archive;
  BuildBoth(rows, window, archive);

  CByteStream stream;
  // The stream has to be finished and its mode set before loading, whereas the archive reads
  // straight from the byte vector, which must outlive it.
  stream.WriteBytes(window.Bytes().Array());
  stream.Finish().SetMode(0);
  C0DocUser fromStream;
  // Fatal, because a window that did not load has no objects to pair; the document's own fault
  // text is put in the message.
  ASSERT_TRUE(fromStream.LoadFromStream(stream)) << fromStream.GetLoadFault();

  CArchive ar(archive.data(), archive.size());
  C0DocUser fromArchive;
  fromArchive.Serialize(ar);
  // Bytes left over would mean that some class read fewer than were written for it, even if the
  // fields compared below happen to agree.
  EXPECT_EQ(0u, ar.GetBytesLeft());

  EXPECT_EQ(fromStream.m_settings.strName, fromArchive.m_settings.strName);
  EXPECT_EQ(fromStream.m_settings.nHeight, fromArchive.m_settings.nHeight);
  EXPECT_EQ(fromStream.m_settings.crBackground, fromArchive.m_settings.crBackground);
  // A group's (a unit's) two members precede it in both; a cell keeps its own.
  const auto flattens = [](const Row& row) { return row.container && row.cls == "CDrawUnit"; };
  size_t groups = 0;
  for (const Row& row : rows) groups += flattens(row) ? 1 : 0;
  // For the shapes alone that is 39 rows and one unit, so 41 objects. Both sizes are checked
  // fatally because the loop below uses one index for the two lists and steps through the rows by
  // this count.
  ASSERT_EQ(rows.size() + 2 * groups, fromStream.m_arrDraw.size());
  ASSERT_EQ(fromStream.m_arrDraw.size(), fromArchive.m_arrDraw.size());
  size_t r = 0;  // the row of the object (members come before their group)
  size_t membersSeen = 0;
  for (size_t i = 0; i < fromStream.m_arrDraw.size(); ++i) {
    const CDrawObj& s = *fromStream.m_arrDraw[i];
    const CDrawObj& a = *fromArchive.m_arrDraw[i];
    const std::string what = std::string(s.GetRuntimeClass()->m_lpszClassName) + " #" + std::to_string(i);
    // Must hold before the fields are compared: ExpectSameOwn casts the archive's object by
    // reference to the type found for the stream's, and such a cast throws on a mismatch. The
    // runtime class is compared as well, since it is a separate record of the type.
    ASSERT_EQ(typeid(s), typeid(a)) << what;
    EXPECT_EQ(s.GetRuntimeClass(), a.GetRuntimeClass()) << what;
    // At a unit's row the first two objects are its members and the third is the unit itself. In
    // the shapes' window the unit is row 38, so objects 38 and 39 are members and object 40 is the
    // unit.
    const bool member = flattens(rows[r]) && membersSeen < 2;
    // The last argument is false just for a row's own object when the row says that its names
    // differ; members are not covered by that mark.
    ExpectSameBase(s, a, what, member || !rows[r].nameDiffers);
    if (member) {
      ++membersSeen;
      // Members were scaled from the same fractions of the same frame, so their frames are
      // compared too. The row index stays where it is, because the unit they belong to is still to
      // come.
      ExpectSameFrame(s, a, what);
      continue;
    }
    // A row with its own comparison replaces the general one completely, so it has to cover the
    // rectangle and the brush style itself where they matter.
    if (rows[r].expectSame)
      rows[r].expectSame(s, a, what);
    else
      ExpectSameOwn(s, a, what);
    ++r;
    // Set back for each row, or a second unit in the window would have its members taken for
    // objects of their own.
    membersSeen = 0;
  }
  // The lists that refer to the objects are compared by size, which shows whether both loaders
  // filed equally many objects in each.
  EXPECT_EQ(fromStream.m_arrRefresh.size(), fromArchive.m_arrRefresh.size());
  EXPECT_EQ(fromStream.m_arrInput.size(), fromArchive.m_arrInput.size());
  EXPECT_EQ(fromStream.m_arrDynamic.size(), fromArchive.m_arrDynamic.size());
}

// Running the shapes by themselves keeps a fault in them apart from one in the controls, curves or
// tables, which share an archive with them in the next test.
TEST(DocArchiveTwinTest, EveryShapeFromTheArchiveEqualsItsTwinFromTheStream) { ExpectTwins(ShapeRows()); }

// One window with an object of every class of the code table: the shapes,
// groups and cells, the bitmap, the controls, the curves and the tables.
TEST(DocArchiveTwinTest, EveryClassOfTheCodeTableFromOneArchiveEqualsItsTwinFromTheStream) {
  // The shapes stay in front, so they keep the names and positions they have in the test above,
  // and the other rows are numbered on from there.
  std::vector<Row> rows = ShapeRows();
  for (std::vector<Row> more : {ControlRows(), CurveRows(), TableRows()})
    rows.insert(rows.end(), more.begin(), more.end());
  ASSERT_TRUE(RegisterRuntimeClasses());
  // Every code the factory creates an object for has a row.
  std::set<std::uint32_t> codes;
  for (const Row& row : rows) codes.insert(row.code);
  // Walks the whole range of codes and passes over those for which the factory returns nothing.
  // The check is not fatal, so one run lists every code without a row, and a class added to the
  // factory makes this test fail until it gets one. Two rows with the same code are not noticed,
  // as a set holds each code once.
  for (std::uint32_t code = DRAW_CODE_FIRST; code <= DRAW_CODE_LAST; ++code) {
    if (CreateDrawObject(code)) {
      EXPECT_EQ(1u, codes.count(code)) << std::hex << "no row for code 0x" << code;
    }
  }
  ExpectTwins(rows);
}

}  // namespace
