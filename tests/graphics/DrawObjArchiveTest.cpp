// The archive form of the graphic object base on hand-written bytes: the
// rights words, the whole pen and brush words, the connections by class, the
// flags word and the name block with its nested handler archive.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/AniObj.h"
#include "graphics/DrawFactory.h"
#include "graphics/DrawObj.h"
#include "graphics/EventDispatch.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "support/DrawArchiveBytes.h"

namespace {

using namespace archive_bytes;

// Archives name their classes in text, so the records have to be registered before a test loads
// connections or handlers.
class DrawObjArchiveTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(RegisterGraphicClasses()); }
};

// Loads a plain object's archive form (its base part) from the bytes.
std::unique_ptr<CDrawObj> LoadBase(const Bytes& bytes, size_t* left = nullptr) {
  // The archive reads from the caller's bytes, which have to live until the load is done. The
  // optional left receives the number of unread bytes, which shows whether the base part took too
  // much or too little.
  CArchive ar(bytes.data(), bytes.size());
  auto obj = std::make_unique<CDrawObj>();
  obj->Serialize(ar);
  if (left) *left = ar.GetBytesLeft();
  return obj;
}

// The high half of the first word becomes the low half of the rights, and the high half of the
// second becomes the high half: 0x00030000 and 0x00050000 give 0x00050003. The low halves are
// dropped, so two words of 0x0000FFFF give 0.
TEST_F(DrawObjArchiveTest, RightsWordsGiveTheirHighHalves) {
  struct Case {
    std::uint32_t a, b, rights;
  } const cases[] = {
      {0x00030000u, 0x00050000u, 0x00050003u},
      {0x0000FFFFu, 0x0000FFFFu, 0u},
      {0xFFFF1234u, 0x80005678u, 0x8000FFFFu},
  };
  for (const Case& c : cases) {
    DrawBaseFields f;
    f.rightsA = c.a;
    f.rightsB = c.b;
    EXPECT_EQ(c.rights, LoadBase(f.Build())->m_dwRights) << std::hex << c.a << " " << c.b;
  }
}

// Nearly every field has a value of its own, so two fields read in the wrong order show up. The
// brush word 0x0201 has both bytes set and would lose one in a byte-wide read.
TEST_F(DrawObjArchiveTest, FieldsInOrderAndThePenAndBrushWordsKeptWhole) {
  DrawBaseFields f;
  f.left = -5;
  f.top = 10;
  f.right = 300;
  f.bottom = 400;
  f.usePen = 0x0100;  // the stream form keeps only its low byte (0)
  f.penStyle = 2;
  f.penWidthX = 3;
  f.penWidthY = 4;
  f.penColor = 0x112233;
  f.useBrush = 0x0201;
  f.brushStyle = 0;
  f.brushColor = 0x445566;
  f.brushHatch = 7;
  f.listFlags = 0x0023;
  // Starts at a value other than 0, so the 0 checked below must come from the load.
  size_t left = 99;
  const auto obj = LoadBase(f.Build(), &left);
  EXPECT_EQ(0u, left);
  EXPECT_EQ(CRect(-5, 10, 300, 400), obj->m_rcPos);
  EXPECT_EQ(0x0100, obj->m_bUsePen);
  EXPECT_EQ(2u, obj->m_logPen.lopnStyle);
  EXPECT_EQ(3, obj->m_logPen.lopnWidth.x);
  EXPECT_EQ(4, obj->m_logPen.lopnWidth.y);
  EXPECT_EQ(0x112233u, obj->m_logPen.lopnColor);
  EXPECT_EQ(0x0201, obj->m_bUseBrush);
  EXPECT_EQ(0x445566u, obj->m_logBrush.lbColor);
  EXPECT_EQ(7, static_cast<std::int32_t>(obj->m_logBrush.lbHatch));
  EXPECT_EQ(0x23, obj->m_nListFlags);
  EXPECT_EQ(1, obj->m_bVisible);
  EXPECT_TRUE(obj->m_strName.IsEmpty());
  EXPECT_TRUE(obj->m_arrEvents.empty());
}

// 0xCDCD (counted as 1) and any word without bit 15 end the base part: no
// name block is read, whatever follows.
TEST_F(DrawObjArchiveTest, FlagsWithoutBit15BringNoNameBlock) {
  // 0xCDCD has bit 15 set and is the exception by value; 0x7FFF has every other bit set and still
  // brings no name block.
  for (std::uint16_t flags : {std::uint16_t{0xCDCD}, std::uint16_t{0x0001}, std::uint16_t{0x7FFF}}) {
    DrawBaseFields f;
    f.flags = flags;
    // The text after the base part takes 11 bytes, one for its length and ten for its characters.
    // Finding 11 bytes left proves that none of it was read.
    const Bytes bytes = Cat({f.Build(), ShortText("not a name")});
    size_t left = 0;
    const auto obj = LoadBase(bytes, &left);
    EXPECT_EQ(11u, left) << std::hex << flags;
    EXPECT_TRUE(obj->m_strName.IsEmpty());
  }
}

