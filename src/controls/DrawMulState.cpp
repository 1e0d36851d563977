/*
 * Loads, updates and draws two controls that show one picture out of a list, chosen by m_nState.
 * Each control reads its fields from a stream or an archive through its own LoadItems; AfterLoad
 * then derives the list flags and the starting visibility, so it has to run once the condition and
 * the items are in. Update changes m_nState and returns 1 when a redraw is due, and Draw passes
 * m_nState to DrawStatePicture. A click on the button also writes the new state's value to its
 * data object.
 */
#include "controls/DrawMulState.h"

#include "controls/CtrlItems.h"
#include "controls/CtrlSupport.h"
#include "gdi/Dc.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "rtdb/CenterData.h"
#include "rtdb/ValueText.h"

namespace {

// The archive form's rule for the unscaled flag: it is set when the first
// picture is about the size of the object (each side within 4 pixels).
void TakePictureSize(const CPictureList& pictures, const CRect& rc, std::int32_t& bUnscaled) {
  if (pictures.empty() || !pictures.front()) return;
  const SIZE size = pictures.front()->GetSize();
  // Widened before subtracting, since the span between extreme coordinates may not fit in 32 bits.
  const std::int64_t dx = static_cast<std::int64_t>(size.cx) - (static_cast<std::int64_t>(rc.right) - rc.left);
  const std::int64_t dy = static_cast<std::int64_t>(size.cy) - (static_cast<std::int64_t>(rc.bottom) - rc.top);
  // Sets the flag but never clears it, so a stored 1 survives a size mismatch. The bounds are
  // strict: an object 100 wide accepts a picture 97 to 103 wide, but not 104.
  if (dx > -4 && dx < 4 && dy > -4 && dy < 4) bUnscaled = 1;
}

// Speeds outside 0 to 2 give no list flag at all.
std::int32_t ListFlagsOfSpeed(std::int32_t speed) {
  switch (speed) {
    case 0: return LIST_PHASE1;
    case 1: return LIST_PHASE2;
    case 2: return LIST_PHASE3;
    default: return 0;
  }
}

}  // namespace

// Each value is the inclusive upper bound of its state, except that the last one is not compared.
// With 10, 20, 30 a value of 10 gives 0, 10.5 gives 1, and both 25 and 99 give 2. The first match
// wins, so the list has to ascend: with 20, 10, 30 state 1 cannot be reached.
std::int32_t PickState(const std::vector<float>& states, float value) {
  const std::int32_t n = static_cast<std::int32_t>(states.size());
  if (n == 0) return -1;
  for (std::int32_t k = 0; k + 1 < n; ++k)
    if (value <= states[static_cast<std::size_t>(k)]) return k;
  return n - 1;
}

void DrawStatePicture(CPictureList& pictures, std::int32_t state, std::int32_t bUnscaled, CDC* pDC,
                      const CRect& rc) {
  // States and pictures are loaded as separate lists, so a valid state may still lie past the last
  // picture.
  if (state < 0 || state >= static_cast<std::int32_t>(pictures.size())) return;
  COwnerBitmap* picture = pictures[static_cast<std::size_t>(state)].get();
  if (!picture) return;
  if (bUnscaled)
    picture->DrawUnscaled(pDC, &rc);
  else
    picture->Draw(&rc, pDC);
}

// ---------------------------------------------------------------------------

CDrawMulBtn::CDrawMulBtn() { m_bDynamic = 1; }  // redrawn on every pass
CDrawMulBtn::~CDrawMulBtn() = default;

// Items 1 to 6 of the stream, in the order both forms store them.
bool CDrawMulBtn::LoadItems(ctrl::IItems& in) {
  return in.Int32(m_nDataId) && in.Int32(m_nDataType) && in.SkipText() && in.Int32(m_bUnscaled) && in.SkipText() &&
         in.Int32(m_bInvert);
}

// A button with a condition starts hidden and relies on the condition passes in Update to show it.
void CDrawMulBtn::AfterLoad() {
  m_nCtrlFlag = m_condition.GetSize() > 0 ? 1 : 0;
  if (m_nCtrlFlag) m_bVisible = 0;
  m_nListFlags = LIST_REFRESH | LIST_MOUSE;
}

// The stream holds the items ahead of the blocks, the archive after them, so the two loaders need
// separate sequences. A failed read returns before AfterLoad, with the flags and visibility not
// yet derived.
bool CDrawMulBtn::LoadTail(CGraphReader& reader) {
  ctrl::CStreamItems in(reader);
  if (!LoadItems(in) || !in.ByteBlock(m_condition) || !in.Pictures(m_arrPictures) ||
      !in.FloatArray(m_arrStates))
    return false;
  AfterLoad();
  return true;
}

// Loading only: the base part; the condition, the pictures and the state
// values; items 1 to 6.
void CDrawMulBtn::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawCtrl::Serialize(ar);
  ctrl::CArchiveItems in(ar);
  in.ByteBlock(m_condition);
  in.Pictures(m_arrPictures);
  in.FloatArray(m_arrStates);
  LoadItems(in);
  AfterLoad();
  // Has to follow LoadItems, which reads m_bUnscaled from the archive and would overwrite a flag
  // set earlier.
  TakePictureSize(m_arrPictures, m_rcPos, m_bUnscaled);
}

void CDrawMulBtn::GetRect(CRect* pOut) const { *pOut = ctrl::ControlRect(*this); }

