/*
 * Runs a knob whose value is changed by clicks, scripts and a bound data object and is drawn as
 * the angle of a pointer line. Draw lays out the face and leaves the inner disc in m_rcInner,
 * which the mouse code then uses to tell the left half from the right. A click therefore depends
 * on an earlier Draw for the dividing line and on OnMouseMove for the position. Clicks and script
 * writes both end in CommitValue, while a refresh only takes over the value it reads.
 */
#include "controls/DrawRotateBtn.h"

#include <cmath>

#include "controls/CtrlItems.h"
#include "controls/CtrlSupport.h"
#include "controls/DrawEdit.h"
#include "controls/ValueControl.h"
#include "gdi/Dc.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "graphics/ObjRecords.h"
#include "rtdb/ValueText.h"
#include "ui/Window.h"

CDrawRotateBtn::CDrawRotateBtn() { m_bDynamic = 1; }  // redrawn on every pass
CDrawRotateBtn::~CDrawRotateBtn() = default;

// Items 1 to 26 of the stream, in the order both forms store them.
bool CDrawRotateBtn::LoadItems(ctrl::IItems& in) {
  std::uint32_t pointer = 0;
  if (!in.Int32(m_nDataId) || !in.Int32(m_nDataType) || !in.UInt32(pointer) || !in.Int32(m_nPointerInset) ||
      !in.Int32(m_nPointerSize) || !m_scale.LoadSettings(in) || !in.SkipText() || !m_scale.LoadAngles(in) ||
      !in.Float(m_fMax) || !in.Float(m_fMin) || !in.Float(m_fStep) || !in.SkipText() || !in.Int32(m_bInvert))
    return false;
  // The colour is read into a local and reaches the member only when all the items have loaded.
  m_crPointer = pointer;
  return true;
}

void CDrawRotateBtn::AfterLoad() {
  m_nCtrlFlag = m_condition.GetSize() > 0 ? 1 : 0;
  if (m_nCtrlFlag) m_bVisible = 0;
  m_nListFlags = LIST_REFRESH | LIST_MOUSE;
  // Copied before FixRange is given the limits, so the knob starts at the minimum as it was
  // stored.
  m_fValue = m_fMin;
  valuectl::FixRange(m_fMin, m_fMax);
}

bool CDrawRotateBtn::LoadTail(CGraphReader& reader) {
  ctrl::CStreamItems in(reader);
  if (!LoadItems(in) || !in.ByteBlock(m_condition)) return false;
  AfterLoad();
  return true;
}

// Loading only: the base part, the visibility code, items 1 to 26.
void CDrawRotateBtn::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawCtrl::Serialize(ar);
  ctrl::CArchiveItems in(ar);
  in.ByteBlock(m_condition);
  LoadItems(in);
  AfterLoad();
}

void CDrawRotateBtn::GetRect(CRect* pOut) const { *pOut = ctrl::ControlRect(*this); }

void CDrawRotateBtn::OnMouseMove(CDrawView*, UINT, std::int32_t x, std::int32_t y) {
  const POINT scroll = ctrl::ScrollPosition(*this);
  // Adding the scroll position gives the same coordinates as m_rcInner after Draw has shifted it,
  // so the point can be compared with CentreLine. Click receives no position and relies on this
  // one.
  m_ptLastMouse = POINT{x + scroll.x, y + scroll.y};
}

HCURSOR CDrawRotateBtn::GetCursor(std::int32_t x, std::int32_t) {
  const POINT scroll = ctrl::ScrollPosition(*this);
  return LoadCursor(x + scroll.x < CentreLine() ? IDC_KNOB_LEFT : IDC_KNOB_RIGHT);
}

void CDrawRotateBtn::CommitValue() {
  // A failed write also suppresses the handler. A knob bound to no object skips the write but
  // still runs it.
  if (m_nDataId != -1 && !valuectl::WriteBound(GetRunContext(), m_nDataId, m_nDataType, m_fValue)) return;
  RunValueChangedEvent(*this, m_bInHandler);
}

