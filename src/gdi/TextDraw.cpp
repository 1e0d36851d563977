/*
 * Measures, wraps and paints GBK text with a rendered font. TextOutWithFont places one line at a
 * reference point, and DrawTextWithFont breaks text into lines inside a rectangle; both decode to
 * code points, set up a CFrame at the baseline origin and pass each line to DrawRun. DrawRun sends
 * glyph masks and bars to an ITextPainter, of which CSurfaceTextPainter writes into a CSurface,
 * cut to its bounds and clip rectangles. The working strings, marks, lines and bar mask are kept
 * per thread and reused, so a painter must not call back into these functions while it draws.
 */
#include "gdi/TextDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gdi/Font.h"
#include "gdi/Surface.h"
#include "gdi/TextRenderer.h"

namespace {

bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rectangles that do not meet give the all-zero rectangle and not an inverted one, so a caller can
// go on intersecting the result or test it with IsEmptyRect.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r;
  r.left = std::max(a.left, b.left);
  r.top = std::max(a.top, b.top);
  r.right = std::min(a.right, b.right);
  r.bottom = std::min(a.bottom, b.bottom);
  return IsEmptyRect(r) ? RECT{} : r;
}

void PaintMask(ITextPainter& painter, int x, int y, int w, int h, const std::uint8_t* mask, int pitch, COLORREF color,
               const RECT* clip) {
  if (w <= 0 || h <= 0) return;
  if (clip) {
    const RECT r = Intersect(RECT{x, y, x + w, y + h}, *clip);
    if (IsEmptyRect(r)) return;
    // Moves to the first visible mask pixel while the pitch stays that of the full mask. With x =
    // 10, y = 5, pitch 8 and a clip starting at (13, 7), the pointer advances by 2 * 8 + 3 = 19
    // bytes.
    mask += static_cast<std::ptrdiff_t>(r.top - y) * pitch + (r.left - x);
    x = r.left;
    y = r.top;
    w = r.right - r.left;
    h = r.bottom - r.top;
  }
  painter.BlendMask(x, y, w, h, mask, pitch, color);
}

void PaintRect(ITextPainter& painter, RECT r, COLORREF color, const RECT* clip) {
  if (clip) r = Intersect(r, *clip);
  if (!IsEmptyRect(r)) painter.FillRect(r, color);
}

// The coordinates of a line of text: a runs along the baseline, b runs down,
// both from the line's origin on the baseline. Unrotated, the origin is a
// whole pixel and the frame is a plain offset.
struct CFrame {
  double ox = 0;
  double oy = 0;
  double c = 1;
  double s = 0;
  bool rotated = false;

  // Pixel y grows downward, so the sine is subtracted in Y. At 90 degrees (c = 0, s = 1) a step of
  // 10 along a lowers y by 10, so the text climbs, and b runs to the right.
  double X(double a, double b) const { return ox + a * c + b * s; }
  double Y(double a, double b) const { return oy - a * s + b * c; }
};

// A 64-bit layout value brought back into the int range: a rectangle at the
// ends of the range puts lines and results beyond it.
int ClampToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

CFrame MakeFrame(const CRenderFont& font, double x, double y) {
  CFrame f;
  f.ox = x;
  f.oy = y;
  f.rotated = font.Escapement() != 0;
  f.c = font.CosAngle();
  f.s = font.SinAngle();
  return f;
}

// A pixel coordinate from a bound of a drawn box, within the int range.
int ToPixel(double v) {
  // Half the int range on either side keeps the difference of two such coordinates within int:
  // 1073741823 - (-1073741824) is exactly the largest int. PaintBar relies on this for its width
  // and height.
  return static_cast<int>(std::clamp(v, static_cast<double>(std::numeric_limits<int>::min() / 2),
                                     static_cast<double>(std::numeric_limits<int>::max() / 2)));
}

