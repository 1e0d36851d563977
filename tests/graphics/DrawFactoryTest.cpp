// The factory over every type code: the class, GetKindCode and
// GetSpecialKind, or no object; control codes through the registry.
#include <cstdio>
#include <typeinfo>

#include "GraphTestSupport.h"
#include "graphics/DrawShapes.h"
#include "ui/Window.h"

namespace {

template <class T>
bool Is(const CDrawObj& obj) {
  return typeid(obj) == typeid(T);
}

struct CodeCase {
  std::uint32_t code;
  bool (*is)(const CDrawObj&);  // null: no object
  std::int32_t special;
};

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
    std::unique_ptr<CDrawObj> obj = CreateDrawObject(c.code);
    if (!c.is) {
      EXPECT_EQ(nullptr, obj);
      // A window's load refuses the code, naming it and where it stood.
      CTestBytes bytes;
      bytes.I32(0).I32(static_cast<std::int32_t>(c.code)).Raw(graphrec::Base().Bytes());
      auto stream = ReadingStream(bytes);
      std::int32_t skip = 0;
      ASSERT_TRUE(stream->ReadInt32(skip));
      CGraphReader in(*stream);
      EXPECT_EQ(nullptr, LoadDrawObject(in, nullptr));
      char expected[64];
      std::snprintf(expected, sizeof expected, "unknown graphic object code 0x%X at byte 4", c.code);
      EXPECT_EQ(expected, in.Fault());
      continue;
    }
    ASSERT_NE(nullptr, obj);
    const auto& made = *obj;
    EXPECT_TRUE(c.is(made)) << typeid(made).name();
    EXPECT_EQ(c.code == 0x503A ? 0x503Au : 0x5000u, obj->GetKindCode());
    EXPECT_EQ(c.special, obj->GetSpecialKind());
  }
}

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

class FakeControl : public CDrawCtrl {
public:
  std::int32_t GetSpecialKind() const override { return 4; }
};

std::unique_ptr<CDrawObj> MakeFakeControl() { return std::make_unique<FakeControl>(); }

TEST(DrawFactoryTest, ControlCodesComeFromTheRegistry) {
  EXPECT_FALSE(RegisterDrawControl(0x5004, MakeFakeControl));  // a shape code stays a shape
  EXPECT_FALSE(RegisterDrawControl(0x5035, MakeFakeControl));
  ASSERT_TRUE(RegisterDrawControl(0x503C, MakeFakeControl));
  auto obj = CreateDrawObject(0x503C);
  ASSERT_NE(nullptr, obj);
  EXPECT_TRUE(Is<FakeControl>(*obj));
  EXPECT_EQ(4, obj->GetSpecialKind());
  const auto rect = CreateDrawObject(0x5004);
  ASSERT_NE(nullptr, rect);
  const auto& madeRect = *rect;
  EXPECT_EQ(typeid(CDrawRect), typeid(madeRect));
  EXPECT_EQ(nullptr, CreateDrawObject(0x503B));
  ASSERT_TRUE(RegisterDrawControl(0x503C, nullptr));
  EXPECT_EQ(nullptr, CreateDrawObject(0x503C));
}

}  // namespace
