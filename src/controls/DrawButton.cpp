/*
 * Loads, runs and draws a push button. LoadTail and Serialize fill the same members through
 * LoadFaceItems and LoadActionItems and finish with AfterLoad, which merges the hot key and sets
 * the condition flag. Update turns press, release, click and hot key into RunActions phases and
 * moves m_nState, which the drawing reads for the frame and for the shift of picture and caption.
 * OnMouseMove changes the same state for hovering, but leaves it alone while the button is
 * pressed. Drawing is not free of side effects: PlacePicture can widen m_rcPos.
 */
#include "controls/DrawButton.h"

#include "controls/CtrlItems.h"
#include "controls/CtrlSupport.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/TextRenderer.h"
#include "graphics/AniObj.h"
#include "graphics/EventDispatch.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"

namespace {

constexpr COLORREF kFaceGrey = 0xC0C0C0;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;

// The click phase runs the slots in this order (slot 7 here only with the
// operations 0 to 2; slot 5 never runs).
constexpr std::size_t kClickOrder[] = {1, 4, 3, 6, 7, 0, 2};

// Copies a loaded array into the fixed slots; missing slots stay off.
template <class T, std::size_t N>
void TakeSlots(std::array<T, N>& slots, std::vector<T>& loaded, const T& off) {
  for (std::size_t i = 0; i < N; ++i) slots[i] = i < loaded.size() ? std::move(loaded[i]) : off;
}

bool IsLatchOperation(std::int32_t op) { return op == 3 || op == 4; }

}  // namespace

CDrawButton::CDrawButton() { m_bDynamic = 1; }  // redrawn on every pass
CDrawButton::~CDrawButton() = default;

// Items 1 to 12 of the stream, in the order both forms store them.
bool CDrawButton::LoadFaceItems(ctrl::IItems& in) {
  std::int32_t style = 0;
  if (!in.Int32(style)) return false;
  // One number carries two settings: 10001 means frame style 1 with the picture stretched to the
  // face, while 1 means the same frame with the picture at its natural size.
  if (style >= 10000) {
    m_nFrameStyle = style - 10000;
    m_bNaturalSize = 0;
  } else {
    m_nFrameStyle = style;
    m_bNaturalSize = 1;
  }
  std::uint32_t color = 0;
  if (!in.UInt32(color) || !in.Text(m_strText) || !in.Int32(m_nHAlign) || !in.Int32(m_nVAlign)) return false;
  m_crText = color;
  // The two skipped texts have no member here but must still be read, or the items after them
  // would be taken from the wrong place.
  return in.Picture(m_picture) && in.LogFont(m_lfFont) && in.Int32(m_nHotKey) &&
         in.Int32(m_nHotKeyMods) && in.SkipText() && in.Int32(m_bInvert) && in.SkipText();
}

// The condition and the three action arrays; slots beyond a short stored
// array are off.
bool CDrawButton::LoadActionItems(ctrl::IItems& in, Order order) {
  std::vector<CString> texts;
  std::vector<std::int32_t> params, kinds;
  // In the other order the caller has already read the condition, so reading a block here would
  // swallow the start of the arrays.
  if (order == Order::kConditionFirst && !in.ByteBlock(m_condition)) return false;
  if (!in.TextArray(texts) || !in.Int32Array(params) || !in.Int32Array(kinds)) return false;
  TakeSlots(m_arrTexts, texts, CString());
  TakeSlots(m_arrParams, params, std::int32_t{-1});
  TakeSlots(m_arrKinds, kinds, std::int32_t{0});
  return true;
}

// The hot key was read as the virtual key alone; the modifiers merge in.
void CDrawButton::AfterLoad() {
  m_nHotKey = ctrl::MergeHotKey(m_nHotKey, m_nHotKeyMods);
  m_nCtrlFlag = m_condition.GetSize() > 0 ? 1 : 0;
  m_nListFlags = LIST_REFRESH | LIST_MOUSE;
  // A conditional button starts hidden and waits for ApplyCondition in Update to show it.
  if (m_nCtrlFlag) m_bVisible = 0;
}

bool CDrawButton::LoadTail(CGraphReader& reader) {
  ctrl::CStreamItems in(reader);
  if (!LoadFaceItems(in) || !in.ByteBlock(m_clickScript) || !in.ByteBlock(m_condition) ||
      !LoadActionItems(in, Order::kArraysOnly))
    return false;
  AfterLoad();
  return true;
}

// Loading only: the base part; the condition and the action arrays; items 1
// to 12; the click script.
void CDrawButton::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawCtrl::Serialize(ar);
  ctrl::CArchiveItems in(ar);
  LoadActionItems(in, Order::kConditionFirst);
  LoadFaceItems(in);
  in.ByteBlock(m_clickScript);
  AfterLoad();
}

