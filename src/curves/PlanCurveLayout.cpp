// The set-point curve's geometry: the object is cut in eighths, six for the
// chart, one for the status strip and one for the control bar.
#include "curves/PlanCurveLayout.h"

#include <cstdint>

#include "curves/PlanCurveView.h"

namespace {

// The square button side s is the smaller of the bar's height and a fifteenth of its width. What
// twelve buttons leave of the width is cut into 17 gaps g. Buttons 0 to 5 start at the left edge,
// 6 to 9 at x2, and 10 and 11 are measured back from the right edge. A bar 530 wide and 30 high
// gives s = 30, g = 10 and a step of 40, so the groups start at 0, 280 and 450.
void LayOutButtons(const CRect& bar, CRect (&buttons)[PlanCurveLayout::kButtons]) {
  // In 64 bits: the edges of a wildly scaled object are far apart.
  const std::int64_t barW = static_cast<std::int64_t>(bar.right) - bar.left;
  const std::int64_t barH = static_cast<std::int64_t>(bar.bottom) - bar.top;
  std::int64_t s = barH;
  // Twelve sides then take at most 12/15 of the width, which keeps g positive for a bar of
  // positive width.
  if (barW / 15 < s) s = barW / 15;
  const std::int32_t top = ClampedSum(bar.top, (barH - s) / 2);
  const float g = static_cast<float>(barW - 12 * s) / 17;
  const float step = static_cast<float>(s) + g;
  const float x1 = static_cast<float>(bar.left);
  const float x2 = g > 0 ? x1 + 6.0f * static_cast<float>(s) + 10.0f * g : x1 + 6.0f * step;
  const float x3 = static_cast<float>(bar.right) - 2.0f * step;
  const int x2i = TruncToInt(x2);
  const int x3i = TruncToInt(x3);
  for (int i = 0; i < PlanCurveLayout::kButtons; ++i) {
    int left;
    if (i < 6) {
      left = TruncToInt(x1 + static_cast<float>(i) * step);
    } else if (i < 10) {
      left = TruncToInt(static_cast<float>(x2i) + static_cast<float>(i - 6) * step);
    } else {
      left = TruncToInt(static_cast<float>(x3i) + static_cast<float>(i - 10) * step);
    }
    buttons[i] = CRect(left, top, ClampedSum(left, s), ClampedSum(top, s));
  }
}

}  // namespace

PlanCurveLayout ComputePlanCurveLayout(const CRect& object, int yLabelWidth, int runTextWidth, bool noControlBar) {
  PlanCurveLayout l;
  if (noControlBar) {
    l.Chart = object;
    return l;
  }
  // Whole eighths: the remainder of the division goes to the control bar, which runs down to the
  // object's bottom. A height of 805 gives e = 100, the chart 0 to 600, the strip 604 to 697 and
  // the bar 703 to 802.
  const std::int64_t e = (static_cast<std::int64_t>(object.bottom) - object.top) / 8;
  const std::int64_t top = object.top;
  l.Chart = CRect(object.left, object.top, object.right, ClampToInt32(top + 6 * e));
  const CRect bar(ClampedSum(object.left, yLabelWidth), ClampToInt32(top + 7 * e + 3), ClampedSum(object.right, -5),
                  ClampedSum(object.bottom, -3));
  LayOutButtons(bar, l.Buttons);
  const CRect strip(ClampedSum(object.left, yLabelWidth), ClampToInt32(top + 6 * e + 1 + 3), object.right,
                    ClampToInt32(top + 7 * e - 1 - 2));
  const std::int64_t w = runTextWidth;
  l.RunBox = CRect(strip.left, strip.top, ClampedSum(strip.left, w), strip.bottom);
  l.OutputBox = CRect(ClampedSum(l.RunBox.right, 10), strip.top, ClampedSum(l.RunBox.right, 10 + w), strip.bottom);
  // The time box, six text widths wide, is centred in the strip but starts at least 5 pixels right
  // of the output box.
  std::int64_t timeLeft = strip.left + (static_cast<std::int64_t>(strip.right) - strip.left - 6 * w) / 2;
  if (timeLeft < static_cast<std::int64_t>(l.OutputBox.right) + 5) timeLeft = static_cast<std::int64_t>(l.OutputBox.right) + 5;
  l.TimeBox = CRect(ClampToInt32(timeLeft), strip.top, ClampToInt32(timeLeft + 6 * w), strip.bottom);
  return l;
}
