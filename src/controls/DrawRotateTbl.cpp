#include "controls/DrawRotateTbl.h"

#include <cmath>

#include "controls/CtrlItems.h"
#include "controls/CtrlSupport.h"
#include "controls/PropertyText.h"
#include "controls/ValueControl.h"
#include "gdi/Dc.h"
#include "gdi/SoftArc.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "rtdb/ValueText.h"

namespace {

// The smallest range the maximum expression may leave.
constexpr float kMinRange = 1e-8f;

}  // namespace

CDrawRotateTbl::CDrawRotateTbl() { m_bDynamic = 1; }  // redrawn on every pass
CDrawRotateTbl::~CDrawRotateTbl() = default;

// Items 4 to 21 of the stream: the needle, the picture offset and the
// scale settings.
bool CDrawRotateTbl::LoadNeedleItems(ctrl::IItems& in) {
  std::uint32_t needle = 0;
  if (!in.UInt32(needle) || !in.Int32(m_nNeedleInset) || !in.Int32(m_nNeedleHalfWidth) || !in.Int32(m_nPictureDx) ||
      !in.Int32(m_nPictureDy) || !m_scale.LoadSettings(in))
    return false;
  m_crNeedle = needle;
  return true;
}

// Items 22 to 28 of the stream: the angles, the fixed range, a text, the
// invert flag and the face picture.
bool CDrawRotateTbl::LoadFaceItems(ctrl::IItems& in, float& fixedMax, float& fixedMin) {
  return m_scale.LoadAngles(in) && in.Float(fixedMax) && in.Float(fixedMin) && in.SkipText() &&
         in.Int32(m_bInvert) && in.Picture(m_picture);
}

void CDrawRotateTbl::AfterLoad() {
  m_nCtrlFlag = m_condition.GetSize() > 0 ? 1 : 0;
  if (m_nCtrlFlag) m_bVisible = 0;
  m_nListFlags = LIST_REFRESH;
  m_bImageValid = 0;
  m_fValue = m_fMin;
}

bool CDrawRotateTbl::LoadTail(CGraphReader& reader) {
  ctrl::CStreamItems in(reader);
  float fixedMax = 0.0f, fixedMin = 0.0f;
  if (!in.SkipText() || !in.SkipText() || !in.SkipText() || !LoadNeedleItems(in) ||
      !LoadFaceItems(in, fixedMax, fixedMin))
    return false;
  // A picture count beyond what may be read leaves its bytes in the stream:
  // the fields after it cannot be found.
  if (m_picture.GetLastStatus() == DibStatus::tooLarge) return reader.Refuse("face picture too large");
  if (!in.ByteBlock(m_condition) || !in.ByteBlock(m_valueCode) || !in.ByteBlock(m_maxCode) ||
      !in.ByteBlock(m_minCode))
    return false;
  // The fixed range of this form is not used: the range codes set it, else
  // it stays 0 to 100.
  AfterLoad();
  return true;
}

// Loading only: the base part; the visibility and value codes; items 4 to
// 21; the property text S; items 22 to 28. S's nested archive brings the
// range codes (two texts, the maximum code, the minimum code), and the
// fixed range is then not used; without the marker the fixed range is the
// range.
void CDrawRotateTbl::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawCtrl::Serialize(ar);
  ctrl::CArchiveItems in(ar);
  float fixedMax = 0.0f, fixedMin = 0.0f;
  CString text;
  in.ByteBlock(m_condition);
  in.ByteBlock(m_valueCode);
  LoadNeedleItems(in);
  in.Text(text);
  LoadFaceItems(in, fixedMax, fixedMin);
  // The codes read whole before a short nested archive ends are kept.
  const proptext::Status found = proptext::Read(text, [&](CArchive& nested) {
    nested.NestIn(ar);
    nested.ReadString();
    nested.ReadString();
    nested.ReadByteArray(m_maxCode);
    nested.ReadByteArray(m_minCode);
  });
  if (found == proptext::Status::kNoMarker) {
    m_fMax = fixedMax;
    m_fMin = fixedMin;
  }
  AfterLoad();
  if (!m_nCtrlFlag) m_bVisible = 1;
}

bool CDrawRotateTbl::TakeRange(bool& changed) {
  float v = 0.0f;
  if (m_minCode.GetSize() > 0 && ctrl::EvalFloat(GetRunContext(), m_minCode, v) && v != m_fMin) {
    m_fMin = v;
    changed = true;
  }
  if (m_maxCode.GetSize() > 0 && ctrl::EvalFloat(GetRunContext(), m_maxCode, v) && v != m_fMax) {
    m_fMax = v;
    if (std::fabs(m_fMax - m_fMin) <= kMinRange) m_fMax = m_fMin + kMinRange;
    changed = true;
  }
  return changed;
}

