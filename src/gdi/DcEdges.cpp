// Three-dimensional frames, edges, frame controls and the focus rectangle.
#include <algorithm>

#include "gdi/Dc.h"
#include "gdi/DcInternal.h"
#include "gdi/Surface.h"

namespace {

// Draws the classic raised and sunken looks straight into device pixels. Rectangles arrive in
// logical units, go through ToDeviceRect, and are then painted as one-pixel strips with
// PaintDeviceRect or as single rows with PaintSpan. DrawFrameControl builds on DrawEdge for the
// borders of push buttons, check boxes and scroll arrows, then adds the glyph itself; radio
// buttons go through Ellipse with a temporary pen and brush instead. Colours come from
// GetSysColor, except in Draw3dRect, whose caller supplies them, and in the focus rectangle, which
// inverts what is there.
struct EdgeColors {
  COLORREF topLeft;
  COLORREF bottomRight;
};

}  // namespace

// Turns the corners into a position and size for the other overload. A null rectangle returns
// before the background colour is touched.
void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight) {
  if (!rect) return;
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

// An empty size draws nothing but still sets the background colour.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  if (cx > 0 && cy > 0) {
    // The far corner is summed in 64 bits and clamped, so a large x plus cx cannot overflow an
    // int.
    const RECT d = ToDeviceRect(x, y, raster::ClampCoord(static_cast<std::int64_t>(x) + cx),
                                raster::ClampCoord(static_cast<std::int64_t>(y) + cy));
    Ink tl;
    tl.color = CSurface::ToNative(topLeft);
    Ink br;
    br.color = CSurface::ToNative(bottomRight);
    // The top and left strips stop one pixel early, leaving the top right and bottom left corners
    // to the second colour. For a device rectangle 0..10 wide, the top covers x 0 to 8 and the
    // right side owns x 9.
    PaintDeviceRect(RECT{d.left, d.top, d.right - 1, d.top + 1}, tl);
    PaintDeviceRect(RECT{d.left, d.top, d.left + 1, d.bottom - 1}, tl);
    PaintDeviceRect(RECT{d.right - 1, d.top, d.right, d.bottom}, br);
    PaintDeviceRect(RECT{d.left, d.bottom - 1, d.right, d.bottom}, br);
  }
  // The frame is drawn as solid fills, which leave the last colour as the
  // background colour.
  SetBkColor(bottomRight);
}

// Paints up to two nested one-pixel rings and then the middle, with r shrinking as it goes. The
// order matters: the inner ring and the middle rely on r having been reduced by what came before.
bool CDC::DrawEdge(RECT* rect, unsigned edge, unsigned flags) {
  if (!rect) return false;
  RECT r = ToDeviceRect(rect->left, rect->top, rect->right, rect->bottom);
  const bool mono = (flags & BF_MONO) != 0;
  const bool flat = (flags & BF_FLAT) != 0;
  const bool soft = (flags & BF_SOFT) != 0;

  // Mono is tested before flat and so wins when both flags are set; only without either does the
  // raised or sunken bit count. BF_SOFT swaps the two light colours between the outer and inner
  // ring of a raised edge.
  auto outerColors = [&]() -> EdgeColors {
    if (mono) return {GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME)};
    if (flat) return {GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DSHADOW)};
    if (edge & BDR_RAISEDOUTER)
      return {GetSysColor(soft ? COLOR_3DHILIGHT : COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW)};
    return {GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT)};
  };
  auto innerColors = [&]() -> EdgeColors {
    if (mono) return {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW)};
    if (flat) return {GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DFACE)};
    if (edge & BDR_RAISEDINNER)
      return {GetSysColor(soft ? COLOR_3DLIGHT : COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW)};
    return {GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT)};
  };
  auto ring = [&](const EdgeColors& c) {
    // An earlier ring may have used up a tiny rectangle: a 1 x 1 one has left beyond right after
    // one full ring, so a second is skipped.
    if (r.left >= r.right || r.top >= r.bottom) return;
    Ink tl;
    tl.color = CSurface::ToNative(c.topLeft);
    Ink br;
    br.color = CSurface::ToNative(c.bottomRight);
    // Top and left stop short of a right and bottom side that is drawn.
    const int topEnd = (flags & BF_RIGHT) ? r.right - 1 : r.right;
    const int leftEnd = (flags & BF_BOTTOM) ? r.bottom - 1 : r.bottom;
    if (flags & BF_TOP) PaintDeviceRect(RECT{r.left, r.top, topEnd, r.top + 1}, tl);
    if (flags & BF_LEFT) PaintDeviceRect(RECT{r.left, r.top, r.left + 1, leftEnd}, tl);
    if (flags & BF_RIGHT) PaintDeviceRect(RECT{r.right - 1, r.top, r.right, r.bottom}, br);
    if (flags & BF_BOTTOM) PaintDeviceRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
    // Only sides that were drawn move inwards. With BF_RECT and both rings, 0,0,10,10 ends as
    // 2,2,8,8.
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  };
  if (edge & BDR_OUTER) ring(outerColors());
  if (edge & BDR_INNER) ring(innerColors());
  if ((flags & BF_MIDDLE) && r.left < r.right && r.top < r.bottom) {
    Ink face;
    face.color = CSurface::ToNative(GetSysColor(mono ? COLOR_WINDOW : COLOR_3DFACE));
    PaintDeviceRect(r, face);
  }
  // r is in device pixels here and must go back to logical units before the caller gets it.
  // Without BF_ADJUST the caller's rectangle keeps its values.
  if (flags & BF_ADJUST) {
    DPtoLP(&r);
    *rect = r;
  }
  return true;
}

