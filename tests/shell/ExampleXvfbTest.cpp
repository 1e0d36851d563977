// The example project (examples/demo) through the real runtime on an X
// server (run under xvfb-run): `scripts/run.sh --example`, pointed at a fresh
// program directory and at the programs of this build, starts the runtime,
// downloads the example and starts its run. The start-up window shows in the
// skin's view and animates with the simulated field device's values; a click
// on its button switches to the operation window, where the pump button
// starts the pump and the cyclic strategy counts its running seconds on the
// screen; the history curve, paged back, stays on the window paged to while
// the operator reads it; the alarm display stays empty after the start until
// the temperature's first limit excursion, whose alarm the operator
// acknowledges; the alarm log lists the stored alarms; the temperature's
// limit alarms are in the alarm table (none raised by a run start) and the
// history group's records can be
// queried back from the container; a stop and a second start of the run
// work, and the alarm log of the second run still shows the first run's
// alarms. Screenshots of the windows are written beside the test program
// (the README's picture is the first one).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/FontTextRenderer.h"
#include "gdi/GdiObjects.h"
#include "gdi/PngWriter.h"
#include "gdi/TextRenderer.h"
#include "gdi/Surface.h"
#include "os/Encoding.h"
#include "os/GdiTypes.h"
#include "os/OleDateTime.h"
#include "os/Path.h"
#include "hostlink/HostLinkClient.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/AlarmTable.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageStartup.h"
#include "storage/MassTableDef.h"
#include "storage/RunDatabase.h"
#include "rtdb/RtdbTypes.h"
#include "support/ExampleLayout.h"
#include "widgets/DlgBase.h"

// Last: it brings the X headers, which define macros.
#include "XvfbRuntimeSupport.h"
#include "SkinScreenXvfbSupport.h"

namespace {

using namespace xvfb_test;

// What scripts/make-example.cpp puts in the example.
constexpr COLORREF kOverviewBackground = RGB(28, 52, 76);
constexpr COLORREF kOperationBackground = RGB(56, 60, 68);
constexpr COLORREF kHistoryBackground = RGB(40, 56, 64);
constexpr COLORREF kLiquid = RGB(0, 140, 230);
const RECT kTankArea = {50, 100, 190, 330};
const RECT kOperateButton = {470, 420, 620, 460};
const RECT kHistoryButton = {20, 442, 180, 474};
const RECT kPumpButton = {20, 56, 180, 92};
const RECT kPumpState = {190, 60, 380, 88};
const RECT kRunSeconds = {530, 62, 620, 88};
const RECT kAckButton = {245, 442, 395, 474};
const RECT kAlarmView = {20, 330, 620, 437};
constexpr COLORREF kAcknowledgedRow = RGB(110, 110, 110);
// The colours of the alarm display's raised and ended rows.
constexpr COLORREF kRaisedRow = RGB(220, 0, 0);
constexpr COLORREF kEndedRow = RGB(0, 140, 0);
// The temperature's first limit excursion begins some 45 s after the start.
constexpr int kFirstAlarmWithinSeconds = 90;
const RECT kRecipeSelectButton = {20, 372, 200, 408};

RECT Rect(const example_layout::Box& b) { return RECT{b.left, b.top, b.right, b.bottom}; }
COLORREF Colour(const std::uint8_t (&c)[3]) { return RGB(c[0], c[1], c[2]); }
const COLORREF kAlarmLogBackground = Colour(example_layout::kAlarmLogBackground);

// Where the valve slider's thumb shows on the screen, in view coordinates
// (right and bottom excluded); false when it does not.
bool ValveThumb(const CSurface& screen, POINT panel, RECT* thumb) {
  using example_layout::kValveSlider;
  using example_layout::kValveThumbColour;
  const COLORREF colour = RGB(kValveThumbColour[0], kValveThumbColour[1], kValveThumbColour[2]);
  const int x0 = panel.x + kViewRect.left, y0 = panel.y + kViewRect.top;
  if (!PixelBounds(
          screen,
          [&](int px, int py) {
            return px >= x0 + kValveSlider.left && px < x0 + kValveSlider.right && py >= y0 + kValveSlider.top &&
                   py < y0 + kValveSlider.bottom && screen.GetPixel(px, py) == colour;
          },
          thumb)) {
    return false;
  }
  *thumb = RECT{thumb->left - x0, thumb->top - y0, thumb->right - x0, thumb->bottom - y0};
  return true;
}

// A dialog's caption bar as the dialogs draw it: the caption colour with the
// text in the dialogs' font (宋体, 9 points) 4 pixels from its left.
CSurface CaptionBar(int width, const CString& text) {
  CSurface bar;
  bar.Resize(width, CDialog::kCaptionHeight, 0);
  CDC dc(&bar);
  RECT all{0, 0, width, CDialog::kCaptionHeight};
  dc.FillSolidRect(&all, GetSysColor(COLOR_ACTIVECAPTION));
  CFont font;
  font.CreatePointFont(90, GbkFromUtf8("宋体").c_str());
  dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(COLOR_CAPTIONTEXT));
  all.left += 4;
  dc.DrawText(text, &all, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  return bar;
}

// The screen's pixels in the rectangle equal the picture's.
bool ScreenShows(const CSurface& screen, const RECT& at, const CSurface& picture) {
  if (at.right - at.left != picture.Width() || at.bottom - at.top != picture.Height()) return false;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      if (screen.GetPixel(at.left + x, at.top + y) != picture.GetPixel(x, y)) return false;
    }
  }
  return true;
}