std::int32_t CDrawRotateTbl::Update(CDrawView*, std::int32_t nReason) {
  if (m_nCtrlFlag) {
    const std::int32_t r = ctrl::ApplyCondition(*this, m_condition, m_bInvert);
    if (r != 0) return r > 0 ? 1 : 0;
  }
  if (nReason != kReasonRefresh || m_bVisible <= 0) return 0;
  bool changed = false;
  TakeRange(changed);
  float v = 0.0f;
  if (m_valueCode.GetSize() > 0 && ctrl::EvalFloat(GetRunContext(), m_valueCode, v)) {
    v = valuectl::Clamp(v, m_fMin, m_fMax);
    if (m_fMax <= m_fMin) {
      // A reversed range keeps the value a 360th of the range off its end.
      const float floor = m_fMax + (m_fMin - m_fMax) / 360.0f;
      if (v < floor) v = floor;
    }
    float d = std::fabs(m_fMax - m_fMin);
    if (d < 0.001f) d = 0.001f;
    if (std::fabs(v - m_fValue) / d > 0.01f) {
      m_fValue = v;
      changed = true;
    }
  }
  return changed ? 1 : 0;
}

void CDrawRotateTbl::ScaleTo(CRect rcRef) {
  CDrawCtrl::ScaleTo(rcRef);
  ctrl::ScaleFontTo(rcRef, m_scale.font);
}

void CDrawRotateTbl::ScaleFrom(CRect rcRef) {
  CDrawCtrl::ScaleFrom(rcRef);
  ctrl::ScaleFontFrom(rcRef, m_scale.font);
}

circscale::Context CDrawRotateTbl::ScaleContext() const {
  circscale::Context c;
  c.minimum = m_fMin;
  c.maximum = m_fMax;
  c.arcPen = m_bUsePen ? &m_logPen : nullptr;
  c.skipEmpty = true;
  return c;
}

void CDrawRotateTbl::DrawPicture(CDC* pDC, const CRect& rc) {
  const SIZE size = m_picture.GetSize();
  if (size.cx == 0 || size.cy == 0) return;
  const std::int32_t x = (rc.left + rc.right) / 2 + m_nPictureDx;
  const std::int32_t y = (rc.top + rc.bottom) / 2 + m_nPictureDy;
  const RECT place{x - size.cx / 2, y - size.cy / 2, x + size.cx / 2 + 1, y + size.cy / 2 + 1};
  m_picture.Draw(&place, pDC);
}

void CDrawRotateTbl::DrawDial(CDC* pDC, CRect& rc) {
  DrawPicture(pDC, rc);
  circscale::DrawScale(pDC, m_scale, ScaleContext(), rc);
}

void CDrawRotateTbl::BuildImage(CDC* pDC) {
  const CRect pos = DeviceRect(m_rcPos);
  const std::int32_t w = pos.Width(), h = pos.Height();
  m_dialImage.DeleteObject();
  m_dialImage.CreateCompatibleBitmap(pDC, w, h);
  CDC mem;
  mem.CreateCompatibleDC(pDC);
  CBitmap* old = mem.SelectObject(&m_dialImage);
  mem.FillSolidRect(0, 0, w, h, ctrl::WindowBackColor(*this));
  CRect inner(0, 0, w, h);
  DrawDial(&mem, inner);
  if (old) mem.SelectObject(old);
  ++m_nImageBuilds;
  m_bImageValid = 1;
  m_rcImage = m_rcPos;
  const std::int32_t dx = (w - inner.Width()) / 2, dy = (h - inner.Height()) / 2;
  m_rcPointer = CRect(pos.left + dx, pos.top + dy, pos.right - dx, pos.bottom - dy);
}

void CDrawRotateTbl::ShowDialImage(CDC* pDC) {
  if (!pDC->IsPrinting()) {
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    CBitmap* old = mem.SelectObject(&m_dialImage);
    const CRect pos = DeviceRect(m_rcPos);
    pDC->BitBlt(pos.left, pos.top, pos.Width(), pos.Height(), &mem, 0, 0, SRCCOPY);
    if (old) mem.SelectObject(old);
    return;
  }
  // A printer gets the dial itself, not a screen image.
  CRect rc = DeviceRect(m_rcPos);
  pDC->FillSolidRect(&rc, ctrl::WindowBackColor(*this));
  DrawDial(pDC, rc);
}

void CDrawRotateTbl::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  // Drawn from the rectangle cut to the device's range: an extreme stored
  // rectangle cannot overflow the dial's geometry.
  const CRect pos = DeviceRect(m_rcPos);
  if (m_scale.nStyle == 0) {
    DrawPicture(pDC, pos);
    DrawPointer(pDC, pos);
    return;
  }
  // A dial larger than the target picture (a corrupt rectangle) is drawn
  // directly: no screen image of that size is made.
  if (pos.Width() <= 0 || pos.Height() <= 0 || pos.Width() > pDC->GetDeviceCaps(HORZRES) ||
      pos.Height() > pDC->GetDeviceCaps(VERTRES)) {
    CRect inner = pos;
    DrawDial(pDC, inner);
    DrawPointer(pDC, inner);
    return;
  }
  if (!m_bImageValid || !(m_rcPos == m_rcImage)) BuildImage(pDC);
  ShowDialImage(pDC);
  m_rcPointer.OffsetRect((pos.left + pos.right) / 2 - (std::int64_t{m_rcPointer.left} + m_rcPointer.right) / 2,
                         (pos.top + pos.bottom) / 2 - (std::int64_t{m_rcPointer.top} + m_rcPointer.bottom) / 2);
  DrawPointer(pDC, m_rcPointer);
}