// XOR with all colour bits set inverts a pixel, so a second identical call removes the rectangle.
// This works only if no pixel is visited twice within one call.
void CDC::DrawFocusRect(const RECT* rect) {
  if (!rect || rect->left >= rect->right || rect->top >= rect->bottom) return;
  const RECT d = ToDeviceRect(rect->left, rect->top, rect->right, rect->bottom);
  Ink ink;
  ink.color = dcdetail::kRgbMask;
  ink.rop = R2_XORPEN;
  auto dot = [&](int x, int y) {
    // The dots follow the parity of the device position, not the distance from the corner, so the
    // pattern runs on evenly round the corners.
    if (((x + y) & 1) == 0) PaintSpan(y, x, x + 1, ink);
  };
  const RECT win = ClipWindow();
  // Cutting the loops to the clip window keeps the work bounded for huge rectangles.
  const int left = std::max(d.left, win.left);
  const int right = std::min(d.right, win.right);
  for (int x = left; x < right; ++x) {
    dot(x, d.top);
    // In a rectangle one pixel high the bottom row is the top row, and inverting it again would
    // erase the dots.
    if (d.bottom - 1 > d.top) dot(x, d.bottom - 1);
  }
  // The columns leave out the first and last row, whose corner pixels the loop above has already
  // inverted.
  const int top = std::max(d.top + 1, win.top);
  const int bottom = std::min(d.bottom - 1, win.bottom);
  for (int y = top; y < bottom; ++y) {
    dot(d.left, y);
    if (d.right - 1 > d.left) dot(d.right - 1, y);
  }
}

namespace {

// Check mark of a check box, 7 x 7, bit x of each row.
constexpr std::uint8_t kCheckMark[7] = {0x40, 0x60, 0x71, 0x3B, 0x1F, 0x0E, 0x04};

}  // namespace