// Fills the box a0..a1 x b0..b1 of the frame: a rectangle when unrotated, a
// rotated box of the pixels whose centres lie inside it otherwise.
void PaintBar(ITextPainter& painter, const CFrame& f, int a0, int a1, int b0, int b1, COLORREF color,
              const RECT* clip) {
  if (a1 <= a0 || b1 <= b0) return;
  if (!f.rotated) {
    const int x = static_cast<int>(f.ox);
    const int y = static_cast<int>(f.oy);
    PaintRect(painter, RECT{x + a0, y + b0, x + a1, y + b1}, color, clip);
    return;
  }
  // The corners go round the box in order, since the edge test below takes neighbouring entries,
  // and the last with the first, as its sides.
  const double xs[4] = {f.X(a0, b0), f.X(a1, b0), f.X(a1, b1), f.X(a0, b1)};
  const double ys[4] = {f.Y(a0, b0), f.Y(a1, b0), f.Y(a1, b1), f.Y(a0, b1)};
  // The box's bounds, limited to what the clip and the painter let through
  // before the mask is made: a huge tilted bar costs no more than what can
  // be seen of it.
  RECT area{ToPixel(std::floor(*std::min_element(xs, xs + 4))), ToPixel(std::floor(*std::min_element(ys, ys + 4))),
            ToPixel(std::ceil(*std::max_element(xs, xs + 4))), ToPixel(std::ceil(*std::max_element(ys, ys + 4)))};
  if (clip) area = Intersect(area, *clip);
  RECT visible{};
  if (painter.VisibleBox(visible)) area = Intersect(area, visible);
  const int x0 = area.left;
  const int y0 = area.top;
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return;
  thread_local std::vector<std::uint8_t> mask;
  mask.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int py = 0; py < h; ++py) {
    for (int px = 0; px < w; ++px) {
      const double cx = x0 + px + 0.5;
      const double cy = y0 + py + 0.5;
      // A pixel is inside when its centre lies on the same side of all four edges. Both signs are
      // followed so that the direction in which the corners run does not matter, and a centre
      // exactly on an edge counts as inside.
      bool pos = true;
      bool neg = true;
      for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) & 3;
        const double cross = (xs[n] - xs[k]) * (cy - ys[k]) - (ys[n] - ys[k]) * (cx - xs[k]);
        pos = pos && cross >= 0;
        neg = neg && cross <= 0;
      }
      if (pos || neg) mask[static_cast<size_t>(py) * static_cast<size_t>(w) + px] = 255;
    }
  }
  PaintMask(painter, x0, y0, w, h, mask.data(), w, color, clip);
}

// Distance from pen to the next tab stop; tabStop must be above 0. With stops every 64 pixels, pen
// 70 gives 2 * 64 - 70 = 58, and pen 64, already on a stop, moves on by a full 64.
int TabAdvance(int pen, int tabStop) { return (pen / tabStop + 1) * tabStop - pen; }

// Measures from pen position 0, as DrawRun draws, so tab stops count from the start of the line.
// The two must treat tabs alike, or backgrounds, underlines and alignment no longer fit the
// glyphs. With tabStop 0 a tab is measured like any other character.
int RunWidth(const CRenderFont& font, const char32_t* text, size_t count, int tabStop) {
  int w = 0;
  for (size_t i = 0; i < count; ++i)
    w += (text[i] == U'\t' && tabStop > 0) ? TabAdvance(w, tabStop) : font.Advance(text[i]);
  return w;
}

// Draws one line: background box, glyphs, prefix marks, underline and
// strike-out. `marks` (may be null) flags the characters to underline.
void DrawRun(const CRenderFont& font, ITextPainter& painter, const CFrame& frame, const char32_t* text, size_t count,
             const std::uint8_t* marks, int tabStop, int width, const CTextStyle& style, const RECT* clip) {
  const TEXTMETRIC& tm = font.Metrics();
  // The background comes first because everything else in the line is painted over it.
  if (style.opaque) PaintBar(painter, frame, 0, width, -tm.tmAscent, tm.tmDescent, style.bkColor, clip);
  const int uTop = font.UnderlineOffset();
  const int uBottom = uTop + font.UnderlineThickness();
  int pen = 0;
  for (size_t i = 0; i < count; ++i) {
    int advance;
    if (text[i] == U'\t' && tabStop > 0) {
      advance = TabAdvance(pen, tabStop);
    } else {
      const CGlyph& g = font.Glyph(text[i]);
      advance = g.advance;
      // A glyph without a mask paints nothing but still moves the pen by its advance.
      if (g.mask) {
        // Each position is rounded from the exact frame and the whole pen distance, so rounding
        // errors do not add up along a tilted line.
        const int gx = static_cast<int>(std::lround(frame.X(pen, 0))) + g.left;
        const int gy = static_cast<int>(std::lround(frame.Y(pen, 0))) + g.top;
        PaintMask(painter, gx, gy, g.width, g.height, g.mask.get(), g.width, style.textColor, clip);
      }
    }
    if (marks && marks[i]) PaintBar(painter, frame, pen, pen + advance, uTop, uBottom, style.textColor, clip);
    pen += advance;
  }
  if (tm.tmUnderlined) PaintBar(painter, frame, 0, width, uTop, uBottom, style.textColor, clip);
  if (tm.tmStruckOut) {
    const int sTop = font.StrikeOffset();
    PaintBar(painter, frame, 0, width, sTop, sTop + font.StrikeThickness(), style.textColor, clip);
  }
}

