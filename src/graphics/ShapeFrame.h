// The frame every shape's drawing shares: the brush and the pen made from
// the object's records when its flags are set (NULL_BRUSH and NULL_PEN when
// they are clear), selected into the DC, and at the end of the scope
// selected out again before they are destroyed.
#pragma once

#include <cstdint>

#include "gdi/GdiObjects.h"
#include "graphics/DrawObj.h"

class CDC;

class CShapeFrame {
public:
  // False, with nothing selected, when a flagged brush or pen cannot be
  // made. Without bBrush the DC's brush is left alone (lines and arcs).
  bool Begin(const CDrawObj& obj, CDC* pDC, bool bBrush = true);

private:
  // Declared before the selectors, so that they are destroyed after them.
  CBrush m_brush;
  CPen m_pen;
  CGdiSelector m_selBrush;
  CGdiSelector m_selPen;
};

// b - a in the wrapping 32-bit arithmetic of the shapes, so that a corrupt
// rectangle's size is a (meaningless) number rather than an overflow.
inline std::int32_t SpanOf(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a));
}
