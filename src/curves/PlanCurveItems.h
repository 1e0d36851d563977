// The set-point curve's own items, after those it shares with the real-time
// curve: output period, the ignored rectangle, the current recipe and the
// recipes, limits and bands, the five line flags and pens, the output object,
// the key suffix and the control-bar switch. Both load forms (project stream
// and archive) read into the same record; every count is checked against
// the bytes left before anything is allocated for it.
#pragma once

#include <cstdint>
#include <vector>

#include "curves/PlanProfileSet.h"
#include "gdi/GdiObjects.h"
#include "os/CString.h"

class CArchive;
class CGraphReader;

struct PlanCurveItems {
  static constexpr int kLines = 5;  // set point, upper band, lower band, upper limit, lower limit

  std::int32_t OutputPeriod = 0;
  // Recipes, CurRecipe, the limits, the bands and OutputName.
  CPlanProfileSet Profiles;
  std::vector<std::int32_t> LineShown;
  std::vector<LOGPEN> LinePens;
  CString KeySuffix;
  std::int32_t NoControlBar = 0;
};

// Items 40 to 49 of the project stream. false when the stream ends early or
// a count does not fit (the reader keeps the refusal).
bool ReadPlanCurveItems(CGraphReader& in, PlanCurveItems& items);
// The same items in the archive form; a fault throws CArchiveException.
void ReadPlanCurveItems(CArchive& ar, PlanCurveItems& items);
// A key suffix as loaded: a last '*' is dropped.
CString TrimKeySuffix(const CString& suffix);
