// Shared by the tests of the curve properties dialog: a pen as the dialog
// is handed it (range 0 to 100, one decimal, a solid 1-pixel line).
#pragma once

#include "curves/DrawHisPic.h"

namespace curveproptest {

inline HisCurveItem Pen(const char* content, int shown, const char* unit, COLORREF colour) {
  HisCurveItem p;
  p.content = content;
  p.shown = shown;
  p.unit = unit;
  p.decimals = 1;
  p.minText = "0";
  p.maxText = "100";
  p.line.lopnStyle = 6;
  p.line.lopnWidth.x = 1;
  p.line.lopnColor = colour;
  return p;
}

}  // namespace curveproptest
