// One frame of a busy user window: a 1024 x 768 picture filled with its
// background and 500 mixed shapes (rectangles, ellipses, rounded rectangles,
// polygons, lines, software pies and arcs, three-dimensional edges, bitmap
// copies) with solid, dashed, wide and null pens and solid, hatched and null
// brushes, under a clip region; the second benchmark adds a text label per
// ten shapes through the registered text renderer; the third draws a window
// of 500 graphic objects (shapes, labels, cached pipes) through their own
// Draw. Reports frames per second.
//
// When cairo is installed (scripts/install-deps.sh), the first two frames are
// drawn by cairo as well: the same shapes, pens, brushes, clip and labels
// into an RGB24 image surface of the same size, without antialiasing (the
// device context's pixels are aliased too). At the end the ratios are
// printed as cairo's processor time per frame over the device context's
// (above 1: the device context is faster), each measured in interleaved
// turns of the two sides (InterleavedRatio.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#if defined(VEXO_BENCH_WITH_CAIRO)
#include <cairo.h>
#endif

#include "InterleavedRatio.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/FontTextRenderer.h"
#include "gdi/GdiObjects.h"
#include "gdi/Region.h"
#include "gdi/SoftArc.h"
#include "gdi/Surface.h"
#include "graphics/DrawShapes.h"

namespace {

// Frame, ObjectWindow and the cairo side share these sizes, so a change here changes each of them
// alike and keeps the two sides comparable.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kShapes = 500;

// One shape of the frame. kind is 0 to 8 and picks a case in both Draw methods, the last one
// falling to default; pen and brush are indices 0 to 7 into Frame's lists. Frame and CairoFrame
// both draw from these records, so a new kind needs a case in each.
struct ShapeSpec {
  int kind;
  RECT box;
  int pen;
  int brush;
};

// Builds its pens, brushes, shapes, clip and font once in the constructor, so that Draw spends its
// time on drawing alone. The content follows from a fixed seed: two Frame objects hold the same
// shapes, which is what lets CairoFrame own a separate one and still draw the same picture.
class Frame {
public:
  Frame() : m_surface(kWidth, kHeight), m_dc(&m_surface), m_sprite(64, 48), m_spriteDc(&m_sprite) {
    std::uint32_t v = 2024u;
    // A linear congruential generator on 32-bit unsigned arithmetic, which wraps by definition.
    // The low 8 bits are dropped because they repeat with short periods; the result lies in 0 to n
    // - 1. Adding or moving a call shifts the values that later calls get, and so changes the
    // picture being timed.
    auto next = [&v](int n) {
      v = v * 1664525u + 1013904223u;
      return static_cast<int>((v >> 8) % static_cast<std::uint32_t>(n));
    };
    const std::uint32_t penStyles[4] = {PS_SOLID, PS_DASH, PS_SOLID, PS_NULL};
    for (int i = 0; i < 8; ++i) {
      // With i % 4 choosing both style and width, pens 0 and 4 are thin solid, 1 and 5 dashed, 2
      // and 6 solid and three pixels wide, 3 and 7 null.
      const int width = i % 4 == 2 ? 3 : 1;
      m_pens.push_back(std::make_unique<CPen>(penStyles[i % 4], width, RGB(next(256), next(256), next(256))));
    }
    for (int i = 0; i < 8; ++i) {
      // Brushes 3 and 7 are hatched, with hatch numbers 3 % 6 = 3 and 7 % 6 = 1; the other six are
      // solid.
      if (i % 4 == 3) {
        m_brushes.push_back(std::make_unique<CBrush>(i % 6, RGB(next(256), next(256), next(256))));
      } else {
        m_brushes.push_back(std::make_unique<CBrush>(RGB(next(256), next(256), next(256))));
      }
    }
    for (int i = 0; i < kShapes; ++i) {
      const int w = 10 + next(190);
      const int h = 10 + next(140);
      // Subtracting the size first keeps the box inside the picture: with w = 199, x is at most
      // 824 and the right edge at most 1023.
      const int x = next(kWidth - w);
      const int y = next(kHeight - h);
      // Braces evaluate their items from left to right, so kind, pen and brush take their random
      // values in a fixed order.
      m_shapes.push_back(ShapeSpec{next(9), RECT{x, y, x + w, y + h}, next(8), next(8)});
    }
    m_sprite.Resize(64, 48, 0x00336699);
    m_background.CreateSolidBrush(RGB(236, 233, 216));
    m_clip.CreateRectRgn(0, 0, kWidth, kHeight);
    CRgn hole;
    hole.CreateEllipticRgn(400, 300, 600, 420);
    // The clip is the whole picture minus an ellipse, so it is not a plain rectangle and shapes
    // near the hole have to be cut along a curve.
    m_clip.CombineRgn(&m_clip, &hole, RGN_DIFF);
    LOGFONT lf = DefaultLogFont();
    lf.lfHeight = -14;
    m_font.CreateFontIndirect(&lf);
  }

