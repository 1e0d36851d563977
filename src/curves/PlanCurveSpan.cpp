// Span units of the set-point curve.
#include "curves/PlanCurveSpan.h"

#include <cmath>
#include <limits>

namespace {

bool IsKnownUnit(std::int32_t unit) { return unit >= 0 && unit <= 5; }

// The factor of the step from unit u to u + 1 (both inside 0..5).
double StepUpFactor(std::int32_t u) {
  static const double kFactors[5] = {60.0, 60.0, 24.0, 30.0, 12.0};
  return kFactors[u];
}

std::int32_t ClampUnit(std::int32_t unit) { return unit < 0 ? 0 : (unit > 5 ? 5 : unit); }

}  // namespace

double SpanUnitFactor(std::int32_t unit) {
  static const double kFactors[6] = {1.0, 60.0, 3600.0, 86400.0, 2592000.0, 31104000.0};
  return IsKnownUnit(unit) ? kFactors[unit] : 1.0;
}

float GetSpanInUnit(PlanSpan& s) {
  if (s.SpanUnit == 1 || s.SpanUnit < 2 || s.SpanUnit > 5) s.DayAligned = 0;
  return static_cast<float>(static_cast<double>(s.Span) / SpanUnitFactor(s.SpanUnit));
}

bool SetSpanInUnit(PlanSpan& s, float value) {
  if (std::isnan(value) || value <= 1.0f) return false;
  const double span = static_cast<double>(value) * SpanUnitFactor(s.SpanUnit);
  if (!std::isfinite(static_cast<float>(span))) return false;
  s.HasSpanCode = 0;
  s.Span = static_cast<float>(span);
  if (s.SpanUnit <= 1 || s.SpanUnit > 5) s.DayAligned = 0;
  return true;
}

void ChangeSpanUnit(PlanSpan& s, std::int32_t oldUnit, std::int32_t newUnit) {
  if (oldUnit == newUnit) return;
  // Steps between units outside 0..5 have no factor: the walk starts and
  // ends at the nearest known unit.
  if (!IsKnownUnit(oldUnit)) s.DayAligned = 0;
  const std::int32_t from = ClampUnit(oldUnit);
  const std::int32_t to = ClampUnit(newUnit);
  double span = s.Span;
  for (std::int32_t u = from; u < to; ++u) span *= StepUpFactor(u);
  for (std::int32_t u = from; u > to; --u) span /= StepUpFactor(u - 1);
  float f = static_cast<float>(span);
  if (!(f > 1.0f)) f = 1.0f;
  if (!std::isfinite(f)) f = std::numeric_limits<float>::max();
  s.Span = f;
  s.SpanUnit = newUnit;
}
