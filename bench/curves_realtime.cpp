// The real-time curves: one animation pass sampling 50 registered buffers of
// six pens each (every pen an expression reading a float object), and one
// redraw of an 800 x 400 curve whose six pens hold full rings, with labels
// in the system's fonts. The redraw should stay under 10 ms in a release
// build.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "curves/CurveSampleBuffer.h"
#include "curves/DrawPic.h"
#include "gdi/Dc.h"
#include "gdi/FontTextRenderer.h"
#include "gdi/Surface.h"
#include "gdi/TextRenderer.h"
#include "graphics/ScopedGraphicsRun.h"
#include "os/Clock.h"
#include "rtdb/CenterData.h"
#include "script/BuiltinTable.h"
#include "script/CenterDataAccess.h"
#include "script/ScriptEngine.h"
#include "script/StandardBuiltins.h"
#include "shell/AnimationClock.h"
#include "support/CodeWords.h"
#include "support/DataCentreBuilder.h"

namespace {

constexpr int kPens = CurveSampleBuffer::kPens;

// A data centre of six float objects and the engine over it, in the run
// context the buffers evaluate their pens in.
struct Run {
  Run() : access(centre), engine(access, builtins) {
    RegisterStandardBuiltins(builtins);
    DataCentreBuilder b;
    for (int k = 0; k < kPens; ++k) ids[k] = b.AddFloat("v" + std::to_string(k), static_cast<float>(10 * k));
    b.Build(centre);
    run.emplace(centre, engine);
    for (int k = 0; k < kPens; ++k) pens[k] = FloatExpr(Code().ReadFloat(ids[k]));
  }
  ~Run() {
    run.reset();
  }
  CCenterData centre;
  CCenterDataAccess access;
  CBuiltinTable builtins;
  CScriptEngine engine;
  std::optional<ScopedGraphicsRun> run;
  std::int32_t ids[kPens] = {};
  CByteArray pens[kPens];
};

void BM_AnimationPassSamplesFiftySixPenBuffers(benchmark::State& state) {
  FakeClock clock(1704103200, 0, 1000);
  ScopedClockForTests scoped(clock);
  Run run;
  CAnimationClock animation;
  for (int i = 0; i < 50; ++i) {
    // Span 28 s: a sample is due every 100 ms pass.
    animation.RegisterCurveSampleBuffer(CString(("curve" + std::to_string(i)).c_str()),
                                        std::make_unique<CurveSampleBuffer>(&run.run->context, 0, 28.0f, CByteArray(), run.pens));
  }
  for (auto _ : state) {
    clock.Advance(101);
    animation.RunPass();
  }
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_AnimationPassSamplesFiftySixPenBuffers);

LOGFONT LabelFont() {
  LOGFONT lf{};
  lf.lfHeight = -12;
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

void BM_RedrawEightHundredByFourHundredWithSixFullRings(benchmark::State& state) {
  const std::int64_t start = 1704103200;
  FakeClock clock(start, 0, 1000);
  ScopedClockForTests scoped(clock);
  ITextRenderer* previous = GetTextRenderer();
  SetTextRenderer(GetFontTextRenderer());
  Run run;
  const CByteArray noX;
  CurveSampleBuffer buffer(&run.run->context, 0, 60.0f, noX, run.pens);
  // 400 samples of 0.3 s: the rings are full and wrapped.
  for (int i = 0; i < 400; ++i) {
    for (int k = 0; k < kPens; ++k)
      run.centre.SetFloatValue(run.ids[k], static_cast<float>(1000 * k + (i * 37 + k * 101) % 1000));
    const int ms = i * 300;
    buffer.Sample(static_cast<std::int32_t>(start + ms / 1000), ms % 1000, ms);
  }
  clock.SetNow(start + 120);
  CDrawPic pic;
  pic.m_rcPos = CRect(0, 0, 800, 400);
  pic.m_logPen = LOGPEN{0, POINT{1, 0}, 0};
  pic.m_logBrush = LOGBRUSH{0, 0xFFFFFF, 0};
  pic.m_fSpan = 60.0f;
  pic.m_fYMax = 6000.0f;
  pic.m_nYMajorCount = 6;
  pic.m_nYMinorCount = 2;
  pic.m_nXMajorCount = 6;
  pic.m_nXMinorCount = 2;
  pic.m_nYLabelStep = 1;
  pic.m_nXLabelStep = 1;
  pic.m_nXLabelFormat = 5;
  pic.m_yLabelFont = LabelFont();
  pic.m_xLabelFont = LabelFont();
  pic.m_xMajorPen = pic.m_yMajorPen = LOGPEN{0, POINT{1, 0}, 0x808080};
  pic.m_xMinorPen = pic.m_yMinorPen = LOGPEN{2, POINT{1, 0}, 0xC0C0C0};
  for (int k = 0; k < kPens; ++k) {
    pic.m_bPenEnabled[k] = 1;
    pic.m_penStyles[k] = LOGPEN{0, POINT{k == 0 ? 2 : 1, 0}, static_cast<COLORREF>(0x203040 * (k + 1))};
  }
  pic.m_pBuffer = &buffer;
  pic.Initialise();
  pic.AdvanceView();
  CSurface surface(800, 400);
  CDC dc(&surface);
  for (auto _ : state) {
    pic.Draw(&dc, nullptr);
    benchmark::DoNotOptimize(surface.Data());
  }
  SetTextRenderer(previous);
}
BENCHMARK(BM_RedrawEightHundredByFourHundredWithSixFullRings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