  void Draw(bool withText) {
    const RECT all{0, 0, 10000, 10000};
    // From the second frame on, the clip of the frame before is still selected. Dropping it lets
    // the background cover the hole as well.
    m_dc.SelectClipRgn(nullptr);
    m_dc.FillRect(&all, &m_background);
    m_dc.SelectClipRgn(&m_clip);
    // Gaps in dashed lines and hatches leave the picture beneath them visible. The cairo side
    // relies on this mode when it makes its hatch gaps transparent.
    m_dc.SetBkMode(TRANSPARENT);
    CGdiObject* oldFont = withText ? m_dc.SelectObject(static_cast<CGdiObject*>(&m_font)) : nullptr;
    int n = 0;
    for (const ShapeSpec& s : m_shapes) {
      m_dc.SelectObject(m_pens[static_cast<size_t>(s.pen)].get());
      m_dc.SelectObject(m_brushes[static_cast<size_t>(s.brush)].get());
      const RECT& b = s.box;
      switch (s.kind) {
        case 0: m_dc.Rectangle(&b); break;
        case 1: m_dc.Ellipse(&b); break;
        case 2: m_dc.RoundRect(b.left, b.top, b.right, b.bottom, 16, 12); break;
        case 3: {
          // In a box wider than 20 pixels this outline crosses itself, so the fill rule shows. For
          // a 100 x 100 box at the origin the line at y = 50 runs from x = 95 to 5 and cuts the
          // two slanted sides at 75 and 25.
          const POINT pts[5] = {{b.left, b.bottom}, {(b.left + b.right) / 2, b.top}, {b.right, b.bottom},
                                {b.right - 5, (b.top + b.bottom) / 2}, {b.left + 5, (b.top + b.bottom) / 2}};
          m_dc.Polygon(pts, 5);
          break;
        }
        case 4:
          m_dc.MoveTo(b.left, b.top);
          m_dc.LineTo(b.right, b.bottom);
          break;
        case 5: DrawArcPointsF(&m_dc, &b, b.right, b.bottom, b.left, b.top); break;
        case 6: DrawArcPoints(&m_dc, &b, b.right, b.top, b.left, b.bottom); break;
        case 7: {
          // DrawEdge takes a rectangle it may write to, so it gets a copy and the stored shape
          // stays the same for the next frame.
          RECT edge = b;
          m_dc.DrawEdge(&edge, EDGE_RAISED, BF_RECT | BF_MIDDLE);
          break;
        }
        // Kind 8, the sprite at its full 64 x 48 whatever the size of the box; only the top left
        // corner of the box counts.
        default: m_dc.BitBlt(b.left, b.top, 64, 48, &m_spriteDc, 0, 0, SRCCOPY); break;
      }
      // n advances only when text is wanted, because && stops early. The 10th, 20th and so on up
      // to the 500th shape get a label, 50 per frame.
      if (withText && ++n % 10 == 0) {
        RECT textBox = b;
        m_dc.SetTextColor(RGB(0, 0, 0));
        m_dc.DrawText("Tank level 42.5 %", -1, &textBox, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      }
    }
    if (withText) m_dc.SelectObject(oldFont);
  }

  const CSurface& Surface() const { return m_surface; }
  const std::vector<ShapeSpec>& Shapes() const { return m_shapes; }
  const CPen& Pen(int i) const { return *m_pens[static_cast<size_t>(i)]; }
  const CBrush& Brush(int i) const { return *m_brushes[static_cast<size_t>(i)]; }
  const CSurface& Sprite() const { return m_sprite; }
  const CFont& Font() const { return m_font; }

private:
  // Members are constructed in this order, and each device context takes the address of the
  // surface declared just before it.
  CSurface m_surface;
  CDC m_dc;
  CSurface m_sprite;
  CDC m_spriteDc;
  std::vector<std::unique_ptr<CPen>> m_pens;
  std::vector<std::unique_ptr<CBrush>> m_brushes;
  std::vector<ShapeSpec> m_shapes;
  CBrush m_background;
  CRgn m_clip;
  CFont m_font;
};

// Runs the frames of one side.
template <class DrawFn>
void TimeFrames(benchmark::State& state, DrawFn&& draw) {
  for (auto _ : state) draw();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void RunFrames(benchmark::State& state, bool withText) {
  Frame frame;
  // The frame is built before the timed loop. DoNotOptimize and ClobberMemory make the compiler
  // treat the pixels as read, so it cannot drop the drawing.
  TimeFrames(state, [&frame, withText]() {
    frame.Draw(withText);
    benchmark::DoNotOptimize(frame.Surface().Data());
    benchmark::ClobberMemory();
  });
}

void BM_DcFrameShapes(benchmark::State& state) { RunFrames(state, false); }

void BM_DcFrameShapesAndTexts(benchmark::State& state) {
  if (!GetTextRenderer()) SetTextRenderer(GetFontTextRenderer());
  // Checked again because GetFontTextRenderer may have given none; timing a frame without its
  // labels would report a wrong figure.
  if (!GetTextRenderer()) {
    state.SkipWithError("no text renderer registered");
    return;
  }
  RunFrames(state, true);
}

// A user window's drawing list: 500 graphic objects of mixed classes placed
// by a fixed sequence, every tenth a label and every seventh a straight pipe
// (drawn from its cache after the first frame).
class ObjectWindow {
public:
  ObjectWindow() : m_surface(kWidth, kHeight), m_dc(&m_surface) {
    std::uint32_t seed = 12345u;
    auto next = [&seed](std::uint32_t range) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 8) % range);
    };
    for (int i = 0; i < kShapes; ++i) {
      // The kind is drawn from the sequence even for labels and pipes, which ignore it, so the
      // random values are used up in step whatever class Make returns.
      std::unique_ptr<CDrawObj> obj = Make(i, next(9));
      // The margins of 80 and 60 exceed the largest object, 79 x 59, so each box stays inside the
      // picture: x is at most 943 and the right edge at most 1022.
      const int x = next(kWidth - 80), y = next(kHeight - 60);
      obj->m_rcPos = CRect(x, y, x + 24 + next(56), y + 16 + next(44));
      // The remainders by 3, 5, 2 and 4 mix the pen and brush settings without using random
      // values. Where i is a multiple of 12 both flags are off.
      obj->m_bUsePen = i % 3 != 0;
      obj->m_logPen.lopnStyle = i % 5 == 0 ? PS_DASH : PS_SOLID;
      obj->m_logPen.lopnWidth.x = 1 + i % 2;
      obj->m_logPen.lopnColor = RGB(next(256), next(256), next(256));
      obj->m_bUseBrush = i % 4 != 0;
      obj->m_logBrush.lbStyle = BS_SOLID;
      obj->m_logBrush.lbColor = RGB(next(256), next(256), next(256));
      m_objects.push_back(std::move(obj));
    }
  }

