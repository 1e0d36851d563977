// The base part of a graphic object in the project stream, byte by byte:
// rights from two words, the low bytes of the pen and brush words, the
// records, the list flags, the name, the reserved words, the handlers and
// the connections; and the refusals of a bad record.
#include <cstring>

#include "GraphTestSupport.h"
#include "graphics/AniObj.h"
#include "graphics/DrawShapes.h"
#include "graphics/EventDispatch.h"

namespace {

using graphrec::Base;

// Builds object records by hand with graphrec, runs them through LoadRecord or LoadFromStream, and
// compares the resulting object, the fault text and the stream position with what was written.
// This helper gives the filled-in record that the field test and the handler test start from; its
// values differ enough that a field read from the wrong place shows up. The remaining tests start
// from a default Base and change only what they examine. LoadRecord expects the type code in front
// of the base part, while LoadFromStream on an object begins right after it.
Base FullBase() {
  Base b;
  b.rightsA = 0x00030000;
  b.rightsB = 0x00050000;
  b.Rect(10, 20, 110, 70);
  b.penWord = 0x0101;
  b.pen = {2, 3, 7, 0x00112233};
  b.brushWord = 0x0201;
  b.brush = {1, 0x00445566, 5};
  b.listFlags = 0x0023;
  b.unusedWord = 0xBEEF;
  b.name = "pump";
  b.reserved1 = 0xA1A2A3A4;
  b.reserved2 = 0x01020304;
  return b;
}

// The size is asserted before loading so that a change in the record writer is noticed apart from
// a change in the reader. The final position check then proves that the load consumed the whole
// record, 88 bytes, including the unused word that no field reports.
TEST(DrawObjStreamTest, ReadsEveryBaseFieldWhereItLies) {
  const CTestBytes bytes = graphrec::Object(0x5000, FullBase());
  // type code 4, fixed fields 60, name 4 + 4, reserved words 8, counts 8.
  ASSERT_EQ(4u + 60u + 8u + 8u + 8u, bytes.size());
  LoadResult r = LoadRecord(bytes);
  ASSERT_NE(nullptr, r.obj) << r.fault;
  const CDrawObj& o = *r.obj;
  // The high word of rightsA becomes the low half and the high word of rightsB stays the high
  // half: 0x0003 and 0x0005 give 0x00050003.
  EXPECT_EQ(0x00050003u, o.m_dwRights);
  EXPECT_EQ(CRect(10, 20, 110, 70), o.m_rcPos);
  EXPECT_EQ(1, o.m_bUsePen);
  EXPECT_EQ(2u, o.m_logPen.lopnStyle);
  EXPECT_EQ(3, o.m_logPen.lopnWidth.x);
  EXPECT_EQ(7, o.m_logPen.lopnWidth.y);
  EXPECT_EQ(0x00112233u, o.m_logPen.lopnColor);
  EXPECT_EQ(1, o.m_bUseBrush);
  EXPECT_EQ(1u, o.m_logBrush.lbStyle);
  EXPECT_EQ(0x00445566u, o.m_logBrush.lbColor);
  EXPECT_EQ(5, o.m_logBrush.lbHatch);
  EXPECT_EQ(0x23, o.m_nListFlags);
  EXPECT_EQ(CString("pump"), o.m_strName);
  EXPECT_EQ(0xA1A2A3A4u, o.m_dwReserved1);
  EXPECT_EQ(0x01020304u, o.m_dwReserved2);
  EXPECT_TRUE(o.m_arrEvents.empty());
  EXPECT_TRUE(o.m_arrConnections.empty());
  EXPECT_EQ(static_cast<std::int32_t>(bytes.size()), r.position);
}

// The low words of both rights values are dropped, so 0x0000FFFF twice gives 0. Only the low byte
// of the pen and brush words counts, and it is kept as it stands rather than reduced to 0 or 1:
// 0x01FF gives 0xFF, and 0xFF00 gives 0.
TEST(DrawObjStreamTest, RightsAndFlagWordsTakeOnlyTheirParts) {
  struct Case {
    std::uint32_t a, b, rights;
    std::uint16_t pen, brush;
    std::int32_t usePen, useBrush;
  };
  const Case cases[] = {
      {0x00030000, 0x00050000, 0x00050003, 0x0001, 0x0000, 1, 0},
      {0x0000FFFF, 0x0000FFFF, 0, 0x0100, 0x0100, 0, 0},
      {0xFFFF1234, 0x8000FFFF, 0x8000FFFF, 0x01FF, 0xFF00, 0xFF, 0},
  };
  for (const Case& c : cases) {
    Base b;
    b.rightsA = c.a;
    b.rightsB = c.b;
    b.penWord = c.pen;
    b.brushWord = c.brush;
    LoadResult r = LoadRecord(graphrec::Object(0x5004, b));
    ASSERT_NE(nullptr, r.obj) << r.fault;
    EXPECT_EQ(c.rights, r.obj->m_dwRights);
    EXPECT_EQ(c.usePen, r.obj->m_bUsePen);
    EXPECT_EQ(c.useBrush, r.obj->m_bUseBrush);
  }
}

// Two handlers that differ only in their event number show that the order is kept. The two
// connections have different codes and different field lengths, so a wrong length for the first
// would misplace the second and the end position.
TEST(DrawObjStreamTest, HandlersAndConnectionsFollowInStreamOrder) {
  Base b = FullBase();
  graphrec::Handler h;
  h.event = 3;
  h.script = {0x78, 0x56, 0x34, 0x12, 0x36, 0x00, 0x00, 0xFF};
  b.handlers.push_back(h);
  h.event = 5;
  b.handlers.push_back(h);
  graphrec::Connection vis;
  vis.code = 0x300B;
  vis.source = "x";
  vis.fields.I32(1);
  graphrec::Connection blink;
  blink.code = 0x3001;
  blink.compiled = {1, 2, 3, 4};
  blink.fields.I32(9).I32(1).I32(0x10).I32(0x20).I32(0x30);
  b.connections = {vis, blink};
  const CTestBytes bytes = graphrec::Object(0x5004, b);
  LoadResult r = LoadRecord(bytes);
  ASSERT_NE(nullptr, r.obj) << r.fault;
  ASSERT_EQ(2u, r.obj->m_arrEvents.size());
  EXPECT_EQ(3, r.obj->m_arrEvents[0]->m_nEvent);
  EXPECT_EQ(5, r.obj->m_arrEvents[1]->m_nEvent);
  ASSERT_EQ(2u, r.obj->m_arrConnections.size());
  auto* v = dynamic_cast<CAniVisible*>(r.obj->m_arrConnections[0].get());
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(1, v->m_bInvert);
  // No compiled bytes were set for this connection, so its code is empty, while the blink
  // connection below keeps its four.
  EXPECT_EQ(0, v->m_code.GetSize());
  auto* k = dynamic_cast<CAniBlink*>(r.obj->m_arrConnections[1].get());
  ASSERT_NE(nullptr, k);
  EXPECT_EQ(4, k->m_code.GetSize());
  // This is the last of the five blink fields, so a right value here means the four before it took
  // their proper lengths.
  EXPECT_EQ(0x30u, k->m_crBlinkBrush);
  EXPECT_EQ(static_cast<std::int32_t>(bytes.size()), r.position);
}

// A second load into the same object must replace the arrays and not append to them: two
// connections and one handler become one and none. The bytes hold no type code, because
// LoadFromStream is called on an object that already exists.
TEST(DrawObjStreamTest, LoadingAgainReplacesHandlersAndConnections) {
  Base b;
  graphrec::Connection vis;
  vis.fields.I32(0);
  b.connections = {vis, vis};
  b.handlers.resize(1);
  auto first = ReadingStream(graphrec::Base(b).Bytes());
  CDrawRect rect;
  CGraphReader in1(*first);
  ASSERT_TRUE(rect.LoadFromStream(in1)) << in1.Fault();
  ASSERT_EQ(2u, rect.m_arrConnections.size());
  b.connections.resize(1);
  b.handlers.clear();
  auto second = ReadingStream(b.Bytes());
  CGraphReader in2(*second);
  ASSERT_TRUE(rect.LoadFromStream(in2)) << in2.Fault();
  EXPECT_EQ(1u, rect.m_arrConnections.size());
  EXPECT_TRUE(rect.m_arrEvents.empty());
}

// Loading from a stream in writing mode succeeds without doing anything: the position stays 0 and
// the rectangle keeps the values it was built with.
TEST(DrawObjStreamTest, AStreamInWritingModeIsNotRead) {
  CByteStream s(1);
  CGraphReader in(s);
  CDrawRect rect;
  EXPECT_TRUE(rect.LoadFromStream(in));
  EXPECT_EQ(0, s.GetPosition());
  EXPECT_EQ(1, rect.m_bVisible);
  EXPECT_EQ(CRect(), rect.m_rcPos);
}

// The fault text names the code and the byte where it begins. For a bad connection it also names
// the object around it, so both parts are looked for in the same text.
TEST(DrawObjStreamTest, UnknownCodesAreRefusedWithTheirPosition) {
  LoadResult r = LoadRecord(graphrec::Object(0x5035, Base()));
  EXPECT_EQ(nullptr, r.obj);
  EXPECT_NE(std::string::npos, r.fault.find("unknown graphic object code 0x5035 at byte 0")) << r.fault;

  Base b;
  graphrec::Connection bad;
  bad.code = 0x300C;
  b.connections = {bad};
  r = LoadRecord(graphrec::Object(0x5004, b));
  EXPECT_EQ(nullptr, r.obj);
  // code 4, fixed fields 60, empty name 4, reserved words 8, the two counts 8.
  EXPECT_NE(std::string::npos, r.fault.find("unknown connection code 0x300C at byte 84")) << r.fault;
  EXPECT_NE(std::string::npos, r.fault.find("in graphic object code 0x5004 at byte 0")) << r.fault;
}

TEST(DrawObjStreamTest, CountsBeyondTheBytesLeftAreRefusedBeforeAllocating) {
  CTestBytes bytes;
  bytes.I32(0x5000).Raw(Base().Bytes());
  // Rewrite the handler count (the last two int32 are the two counts).
  std::vector<BYTE> v = bytes.vec();
  // The default record has no handlers and no connections, so its last eight bytes are the two
  // counts, with the handler count first.
  const size_t handlerCount = v.size() - 8;
  // In little-endian order these four bytes make 0x7FFFFFFF, the largest positive count. It passes
  // a test for negative values, so only a comparison with the bytes left can refuse it.
  v[handlerCount + 0] = 0xFF;
  v[handlerCount + 1] = 0xFF;
  v[handlerCount + 2] = 0xFF;
  v[handlerCount + 3] = 0x7F;
  CTestBytes patched;
  patched.Raw(v);
  LoadResult r = LoadRecord(patched);
  EXPECT_EQ(nullptr, r.obj);
  EXPECT_NE(std::string::npos, r.fault.find("more than the stream holds")) << r.fault;
}

}  // namespace