fs::path SourceDir() { return fs::path(VEXO_FIXTURES_DIR).parent_path().parent_path(); }

// The panel's part of the screen.
CSurface PanelPicture(const CSurface& screen, POINT panel) {
  CSurface picture;
  picture.Resize(kSkinWidth, kSkinHeight, 0);
  for (int y = 0; y < kSkinHeight; ++y) {
    for (int x = 0; x < kSkinWidth; ++x) picture.Row(y)[x] = screen.Row(panel.y + y)[panel.x + x];
  }
  return picture;
}

// True when the view shows a window of that background: its four corners
// have the colour and the colour spans exactly the view.
bool ViewShows(const CSurface& screen, POINT panel, COLORREF background) {
  const int w = kViewRect.right - kViewRect.left, h = kViewRect.bottom - kViewRect.top;
  for (POINT p : {POINT{1, 1}, POINT{w - 2, 1}, POINT{1, h - 2}, POINT{w - 2, h - 2}}) {
    if (ViewColour(screen, panel, p.x, p.y) != background) return false;
  }
  RECT bounds{};
  return ColourBounds(screen, background, &bounds) && bounds.left == panel.x + kViewRect.left &&
         bounds.top == panel.y + kViewRect.top && bounds.right - bounds.left == w && bounds.bottom - bounds.top == h;
}

// The height of the liquid in the tank (0 when none shows).
int LiquidHeight(const CSurface& screen, POINT panel) {
  int rows = 0;
  const int x = (kTankArea.left + kTankArea.right) / 2 - 30;
  for (int y = kTankArea.top; y < kTankArea.bottom; ++y) rows += ViewColour(screen, panel, x, y) == kLiquid ? 1 : 0;
  return rows;
}

// The values of one field of a stored table in the hour before its newest
// record (none when it has no record).
std::vector<COleVariant> Column(CStorageDiskSet& disks, const CString& table, const CString& field) {
  std::vector<COleVariant> values;
  COleDateTime last;
  if (disks.GetLastRecordTime(table, last, 0) != 0 || DATE(last) == 0.0) return values;
  const COleDateTime from(DATE(last) - 1.0 / 24.0), to(DATE(last) + 1.0 / 24.0 / 60.0);
  CStringArray fields;
  fields.Add(field);
  CQueryResult result(1);
  QuerySettings settings;
  if (disks.QueryByTime(table, fields, from, to, result, settings, 0) != 0) return values;
  for (int i = 0; i < result[0].GetCount(); ++i) values.push_back(result[0].GetAt(i));
  return values;
}

// During a run the panel is the skin bitmap, unscaled and whole round the
// view, where the idle panel was (the example shows no menu bar, so the skin
// does not move below the menu strip), and no key-colour pixel shows.
void ExpectTheSkinWhole(XClient& x, CSurface& screen, POINT panel) {
  CSurface skin;
  ASSERT_TRUE(LoadDefaultSkinPicture(&skin));
  SkinOnScreen shown;
  WaitFor([&] { return x.Shot(&screen) && (shown = CompareSkin(screen, skin, panel)).Whole(); }, Millis(5000));
  EXPECT_TRUE(shown.Whole()) << shown.Describe();
}

