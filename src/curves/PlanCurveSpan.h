// The span units of the set-point curve: 0 seconds, 1 minutes, 2 hours,
// 3 days, 4 months of 30 days, 5 years of 360 days. The curve keeps its span
// in seconds; scripts read and write it in the curve's unit.
#pragma once

#include <cstdint>

// Seconds per unit; 1 for a unit outside 0..5.
double SpanUnitFactor(std::int32_t unit);

struct PlanSpan {
  float Span = 1.0f;            // seconds
  std::int32_t SpanUnit = 0;
  std::int32_t DayAligned = 0;
  std::uint8_t HasSpanCode = 0;
};

// The span in the curve's unit; reading it with unit 1, or with a unit
// outside 2..5, clears the day alignment.
float GetSpanInUnit(PlanSpan& s);
// false (nothing changed) for a value of 1.0 or less or not a number;
// otherwise the span expression is switched off and the span set from the
// value in the curve's unit. Units 0 and 1, and units outside 0..5, clear
// the day alignment.
bool SetSpanInUnit(PlanSpan& s, float value);
// Keeps the span's number in the new unit: each step up multiplies by the
// step's factor (60, 60, 24, 30, 12), each step down divides by it; a step
// from a unit outside 0..5 has no factor and clears the day alignment. A
// result of 1.0 or less becomes 1.0. Sets SpanUnit to the new unit.
void ChangeSpanUnit(PlanSpan& s, std::int32_t oldUnit, std::int32_t newUnit);
