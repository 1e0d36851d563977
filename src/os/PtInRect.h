// The point test on the plain rectangle type: the left and top edges belong
// to the rectangle, the right and bottom ones do not.
#pragma once

#include "os/GdiTypes.h"

inline bool PtInRect(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}