class ExampleXvfbTest : public ProgramDirTest {
protected:
  void TearDown() override {
    runtime.Stop();
    unsetenv("VEXO_PROGRAM_DIR");
    unsetenv("VEXO_SKIP_BUILD");
    unsetenv("VEXO_BUILD_DIR");
    SetProgramDirectoryForTests(CString());
    ProgramDirTest::TearDown();
  }

  // A click on the button switches the view to the window of that
  // background; its picture is written beside the test program unless
  // `keep` is false.
  void SwitchByButton(const RECT& button, COLORREF background, const std::string& name, bool keep = true) {
    ClickInView(button);
    ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && ViewShows(screen, panel, background); }, Millis(5000)))
        << "the " << name << " window did not show";
    std::this_thread::sleep_for(Millis(1000));
    ASSERT_TRUE(x.Shot(&screen));
    if (!keep) return;
    const fs::path picture = BuildDir() / ("ExampleXvfbTest-" + name + ".png");
    EXPECT_TRUE(WriteSurfacePng(PanelPicture(screen, panel), picture.string()));
  }

  // The history curve follows the live samples once the live hold after the
  // last mouse activity (the click that opened the window) is over: its
  // picture moves. A press on its page-back button shows the window before,
  // and the curve stays there while the operator reads it (the hold), not
  // only for the second or two after the press.
  void ExpectPagingBackToHold() {
    const RECT curve = Rect(example_layout::kHistoryCurve);
    ASSERT_TRUE(x.Shot(&screen));
    const std::vector<COLORREF> live = ViewPixels(screen, curve);
    ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && ViewPixels(screen, curve) != live; },
                        Millis((example_layout::kHistoryLiveHoldSeconds + 8) * 1000)))
        << "the live history curve does not move";
    using example_layout::kPageBackX;
    using example_layout::kPageBackY;
    const auto pressed = std::chrono::steady_clock::now();
    ClickInView(RECT{kPageBackX, kPageBackY, kPageBackX + 1, kPageBackY + 1});
    // The paged window once it is drawn: two pictures 600 ms apart alike.
    std::vector<COLORREF> paged;
    ASSERT_TRUE(WaitFor(
        [&] {
          if (!x.Shot(&screen)) return false;
          const std::vector<COLORREF> first = ViewPixels(screen, curve);
          std::this_thread::sleep_for(Millis(600));
          if (!x.Shot(&screen)) return false;
          paged = ViewPixels(screen, curve);
          return paged == first;
        },
        Millis(4000)))
        << "the paged history curve does not settle";
    // Eight seconds more, well inside the hold.
    ASSERT_LT(std::chrono::steady_clock::now() + std::chrono::seconds(8),
              pressed + std::chrono::seconds(example_layout::kHistoryLiveHoldSeconds));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(Millis(400));
      ASSERT_TRUE(x.Shot(&screen));
      ASSERT_TRUE(ViewPixels(screen, curve) == paged)
          << "the history curve went back to the live samples "
          << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count()
          << " ms after the press";
    }
  }

  // The pixels of the alarm browser's first record row (between the bottom
  // edges of the title row and of that row) over the columns from the
  // sequence number to the kind, which an alarm's later changes (its end,
  // its acknowledgement) leave as they are. Fails when the row shows no
  // object name, that is no record.
  void FirstAlarmRow(const CSurface& shot, std::vector<COLORREF>* row) {
    using example_layout::kAlarmBrowser;
    using example_layout::kAlarmColumnWidths;
    // The cells start inside the one-pixel frame.
    int columnLeft[7];
    columnLeft[0] = kAlarmBrowser.left + 1;
    for (int c = 0; c < 6; ++c) columnLeft[c + 1] = columnLeft[c] + kAlarmColumnWidths[c];
    const int nameLeft = columnLeft[example_layout::kAlarmObjectColumn];
    const int nameRight = columnLeft[example_layout::kAlarmObjectColumn + 1];
    const COLORREF line = Colour(example_layout::kAlarmBrowserLine);
    // A cell's bottom edge runs across the whole cell in the line colour;
    // no text does.
    const auto isEdge = [&](int y) {
      for (int px = nameLeft + 2; px < nameRight - 2; ++px) {
        if (ViewColour(shot, panel, px, y) != line) return false;
      }
      return true;
    };
    std::vector<int> edges;
    for (int y = kAlarmBrowser.top; y < kAlarmBrowser.bottom && edges.size() < 2; ++y) {
      if (isEdge(y)) edges.push_back(y);
    }
    ASSERT_EQ(edges.size(), 2u) << "the alarm browser shows no record row";
    // The object's cell is a record cell (the body colour inside its
    // edges) with a text in it.
    const COLORREF body = Colour(example_layout::kAlarmBrowserBody);
    ASSERT_EQ(ViewColour(shot, panel, nameLeft + 3, edges[0] + 3), body)
        << "the alarm browser's object column is not where its widths put it";
    int written = 0;
    row->clear();
    for (int y = edges[0] + 1; y <= edges[1]; ++y) {
      for (int px = columnLeft[0]; px < columnLeft[4]; ++px) row->push_back(ViewColour(shot, panel, px, y));
      for (int px = nameLeft + 2; px < nameRight - 2 && y < edges[1] - 1; ++px) {
        written += ViewColour(shot, panel, px, y) != body ? 1 : 0;
      }
    }
    EXPECT_GT(written, 0) << "the alarm browser's first row shows no alarm";
  }

  // A touch screen's drag of the valve slider's thumb, as its driver gives
  // it: a press, ten pointer positions 4 pixels apart to the right placed
  // by warps (the absolute positions that no input device reports as
  // motion), a release. The thumb follows the pointer.
  void DragValveSliderWithAbsolutePositions() {
    RECT thumb{};
    ASSERT_TRUE(x.Shot(&screen) && ValveThumb(screen, panel, &thumb)) << "no valve slider thumb";
    const int from = (thumb.left + thumb.right) / 2;
    const POINT at{panel.x + kViewRect.left + from, panel.y + kViewRect.top + (thumb.top + thumb.bottom) / 2};
    x.Move(at.x, at.y);
    x.Button(true);
    for (int step = 1; step <= 10; ++step) {
      std::this_thread::sleep_for(Millis(30));
      x.Warp(at.x + 4 * step, at.y);
    }
    std::this_thread::sleep_for(Millis(30));
    x.Button(false);
    int to = from;
    EXPECT_TRUE(WaitFor(
        [&] {
          if (!x.Shot(&screen) || !ValveThumb(screen, panel, &thumb)) return false;
          to = (thumb.left + thumb.right) / 2;
          return std::abs(to - (from + 40)) <= 2;
        },
        Millis(5000)))
        << "the thumb went from " << from << " to " << to << ", not to " << from + 40;
  }

  // The caption bar of the dialog open over the view shows the title that
  // the script gave it, not its template's caption. The bar's place on the
  // screen goes to captionBar.
  void ExpectCaptionBar(const char* titleUtf8, const char* templateCaptionUtf8, RECT* captionBar) {
    // The bar is the top-most stretch of the caption colour in the view (the
    // dialog's list shows a selection in the same colour further down; the
    // window under it has none). The whole view is searched on every look:
    // on a busy machine the dialog may still be on its way to the screen.
    const RECT view{panel.x + kViewRect.left, panel.y + kViewRect.top, panel.x + kViewRect.right,
                      panel.y + kViewRect.bottom};
    const COLORREF barColour = GetSysColor(COLOR_ACTIVECAPTION);
    RECT bar{};
    const auto inRows = [&](int top, int bottom) {
      return PixelBounds(
          screen,
          [&](int px, int py) {
            return px >= view.left && px < view.right && py >= top && py < bottom &&
                   screen.GetPixel(px, py) == barColour;
          },
          &bar);
    };
    const auto findBar = [&] {
      return inRows(view.top, view.bottom) && inRows(bar.top, bar.top + CDialog::kCaptionHeight) &&
             bar.bottom - bar.top == CDialog::kCaptionHeight;
    };
    SetTextRenderer(GetFontTextRenderer());
    const auto shows = [&](const char* utf8) {
      return ScreenShows(screen, bar, CaptionBar(bar.right - bar.left, GbkFromUtf8(utf8)));
    };
    // The dialog gets its title after it is up: on a busy machine its bar
    // may still be on the way to the screen, so look again until it shows.
    const bool titled = WaitFor([&] { return x.Shot(&screen) && findBar() && shows(titleUtf8); }, Millis(5000));
    ASSERT_TRUE(inRows(view.top, view.bottom)) << "the dialog has no caption bar";
    ASSERT_TRUE(inRows(bar.top, bar.top + CDialog::kCaptionHeight));
    ASSERT_EQ(bar.bottom - bar.top, CDialog::kCaptionHeight);
    EXPECT_FALSE(shows(templateCaptionUtf8)) << "the caption bar shows the template's caption";
    EXPECT_TRUE(titled) << "the caption bar does not show the title";
    *captionBar = bar;
  }

  // A click in the middle of a rectangle of the view.
  void ClickInView(const RECT& r) {
    x.Click(panel.x + kViewRect.left + (r.left + r.right) / 2, panel.y + kViewRect.top + (r.top + r.bottom) / 2);
  }

  // True when a pixel of the view's rectangle has one of the colours.
  bool ViewHasColour(const CSurface& shot, const RECT& r, std::initializer_list<COLORREF> colours) const {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int px = r.left; px < r.right; ++px) {
        const COLORREF pixel = ViewColour(shot, panel, px, y);
        for (COLORREF colour : colours) {
          if (pixel == colour) return true;
        }
      }
    }
    return false;
  }

  // The pixels of a rectangle of the view.
  std::vector<COLORREF> ViewPixels(const CSurface& shot, const RECT& r) const {
    std::vector<COLORREF> pixels;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int px = r.left; px < r.right; ++px) pixels.push_back(ViewColour(shot, panel, px, y));
    }
    return pixels;
  }

  // While the pump runs, the cyclic strategy adds one to the pump's running
  // seconds every second: their number shows a value other than the one of
  // the stopped pump, and then yet another one.
  void ExpectTheRunSecondsToCount(const CSurface& stopped) {
    const std::vector<COLORREF> atStop = ViewPixels(stopped, kRunSeconds);
    std::vector<COLORREF> first;
    ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && (first = ViewPixels(screen, kRunSeconds)) != atStop; },
                        Millis(5000)))
        << "the running seconds do not count while the pump runs";
    EXPECT_TRUE(WaitFor(
        [&] {
          if (!x.Shot(&screen)) return false;
          const std::vector<COLORREF> now = ViewPixels(screen, kRunSeconds);
          return now != first && now != atStop;
        },
        Millis(5000)))
        << "the running seconds counted once and then stopped";
  }

  XClient x;
  RuntimeProcess runtime;
  CSurface screen;
  POINT panel{0, 0};
};