float CDrawRotateTbl::ValueAngle(float* pShare) const {
  float share = 0.0f;
  float theta = m_scale.fStart;
  if (m_fMax != m_fMin) {
    share = (m_fValue - m_fMin) / (m_fMax - m_fMin);
    if (share < 0.0f) share = 0.0f;
    if (share > 1.0f) share = 1.0f;
    theta = m_scale.fStart + (m_scale.fEnd - m_scale.fStart) * share;
  }
  if (pShare) *pShare = share;
  return theta;
}

void CDrawRotateTbl::DrawSector(CDC* pDC, const CRect& a, float theta, float share) {
  CRect s = a;
  if (m_nNeedleInset > 0)
    s = CRect(a.left + m_nNeedleInset, a.top + m_nNeedleInset, a.right - m_nNeedleInset, a.bottom - m_nNeedleInset);
  const circscale::Ellipse e = circscale::EllipseOf(s);
  const POINT p0 = circscale::PointAt(e.cx, e.cy, e.rx, e.ry, m_fMax < m_fMin ? m_scale.fEnd : m_scale.fStart);
  const POINT pv = circscale::PointAt(e.cx, e.cy, e.rx, e.ry, theta);
  const int oldRop = pDC->SetROP2(R2_XORPEN);
  CBrush brush(m_logBrush.lbColor);
  CGdiSelector selectBrush, selectPen;
  selectBrush.Select(pDC, &brush);
  selectPen.SelectOrStock(pDC, FALSE, nullptr, NULL_PEN);
  if (m_fMax > m_fMin) {
    if (share >= 0.01f || (p0.x != pv.x && p0.y != pv.y)) {
      if (p0 == pv)
        pDC->Ellipse(&s);
      else
        DrawArcPointsF(pDC, &s, pv.x, pv.y, p0.x, p0.y);
    }
  } else if (m_fMax < m_fMin && !(p0 == pv)) {
    DrawArcPointsF(pDC, &s, p0.x, p0.y, pv.x, pv.y);
  }
  pDC->SetROP2(oldRop);
}

void CDrawRotateTbl::NeedlePolygon(const CRect& a, POINT out[4]) const {
  // The rectangle, half width and inset cut to the device range: the
  // polygon's sums below then stay within 32 bits.
  const circscale::Ellipse e = circscale::EllipseOf(DeviceRect(a));
  const float theta = ValueAngle();
  const float c = std::cos(theta), s = std::sin(theta);
  const float w = static_cast<float>(DeviceCoord(m_nNeedleHalfWidth));
  const std::int32_t inset = DeviceCoord(m_nNeedleInset);
  const float rx = static_cast<float>(e.rx), ry = static_cast<float>(e.ry);
  std::int32_t ax = 0, bx = 0;
  if (e.ry >= e.rx) {
    ax = rtdb::TruncateToInt(rx * c / ry * w);
    bx = rtdb::TruncateToInt(w * s);
  } else {
    ax = rtdb::TruncateToInt(w * c);
    bx = rtdb::TruncateToInt(ry * s / rx * w);
  }
  out[0] = POINT{e.cx + rtdb::TruncateToInt(static_cast<float>(e.rx - inset) * c),
                 e.cy - rtdb::TruncateToInt(static_cast<float>(e.ry - inset) * s)};
  out[1] = POINT{e.cx - bx, e.cy - ax};
  out[2] = POINT{e.cx - 2 * ax, e.cy + 2 * bx};
  out[3] = POINT{e.cx + bx, e.cy + ax};
}

void CDrawRotateTbl::DrawPointer(CDC* pDC, const CRect& a) {
  if (!(a.left < a.right && a.top < a.bottom)) return;
  const circscale::Ellipse e = circscale::EllipseOf(a);
  if (e.rx == 0 || e.ry == 0) return;
  float share = 0.0f;
  const float theta = ValueAngle(&share);
  DrawSector(pDC, a, theta, share);
  POINT needle[4];
  NeedlePolygon(a, needle);
  CBrush brush(m_crNeedle);
  CPen pen(PS_SOLID, 1, m_crNeedle);
  CGdiSelector selectBrush, selectPen;
  selectBrush.Select(pDC, &brush);
  selectPen.Select(pDC, &pen);
  pDC->Polygon(needle, 4);
}