// Returns false for a null rectangle or a type other than button and scroll. The caller's
// rectangle changes only for a push button with DFCS_ADJUSTRECT.
bool CDC::DrawFrameControl(RECT* rect, unsigned type, unsigned state) {
  if (!rect) return false;
  const RECT rc = *rect;
  const bool pushed = (state & DFCS_PUSHED) != 0;
  const bool inactive = (state & DFCS_INACTIVE) != 0;
  const unsigned flatFlags = (state & DFCS_FLAT) ? BF_FLAT : ((state & DFCS_MONO) ? BF_MONO : 0u);

  auto glyphInk = [&]() {
    Ink ink;
    ink.color = CSurface::ToNative(GetSysColor(inactive ? COLOR_3DSHADOW : COLOR_BTNTEXT));
    return ink;
  };

  if (type == DFC_BUTTON) {
    // The low five bits choose the kind of button; whatever has neither the push nor the radio bit
    // is drawn as a check box.
    const unsigned kind = state & 0x1F;
    if (kind & DFCS_BUTTONPUSH) {
      RECT r = rc;
      const bool down = pushed || (state & DFCS_CHECKED);
      DrawEdge(&r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | flatFlags | (down ? 0u : BF_SOFT));
      // DrawEdge was called without BF_ADJUST, so the content area is worked out from the original
      // rectangle, two logical units in on each side.
      if (state & DFCS_ADJUSTRECT) {
        r = rc;
        r.left += 2;
        r.top += 2;
        r.right -= 2;
        r.bottom -= 2;
        *rect = r;
      }
      return true;
    }
    // The box is square, at most 13 units, kept at the left and centred vertically: in a 30 x 20
    // rectangle it is 13 wide and starts 3 below the top.
    const int side = std::min({13, static_cast<int>(rc.right - rc.left), static_cast<int>(rc.bottom - rc.top)});
    if (side <= 0) return true;
    const int left = rc.left;
    const int top = rc.top + (rc.bottom - rc.top - side) / 2;
    const COLORREF back = GetSysColor((inactive || pushed) ? COLOR_3DFACE : COLOR_WINDOW);
    if (kind & DFCS_BUTTONRADIO) {
      // A sunken ring with the window colour inside and a dot when checked.
      const int d = std::min(side, 12);
      CPen ring(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
      CBrush fill(back);
      // Ellipse draws with the selected pen and brush, so the previous ones are remembered and
      // selected again afterwards.
      CPen* oldPen = SelectObject(&ring);
      CBrush* oldBrush = SelectObject(&fill);
      Ellipse(left, top, left + d, top + d);
      if (state & DFCS_CHECKED) {
        CPen dotPen(PS_SOLID, 1, GetSysColor(inactive ? COLOR_3DSHADOW : COLOR_BTNTEXT));
        CBrush dotBrush(GetSysColor(inactive ? COLOR_3DSHADOW : COLOR_BTNTEXT));
        SelectObject(&dotPen);
        SelectObject(&dotBrush);
        // The dot is inset by a third: for d = 12, q is 4 and the dot's box is 4 units wide.
        const int q = d / 3;
        Ellipse(left + q, top + q, left + d - q, top + d - q);
      }
      SelectObject(oldPen);
      SelectObject(oldBrush);
      return true;
    }
    RECT box{left, top, left + side, top + side};
    // BF_ADJUST makes DrawEdge return the interior in logical units, which is why box is converted
    // again below.
    DrawEdge(&box, EDGE_SUNKEN, BF_RECT | BF_ADJUST | flatFlags);
    if (box.left < box.right && box.top < box.bottom) {
      Ink fill;
      fill.color = CSurface::ToNative(back);
      PaintDeviceRect(ToDeviceRect(box.left, box.top, box.right, box.bottom), fill);
    }
    if (state & DFCS_CHECKED) {
      const Ink ink = glyphInk();
      const RECT d = ToDeviceRect(box.left, box.top, box.right, box.bottom);
      // The mark is centred in device pixels: a 9-pixel interior, left from a box of 13, gives an
      // offset of 1.
      const int gx = d.left + (d.right - d.left - 7) / 2;
      const int gy = d.top + (d.bottom - d.top - 7) / 2;
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 7; ++col) {
          if ((kCheckMark[row] >> col) & 1) PaintSpan(gy + row, gx + col, gx + col + 1, ink);
        }
      }
    }
    return true;
  }

  if (type == DFC_SCROLL) {
    RECT r = rc;
    DrawEdge(&r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | (pushed ? BF_FLAT : BF_SOFT) | flatFlags);
    const RECT d = ToDeviceRect(rc.left, rc.top, rc.right, rc.bottom);
    const int w = d.right - d.left;
    const int h = d.bottom - d.top;
    // For a 17 x 17 button this is (17 - 4) / 3 = 4, giving rows 1, 3, 5 and 7 pixels wide; the
    // lower bound of 1 still leaves a dot on tiny buttons.
    const int size = std::max(1, (std::min(w, h) - 4) / 3);  // half base of the arrow
    // A pushed arrow moves one pixel right and down.
    const int shift = pushed ? 1 : 0;
    const int cx = d.left + w / 2 + shift;
    const int cy = d.top + h / 2 + shift;
    const Ink ink = glyphInk();
    // A solid triangle, one row (or column) per step from its tip.
    const unsigned dir = state & 0xF;
    for (int i = 0; i < size; ++i) {
      switch (dir) {
        case DFCS_SCROLLUP: PaintSpan(cy - size / 2 + i, cx - i, cx + i + 1, ink); break;
        case DFCS_SCROLLLEFT:
          // A column is painted as 2i + 1 single pixels, because PaintSpan covers only horizontal
          // runs.
          for (int k = -i; k <= i; ++k) PaintSpan(cy + k, cx - size / 2 + i, cx - size / 2 + i + 1, ink);
          break;
        case DFCS_SCROLLRIGHT:
          for (int k = -i; k <= i; ++k) PaintSpan(cy + k, cx + size / 2 - i, cx + size / 2 - i + 1, ink);
          break;
        default: PaintSpan(cy + size / 2 - i, cx - i, cx + i + 1, ink); break;  // down and combo box
      }
    }
    return true;
  }
  return false;
}
