// One frame of a busy user window: a 1024 x 768 picture filled with its
// background and 500 mixed shapes (rectangles, ellipses, rounded rectangles,
// polygons, lines, software pies and arcs, three-dimensional edges, bitmap
// copies) with solid, dashed, wide and null pens and solid, hatched and null
// brushes, under a clip region; the second benchmark adds a text label per
// ten shapes through the registered text renderer; the third draws a window
// of 500 graphic objects (shapes, labels, cached pipes) through their own
// Draw. Reports frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/FontTextRenderer.h"
#include "gdi/GdiObjects.h"
#include "gdi/Region.h"
#include "gdi/SoftArc.h"
#include "gdi/Surface.h"
#include "graphics/DrawShapes.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kShapes = 500;

struct ShapeSpec {
  int kind;
  RECT box;
  int pen;
  int brush;
};

class Frame {
public:
  Frame() : m_surface(kWidth, kHeight), m_dc(&m_surface), m_sprite(64, 48), m_spriteDc(&m_sprite) {
    std::uint32_t v = 2024u;
    auto next = [&v](int n) {
      v = v * 1664525u + 1013904223u;
      return static_cast<int>((v >> 8) % static_cast<std::uint32_t>(n));
    };
    const std::uint32_t penStyles[4] = {PS_SOLID, PS_DASH, PS_SOLID, PS_NULL};
    for (int i = 0; i < 8; ++i) {
      const int width = i % 4 == 2 ? 3 : 1;
      m_pens.push_back(std::make_unique<CPen>(penStyles[i % 4], width, RGB(next(256), next(256), next(256))));
    }
    for (int i = 0; i < 8; ++i) {
      if (i % 4 == 3) {
        m_brushes.push_back(std::make_unique<CBrush>(i % 6, RGB(next(256), next(256), next(256))));
      } else {
        m_brushes.push_back(std::make_unique<CBrush>(RGB(next(256), next(256), next(256))));
      }
    }
    for (int i = 0; i < kShapes; ++i) {
      const int w = 10 + next(190);
      const int h = 10 + next(140);
      const int x = next(kWidth - w);
      const int y = next(kHeight - h);
      m_shapes.push_back(ShapeSpec{next(9), RECT{x, y, x + w, y + h}, next(8), next(8)});
    }
    m_sprite.Resize(64, 48, 0x00336699);
    m_background.CreateSolidBrush(RGB(236, 233, 216));
    m_clip.CreateRectRgn(0, 0, kWidth, kHeight);
    CRgn hole;
    hole.CreateEllipticRgn(400, 300, 600, 420);
    m_clip.CombineRgn(&m_clip, &hole, RGN_DIFF);
    LOGFONT lf = DefaultLogFont();
    lf.lfHeight = -14;
    m_font.CreateFontIndirect(&lf);
  }

  void Draw(bool withText) {
    const RECT all{0, 0, 10000, 10000};
    m_dc.SelectClipRgn(nullptr);
    m_dc.FillRect(&all, &m_background);
    m_dc.SelectClipRgn(&m_clip);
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
          RECT edge = b;
          m_dc.DrawEdge(&edge, EDGE_RAISED, BF_RECT | BF_MIDDLE);
          break;
        }
        default: m_dc.BitBlt(b.left, b.top, 64, 48, &m_spriteDc, 0, 0, SRCCOPY); break;
      }
      if (withText && ++n % 10 == 0) {
        RECT textBox = b;
        m_dc.SetTextColor(RGB(0, 0, 0));
        m_dc.DrawText("Tank level 42.5 %", -1, &textBox, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      }
    }
    if (withText) m_dc.SelectObject(oldFont);
  }

  const CSurface& Surface() const { return m_surface; }

private:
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

void RunFrames(benchmark::State& state, bool withText) {
  Frame frame;
  for (auto _ : state) {
    frame.Draw(withText);
    benchmark::DoNotOptimize(frame.Surface().Data());
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DcFrameShapes(benchmark::State& state) { RunFrames(state, false); }

void BM_DcFrameShapesAndTexts(benchmark::State& state) {
  if (!GetTextRenderer()) SetTextRenderer(GetFontTextRenderer());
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
      std::unique_ptr<CDrawObj> obj = Make(i, next(9));
      const int x = next(kWidth - 80), y = next(kHeight - 60);
      obj->m_rcPos = CRect(x, y, x + 24 + next(56), y + 16 + next(44));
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
    for (auto& obj : m_objects) obj->Draw(&m_dc, nullptr);
  }

  const CSurface& Surface() const { return m_surface; }

private:
  static std::unique_ptr<CDrawObj> Make(int i, int kind) {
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

}  // namespace

BENCHMARK_MAIN();
