// The factory over every type code: the class, GetKindCode and
// GetSpecialKind, or no object; control codes through the registry.
#include <cstdio>
#include <typeinfo>

#include "GraphTestSupport.h"
#include "graphics/DrawShapes.h"
#include "ui/Window.h"

namespace {

// Compares the exact dynamic type. A dynamic_cast would let a derived shape pass for CDrawObj, so
// the rows that expect the plain base would prove nothing. Each instantiation is an ordinary
// function, whose address goes into the table.
template <class T>
bool Is(const CDrawObj& obj) {
  return typeid(obj) == typeid(T);
}

// The special field counts only in rows with a class; where is is null the test goes on to the
// next row before reading it.
struct CodeCase {
  std::uint32_t code;
  bool (*is)(const CDrawObj&);  // null: no object
  std::int32_t special;
};

// The rows 0x4FFF and 0x503D, with 0 and 0xFFFFFFFF, probe outside the codes that give objects.
// The null rows for control codes hold only while nothing is registered under them, so a test that
// registers a control has to unregister it again.
const CodeCase kCodes[] = {
    {0x4FFF, nullptr, 0},
    {0x5000, Is<CDrawObj>, 0},
    {0x5001, nullptr, 0},
    {0x5002, Is<CDrawLine>, 0},
    {0x5003, Is<CDrawArc>, 0},
    {0x5004, Is<CDrawRect>, 0},
    {0x5005, Is<CDrawRoundRect>, 0},
    {0x5006, Is<CDrawEllipse>, 0},
    {0x5007, Is<CDrawPoly>, 3},
    {0x5008, Is<CDrawLabel>, 2},
    {0x5009, Is<CDrawBitmap>, 0},
    {0x500A, Is<CDrawParallelogram>, 0},
    {0x500B, Is<CDrawTrapezoid>, 0},
    {0x500C, Is<CDrawDiamond>, 0},
    {0x500D, Is<CDrawOctagon>, 0},
    {0x500E, Is<CDrawBalloon>, 0},
    {0x500F, Is<CDrawCross>, 0},
    {0x5010, Is<CDrawCube>, 0},
    {0x5011, Is<CDrawPentagon>, 0},
    {0x5012, Is<CDrawHexagon>, 0},
    {0x5013, Is<CDrawIsoscelestriangle>, 0},
    {0x5014, Is<CDrawRighttrigngle>, 0},
    {0x5015, Is<CDrawStar>, 0},
    {0x5016, Is<CDrawSeal>, 0},
    {0x5017, Is<CDrawGuan>, 0},
    {0x5018, Is<CDrawHalfBox>, 0},
    {0x5019, Is<CDrawArrow1>, 0},
    {0x501A, Is<CDrawArrow2>, 0},
    {0x501B, Is<CDrawArrow3>, 0},
    {0x501C, Is<CDrawPlane1>, 0},
    {0x501D, Is<CDrawPlane2>, 0},
    {0x501E, Is<CDrawPlane3>, 0},
    {0x501F, Is<CDrawPipe1>, 0},
    {0x5020, Is<CDrawPipe2>, 0},
    {0x5021, Is<CDrawPipe3>, 0},
    {0x5022, Is<CDrawPentagon3D>, 0},
    {0x5023, Is<CDrawBall3D>, 0},
    {0x5024, Is<CDrawCircle3D>, 0},
    // 0x5025-0x5034: controls, none registered here
    {0x5025, nullptr, 0}, {0x5026, nullptr, 0}, {0x5027, nullptr, 0}, {0x5028, nullptr, 0},
    {0x5029, nullptr, 0}, {0x502A, nullptr, 0}, {0x502B, nullptr, 0}, {0x502C, nullptr, 0},
    {0x502D, nullptr, 0}, {0x502E, nullptr, 0}, {0x502F, nullptr, 0}, {0x5030, nullptr, 0},
    {0x5031, nullptr, 0}, {0x5032, nullptr, 0}, {0x5033, nullptr, 0}, {0x5034, nullptr, 0},
    {0x5035, nullptr, 0},
    {0x5036, nullptr, 0},
    {0x5037, Is<CDrawObj>, 0},
    {0x5038, Is<CDrawCtrl>, 0},
    {0x5039, Is<CDrawCell>, 1},
    {0x503A, Is<CDrawUnit>, 0},
    {0x503B, nullptr, 0},
    {0x503C, nullptr, 0},
    {0x503D, nullptr, 0},
    {0x0000, nullptr, 0},
    {0xFFFFFFFF, nullptr, 0},
};

TEST(DrawFactoryTest, EveryTypeCodeGivesItsClassOrNothing) {
  for (const CodeCase& c : kCodes) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c.code);
    // A null answer leads to the refusal check through LoadDrawObject; an object leads to the
    // checks of class, kind code and special kind.
    std::unique_ptr<CDrawObj> obj = CreateDrawObject(c.code);
    if (!c.is) {
      EXPECT_EQ(nullptr, obj);
      // A window's load refuses the code, naming it and where it stood.
      CTestBytes bytes;
      // The leading zero takes four bytes, which puts the code at offset 4, the place the fault
      // text has to name.
      bytes.I32(0).I32(static_cast<std::int32_t>(c.code)).Raw(graphrec::Base().Bytes());
      auto stream = ReadingStream(bytes);
      std::int32_t skip = 0;
      // Takes the first four bytes from the stream before the reader exists, so the offset in the
      // message has to count from the start of the stream and not from where the reader began.
      ASSERT_TRUE(stream->ReadInt32(skip));
      CGraphReader in(*stream);
      EXPECT_EQ(nullptr, LoadDrawObject(in, nullptr));
      char expected[64];
      // The longest text, for 0xFFFFFFFF, has 48 characters and fits the buffer with its
      // terminator. The %X gives upper-case digits without padding, so code 0 reads as 0x0.
      std::snprintf(expected, sizeof expected, "unknown graphic object code 0x%X at byte 4", c.code);
      EXPECT_EQ(expected, in.Fault());
      continue;
    }
    ASSERT_NE(nullptr, obj);
    // typeid evaluates an operand of polymorphic type, so it is given a plain reference and not
    // the expression *obj.
    const auto& made = *obj;
    EXPECT_TRUE(c.is(made)) << typeid(made).name();
    // Only 0x503A answers with its own code. The other objects answer 0x5000, so GetKindCode
    // cannot be used to find the code an object was made from.
    EXPECT_EQ(c.code == 0x503A ? 0x503Au : 0x5000u, obj->GetKindCode());
    EXPECT_EQ(c.special, obj->GetSpecialKind());
  }
}

