// The built runtime on a real X server (run under xvfb-run) with the default
// skin and a downloaded project whose window holds an input object on a
// float data object: a click on the object opens the numeric keypad over the
// skinned frame (a screenshot of it is written beside the test program), and
// keys pressed on the keypad and its OK button write the typed value into
// the data object, which the window's cyclic script publishes to a file of
// the program directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gdi/PngWriter.h"
#include "gdi/Surface.h"
#include "os/GdiTypes.h"
#include "hostlink/HostLinkClient.h"
#include "support/CodeWords.h"
#include "support/WindowEntryWriter.h"

// Last: they bring the X headers, which define macros.
#include "XvfbRuntimeSupport.h"
#include "KeypadXvfbSupport.h"

namespace {

using namespace xvfb_test;

constexpr COLORREF kBackground = RGB(0, 160, 0);
constexpr COLORREF kInputFace = RGB(0, 0, 200);
const RECT kInputRect = {100, 100, 300, 200};

// The window: the input object and a cyclic script writing the level's
// value as "Level" into "values.ini".
wndrec::Window InputWindow() {
  wndrec::Window w = ColouredWindow(1, "input", kBackground);
  w.objects = {KeypadInputObject(kInputRect, kInputFace, kLevel)};
  Code publish;
  AppendPublish(publish, "Level", kLevel);
  w.cyclicScript = Statements(publish).vec();
  w.cyclicPeriod = 100;
  return w;
}

std::vector<std::pair<CString, CByteArray>> Project() { return KeypadProject(InputWindow()); }

// The value of the key "Level" in the published file; -1 while there is none.
float PublishedLevel(const fs::path& file) { return PublishedValue(file, "Level"); }

using KeypadXvfbTest = LaunchedRuntimeTest;

TEST_F(KeypadXvfbTest, AClickOnTheInputObjectOpensTheKeypadAndItsKeysAndOkWriteTheDataObject) {
  ASSERT_NO_FATAL_FAILURE(Launch(Project()));
  if (IsSkipped()) return;
  const fs::path build = BuildDir();
  const fs::path values = m_dir / "values.ini";

  // The window shows with the input object, and its script publishes the
  // initial value. The view is found by the window's colour: the run may
  // have changed the panel's height for its menus.
  RECT view{};
  auto shows = [&](const CSurface& shot) {
    return ColourBounds(shot, kBackground, &view) &&
           shot.GetPixel(view.left + kInputRect.left + 5, view.top + kInputRect.top + 5) == kInputFace;
  };
  ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && shows(screen); }, Millis(30000))) << "the window did not show";
  RECT plate{};
  ASSERT_TRUE(ColourBounds(screen, kPlate, &plate));
  ASSERT_TRUE(WaitFor([&] { return PublishedLevel(values) == 20.0f; }, Millis(30000)))
      << "the level was not published: " << ReadWhole(values);
  const CSurface idle = screen;

  // A click on the object opens the keypad: a new box over the frame.
  x.Click(view.left + (kInputRect.left + kInputRect.right) / 2, view.top + (kInputRect.top + kInputRect.bottom) / 2);
  RECT pad{};
  ASSERT_TRUE(WaitFor(
      [&] {
        return x.Shot(&screen) && ChangedBounds(idle, screen, &pad) && pad.right - pad.left > 100 &&
               pad.bottom - pad.top > 40;
      },
      Millis(5000)))
      << "the keypad did not open";
  // Give it time to finish drawing, then take the shot again.
  std::this_thread::sleep_for(Millis(300));
  ASSERT_TRUE(x.Shot(&screen) && ChangedBounds(idle, screen, &pad));
  WriteSurfacePng(screen, (build / "KeypadXvfbTest-keypad.png").string());
  // Over the skinned frame: inside the skin's plate.
  EXPECT_GE(pad.left, plate.left);
  EXPECT_GE(pad.top, plate.top);
  EXPECT_LE(pad.right, plate.right);
  EXPECT_LE(pad.bottom, plate.bottom);
  // Its proportions are the template's (139 x 59 dialog units).
  const double sx = (pad.right - pad.left) / kPadWidth, sy = (pad.bottom - pad.top) / kPadHeight;
  EXPECT_GT(sx, 0.5);
  EXPECT_GT(sy, 0.5);
  const double unitRatio = sy / sx;
  EXPECT_GT(unitRatio, 1.0);  // a dialog unit is taller than wide
  EXPECT_LT(unitRatio, 3.0);

  // CE, then 4, 2, ".", 5 and OK.
  auto press = [&](const PadKey& key) {
    const POINT at = PadKeyPoint(pad, key);
    x.Click(at.x, at.y);
    std::this_thread::sleep_for(Millis(150));
  };
  for (const PadKey& key : {kKeyClear, kKeyFour, kKeyTwo, kKeyPoint, kKeyFive}) press(key);
  // Nothing is written before OK.
  EXPECT_EQ(PublishedLevel(values), 20.0f);
  press(kKeyOk);
  EXPECT_TRUE(WaitFor([&] { return PublishedLevel(values) == 42.5f; }, Millis(30000)))
      << "the typed value was not written: " << ReadWhole(values);
  // The keypad has gone: the frame looks as before the click.
  EXPECT_TRUE(WaitFor([&] { return x.Shot(&screen) && !ChangedBounds(idle, screen, &pad); }, Millis(5000)))
      << "the keypad stayed";

  bool idleReply = false;
  EXPECT_TRUE(link->StopRun(&idleReply));
  link.reset();
  runtime.Stop();
}

}  // namespace