std::int32_t CDrawRotateBtn::Click() {
  // The limits may run downward. From 0 to 100 with step 10, a click on the right turns 50 into
  // 60; from 100 to 0 it turns 50 into 40.
  const bool rising = m_fMax > m_fMin;
  if (m_ptLastMouse.x > CentreLine()) {
    // Already at the limit: nothing is written and the handler does not run.
    if (m_fValue == m_fMax) return 0;
    m_fValue = rising ? m_fValue + m_fStep : m_fValue - m_fStep;
  } else {
    if (m_fValue == m_fMin) return 0;
    m_fValue = rising ? m_fValue - m_fStep : m_fValue + m_fStep;
  }
  m_fValue = valuectl::Clamp(m_fValue, m_fMin, m_fMax);
  CommitValue();
  return 1;
}

std::int32_t CDrawRotateBtn::Update(CDrawView*, std::int32_t nReason) {
  if (nReason == kReasonClick) return Click();
  if (m_nCtrlFlag) {
    const std::int32_t r = ctrl::ApplyCondition(*this, m_condition, m_bInvert);
    if (r != 0) return r > 0 ? 1 : 0;
  }
  if (nReason != kReasonRefresh || m_bVisible <= 0 || m_nDataId == -1) return 0;
  float v = 0.0f;
  if (valuectl::ReadBound(GetRunContext(), m_nDataId, m_nDataType, v) != valuectl::Read::kValue) return 0;
  // Clamped before the comparison, so an object moving from 150 to 160 with limits 0 and 100 stays
  // at 100 and causes no redraw. The clamped value is not written back.
  v = valuectl::Clamp(v, m_fMin, m_fMax);
  if (v == m_fValue) return 0;
  m_fValue = v;
  return 1;
}

bool CDrawRotateBtn::SetProperty(CObjPropRecord* pRecord) {
  if (pRecord->nPropId != valuectl::kPropValue) return CDrawCtrl::SetProperty(pRecord);
  valuectl::TakeProperty(pRecord, m_fValue);
  // A script's value takes the same route as a click. A handler that sets this property writes the
  // object again but does not start itself a second time.
  CommitValue();
  return true;
}

bool CDrawRotateBtn::GetProperty(CObjPropRecord* pRecord) {
  if (pRecord->nPropId != valuectl::kPropValue) return CDrawCtrl::GetProperty(pRecord);
  valuectl::AnswerProperty(pRecord, m_fValue);
  return false;
}

void CDrawRotateBtn::ScaleTo(CRect rcRef) {
  CDrawCtrl::ScaleTo(rcRef);
  // The scale's font belongs to this class, so it is scaled here next to the base part; ScaleFrom
  // is the counterpart.
  ctrl::ScaleFontTo(rcRef, m_scale.font);
}

void CDrawRotateBtn::ScaleFrom(CRect rcRef) {
  CDrawCtrl::ScaleFrom(rcRef);
  ctrl::ScaleFontFrom(rcRef, m_scale.font);
}

void CDrawRotateBtn::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CRect w = DeviceRect(m_rcPos);
  if (pDC->IsPrinting()) pDC->FillSolidRect(&w, ctrl::WindowBackColor(*this));
  circscale::Context c;
  c.minimum = m_fMin;
  c.maximum = m_fMax;
  c.arcPen = m_bUsePen ? &m_logPen : nullptr;
  if (m_scale.nStyle != 0) circscale::DrawScale(pDC, m_scale, c, w);
  DrawFace(pDC, w);
  DrawPointer(pDC);
  const POINT scroll = ctrl::ScrollPosition(*this);
  // Must come last: DrawFace sets the disc in device coordinates and DrawPointer draws from it.
  // Shifted any earlier, the pointer would leave the face by the scroll distance.
  m_rcInner.OffsetRect(scroll.x, scroll.y);
}

