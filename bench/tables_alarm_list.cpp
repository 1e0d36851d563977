// One flush of an alarm display: 300 pending alarm events added to an alarm
// list that already holds 2,000 rows (so the row cap trims the oldest ones),
// then the list repainted into its memory bitmap and copied onto a window
// picture, with the glyphs of the real CJK font.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/FontTextRenderer.h"
#include "graphics/DrawView.h"
#include "os/Clock.h"
#include "tables/DrawAlm.h"
#include "ui/Window.h"

namespace {

// The coordinate conversions leave their arguments as they are, so document and client positions
// coincide. Invalidations are dropped, which leaves the explicit DrawTo call as the repaint that
// is measured.
class BenchView : public CDrawView {
public:
  explicit BenchView(HWND hwnd) : m_hwnd(hwnd) {}
  void ClientToDoc(POINT*) const override {}
  void ClientToDocRect(RECT*) const override {}
  void DocToClient(RECT*) const override {}
  void OffsetByScroll(POINT*) const override {}
  void InvalidateObject(CDrawObj*) override {}
  void InvalidateClient(const RECT*, BOOL) override {}
  HWND GetViewWindow() const override { return m_hwnd; }

private:
  HWND m_hwnd;
};

// Everything that varies comes from the serial, so runs are repeatable. Serial 2001 gives 1 ms,
// state 0, kind 16 and the value 12.5 + 1 = 13.5; serials not divisible by 3 get kind 4.
CAlmEvent MakeEvent(std::int32_t serial) {
  CAlmEvent e;
  e.serial = serial;
  e.dataId = 1;
  e.dataType = 2;
  e.time = 1767600189 + serial;
  e.milliseconds = static_cast<std::uint32_t>(serial % 1000);
  e.alarmName = "Tank_Level";
  e.kind = (serial % 3 == 0) ? 16u : 4u;
  e.state = serial % 3;
  e.floatValue = 12.5f + static_cast<float>(serial % 50);
  e.floatLimit = 80.0f;
  e.base = 50.0f;
  e.description = "level alarm";
  return e;
}

void BM_AlarmFlushAndRepaint(benchmark::State& state) {
  SetTextRenderer(GetFontTextRenderer());
  FakeClock clock(1767600000, 0, 1000);
  SetClockForTests(&clock);
  CWnd window;
  RECT rc{0, 0, 1024, 768};
  window.CreateEx(0, nullptr, "", WS_POPUP, rc, nullptr, 0);
  BenchView view(window.GetSafeHwnd());
  CDrawAlm display;
  ::ValidateRect(window.GetSafeHwnd(), nullptr);
  if (!display.m_list.Create(CRect(0, 0, 900, 600), &view)) {
    state.SkipWithError("the list could not be made");
    return;
  }
  // The serial runs on from the filling into the passes: the first timed batch is 2001 to 2300, so
  // no event repeats an earlier serial.
  std::int32_t serial = 0;
  for (int i = 0; i < 2000; ++i) display.m_list.ShowRecord(MakeEvent(++serial), false);
  CDC target;
  CBitmap picture;
  target.CreateCompatibleDC(nullptr);
  picture.CreateBitmap(1024, 768);
  // A new memory DC holds only a 1 x 1 bitmap, so the picture must be selected before anything is
  // drawn. At 1024 x 768 it covers the 900 x 600 list.
  target.SelectObject(&picture);
  std::vector<CAlmEvent> pending;
  for (auto _ : state) {
    // Building the events and moving the clock stay outside the time; adding the rows and drawing
    // them are what is measured.
    state.PauseTiming();
    pending.clear();
    for (int i = 0; i < 300; ++i) pending.push_back(MakeEvent(++serial));
    clock.Advance(1000);
    state.ResumeTiming();
    display.m_list.AddPendingRows(pending);
    display.m_list.DrawTo(&target);
    // Reading a pixel back makes the drawn picture a used result.
    benchmark::DoNotOptimize(target.GetPixel(5, 30));
  }
  // Taken after the last pass, so it shows the row count the cap leaves.
  state.counters["rows"] = display.m_list.GetRowCount();
  display.m_list.DestroyMemoryBitmap();
  window.DestroyWindow();
  // The clock in use is a local of this function, so it is replaced before that local goes away.
  ResetClockForTests();
  SetTextRenderer(nullptr);
}
BENCHMARK(BM_AlarmFlushAndRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