TEST_F(ExampleXvfbTest, TheRunCommandLoadsTheExampleWhichAnimatesSwitchesWindowsAlarmsStoresAndRestarts) {
  ASSERT_NO_FATAL_FAILURE(SkipWithoutClickableDisplay(x));
  if (IsSkipped()) return;
  const fs::path build = BuildDir();
  if (!fs::exists(build / "demodriver.so") || !fs::exists(build / "vexo_link")) {
    GTEST_SKIP() << "the example's driver or vexo_link is not built next to the test program";
  }
  const fs::path output = m_dir / "output.txt";
  setenv("VEXO_PROGRAM_DIR", m_dir.c_str(), 1);
  setenv("VEXO_SKIP_BUILD", "1", 1);
  setenv("VEXO_BUILD_DIR", build.c_str(), 1);
  ASSERT_TRUE(runtime.Start("/bin/bash", {(SourceDir() / "scripts" / "run.sh").string(), "--example"}, "x11", output));

  // The panel, then the start-up window in its view.
  ASSERT_TRUE(WaitForPanel(x, runtime, &screen, &panel)) << "the panel did not show\n" << ReadWhole(output);
  ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && ViewShows(screen, panel, kOverviewBackground); }, Millis(30000)))
      << "the start-up window did not show\n" << ReadWhole(output);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_NE(ReadWhole(output).find("the example runs"), std::string::npos) << ReadWhole(output);
  EXPECT_TRUE(fs::exists(m_dir / "Drivers" / "DemoDriver.drv"));

  // It animates: the liquid follows the level that the device delivers.
  int first = 0;
  ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && (first = LiquidHeight(screen, panel)) > 0; }, Millis(30000)))
      << "no liquid in the tank";
  EXPECT_TRUE(WaitFor(
      [&] {
        return x.Shot(&screen) && LiquidHeight(screen, panel) > 0 && LiquidHeight(screen, panel) != first;
      },
      Millis(5000)))
      << "the level does not move";
  // Let the first values settle on the labels, then keep the picture.
  std::this_thread::sleep_for(Millis(1500));
  ASSERT_TRUE(x.Shot(&screen) && ViewShows(screen, panel, kOverviewBackground));
  EXPECT_TRUE(WriteSurfacePng(PanelPicture(screen, panel), (build / "ExampleXvfbTest-overview.png").string()));
  ASSERT_NO_FATAL_FAILURE(ExpectTheSkinWhole(x, screen, panel));

  // The button switches to the operation window, whose button opens the
  // history window, whose button opens the recipe selection over it.
  ASSERT_NO_FATAL_FAILURE(SwitchByButton(kOperateButton, kOperationBackground, "operation"));
  // The run start raised no alarm, and the temperature stays in its band
  // for a while: the alarm display shows no row.
  EXPECT_FALSE(ViewHasColour(screen, kAlarmView, {kRaisedRow, kEndedRow, kAcknowledgedRow}))
      << "the alarm display shows an alarm right after the start";
  ASSERT_NO_FATAL_FAILURE(DragValveSliderWithAbsolutePositions());
  // The pump button toggles the pump: its state label changes its text.
  const CSurface stopped = screen;
  ClickInView(kPumpButton);
  EXPECT_TRUE(WaitFor(
      [&] {
        if (!x.Shot(&screen)) return false;
        for (int y = kPumpState.top; y < kPumpState.bottom; ++y) {
          for (int px = kPumpState.left; px < kPumpState.right; ++px) {
            if (ViewColour(screen, panel, px, y) != ViewColour(stopped, panel, px, y)) return true;
          }
        }
        return false;
      },
      Millis(5000)))
      << "the pump's state did not change";
  ExpectTheRunSecondsToCount(stopped);
  // The acknowledgement button acknowledges an active alarm: the display
  // shows the acknowledgement as a grey row. The temperature's first
  // excursion over its high limit lasts some seconds; the button is pressed
  // until it has come.
  bool acknowledged = false;
  while (!acknowledged && std::chrono::steady_clock::now() < started + std::chrono::seconds(kFirstAlarmWithinSeconds)) {
    ClickInView(kAckButton);
    std::this_thread::sleep_for(Millis(700));
    ASSERT_TRUE(x.Shot(&screen));
    acknowledged = ViewHasColour(screen, kAlarmView, {kAcknowledgedRow});
  }
  EXPECT_TRUE(acknowledged) << "no acknowledgement in the alarm display";
  ASSERT_NO_FATAL_FAILURE(SwitchByButton(kHistoryButton, kHistoryBackground, "history"));
  ASSERT_NO_FATAL_FAILURE(ExpectPagingBackToHold());
  ASSERT_TRUE(x.Shot(&screen));
  const CSurface history = screen;
  ClickInView(kRecipeSelectButton);
  RECT dialog{};
  EXPECT_TRUE(WaitFor(
      [&] {
        return x.Shot(&screen) &&
               PixelBounds(
                   screen, [&](int px, int py) { return history.GetPixel(px, py) != screen.GetPixel(px, py); },
                   &dialog) &&
               dialog.right - dialog.left > 150 && dialog.bottom - dialog.top > 100;
      },
      Millis(5000)))
      << "the recipe selection did not open";
  std::this_thread::sleep_for(Millis(500));
  ASSERT_TRUE(x.Shot(&screen));
  EXPECT_TRUE(WriteSurfacePng(PanelPicture(screen, panel), (build / "ExampleXvfbTest-recipe.png").string()));
  RECT caption{};
  ASSERT_NO_FATAL_FAILURE(ExpectCaptionBar(example_layout::kRecipeSelectTitleUtf8, "配方选择", &caption));
  // Escape closes it again: the run must not stop under a dialog that a
  // button's script opened (the button would run on after the stop has
  // deleted it).
  ASSERT_TRUE(x.CanPressKeys());
  x.PressKey((caption.left + caption.right) / 2, (caption.top + caption.bottom) / 2, XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && ViewShows(screen, panel, kHistoryBackground); }, Millis(5000)))
      << "the recipe selection did not close";

  // The alarm log lists the stored alarms, oldest first: its first row is
  // the first alarm of this run (the program directory is new).
  ASSERT_NO_FATAL_FAILURE(
      SwitchByButton(Rect(example_layout::kAlarmLogButton), kAlarmLogBackground, "alarm-log"));
  std::vector<COLORREF> firstAlarm;
  ASSERT_NO_FATAL_FAILURE(FirstAlarmRow(screen, &firstAlarm));

  // Ten seconds of running, then a stop and a second start over the link.
  std::this_thread::sleep_until(started + std::chrono::seconds(10));
  const std::uint16_t port = HostLinkPort(output);
  ASSERT_NE(port, 0) << ReadWhole(output);
  auto link = CHostLinkClient::ConnectTcp("127.0.0.1", port);
  ASSERT_NE(link, nullptr);
  link->SetAnswerTimeout(15000);
  // The alarm log is the window open: the stop closes it (a start that
  // comes before the stop has ended is not taken).
  ASSERT_TRUE(link->StopRun());
  EXPECT_TRUE(WaitFor([&] { return x.Shot(&screen) && !ViewShows(screen, panel, kAlarmLogBackground); }, Millis(5000)))
      << "the stop left the window";
  ASSERT_TRUE(link->StartRun());
  EXPECT_TRUE(WaitFor([&] { return x.Shot(&screen) && ViewShows(screen, panel, kOverviewBackground); }, Millis(30000)))
      << "the second start did not show the start-up window";
  EXPECT_TRUE(WaitFor([&] { return x.Shot(&screen) && LiquidHeight(screen, panel) > 0; }, Millis(5000)));
  // The alarm display of the new run starts empty; the alarm log still shows
  // the stored alarms of the first run, its first row as it showed then.
  ASSERT_NO_FATAL_FAILURE(SwitchByButton(kOperateButton, kOperationBackground, "operation", false));
  ASSERT_NO_FATAL_FAILURE(SwitchByButton(kHistoryButton, kHistoryBackground, "history", false));
  ASSERT_NO_FATAL_FAILURE(
      SwitchByButton(Rect(example_layout::kAlarmLogButton), kAlarmLogBackground, "alarm log", false));
  std::vector<COLORREF> againFirst;
  ASSERT_NO_FATAL_FAILURE(FirstAlarmRow(screen, &againFirst));
  EXPECT_TRUE(againFirst == firstAlarm) << "the second run's alarm log does not show the first run's first alarm";
  ASSERT_TRUE(link->StopRun());
  link.reset();
  EXPECT_EQ(runtime.Stop(), 0) << ReadWhole(output);

  // The container, once the runtime has gone: the temperature's alarms and
  // the history group's records.
  SetProgramDirectoryForTests(ToSystemPath(m_dir.string()));
  CStorageDiskSet disks;
  ASSERT_TRUE(StartStorageContainer(disks));
  // The run database names the alarm table and the store's tables at every
  // run start, which loads them; a reader of the container does the same
  // before it asks. The alarm table is there already (3: it exists).
  ASSERT_EQ(3, disks.CreateAlarmTable(CString(CAlarmTable::kTableName), CAlarmTable::kDefaultAreaSize, 0,
                                      CAlarmTable::kDefaultPageSize, CAlarmTable::kDefaultSecondParameter, 0));
  const std::vector<COleVariant> alarms = Column(disks, CString(CAlarmTable::kTableName), CString("ALMNAME"));
  EXPECT_GE(alarms.size(), 1u) << "no alarm records";
  for (const COleVariant& name : alarms) EXPECT_EQ(Utf8FromGbk(name.GetString()), "温度");
  // No run start raised an alarm: the temperature starts inside its limits,
  // so every stored alarm is a high or a high-high one (an initial value of
  // 0, below the low limit, stored a low alarm at each start).
  const std::vector<COleVariant> kinds = Column(disks, CString(CAlarmTable::kTableName), CString("TYPE"));
  EXPECT_EQ(kinds.size(), alarms.size());
  for (const COleVariant& kind : kinds) {
    const std::uint32_t bit = static_cast<std::uint32_t>(kind.GetLong());
    EXPECT_TRUE(bit == rtdb::kAlarmHigh || bit == rtdb::kAlarmHighHigh) << "an alarm of kind " << bit;
  }
  // The store takes its tables from the group definitions that the run
  // database hands over at a run start: the group and its members.
  CTableDefRec group;
  group.name = GbkFromUtf8("趋势组");
  for (const char* member : {"液位", "温度", "流量"}) group.AddMember(GbkFromUtf8(member), 2);
  disks.CreateDataStore(CString(CRunDatabase::kDataStoreName), CTableDefArray{group}, 65536, 0);
  EXPECT_GE(Column(disks, group.name, CString("VEXO_Time")).size(), 5u) << "no history records of the group";
}

}  // namespace
