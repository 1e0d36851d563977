/*
 * Loads a value bar, re-evaluates its value and range, and paints it beside a linear scale. Both
 * loading routes share LoadItems and end in AfterLoad, and Update then changes the floats that
 * Draw reads. Draw passes one working rectangle through the labels, the major ticks and the minor
 * ticks, and each step narrows or aligns it for the next, so their order is fixed. The orientation
 * and track length that these steps leave in m_track are what BarRect and FilledRect compute from,
 * so both rely on the scale having been drawn first.
 */
#include "controls/DrawSliderFill.h"

#include "controls/CtrlItems.h"
#include "controls/CtrlSupport.h"
#include "controls/PropertyText.h"
#include "controls/ValueControl.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "rtdb/ValueText.h"

CDrawSliderFill::CDrawSliderFill() { m_bDynamic = 1; }  // redrawn on every pass
CDrawSliderFill::~CDrawSliderFill() = default;

// Items 1 to 18 of the stream, in the order both forms store them.
bool CDrawSliderFill::LoadItems(ctrl::IItems& in) {
  // The colours pass through locals, so a read that stops early leaves both unchanged, while the
  // other items go straight into the object.
  std::uint32_t percent = 0, back = 0;
  // The orientation read here lasts only until Layout, which sets it again from the shape of the
  // rectangle.
  if (!in.Int32(m_track.bHorizontal) || !in.UInt32(percent) || !in.UInt32(back) || !in.Int32(m_nBorder) ||
      !in.Int32(m_bHidePercent) || !m_scale.LoadSettings(in) || !in.LogFont(m_scale.font))
    return false;
  m_crPercent = percent;
  m_crBack = back;
  return true;
}

void CDrawSliderFill::AfterLoad() {
  m_nListFlags = LIST_REFRESH;
  // A control with a condition starts hidden, and Update consults the condition only while this
  // flag is set.
  m_nCtrlFlag = m_condition.GetSize() > 0 ? 1 : 0;
  if (m_nCtrlFlag) m_bVisible = 0;
  // Starting at the minimum makes Share 0, so the bar is empty until the value code has been
  // evaluated.
  m_fValue = m_fMin;
  // Equal ends would make Share and Percentage divide by zero; a range of 5 to 5 loads as 5 to 6.
  valuectl::FixRange(m_fMin, m_fMax);
}

bool CDrawSliderFill::LoadTail(CGraphReader& reader) {
  ctrl::CStreamItems in(reader);
  if (!LoadItems(in) || !in.SkipText() || !in.SkipText() || !in.SkipText() || !in.Float(m_fMin) ||
      !in.Float(m_fMax) || !in.SkipText() || !in.Int32(m_bInvert) || !in.ByteBlock(m_condition) ||
      !in.ByteBlock(m_valueCode) || !in.ByteBlock(m_minCode) || !in.ByteBlock(m_maxCode))
    return false;
  AfterLoad();
  return true;
}

// Loading only: the base part; the visibility and value codes; items 1 to
// 18; the property text S; the minimum and maximum; a text; the invert
// flag. S's nested archive brings the range codes (two texts, the minimum
// code, the maximum code, a code block that is dropped); without the marker
// both codes are empty, as are those a short nested archive does not reach.
void CDrawSliderFill::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawCtrl::Serialize(ar);
  ctrl::CArchiveItems in(ar);
  CString text;
  in.ByteBlock(m_condition);
  in.ByteBlock(m_valueCode);
  LoadItems(in);
  in.Text(text);
  in.Float(m_fMin);
  in.Float(m_fMax);
  // The codes read whole before a short nested archive ends are kept.
  m_minCode.SetSize(0);
  m_maxCode.SetSize(0);
  // A nested archive that ends early throws inside this callback; proptext::Read catches it, so
  // loading goes on with the text after S.
  proptext::Read(text, [&](CArchive& nested) {
    nested.NestIn(ar);
    nested.ReadString();
    nested.ReadString();
    nested.ReadByteArray(m_minCode);
    nested.ReadByteArray(m_maxCode);
    CByteArray dropped;
    nested.ReadByteArray(dropped);
  });
  in.SkipText();
  in.Int32(m_bInvert);
  AfterLoad();
}

std::int32_t CDrawSliderFill::Update(CDrawView*, std::int32_t) {
  if (m_nCtrlFlag) {
    const std::int32_t r = ctrl::ApplyCondition(*this, m_condition, m_bInvert);
    // Any nonzero result ends the pass before the expressions are evaluated; only a positive one
    // is reported as a change.
    if (r != 0) return r > 0 ? 1 : 0;
  }
  bool changed = false;
  float v = 0.0f;
  // The minimum comes first because the maximum is checked against the new one: if both codes give
  // 10, the range becomes 10 to 11.
  if (m_minCode.GetSize() > 0 && ctrl::EvalFloat(GetRunContext(), m_minCode, v) && v != m_fMin) {
    m_fMin = v;
    changed = true;
  }
  if (m_maxCode.GetSize() > 0 && ctrl::EvalFloat(GetRunContext(), m_maxCode, v)) {
    if (v == m_fMin) v = m_fMin + 1.0f;
    if (v != m_fMax) {
      m_fMax = v;
      changed = true;
    }
  }
  if (m_valueCode.GetSize() > 0 && ctrl::EvalFloat(GetRunContext(), m_valueCode, v) && v != m_fValue) {
    m_fValue = v;
    return 1;
  }
  return changed ? 1 : 0;
}

