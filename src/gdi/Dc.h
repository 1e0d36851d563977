// CDC: the one device context through which every picture of the runtime is
// drawn, into a retained 32-bit surface (CSurface) with the classic pixel
// rules: lines leave out their end point, closed shapes drawn with a pen
// cover the columns left..right-1 and the rows top..bottom-1 of their box,
// fills without a pen leave out the right and bottom edge, and polygons are
// filled with the alternate (or winding) rule.
//
// Coordinates are logical; device = logical - window origin + viewport
// origin (no mapping modes). Clip regions and the brush origin are in device
// pixels. A DC either draws into a surface it is attached to (a window's
// picture, a print page) or is a memory DC that draws into the CBitmap
// selected into it. Drawing allocates nothing once its scratch buffers have
// grown to the sizes in use.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "gdi/GdiObjects.h"
#include "os/GdiTypes.h"
#include "gdi/Region.h"

class CString;
class CSurface;
struct TEXTMETRIC;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Binary raster operations of pens and brushes.
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Ternary raster operations of the block transfers.
constexpr std::uint32_t SRCCOPY = 0x00CC0020;
constexpr std::uint32_t SRCPAINT = 0x00EE0086;
constexpr std::uint32_t SRCAND = 0x008800C6;
constexpr std::uint32_t SRCINVERT = 0x00660046;
constexpr std::uint32_t SRCERASE = 0x00440328;
constexpr std::uint32_t NOTSRCCOPY = 0x00330008;
constexpr std::uint32_t NOTSRCERASE = 0x001100A6;
constexpr std::uint32_t MERGECOPY = 0x00C000CA;
constexpr std::uint32_t MERGEPAINT = 0x00BB0226;
constexpr std::uint32_t PATCOPY = 0x00F00021;
constexpr std::uint32_t PATPAINT = 0x00FB0A09;
constexpr std::uint32_t PATINVERT = 0x005A0049;
constexpr std::uint32_t DSTINVERT = 0x00550009;
constexpr std::uint32_t BLACKNESS = 0x00000042;
constexpr std::uint32_t WHITENESS = 0x00FF0062;

// Stretch modes; every mode copies the nearest source pixel (COLORONCOLOR).
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Device capabilities.
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Three-dimensional edges.
constexpr unsigned BDR_RAISEDOUTER = 0x0001;
constexpr unsigned BDR_SUNKENOUTER = 0x0002;
constexpr unsigned BDR_RAISEDINNER = 0x0004;
constexpr unsigned BDR_SUNKENINNER = 0x0008;
constexpr unsigned BDR_OUTER = 0x0003;
constexpr unsigned BDR_INNER = 0x000C;
constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr unsigned EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr unsigned EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr unsigned EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr unsigned BF_LEFT = 0x0001;
constexpr unsigned BF_TOP = 0x0002;
constexpr unsigned BF_RIGHT = 0x0004;
constexpr unsigned BF_BOTTOM = 0x0008;
constexpr unsigned BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr unsigned BF_TOPRIGHT = BF_TOP | BF_RIGHT;
constexpr unsigned BF_BOTTOMLEFT = BF_BOTTOM | BF_LEFT;
constexpr unsigned BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr unsigned BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr unsigned BF_DIAGONAL = 0x0010;
constexpr unsigned BF_MIDDLE = 0x0800;
constexpr unsigned BF_SOFT = 0x1000;
constexpr unsigned BF_ADJUST = 0x2000;
constexpr unsigned BF_FLAT = 0x4000;
constexpr unsigned BF_MONO = 0x8000;

// Frame controls.
constexpr unsigned DFC_CAPTION = 1;
constexpr unsigned DFC_MENU = 2;
constexpr unsigned DFC_SCROLL = 3;
constexpr unsigned DFC_BUTTON = 4;
constexpr unsigned DFCS_BUTTONCHECK = 0x0000;
constexpr unsigned DFCS_BUTTONRADIO = 0x0004;
constexpr unsigned DFCS_BUTTON3STATE = 0x0008;
constexpr unsigned DFCS_BUTTONPUSH = 0x0010;
constexpr unsigned DFCS_SCROLLUP = 0x0000;
constexpr unsigned DFCS_SCROLLDOWN = 0x0001;
constexpr unsigned DFCS_SCROLLLEFT = 0x0002;
constexpr unsigned DFCS_SCROLLRIGHT = 0x0003;
constexpr unsigned DFCS_SCROLLCOMBOBOX = 0x0005;
constexpr unsigned DFCS_INACTIVE = 0x0100;
constexpr unsigned DFCS_PUSHED = 0x0200;
constexpr unsigned DFCS_CHECKED = 0x0400;
constexpr unsigned DFCS_ADJUSTRECT = 0x2000;
constexpr unsigned DFCS_FLAT = 0x4000;
constexpr unsigned DFCS_MONO = 0x8000;