// Tells Wrap where a line may break without a blank: a break is allowed between two characters
// when either of them is in these ranges.
bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0xAC00 && c <= 0xD7AF);
}

// One laid-out line: the half-open range begin to end in the text, and its width in pixels. The
// indices also fit the prefix marks, which hold one entry per character of the text.
struct CLine {
  size_t begin;
  size_t end;
  int width;
};

// Lays out text in lines by the DT_ rules.
class CLayout {
public:
  CLayout(const CRenderFont& font, const std::u32string& text, unsigned format, int limit, int tabStop,
          std::vector<CLine>& lines)
      : m_font(font), m_text(text), m_format(format), m_limit(limit), m_tabStop(tabStop), m_lines(lines) {}

  // Splits the text into paragraphs at CR, LF or CR LF and adds or wraps each one. "a\n\nb" gives
  // three lines, the middle one empty, and an empty text gives one empty line. With DT_SINGLELINE
  // the line breaks stay in the line as ordinary characters.
  void Run() {
    m_lines.clear();
    const size_t n = m_text.size();
    const bool single = (m_format & DT_SINGLELINE) != 0;
    const bool wrap = !single && (m_format & DT_WORDBREAK) != 0;
    size_t i = 0;
    while (true) {
      size_t end = i;
      if (single) {
        end = n;
      } else {
        while (end < n && m_text[end] != U'\r' && m_text[end] != U'\n') ++end;
      }
      if (wrap)
        Wrap(i, end);
      else
        Add(i, end);
      if (end >= n) break;
      i = end + ((m_text[end] == U'\r' && end + 1 < n && m_text[end + 1] == U'\n') ? 2 : 1);
      if (i >= n) break;  // a closing line break adds no empty line
    }
  }

private:
  void Add(size_t begin, size_t end) {
    m_lines.push_back(CLine{begin, end, RunWidth(m_font, m_text.data() + begin, end - begin, m_tabStop)});
  }

  int AdvanceAt(size_t i, int pen) const {
    return (m_text[i] == U'\t' && m_tabStop > 0) ? TabAdvance(pen, m_tabStop) : m_font.Advance(m_text[i]);
  }

  // Answers begin when the range holds nothing but blanks; callers test for that and then keep the
  // blanks, so that a line of blanks retains its width.
  size_t TrimEnd(size_t begin, size_t end) const {
    while (end > begin && m_text[end - 1] == U' ') --end;
    return end;
  }

  size_t SkipBlanks(size_t i, size_t end) const {
    while (i < end && m_text[i] == U' ') ++i;
    return i;
  }