// These are the values before any load, which code that creates an object without a record relies
// on. The casts are to references, so a wrong class throws std::bad_cast and fails the test
// instead of giving a null pointer.
TEST(DrawFactoryTest, NewObjectsHaveTheirConstructedState) {
  auto obj = CreateDrawObject(0x5004);
  EXPECT_EQ(0u, obj->m_dwRights);
  EXPECT_EQ(1, obj->m_bVisible);
  EXPECT_EQ(-1, obj->m_nIndex);
  EXPECT_EQ(nullptr, obj->m_pClipRect);
  EXPECT_EQ(nullptr, obj->m_pDocument);
  EXPECT_EQ(CRect(0, 0, 0, 0), obj->m_rcPos);
  EXPECT_EQ(0u, obj->m_logBrush.lbColor);
  auto guan = CreateDrawObject(0x5017);
  EXPECT_EQ(4, dynamic_cast<CDrawGuan&>(*guan).m_nWidth);
  auto cell = CreateDrawObject(0x5039);
  EXPECT_EQ(3u, dynamic_cast<CDrawCell&>(*cell).m_crText);
  auto ctrl = CreateDrawObject(0x5038);
  EXPECT_EQ(0, dynamic_cast<CDrawCtrl&>(*ctrl).m_nCtrlFlag);
  // The pointing hand.
  EXPECT_EQ(LoadCursor(IDC_DRAWOBJ_HAND), obj->GetCursor(0, 0));
}