  void Draw() {
    RECT all = {0, 0, kWidth, kHeight};
    m_dc.FillSolidRect(&all, RGB(212, 208, 200));
    // Objects are drawn in list order, so later ones cover earlier ones where they overlap.
    for (auto& obj : m_objects) obj->Draw(&m_dc, nullptr);
  }

  const CSurface& Surface() const { return m_surface; }

private:
  static std::unique_ptr<CDrawObj> Make(int i, int kind) {
    // Labels are tested before pipes, so 70, a multiple of both 10 and 7, becomes a label. Of 500
    // objects 50 are labels and 64 are pipes; kind decides the remaining 386.
    if (i % 10 == 0) {
      auto label = std::make_unique<CDrawLabel>();
      label->m_strText = "Pump 3\r\n42.5 m3/h";
      label->m_nAlign = 1;
      label->m_lfFont.lfHeight = 14;
      return label;
    }
    if (i % 7 == 0) {
      auto pipe = std::make_unique<CDrawPipe1>();
      pipe->m_nOrientation = i % 2;
      return pipe;
    }
    switch (kind) {
      case 0: return std::make_unique<CDrawRect>();
      case 1: return std::make_unique<CDrawEllipse>();
      case 2: return std::make_unique<CDrawStar>();
      case 3: {
        auto arrow = std::make_unique<CDrawArrow1>();
        arrow->m_nPercent = 40;
        arrow->m_nDirection = i % 4;
        return arrow;
      }
      case 4: {
        auto cube = std::make_unique<CDrawCube>();
        cube->m_nPercent = 70;
        cube->m_bDepthUp = 1;
        cube->m_bDepthRight = i % 2;
        return cube;
      }
      case 5: return std::make_unique<CDrawSeal>();
      case 6: {
        auto round = std::make_unique<CDrawRoundRect>();
        round->m_nCornerWidth = 10;
        round->m_nCornerHeight = 8;
        return round;
      }
      case 7: {
        auto balloon = std::make_unique<CDrawBalloon>();
        balloon->m_nTailSide = i % 4;
        balloon->m_nTailPercent = 50;
        return balloon;
      }
      default: {
        auto hex = std::make_unique<CDrawHexagon>();
        hex->m_nPercent = 30;
        return hex;
      }
    }
  }

