// The screen geometry of a set-point curve: the chart above, the status
// strip (run box, output box, elapsed time) and the control bar of twelve
// buttons at the bottom. Worked out from the object's rectangle, the width
// of the value-label column and the width of the run box's text.
#pragma once

#include "graphics/DrawRect.h"

struct PlanCurveLayout {
  static constexpr int kButtons = 12;
  CRect Chart;
  CRect Buttons[kButtons];
  CRect RunBox;
  CRect OutputBox;
  CRect TimeBox;
};

// Without the control bar the chart is the whole object and every other
// rectangle is empty.
PlanCurveLayout ComputePlanCurveLayout(const CRect& object, int yLabelWidth, int runTextWidth, bool noControlBar);
