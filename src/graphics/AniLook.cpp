// The connections that change how their owner looks: colours by value
// ranges, blinking, horizontal and vertical motion, size or clipping, a
// label's text and visibility. Each evaluates its expression in Apply and
// writes the result into its owner; a failed evaluation changes nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <string>

#include "graphics/AniMath.h"
#include "graphics/AniObj.h"
#include "graphics/DrawContainers.h"
#include "graphics/DrawShapes.h"
#include "graphics/GraphicsServices.h"
#include "rtdb/ValueText.h"
#include "script/ScriptEngine.h"

namespace {

CDrawCell* AsCell(CDrawObj* owner) {
  return owner && owner->GetSpecialKind() == 1 ? dynamic_cast<CDrawCell*>(owner) : nullptr;
}

CDrawLabel* AsLabel(CDrawObj* owner) {
  return owner && owner->GetSpecialKind() == 2 ? dynamic_cast<CDrawLabel*>(owner) : nullptr;
}

CDrawPoly* AsPoly(CDrawObj* owner) {
  return owner && owner->GetSpecialKind() == 3 ? dynamic_cast<CDrawPoly*>(owner) : nullptr;
}

bool IsShown(const CDrawObj& owner) { return owner.m_bVisible >= 1; }

// v truncated toward zero, the way the connections make a whole number of
// an evaluated value.
std::int32_t Whole(float v) { return rtdb::TruncateToInt(v); }

// A computed value truncated toward zero in 64 bits and saturated to
// +-limit; false for NaN.
bool TruncSaturated(float f, std::int64_t& out, std::int64_t limit = std::numeric_limits<std::int32_t>::max()) {
  if (std::isnan(f)) return false;
  const double d = static_cast<double>(f);
  if (d >= static_cast<double>(limit))
    out = limit;
  else if (d <= -static_cast<double>(limit))
    out = -limit;
  else
    out = static_cast<std::int64_t>(d);
  return true;
}

// a * b / c in 64 bits, rounded to the nearest with halves away from zero
// (the platform's multiply-divide); c is positive here.
std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c) {
  const std::int64_t product = a * b;
  const std::int64_t half = c / 2;
  return product >= 0 ? (product + half) / c : (product - half) / c;
}

}  // namespace

// --- line and fill colours --------------------------------------------------

void CAniFillColor::Bind(CDrawObj* pOwner) {
  CAniObj::Bind(pOwner);
  m_pBlink = nullptr;
  for (auto& c : pOwner->m_arrConnections) {
    if (c->IsBlink() == 1) {
      m_pBlink = c.get();
      return;  // the last colour stays as it was
    }
  }
  m_crLast = OwnerColor();
}

std::int32_t CAniFillColor::Apply(std::int32_t reason) {
  if (reason > 0 || !m_pOwner) return 0;
  float v = 0.0f;
  if (!Evaluate(v)) return 0;
  const std::int32_t i = FindRange(m_arrLimits, m_arrColors.size(), v);
  if (i < 0) return 0;
  const COLORREF c = m_arrColors[static_cast<std::size_t>(i)];
  if (c == m_crLast) return 0;
  SetOwnerColor(c);
  m_crLast = c;
  // The blink saves the owner's colours: it takes the new one as its own.
  if (m_pBlink) m_pBlink->Bind(m_pOwner);
  return 1;
}

COLORREF CAniPen::OwnerColor() const { return m_pOwner->m_logPen.lopnColor; }

void CAniPen::SetOwnerColor(COLORREF c) {
  m_pOwner->m_bUsePen = 1;
  m_pOwner->m_logPen.lopnColor = c;
  if (CDrawCell* cell = AsCell(m_pOwner)) cell->m_bOverridePen = 1;
}

COLORREF CAniBrush::OwnerColor() const { return m_pOwner->m_logBrush.lbColor; }

void CAniBrush::SetOwnerColor(COLORREF c) {
  m_pOwner->m_bUseBrush = 1;
  m_pOwner->m_logBrush.lbColor = c;
  if (CDrawCell* cell = AsCell(m_pOwner)) cell->m_bOverrideBrush = 1;
}

// --- text colour -------------------------------------------------------------

void CAniTextColor::Bind(CDrawObj* pOwner) {
  CAniObj::Bind(pOwner);
  if (CDrawLabel* label = AsLabel(pOwner))
    m_crLast = label->m_crText;
  else if (CDrawCell* cell = AsCell(pOwner))
    m_crLast = cell->m_crText;
}

