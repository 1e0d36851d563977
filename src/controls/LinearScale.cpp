#include "controls/LinearScale.h"

#include "controls/CircularScale.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/TextRenderer.h"
#include "graphics/DrawObj.h"
#include "controls/ValueControl.h"
#include "graphics/GraphReader.h"

namespace linscale {

namespace {

bool OnFirstSide(const Settings& s) { return s.nPosition == 1 || s.nPosition == 3; }
bool OnSecondSide(const Settings& s) { return s.nPosition == 2 || s.nPosition == 3; }

void DrawLines(CDC* pDC, const Lines& lines, std::int32_t width, COLORREF color) {
  if (lines.empty()) return;
  CPen pen(PS_SOLID, width, color);
  CGdiSelector selectPen;
  selectPen.Select(pDC, &pen);
  for (const auto& line : lines) {
    pDC->MoveTo(line.first);
    pDC->LineTo(line.second);
  }
}

// A tick across the track at along coordinate a, from across coordinate b0
// to b1.
std::pair<POINT, POINT> Tick(const State& st, std::int32_t a, std::int32_t b0, std::int32_t b1) {
  if (st.bHorizontal) return {POINT{a, b0}, POINT{a, b1}};
  return {POINT{b0, a}, POINT{b1, a}};
}

std::int32_t Larger(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

}  // namespace

bool Settings::LoadSettings(CGraphReader& in) {
  if (!valuectl::ReadColours(in, crMajor, crMinor, crLabel) || !in.Int32(nMajor) || !in.Int32(nMinor) ||
      !in.Int32(nMajorLength) || !in.Int32(nMinorLength) || !in.Int32(nMajorPen) || !in.Int32(nMinorPen) ||
      !in.Int32(nLabelInterval) || !in.Int32(nDecimals) || !in.Int32(nPosition))
    return false;
  if (nMajor == 0) nMajor = 1;
  if (nMinor == 0) nMinor = 1;
  return true;
}

void Layout(CDC* pDC, const Settings& s, Kind kind, float minimum, float maximum, std::int32_t thumbThickness,
            const CRect& rc, State& st) {
  st.bHorizontal = rc.Width() > rc.Height() ? 1 : 0;
  st.labelBox = SIZE{0, 0};
  if (s.nPosition != 0) {
    CFont font;
    font.CreateFontIndirect(&s.font);
    CGdiSelector selectFont;
    selectFont.Select(pDC, &font);
    const SIZE low = pDC->GetTextExtent(circscale::FormatLabel(s.nDecimals, minimum, true));
    const SIZE high = pDC->GetTextExtent(circscale::FormatLabel(s.nDecimals, maximum, true));
    if (kind == Kind::kSlider)
      st.labelBox = SIZE{Larger(low.cx, high.cx), Larger(low.cy, high.cy)};
    else if (st.bHorizontal)
      st.labelBox = low.cx > high.cx ? low : high;
    else
      st.labelBox = low.cy > high.cy ? low : high;
  }
  const std::int32_t label = st.bHorizontal ? st.labelBox.cx : st.labelBox.cy;
  st.nMargin = kind == Kind::kSlider ? Larger(label, Larger(4, thumbThickness)) : label;
}

void DrawLabels(CDC* pDC, const Settings& s, Kind kind, float minimum, float maximum, const State& st, CRect& rc) {
  if (s.nLabelInterval < 1 || s.nMajor <= 0) return;
  if (s.nPosition < 1 || s.nPosition > 3) return;
  CFont font;
  font.CreateFontIndirect(&s.font);
  CGdiSelector selectFont;
  selectFont.Select(pDC, &font);
  const COLORREF oldColor = pDC->SetTextColor(s.crLabel);
  const std::int32_t n = s.nMajor, lw = st.labelBox.cx, lh = st.labelBox.cy;
  const std::int32_t W = rc.Width(), H = rc.Height(), margin = st.nMargin;
  POINT cell{0, 0};
  POINT step{0, 0};
  if (!st.bHorizontal) {
    const std::int32_t division = (H - margin) / n;
    cell = POINT{OnFirstSide(s) ? rc.left : rc.right - lw, rc.top + division * n};
    step = POINT{0, -division};
  } else {
    cell = POINT{rc.left + (margin - lw) / 2, OnFirstSide(s) ? rc.top : rc.bottom - lh};
    step = POINT{(W - margin) / n, 0};
  }
  const float valueStep = (maximum - minimum) / static_cast<float>(n);
  float v = minimum;
  for (std::int32_t i = 0; i <= n; ++i) {
    if (i % s.nLabelInterval == 0) {
      RECT box{cell.x, cell.y, cell.x + lw, cell.y + lh};
      pDC->DrawText(circscale::FormatLabel(s.nDecimals, v), &box, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
    cell.x += step.x;
    cell.y += step.y;
    if (kind == Kind::kFill && i == n - 1)
      v = maximum;
    else
      v += valueStep;
  }
  pDC->SetTextColor(oldColor);
  if (OnFirstSide(s)) {
    if (st.bHorizontal)
      rc.top += lh;
    else
      rc.left += lw;
  } else if (st.bHorizontal) {
    rc.bottom -= lh;
  } else {
    rc.right -= lw;
  }
}

void AlignTrack(const Settings& s, State& st, CRect& rc) {
  if (s.nMajor <= 0) return;
  const std::int32_t usable = ((Along(st, rc) - st.nMargin) / s.nMajor) * s.nMajor;
  if (st.bHorizontal) {
    rc.left += st.nMargin / 2;
    rc.right = rc.left + usable;
    st.nTrackStart = rc.left;
    st.nTrackEnd = rc.right;
  } else {
    rc.top += st.nMargin / 2;
    rc.bottom = rc.top + usable;
    st.nTrackStart = rc.top;
    st.nTrackEnd = rc.bottom;
  }
  st.nTrackLength = Along(st, rc);
}

Lines MajorTickLines(const Settings& s, const State& st, const CRect& rc) {
  Lines lines;
  if (s.nMajor <= 0) return lines;
  const std::int32_t first = st.bHorizontal ? rc.top : rc.left;
  const std::int32_t second = st.bHorizontal ? rc.bottom : rc.right;
  const std::int32_t L = s.nMajorLength;
  for (std::int32_t i = 0; i <= s.nMajor; ++i) {
    const std::int32_t a = st.nTrackStart + i * (st.nTrackLength / s.nMajor);
    if (OnFirstSide(s)) lines.push_back(Tick(st, a, first, first + L));
    if (OnSecondSide(s)) lines.push_back(Tick(st, a, second, second - L));
  }
  return lines;
}

Lines MinorTickLines(const Settings& s, const State& st, const CRect& rc) {
  Lines lines;
  if (s.nMajor <= 0 || s.nMinor <= 0) return lines;
  const std::int32_t first = st.bHorizontal ? rc.top : rc.left;
  const std::int32_t second = st.bHorizontal ? rc.bottom : rc.right;
  const std::int32_t ML = s.nMajorLength, mL = s.nMinorLength;
  const std::int32_t spacing = st.nTrackLength / s.nMajor;
  const std::int32_t sub = (spacing * 1024) / s.nMinor;
  for (std::int32_t k = 0; k < s.nMajor; ++k) {
    for (std::int32_t j = 1; j < s.nMinor; ++j) {
      const std::int32_t a = st.nTrackStart + k * spacing + (sub * j) / 1024;
      if (OnFirstSide(s)) lines.push_back(Tick(st, a, first + ML - mL, first + ML));
      if (OnSecondSide(s)) lines.push_back(Tick(st, a, second - ML + mL, second - ML));
    }
  }
  return lines;
}

void DrawMajorTicks(CDC* pDC, const Settings& s, State& st, CRect& rc) {
  if (s.nMajor <= 0) return;
  AlignTrack(s, st, rc);
  DrawLines(pDC, MajorTickLines(s, st, rc), s.nMajorPen, s.crMajor);
}

void DrawMinorTicks(CDC* pDC, const Settings& s, const State& st, CRect& rc) {
  if (s.nMajor <= 0 || s.nMinor <= 0) return;
  DrawLines(pDC, MinorTickLines(s, st, rc), s.nMinorPen, s.crMinor);
  const std::int32_t shrink = s.nMajorLength + 2;
  if (OnFirstSide(s)) {
    if (st.bHorizontal)
      rc.top += shrink;
    else
      rc.left += shrink;
  }
  if (OnSecondSide(s)) {
    if (st.bHorizontal)
      rc.bottom -= shrink;
    else
      rc.right -= shrink;
  }
}

}  // namespace linscale
