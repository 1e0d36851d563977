// An alarm storm through the run's own path: 10,000 float objects with a
// stored high-limit alarm cross their limit on a collection thread (each
// crossing an alarm start or end: one alarm event and one alarm record posted
// to the main window), and the main frame stores the records in the alarm
// table of a real container (its files in a fresh program folder on disk)
// and offers every alarm to the shown window, 2,000 objects and no alarm
// display. A marker window of the same thread stands for what the screen
// thread must still get to in the storm: its pass (a marker every 100 ms) and
// a window switch.
//
//   BM_AlarmStorm/<crossings per second>: two seconds of crossings; records
//     stored per second, the share of the records stored at all, and the
//     longest and median wait of a screen pass. Goal: at least 5,000 records a
//     second with the pass under 100 ms.
//   BM_AlarmBurstThenWindowSwitch: 5,000 alarms at once, then a window switch;
//     the time the switch waits (manual time). Goal: at most 0.5 s.
//
// Ratio line: a batch of 100 alarm starts stored by the main frame, the end
// of its pass (the table header and the one sync) included, against the same
// records stored one by one straight through the data centre, each with the
// table header saved and the file synced (its alarm events dropped), in turns
// of the two over the same container (wall time: the syncs are waits).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "InterleavedRatio.h"
#include "common/MainWindowMessages.h"
#include "graphics/DrawShapes.h"
#include "hostlink/HostLinkSettings.h"
#include "os/Messages.h"
#include "os/Path.h"
#include "os/Sync.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTypes.h"
#include "shell/FrmMain.h"
#include "shell/RuntimeApp.h"
#include "shell/UserDoc.h"
#include "storage/AlarmTable.h"
#include "storage/StorageDiskSet.h"
#include "support/DataCentreBuilder.h"
#include "support/ScopedTempDir.h"
#include "ui/Window.h"

namespace {

constexpr int kObjects = 10000;
constexpr int kWindowObjects = 2000;
constexpr float kLimit = 50.0f;
constexpr float kAbove = 60.0f;
constexpr float kBelow = 40.0f;
constexpr int kMaxMarkers = 1024;

using benchratio::WallSeconds;

// A window of the screen thread that notes when each marker reaches it.
class CMarkerWindow final : public CWnd {
public:
  static constexpr UINT kMarker = 0x8390;

  // Marker `index` was posted (or meant to be) at `when`.
  void NotePosted(int index, double when) { m_posted[index].store(when); }
  int Handled() const { return m_handled.load(); }
  // Seconds marker `index` waited from its posting to its handling, or
  // until `now` while it has not come.
  double Wait(int index, double now) const {
    const double handled = m_handledAt[index].load();
    return (handled > 0.0 ? handled : now) - m_posted[index].load();
  }
  void Reset() {
    m_handled.store(0);
    for (auto& t : m_handledAt) t.store(0.0);
  }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != kMarker) return CWnd::WindowProc(message, wParam, lParam);
    const auto index = static_cast<int>(wParam);
    if (index >= 0 && index < kMaxMarkers) m_handledAt[index].store(WallSeconds());
    m_handled.fetch_add(1);
    return 0;
  }

private:
  std::atomic<double> m_posted[kMaxMarkers] = {};
  std::atomic<double> m_handledAt[kMaxMarkers] = {};
  std::atomic<int> m_handled{0};
};

