/*
 * Measures a font to get its base units, then scales template rectangles from dialog units to
 * pixels with them.
 */
#include "widgets/DlgTemplate.h"

#include "widgets/CtrlCommon.h"
#include "gdi/Dc.h"
#include "gdi/TextRenderer.h"
#include "os/MulDiv.h"

DlgBaseUnits GetDialogBaseUnits(CFont* font) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  CDC dc;
  ctrl::SelectFont(dc, font);
  DlgBaseUnits units;
  const SIZE size = dc.GetTextExtent(kLetters, 52);
  TEXTMETRIC tm;
  // Averages the 52 letters with rounding: a total of 338 gives 13 per letter pair, then (13 + 1)
  // / 2 = 7.
  if (size.cx > 0) units.cx = (size.cx / 26 + 1) / 2;
  if (dc.GetTextMetrics(&tm) && tm.tmHeight > 0) units.cy = tm.tmHeight;
  return units;
}

RECT MapDialogRect(const DlgBaseUnits& units, int x, int y, int cx, int cy) {
  RECT rc;
  rc.left = MulDiv(x, units.cx, 4);
  rc.top = MulDiv(y, units.cy, 8);
  rc.right = rc.left + MulDiv(cx, units.cx, 4);
  rc.bottom = rc.top + MulDiv(cy, units.cy, 8);
  return rc;
}
