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

// What a code of the project stream stands for: a class of this folder, a
// control whose class lives in a folder above and registers itself at
// start-up, or no object at all.
enum class CodeKind : std::uint8_t { kNone, kShape, kControl };

struct CodeRow {
  CodeKind kind;
  DrawObjCreator shape;  // kShape only
};

constexpr CodeRow Shape(DrawObjCreator creator) { return {CodeKind::kShape, creator}; }
constexpr CodeRow kControl{CodeKind::kControl, nullptr};
constexpr CodeRow kNoObject{CodeKind::kNone, nullptr};

// Every code by its offset, the one place that says which codes are shapes,
// which are controls and which give no object.
constexpr std::array<CodeRow, kCodeCount> kCodeTable = {
    Shape(Make<CDrawObj>),                // 0x5000
    kNoObject,                            // 0x5001
    Shape(Make<CDrawLine>),               // 0x5002
    Shape(Make<CDrawArc>),                // 0x5003
    Shape(Make<CDrawRect>),               // 0x5004
    Shape(Make<CDrawRoundRect>),          // 0x5005
    Shape(Make<CDrawEllipse>),            // 0x5006
    Shape(Make<CDrawPoly>),               // 0x5007
    Shape(Make<CDrawLabel>),              // 0x5008
    Shape(Make<CDrawBitmap>),             // 0x5009
    Shape(Make<CDrawParallelogram>),      // 0x500A
    Shape(Make<CDrawTrapezoid>),          // 0x500B
    Shape(Make<CDrawDiamond>),            // 0x500C
    Shape(Make<CDrawOctagon>),            // 0x500D
    Shape(Make<CDrawBalloon>),            // 0x500E
    Shape(Make<CDrawCross>),              // 0x500F
    Shape(Make<CDrawCube>),               // 0x5010
    Shape(Make<CDrawPentagon>),           // 0x5011
    Shape(Make<CDrawHexagon>),            // 0x5012
    Shape(Make<CDrawIsoscelestriangle>),  // 0x5013
    Shape(Make<CDrawRighttrigngle>),      // 0x5014
    Shape(Make<CDrawStar>),               // 0x5015
    Shape(Make<CDrawSeal>),               // 0x5016
    Shape(Make<CDrawGuan>),               // 0x5017
    Shape(Make<CDrawHalfBox>),            // 0x5018
    Shape(Make<CDrawArrow1>),             // 0x5019
    Shape(Make<CDrawArrow2>),             // 0x501A
    Shape(Make<CDrawArrow3>),             // 0x501B
    Shape(Make<CDrawPlane1>),             // 0x501C
    Shape(Make<CDrawPlane2>),             // 0x501D
    Shape(Make<CDrawPlane3>),             // 0x501E
    Shape(Make<CDrawPipe1>),              // 0x501F
    Shape(Make<CDrawPipe2>),              // 0x5020
    Shape(Make<CDrawPipe3>),              // 0x5021
    Shape(Make<CDrawPentagon3D>),         // 0x5022
    Shape(Make<CDrawBall3D>),             // 0x5023
    Shape(Make<CDrawCircle3D>),           // 0x5024
    kControl,                             // 0x5025 input box
    kControl,                             // 0x5026 flow bar
    kControl,                             // 0x5027 push button
    kControl,                             // 0x5028 multi-state button
    kControl,                             // 0x5029 slider
    kControl,                             // 0x502A multi-state display
    kControl,                             // 0x502B rotary knob
    kControl,                             // 0x502C alarm display
    kControl,                             // 0x502D real-time trend curve
    kControl,                             // 0x502E history trend curve
    kControl,                             // 0x502F free table
    kControl,                             // 0x5030 history table
    kControl,                             // 0x5031 filled slider
    kControl,                             // 0x5032 dial gauge
    kControl,                             // 0x5033 stored-data browser
    kControl,                             // 0x5034 file player
    kNoObject,                            // 0x5035
    kNoObject,                            // 0x5036
    Shape(Make<CDrawObj>),                // 0x5037
    Shape(Make<CDrawCtrl>),               // 0x5038
    Shape(Make<CDrawCell>),               // 0x5039
    Shape(Make<CDrawUnit>),               // 0x503A
    kControl,                             // 0x503B set-point curve
    kControl,                             // 0x503C combo box
};

// The control classes' creators, filled once at start-up by the folders
// above; read on every window load.
std::array<std::atomic<DrawObjCreator>, kCodeCount>& ControlCreators() {
  static std::array<std::atomic<DrawObjCreator>, kCodeCount> creators{};
  return creators;
}

}  // namespace

bool IsDrawControlCode(std::uint32_t code) {
  const std::uint32_t offset = code - DRAW_CODE_FIRST;  // unsigned: codes below wrap high
  return offset < kCodeCount && kCodeTable[offset].kind == CodeKind::kControl;
}

bool RegisterDrawControl(std::uint32_t code, DrawObjCreator creator) {
  if (!IsDrawControlCode(code)) return false;
  ControlCreators()[code - DRAW_CODE_FIRST].store(creator);
  return true;
}

std::unique_ptr<CDrawObj> CreateDrawObject(std::uint32_t code) {
  const std::uint32_t offset = code - DRAW_CODE_FIRST;  // unsigned: codes below wrap high
  if (offset >= kCodeCount) return nullptr;
  const CodeRow& row = kCodeTable[offset];
  DrawObjCreator creator = row.kind == CodeKind::kControl ? ControlCreators()[offset].load() : row.shape;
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