void CDrawButton::GetRect(CRect* pOut) const { *pOut = ctrl::ControlRect(*this); }

std::int32_t CDrawButton::Update(CDrawView* pView, std::int32_t nReason) {
  switch (nReason) {
    case kReasonPress:
      RunActions(kPhasePress);
      m_nState = 1;
      m_bRedraw = 1;
      return 1;
    case kReasonRelease:
      // A release counts only in the pressed state. The actions run while that state still holds,
      // and only then does it return to up.
      if (m_nState != 1) return 0;
      m_bRedraw = 1;
      RunActions(kPhaseRelease);
      m_nState = 0;
      ctrl::InvalidateDocRect(GetRunContext(), pView, m_rcPos);
      return 1;
    case kReasonClick:
      // With frame style 1 the neutral state removes the raised edge until the next mouse move
      // over the button sets the state to 0 again.
      m_nState = m_nFrameStyle == 0 ? 0 : -1;
      RunActions(kPhaseClick);
      m_bRedraw = 1;
      return 1;
    default: break;
  }
  // While the button is held, neither the condition nor the hot key is looked at, so the condition
  // cannot hide it between press and release.
  if (m_nState == 1) return 0;
  if (m_nCtrlFlag) {
    const std::int32_t changed = ctrl::ApplyCondition(*this, m_condition, m_bInvert);
    if (changed < 0) return 0;
    if (changed > 0) return 1;
  }
  if (nReason != 0 && MatchesHotKey(nReason)) {
    RunActions(kPhaseClick);
    m_bRedraw = 1;
    return 1;
  }
  return 0;
}

void CDrawButton::RunActions(std::int32_t phase) {
  if (phase == kPhaseClick && m_clickScript.GetSize() > 0) RunObjectScript(GetRunContext(), m_clickScript);
  RunLatchedData(phase);
  if (phase != kPhaseClick) return;
  for (std::size_t slot : kClickOrder)
    if (m_arrKinds[slot] != 0) RunSlot(slot);
}

void CDrawButton::RunLatchedData(std::int32_t phase) {
  // The low byte is the operation, but the whole word switches the slot on: 0x103 gives operation
  // 3, and 0 is off.
  const std::int32_t op = m_arrKinds[7] & 0xFF;
  if (m_arrKinds[7] == 0 || !IsLatchOperation(op) || m_arrParams[7] < 0) return;
  const std::int32_t id = m_arrParams[7];
  if (phase == kPhasePress) {
    // Operation 3 writes 1 on press and 0 on release, operation 4 the reverse. m_bPressLatch pairs
    // the two writes, so a hot key click without a press writes nothing here.
    ctrl::SetIntThenFloat(GetRunContext(), id, op == 3 ? 1 : 0);
    m_bPressLatch = 1;
  } else if (m_bPressLatch) {
    ctrl::SetIntThenFloat(GetRunContext(), id, op == 3 ? 0 : 1);
    m_bPressLatch = 0;
  }
}

void CDrawButton::RunSlot(std::size_t slot) {
  // The data operations 3 and 4 latch on press and release instead.
  RunClickSlot(GetRunContext(), slot, m_arrParams[slot], m_arrKinds[slot] & 0xFF, m_arrTexts[slot]);
}

void CDrawButton::OnMouseMove(CDrawView* pView, UINT nFlags, std::int32_t x, std::int32_t y) {
  // Movement with a mouse button or modifier key held is ignored, and a pressed button keeps its
  // state until the release or click.
  if (nFlags != 0 || m_nState == 1) return;
  const bool inside = m_rcPos.PtInRect(POINT{x, y});
  const std::int32_t state = inside ? 0 : -1;
  if (state == m_nState || m_nFrameStyle != 1) return;
  m_nState = state;
  ctrl::InvalidateDocRect(GetRunContext(), pView, InflatedClamped(m_rcPos, 3));
  m_bRedraw = 1;
}

void CDrawButton::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CRect rc = DeviceRect(m_rcPos);
  DrawFrame(pDC, rc);
  DrawFace(pDC, rc);
}

void CDrawButton::DrawFrame(CDC* pDC, CRect& rc) {
  if (m_nFrameStyle == 0) {
    CBrush black(kBlack);
    pDC->FrameRect(&rc, &black);
    // Style 0 takes 3 pixels from each side, 1 for the black line and 2 for the edge: a width of
    // 100 leaves 94.
    rc = CRect(rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1);
    RECT edge = rc;
    pDC->DrawEdge(&edge, EDGE_RAISED, BF_RECT | (m_nState == 1 ? BF_FLAT : 0u));
    rc = CRect(rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2);
  } else if (m_nFrameStyle == 1) {
    COLORREF topLeft = kFaceGrey, bottomRight = kFaceGrey;
    if (m_nState == 1) {
      topLeft = kBlack;
      bottomRight = kWhite;
    } else if (m_nState == 0) {
      topLeft = kWhite;
      bottomRight = kBlack;
    }
    pDC->Draw3dRect(&rc, topLeft, bottomRight);
    rc = CRect(rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1);
  }
}