  CSurface m_surface;
  CDC m_dc;
  std::vector<std::unique_ptr<CDrawObj>> m_objects;
};

void BM_WindowOfGraphicObjects(benchmark::State& state) {
  if (!GetTextRenderer()) SetTextRenderer(GetFontTextRenderer());
  ObjectWindow window;
  // There is no warm-up draw, so whatever an object sets up on its first Draw is part of the
  // measured time.
  for (auto _ : state) {
    window.Draw();
    benchmark::DoNotOptimize(window.Surface().Data());
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DcFrameShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DcFrameShapesAndTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOfGraphicObjects)->Unit(benchmark::kMillisecond);

#if defined(VEXO_BENCH_WITH_CAIRO)

// The frame of class Frame drawn by cairo. Coordinates are those of the
// device context; a one-pixel outline runs through pixel centres (+0.5).
class CairoFrame {
public:
  // m_frame is declared first and is therefore complete here: the sprite, brushes and font below
  // are read from it. CairoFrame uses it as a source of data and does not call its Draw.
  CairoFrame() : m_frame() {
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    m_cr = cairo_create(m_surface);
    const CSurface& sprite = m_frame.Sprite();
    m_sprite = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sprite.Width(), sprite.Height());
    // Cairo requires a flush before its pixels are written directly and mark_dirty afterwards;
    // otherwise it may work from stale content.
    cairo_surface_flush(m_sprite);
    for (int y = 0; y < sprite.Height(); ++y) {
      // Rows are found through the stride, in bytes, since cairo may pad a row beyond width times
      // 4.
      auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(m_sprite) +
                                                   y * cairo_image_surface_get_stride(m_sprite));
      for (int x = 0; x < sprite.Width(); ++x) row[x] = sprite.Row(y)[x];
    }
    cairo_surface_mark_dirty(m_sprite);
    for (int i = 0; i < 8; ++i) m_hatches[i] = MakeBrushPattern(m_frame.Brush(i));
    // The label font is made once, as a program drawing many frames would.
    const auto& font = m_frame.Font().GetRenderFont();
    const std::string family = font ? font->FamilyName() : std::string("sans-serif");
    // A negative lfHeight gives the character height, so it is negated: the -14 set by Frame
    // becomes 14, the same as the fallback size.
    const double size = font ? -font->GetLogFont().lfHeight : 14.0;
    cairo_font_face_t* face =
        cairo_toy_font_face_create(family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t scale;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&scale, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    // The scaled font keeps what it needs of the face and the options, so both can be released
    // right after this call.
    m_font = cairo_scaled_font_create(face, &scale, &identity, options);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
  }
  ~CairoFrame() {
    for (cairo_pattern_t* p : m_hatches) {
      if (p) cairo_pattern_destroy(p);
    }
    cairo_scaled_font_destroy(m_font);
    cairo_surface_destroy(m_sprite);
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
  }
  CairoFrame(const CairoFrame&) = delete;
  CairoFrame& operator=(const CairoFrame&) = delete;

  void Draw(bool withText) {
    cairo_t* cr = m_cr;
    // The matching restore at the end of Draw removes the clip. Cairo clips can only shrink, so
    // without the pair each frame would add its clip to that of the last.
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetColor(RGB(236, 233, 216));
    cairo_paint(cr);
    // The clip: the picture without the ellipse of the device context's frame.
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_new_sub_path(cr);
    // The right and bottom edges are one less than in Frame's region, whose bounds of 600 and 420
    // are exclusive.
    EllipsePath(400, 300, 599, 419);
    // The ellipse lies inside the rectangle and is thus covered twice, which the even-odd rule
    // counts as outside. That cuts the hole.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    if (withText) cairo_set_scaled_font(cr, m_font);
    const char* label = "Tank level 42.5 %";
    int n = 0;
    for (const ShapeSpec& s : m_frame.Shapes()) {
      const RECT& b = s.box;
      // The box excludes its right and bottom edges, so a box from 10 to 20 gives an outline from
      // 10.5 to 19.5, through the centres of pixels 10 and 19.
      const double l = b.left + 0.5;
      const double t = b.top + 0.5;
      const double r = b.right - 0.5;
      const double bt = b.bottom - 0.5;
      switch (s.kind) {
        case 0:
          cairo_rectangle(cr, l, t, r - l, bt - t);
          FillAndStroke(s, true);
          break;
        case 1:
          EllipsePath(l, t, r, bt);
          FillAndStroke(s, true);
          break;
        // RoundRect takes the full width and height of the corner ellipse, 16 x 12, while
        // RoundRectPath takes radii, hence 8 and 6.
        case 2: RoundRectPath(l, t, r, bt, 8.0, 6.0); FillAndStroke(s, true); break;
        case 3:
          cairo_move_to(cr, l, bt);
          // The integer division comes before the 0.5 is added, to round as Frame does: edges 10
          // and 21 give 15, then 15.5.
          cairo_line_to(cr, (b.left + b.right) / 2 + 0.5, t);
          cairo_line_to(cr, r, bt);
          cairo_line_to(cr, b.right - 5 + 0.5, (b.top + b.bottom) / 2 + 0.5);
          cairo_line_to(cr, b.left + 5 + 0.5, (b.top + b.bottom) / 2 + 0.5);
          cairo_close_path(cr);
          FillAndStroke(s, true);
          break;
        case 4:
          cairo_move_to(cr, l, t);
          // Uses b.right and b.bottom rather than r and bt, since Frame passes those same end
          // points to LineTo.
          cairo_line_to(cr, b.right + 0.5, b.bottom + 0.5);
          FillAndStroke(s, false);
          break;
        case 5:
          // Pie counter-clockwise from the bottom right to the top left.
          cairo_move_to(cr, (l + r) / 2, (t + bt) / 2);
          // Angles grow clockwise because y points down: pi/4 is the bottom right, and falling
          // through 0 and -pi/2 reaches the top left at -3 pi/4. The current point at the centre
          // gives the first straight side, close_path the second.
          ArcPath(l, t, r, bt, M_PI / 4, -3 * M_PI / 4);
          cairo_close_path(cr);
          FillAndStroke(s, true);
          break;
        case 6:
          // From the top right over the top and the left side to the bottom left, the ends Frame
          // passes for this kind.
          ArcPath(l, t, r, bt, -M_PI / 4, -5 * M_PI / 4);
          FillAndStroke(s, false);
          break;
        case 7: DrawEdge(b); break;
        default:
          // The offset puts the sprite's first pixel at the corner of the box. Whole coordinates,
          // without the 0.5 used for outlines, keep sprite pixels on picture pixels.
          cairo_set_source_surface(cr, m_sprite, b.left, b.top);
          cairo_rectangle(cr, b.left, b.top, 64, 48);
          cairo_fill(cr);
          break;
      }
      if (withText && ++n % 10 == 0) {
        cairo_text_extents_t te;
        cairo_font_extents_t fe;
        cairo_text_extents(cr, label, &te);
        cairo_font_extents(cr, &fe);
        const double x = std::floor(b.left + (b.right - b.left - te.x_advance) / 2);
        // cairo_show_text places the baseline, not the top. With a centre of 120, ascent 13 and
        // descent 3 the baseline is 125, so the text spans 112 to 128, centred on 120. Both
        // coordinates are floored to start on a whole pixel.
        const double y = std::floor((b.top + b.bottom) / 2 + (fe.ascent - fe.descent) / 2);
        // DrawText clips the label to its box.
        cairo_save(cr);
        cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
        cairo_clip(cr);
        SetColor(RGB(0, 0, 0));
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, label);
        cairo_restore(cr);
      }
    }
    cairo_restore(cr);
    // Completes any drawing cairo has put off, so that its cost falls inside the frame being
    // timed.
    cairo_surface_flush(m_surface);
  }

  const unsigned char* Data() { return cairo_image_surface_get_data(m_surface); }