class CDC {
public:
  CDC();
  // A DC drawing into a retained surface (not owned; it must outlive the DC).
  explicit CDC(CSurface* target);
  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // ---- target ----
  void AttachSurface(CSurface* target);
  // Makes this a memory DC without a picture until a bitmap is selected.
  bool CreateCompatibleDC(CDC* dc);
  // Deselects everything, forgets the target and the saved states.
  bool DeleteDC();
  CSurface* GetSurface() const;
  bool IsMemoryDC() const { return m_bMemory; }
  bool IsPrinting() const { return m_bPrinting; }
  void SetPrinting(bool printing) { m_bPrinting = printing; }
  // HORZRES/VERTRES (the picture's size), LOGPIXELSX/Y, BITSPIXEL (32), PLANES (1).
  int GetDeviceCaps(int index) const;
  void SetLogPixels(int dpi) { m_dpi = dpi > 0 ? dpi : 96; }

  // ---- objects ----
  // Each answers the object it replaces, or null (nothing changed) when the
  // object is null or not created. Pens and brushes are copied at selection,
  // so drawing never reads an object that was destroyed while selected.
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  // Null when the bitmap is selected into another DC.
  CBitmap* SelectObject(CBitmap* bitmap);
  // Selects a copy of the region as the clip region; answers its type.
  int SelectObject(CRgn* region);
  // Any object by its kind; fonts are kept for the text renderer. A font
  // selection always answers a font to select back (the default font's
  // stand-in while no renderer is registered); an empty font selects the
  // default font.
  CGdiObject* SelectObject(CGdiObject* object);
  // Fonts and other renderer objects keep their own type.
  template <class TFont, class = std::enable_if_t<std::is_base_of<CGdiObject, TFont>::value>>
  TFont* SelectObject(TFont* font) {
    return static_cast<TFont*>(SelectObject(static_cast<CGdiObject*>(font)));
  }
  CGdiObject* SelectStockObject(int index);
  CPen* GetCurrentPen() const { return m_state.pen; }
  CBrush* GetCurrentBrush() const { return m_state.brush; }
  // The selected font object: the renderer's system font at first, null
  // while no renderer is registered.
  CGdiObject* GetCurrentFont() const { return m_state.font; }
  CBitmap* GetCurrentBitmap() const { return m_state.bitmap; }
  const LOGPEN& GetPenAttributes() const { return m_state.penLog; }
  const LOGBRUSH& GetBrushAttributes() const { return m_state.brushLog; }

