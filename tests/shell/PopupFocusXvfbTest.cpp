// The built runtime on a real X server without a window manager (run under
// xvfb-run): the keyboard reaches the panel's user window before any pop-up
// and again after each pop-up has closed, whether the keypad ended with OK,
// Cancel or Escape or a message box with Enter. The window's hot-key object
// toggles a data object, which the window's cyclic script publishes to a
// file of the program directory.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gdi/Surface.h"
#include "graphics/DrawObj.h"
#include "os/Encoding.h"
#include "os/GdiTypes.h"
#include "rtdb/CentreTestSupport.h"
#include "support/CodeWords.h"
#include "support/GraphRecordWriter.h"
#include "support/WindowEntryWriter.h"

// Last: they bring the X headers, which define macros.
#include "XvfbRuntimeSupport.h"
#include "KeypadXvfbSupport.h"

namespace {

using namespace xvfb_test;

constexpr COLORREF kBackground = RGB(0, 160, 0);
constexpr COLORREF kInputFace = RGB(0, 0, 200);
constexpr COLORREF kAskFace = RGB(200, 200, 0);
const RECT kInputRect = {100, 100, 300, 200};
const RECT kAskRect = {400, 100, 500, 200};
const RECT kHotKeyRect = {400, 300, 500, 400};
// Where the pointer rests while keys are pressed: the bare window.
constexpr POINT kRestPoint = {50, 420};
constexpr std::int32_t kFlag = 1;
constexpr std::int32_t kHotKey = 'H';

// The window: the keypad's input object; an object whose click asks whether
// to shut the computer down (a message box, answered No by Enter); an object
// whose hot key toggles the flag; a cyclic script publishing the flag.
wndrec::Window FocusWindow() {
  wndrec::Window w = ColouredWindow(1, "focus", kBackground);
  const std::string shutDown = GbkFromUtf8("退出操作系统").c_str();
  w.objects = {
      KeypadInputObject(kInputRect, kInputFace, kLevel),
      ClickObject(kAskRect, kAskFace,
                  ClickConnection({"", "", "", "", "", "", shutDown, ""}, {0, 0, 0, 0, 0, 0, 1, 0},
                                  {-1, -1, -1, -1, -1, -1, 0, -1}, 0)),
      ClickObject(kHotKeyRect, kBackground,
                  ClickConnection({"", "", "", "", "", "", "", ""}, {0, 0, 0, 0, 0, 0, 0, 2},
                                  {-1, -1, -1, -1, -1, -1, 0, kFlag}, kHotKey)),
  };
  Code publish;
  AppendPublish(publish, "Flag", kFlag);
  w.cyclicScript = Statements(publish).vec();
  w.cyclicPeriod = 100;
  return w;
}

std::vector<std::pair<CString, CByteArray>> Project() {
  centre_test::ObjectRecordSpec flag;
  flag.dataId = kFlag;
  flag.type = 1;
  flag.name = "Flag";
  flag.initialText = "0";
  return KeypadProject(FocusWindow(), {flag});
}

class PopupFocusXvfbTest : public LaunchedRuntimeTest {
protected:
  // The window shows with its objects and its script publishes the flag;
  // the shot of it is kept as the idle screen.
  void WaitForWindow() {
    auto shows = [&](const CSurface& shot) {
      return ColourBounds(shot, kBackground, &view) &&
             shot.GetPixel(view.left + kInputRect.left + 5, view.top + kInputRect.top + 5) == kInputFace &&
             shot.GetPixel(view.left + kAskRect.left + 5, view.top + kAskRect.top + 5) == kAskFace;
    };
    ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && shows(screen); }, Millis(30000))) << "the window did not show";
    ASSERT_TRUE(WaitFor([&] { return Flag() == 0.0f; }, Millis(30000))) << "no flag published: " << Published();
    idle = screen;
  }

  float Flag() const { return PublishedValue(m_dir / "values.ini", "Flag"); }
  std::string Published() const { return ReadWhole(m_dir / "values.ini"); }

  // The hot key, pressed with the pointer on the bare window, toggles the
  // flag to the value.
  ::testing::AssertionResult HotKeyToggles(float to) {
    x.PressKey(view.left + kRestPoint.x, view.top + kRestPoint.y, XK_h);
    if (WaitFor([&] { return Flag() == to; }, Millis(5000))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the hot key did not reach the window: " << Published();
  }

  // A click at the point of the view opens a pop-up: a new box on the screen.
  void OpenPopup(const RECT& object, RECT* popup) {
    x.Click(view.left + (object.left + object.right) / 2, view.top + (object.top + object.bottom) / 2);
    ASSERT_TRUE(WaitForPopup(x, idle, &screen, popup, Millis(5000))) << "no pop-up opened";
    // Let it finish drawing and take the keyboard.
    std::this_thread::sleep_for(Millis(300));
    ASSERT_TRUE(x.Shot(&screen) && ChangedBounds(idle, screen, popup));
  }

  void WaitUntilClosed() {
    ASSERT_TRUE(WaitForIdle(x, idle, &screen, Millis(5000))) << "the pop-up stayed";
  }

  RECT view{};
  CSurface idle;
};

TEST_F(PopupFocusXvfbTest, TheHotKeyReachesTheWindowBeforeAnyPopupAndAfterEachOneCloses) {
  ASSERT_NO_FATAL_FAILURE(Launch(Project()));
  if (IsSkipped()) return;
  ASSERT_TRUE(x.CanPressKeys()) << "libXtst.so.6 with the X test extension is needed";
  ASSERT_NO_FATAL_FAILURE(WaitForWindow());
  // A press on the bare window gives the view the keyboard.
  x.Click(view.left + kRestPoint.x, view.top + kRestPoint.y);
  EXPECT_TRUE(HotKeyToggles(1.0f)) << "before any pop-up";

  struct Button {
    PadKey key;
    const char* name;
  };
  RECT pad{};
  for (const Button& button : {Button{kKeyOk, "OK"}, Button{kKeyCancel, "Cancel"}}) {
    ASSERT_NO_FATAL_FAILURE(OpenPopup(kInputRect, &pad));
    const POINT at = PadKeyPoint(pad, button.key);
    x.Click(at.x, at.y);
    ASSERT_NO_FATAL_FAILURE(WaitUntilClosed());
    EXPECT_TRUE(HotKeyToggles(1.0f - Flag())) << "after the keypad's " << button.name;
  }

  // Keys go to the open keypad: Escape closes it.
  ASSERT_NO_FATAL_FAILURE(OpenPopup(kInputRect, &pad));
  x.PressKey((pad.left + pad.right) / 2, (pad.top + pad.bottom) / 2, XK_Escape);
  ASSERT_NO_FATAL_FAILURE(WaitUntilClosed());
  EXPECT_TRUE(HotKeyToggles(1.0f - Flag())) << "after Escape on the keypad";

  // The question whether to shut down; Enter answers its default, No.
  RECT box{};
  ASSERT_NO_FATAL_FAILURE(OpenPopup(kAskRect, &box));
  x.PressKey((box.left + box.right) / 2, (box.top + box.bottom) / 2, XK_Return);
  ASSERT_NO_FATAL_FAILURE(WaitUntilClosed());
  EXPECT_TRUE(HotKeyToggles(1.0f - Flag())) << "after the message box";
  EXPECT_TRUE(runtime.Running());

  bool idleReply = false;
  EXPECT_TRUE(link->StopRun(&idleReply));
}

}  // namespace