private:
  void SetColor(COLORREF c) {
    cairo_set_source_rgb(m_cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
  }

  // Hatched brushes as repeating 8 x 8 patterns, their gaps transparent (the
  // frame draws in transparent background mode); null for solid brushes.
  static cairo_pattern_t* MakeBrushPattern(const CBrush& brush) {
    const LOGBRUSH lb = brush.LogBrush();
    if (lb.lbStyle != BS_HATCHED) return nullptr;
    static const std::uint8_t kRows[6][8] = {
        {0xFF, 0, 0, 0, 0, 0, 0, 0},
        {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
        {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
        {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
        {0xFF, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
        {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    };
    cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(cell);
    // Set bits are opaque. A gap is 0, which is fully transparent in cairo's premultiplied ARGB32
    // format.
    const std::uint32_t ink = 0xFF000000u | CSurface::ToNative(lb.lbColor);
    for (int y = 0; y < 8; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(cell) +
                                                   y * cairo_image_surface_get_stride(cell));
      // Bit x of a row byte is column x, the lowest bit leftmost. lbHatch must be 0 to 5, which
      // the i % 6 in Frame ensures.
      for (int x = 0; x < 8; ++x) row[x] = (kRows[lb.lbHatch][y] >> x) & 1u ? ink : 0u;
    }
    cairo_surface_mark_dirty(cell);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(cell);
    // The pattern holds its own reference to the cell, so the cell lives on as long as the pattern
    // does.
    cairo_surface_destroy(cell);
    // Without repeat the hatch would appear in one 8 x 8 cell only. The tiles start from the
    // picture's origin, not the shape's, so hatches of neighbouring shapes line up.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    return p;
  }

  // Adds a unit circle stretched to the box. The transform is undone before the caller strokes, so
  // the pen keeps an even width instead of being stretched too. The box must not be empty, as a
  // scale of 0 is an error in cairo; the smallest shape, 10 pixels wide, still gives 9.
  void EllipsePath(double l, double t, double r, double b) {
    cairo_save(m_cr);
    cairo_translate(m_cr, (l + r) / 2, (t + b) / 2);
    cairo_scale(m_cr, (r - l) / 2, (b - t) / 2);
    cairo_new_sub_path(m_cr);
    cairo_arc(m_cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(m_cr);
  }

  void ArcPath(double l, double t, double r, double b, double from, double to) {
    cairo_save(m_cr);
    cairo_translate(m_cr, (l + r) / 2, (t + b) / 2);
    cairo_scale(m_cr, (r - l) / 2, (b - t) / 2);
    cairo_arc_negative(m_cr, 0, 0, 1, from, to);
    cairo_restore(m_cr);
  }

  // Adds the four corner arcs clockwise from the top right. cairo_arc joins each to the end of the
  // one before with a straight line, which forms three of the sides; close_path adds the top one.
  void RoundRectPath(double l, double t, double r, double b, double rx, double ry) {
    cairo_t* cr = m_cr;
    auto corner = [&](double cx, double cy, double a0) {
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, rx, ry);
      cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
      cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    corner(r - rx, t + ry, -M_PI / 2);
    corner(r - rx, b - ry, 0);
    corner(l + rx, b - ry, M_PI / 2);
    corner(l + rx, t + ry, M_PI);
    cairo_close_path(cr);
  }

  // Fills the current path with the shape's brush (when closed) and strokes
  // it with its pen: solid or dashed one-pixel, three-pixel round, or none.
  void FillAndStroke(const ShapeSpec& s, bool closed) {
    cairo_t* cr = m_cr;
    const LOGPEN lp = m_frame.Pen(s.pen).LogPen();
    const LOGBRUSH lb = m_frame.Brush(s.brush).LogBrush();
    if (closed) {
      // Matters for the polygon that crosses itself, where even-odd and the default winding rule
      // can fill different areas.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      if (cairo_pattern_t* hatch = m_hatches[s.brush]) {
        cairo_set_source(cr, hatch);
      } else {
        SetColor(lb.lbColor);
      }
      if (lp.lopnStyle == PS_NULL) {
        cairo_fill(cr);
        return;
      }
      // A plain cairo_fill would clear the path and leave nothing for the stroke below.
      cairo_fill_preserve(cr);
    }
    if (lp.lopnStyle == PS_NULL) {
      // With no stroke to use up the path, it has to be dropped here, or it would be drawn as part
      // of the next shape.
      cairo_new_path(cr);
      return;
    }
    SetColor(lp.lopnColor);
    const int width = lp.lopnWidth.x;
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, width > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    static const double kDash[2] = {18.0, 6.0};
    // The dash setting stays in the context from shape to shape, so it is set each time; a count
    // of 0 switches dashing off for solid pens.
    cairo_set_dash(cr, kDash, lp.lopnStyle == PS_DASH ? 2 : 0, 0.0);
    cairo_stroke(cr);
  }

  // The raised edge with its face: two rings of sides and the middle.
  void DrawEdge(RECT r) {
    cairo_t* cr = m_cr;
    const COLORREF rings[2][2] = {{GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW)},
                                  {GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW)}};
    for (const auto& c : rings) {
      if (r.left >= r.right || r.top >= r.bottom) break;
      const int w = r.right - r.left;
      const int h = r.bottom - r.top;
      SetColor(c[0]);
      // The first colour leaves out the corners that the second one paints. In a box of 10 the top
      // takes x 0 to 8, the left side y 1 to 8, the right side all of column 9 and the bottom x 0
      // to 8, so no pixel is painted twice.
      cairo_rectangle(cr, r.left, r.top, w - 1, 1);
      cairo_rectangle(cr, r.left, r.top + 1, 1, h - 2);
      cairo_fill(cr);
      SetColor(c[1]);
      cairo_rectangle(cr, r.right - 1, r.top, 1, h);
      cairo_rectangle(cr, r.left, r.bottom - 1, w - 1, 1);
      cairo_fill(cr);
      ++r.left;
      ++r.top;
      --r.right;
      --r.bottom;
    }
    if (r.left < r.right && r.top < r.bottom) {
      SetColor(GetSysColor(COLOR_3DFACE));
      cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
      cairo_fill(cr);
    }
  }

  Frame m_frame;  // the shapes, pens, brushes, sprite and font of the frame
  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cr = nullptr;
  cairo_surface_t* m_sprite = nullptr;
  cairo_pattern_t* m_hatches[8] = {};
  cairo_scaled_font_t* m_font = nullptr;
};

void RunCairoFrames(benchmark::State& state, bool withText) {
  CairoFrame frame;
  TimeFrames(state, [&frame, withText]() {
    frame.Draw(withText);
    benchmark::DoNotOptimize(frame.Data());
    benchmark::ClobberMemory();
  });
}

void BM_CairoFrameShapes(benchmark::State& state) { RunCairoFrames(state, false); }
void BM_CairoFrameShapesAndTexts(benchmark::State& state) {
  // A missing renderer does not skip this benchmark as it does for the device context: cairo draws
  // the labels itself, in sans-serif when the font has no render font.
  if (!GetTextRenderer()) SetTextRenderer(GetFontTextRenderer());
  RunCairoFrames(state, true);
}
BENCHMARK(BM_CairoFrameShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoFrameShapesAndTexts)->Unit(benchmark::kMillisecond);

#endif

// The ratio lines: each frame of the device context against cairo's in
// interleaved turns of about 20 ms of processor time, 101 pairs.
void PrintRatios() {
  std::printf("\ncairo time / device context time per frame (above 1: the device context is faster), interleaved turns\n");
#if defined(VEXO_BENCH_WITH_CAIRO)
  constexpr int kPairs = 101;
  constexpr double kTurnSeconds = 0.02;
  if (!GetTextRenderer()) SetTextRenderer(GetFontTextRenderer());
  // Both sides are built once, before any measuring, and serve both ratio lines.
  Frame ours;
  CairoFrame cairo;
  const auto line = [&](const char* what, bool withText) {
    if (withText && !GetTextRenderer()) {
      benchratio::PrintNotMeasured(what, "no text renderer registered");
      return;
    }
    // The two callbacks differ only in the frame they draw and end with the same barriers, so
    // neither side carries extra work in the ratio.
    const auto drawOurs = [&] {
      ours.Draw(withText);
      benchmark::DoNotOptimize(ours.Surface().Data());
      benchmark::ClobberMemory();
    };
    const auto drawCairo = [&] {
      cairo.Draw(withText);
      benchmark::DoNotOptimize(cairo.Data());
      benchmark::ClobberMemory();
    };
    benchratio::PrintLine(what, benchratio::MeasureCpuPairs(kPairs, kTurnSeconds, drawOurs, drawCairo), 2.5);
  };
  line("shapes, 500 at 1024 x 768", false);
  line("text, shapes and 50 labels", true);
#else
  // Without cairo there is nothing to compare with; a line is still printed to say so.
  benchratio::PrintNotMeasured("the ratios", "cairo missing");
#endif
}

}  // namespace

// Takes the place of BENCHMARK_MAIN so that PrintRatios can be handed over along with the
// arguments.
int main(int argc, char** argv) { return benchratio::RunBenchmarksThenRatios(argc, argv, PrintRatios); }