  // ---- state ----
  // Saves objects, colours, modes, origins, position and clip region; the
  // selected bitmap of a memory DC is not part of the saved state. Answers
  // the new save level (1 for the first save), 0 on failure.
  int SaveDC();
  // A positive level restores that save; -1 the latest, -n the n-th latest.
  bool RestoreDC(int saved);
  POINT SetViewportOrg(int x, int y);
  POINT SetViewportOrg(POINT pt) { return SetViewportOrg(pt.x, pt.y); }
  POINT OffsetViewportOrg(int dx, int dy);
  POINT GetViewportOrg() const { return m_state.viewportOrg; }
  POINT SetWindowOrg(int x, int y);
  POINT SetWindowOrg(POINT pt) { return SetWindowOrg(pt.x, pt.y); }
  POINT OffsetWindowOrg(int dx, int dy);
  POINT GetWindowOrg() const { return m_state.windowOrg; }
  void LPtoDP(POINT* points, int count = 1) const;
  void LPtoDP(RECT* rect) const;
  void DPtoLP(POINT* points, int count = 1) const;
  void DPtoLP(RECT* rect) const;
  POINT SetBrushOrg(int x, int y);
  POINT SetBrushOrg(POINT pt) { return SetBrushOrg(pt.x, pt.y); }
  POINT GetBrushOrg() const { return m_state.brushOrg; }
  int SetBkMode(int mode);
  int GetBkMode() const { return m_state.bkMode; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return m_state.bkColor; }
  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_state.textColor; }
  unsigned SetTextAlign(unsigned align);
  unsigned GetTextAlign() const { return m_state.textAlign; }
  int SetROP2(int mode);
  int GetROP2() const { return m_state.rop2; }
  int SetPolyFillMode(int mode);
  int GetPolyFillMode() const { return m_state.polyFillMode; }
  int SetStretchBltMode(int mode);
  int GetStretchBltMode() const { return m_state.stretchMode; }

  // ---- clipping (regions in device pixels, rectangles logical) ----
  // Null removes the clip region.
  int SelectClipRgn(CRgn* region);
  // Makes the region the clip by taking over its rectangles with their
  // memory; the region is left empty, holding the memory of the clip it
  // replaced. For a clip built anew on every paint.
  int AdoptClipRgn(CBandedRegion& region);
  // Hands the clip, with its memory, to the region and leaves no clip.
  void ReleaseClipRgn(CBandedRegion& region);
  int SelectClipRgn(CRgn* region, int mode);
  int IntersectClipRect(int left, int top, int right, int bottom);
  int IntersectClipRect(const RECT* rect);
  int ExcludeClipRect(int left, int top, int right, int bottom);
  int ExcludeClipRect(const RECT* rect);
  int OffsetClipRgn(int dx, int dy);
  // The box of what can be painted (clip region within the picture), logical.
  int GetClipBox(RECT* rect) const;
  bool RectVisible(const RECT* rect) const;
  bool PtVisible(int x, int y) const;
  // Copies the clip region (device pixels); false when there is none.
  bool GetClipRgn(CRgn* region) const;

  // ---- lines ----
  POINT MoveTo(int x, int y);
  POINT MoveTo(POINT pt) { return MoveTo(pt.x, pt.y); }
  bool LineTo(int x, int y);
  bool LineTo(POINT pt) { return LineTo(pt.x, pt.y); }
  POINT GetCurrentPosition() const { return m_state.curPos; }
  bool Polyline(const POINT* points, int count);

  // ---- shapes: outlined with the pen, filled with the brush ----
  bool Polygon(const POINT* points, int count);
  bool PolyPolygon(const POINT* points, const int* counts, int polygons);
  bool Rectangle(int left, int top, int right, int bottom);
  bool Rectangle(const RECT* rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
  bool RoundRect(int left, int top, int right, int bottom, int width, int height);
  bool RoundRect(const RECT* rect, POINT corner) {
    return RoundRect(rect->left, rect->top, rect->right, rect->bottom, corner.x, corner.y);
  }
  bool Ellipse(int left, int top, int right, int bottom);
  bool Ellipse(const RECT* rect) { return Ellipse(rect->left, rect->top, rect->right, rect->bottom); }
  // Counter-clockwise from the ray through (x3, y3) to the ray through (x4, y4).
  bool Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
  bool Arc(const RECT* rect, POINT start, POINT end) {
    return Arc(rect->left, rect->top, rect->right, rect->bottom, start.x, start.y, end.x, end.y);
  }
  bool Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
  bool Pie(const RECT* rect, POINT start, POINT end) {
    return Pie(rect->left, rect->top, rect->right, rect->bottom, start.x, start.y, end.x, end.y);
  }
  bool Chord(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
  bool Chord(const RECT* rect, POINT start, POINT end) {
    return Chord(rect->left, rect->top, rect->right, rect->bottom, start.x, start.y, end.x, end.y);
  }

  // ---- fills and frames (brush pattern copy; the pen's raster operation
  // does not apply) ----
  void FillRect(const RECT* rect, CBrush* brush);
  void FrameRect(const RECT* rect, CBrush* brush);
  void InvertRect(const RECT* rect);
  bool FillRgn(CRgn* region, CBrush* brush);
  bool PaintRgn(CRgn* region);
  bool InvertRgn(CRgn* region);
  // Fills with the colour and, as the system's code expects, leaves it as
  // the background colour.
  void FillSolidRect(const RECT* rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  // Top and left in one colour, right and bottom (full length) in the other.
  void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  bool DrawEdge(RECT* rect, unsigned edge, unsigned flags);
  bool DrawFrameControl(RECT* rect, unsigned type, unsigned state);
  // Dotted frame inverted pixel by pixel: drawing it twice restores the picture.
  void DrawFocusRect(const RECT* rect);

  // ---- block transfers ----
  bool PatBlt(int x, int y, int width, int height, std::uint32_t rop);
  bool BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, std::uint32_t rop);
  bool StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                  std::uint32_t rop);
  // A decoded 32-bit picture, source rectangle in its own top-down rows;
  // answers the number of rows drawn, 0 when nothing could be drawn.
  int StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                    const CSurface& bits, std::uint32_t rop);

  // ---- pixels (no raster operation) ----
  COLORREF SetPixel(int x, int y, COLORREF color);
  COLORREF SetPixel(POINT pt, COLORREF color) { return SetPixel(pt.x, pt.y, color); }
  COLORREF GetPixel(int x, int y) const;
  COLORREF GetPixel(POINT pt) const { return GetPixel(pt.x, pt.y); }

  // ---- text, through the registered ITextRenderer ----
  bool TextOut(int x, int y, const char* text, int length);
  bool TextOut(int x, int y, const CString& text);
  int DrawText(const char* text, int length, RECT* rect, unsigned format);
  int DrawText(const CString& text, RECT* rect, unsigned format);
  SIZE GetTextExtent(const char* text, int length) const;
  SIZE GetTextExtent(const CString& text) const;
  bool GetTextMetrics(TEXTMETRIC* metrics) const;
  // For the renderer: blends a coverage mask (0 none .. 255 full) of width x
  // height bytes, rows pitch bytes apart, in the colour at the logical point
  // (x, y), clipped like all drawing.
  void BlendMask(int x, int y, int width, int height, const std::uint8_t* coverage, int pitch, COLORREF color);

  // Called by a bitmap that is destroyed or deleted while selected here.
  void ForgetBitmap(CBitmap* bitmap);

