// The built runtime on a real X server with a window that holds a combo
// box of 150 items: the mouse, through the X test extension and SDL, opens
// its list and drags the list's thumb. The thumb follows the pointer while
// the button is held and stays where it was let go; after a tap on it the
// bare pointer moves nothing.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EmptyProjectSupport.h"
#include "FrmMainTestSupport.h"
#include "controls/ControlRecords.h"
#include "gdi/PngWriter.h"
#include "gdi/Surface.h"
#include "hostlink/HostLinkClient.h"
#include "os/GdiTypes.h"
#include "support/WindowEntryWriter.h"

// Last: it brings the X headers, which define macros.
#include "XvfbRuntimeSupport.h"

namespace {

using namespace xvfb_test;

constexpr COLORREF kBackground = RGB(0, 160, 0);
constexpr COLORREF kTrack = RGB(0xCD, 0xCD, 0xCD);
// The combo box in the view, and the column of its scroll bar that is
// inside the thumb's raised edge.
const CRect kCombo(100, 40, 300, 240);
constexpr int kBarColumn = 296;

std::vector<std::pair<CString, CByteArray>> Project() {
  frm_test::CtrlDocSpec spec;
  spec.startupIds = {1};
  spec.windows = {{1, "combo", "VEXO_WND_1"}};
  std::vector<std::pair<CString, CByteArray>> entries;
  for (auto& entry : empty_project::Entries()) entries.emplace_back(CString(entry.first), entry.second);
  entries[0].second = frm_test::CtrlDocEntry(spec);
  wndrec::Window w = ColouredWindow(1, "combo", kBackground);
  ctltest::ComboRecord combo;
  combo.items.clear();
  for (int k = 0; k < 150; ++k) combo.items.push_back(std::to_string(k));
  w.objects = {combo.Record(kCombo)};
  entries.emplace_back(CString("VEXO_WND_1"), w.Bytes().Array());
  return entries;
}

// The runs of track colour down the scroll bar's column: the thumb lies
// between two runs, or above a single one (at the track's top).
struct TrackRuns {
  std::vector<std::pair<int, int>> runs;  // [first, end) in view rows
  // The track's pixels above the thumb.
  int TrackAboveThumb() const { return runs.size() == 2 ? runs[0].second - runs[0].first : 0; }
  // A row inside the thumb.
  int ThumbRow() const {
    if (runs.size() == 2) return (runs[0].second + runs[1].first) / 2;
    return runs.empty() ? -1 : runs[0].first - 5;
  }
};

TrackRuns Runs(const CSurface& screen, POINT panel) {
  TrackRuns t;
  int start = -1;
  for (int y = kCombo.top; y <= kCombo.bottom; ++y) {
    const bool track = y < kCombo.bottom && ViewColour(screen, panel, kBarColumn, y) == kTrack;
    if (track && start < 0) start = y;
    if (!track && start >= 0) {
      t.runs.emplace_back(start, y);
      start = -1;
    }
  }
  return t;
}

using ComboDragXvfbTest = LaunchedRuntimeTest;

TEST_F(ComboDragXvfbTest, TheListThumbFollowsThePointerOnlyWhileTheButtonIsHeld) {
  ASSERT_NO_FATAL_FAILURE(Launch(Project()));
  if (IsSkipped()) return;
  const fs::path build = BuildDir();
  ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && ViewColour(screen, panel, 20, 20) == kBackground; },
                      Millis(30000)))
      << "the window did not show";
  auto at = [&](int vx, int vy) { return POINT{panel.x + kViewRect.left + vx, panel.y + kViewRect.top + vy}; };
  auto move = [&](int vx, int vy) {
    const POINT p = at(vx, vy);
    x.Move(p.x, p.y);
  };
  // The drop button at the header's right opens the list with its bar. A
  // press that comes before the window is set up is answered by nothing.
  const auto opened = [&] { return x.Shot(&screen) && Runs(screen, panel).runs.size() == 1; };
  const POINT button = at(kCombo.right - 5, kCombo.top + 5);
  x.Click(button.x, button.y);
  if (!WaitFor(opened, Millis(2500))) {
    x.Click(button.x, button.y);
    ASSERT_TRUE(WaitFor(opened, Millis(5000))) << "the list did not open";
  }
  const TrackRuns top = Runs(screen, panel);
  ASSERT_EQ(top.TrackAboveThumb(), 0);
  const int grip = top.ThumbRow();
  const int trackLength = top.runs[0].second - top.runs[0].first;

  // Press on the thumb and drag it a third of the track down: while the
  // button is held the thumb has come along.
  move(kBarColumn, grip);
  x.Button(true);
  const int down = grip + trackLength / 3;
  for (int y = grip; y <= down; y += 4) {
    move(kBarColumn, y);
    std::this_thread::sleep_for(Millis(30));
  }
  move(kBarColumn, down);
  ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && Runs(screen, panel).TrackAboveThumb() > trackLength / 6; }, Millis(5000)))
      << "the thumb did not follow the pointer; track pixels above it " << Runs(screen, panel).TrackAboveThumb();
  x.Button(false);
  std::this_thread::sleep_for(Millis(300));
  ASSERT_TRUE(x.Shot(&screen));
  const int dragged = Runs(screen, panel).TrackAboveThumb();
  WriteSurfacePng(screen, (build / "ComboDragXvfbTest-dragged.png").string());
  // After the release the bare pointer moves the thumb no more.
  for (int y = down; y <= down + 40; y += 4) {
    move(kBarColumn, y);
    std::this_thread::sleep_for(Millis(30));
  }
  std::this_thread::sleep_for(Millis(300));
  ASSERT_TRUE(x.Shot(&screen));
  EXPECT_EQ(Runs(screen, panel).TrackAboveThumb(), dragged);
  // A tap on the thumb, then the bare pointer moves up the track: nothing.
  const int thumb = Runs(screen, panel).ThumbRow();
  move(kBarColumn, thumb);
  std::this_thread::sleep_for(Millis(600));
  x.Button(true);
  std::this_thread::sleep_for(Millis(60));
  x.Button(false);
  for (int y = thumb; y >= thumb - 30; y -= 4) {
    move(kBarColumn, y);
    std::this_thread::sleep_for(Millis(30));
  }
  std::this_thread::sleep_for(Millis(300));
  ASSERT_TRUE(x.Shot(&screen));
  WriteSurfacePng(screen, (build / "ComboDragXvfbTest-after-tap.png").string());
  EXPECT_EQ(Runs(screen, panel).TrackAboveThumb(), dragged);
  EXPECT_EQ(Runs(screen, panel).runs.size(), 2u);
}

}  // namespace
