// CCurveImageList: the 32 x 32 icons the curve objects paint on their button
// zones and handles, painted into a rectangle on the screen or, when
// printing, scaled through a 32 x 32 memory bitmap. The icons are shared:
// the list holds their handles and never destroys them. Icons 137 to 148 of
// the program (page first, back, forward and newest; time zoom in and out;
// values up and down; value zoom in and out; reset; chooser) are BMP files
// in the folder "CurveIcons" of the program directory; icons 1257 to 1266
// (the history curve's paging buttons, time set-up, properties and zoom
// handles) are drawn here as black glyphs. LoadCurveIcon makes each once.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/Surface.h"
#include "graphics/DrawRect.h"
#include "os/GdiTypes.h"
#include "os/WinTypes.h"

class CDC;

// An icon: its pixels (COLORREF) and which of them are painted; the others
// (the BMP's pure magenta) are transparent.
struct CCurveIcon {
  static constexpr int kSize = 32;
  CSurface pixels;
  std::vector<BYTE> opaque;  // one per pixel, rows top-down
};
using HCURVEICON = const CCurveIcon*;

// The pure magenta of the icon files and drawn icons: transparent.
constexpr COLORREF kCurveIconKey = 0xFF00FF;
// The icons read from the BMP files of the program directory.
constexpr UINT IDI_CURVE_FILE_FIRST = 137;
constexpr UINT IDI_CURVE_FILE_LAST = 148;
// The icons drawn in code.
constexpr UINT IDI_CURVE_DRAWN_FIRST = 1257;
constexpr UINT IDI_CURVE_DRAWN_LAST = 1266;

// Makes an icon from a 32 x 32 BMP file form; false (icon unchanged) for a
// bitmap that does not decode or has another size.
bool MakeCurveIcon(const BYTE* file, std::size_t size, CCurveIcon& out);
// The shared icon of a resource number: 137 to 148 read on first use from
// "<program directory>\CurveIcons\<n>.bmp", 1257 to 1266 drawn on first
// use; null for another number or a file that is missing or bad.
HCURVEICON LoadCurveIcon(UINT id);

// Paints the icon's opaque pixels with its top-left corner at (x, y),
// clipped like all drawing.
void DrawCurveIcon(CDC* pDC, HCURVEICON icon, int x, int y);

class CCurveImageList {
public:
  CCurveImageList() = default;
  ~CCurveImageList();
  CCurveImageList(const CCurveImageList&) = delete;
  CCurveImageList& operator=(const CCurveImageList&) = delete;

  // Marks the list created; the sizes and counts are not kept. 1.
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // Appends the icon (creating the list when it was not); its index.
  int Add(HCURVEICON icon);
  // On the screen: at (left + d, top + d), d = width div 2 - 16. Printing:
  // through a 32 x 32 memory bitmap on grey 200, whose top-left 28 x 28 are
  // stretched to min(width, height) square at the top-left corner. 0 for an
  // index outside the list.
  BOOL DrawInRect(CDC* pDC, int index, const CRect& rc) const;
  // With the top-left corner at the point, transparent; 0 for a bad index.
  BOOL DrawAt(CDC* pDC, int index, POINT pt) const;
  // Stretched (nearest pixel) over the whole rectangle, transparent, on the
  // screen and when printing alike: the history curve's button faces. 0 for
  // a bad index; an empty rectangle paints nothing.
  BOOL DrawStretched(CDC* pDC, int index, const RECT& rc) const;

  bool IsCreated() const { return m_pCreated != nullptr; }
  int GetImageCount() const { return static_cast<int>(m_icons.size()); }

private:
  HCURVEICON IconAt(int index) const;

  std::unique_ptr<BYTE> m_pCreated;
  std::vector<HCURVEICON> m_icons;
};

// The history curve's list: the first call fills it with icons 1257 to 1266
// (indexes 0 to 9).
CCurveImageList& SharedCurveImageList();