TEST_F(DrawObjArchiveTest, Bit15BringsTheNameAndTheHandlersOfTheNestedArchive) {
  EventFields first;
  // Two 32-bit words, hence the script size of 8 checked below.
  first.script = Cat({Long(0x12345678u), Long(0xFF000036u)});
  first.paramNames = {"x", "y"};
  // The ids are loaded as signed numbers, so 0xFFFFFFFF comes back as -1.
  first.paramIds = {5, 0xFFFFFFFFu};
  first.paramTypes = {1, 2};
  first.header = 9;
  first.name = "h";
  first.event = 3;
  first.title = "t";
  first.reserved = 4;
  first.comment = "c";
  first.extraCode = {1, 2, 3, 4};
  // Sets only its event, which makes it a handler with otherwise default fields directly after a
  // full one; a misread length in the first would spoil its event number.
  EventFields second;
  second.event = 5;
  // The first handler brings its class by name, the second refers back to that class by index 1.
  // Indices count within the nested archive.
  const Bytes handlers = Cat({Count(2), NewClass("CEventDispatch"), first.Build(), ClassRef(1), second.Build()});
  DrawBaseFields f;
  f.flags = 0x8000;
  f.name = "Pump1";
  f.code = NestedHandlers(handlers, 0xAABBCCDDu, 0x11223344u, {9, 9});
  size_t left = 99;
  const auto obj = LoadBase(f.Build(), &left);
  EXPECT_EQ(0u, left);
  EXPECT_EQ(CString("Pump1"), obj->m_strName);
  EXPECT_EQ(0xAABBCCDDu, obj->m_dwReserved1);
  EXPECT_EQ(0x11223344u, obj->m_dwReserved2);
  ASSERT_EQ(2u, obj->m_arrEvents.size());
  const CEventDispatch& h = *obj->m_arrEvents[0];
  EXPECT_EQ(8, h.m_script.GetSize());
  EXPECT_EQ((std::vector<CString>{"x", "y"}), h.m_arrParamNames);
  EXPECT_EQ((std::vector<std::int32_t>{5, -1}), h.m_arrParamIds);
  EXPECT_EQ((std::vector<std::int32_t>{1, 2}), h.m_arrParamTypes);
  EXPECT_EQ(9, h.m_nHeader);
  EXPECT_EQ(CString("h"), h.m_strName);
  EXPECT_EQ(3, h.m_nEvent);
  EXPECT_EQ(CString("t"), h.m_strTitle);
  EXPECT_EQ(4, h.m_nReserved);
  EXPECT_EQ(CString("c"), h.m_strComment);
  EXPECT_EQ(4, h.m_extraCode.GetSize());
  EXPECT_EQ(5, obj->m_arrEvents[1]->m_nEvent);
  // Checks only that a handler for event 3 is found: the conditional turns a hit into the object's
  // own address and a miss into null.
  EXPECT_EQ(obj.get(), FindEventHandler(obj->m_arrEvents, 3) ? obj.get() : nullptr);
}

// A name block whose code block is empty: the name, no handlers, the
// reserved words untouched.
TEST_F(DrawObjArchiveTest, EmptyCodeBlockGivesTheNameOnly) {
  DrawBaseFields f;
  // Bit 15 alone decides that a name block follows; the low bit set beside it makes no difference.
  f.flags = 0x8001;
  f.name = "N";
  size_t left = 99;
  const auto obj = LoadBase(f.Build(), &left);
  EXPECT_EQ(0u, left);
  EXPECT_EQ(CString("N"), obj->m_strName);
  EXPECT_TRUE(obj->m_arrEvents.empty());
  EXPECT_EQ(0u, obj->m_dwReserved1);
}