// Answers special kind 4, which no row of kCodes expects, so a 4 shows that the object came from
// the registered creator.
class FakeControl : public CDrawCtrl {
public:
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  std::int32_t GetSpecialKind() const override { return 4; }
};
// The first field is the name under which RuntimeClasses().Find looks the record up; the base link
// to CDrawCtrl continues the chain of classes.
const CRuntimeClass FakeControl::kClass{"CFakeFactoryControl", 0, &CDrawCtrl::kClass, CreateObjectOf<FakeControl>};
// A record under a name another class holds.
const CRuntimeClass kRectNameAgain{"CDrawRect", 0, &CDrawCtrl::kClass, CreateObjectOf<FakeControl>};

std::unique_ptr<CDrawObj> MakeFakeControl() { return std::make_unique<FakeControl>(); }
// Makes the same class as MakeFakeControl but is a different function, which lets a test offer a
// second creator for a code with the class record unchanged.
std::unique_ptr<CDrawObj> MakeOtherFakeControl() { return std::make_unique<FakeControl>(); }

// Follows one code from registration through creation to removal, with refused codes tried first
// to show that they leave the shapes alone.
TEST(DrawFactoryTest, ControlCodesComeFromTheRegistry) {
  ASSERT_TRUE(RegisterGraphicClasses());
  // Keeps the expected refusals out of the test log. Each capture has to be ended by
  // GetCapturedStderr before another one starts.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RegisterDrawControl(0x5004, MakeFakeControl, &FakeControl::kClass));  // a shape code stays a shape
  EXPECT_FALSE(RegisterDrawControl(0x5035, MakeFakeControl, &FakeControl::kClass));
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(RegisterDrawControl(0x503C, MakeFakeControl, &FakeControl::kClass));
  ASSERT_TRUE(RegisterDrawControl(0x503C, MakeFakeControl, &FakeControl::kClass));  // the same again is taken
  auto obj = CreateDrawObject(0x503C);
  ASSERT_NE(nullptr, obj);
  EXPECT_TRUE(Is<FakeControl>(*obj));
  EXPECT_EQ(4, obj->GetSpecialKind());
  // Registering the control also puts its class record into the list that is searched by name.
  EXPECT_EQ(&FakeControl::kClass, RuntimeClasses().Find("CFakeFactoryControl"));
  // The refused registration for 0x5004 must not have displaced the rectangle.
  const auto rect = CreateDrawObject(0x5004);
  ASSERT_NE(nullptr, rect);
  const auto& madeRect = *rect;
  EXPECT_EQ(typeid(CDrawRect), typeid(madeRect));
  EXPECT_EQ(nullptr, CreateDrawObject(0x503B));
  // The registry outlives the test, and kCodes expects no object for 0x503C, so the code has to be
  // freed here.
  UnregisterDrawControl(0x503C);
  EXPECT_EQ(nullptr, CreateDrawObject(0x503C));
}