void CDrawSliderFill::ScaleTo(CRect rcRef) {
  CDrawCtrl::ScaleTo(rcRef);
  ctrl::ScaleFontTo(rcRef, m_scale.font);
}

void CDrawSliderFill::ScaleFrom(CRect rcRef) {
  CDrawCtrl::ScaleFrom(rcRef);
  ctrl::ScaleFontFrom(rcRef, m_scale.font);
}

// Not clamped: a value outside the range gives less than 0 or more than 1. A reversed range works
// too: value 25 from 100 to 0 gives -75 / -100 = 0.75.
double CDrawSliderFill::Share() const {
  return (static_cast<double>(m_fValue) - m_fMin) / (static_cast<double>(m_fMax) - m_fMin);
}

std::int32_t CDrawSliderFill::Percentage() const {
  // Truncated, not rounded: 2 in a range of 0 to 3 shows 66.
  const std::int32_t p = rtdb::TruncateToInt((static_cast<double>(m_fValue) - m_fMin) * 100.0 /
                                             (static_cast<double>(m_fMax) - m_fMin));
  return p < 0 ? 0 : (p > 100 ? 100 : p);
}

CRect CDrawSliderFill::BarRect(const CRect& r) const {
  // Dividing before multiplying drops the remainder: 103 pixels in 10 divisions give a bar of 100.
  const std::int32_t along = m_scale.nMajor > 0 ? (linscale::Along(m_track, r) / m_scale.nMajor) * m_scale.nMajor : 0;
  CRect bar = r;
  if (m_track.bHorizontal)
    bar.right = DeviceCoord(std::int64_t{bar.left} + along);
  else
    bar.bottom = DeviceCoord(std::int64_t{bar.top} + along);
  return bar;
}

CRect CDrawSliderFill::FilledRect(const CRect& bar) const {
  // With a track of 200 and a share of 0.25, filled is 50: a horizontal bar ends 150 before its
  // right edge, a vertical one starts 50 above its bottom.
  const std::int64_t L = m_track.nTrackLength;
  const std::int64_t filled = rtdb::TruncateToInt(static_cast<double>(L) * Share());
  CRect part = bar;
  if (m_track.bHorizontal)
    part.right = ClampToInt32(bar.right - (L - filled));
  else
    part.top = ClampToInt32(bar.bottom - filled);
  // Kept inside the bar, also for values beyond the range.
  if (part.left < bar.left) part.left = bar.left;
  if (part.right > bar.right) part.right = bar.right;
  // A value below the minimum puts the right edge left of the bar, so the part collapses to zero
  // width.
  if (part.right < part.left) part.right = part.left;
  if (part.top < bar.top) part.top = bar.top;
  if (part.top > bar.bottom) part.top = bar.bottom;
  return part;
}

void CDrawSliderFill::Draw(CDC* pDC, CDC* pClipDC) {
  if (IsOutsideClip(pClipDC)) return;
  CRect r = DeviceRect(m_rcPos);
  // Orientation, label box and margin are kept between draws; whatever should make them be
  // measured again has to clear m_bLayoutDone.
  if (!m_bLayoutDone) {
    linscale::Layout(pDC, m_scale, linscale::Kind::kFill, m_fMin, m_fMax, 0, r, m_track);
    m_bLayoutDone = 1;
  }
  linscale::DrawLabels(pDC, m_scale, linscale::Kind::kFill, m_fMin, m_fMax, m_track, r);
  linscale::DrawMajorTicks(pDC, m_scale, m_track, r, m_ticks);
  linscale::DrawMinorTicks(pDC, m_scale, m_track, r, m_ticks);
  // In a small control the labels and ticks can use up the whole rectangle and turn it inside out;
  // no bar is drawn then.
  if (r.top <= r.bottom && r.left <= r.right) DrawBar(pDC, r);
}

void CDrawSliderFill::DrawBar(CDC* pDC, const CRect& r) {
  CRect bar = BarRect(r);
  pDC->FillSolidRect(&bar, m_crBack);
  const CRect filled = FilledRect(bar);
  {
    CBrush brush(m_logBrush.lbColor);
    CGdiSelector selectBrush, selectPen;
    selectBrush.Select(pDC, &brush);
    selectPen.SelectOrStock(pDC, FALSE, nullptr, NULL_PEN);
    pDC->Rectangle(&filled);
  }
  if (!m_bHidePercent) DrawPercentage(pDC, bar);
  if (m_nBorder == 1) pDC->DrawEdge(&bar, EDGE_SUNKEN, BF_RECT | BF_FLAT);
  if (m_nBorder == 2) pDC->DrawEdge(&bar, EDGE_SUNKEN, BF_RECT);
}

void CDrawSliderFill::DrawPercentage(CDC* pDC, const CRect& bar) {
  CString text;
  text.Format("%d%%", Percentage());
  CFont font;
  font.CreateFontIndirect(&m_scale.font);
  CGdiSelector selectFont;
  selectFont.Select(pDC, &font);
  const SIZE size = pDC->GetTextExtent(text);
  const std::int32_t cx = (bar.left + bar.right) / 2, cy = (bar.top + bar.bottom) / 2;
  // Right and bottom are derived from left and top, so an odd size keeps its full extent: a width
  // of 15 runs from cx - 7 to cx + 8.
  RECT box{cx - size.cx / 2, cy - size.cy / 2, cx - size.cx / 2 + size.cx, cy - size.cy / 2 + size.cy};
  const COLORREF oldColor = pDC->SetTextColor(m_crPercent);
  pDC->DrawText(text, &box, 0);
  pDC->SetTextColor(oldColor);
}
