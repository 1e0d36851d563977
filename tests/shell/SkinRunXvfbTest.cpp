// The built runtime on a real X server without a window manager (run under
// xvfb-run) with the default skin, through a run: at the first window the
// main window grows by the menu strip, with or without a bar to show in it.
// The panel must stay the skin picture, unscaled and whole, in the skin's
// shape: outside the view every pixel is the bitmap's (below the strip when
// a bar is shown), and no pixel of the red key colour shows anywhere; the
// same after the stop. Screenshots of the runs are written beside the test
// program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "EmptyProjectSupport.h"
#include "FrmMainTestSupport.h"
#include "gdi/PngWriter.h"
#include "gdi/Surface.h"
#include "os/GdiTypes.h"
#include "hostlink/HostLinkClient.h"
#include "support/MenuRecordWriter.h"
#include "support/WindowEntryWriter.h"
#include "widgets/Menu.h"

// Last: they bring the X headers, which define macros.
#include "XvfbRuntimeSupport.h"
#include "SkinScreenXvfbSupport.h"

namespace {

using namespace xvfb_test;

constexpr COLORREF kWindowBackground = RGB(0, 160, 0);

// A project whose start window fills the view; its control entry asks for
// run-time menus (menu mode 0), with the menu items given (none: the window
// still grows by the strip, but no bar shows).
std::vector<std::pair<CString, CByteArray>> Project(const std::vector<MenuItemSpec>& menus) {
  frm_test::CtrlDocSpec spec;
  spec.startupIds = {1};
  spec.windows = {{1, "first", "VEXO_WND_1"}};
  spec.menus = menus;
  std::vector<std::pair<CString, CByteArray>> entries;
  for (auto& entry : empty_project::Entries()) entries.emplace_back(CString(entry.first), entry.second);
  entries[0].second = frm_test::CtrlDocEntry(spec);
  entries.emplace_back(CString("VEXO_WND_1"), ColouredWindow(1, "first", kWindowBackground).Bytes().Array());
  return entries;
}

class SkinRunXvfbTest : public LaunchedRuntimeTest {
protected:
  // Runs the project: once its window shows, the skin must show whole with
  // its top-left corner `strip` rows below the idle panel's, and again at
  // the idle panel's place after the stop.
  void ExpectTheSkinWholeThroughARun(const std::vector<MenuItemSpec>& menus, int strip, const std::string& name) {
    CSurface skin;
    ASSERT_TRUE(LoadDefaultSkinPicture(&skin));
    ASSERT_NO_FATAL_FAILURE(Launch(Project(menus)));
    if (IsSkipped()) return;
    const POINT idle = panel;
    const POINT running{idle.x, idle.y + strip};

    ASSERT_TRUE(WaitFor(
        [&] { return x.Shot(&screen) && ViewColour(screen, running, 200, 200) == kWindowBackground; }, Millis(10000)))
        << "the start window did not show";
    // The growth and the repaint after it come in their own messages.
    SkinOnScreen shown;
    WaitFor([&] { return x.Shot(&screen) && (shown = CompareSkin(screen, skin, running)).Whole(); }, Millis(5000));
    WriteSurfacePng(screen, (BuildDir() / ("SkinRunXvfbTest-" + name + "-run.png")).string());
    EXPECT_TRUE(shown.Whole()) << "during the run: " << shown.Describe();

    bool idleReply = false;
    ASSERT_TRUE(link->StopRun(&idleReply));
    WaitFor(
        [&] {
          return x.Shot(&screen) && ViewColour(screen, idle, 200, 200) != kWindowBackground &&
                 (shown = CompareSkin(screen, skin, idle)).Whole();
        },
        Millis(10000));
    WriteSurfacePng(screen, (BuildDir() / ("SkinRunXvfbTest-" + name + "-stopped.png")).string());
    EXPECT_TRUE(shown.Whole()) << "after the stop: " << shown.Describe();
  }
};

TEST_F(SkinRunXvfbTest, WithoutABarTheGrownWindowShowsTheSkinUnscaledAndWholeInItsShape) {
  ExpectTheSkinWholeThroughARun({}, 0, "no-bar");
}

TEST_F(SkinRunXvfbTest, WithABarTheSkinShowsWholeBelowTheStrip) {
  ExpectTheSkinWholeThroughARun({MenuOf("Bar", {MenuOf("Windows", {MenuCommand("Other")})})}, kMenuBarHeight, "bar");
}

}  // namespace
