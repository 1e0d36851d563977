// The built runtime on a real X server (run under xvfb-run) with the default
// skin and a downloaded project whose window holds an input object on a
// float data object: a click on the object opens the numeric keypad over the
// skinned frame (a screenshot of it is written beside the test program), and
// keys pressed on the keypad and its OK button write the typed value into
// the data object, which the window's cyclic script publishes to a file of
// the program directory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EmptyProjectSupport.h"
#include "FrmMainTestSupport.h"
#include "gdi/PngWriter.h"
#include "gdi/Surface.h"
#include "graphics/DrawObj.h"
#include "os/GdiTypes.h"
#include "rtdb/CentreTestSupport.h"
#include "hostlink/HostLinkClient.h"
#include "support/CodeWords.h"
#include "support/GraphRecordWriter.h"
#include "support/WindowEntryWriter.h"

// Last: it brings the X headers, which define macros.
#include "XvfbRuntimeSupport.h"

namespace {

using namespace xvfb_test;

constexpr COLORREF kBackground = RGB(0, 160, 0);
constexpr COLORREF kInputFace = RGB(0, 0, 200);
const RECT kInputRect = {100, 100, 300, 200};
constexpr std::int32_t kLevel = 0;

// The keypad's size and its keys' places in dialog units (16 a key).
constexpr double kPadWidth = 139.0, kPadHeight = 59.0;
struct PadKey {
  double x, y, w;
};
constexpr PadKey kKeyTwo{16, 27, 16}, kKeyFour{48, 27, 16}, kKeyFive{64, 27, 16}, kKeyPoint{80, 27, 16},
    kKeyClear{96, 43, 16}, kKeyOk{111, 27, 28};

void AppendText(Code& code, const std::string& text) { code.NewString().Op(OP_AppendText).Text(text); }

// The window: the input object (keypad kind, no limits) and a cyclic script
// writing the level's value as "Level" into "values.ini".
wndrec::Window InputWindow() {
  wndrec::Window w = ColouredWindow(1, "input", kBackground);
  graphrec::Connection input;
  input.code = 0x3006;
  input.fields.I32(1).Str("Level").Str("").Str("").F32(0.0f).F32(0.0f).I32(kLevel).I32(0).I32(0).I32(0);
  graphrec::Base base;
  base.Rect(kInputRect.left, kInputRect.top, kInputRect.right, kInputRect.bottom);
  base.brushWord = 1;
  base.brush.color = kInputFace;
  base.listFlags = LIST_MOUSE;
  base.name = "input";
  base.connections = {input};
  w.objects = {graphrec::Object(0x5004, base)};
  Code publish;
  AppendText(publish, "C:\\values.ini");
  AppendText(publish, "V");
  AppendText(publish, "Level");
  publish.PushI(kLevel).Call(117).Op(OP_Discard);
  w.cyclicScript = Statements(publish).vec();
  w.cyclicPeriod = 100;
  return w;
}

std::vector<std::pair<CString, CByteArray>> Project() {
  frm_test::CtrlDocSpec spec;
  spec.startupIds = {1};
  spec.windows = {{1, "input", "VEXO_WND_1"}};
  centre_test::ObjectRecordSpec level;
  level.dataId = kLevel;
  level.type = 2;
  level.name = "Level";
  level.initialText = "20";
  std::vector<std::pair<CString, CByteArray>> entries;
  for (auto& entry : empty_project::Entries()) entries.emplace_back(CString(entry.first), entry.second);
  entries[0].second = frm_test::CtrlDocEntry(spec);
  entries[2].second = centre_test::DataCentreEntry(kLevel, {level});
  entries.emplace_back(CString("VEXO_WND_1"), InputWindow().Bytes().Array());
  return entries;
}

// The value of the key "Level" in the published file; -1 while there is none.
float ReadLevelOnce(const fs::path& file) {
  const std::string text = ReadWhole(file);
  const size_t key = text.find("Level");
  const size_t at = key == std::string::npos ? key : text.find('=', key);
  if (at == std::string::npos) return -1.0f;
  char* end = nullptr;
  const std::string rest = text.substr(at + 1);
  const float v = std::strtof(rest.c_str(), &end);
  return end != rest.c_str() ? v : -1.0f;
}

// The published level; a read that meets the file while the script rewrites
// it is tried again for up to two seconds, then the level counts as -1.
float PublishedLevel(const fs::path& file) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const float v = ReadLevelOnce(file);
    if (v != -1.0f) return v;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1.0f;
}

// The bounding box of the pixels that differ between two shots; false when
// none do.
bool ChangedBounds(const CSurface& before, const CSurface& after, RECT* bounds) {
  return PixelBounds(after, [&](int x, int y) { return before.GetPixel(x, y) != after.GetPixel(x, y); }, bounds);
}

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
  ASSERT_TRUE(WaitFor([&] { return x.Shot(&screen) && shows(screen); }, Millis(10000))) << "the window did not show";
  RECT plate{};
  ASSERT_TRUE(ColourBounds(screen, kPlate, &plate));
  ASSERT_TRUE(WaitFor([&] { return PublishedLevel(values) == 20.0f; }, Millis(10000)))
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
    x.Click(pad.left + static_cast<int>((key.x + key.w / 2) * sx), pad.top + static_cast<int>((key.y + 8) * sy));
    std::this_thread::sleep_for(Millis(150));
  };
  for (const PadKey& key : {kKeyClear, kKeyFour, kKeyTwo, kKeyPoint, kKeyFive}) press(key);
  // Nothing is written before OK.
  EXPECT_EQ(PublishedLevel(values), 20.0f);
  press(kKeyOk);
  EXPECT_TRUE(WaitFor([&] { return PublishedLevel(values) == 42.5f; }, Millis(10000)))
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