private:
  struct State {
    CPen* pen = nullptr;
    LOGPEN penLog;
    CBrush* brush = nullptr;
    LOGBRUSH brushLog;
    CGdiObject* font = nullptr;
    CBitmap* bitmap = nullptr;
    bool hasClip = false;
    CBandedRegion clip;  // device pixels
    POINT viewportOrg;
    POINT windowOrg;
    POINT brushOrg;
    POINT curPos;
    COLORREF textColor = 0;
    COLORREF bkColor = 0x00FFFFFF;
    int bkMode = OPAQUE;
    unsigned textAlign = 0;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
  };
  struct Ink;
  struct Scratch;

  void ResetState();
  CGdiObject* SelectFont(CGdiObject* font);
  void ClipChanged() { m_clipDirty = true; }
  const CBandedRegion& EffectiveClip() const;
  RECT DeviceBounds() const;
  RECT ClipWindow() const;  // box of the effective clip, device pixels
  int ClipType() const;
  int ToDeviceX(int x) const;
  int ToDeviceY(int y) const;
  POINT ToDevice(int x, int y) const;
  RECT ToDeviceRect(int left, int top, int right, int bottom) const;
  // The clip region as set, or the picture's bounds when there is none.
  CBandedRegion CurrentClipOrBounds() const;

  // Painting primitives (device pixels, clipped).
  template <class F>
  void ForEachVisible(int y, int x0, int x1, F&& f) const;
  // The same within the effective clip `clip` that the caller has just
  // brought up to date (EffectiveClip()), for loops over many rows.
  template <class F>
  void ForEachVisibleIn(const CBandedRegion& clip, int y, int x0, int x1, F&& f) const;
  // Points the band cache at the band of the effective clip holding row y;
  // false when no band holds it. Rows are mostly painted in order, so the
  // cached band or the one after it is tried before a search.
  bool LocateBand(int y) const;
  Ink PenInk() const;
  Ink GapInk() const;
  Ink BrushInk(const LOGBRUSH& brush, int rop) const;
  void PaintSpan(int y, int x0, int x1, const Ink& ink);
  // PaintSpan on a target and an effective clip already looked up.
  void PaintSpanIn(CSurface& target, const CBandedRegion& clip, int y, int x0, int x1, const Ink& ink);
  // Paints the columns [a, b) of row y, all inside the clip, with the ink.
  static void PaintRun(std::uint32_t* row, int y, int a, int b, const Ink& ink);
  // Paints the columns l..r of row y with one walk of the clip: il..ir (none
  // when il > ir) with `inside`, the rest with `edge`.
  void PaintEdgedRowIn(CSurface& target, const CBandedRegion& clip, int y, int l, int r, int il, int ir,
                       const Ink& edge, const Ink& inside);
  void PaintSpans(const std::vector<CBandedRegion::Span>& spans, const Ink& ink);
  void PaintRegion(const CBandedRegion& region, const Ink& ink);
  void PaintDeviceRect(const RECT& rc, const Ink& ink);

  // Outline and shape helpers (DcShapes.cpp).
  bool PenVisible() const;
  bool PenIsWide() const;
  const bool* PenPattern(int* length) const;
  void CollectCosmeticLine(POINT a, POINT b, bool includeLast, std::int64_t* styleBase);
  // Paints the open path of device points with a 1-pixel pen without a dash
  // pattern straight into the surface when the clip is one rectangle; false
  // (nothing painted) when another path must draw it.
  bool PaintThinSolidPath(const POINT* points, int count);
  void CollectWideLine(POINT a, POINT b);
  void CollectPath(const POINT* points, int count, bool closed);
  void PaintOutlineOnly(bool normalize);
  void PaintComposite(bool fillWithBrush);
  void DrawBoxShape(int left, int top, int right, int bottom, int kind, int cornerW, int cornerH);
  void DrawArcShape(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4, int kind);
  void BuildEllipseChain(int x0, int y0, int x1, int y1, double startAngle, double span);

  // Block transfers (DcBlt.cpp).
  std::uint32_t PatternPixel(int x, int y, bool* skip) const;
  bool TransferRows(int x, int y, int width, int height, const CSurface* src, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, std::uint32_t rop);
  // TransferRows' one-to-one copy between two surfaces, rows [ry0, ry1) and
  // columns [cx0, cx1) of the destination.
  bool CopyRows(CSurface* dst, const CSurface* src, int cx0, int cx1, int ry0, int ry1, std::int64_t dx0,
                std::int64_t dy0, std::int64_t h, std::int64_t sx0, std::int64_t sy0, std::int64_t sh, bool flipY);

  CSurface* m_pSurface = nullptr;  // attached target
  bool m_bMemory = false;
  bool m_bPrinting = false;
  int m_dpi = 96;
  State m_state;
  std::vector<State> m_saved;
  int m_savedCount = 0;
  std::int64_t m_styleBase = 0;  // dash position carried by successive LineTo calls

  // The effective clip: the clip as set when it lies inside the picture,
  // else its part inside, cut out in m_effClip.
  mutable const CBandedRegion* m_pEffClip = &m_effClip;
  mutable CBandedRegion m_effClip;
  mutable RECT m_effBounds{};
  mutable bool m_clipDirty = true;
  // The band of m_effClip found last: rows [m_bandTop, m_bandBottom),
  // rectangles [m_bandFirst, m_bandEnd).
  mutable int m_bandTop = 0;
  mutable int m_bandBottom = 0;
  mutable size_t m_bandFirst = 0;
  mutable size_t m_bandEnd = 0;
  mutable const CSurface* m_effSurface = nullptr;
  mutable int m_effWidth = -1;
  mutable int m_effHeight = -1;

  // The drawing buffers, made when drawing first needs them: a DC that only
  // copies pictures never allocates them.
  class ScratchHolder {
  public:
    Scratch& operator*() const;
    Scratch* operator->() const { return &**this; }

  private:
    mutable std::unique_ptr<Scratch> m_p;
  };
  ScratchHolder m_scratch;
};

template <class F>
void CDC::ForEachVisible(int y, int x0, int x1, F&& f) const {
  ForEachVisibleIn(EffectiveClip(), y, x0, x1, f);
}

template <class F>
void CDC::ForEachVisibleIn(const CBandedRegion& clip, int y, int x0, int x1, F&& f) const {
  if ((y < m_bandTop || y >= m_bandBottom) && !LocateBand(y)) return;
  const RECT* rects = clip.Rects().data();
  size_t k = m_bandFirst;
  // A band of many rectangles (a region of many scattered areas) is entered
  // by a binary search for the first rectangle ending right of x0.
  if (m_bandEnd - k > 8) {
    size_t hi = m_bandEnd;
    while (k < hi) {
      const size_t mid = k + (hi - k) / 2;
      if (rects[mid].right <= x0) {
        k = mid + 1;
      } else {
        hi = mid;
      }
    }
  }
  for (; k < m_bandEnd; ++k) {
    const RECT& r = rects[k];
    if (r.left >= x1) break;
    const int a = x0 > r.left ? x0 : r.left;
    const int b = x1 < r.right ? x1 : r.right;
    if (a < b) f(a, b);
  }
}
