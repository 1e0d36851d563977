// The fixture of the window runs: the main frame with its own scheduler (its
// run start starts the animation clock, whose refresh passes show the data),
// the fixed-metrics test font, presses and releases injected into the window
// core at points of the shown window, and PNG snapshots of the frame's
// picture written into the test's temporary folder and read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "EmptyProjectSupport.h"
#include "FrmMainTestSupport.h"
#include "controls/ControlHarness.h"
#include "controls/CtrlSupport.h"
#include "curves/RegisterCurves.h"
#include "gdi/PngSnapshot.h"
#include "gdi/Surface.h"
#include "rtdb/CentreTestSupport.h"
#include "script/ScriptFlags.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "ui/Input.h"

namespace frm_test {

// A data object's record: a float (type 2) with wide bounds or a string (3).
inline centre_test::ObjectRecordSpec DataObject(const char* name, std::int32_t id, std::int32_t type, const char* initial) {
  centre_test::ObjectRecordSpec r;
  r.name = name;
  r.type = type;
  r.dataId = id;
  r.databaseId = 100 + id;
  r.initialText = initial;
  r.bound1 = -100000.0f;
  r.bound2 = 100000.0f;
  return r;
}

class WindowRunFixture : public FrameFixture {
protected:
  void SetUp() override {
    FrameFixture::SetUp();
    ResetInputStateForTests();
    // As the program does before its first window: the loader makes the
    // controls and curves by their type codes.
    EXPECT_TRUE(RegisterControlClasses());
    EXPECT_TRUE(RegisterCurveClasses());
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_path = ::testing::TempDir() + info->name() + "-" + std::to_string(::getpid()) + ".png";
  }
  void TearDown() override {
    std::remove(m_path.c_str());
    FrameFixture::TearDown();
    ResetInputStateForTests();
    // The run's stop asked the scripts and threads to end; the tests after
    // this one start from a program that runs none.
    g_bStopScripts = 0;
  }

  // The frame on its own scheduler with a project of the one window and the
  // data centre; the run is started and the window opened.
  void RunWindow(const CByteArray& centre, const CTestBytes& window) {
    CreateFrame(/*useOwnScheduler=*/true);
    CtrlDocSpec spec;
    spec.refreshPeriod = 20;
    spec.blinkPeriod2 = 0;
    spec.windows = {{1, "Window", "VEXO_WND_1"}};
    PutProject(spec);
    Put("VEXO_STGY", empty_project::ToArray(StrategyImageWriter().Build()));
    Put("VEXO_DATACENTRE", centre);
    Put("VEXO_WND_1", window.Array());
    StartRunning();
    if (m_beforeOpen) m_beforeOpen();
    m_frame->OpenUserWindow(1, 1);
    ASSERT_NE(m_frame->GetCurrentDoc(), nullptr);
    for (const auto& box : Boxes()) ADD_FAILURE() << "message box: " << box.text.str();
    ASSERT_EQ(m_frame->GetCurrentDoc()->m_settings.nWindowId, 1) << m_frame->GetCurrentDoc()->GetLoadFault();
  }

  float Value(std::int32_t id) {
    float v = -1.0f;
    EXPECT_EQ(m_frame->GetCenterData().GetFloatValue(id, v), 0u);
    return v;
  }
  // The view's client origin on the screen and in the frame's picture.
  POINT ViewOnScreen() const {
    RECT rc{};
    m_frame->GetView()->GetWindowRect(&rc);
    return POINT{rc.left, rc.top};
  }
  POINT ViewInFrame() const {
    RECT frame{};
    m_frame->GetWindowRect(&frame);
    const POINT view = ViewOnScreen();
    return POINT{view.x - frame.left, view.y - frame.top};
  }
  // A press and release at a point of the window, past the double-click
  // time of the one before.
  void ClickAt(POINT doc) {
    const POINT origin = ViewOnScreen();
    const POINT screen{origin.x + doc.x, origin.y + doc.y};
    Pump(600);
    InjectMouseMove(screen);
    InjectMouseButton(MouseButton::kLeft, true, screen);
    Pump(30);
    InjectMouseButton(MouseButton::kLeft, false, screen);
    Pump(30);
  }
  static POINT Centre(const CRect& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

  // The frame's picture after some refresh passes, through a PNG file.
  PngSnapshot Snapshot() {
    Pump(200);
    m_frame->UpdateWindow();
    CSurface picture;
    PngSnapshot shot;
    EXPECT_TRUE(GetWindowPicture(m_frame->GetSafeHwnd(), &picture));
    EXPECT_TRUE(TakePngSnapshot(picture, m_path, shot));
    return shot;
  }
  // Pixels of a colour inside a rectangle of the window in the snapshot.
  int CountIn(const PngSnapshot& shot, COLORREF color, const CRect& rc) const {
    const POINT o = ViewInFrame();
    return shot.Count(color, o.x + rc.left, o.y + rc.top, o.x + rc.right, o.y + rc.bottom);
  }

  ctltest::FixedTestFont m_font;
  std::function<void()> m_beforeOpen;
  std::string m_path;
};

}  // namespace frm_test
