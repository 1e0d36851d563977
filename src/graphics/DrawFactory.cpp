#include "graphics/DrawFactory.h"

#include <array>
#include <atomic>

#include "graphics/DrawContainers.h"
#include "graphics/DrawObj.h"
#include "graphics/DrawShapes.h"
#include "graphics/GraphReader.h"

namespace {

constexpr size_t kCodeCount = DRAW_CODE_LAST - DRAW_CODE_FIRST + 1;

template <class T>
std::unique_ptr<CDrawObj> Make() {
  return std::make_unique<T>();
}

// The shape classes by code offset; null for the empty codes and for the
// controls, which come from the registry.
constexpr std::array<DrawObjCreator, kCodeCount> kShapeCreators = {
    Make<CDrawObj>,                // 0x5000
    nullptr,                       // 0x5001
    Make<CDrawLine>,               // 0x5002
    Make<CDrawArc>,                // 0x5003
    Make<CDrawRect>,               // 0x5004
    Make<CDrawRoundRect>,          // 0x5005
    Make<CDrawEllipse>,            // 0x5006
    Make<CDrawPoly>,               // 0x5007
    Make<CDrawLabel>,              // 0x5008
    Make<CDrawBitmap>,             // 0x5009
    Make<CDrawParallelogram>,      // 0x500A
    Make<CDrawTrapezoid>,          // 0x500B
    Make<CDrawDiamond>,            // 0x500C
    Make<CDrawOctagon>,            // 0x500D
    Make<CDrawBalloon>,            // 0x500E
    Make<CDrawCross>,              // 0x500F
    Make<CDrawCube>,               // 0x5010
    Make<CDrawPentagon>,           // 0x5011
    Make<CDrawHexagon>,            // 0x5012
    Make<CDrawIsoscelestriangle>,  // 0x5013
    Make<CDrawRighttrigngle>,      // 0x5014
    Make<CDrawStar>,               // 0x5015
    Make<CDrawSeal>,               // 0x5016
    Make<CDrawGuan>,               // 0x5017
    Make<CDrawHalfBox>,            // 0x5018
    Make<CDrawArrow1>,             // 0x5019
    Make<CDrawArrow2>,             // 0x501A
    Make<CDrawArrow3>,             // 0x501B
    Make<CDrawPlane1>,             // 0x501C
    Make<CDrawPlane2>,             // 0x501D
    Make<CDrawPlane3>,             // 0x501E
    Make<CDrawPipe1>,              // 0x501F
    Make<CDrawPipe2>,              // 0x5020
    Make<CDrawPipe3>,              // 0x5021
    Make<CDrawPentagon3D>,         // 0x5022
    Make<CDrawBall3D>,             // 0x5023
    Make<CDrawCircle3D>,           // 0x5024
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x5025-0x502C controls
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x502D-0x5034 controls
    nullptr,                       // 0x5035
    nullptr,                       // 0x5036
    Make<CDrawObj>,                // 0x5037
    Make<CDrawCtrl>,               // 0x5038
    Make<CDrawCell>,               // 0x5039
    Make<CDrawUnit>,               // 0x503A
    nullptr,                       // 0x503B control
    nullptr,                       // 0x503C control
};

// The control classes' creators, filled once at start-up by the folders
// above; read on every window load.
std::array<std::atomic<DrawObjCreator>, kCodeCount>& ControlCreators() {
  static std::array<std::atomic<DrawObjCreator>, kCodeCount> creators{};
  return creators;
}

}  // namespace

bool IsDrawControlCode(std::uint32_t code) {
  return (code >= 0x5025 && code <= 0x5034) || code == 0x503B || code == 0x503C;
}

bool RegisterDrawControl(std::uint32_t code, DrawObjCreator creator) {
  if (!IsDrawControlCode(code)) return false;
  ControlCreators()[code - DRAW_CODE_FIRST].store(creator);
  return true;
}

std::unique_ptr<CDrawObj> CreateDrawObject(std::uint32_t code) {
  const std::uint32_t offset = code - DRAW_CODE_FIRST;  // unsigned: codes below wrap high
  if (offset >= kCodeCount) return nullptr;
  DrawObjCreator creator = IsDrawControlCode(code) ? ControlCreators()[offset].load() : kShapeCreators[offset];
  return creator ? creator() : nullptr;
}

std::unique_ptr<CDrawObj> LoadDrawObject(CGraphReader& in, IDrawDocument* pDocument) {
  const std::int32_t at = in.Position();
  std::uint32_t code = 0;
  if (!in.UInt32(code)) return nullptr;
  std::unique_ptr<CDrawObj> obj = CreateDrawObject(code);
  if (!obj) {
    in.RefuseCode("unknown graphic object code", code, at);
    return nullptr;
  }
  obj->m_pDocument = pDocument;
  if (!obj->LoadFromStream(in)) {
    in.AddContext("graphic object code", code, at);
    return nullptr;
  }
  return obj;
}