std::int32_t CAniTextColor::Apply(std::int32_t) {
  if (!m_pOwner) return 0;
  float v = 0.0f;
  if (!Evaluate(v)) return 0;
  CDrawLabel* label = AsLabel(m_pOwner);
  CDrawCell* cell = AsCell(m_pOwner);
  // Only labels and cells have a text colour: any other owner never changes.
  if (!label && !cell) return 0;
  const std::int32_t i = FindRange(m_arrLimits, m_arrColors.size(), v);
  if (i < 0) return 0;
  const COLORREF c = m_arrColors[static_cast<std::size_t>(i)];
  if (c == m_crLast) return 0;
  if (label) {
    label->m_crText = c;
  } else {
    cell->m_bOverrideText = 1;
    cell->m_crText = c;
  }
  m_crLast = c;
  return 1;
}

// --- blink -------------------------------------------------------------------

void CAniBlink::Bind(CDrawObj* pOwner) {
  CAniObj::Bind(pOwner);
  m_crSavedPen = pOwner->m_logPen.lopnColor;
  m_crSavedBrush = pOwner->m_logBrush.lbColor;
  m_crSavedText = 0;
  if (CDrawLabel* label = AsLabel(pOwner))
    m_crSavedText = label->m_crText;
  else if (CDrawCell* cell = AsCell(pOwner))
    m_crSavedText = cell->m_crText;
  pOwner->m_bDynamic = 1;
}

namespace {

// The colour of the other phase: the blink colour while the own one shows.
COLORREF Flip(COLORREF current, COLORREF own, COLORREF blink) { return current == own ? blink : own; }

}  // namespace

std::int32_t CAniBlink::Apply(std::int32_t reason) {
  if (reason > 0 || !m_pOwner) return 0;
  float v = 0.0f;
  if (!Evaluate(v)) return 0;
  const bool on = Whole(v) != 0;
  CDrawObj& owner = *m_pOwner;
  CDrawCell* cell = AsCell(m_pOwner);
  // A label's text colour blinks on the label's own reason only.
  CDrawLabel* label = reason == -1 ? AsLabel(m_pOwner) : nullptr;
  if (m_nMode == 0) {
    if (!on) {
      owner.m_nAniState &= ~0x01;
      if (!m_bActive || IsShown(owner)) return 0;
      owner.m_bVisible = 1;  // shown again without the covering rule
      m_bActive = 0;
      return 1;
    }
    owner.m_nAniState |= 0x01;
    m_bActive = 1;
    owner.SetVisible(IsShown(owner) ? 0 : 1);
    return 1;
  }
  if (!on) {
    if (!m_bActive) return 0;
    if (cell) cell->m_bOverridePen = cell->m_bOverrideBrush = cell->m_bOverrideText = 0;
    owner.m_logPen.lopnColor = m_crSavedPen;
    owner.m_logBrush.lbColor = m_crSavedBrush;
    if (label) label->m_crText = m_crSavedText;
    m_bActive = 0;
    return 1;
  }
  m_bActive = 1;
  const bool penWasOwn = owner.m_logPen.lopnColor == m_crSavedPen;
  owner.m_logPen.lopnColor = Flip(owner.m_logPen.lopnColor, m_crSavedPen, m_crBlinkPen);
  const bool brushWasOwn = owner.m_logBrush.lbColor == m_crSavedBrush;
  owner.m_logBrush.lbColor = Flip(owner.m_logBrush.lbColor, m_crSavedBrush, m_crBlinkBrush);
  if (cell) {
    cell->m_bOverridePen = penWasOwn ? 1 : 0;
    cell->m_bOverrideBrush = brushWasOwn ? 1 : 0;
    cell->m_bOverrideText = 1;
    cell->m_crText = Flip(cell->m_crText, m_crSavedText, m_crBlinkText);
  }
  if (label) label->m_crText = Flip(label->m_crText, m_crSavedText, m_crBlinkText);
  return 1;
}

// --- moves -------------------------------------------------------------------

void CAniHMove::Bind(CDrawObj* pOwner) {
  CAniObj::Bind(pOwner);
  m_nBase = ClampToInt32(SpanCentre(pOwner->m_rcPos.left, pOwner->m_rcPos.right));
  pOwner->m_bDynamic = 1;
}

void CAniVMove::Bind(CDrawObj* pOwner) {
  CAniObj::Bind(pOwner);
  m_nBase = ClampToInt32(SpanCentre(pOwner->m_rcPos.top, pOwner->m_rcPos.bottom));
  pOwner->m_bDynamic = 1;
}

std::int32_t CAniHMove::Apply(std::int32_t reason) {
  if (reason > 0 || !m_pOwner) return 0;
  float v = 0.0f;
  if (!Evaluate(v)) return 0;
  const float span = static_cast<float>(static_cast<std::int64_t>(m_nPixelMax) - m_nPixelMin);
  // Multiplied before it is divided.
  const float scaled = (v - m_fValueMin) * span / (m_fValueMax - m_fValueMin);
  const float offset = static_cast<float>(m_nPixelMin) + scaled;
  return MoveTo(static_cast<float>(m_nBase) + offset, true);
}