  // Greedy wrapping of one paragraph [begin, end).
  void Wrap(size_t begin, size_t end) {
    size_t start = begin;
    while (true) {
      int w = 0;
      size_t breakEnd = 0;   // end of the line at the last break chance
      size_t breakNext = 0;  // where the next line would start
      bool haveBreak = false;
      size_t j = start;
      for (; j < end; ++j) {
        const int adv = AdvanceAt(j, w);
        // The test j > start puts at least one character on each line, so the loop moves forward
        // even when the limit is zero or negative. A blank does not force a break; it may hang
        // past the edge.
        if (w + adv > m_limit && j > start && m_text[j] != U' ') break;
        w += adv;
        const char32_t c = m_text[j];
        if (c == U' ') {
          const size_t e = TrimEnd(start, j);
          // Blanks at the start of a line are no break chance, since breaking there would leave an
          // empty line.
          if (e > start) {
            breakEnd = e;
            breakNext = j + 1;
            haveBreak = true;
          }
        } else if (j + 1 < end && m_text[j + 1] != U' ' && (IsCjk(c) || IsCjk(m_text[j + 1]))) {
          breakEnd = j + 1;
          breakNext = j + 1;
          haveBreak = true;
        }
      }
      if (j >= end) {
        // The rest fits (blanks beyond the edge hang outside).
        Add(start, TrimEnd(start, end) > start ? TrimEnd(start, end) : end);
        return;
      }
      // With no break chance the word is cut before the character that did not fit. With one, the
      // line goes back to it: at 10 pixels a character and a limit of 50, "ab cdefg" overflows at
      // 'e', is cut after "ab" and goes on with "cdefg".
      size_t lineEnd = j;
      size_t next = j;
      if (haveBreak) {
        lineEnd = breakEnd;
        next = breakNext;
      }
      Add(start, TrimEnd(start, lineEnd) > start ? TrimEnd(start, lineEnd) : lineEnd);
      // Blanks at the break belong to neither line; when nothing else remains, no further line is
      // added.
      start = SkipBlanks(next, end);
      if (start >= end) return;
    }
  }

  const CRenderFont& m_font;
  const std::u32string& m_text;
  unsigned m_format;
  int m_limit;
  int m_tabStop;
  std::vector<CLine>& m_lines;
};

// Removes the '&' prefix marks: "&&" is '&', "&x" is x marked; a closing
// lone '&' is dropped. Returns whether any character is marked.
bool StripPrefixes(const std::u32string& raw, bool showMarks, std::u32string& text, std::vector<std::uint8_t>& marks) {
  text.clear();
  marks.clear();
  bool any = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != U'&') {
      text.push_back(raw[i]);
      marks.push_back(0);
      continue;
    }
    if (i + 1 >= raw.size()) break;
    // Steps over the '&' so that the next character is taken as it is, even another '&'. "&Save &&
    // e&xit" becomes "Save & exit" with S and x marked. Each character pushed gets its own entry
    // in marks, which keeps both the same length.
    ++i;
    text.push_back(raw[i]);
    const bool mark = raw[i] != U'&' && showMarks;
    marks.push_back(mark ? 1 : 0);
    any = any || mark;
  }
  return any;
}

}  // namespace

// ---------------------------------------------------------------------------

CSurfaceTextPainter::CSurfaceTextPainter(CSurface& surface, const RECT* clip, int clipCount)
    : m_surface(surface), m_clip(clip), m_clipCount(clip ? clipCount : 0) {}

// Calls fn with each visible piece of area. Cutting to the surface comes first, so fn gets only
// rows and columns that exist. The clip rectangles must not overlap, because BlendMask would blend
// a shared pixel twice. A clip list with a count of 0 lets nothing through, while a null list
// means no clipping.
template <class Fn>
void CSurfaceTextPainter::ForEachClip(const RECT& area, Fn fn) {
  const RECT a = Intersect(area, RECT{0, 0, m_surface.Width(), m_surface.Height()});
  if (IsEmptyRect(a)) return;
  if (!m_clip) {
    fn(a);
    return;
  }
  for (int i = 0; i < m_clipCount; ++i) {
    const RECT r = Intersect(a, m_clip[i]);
    if (!IsEmptyRect(r)) fn(r);
  }
}

