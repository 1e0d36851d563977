// The graphic object factory learns the curve classes of this folder by
// their type codes.
#include <memory>

#include "curves/DrawHisPic.h"
#include "curves/DrawPic.h"
#include "curves/RegisterCurves.h"
#include "graphics/DrawFactory.h"

namespace {
std::unique_ptr<CDrawObj> MakeHisPic() { return std::make_unique<CDrawHisPic>(); }
std::unique_ptr<CDrawObj> MakeRealTimeCurve() { return std::make_unique<CDrawPic>(); }
}  // namespace

void RegisterCurveClasses() {
  RegisterDrawControl(DRAW_CODE_HISPIC, MakeHisPic);
  RegisterDrawControl(DRAW_CODE_REALTIME_CURVE, MakeRealTimeCurve);
}