CRect CDrawButton::PlacePicture(const CRect& face) {
  if (!m_bNaturalSize) return face;
  const SIZE size = m_picture.GetSize();
  CRect place = face;
  // The picture goes to the side opposite to the caption.
  if (m_nHAlign == 0) {
    // On a face from 10 to 110, a picture 40 wide starts at 70 for alignment 0, covers 40 to 81
    // when centred, and ends at 50 for alignment 2.
    place.left = face.right - size.cx;
  } else if (m_nHAlign == 1) {
    const std::int32_t centre = (face.left + face.right) / 2;
    place.left = centre - size.cx / 2;
    place.right = centre + size.cx / 2 + 1;
  } else if (m_nHAlign == 2) {
    place.right = face.left + size.cx;
  }
  if (m_nVAlign == 0) {
    place.top = face.bottom - size.cy;
  } else if (m_nVAlign == 1) {
    const std::int32_t centre = (face.top + face.bottom) / 2;
    place.top = centre - size.cy / 2;
    place.bottom = centre + size.cy / 2 + 1;
  } else if (m_nVAlign == 2) {
    place.bottom = face.top + size.cy;
  }
  // Later redraws must cover what sticks out.
  if (place.left < face.left) m_rcPos.left = ClampedSum(m_rcPos.left, std::int64_t{place.left} - face.left);
  if (place.right > face.right) m_rcPos.right = ClampedSum(m_rcPos.right, std::int64_t{place.right} - face.right);
  if (place.top < face.top) m_rcPos.top = ClampedSum(m_rcPos.top, std::int64_t{place.top} - face.top);
  if (place.bottom > face.bottom) m_rcPos.bottom = ClampedSum(m_rcPos.bottom, std::int64_t{place.bottom} - face.bottom);
  return place;
}

void CDrawButton::DrawFace(CDC* pDC, CRect rc) {
  pDC->FillSolidRect(&rc, kFaceGrey);
  rc = CRect(rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2);
  const SIZE size = m_picture.GetSize();
  if (size.cx != 0 && size.cy != 0) {
    // This may widen m_rcPos; rc stays as it is in this pass, and the next Draw builds the face
    // from the wider rectangle.
    CRect place = PlacePicture(rc);
    if (m_nState == 1) {
      // rc has lost 2 pixels on each side, so the 4 added back compare the picture with the whole
      // face. One that fits moves by 2 when pressed, a larger one by 1.
      const bool small = size.cx <= rc.Width() + 4 && size.cy <= rc.Height() + 4;
      const std::int32_t shift = small ? 2 : 1;
      place.OffsetRect(shift, shift);
    }
    m_picture.Draw(&place, pDC);
  }
  if (m_strText.IsEmpty()) return;
  CFont font;
  font.CreateFontIndirect(&m_lfFont);
  CGdiSelector selectFont;
  selectFont.Select(pDC, &font);
  const COLORREF oldColor = pDC->SetTextColor(m_crText);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  RECT text = rc;
  if (m_nState == 1) {
    text.left += 1;
    text.right += 1;
    text.top += 1;
    text.bottom += 1;
  }
  unsigned format = DT_SINGLELINE;
  // Alignments other than 1 or 2 mean left or top. DT_SINGLELINE is needed for the vertical flags
  // to take effect.
  format |= m_nHAlign == 1 ? DT_CENTER : (m_nHAlign == 2 ? DT_RIGHT : DT_LEFT);
  format |= m_nVAlign == 1 ? DT_VCENTER : (m_nVAlign == 2 ? DT_BOTTOM : DT_TOP);
  pDC->DrawText(m_strText, &text, format);
  pDC->SetBkMode(oldMode);
  pDC->SetTextColor(oldColor);
}

void CDrawButton::ScaleTo(CRect rcRef) {
  CDrawCtrl::ScaleTo(rcRef);
  // The font is scaled with the same reference rectangle, so the caption keeps pace with the
  // button.
  ctrl::ScaleFontTo(rcRef, m_lfFont);
}

void CDrawButton::ScaleFrom(CRect rcRef) {
  CDrawCtrl::ScaleFrom(rcRef);
  ctrl::ScaleFontFrom(rcRef, m_lfFont);
}