TEST_F(DrawObjArchiveTest, ConnectionsAreReadByClassAndReplaceTheOldOnes) {
  const Bytes code = Cat({Long(0xFF000010u), Long(0xFF000036u)});
  DrawBaseFields f;
  // Each entry is a class, the base part of a connection, then the fields of that class: one word
  // for CAniVisible, two pixel bounds and two value bounds for CAniHMove. The equal value bounds
  // of 5 load as 5 and 6, so the range does not stay empty.
  f.connections = Cat({Count(2), NewClass("CAniVisible"), ConnectionBase(code, "a>1"), Long(1), NewClass("CAniHMove"),
                       ConnectionBase({}), Long(10), Long(90), Long(0x40A00000u) /* 5.0 */,
                       Long(0x40A00000u) /* 5.0 again: the range is widened */});
  CArchive ar(f.Build().data(), f.Build().size());
  CDrawObj obj;
  // Stands in the array before the load; a size of 2 afterwards, not 3, shows that loading clears
  // it first.
  obj.m_arrConnections.push_back(std::make_unique<CAniBlink>());
  obj.Serialize(ar);
  ASSERT_EQ(2u, obj.m_arrConnections.size());
  // The pointer only borrows: the array keeps ownership, and obj has to outlive it.
  const auto* visible = dynamic_cast<const CAniVisible*>(obj.m_arrConnections[0].get());
  ASSERT_NE(nullptr, visible);
  EXPECT_EQ(1, visible->m_bInvert);
  EXPECT_EQ(8, visible->m_code.GetSize());
  const auto* move = dynamic_cast<const CAniHMove*>(obj.m_arrConnections[1].get());
  ASSERT_NE(nullptr, move);
  EXPECT_EQ(10, move->m_nPixelMin);
  EXPECT_EQ(90, move->m_nPixelMax);
  EXPECT_EQ(5.0f, move->m_fValueMin);
  EXPECT_EQ(6.0f, move->m_fValueMax);
}

// Refused: a connection array holding a handler (not a connection), an
// unknown class name and a back-reference; a cut archive ends the load.
TEST_F(DrawObjArchiveTest, BadConnectionsAndCutArchivesAreRefused) {
  DrawBaseFields good;
  good.flags = 0x8000;
  good.name = "name";
  // The complete archive, from which the two cut cases are taken. Bit 15 is set so that there is a
  // name block at the end to cut into.
  const Bytes whole = good.Build();
  struct Case {
    const char* what;
    Bytes bytes;
    int cause;
  };
  DrawBaseFields handlerAsConnection, unknown, reference;
  handlerAsConnection.connections = Cat({Count(1), NewClass("CEventDispatch"), EventFields{}.Build()});
  unknown.connections = Cat({Count(1), NewClass("CAniNoSuchThing"), ConnectionBase({})});
  // The class takes index 1 and the first connection index 2, so the word 2 asks for that same
  // connection again. The array owns its entries through unique_ptr, and a shared entry would have
  // two owners.
  reference.connections = Cat({Count(2), NewClass("CAniVisible"), ConnectionBase({}), Long(0), Word(2)});
  const Case cases[] = {
      {"handler as connection", handlerAsConnection.Build(), CArchiveException::badClass},
      {"unknown class", unknown.Build(), CArchiveException::badClass},
      {"back-reference", reference.Build(), CArchiveException::badIndex},
      {"cut in the name block", Bytes(whole.begin(), whole.end() - 3), CArchiveException::endOfFile},
      {"cut in the rectangle", Bytes(whole.begin(), whole.begin() + 12), CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    CArchive ar(c.bytes.data(), c.bytes.size());
    CDrawObj obj;
    // The failure line is reached only if the load does not throw. An exception of another type is
    // not caught here and fails the test as well.
    try {
      obj.Serialize(ar);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(c.cause, e.m_cause) << c.what;
    }
  }
}

// The handler's archive form both ways: what is stored loads back the same.
TEST_F(DrawObjArchiveTest, HandlerStoresWhatItLoads) {
  // Every list and text holds something, so a field missing from either direction changes the
  // bytes.
  EventFields f;
  f.script = {1, 2, 3, 4};
  f.paramNames = {"a"};
  f.paramIds = {7};
  f.paramTypes = {3};
  f.header = 1;
  f.name = "n";
  f.event = 6;
  f.title = "t";
  f.reserved = 2;
  f.comment = "c";
  f.extraCode = {5};
  const Bytes bytes = f.Build();
  CArchive in(bytes.data(), bytes.size());
  CEventDispatch h;
  h.Serialize(in);
  // All bytes must be used up; a field that the load overlooks would otherwise remain here.
  EXPECT_EQ(0u, in.GetBytesLeft());
  // An archive made without bytes stores, so the same Serialize now runs in the other direction.
  // Comparing the raw bytes also checks order and width, which comparing fields would not.
  CArchive out;
  h.Serialize(out);
  EXPECT_EQ(bytes, out.GetBytes());
}

}  // namespace