std::int32_t CAniVMove::Apply(std::int32_t reason) {
  if (reason > 0 || !m_pOwner) return 0;
  float v = 0.0f;
  if (!Evaluate(v)) return 0;
  const float span = static_cast<float>(static_cast<std::int64_t>(m_nPixelMax) - m_nPixelMin);
  // The pixel span is divided by the value span first.
  const float ratio = span / (m_fValueMax - m_fValueMin);
  const float offset = static_cast<float>(m_nPixelMin) + (v - m_fValueMin) * ratio;
  return MoveTo(static_cast<float>(m_nBase) + offset, false);
}

namespace {

// The shift along one axis limited so that no coordinate of the rectangle
// (nor of a polygon's points) leaves the 32-bit range.
std::int64_t LimitShift(std::int64_t d, std::int64_t lowest, std::int64_t highest) {
  const std::int64_t down = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min()) - lowest;
  const std::int64_t up = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) - highest;
  if (d < down) return down;
  if (d > up) return up;
  return d;
}

}  // namespace

std::int32_t CAniMove::MoveTo(float position, bool horizontal) {
  CDrawObj& owner = *m_pOwner;
  const CRect& rc = owner.m_rcPos;
  const std::int64_t centre = horizontal ? SpanCentre(rc.left, rc.right) : SpanCentre(rc.top, rc.bottom);
  std::int64_t target = 0;
  if (!TruncSaturated(position, target) || target == centre) return 0;
  // The step may span the whole 32-bit range: up to 2^32 - 1 either way.
  std::int64_t d = 0;
  if (!TruncSaturated(position - static_cast<float>(centre), d, std::int64_t{1} << 33)) return 0;
  std::int64_t lowest = horizontal ? std::min(rc.left, rc.right) : std::min(rc.top, rc.bottom);
  std::int64_t highest = horizontal ? std::max(rc.left, rc.right) : std::max(rc.top, rc.bottom);
  CDrawPoly* poly = AsPoly(m_pOwner);
  if (poly) {
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(poly->m_nPoints, 0)), poly->m_pPoints.size());
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t c = horizontal ? poly->m_pPoints[i].x : poly->m_pPoints[i].y;
      lowest = std::min(lowest, c);
      highest = std::max(highest, c);
    }
  }
  const std::int64_t limited = LimitShift(d, lowest, highest);
  if (limited == 0 && d != 0) return 0;  // at the edge of the coordinate range
  // Two halves, each within 32 bits.
  const std::int64_t first = limited / 2;
  for (const std::int64_t part : {first, limited - first}) {
    const std::int32_t step = static_cast<std::int32_t>(part);
    if (step == 0) continue;
    if (poly)
      poly->MoveBy(horizontal ? step : 0, horizontal ? 0 : step);
    else
      owner.m_rcPos.OffsetRect(horizontal ? step : 0, horizontal ? 0 : step);
  }
  return 1;
}

// --- size --------------------------------------------------------------------

void CAniSize::Bind(CDrawObj* pOwner) {
  CAniObj::Bind(pOwner);
  m_nBaseWidth = ClampToInt32(SpanLength(pOwner->m_rcPos.left, pOwner->m_rcPos.right));
  m_nBaseHeight = ClampToInt32(SpanLength(pOwner->m_rcPos.top, pOwner->m_rcPos.bottom));
  pOwner->m_bDynamic = 1;
}

