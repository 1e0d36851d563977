// The graphic object factory learns the curve classes of this folder by
// their type codes.
#include <memory>

#include "curves/DrawHisPic.h"
#include "curves/DrawPic.h"
#include "curves/DrawPlanPicRun.h"
#include "curves/RegisterCurves.h"
#include "graphics/DrawFactory.h"

namespace {
std::unique_ptr<CDrawObj> MakeHisPic() { return std::make_unique<CDrawHisPic>(); }
std::unique_ptr<CDrawObj> MakeRealTimeCurve() { return std::make_unique<CDrawPic>(); }
std::unique_ptr<CDrawObj> MakePlanCurve() { return std::make_unique<CDrawPlanPic_Run>(); }
}  // namespace

IMPLEMENT_DRAW_CLASS(CDrawHisPic, CDrawCtrl);
IMPLEMENT_DRAW_CLASS(CDrawPic, CDrawCtrl);
IMPLEMENT_DRAW_CLASS(CDrawPlanPic_Run, CDrawCtrl);

bool RegisterCurveClasses() {
  // Each registration is tried, so that every refusal is reported.
  bool ok = RegisterDrawControl(DRAW_CODE_HISPIC, MakeHisPic, &CDrawHisPic::kClass);
  ok = RegisterDrawControl(DRAW_CODE_REALTIME_CURVE, MakeRealTimeCurve, &CDrawPic::kClass) && ok;
  ok = RegisterDrawControl(DRAW_CODE_PLAN_CURVE, MakePlanCurve, &CDrawPlanPic_Run::kClass) && ok;
  return ok;
}