// Posts until the queue takes it (a full queue refuses a post).
void PostWhenTaken(HWND hwnd, UINT message, WPARAM wParam, const std::atomic<bool>& stop) {
  while (!::PostMessage(hwnd, message, wParam, 0) && !stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The main frame as the runtime creates it, over a container in a fresh
// program folder, with the alarm table the run database makes, the objects
// in its data centre and the window shown.
class CStormRun {
public:
  CStormRun() : m_dir("vexo-bench-alarm-") {
    SetProgramDirectoryForTests(ToSystemPath(m_dir.String()));
    InitUiThread();
    m_frame = std::make_unique<C0FrmMain>();
    CHostLinkSettings link;
    link.linkKind = CHostLinkSettings::kCopyData;
    m_frame->SetLinkSettings(link);
    m_frame->SetThreadWaiter(&m_app);
    m_ok = m_frame->CreateMainWindow() != FALSE;
    if (!m_ok) return;
    CStorageDiskSet* disks = m_frame->GetStorageDiskSet();
    m_ok = disks != nullptr &&
           disks->CreateAlarmTable(CString(CAlarmTable::kTableName), CAlarmTable::kDefaultAreaSize, 0,
                                   CAlarmTable::kDefaultPageSize, CAlarmTable::kDefaultSecondParameter, 0) == 0;
    DataCentreBuilder b;
    DataCentreAlarmSpec high;
    high.kinds = rtdb::kAlarmHigh;
    high.high = kLimit;
    high.highHigh = 1.0e9f;
    high.recordFlag = 1;
    high.alarmText = CString("level high");
    for (int i = 0; i < kObjects; ++i) {
      const std::int32_t id = b.AddFloat(CString(("Tank" + std::to_string(i)).c_str()), kBelow);
      b.WithAlarm(id, high);
      m_ids.push_back(id);
    }
    b.Build(m_frame->GetCenterData());
    m_inAlarm.assign(kObjects, false);
    FillWindow();
    m_marker.CreateEx(0, nullptr, CString(), WS_POPUP, RECT{0, 0, 1, 1}, nullptr, 0);
  }

  ~CStormRun() {
    Discard();
    m_marker.DestroyWindow();
    m_frame.reset();
    Discard();
    SetProgramDirectoryForTests(CString());
  }

  bool Ok() const { return m_ok && m_frame->GetCurrentDoc() != nullptr; }
  C0FrmMain& Frame() { return *m_frame; }
  CCenterData& Centre() { return m_frame->GetCenterData(); }
  CMarkerWindow& Marker() { return m_marker; }
  HWND FrameHwnd() const { return m_frame->GetSafeHwnd(); }

  // Object `i` crosses its limit (a start when it was below, else an end).
  void Cross(int i) {
    const auto k = static_cast<size_t>(i);
    m_inAlarm[k] = !m_inAlarm[k];
    Centre().SetFloatValue(m_ids[k], m_inAlarm[k] ? kAbove : kBelow);
  }
  bool InAlarm(int i) const { return m_inAlarm[static_cast<size_t>(i)]; }

  // Records made but not yet taken into the table.
  std::int64_t PendingRecords() {
    std::int64_t n = 0;
    for (std::int32_t id : m_ids) {
      if (const CDataObj* object = Centre().GetDataObj(id)) {
        if (const CAlmInfo* info = object->GetAlarmInfo()) n += info->GetPendingRecordCount();
      }
    }
    return n;
  }

  // Whether a request to the main frame is still queued.
  bool FrameRequestQueued() {
    MSG msg;
    return ::PeekMessage(&msg, FrameHwnd(), WM_APP, WM_APP + 0x3FF, PM_NOREMOVE) != FALSE;
  }

  // Runs the screen thread's messages for about this long.
  static void Pump(double seconds) {
    const double end = WallSeconds() + seconds;
    CEvent never(FALSE, TRUE);
    while (WallSeconds() < end) WaitWithPump(never, 1, 64);
  }
  // Runs the messages until the frame has no request left or `seconds` pass;
  // false when it still had some.
  bool PumpUntilDrained(double seconds) {
    const double end = WallSeconds() + seconds;
    CEvent never(FALSE, TRUE);
    while (FrameRequestQueued()) {
      if (WallSeconds() > end) return false;
      WaitWithPump(never, 1, 64);
    }
    return true;
  }
  // Runs the frame's requests queued now to their end without waiting in
  // between, as the screen thread's loop does while it has messages.
  void RunQueued() {
    while (FrameRequestQueued()) PumpMessages(64);
  }
  // Drops what is queued without running it.
  static void Discard() {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Ends every alarm and stores the ends, then lets the screen thread idle a
  // while so that whatever it keeps for later is done.
  void Quieten() {
    for (int i = 0; i < kObjects; ++i) {
      if (InAlarm(i)) Cross(i);
    }
    if (!PumpUntilDrained(120.0)) Discard();
    Pump(0.3);
  }

private:
  // 2,000 filled rectangles, as a busy window holds them.
  void FillWindow() {
    C0DocUser* doc = m_frame->GetCurrentDoc();
    if (doc == nullptr) return;
    for (int i = 0; i < kWindowObjects; ++i) {
      auto rect = std::make_unique<CDrawRect>();
      const int x = (i % 50) * 20;
      const int y = (i / 50) * 18;
      rect->m_rcPos = CRect(x, y, x + 16, y + 14);
      rect->m_bUseBrush = 1;
      rect->m_nListFlags = LIST_REFRESH;
      rect->m_nIndex = doc->GetDrawObjectCount();
      rect->m_pDocument = doc;
      CDrawObj* raw = rect.get();
      doc->m_arrDraw.push_back(std::move(rect));
      doc->FileObject(raw);
    }
  }

  ScopedTempDir m_dir;
  CRuntimeApp m_app;
  std::unique_ptr<C0FrmMain> m_frame;
  bool m_ok = false;
  std::vector<std::int32_t> m_ids;
  std::vector<bool> m_inAlarm;
  CMarkerWindow m_marker;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_AlarmStorm(benchmark::State& state) {
  const auto rate = static_cast<int>(state.range(0));
  constexpr double kSeconds = 2.0;
  constexpr double kPassPeriod = 0.1;
  CStormRun run;
  if (!run.Ok()) {
    state.SkipWithError("the main frame could not be made");
    return;
  }
  double perSecond = 0.0, storedShare = 0.0, longestPass = 0.0, medianPass = 0.0;
  for (auto _ : state) {
    run.Marker().Reset();
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> made{0};
    std::atomic<int> markers{0};
    const HWND marker = run.Marker().GetSafeHwnd();
    const double start = WallSeconds();
    // The collection thread: crossings at the rate, round the objects, and
    // the screen's pass asked for every 100 ms.
    std::thread collector([&] {
      int next = 0;
      while (true) {
        const double elapsed = WallSeconds() - start;
        if (elapsed >= kSeconds) break;
        const auto due = static_cast<std::int64_t>(elapsed * rate);
        while (made.load() < due) {
          run.Cross(next);
          next = (next + 1) % kObjects;
          made.fetch_add(1);
        }
        const int m = markers.load();
        if (elapsed >= m * kPassPeriod && m < kMaxMarkers) {
          run.Marker().NotePosted(m, start + m * kPassPeriod);
          PostWhenTaken(marker, CMarkerWindow::kMarker, static_cast<WPARAM>(m), done);
          markers.store(m + 1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      done.store(true);
    });
    CEvent never(FALSE, TRUE);
    while (!done.load()) WaitWithPump(never, 1, 64);
    collector.join();
    const std::int64_t storedInStorm = made.load() - run.PendingRecords();
    // What the storm left queued, given a few seconds more.
    const bool drained = run.PumpUntilDrained(5.0);
    if (!drained) CStormRun::Discard();
    const std::int64_t stored = made.load() - run.PendingRecords();
    std::vector<double> waits;
    const double now = WallSeconds();
    for (int m = 0; m < markers.load(); ++m) waits.push_back(run.Marker().Wait(m, now));
    perSecond = static_cast<double>(storedInStorm) / kSeconds;
    storedShare = made.load() > 0 ? 100.0 * static_cast<double>(stored) / static_cast<double>(made.load()) : 0.0;
    longestPass = waits.empty() ? 0.0 : *std::max_element(waits.begin(), waits.end()) * 1e3;
    medianPass = Median(waits) * 1e3;
    state.PauseTiming();
    run.Quieten();
    state.ResumeTiming();
  }
  state.counters["records_per_s"] = perSecond;
  state.counters["stored_pct"] = storedShare;
  state.counters["pass_wait_max_ms"] = longestPass;
  state.counters["pass_wait_median_ms"] = medianPass;
}
BENCHMARK(BM_AlarmStorm)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AlarmBurstThenWindowSwitch(benchmark::State& state) {
  constexpr int kBurst = 5000;
  CStormRun run;
  if (!run.Ok()) {
    state.SkipWithError("the main frame could not be made");
    return;
  }
  double storedShare = 0.0;
  for (auto _ : state) {
    run.Marker().Reset();
    std::atomic<bool> done{false};
    std::atomic<double> clicked{0.0};
    const HWND marker = run.Marker().GetSafeHwnd();
    std::thread collector([&] {
      for (int i = 0; i < kBurst; ++i) run.Cross(i);
      clicked.store(WallSeconds());
      run.Marker().NotePosted(0, clicked.load());
      PostWhenTaken(marker, CMarkerWindow::kMarker, 0, done);
      done.store(true);
    });
    CEvent never(FALSE, TRUE);
    while (!done.load() || run.Marker().Handled() == 0) WaitWithPump(never, 1, 64);
    collector.join();
    state.SetIterationTime(run.Marker().Wait(0, WallSeconds()));
    state.PauseTiming();
    if (!run.PumpUntilDrained(120.0)) CStormRun::Discard();
    storedShare = 100.0 * static_cast<double>(kBurst - run.PendingRecords()) / kBurst;
    run.Quieten();
    state.ResumeTiming();
  }
  state.counters["stored_pct"] = storedShare;
}
BENCHMARK(BM_AlarmBurstThenWindowSwitch)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- ratio line ------------------------------------------------------------------------

void PrintRatios() {
  constexpr int kBatch = 100;
  constexpr int kPairs = 7;
  CStormRun run;
  if (!run.Ok()) {
    benchratio::PrintNotMeasured("frame batch vs per-record sync", "the main frame could not be made");
    return;
  }
  int first = 0;
  auto raise = [&] {
    for (int i = 0; i < kBatch; ++i) run.Cross(first + i);
  };
  auto settle = [&] {
    run.Quieten();
    first = (first + kBatch) % kObjects;
  };
  double ours = 0.0, theirs = 0.0;
  benchratio::CRatioSamples samples;
  benchratio::Interleave(
      kPairs,
      [&] {
        raise();
        const double start = WallSeconds();
        run.RunQueued();
        // The pass's end (its header and its one sync) is the batch's too:
        // ended here as the frame's timer ends it once the queue is idle.
        ::SendMessage(run.FrameHwnd(), WM_TIMER, C0FrmMain::kAlarmPassTimerId, 0);
        ours = WallSeconds() - start;
        settle();
        return true;
      },
      [&] {
        raise();
        const double start = WallSeconds();
        MSG msg;
        while (::PeekMessage(&msg, run.FrameHwnd(), WMU_ALARM_RECORD, WMU_ALARM_CHANGED, PM_REMOVE)) {
          if (msg.message == WMU_ALARM_RECORD) {
            run.Centre().WriteAlarmRecord(static_cast<std::int32_t>(msg.wParam), static_cast<std::int32_t>(msg.lParam));
          }
        }
        theirs = WallSeconds() - start;
        settle();
        return true;
      },
      [&] { samples.Add(ours, theirs); });
  std::printf("\nAlarm records (%d starts a turn; above 1: the frame's path is faster):\n", kBatch);
  benchratio::PrintLine("frame pass vs record-by-record with sync", samples.Result(), 10.0);
}

}  // namespace

int main(int argc, char** argv) { return benchratio::RunBenchmarksThenRatios(argc, argv, PrintRatios); }
