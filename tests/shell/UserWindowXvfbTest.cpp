// The built runtime on a real X server (run under xvfb-run) with the default
// skin takes a project over its host link (local channel): a start-up window
// with a green background and a red rectangle, whose cyclic script switches
// to a second, blue window by name. Screenshots show the first window in the
// skin's view rectangle (80, 40, 640 x 480) by its pixels, and then the
// second one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "EmptyProjectSupport.h"
#include "FrmMainTestSupport.h"
#include "gdi/Surface.h"
#include "os/GdiTypes.h"
#include "os/Path.h"
#include "hostlink/HostLinkClient.h"
#include "support/CodeWords.h"
#include "support/WindowEntryWriter.h"

// Last: it brings the X headers, which define macros.
#include "XvfbRuntimeSupport.h"

namespace {

using namespace xvfb_test;

constexpr COLORREF kFirstBackground = RGB(0, 160, 0);
constexpr COLORREF kSecondBackground = RGB(0, 0, 200);
constexpr COLORREF kRectColour = RGB(255, 0, 0);

std::vector<std::pair<CString, CByteArray>> Project() {
  frm_test::CtrlDocSpec spec;
  spec.startupIds = {1};
  spec.windows = {{1, "first", "VEXO_WND_1"}, {2, "second", "VEXO_WND_2"}};
  std::vector<std::pair<CString, CByteArray>> entries;
  for (auto& entry : empty_project::Entries()) entries.emplace_back(CString(entry.first), entry.second);
  entries[0].second = frm_test::CtrlDocEntry(spec);

  wndrec::Window first = ColouredWindow(1, "first", kFirstBackground);
  first.objects = {wndrec::Rect(20, 20, 120, 80, "lamp", 0, kRectColour)};
  // Every 1.5 s the cyclic script switches to the window "second".
  first.cyclicPeriod = 1500;
  Code body;
  body.NewString().Op(OP_AppendText).Text("second").Call(108).Op(OP_Discard);
  first.cyclicScript = Statements(body).vec();
  const wndrec::Window second = ColouredWindow(2, "second", kSecondBackground);
  entries.emplace_back(CString("VEXO_WND_1"), first.Bytes().Array());
  entries.emplace_back(CString("VEXO_WND_2"), second.Bytes().Array());
  return entries;
}

using UserWindowXvfbTest = ProgramDirTest;

TEST_F(UserWindowXvfbTest, TheStartWindowShowsInTheViewRectangleAndItsCyclicScriptSwitchesWindows) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const fs::path build = BuildDir();
  if (!fs::exists(build / "vexo_runtime")) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
  XClient x;
  ASSERT_TRUE(x.Ready()) << "no X connection";
  RuntimeProcess runtime;
  CSurface screen;
  POINT panel{0, 0};
  std::unique_ptr<CHostLinkClient> link;
  ASSERT_NO_FATAL_FAILURE(LaunchWithProject(x, runtime, Project(), &screen, &panel, &link));

  // The start-up window: its background fills the view rectangle, the
  // rectangle lies at its place, the panel around the view is untouched.
  ASSERT_TRUE(WaitFor(
      [&] { return x.Shot(&screen) && ViewColour(screen, panel, 200, 200) == kFirstBackground; }, Millis(30000)))
      << "the start-up window did not show; colour " << std::hex << ViewColour(screen, panel, 200, 200);
  EXPECT_EQ(ViewColour(screen, panel, 25, 25), kRectColour);
  EXPECT_EQ(ViewColour(screen, panel, 110, 70), kRectColour);
  EXPECT_EQ(ViewColour(screen, panel, 121, 81), kFirstBackground);
  EXPECT_EQ(ViewColour(screen, panel, 0, 0), kFirstBackground);
  EXPECT_EQ(ViewColour(screen, panel, 639, 479), kFirstBackground);
  EXPECT_NE(ViewColour(screen, panel, -2, 200), kFirstBackground);
  EXPECT_NE(ViewColour(screen, panel, 641, 200), kFirstBackground);

  // The cyclic script opens the second window by name.
  ASSERT_TRUE(WaitFor(
      [&] { return x.Shot(&screen) && ViewColour(screen, panel, 200, 200) == kSecondBackground; }, Millis(30000)))
      << "the cyclic script did not switch the window";
  EXPECT_EQ(ViewColour(screen, panel, 25, 25), kSecondBackground);

  // A stop leaves the empty window in its default background colour.
  bool idle = false;
  ASSERT_TRUE(link->StopRun(&idle));
  ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && ViewColour(screen, panel, 200, 200) == RGB(0xC0, 0xC0, 0xC0); },
                      Millis(30000)))
      << "the view did not go back to the empty window";
  link.reset();
  runtime.Stop();
}

}  // namespace
