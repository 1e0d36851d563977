// The round scale of the rotary knob and the dial gauge: value labels on a
// ring, an arc and major and minor ticks inside the control's rectangle, in
// one of two styles. Every step works on a working rectangle that it may
// shrink; what remains is the inner area for the knob's face or the gauge's
// pointer. Angles are single-precision radians counter-clockwise from three
// o'clock; the scale runs clockwise from the start angle to the end angle.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/DrawRect.h"
#include "os/CString.h"
#include "os/LogFont.h"
#include "os/WinTypes.h"

class CByteStream;
class CDC;
namespace ctrl {
class IItems;
}
struct LOGPEN;

namespace circscale {

// The single-precision pi of the stored angles (bit pattern 0x40490FD0).
float Pi();

// The stored angles in whole degrees (a from twelve o'clock counter-
// clockwise, b from twelve o'clock clockwise) as radians.
float StartAngle(std::int32_t degreesA);
float EndAngle(std::int32_t degreesB);

struct Ellipse {
  std::int32_t cx = 0, cy = 0, rx = 0, ry = 0;
};
// Centre and half axes of a rectangle, in integer arithmetic.
Ellipse EllipseOf(const CRect& rc);

// The point of angle theta on an ellipse with centre (cx, cy) and the half
// axes, cosine and sine rounded to single precision first.
POINT PointAt(std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry, float theta);

struct Settings {
  COLORREF crMajor = 0;
  COLORREF crMinor = 0;
  COLORREF crLabel = 0;
  LOGFONT font{};
  std::int32_t nMajor = 1;
  std::int32_t nMinor = 1;
  std::int32_t nMajorLength = 0;
  std::int32_t nMinorLength = 0;
  std::int32_t nMajorPen = 0;
  std::int32_t nMinorPen = 0;
  std::int32_t nLabelInterval = 0;
  std::int32_t nDecimals = 0;
  std::int32_t nStyle = 0;  // 0 none, 1 labels outermost, 2 arc at the rim
  float fStart = 0.0f;
  float fEnd = 0.0f;

  // The colours, the font and the nine settings as both controls store
  // them (divisions of 0 become 1).
  bool LoadSettings(ctrl::IItems& in);
  // The two stored angles, converted.
  bool LoadAngles(ctrl::IItems& in);
};

// What one drawing of the scale needs besides its settings.
struct Context {
  float minimum = 0.0f;
  float maximum = 0.0f;
  // The arc pen: the object's own pen (null when it has none).
  const LOGPEN* arcPen = nullptr;
  // The gauge's variant: no labels or ticks on an empty working rectangle.
  bool skipEmpty = false;
};

using TickLines = std::vector<std::pair<POINT, POINT>>;
// The major ticks on the ellipse of rc: n + 1 lines from the inner to the
// outer ellipse; and the minor ticks of the style (none below 2 minor
// divisions).
TickLines MajorTickLines(const Settings& s, const CRect& rc);
TickLines MinorTickLines(const Settings& s, const CRect& rc);

void DrawLabels(CDC* pDC, const Settings& s, const Context& c, CRect& rc);
void DrawMajorTicks(CDC* pDC, const Settings& s, const Context& c, const CRect& rc);
void DrawMinorTicks(CDC* pDC, const Settings& s, const Context& c, CRect& rc);
// The arc and both tick kinds in the order of the style.
void DrawArcAndTicks(CDC* pDC, const Settings& s, const Context& c, CRect& rc);
// The whole scale in the order of the style: style 1 labels, then arc and
// ticks; any other style but 0 arc and ticks, then labels.
void DrawScale(CDC* pDC, const Settings& s, const Context& c, CRect& rc);

// "%0.<decimals>f" of a value.
CString FormatLabel(std::int32_t decimals, float value, bool trailingBlank = false);

}  // namespace circscale
