#include "graphics/DrawFactory.h"

#include <array>
#include <atomic>
#include <cstdio>

#include "graphics/DrawContainers.h"
#include "graphics/DrawObj.h"
#include "graphics/AniObj.h"
#include "graphics/DrawShapes.h"
#include "graphics/EventDispatch.h"
#include "graphics/GraphReader.h"

namespace {

constexpr size_t kCodeCount = DRAW_CODE_LAST - DRAW_CODE_FIRST + 1;

template <class T>
std::unique_ptr<CDrawObj> Make() {
  return std::make_unique<T>();
}

// What a code of the project stream stands for: a class of this folder, a
// control whose class lives in a folder above and registers itself at
// start-up, or no object at all. A shape's row gives both of its persistent
// forms: its creator for the stream and its class record for the archive.
enum class CodeKind : std::uint8_t { kNone, kShape, kControl };

struct CodeRow {
  CodeKind kind;
  DrawObjCreator shape;          // kShape only
  const CRuntimeClass* record;  // kShape only
};

template <class T>
constexpr CodeRow Shape() {
  return {CodeKind::kShape, Make<T>, &T::kClass};
}
constexpr CodeRow kControl{CodeKind::kControl, nullptr, nullptr};
constexpr CodeRow kNoObject{CodeKind::kNone, nullptr, nullptr};

// Every code by its offset, the one place that says which codes are shapes,
// which are controls and which give no object.
constexpr std::array<CodeRow, kCodeCount> kCodeTable = {
    Shape<CDrawObj>(),              // 0x5000
    kNoObject,                            // 0x5001
    Shape<CDrawLine>(),             // 0x5002
    Shape<CDrawArc>(),              // 0x5003
    Shape<CDrawRect>(),             // 0x5004
    Shape<CDrawRoundRect>(),        // 0x5005
    Shape<CDrawEllipse>(),          // 0x5006
    Shape<CDrawPoly>(),             // 0x5007
    Shape<CDrawLabel>(),            // 0x5008
    Shape<CDrawBitmap>(),           // 0x5009
    Shape<CDrawParallelogram>(),    // 0x500A
    Shape<CDrawTrapezoid>(),        // 0x500B
    Shape<CDrawDiamond>(),          // 0x500C
    Shape<CDrawOctagon>(),          // 0x500D
    Shape<CDrawBalloon>(),          // 0x500E
    Shape<CDrawCross>(),            // 0x500F
    Shape<CDrawCube>(),             // 0x5010
    Shape<CDrawPentagon>(),         // 0x5011
    Shape<CDrawHexagon>(),          // 0x5012
    Shape<CDrawIsoscelestriangle>(),  // 0x5013
    Shape<CDrawRighttrigngle>(),    // 0x5014
    Shape<CDrawStar>(),             // 0x5015
    Shape<CDrawSeal>(),             // 0x5016
    Shape<CDrawGuan>(),             // 0x5017
    Shape<CDrawHalfBox>(),          // 0x5018
    Shape<CDrawArrow1>(),           // 0x5019
    Shape<CDrawArrow2>(),           // 0x501A
    Shape<CDrawArrow3>(),           // 0x501B
    Shape<CDrawPlane1>(),           // 0x501C
    Shape<CDrawPlane2>(),           // 0x501D
    Shape<CDrawPlane3>(),           // 0x501E
    Shape<CDrawPipe1>(),            // 0x501F
    Shape<CDrawPipe2>(),            // 0x5020
    Shape<CDrawPipe3>(),            // 0x5021
    Shape<CDrawPentagon3D>(),       // 0x5022
    Shape<CDrawBall3D>(),           // 0x5023
    Shape<CDrawCircle3D>(),         // 0x5024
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
    Shape<CDrawObj>(),              // 0x5037
    Shape<CDrawCtrl>(),             // 0x5038
    Shape<CDrawCell>(),             // 0x5039
    Shape<CDrawUnit>(),             // 0x503A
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

namespace {

// The graphic classes that the archive creates by name besides the shapes of
// the code table: the placeholder that only the archive makes, the
// connections and the handlers.
const CRuntimeClass* const kArchiveOnlyRecords[] = {
    &CDrawOleObj::kClass,  &CAniObj::kClass,       &CAniBlink::kClass,   &CAniBrush::kClass,
    &CAniClick::kClass,    &CAniHMove::kClass,     &CAniVMove::kClass,   &CAniInput::kClass,
    &CAniOutput::kClass,   &CAniPen::kClass,       &CAniSize::kClass,    &CAniTextColor::kClass,
    &CAniVisible::kClass,  &CEventDispatch::kClass, &CDrawCtrl::kClass,
};

bool Refuse(const char* what, std::uint32_t code, const CRuntimeClass* record) {
  std::fprintf(stderr, "vexo_runtime: the graphic class %s for code 0x%04X is refused: %s\n",
               record != nullptr && record->m_lpszClassName != nullptr ? record->m_lpszClassName : "(none)",
               static_cast<unsigned>(code), what);
  return false;
}

bool AddRecord(const CRuntimeClass* record, std::uint32_t code) {
  switch (RuntimeClasses().Add(record)) {
    case CRuntimeClassList::AddResult::added:
    case CRuntimeClassList::AddResult::sameRecord: return true;
    case CRuntimeClassList::AddResult::nameTaken: return Refuse("its name is taken by another class", code, record);
    case CRuntimeClassList::AddResult::badRecord: break;
  }
  return Refuse("its class record has no name", code, record);
}

}  // namespace

bool RegisterDrawControl(std::uint32_t code, DrawObjCreator creator, const CRuntimeClass* archiveClass) {
  if (!IsDrawControlCode(code)) return Refuse("the code is not a control's", code, archiveClass);
  if (creator == nullptr) return Refuse("no creator", code, archiveClass);
  if (archiveClass == nullptr) return Refuse("no class record", code, archiveClass);
  std::atomic<DrawObjCreator>& slot = ControlCreators()[code - DRAW_CODE_FIRST];
  const DrawObjCreator held = slot.load();
  if (held != nullptr && held != creator) return Refuse("the code has another class already", code, archiveClass);
  if (!AddRecord(archiveClass, code)) return false;
  DrawObjCreator expected = held;
  if (!slot.compare_exchange_strong(expected, creator) && expected != creator)
    return Refuse("the code has another class already", code, archiveClass);
  return true;
}

void UnregisterDrawControl(std::uint32_t code) {
  if (IsDrawControlCode(code)) ControlCreators()[code - DRAW_CODE_FIRST].store(nullptr);
}

bool RegisterGraphicClasses() {
  bool ok = true;
  for (size_t offset = 0; offset < kCodeCount; ++offset) {
    const CodeRow& row = kCodeTable[offset];
    if (row.kind == CodeKind::kShape) ok = AddRecord(row.record, DRAW_CODE_FIRST + offset) && ok;
  }
  for (const CRuntimeClass* record : kArchiveOnlyRecords) ok = AddRecord(record, 0) && ok;
  return ok;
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
