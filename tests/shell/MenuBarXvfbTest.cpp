// The built runtime on a real X server (run under xvfb-run) with the default
// skin and a project whose control entry gives a menu bar: at the first
// window the panel grows by the bar's strip above the skin, and the bar's
// item chosen with the mouse opens the second window. A screenshot of the
// panel with the bar and its open menu is written beside the test program.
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

// Last: it brings the X headers, which define macros.
#include "XvfbRuntimeSupport.h"

namespace {

using namespace xvfb_test;

constexpr COLORREF kFirstBackground = RGB(0, 160, 0);
constexpr COLORREF kSecondBackground = RGB(0, 0, 200);

std::vector<std::pair<CString, CByteArray>> Project() {
  frm_test::CtrlDocSpec spec;
  spec.startupIds = {1};
  spec.windows = {{1, "first", "VEXO_WND_1"}, {2, "second", "VEXO_WND_2"}};
  MenuItemSpec second = MenuCommand("Second");
  second.values = {0, 2};
  second.flags = {0, 1};
  spec.menus = {MenuOf("Bar", {MenuOf("Windows", {second, MenuSeparator(), MenuCommand("Other")})})};
  std::vector<std::pair<CString, CByteArray>> entries;
  for (auto& entry : empty_project::Entries()) entries.emplace_back(CString(entry.first), entry.second);
  entries[0].second = frm_test::CtrlDocEntry(spec);
  entries.emplace_back(CString("VEXO_WND_1"), ColouredWindow(1, "first", kFirstBackground).Bytes().Array());
  entries.emplace_back(CString("VEXO_WND_2"), ColouredWindow(2, "second", kSecondBackground).Bytes().Array());
  return entries;
}

using MenuBarXvfbTest = LaunchedRuntimeTest;

TEST_F(MenuBarXvfbTest, TheBarShowsAboveTheSkinAndItsItemChosenWithTheMouseRunsItsAction) {
  ASSERT_NO_FATAL_FAILURE(Launch(Project()));
  if (IsSkipped()) return;
  const fs::path build = BuildDir();
  // Where the panel was before the run: no bar yet.
  const POINT idlePanel = panel;

  // The start window shows; the skin now lies a bar's height lower, with the
  // bar's strip where its top was.
  ASSERT_TRUE(WaitFor(
      [&] {
        return x.Shot(&screen) && FindPanel(screen, &panel) && ViewColour(screen, panel, 200, 200) == kFirstBackground;
      },
      Millis(30000)))
      << "the start window did not show";
  EXPECT_EQ(panel.x, idlePanel.x);
  EXPECT_EQ(panel.y, idlePanel.y + kMenuBarHeight);
  const COLORREF barColour = screen.GetPixel(panel.x + 200, panel.y - kMenuBarHeight / 2);
  EXPECT_NE(barColour, kPlate);
  EXPECT_NE(barColour, RGB(0, 0, 0));

  // The bar's first item ("Windows") opens its menu under the bar; its first
  // item ("Second") opens the second window.
  // The menu's face has the bar's colour, over the skin's plate. A press
  // that reaches the window before the run has finished setting up the bar
  // is answered by nothing, so a bar that stays shut is pressed once more.
  const auto menuOpen = [&] { return x.Shot(&screen) && screen.GetPixel(panel.x + 60, panel.y + 30) == barColour; };
  x.Click(panel.x + 12, panel.y - kMenuBarHeight / 2);
  if (!WaitFor(menuOpen, Millis(2500))) {
    x.Click(panel.x + 12, panel.y - kMenuBarHeight / 2);
    ASSERT_TRUE(WaitFor(menuOpen, Millis(5000))) << "the menu did not open";
  }
  WriteSurfacePng(screen, (build / "MenuBarXvfbTest-open-menu.png").string());
  x.Click(panel.x + 30, panel.y + 2 + CMenuPopupWnd::kItemHeight / 2);
  ASSERT_TRUE(WaitFor(
      [&] { return x.Shot(&screen) && ViewColour(screen, panel, 200, 200) == kSecondBackground; }, Millis(30000)))
      << "the menu item did not open the second window";

  // The stop takes the bar away: the skin is back at the window's top.
  bool idle = false;
  ASSERT_TRUE(link->StopRun(&idle));
  POINT after{0, 0};
  EXPECT_TRUE(WaitFor([&] { return x.Shot(&screen) && FindPanel(screen, &after) && after.y == idlePanel.y; },
                      Millis(30000)))
      << "the bar stayed after the stop";
  link.reset();
  runtime.Stop();
}

}  // namespace