void CSurfaceTextPainter::BlendMask(int x, int y, int width, int height, const std::uint8_t* mask, int pitch,
                                    COLORREF color) {
  const std::uint32_t src = CSurface::ToNative(color);
  const std::uint32_t sr = (src >> 16) & 0xFF;
  const std::uint32_t sg = (src >> 8) & 0xFF;
  const std::uint32_t sb = src & 0xFF;
  ForEachClip(RECT{x, y, x + width, y + height}, [&](const RECT& r) {
    for (int yy = r.top; yy < r.bottom; ++yy) {
      std::uint32_t* row = m_surface.Row(yy);
      // Shifted back by x so that the mask row is indexed by the surface column, like row.
      const std::uint8_t* m = mask + static_cast<std::ptrdiff_t>(yy - y) * pitch - x;
      for (int xx = r.left; xx < r.right; ++xx) {
        const std::uint32_t a = m[xx];
        if (a == 0) continue;
        if (a == 255) {
          row[xx] = src;
          continue;
        }
        const std::uint32_t d = row[xx];
        const std::uint32_t na = 255 - a;
        // Adding 127 rounds the weighted mean to the nearest value: 100 over 0 at coverage 99 is
        // (9900 + 127) / 255 = 39, where plain division gives 38. The result stays at or below
        // 255, so no channel spills into its neighbour.
        const std::uint32_t rr = (sr * a + ((d >> 16) & 0xFF) * na + 127) / 255;
        const std::uint32_t gg = (sg * a + ((d >> 8) & 0xFF) * na + 127) / 255;
        const std::uint32_t bb = (sb * a + (d & 0xFF) * na + 127) / 255;
        row[xx] = (rr << 16) | (gg << 8) | bb;
      }
    }
  });
}

// Answers the bounds of all clip rectangles within the surface, which may cover gaps between them;
// painting still goes through ForEachClip. When no clip rectangle meets the surface the box is
// empty, and PaintBar stops before making a mask.
bool CSurfaceTextPainter::VisibleBox(RECT& box) const {
  box = RECT{0, 0, m_surface.Width(), m_surface.Height()};
  if (!m_clip) return true;
  RECT bounds{};
  for (int i = 0; i < m_clipCount; ++i) {
    const RECT r = Intersect(box, m_clip[i]);
    if (IsEmptyRect(r)) continue;
    if (IsEmptyRect(bounds)) {
      bounds = r;
    } else {
      bounds = RECT{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                    std::max(bounds.bottom, r.bottom)};
    }
  }
  box = bounds;
  return true;
}

void CSurfaceTextPainter::FillRect(const RECT& rect, COLORREF color) {
  const std::uint32_t src = CSurface::ToNative(color);
  ForEachClip(rect, [&](const RECT& r) {
    for (int yy = r.top; yy < r.bottom; ++yy) std::fill(m_surface.Row(yy) + r.left, m_surface.Row(yy) + r.right, src);
  });
}

// Draws the text as one line, without expanding tabs or splitting at line breaks, and returns how
// far the pen moves along the baseline. A width of 100 gives (100, 0) unrotated and (0, -100) at
// 90 degrees.
POINT TextOutWithFont(const CRenderFont& font, ITextPainter& painter, int x, int y, const char* gbk, int length,
                      const CTextStyle& style, const RECT* clip) {
  thread_local std::u32string text;
  DecodeGbkText(gbk, length, text);
  const TEXTMETRIC& tm = font.Metrics();
  const int width = RunWidth(font, text.data(), text.size(), 0);
  int a = 0;
  // TA_CENTER includes the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the wider value
  // serves as the mask and the whole field is compared.
  switch (style.align & TA_CENTER) {
    case TA_RIGHT: a = -width; break;
    case TA_CENTER: a = -(width / 2); break;
    default: break;
  }
  // Offset from the reference point down to the baseline. With y = 100, ascent 12 and descent 3,
  // the baseline lies at 112 for top, 97 for bottom and 100 for baseline alignment.
  int b = tm.tmAscent;
  switch (style.align & TA_BASELINE) {
    case TA_BOTTOM: b = -tm.tmDescent; break;
    case TA_BASELINE: b = 0; break;
    default: break;
  }
  CFrame frame = MakeFrame(font, x, y);
  // The alignment offsets are turned with the text before they move the origin. An unrotated frame
  // is then rebuilt from the integers, which keeps its origin on a whole pixel as PaintBar
  // expects.
  frame = MakeFrame(font, frame.X(a, b), frame.Y(a, b));
  if (!frame.rotated) frame = MakeFrame(font, x + a, y + b);
  DrawRun(font, painter, frame, text.data(), text.size(), nullptr, 0, width, style, clip);
  POINT moved;
  moved.x = static_cast<int>(std::lround(width * font.CosAngle()));
  moved.y = static_cast<int>(std::lround(-width * font.SinAngle()));
  return moved;
}