// Every refusal answers false and says on standard error which class, which
// code and why; the registration held before stays.
TEST(DrawFactoryTest, RefusedRegistrationsSayWhichAndWhy) {
  // The name clash with CDrawRect below can only arise once the shapes' own records are listed.
  ASSERT_TRUE(RegisterGraphicClasses());
  // This is the registration that the 0x503B case runs into: that case offers the same record with
  // another creator.
  ASSERT_TRUE(RegisterDrawControl(0x503B, MakeFakeControl, &FakeControl::kClass));
  // The text in said is only a part of the message, found by substring. The three 0x5030 cases use
  // a code that may hold a control, so each is refused for its name, its creator or its record;
  // without a record the class is given as "(none)".
  struct Case {
    std::uint32_t code;
    DrawObjCreator creator;
    const CRuntimeClass* record;
    const char* said;
  } const cases[] = {
      {0x5004, MakeFakeControl, &FakeControl::kClass, "CFakeFactoryControl for code 0x5004 is refused: the code is not a control's"},
      {0x503D, MakeFakeControl, &FakeControl::kClass, "code 0x503D is refused: the code is not a control's"},
      {0x503B, MakeOtherFakeControl, &FakeControl::kClass, "code 0x503B is refused: the code has another class already"},
      {0x5030, MakeFakeControl, &kRectNameAgain, "CDrawRect for code 0x5030 is refused: its name is taken by another class"},
      {0x5030, nullptr, &FakeControl::kClass, "code 0x5030 is refused: no creator"},
      {0x5030, MakeFakeControl, nullptr, "(none) for code 0x5030 is refused: no class record"},
  };
  // Standard error is captured anew for each case, so the output of an earlier refusal cannot
  // satisfy a later one.
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RegisterDrawControl(c.code, c.creator, c.record)) << c.said;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find(c.said)) << said;
  }
  // None of the three refusals for 0x5030 may leave a half-made entry behind.
  EXPECT_EQ(nullptr, CreateDrawObject(0x5030));
  auto kept = CreateDrawObject(0x503B);
  ASSERT_NE(nullptr, kept);
  EXPECT_TRUE(Is<FakeControl>(*kept));
  // The clashing record must not have replaced the rectangle's own under the shared name.
  EXPECT_EQ(&CDrawRect::kClass, RuntimeClasses().Find("CDrawRect"));
  UnregisterDrawControl(0x503B);
}

// The code table gives both forms: every shape code's object answers the
// record that the class list holds under its class name.
TEST(DrawFactoryTest, EveryShapeCodeHasItsClassRecordListed) {
  ASSERT_TRUE(RegisterGraphicClasses());
  ASSERT_TRUE(RegisterGraphicClasses());  // twice changes nothing
  int shapes = 0;
  for (std::uint32_t code = DRAW_CODE_FIRST; code <= DRAW_CODE_LAST; ++code) {
    // What a control code gives depends on the registry, so these codes are left out and the count
    // below stays fixed.
    if (IsDrawControlCode(code)) continue;
    const auto obj = CreateDrawObject(code);
    if (!obj) continue;
    ++shapes;
    const CRuntimeClass* record = obj->GetRuntimeClass();
    ASSERT_NE(nullptr, record) << std::hex << code;
    // Compares the addresses of the records, so a second record with an equal name would fail.
    EXPECT_EQ(record, RuntimeClasses().Find(record->m_lpszClassName)) << record->m_lpszClassName;
    EXPECT_EQ(0, record->m_wSchema) << record->m_lpszClassName;
    EXPECT_TRUE(record->IsDerivedFrom(&CDrawObj::kClass)) << record->m_lpszClassName;
    // Creates the object the second way, through its record, and expects the same class, so that
    // loading by code and loading by name agree.
    const auto made = record->m_pfnCreateObject();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(record, made->GetRuntimeClass());
  }
  // One for 0x5000, 35 for 0x5002 to 0x5024 and four for 0x5037 to 0x503A make 40. The count also
  // keeps the loop from passing when it creates nothing; change it when a shape code is added.
  EXPECT_EQ(40, shapes);
  EXPECT_EQ(&CDrawObj::kClass, CDrawCtrl::kClass.m_pBaseClass);
  // No row of kCodes gives this class, yet it has to be found by name.
  EXPECT_NE(nullptr, RuntimeClasses().Find("CDrawOleObj"));
  EXPECT_NE(nullptr, RuntimeClasses().Find("CDrawCtrl"));
  // Class names are lookup keys, so these spellings have to stay letter for letter.
  EXPECT_STREQ("CDrawIsoscelestriangle", CDrawIsoscelestriangle::kClass.m_lpszClassName);
  EXPECT_STREQ("CDrawRighttrigngle", CDrawRighttrigngle::kClass.m_lpszClassName);
}

}  // namespace
