// Repeated draws of three animated controls into one 400 x 300 picture: a
// slider with a scale and a pointed thumb, a fill bar with its scale and
// percentage, and a flow bar along a polyline of six segments; and of the
// round scale of knobs and dials (labels, arc and ticks). Each case
// counts the heap allocations a draw makes through a counting global
// operator new of this program (allocs/draw), beside the time: once the
// first draws have laid the control out, a draw should make none of its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "CountingAllocator.h"
#include "controls/CircularScale.h"
#include "controls/DrawFlow.h"
#include "controls/DrawSlider.h"
#include "controls/DrawSliderFill.h"
#include "gdi/Dc.h"
#include "gdi/FontTextRenderer.h"
#include "gdi/Surface.h"

using benchalloc::g_allocations;

namespace {

void ScaleSettings(linscale::Settings& s) {
  s.crMajor = RGB(0, 0, 0);
  s.crMinor = RGB(64, 64, 64);
  s.crLabel = RGB(0, 0, 128);
  s.nMajor = 10;
  s.nMinor = 5;
  s.nMajorLength = 8;
  s.nMinorLength = 4;
  s.nMajorPen = 1;
  s.nMinorPen = 1;
  s.nLabelInterval = 2;
  s.nDecimals = 0;
  s.nPosition = 1;
  s.font.lfHeight = -12;
}

// Draws the control over and over; the first draws lay it out and let its
// buffers reach their size before counting starts.
template <class Control>
void RunDraws(benchmark::State& state, Control& control) {
  if (!GetTextRenderer()) SetTextRenderer(GetFontTextRenderer());
  CSurface surface(400, 300, 0xFFFFFF);
  CDC dc(&surface);
  for (int k = 0; k < 3; ++k) control.Draw(&dc, nullptr);
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    control.Draw(&dc, nullptr);
    benchmark::DoNotOptimize(surface);
  }
  const std::uint64_t made = g_allocations.load() - before;
  const double draws = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["allocs/draw"] = benchmark::Counter(static_cast<double>(made) / draws);
}

void BM_SliderDraw(benchmark::State& state) {
  CDrawSlider slider;
  slider.m_rcPos = CRect(10, 10, 390, 90);
  slider.m_logBrush.lbColor = RGB(0, 128, 255);
  ScaleSettings(slider.m_scale);
  slider.m_fMin = 0.0f;
  slider.m_fMax = 100.0f;
  slider.m_fValue = 40.0f;
  slider.m_crThumb = RGB(192, 192, 192);
  slider.m_crGroove = RGB(255, 255, 255);
  slider.m_nThumbStyle = static_cast<std::int32_t>(state.range(0));
  slider.m_nThumbLength = 30;
  slider.m_nThumbThickness = 14;
  slider.m_nGrooveWidth = 6;
  RunDraws(state, slider);
}
BENCHMARK(BM_SliderDraw)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_FillBarDraw(benchmark::State& state) {
  CDrawSliderFill bar;
  bar.m_rcPos = CRect(10, 100, 390, 160);
  bar.m_logBrush.lbColor = RGB(0, 160, 0);
  ScaleSettings(bar.m_scale);
  bar.m_fMin = 0.0f;
  bar.m_fMax = 100.0f;
  bar.m_fValue = 65.0f;
  bar.m_crPercent = RGB(0, 0, 0);
  bar.m_crBack = RGB(255, 255, 255);
  bar.m_nBorder = 2;
  RunDraws(state, bar);
}
BENCHMARK(BM_FillBarDraw)->Unit(benchmark::kMicrosecond);

void BM_FlowBarDraw(benchmark::State& state) {
  CDrawFlow flowBar;
  flowBar.m_arrPoints = {{20, 180}, {200, 180}, {200, 280}, {300, 280}, {300, 200}, {380, 200}, {380, 290}};
  flowBar.m_nPipeWidth = 12;
  flowBar.m_bUseBrush = 1;
  flowBar.m_logBrush.lbColor = RGB(128, 128, 128);
  flowBar.m_crDash = RGB(0, 0, 255);
  flowBar.m_nDashLength = 10;
  flowBar.m_nGapLength = 6;
  flowBar.m_nInset = 3;
  flowBar.AdvancePhase();
  RunDraws(state, flowBar);
}
BENCHMARK(BM_FlowBarDraw)->Unit(benchmark::kMicrosecond);

// The round scale as a knob draws it, on a 200 x 200 box.
class RoundScale {
public:
  RoundScale() {
    m_scale.crMajor = RGB(0, 0, 0);
    m_scale.crMinor = RGB(64, 64, 64);
    m_scale.crLabel = RGB(0, 0, 128);
    m_scale.font.lfHeight = -12;
    m_scale.nMajor = 10;
    m_scale.nMinor = 5;
    m_scale.nMajorLength = 10;
    m_scale.nMinorLength = 5;
    m_scale.nMajorPen = 2;
    m_scale.nMinorPen = 1;
    m_scale.nLabelInterval = 2;
    m_scale.nStyle = 2;
    m_scale.fStart = 3.93f;
    m_scale.fEnd = -0.79f;
    m_context.minimum = 0.0f;
    m_context.maximum = 100.0f;
  }
  void Draw(CDC* pDC, CDC*) {
    CRect rc(100, 50, 300, 250);
    circscale::DrawScale(pDC, m_scale, m_context, rc);
  }

private:
  circscale::Settings m_scale;
  circscale::Context m_context;
};

void BM_RoundScaleDraw(benchmark::State& state) {
  RoundScale scale;
  RunDraws(state, scale);
}
BENCHMARK(BM_RoundScaleDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