bool CDrawMulBtn::ReadValue(float& value) const {
  CCenterData* centre = ctrl::Centre(GetRunContext());
  if (!centre) return false;
  if (m_nDataType == 1) {
    std::int32_t v = 0;
    if (centre->GetIntValue(m_nDataId, v) != 0) return false;
    value = static_cast<float>(v);
    return true;
  }
  // Only integer and float objects are stepped; other types are refused.
  return m_nDataType == 2 && centre->GetFloatValue(m_nDataId, value) == 0;
}

// Update calls this only after ReadValue has succeeded, so the centre exists and the type is 1 or
// 2; neither is checked again here.
std::int32_t CDrawMulBtn::Click() {
  if (m_arrStates.empty()) return 0;
  const std::int32_t n = static_cast<std::int32_t>(m_arrStates.size());
  // Steps with wrap-around: of three states, 2 is followed by 0, and a number out of range also
  // restarts at 0.
  m_nState = m_nState + 1 < n && m_nState >= 0 ? m_nState + 1 : 0;
  // Remembered so that reading the same value back leaves the state alone. With values 0, 5, 5 a
  // click can rest on state 2, although PickState would answer 1 for 5.
  m_fValue = m_arrStates[static_cast<std::size_t>(m_nState)];
  CCenterData* centre = ctrl::Centre(GetRunContext());
  const std::uint32_t result = m_nDataType == 1 ? centre->SetIntValue(m_nDataId, rtdb::TruncateToInt(m_fValue))
                                                : centre->SetFloatValue(m_nDataId, m_fValue);
  return result == 0 ? 1 : 0;
}

std::int32_t CDrawMulBtn::Update(CDrawView*, std::int32_t nReason) {
  if (m_nDataId >= 0) {
    float value = 0.0f;
    if (!ReadValue(value)) return 0;
    if (nReason == kReasonClick) return Click();
    if (value != m_fValue) {
      m_fValue = value;
      m_nState = PickState(m_arrStates, m_fValue);
      // An empty state list gives -1; state 0 still shows the first picture.
      if (m_nState < 0) m_nState = 0;
      return 1;
    }
  }
  if (!m_nCtrlFlag) return 0;
  return ctrl::ApplyCondition(*this, m_condition, m_bInvert) > 0 ? 1 : 0;
}

void CDrawMulBtn::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  DrawStatePicture(m_arrPictures, m_nState, m_bUnscaled, pDC, DeviceRect(m_rcPos));
}

// ---------------------------------------------------------------------------

CDrawMulDis::CDrawMulDis() { m_bDynamic = 1; }  // redrawn on every pass
CDrawMulDis::~CDrawMulDis() = default;

// Items 1 to 6 of the stream, in the order both forms store them.
bool CDrawMulDis::LoadItems(ctrl::IItems& in) {
  return in.SkipText() && in.Int32(m_nAnimate) && in.Int32(m_nSpeed) && in.Int32(m_bUnscaled) && in.SkipText() &&
         in.Int32(m_bInvert);
}

void CDrawMulDis::AfterLoad() {
  m_nCtrlFlag = m_condition.GetSize() > 0 ? 1 : 0;
  if (m_nCtrlFlag) m_bVisible = 0;
  // Value mode uses the refresh list, while an animated display goes on a phase list chosen by its
  // speed.
  m_nListFlags = m_nAnimate == 0 ? LIST_REFRESH : ListFlagsOfSpeed(m_nSpeed);
}

bool CDrawMulDis::LoadTail(CGraphReader& reader) {
  ctrl::CStreamItems in(reader);
  if (!LoadItems(in) || !in.ByteBlock(m_condition) || !in.Pictures(m_arrPictures) ||
      !in.FloatArray(m_arrStates) || !in.ByteBlock(m_valueExpr))
    return false;
  AfterLoad();
  return true;
}

// Loading only: the base part; the value expression, the condition, the
// state values and the pictures; items 1 to 6.
void CDrawMulDis::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawCtrl::Serialize(ar);
  ctrl::CArchiveItems in(ar);
  in.ByteBlock(m_valueExpr);
  in.ByteBlock(m_condition);
  in.FloatArray(m_arrStates);
  in.Pictures(m_arrPictures);
  LoadItems(in);
  AfterLoad();
  TakePictureSize(m_arrPictures, m_rcPos, m_bUnscaled);
}

std::int32_t CDrawMulDis::Update(CDrawView*, std::int32_t) {
  if (m_nCtrlFlag) {
    const std::int32_t changed = ctrl::ApplyCondition(*this, m_condition, m_bInvert);
    // A non-zero result ends the pass, and only a positive one asks for a redraw. On zero a hidden
    // display stops at the next check, without evaluating its value expression.
    if (changed != 0) return changed > 0 ? 1 : 0;
    if (m_bVisible <= 0) return 0;
  }
  float value = 0.0f;
  if (!ctrl::EvalFloat(GetRunContext(), m_valueExpr, value)) return 0;
  if (m_nAnimate) {
    // In animation the expression is just a switch: zero holds the current picture, and other
    // values advance by one through the pictures, not the state values.
    if (value == 0.0f || m_arrPictures.empty()) return 0;
    const std::int32_t n = static_cast<std::int32_t>(m_arrPictures.size());
    m_nState = m_nState + 1 < n && m_nState >= 0 ? m_nState + 1 : 0;
    return 1;
  }
  const std::int32_t state = PickState(m_arrStates, value);
  // An empty state list keeps the current picture, and an unchanged state needs no redraw.
  if (state < 0 || state == m_nState) return 0;
  m_nState = state;
  return 1;
}

void CDrawMulDis::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  DrawStatePicture(m_arrPictures, m_nState, m_bUnscaled, pDC, DeviceRect(m_rcPos));
}