// Returns the height of the text, or 0 for a null rect or empty text. A negative length means that
// gbk ends at its terminating zero. With DT_CALCRECT it changes rect and paints nothing.
int DrawTextWithFont(const CRenderFont& font, ITextPainter& painter, const char* gbk, int length, RECT* rect,
                     unsigned format, const CTextStyle& style, const RECT* clip) {
  if (!rect) return 0;
  if (gbk && length < 0) length = static_cast<int>(std::strlen(gbk));
  if (!gbk || length <= 0) {
    if (format & DT_CALCRECT) {
      rect->right = rect->left;
      rect->bottom = rect->top;
    }
    return 0;
  }
  thread_local std::u32string raw;
  thread_local std::u32string text;
  thread_local std::vector<std::uint8_t> marks;
  thread_local std::vector<CLine> lines;
  DecodeGbkText(gbk, length, raw);
  bool anyMark = false;
  if (format & DT_NOPREFIX) {
    text = raw;
    // The marks can be left empty here because anyMark stays false and DrawRun then gets a null
    // pointer for them.
    marks.clear();
  } else {
    anyMark = StripPrefixes(raw, (format & DT_HIDEPREFIX) == 0, text, marks);
  }

  const TEXTMETRIC& tm = font.Metrics();
  const int tabStop = (format & DT_EXPANDTABS) ? 8 * tm.tmAveCharWidth : 0;
  // The layout is computed in 64 bits (the rectangle may span the whole
  // int range) and its results are clamped back.
  const std::int64_t left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
  CLayout(font, text, format, ClampToInt(right - left), tabStop, lines).Run();

  const std::int64_t lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  const std::int64_t total = lineHeight * static_cast<std::int64_t>(lines.size());
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const CLine& l : lines) widest = std::max(widest, l.width);
    // Left and top stay, while the right edge is set from the widest line, so a rectangle may grow
    // or shrink.
    rect->right = ClampToInt(left + widest);
    rect->bottom = ClampToInt(top + total);
    return ClampToInt(total);
  }

  const bool single = (format & DT_SINGLELINE) != 0;
  std::int64_t y = top;
  // Vertical alignment applies to single lines only. In a rectangle from 0 to 40 a line of height
  // 16 starts at 12; one taller than the rectangle starts above its top.
  if (single && (format & DT_VCENTER))
    y = top + (bottom - top - lineHeight) / 2;
  else if (single && (format & DT_BOTTOM))
    y = bottom - lineHeight;
  const std::int64_t firstTop = y;

  RECT clipRect{};
  const RECT* clipUse = clip;
  // Without DT_NOCLIP, drawing is also cut to the rectangle itself; with it, the caller's clip
  // alone applies, which may be null.
  if (!(format & DT_NOCLIP)) {
    clipRect = clip ? Intersect(*rect, *clip) : *rect;
    clipUse = &clipRect;
  }
  const bool rotated = font.Escapement() != 0;
  for (const CLine& line : lines) {
    // Lines only move down, so once one starts at or below the clip's bottom the rest are out of
    // sight too. A tilted line can rise back into the clip, so rotated text is not cut short.
    if (clipUse && !rotated && y >= clipUse->bottom) break;
    std::int64_t x = left;
    if (format & DT_CENTER)
      x = left + (right - left - line.width) / 2;
    else if (format & DT_RIGHT)
      x = right - line.width;
    CFrame frame = MakeFrame(font, static_cast<double>(x), static_cast<double>(y));
    // The point (x, y) is the top left of the line; the ascent leads from there to the baseline,
    // along the turned b axis when the text is rotated.
    frame = rotated ? MakeFrame(font, frame.X(0, tm.tmAscent), frame.Y(0, tm.tmAscent))
                    : MakeFrame(font, static_cast<double>(x), static_cast<double>(y + tm.tmAscent));
    DrawRun(font, painter, frame, text.data() + line.begin, line.end - line.begin,
            anyMark ? marks.data() + line.begin : nullptr, tabStop, line.width, style, clipUse);
    y += lineHeight;
  }
  // An aligned single line answers the distance from the top of the rectangle to the bottom of the
  // line: 12 + 16 = 28 in the case of height 16 centred in 40.
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return ClampToInt(firstTop + lineHeight - top);
  return ClampToInt(total);
}
