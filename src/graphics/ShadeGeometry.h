// The geometry of the shaded shapes: the colour ramp from the edge colour to
// the centre colour, and the bands, strips, rings and polygons the pipes,
// balls, rings and shaded pentagons are painted with, each with the ramp
// step whose colour it takes.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/DrawRect.h"
#include "graphics/ShapeOutlines.h"

// Over a length n: per channel step = MulDiv(centre - edge, 200, n) and the
// colour of step k is edge + step * k / 100, held to 0..255.
class CColorRamp {
public:
  CColorRamp(COLORREF edge, COLORREF centre, std::int32_t n);
  COLORREF At(std::int32_t k) const;

private:
  std::int32_t m_edge[3];
  std::int32_t m_step[3];
};

struct CShadeRect {
  CRect rect;  // corners in the order they are passed to Rectangle/Ellipse
  std::int32_t k;
};

// The bands of a straight pipe in a normalised rectangle, after its grey
// under-fill; the ramp runs over the width (orientation 0) or the height.
std::vector<CShadeRect> PipeBands(const CRect& rc, std::int32_t orientation, std::int32_t* rampLength);

// The strips of an elbow pipe's horizontal arm (ramp over armHeight) and
// vertical arm (ramp over armWidth); an arm of thickness 0 has none.
std::vector<CShadeRect> ElbowHorizontalStrips(const CRect& rc, std::int32_t corner, std::int32_t armHeight,
                                              std::int32_t armWidth);
std::vector<CShadeRect> ElbowVerticalStrips(const CRect& rc, std::int32_t corner, std::int32_t armHeight,
                                            std::int32_t armWidth);

// The ellipses of a ball in a normalised rectangle; empty when it has no
// extent. *rampLength gets the ramp's length.
std::vector<CShadeRect> BallRings(const CRect& rc, std::int32_t* rampLength);

struct CRingStep {
  CRect outer;
  CRect inner;
  std::int32_t k;
};
std::vector<CRingStep> RingSteps(const CRect& rc, std::int32_t permille, std::int32_t* rampLength);

// The shaded pentagon's polygons, one per ramp step 0..n/2+1; empty for a
// direction outside 0-3.
std::vector<CPointList> Pentagon3DSteps(const CRect& rc, std::int32_t percent, std::int32_t dir,
                                        std::int32_t* rampLength);