void CDrawRotateBtn::DrawFace(CDC* pDC, const CRect& w) {
  // The margins are fractions of the size: a knob 150 wide gets a white disc 130 wide (10 off each
  // side) and a grey one 98 wide (16 more off each side).
  const std::int32_t dx1 = w.Width() / 15, dy1 = w.Height() / 15;
  const CRect r1(w.left + dx1, w.top + dy1, w.right - dx1, w.bottom - dy1);
  const std::int32_t dx2 = r1.Width() / 8, dy2 = r1.Height() / 8;
  const CRect r2(r1.left + dx2, r1.top + dy2, r1.right - dx2, r1.bottom - dy2);
  if (r1.Width() > 4 && r1.Height() > 4) {
    CBrush white(RGB(255, 255, 255));
    // Declared after the brush and so destroyed before it: the brush outlives its selection.
    CGdiSelector selectBrush;
    selectBrush.Select(pDC, &white);
    pDC->Ellipse(&r1);
  }
  if (r2.Width() > 4 && r2.Height() > 4) {
    CBrush grey(RGB(192, 192, 192));
    CGdiSelector selectBrush;
    selectBrush.Select(pDC, &grey);
    pDC->Ellipse(&r2);
  }
  // The inner disc, centred on the knob's rectangle.
  m_rcInner = r2;
  m_rcInner.OffsetRect((w.left + w.right) / 2 - (r2.left + r2.right) / 2, (w.top + w.bottom) / 2 - (r2.top + r2.bottom) / 2);
}

void CDrawRotateBtn::PointerEnds(const CRect& d, POINT& outer, POINT& inner) const {
  const circscale::Ellipse e = circscale::EllipseOf(d);
  float theta = m_scale.fStart;
  // Maps the value linearly onto the angles, in radians: with limits 0 and 100 and angles 0 to 2,
  // a value of 25 gives 0.5. Equal limits keep the start angle and avoid a division by zero.
  if (m_fMax != m_fMin) theta = m_scale.fStart + (m_scale.fEnd - m_scale.fStart) * (m_fValue - m_fMin) / (m_fMax - m_fMin);
  const float c = std::cos(theta), s = std::sin(theta);
  // The inset cut to the device range and the arithmetic in 64 bits: a
  // stored inset of any size neither wraps nor overflows.
  const std::int64_t i = DeviceCoord(m_nPointerInset), L = m_nPointerSize & 0xFFFF;
  auto at = [&e, c, s](std::int64_t rx, std::int64_t ry) {
    return POINT{ClampedSum(e.cx, rtdb::TruncateToInt(static_cast<float>(rx) * c)),
                 ClampedSum(e.cy, -std::int64_t{rtdb::TruncateToInt(static_cast<float>(ry) * s)})};
  };
  // The longer radius loses the full inset and the shorter one a proportional share, which keeps
  // the ellipse's shape. With radii 50 and 100, inset 10 and length 20, the outer end uses 45 and
  // 90, the inner 35 and 70.
  if (e.rx <= e.ry) {
    outer = at(e.rx - i * e.rx / e.ry, e.ry - i);
    inner = at(e.rx - (i + L) * e.rx / e.ry, e.ry - i - L);
  } else {
    outer = at(e.rx - i, e.ry - i * e.ry / e.rx);
    inner = at(e.rx - i - L, e.ry - (i + L) * e.ry / e.rx);
  }
}

void CDrawRotateBtn::DrawPointer(CDC* pDC) {
  const circscale::Ellipse e = circscale::EllipseOf(m_rcInner);
  // PointerEnds divides by the longer radius, so an empty disc has to stop here.
  if (e.rx == 0 || e.ry == 0) return;
  POINT outer{}, inner{};
  PointerEnds(m_rcInner, outer, inner);
  // A packed size of 0x00030014 means pen width 3 and length 20. The mask removes the sign bits
  // that shifting a negative number brings in.
  CPen pen(PS_SOLID, (m_nPointerSize >> 16) & 0xFFFF, m_crPointer);
  CGdiSelector selectPen;
  selectPen.Select(pDC, &pen);
  pDC->MoveTo(outer);
  pDC->LineTo(inner);
}
