// The graphic object factory learns the curve classes of this folder by
// their type codes.
#include <memory>

#include "curves/DrawHisPic.h"
#include "curves/RegisterCurves.h"
#include "graphics/DrawFactory.h"

namespace {
std::unique_ptr<CDrawObj> MakeHisPic() { return std::make_unique<CDrawHisPic>(); }
}  // namespace

void RegisterCurveClasses() { RegisterDrawControl(DRAW_CODE_HISPIC, MakeHisPic); }
