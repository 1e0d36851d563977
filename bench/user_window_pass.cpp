// One refresh of a busy user window: the update pass over a 1024 x 768
// window of 500 objects whose looks follow changing data (every third object
// changes its colour or place on every pass, as its connections would answer
// to new values), then the paint of what changed through the view's
// off-screen picture. The refresh period is 333 ms; the pass and the paint
// together are meant to stay under 1 ms in the optimised build, and a pass
// where nothing changed under 50 us. Both count the heap allocations a pass
// makes through a counting global operator new of this program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "CountingAllocator.h"
#include "graphics/DrawShapes.h"
#include "os/Messages.h"
#include "shell/FrmMainStartup.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "shell/WndDCCache.h"
#include "ui/Window.h"

using benchalloc::g_allocations;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kObjects = 500;

// The changing data every object's look is computed from.
std::uint32_t g_value = 0;
// While set, no object's look changes in a pass.
bool g_frozen = false;

// A filled shape whose update answers as a colour and a move connection
// would: a new colour from the data, and a place that follows it.
template <class Shape>
class DataShape final : public Shape {
public:
  DataShape(int index, CRect home) : m_index(index), m_home(home) {}
  std::int32_t Update(CDrawView*, std::int32_t reason) override {
    if (g_frozen || reason != 0 || m_index % 3 != static_cast<int>(g_value % 3)) return 0;
    const std::uint32_t v = g_value + static_cast<std::uint32_t>(m_index);
    this->m_logBrush.lbColor = RGB(v * 37 % 256, v * 91 % 256, v * 53 % 256);
    CRect rc = m_home;
    rc.OffsetRect(static_cast<std::int32_t>(v % 9), 0);
    this->m_rcPos = rc;
    return 1;
  }

private:
  int m_index;
  CRect m_home;
};

class WindowFixture {
public:
  WindowFixture() {
    InitUiThread();
    g_rcViewArea = RECT{0, 0, kWidth, kHeight};
    m_parent.CreateEx(0, nullptr, CString(), WS_POPUP | WS_VISIBLE, RECT{0, 0, kWidth, kHeight}, nullptr, 0);
    m_view.SetPictureCache(&m_cache);
    m_view.CreateView(m_parent.GetSafeHwnd());
    m_doc.m_settings.nWindowId = 1;
    m_doc.m_settings.strName = CString("bench");
    m_doc.m_settings.crBackground = RGB(200, 200, 200);
    std::uint32_t seed = 2024u;
    auto next = [&seed](int n) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    for (int i = 0; i < kObjects; ++i) {
      const int w = 10 + next(80);
      const int h = 10 + next(60);
      const CRect home(next(kWidth - w - 10), next(kHeight - h), 0, 0);
      const CRect rc(home.left, home.top, home.left + w, home.top + h);
      std::unique_ptr<CDrawObj> obj;
      if (i % 2 == 0) {
        obj = std::make_unique<DataShape<CDrawRect>>(i, rc);
      } else {
        obj = std::make_unique<DataShape<CDrawEllipse>>(i, rc);
      }
      obj->m_rcPos = rc;
      obj->m_bUseBrush = 1;
      obj->m_logBrush.lbColor = RGB(next(256), next(256), next(256));
      obj->m_bUsePen = 1;
      obj->m_logPen.lopnColor = RGB(0, 0, 0);
      obj->m_nListFlags = LIST_REFRESH;
      obj->m_bDynamic = 1;
      obj->m_nIndex = i;
      obj->m_pDocument = &m_doc;
      CDrawObj* raw = obj.get();
      m_doc.m_arrDraw.push_back(std::move(obj));
      m_doc.FileObject(raw);
    }
    m_view.SetDocument(&m_doc);
    m_view.OnInitialUpdate();
    ::UpdateWindow(m_view.GetSafeHwnd());
  }
  ~WindowFixture() {
    m_view.DestroyWindow();
    m_parent.DestroyWindow();
  }
  void Refresh() {
    ++g_value;
    const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
    m_view.UpdatePass(0, g_value);
    m_updateAllocations += g_allocations.load(std::memory_order_relaxed) - before;
    ::UpdateWindow(m_view.GetSafeHwnd());
  }
  // Allocations made inside the update passes (paint excluded) so far.
  std::uint64_t m_updateAllocations = 0;

private:
  CWnd m_parent;
  WndDCCache m_cache;
  C0DocUser m_doc;
  C0VwDraw m_view;
};

// Runs passes with the objects changing or frozen, and reports the heap
// allocations per pass beside the time.
void RunPasses(benchmark::State& state, bool frozen) {
  WindowFixture window;
  g_frozen = false;
  // The buffers of a pass reach their size: the objects' colours and places
  // repeat every 9 passes (a third of them each pass, 9 places), so two such
  // rounds show every region a pass can build.
  for (int pass = 0; pass < 18; ++pass) window.Refresh();
  g_frozen = frozen;
  window.Refresh();  // what the last change left to paint is painted
  const std::uint64_t before = g_allocations.load();
  window.m_updateAllocations = 0;
  for (auto _ : state) window.Refresh();
  const std::uint64_t made = g_allocations.load() - before;
  const double passes = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  g_frozen = false;
  state.counters["refreshes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // allocs/pass counts the whole refresh (the update pass and the paint),
  // allocs/update the update pass alone.
  state.counters["allocs/pass"] = benchmark::Counter(static_cast<double>(made) / passes);
  state.counters["allocs/update"] = benchmark::Counter(static_cast<double>(window.m_updateAllocations) / passes);
}

void BM_UpdatePassAndPaint(benchmark::State& state) { RunPasses(state, false); }
BENCHMARK(BM_UpdatePassAndPaint)->Unit(benchmark::kMillisecond);

void BM_UpdatePassNothingChanged(benchmark::State& state) { RunPasses(state, true); }
BENCHMARK(BM_UpdatePassNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
