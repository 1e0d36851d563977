// The view of a set-point curve: which stretch of the run and which value
// range its plot shows, the paging and zooming of the control bar and the
// screen points of the profile lines. Plain data and arithmetic: the curve
// keeps one and draws from it. Every conversion to screen coordinates is
// held within the int range, and a zero span or value range draws nothing
// instead of dividing by zero.
#pragma once

#include <cstdint>

#include "os/WinTypes.h"

class CPlanRecipe;
struct PlanRunInfo;

// A float truncated toward zero and held within the int32 range (NaN 0).
std::int32_t TruncToInt(double v);

struct PlanCurveView {
  // Full value range and span.
  float YMax = 10000.0f;
  float YMin = 0.0f;
  float Span = 1.0f;  // seconds
  // The view.
  std::int32_t Origin = 0;  // whole seconds at the left edge
  float OriginFraction = 0.0f;
  std::int32_t PageOffset = 0;
  std::int32_t PageCount = 1;
  float XZoom = 1.0f;
  float YZoom = 1.0f;
  float ViewYMin = 0.0f;
  float ViewYMax = 10000.0f;
  float ViewYRange = 10000.0f;
  std::int32_t RunStart = 0;

  // Span x XZoom for a positive zoom, else Span / -XZoom.
  float VisibleSpan() const;
  void ClampViewY();
  // Axis 0 pages the time (step 0 or 2 newest, 1 forward, -1 back, -2 the
  // run's first page), re-placing the view of a run that does not go on;
  // axis 1 moves the values a view height up (-1) or down (1). 1.
  int ScrollView(int axis, int step, const PlanRunInfo* run);
  // Zones 4 and 5: the time zoom one step up or down (0 skipped to +-2).
  void StepTimeZoom(int dir);
  // Zones 8 and 9: the value zoom one step up or down (0 becomes 1).
  void StepValueZoom(int dir);
  // Zone 10: both zooms 1, the full value range, the newest page.
  void Reset(const PlanRunInfo* run);
  // After a new sample while the run goes on: pages from the start to now
  // and the left edge of the page shown.
  void FollowRun(std::int32_t now, std::int32_t start);
};

// The zoom a script sets (methods 14 and 16): z + 1 for z >= 0, else z - 1;
// and the value it reads back (methods 15 and 17).
float ZoomFromScript(float z);
float ZoomToScript(float zoom);

struct PlanLineStyle {
  float UpperBandPercent = 0;
  float LowerBandPercent = 0;
  float UpperLimit = 0;
  float LowerLimit = 0;
};

// The points of profile line j (0 set point, 1 upper band, 2 lower band,
// 3 upper limit, 4 lower limit) of the recipe in the plot, for a run
// started at `start` (whole seconds); at most maxPoints. false when the
// line has nothing inside the view.
bool BuildLinePoints(const PlanCurveView& view, const RECT& plot, int line, const CPlanRecipe& recipe,
                     std::int32_t start, const PlanLineStyle& style, POINT* points, int maxPoints, int& count);