std::int32_t CAniSize::Apply(std::int32_t reason) {
  if (reason > 0 || !m_pOwner) return 0;
  float v = 0.0f;
  if (!Evaluate(v)) return 0;
  if (v >= m_fValueMax) v = m_fValueMax;
  if (v <= m_fValueMin) v = m_fValueMin;
  // The quotient first, then the product.
  const float quotient = static_cast<float>(static_cast<std::int64_t>(m_nPercentMin) - m_nPercentMax) /
                         (m_fValueMin - m_fValueMax);
  std::int64_t step = 0;
  if (!TruncSaturated((v - m_fValueMin) * quotient, step)) return 0;
  std::int64_t p = m_nPercentMin + step;
  p = std::clamp<std::int64_t>(p, 0, std::numeric_limits<std::int32_t>::max());
  const std::int64_t w = ClampToInt32(MulDiv64(m_nBaseWidth, p, 100));
  const std::int64_t h = ClampToInt32(MulDiv64(m_nBaseHeight, p, 100));
  CDrawObj& owner = *m_pOwner;
  const std::int64_t cx = SpanCentre(owner.m_rcPos.left, owner.m_rcPos.right);
  const std::int64_t cy = SpanCentre(owner.m_rcPos.top, owner.m_rcPos.bottom);
  std::int64_t left = owner.m_rcPos.left, top = owner.m_rcPos.top;
  std::int64_t right = owner.m_rcPos.right, bottom = owner.m_rcPos.bottom;
  switch (m_nAnchor) {
    case 0: left = cx - w / 2; top = cy - h / 2; right = cx + w / 2; bottom = cy + h / 2; break;
    case 1: left = cx - w / 2; right = cx + w / 2; break;
    case 2: top = cy - h / 2; bottom = cy + h / 2; break;
    case 3: top = bottom - h; break;
    case 4: bottom = top + h; break;
    case 5: left = right - w; break;
    case 6: right = left + w; break;
    default: break;
  }
  const CRect r(ClampToInt32(left), ClampToInt32(top), ClampToInt32(right), ClampToInt32(bottom));
  if (!m_bClip) {
    // A change of position alone is not applied.
    if (SpanLength(r.left, r.right) == SpanLength(owner.m_rcPos.left, owner.m_rcPos.right) &&
        SpanLength(r.top, r.bottom) == SpanLength(owner.m_rcPos.top, owner.m_rcPos.bottom))
      return 0;
    owner.SetRect(&r);
    return 1;
  }
  if (owner.m_pClipRect) {
    const CRect& old = *owner.m_pClipRect;
    if (old.left == r.left && old.top == r.top && old.right == r.right && old.bottom == r.bottom) return 0;
  }
  owner.m_pClipRect = std::make_unique<CRect>(r);
  return 1;
}

// --- text output -------------------------------------------------------------

namespace {

locale_t ClassicLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// The value written with "%[w][.d]f" in the C locale: the width is left out
// outside 0 to 10, the decimals outside 0 to 5.
CString FormatNumber(float v, std::int32_t width, std::int32_t decimals) {
  std::string format = "%";
  if (width >= 0 && width <= 10) format += std::to_string(width);
  if (decimals >= 0 && decimals <= 5) format += "." + std::to_string(decimals);
  format += "f";
  char buffer[64];
  const locale_t previous = uselocale(ClassicLocale());
  const int n = std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<double>(v));
  uselocale(previous);
  if (n < 0) return CString();
  if (static_cast<std::size_t>(n) < sizeof buffer) return CString(buffer);
  // The largest floats need more digits than the buffer holds.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  uselocale(ClassicLocale());
  std::snprintf(&big[0], big.size(), format.c_str(), static_cast<double>(v));
  uselocale(previous);
  return CString(big.c_str());
}

}  // namespace

void CAniOutput::Bind(CDrawObj* pOwner) {
  CAniObj::Bind(pOwner);
  pOwner->m_bDynamic = 1;
}

std::int32_t CAniOutput::Apply(std::int32_t reason) {
  CDrawLabel* label = reason == -1 ? AsLabel(m_pOwner) : nullptr;
  if (!label) return 0;
  label->m_nAlign = m_nAlign;
  const CString before = label->m_strText;
  if (m_nMode == 0) {
    float v = 0.0f;
    if (!Evaluate(v)) return 0;
    const CString& s = Whole(v) != 0 ? m_strOn : m_strOff;
    if (s == label->m_strText) return 0;
    label->m_strText = s;
  } else if (m_nMode == 1) {
    float v = 0.0f;
    if (!Evaluate(v)) return 0;
    if (v != m_fLast) {
      label->m_strText = FormatNumber(v, m_nWidth, m_nDecimals);
      m_fLast = v;
    }
  } else {
    const CScriptEngine* engine = GetRunEngine(OwnerRun());
    CString s;
    if (!engine || engine->EvalStringExpression(m_code, s, true) != SCRIPT_OK) return 0;
    if (s == label->m_strText) return 0;
    label->m_strText = s;
  }
  // The alignment copy alone asks no redraw.
  return label->m_strText == before ? 0 : 1;
}

// --- visibility --------------------------------------------------------------

void CAniVisible::Bind(CDrawObj* pOwner) {
  CAniObj::Bind(pOwner);
  if (m_code.GetSize() >= 1) pOwner->m_bVisible = 1;
  pOwner->m_bDynamic = 1;
}

std::int32_t CAniVisible::Apply(std::int32_t reason) {
  if (reason > 0 || !m_pOwner) return 0;
  float v = 0.0f;
  if (!Evaluate(v)) return 0;
  const std::int32_t n = Whole(v);
  const bool show = m_bInvert ? n == 0 : n != 0;
  if (IsShown(*m_pOwner) == show) return 0;
  if (!show)
    m_pOwner->SetVisible(0);
  else if ((m_pOwner->m_nAniState & 0x01) == 0)
    m_pOwner->SetVisible(1);  // a blinking owner is left to its blink
  return 1;
}
