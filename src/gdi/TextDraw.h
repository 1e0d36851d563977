// Text layout and painting with a realised font: TextOut at a reference
// point with the TA_ alignment, and DrawText layout in a rectangle with the
// DT_ flags. Painting goes through ITextPainter (coverage masks in the text
// colour and solid boxes), so the same code draws through a device context
// or straight into a surface with a clip rectangle list.
//
// DrawText rules:
// - Lines end at CR LF, CR and LF unless DT_SINGLELINE; DT_WORDBREAK wraps
//   at blanks and between Chinese characters (a word wider than the
//   rectangle is broken between characters); blanks at a wrap are dropped.
// - DT_LEFT, DT_CENTER, DT_RIGHT place each line; DT_VCENTER and DT_BOTTOM
//   apply to single-line text only; several lines start at the top.
// - Line height is tmHeight, plus tmExternalLeading with DT_EXTERNALLEADING.
// - Without DT_NOPREFIX "&x" draws x underlined and "&&" draws "&"; with
//   DT_HIDEPREFIX the marks are removed but not drawn.
// - DT_EXPANDTABS expands tabs to stops of eight average character widths.
// - Painting is clipped to the rectangle unless DT_NOCLIP.
// - DT_CALCRECT draws nothing: the rectangle keeps its left and top, its
//   right and bottom bound the laid-out text.
// - The result is the height of the text; with DT_VCENTER or DT_BOTTOM on a
//   single line, the distance from the rectangle's top to the text's bottom.
// - With a rotated font each line is laid out as unrotated text and drawn
//   rotated about its starting point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/GdiTypes.h"

class CRenderFont;
class CSurface;

class ITextPainter {
public:
  virtual ~ITextPainter() = default;
  // Blends a width x height coverage mask (0 none .. 255 full; `pitch` bytes
  // per row) with its top-left pixel at (x, y) in `color`.
  virtual void BlendMask(int x, int y, int width, int height, const std::uint8_t* mask, int pitch,
                         COLORREF color) = 0;
  virtual void FillRect(const RECT& rect, COLORREF color) = 0;
  // The box that painting can reach, in the painter's coordinates; false
  // when the painter does not know it. Masks are built for no more than it.
  virtual bool VisibleBox(RECT& box) const {
    (void)box;
    return false;
  }
};

// Paints into a surface, clipped to a list of non-overlapping rectangles in
// surface coordinates (a banded region's rectangles); no list means the
// whole surface. The list is not copied: it must outlive the painter.
class CSurfaceTextPainter : public ITextPainter {
public:
  explicit CSurfaceTextPainter(CSurface& surface, const RECT* clip = nullptr, int clipCount = 0);
  void BlendMask(int x, int y, int width, int height, const std::uint8_t* mask, int pitch, COLORREF color) override;
  void FillRect(const RECT& rect, COLORREF color) override;
  bool VisibleBox(RECT& box) const override;

private:
  template <class Fn>
  void ForEachClip(const RECT& area, Fn fn);

  CSurface& m_surface;
  const RECT* m_clip;
  int m_clipCount;
};

// What the device context says about text.
struct CTextStyle {
  COLORREF textColor = 0;
  COLORREF bkColor = 0x00FFFFFF;
  bool opaque = false;  // OPAQUE background mode: the text's cell box is filled
  unsigned align = 0;   // TA_ flags (TextOut only)
};

// Draws GBK text with its reference point at (x, y), placed by style.align.
// `clip`, when given, limits the painting further. Returns the movement of
// the pen from the start of the text to its end (the text width along the
// baseline), for TA_UPDATECP.
POINT TextOutWithFont(const CRenderFont& font, ITextPainter& painter, int x, int y, const char* gbk, int length,
                      const CTextStyle& style, const RECT* clip = nullptr);

// DrawText of GBK text in *rect with the DT_ flags; see the rules above.
int DrawTextWithFont(const CRenderFont& font, ITextPainter& painter, const char* gbk, int length, RECT* rect,
                     unsigned format, const CTextStyle& style, const RECT* clip = nullptr);
