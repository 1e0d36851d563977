// The user-window view's mouse and keyboard, by input injected into the
// window core: presses, releases and clicks over overlapping, unoperable and
// no objects, the right button, double clicks, moves and cursors, the focus
// loss, key handlers and hot keys offered to the objects.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "UserWindowTestSupport.h"
#include "ViewTestFixture.h"
#include "graphics/EventDispatch.h"
#include "os/Clock.h"
#include "os/Messages.h"
#include "shell/AnimationClock.h"
#include "shell/FrmMainStartup.h"
#include "shell/UserView.h"
#include "shell/WndDCCache.h"
#include "ui/Input.h"
#include "ui/VirtualKeys.h"
#include "ui/Window.h"

namespace {

using namespace uw_test;


// Data objects the handlers write: a sequence of handler digits and the
// values of the parameter sets.
struct InputIds {
  std::int32_t seq = 0;
  std::int32_t params[4] = {0, 0, 0, 0};
};

struct InputEnvironment {
  InputEnvironment()
      : run([this](DataCentreBuilder& b) {
          ids.seq = b.AddInteger("seq", 0);
          for (int i = 0; i < 4; ++i) ids.params[i] = b.AddFloat(CString(("p" + std::to_string(i)).c_str()), -1.0f);
        }),
        centre(run.centre),
        seq(ids.seq),
        params(ids.params) {
    // The logged-in user is in group 1.
    centre.SetLoginState("operator", 0x1);
  }
  std::int32_t Seq() {
    std::int32_t v = 0;
    centre.GetIntValue(seq, v);
    return v;
  }
  float Param(int i) {
    float v = 0;
    centre.GetFloatValue(params[i], v);
    return v;
  }
  // A handler of the event appending the digit to the sequence; its
  // parameter bindings take the first `bound` values of the set.
  std::unique_ptr<CEventDispatch> Handler(std::int32_t event, std::int32_t digit, int bound = 0) {
    auto h = std::make_unique<CEventDispatch>();
    h->m_nEvent = event;
    Code body;
    body.Op(OP_ModeInt).ReadInt(seq).PushConst(10).Op(OP_Mul).PushConst(digit).Op(OP_Add).StoreInt(seq);
    h->m_script = Statements(body);
    for (int i = 0; i < bound; ++i) {
      h->m_arrParamNames.push_back(CString("p"));
      h->m_arrParamIds.push_back(params[i]);
      h->m_arrParamTypes.push_back(EVENT_PARAM_FLOAT);
    }
    return h;
  }

  InputIds ids;
  RunEnvironment run;
  CCenterData& centre;
  const std::int32_t& seq;
  const std::int32_t* params;
};

std::string Join(const std::vector<std::string>& log) {
  std::ostringstream out;
  for (std::size_t i = 0; i < log.size(); ++i) out << (i ? " " : "") << log[i];
  return out.str();
}

class UserViewInputTest : public ViewFixture {
protected:
  void SetUp() override {
    ResetInputStateForTests();
    ViewFixture::SetUp();
    m_doc.SetRunContext(m_env.run.Context());
    m_animation.SetOwnerWindow(m_parent.GetSafeHwnd());
    m_view.SetAnimationClock(&m_animation);
    // Filed lowest first: the input list runs R, A, B.
    B = Add("B", CRect(0, 0, 100, 100));
    A = Add("A", CRect(50, 50, 150, 120));
    R = Add("R", CRect(160, 0, 190, 40));
    R->m_dwRights = 0x4;
    Pump();
  }
  void TearDown() override {
    ViewFixture::TearDown();
    ResetInputStateForTests();
  }
  RecordingObj* Add(const char* name, const CRect& rc) { return AddRecording(name, rc, &m_log); }
  // Dispatches what is queued, the view's pre-translation first as the
  // application's message filter does.
  void Pump() {
    MSG msg;
    for (int guard = 0; guard < 1000 && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
      if (msg.message == CAnimationClock::kMsgKick) ++m_kicks;
      if (msg.hwnd == m_view.GetSafeHwnd() && m_view.PreTranslateMessage(&msg)) continue;
      ::DispatchMessage(&msg);
    }
  }
  static POINT Screen(POINT client) { return POINT{g_rcViewArea.left + client.x, g_rcViewArea.top + client.y}; }
  void Move(POINT client) {
    InjectMouseMove(Screen(client));
    Pump();
  }
  void Button(MouseButton b, bool down, POINT client) {
    InjectMouseButton(b, down, Screen(client));
    Pump();
  }
  void Click(POINT press, POINT release) {
    // Past the double-click time of the click before.
    m_clock.Advance(2000);
    Button(MouseButton::kLeft, true, press);
    Move(release);
    Button(MouseButton::kLeft, false, release);
  }
  void Key(UINT vk, bool down) {
    InjectKey(vk, down);
    Pump();
  }
  void AddWindowClickHandlers() {
    m_doc.m_arrWndEvents.push_back(m_env.Handler(3, 7));
    m_doc.m_arrWndEvents.push_back(m_env.Handler(5, 8));
    m_doc.m_arrWndEvents.push_back(m_env.Handler(0, 9));
  }
  void AddObjectClickHandlers(RecordingObj* obj, std::int32_t first) {
    obj->m_arrEvents.push_back(m_env.Handler(3, first));
    obj->m_arrEvents.push_back(m_env.Handler(5, first + 1));
    obj->m_arrEvents.push_back(m_env.Handler(0, first + 2));
  }
  // The updates asked, moves and double clicks left out.
  std::string Updates() const {
    std::vector<std::string> kept;
    for (const std::string& s : m_log) {
      if (s.find(":move") == std::string::npos && s.find(":dbl") == std::string::npos) kept.push_back(s);
    }
    return Join(kept);
  }

  InputEnvironment m_env;
  CAnimationClock m_animation;
  std::vector<std::string> m_log;
  int m_kicks = 0;
  RecordingObj* A = nullptr;
  RecordingObj* B = nullptr;
  RecordingObj* R = nullptr;
};

const char* const kReleaseAll = "R:33333 R:55555 A:33333 A:55555 B:33333 B:55555";

struct ClickCase {
  const char* name;
  POINT press;
  POINT release;
  std::string updates;
  std::int32_t seq;  // handler digits in running order
};

TEST_F(UserViewInputTest, PressesReleasesAndClicksFollowTheClickRoad) {
  const POINT overlap{75, 75}, onlyA{130, 110}, onlyB{20, 20}, onR{170, 20}, empty{180, 100};
  const std::string all = kReleaseAll;
  const ClickCase cases[] = {
      // Both overlapping objects are pressed, the upper first; only the
      // upper one is clicked and both are released.
      {"overlap", overlap, overlap, "A:22222 B:22222 " + all + " A:11111", 7148923},
      // An object the user may not operate is neither pressed nor clicked;
      // the window's handlers run all the same.
      {"unoperable", onR, onR, all, 789},
      // Released outside every object: everything is released, nothing clicked.
      {"empty space", empty, empty, all, 789},
      // The click goes to the object under the release point.
      {"press empty, release on A", empty, onlyA, all + " A:11111", 78923},
      {"press B, release outside", onlyB, empty, "B:22222 " + all, 7489},
  };
  AddWindowClickHandlers();
  AddObjectClickHandlers(A, 1);
  AddObjectClickHandlers(B, 4);
  AddObjectClickHandlers(R, 1);
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    m_log.clear();
    m_env.centre.SetIntValue(m_env.seq, 0);
    Click(c.press, c.release);
    EXPECT_EQ(Updates(), c.updates);
    EXPECT_EQ(m_env.Seq(), c.seq);
    EXPECT_EQ(::GetCapture(), nullptr);
  }
}

TEST_F(UserViewInputTest, ThePressAndReleaseHandlersReceiveTheMouseSetInDocumentCoordinates) {
  m_doc.m_settings.SetScrollFlag(1);
  m_doc.m_settings.nWidth = 1000;
  m_doc.m_settings.nHeight = 1000;
  m_view.OnInitialUpdate();
  m_view.ScrollToPosition(POINT{30, 40});
  ASSERT_EQ(m_view.GetScrollPosition().x, 30);
  A->m_arrEvents.push_back(m_env.Handler(3, 1, 4));
  // Client (45, 35) is document (75, 75): over A, which is pressed.
  InjectKey(VK_SHIFT, true);
  Button(MouseButton::kLeft, true, POINT{45, 35});
  EXPECT_EQ(m_env.Seq(), 1);
  EXPECT_EQ(m_env.Param(0), 1.0f);  // left button
  EXPECT_EQ(m_env.Param(1), 1.0f);  // Shift
  EXPECT_EQ(m_env.Param(2), 75.0f);
  EXPECT_EQ(m_env.Param(3), 75.0f);
  EXPECT_EQ(::GetCapture(), m_view.GetSafeHwnd());
  EXPECT_EQ(::GetFocus(), m_view.GetSafeHwnd());
  InjectKey(VK_SHIFT, false);
  Button(MouseButton::kLeft, false, POINT{45, 35});
}

TEST_F(UserViewInputTest, AChangedObjectIsRedrawnOverItsWidenedRectangle) {
  // Sent, not queued: no paint runs between the message and the look.
  const HWND view = m_view.GetSafeHwnd();
  ::ValidateRect(view, nullptr);
  B->answers[22222] = 1;
  ::SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  RECT dirty{};
  ASSERT_TRUE(::GetUpdateRect(view, &dirty));
  EXPECT_EQ(dirty.left, 0);
  EXPECT_EQ(dirty.top, 0);
  EXPECT_EQ(dirty.right, 101);
  EXPECT_EQ(dirty.bottom, 101);
  ::ValidateRect(view, nullptr);
  // A release that the object takes at 33333 is not asked again.
  m_log.clear();
  B->answers[33333] = 1;
  ::SendMessage(view, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  EXPECT_EQ(Updates(), "R:33333 R:55555 A:33333 A:55555 B:33333 B:11111");
  EXPECT_TRUE(::GetUpdateRect(view, &dirty));
  ::ValidateRect(view, nullptr);
  // Unchanged objects redraw nothing.
  B->answers.clear();
  ::SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  EXPECT_FALSE(::GetUpdateRect(view, &dirty));
  ::SendMessage(view, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
}

TEST_F(UserViewInputTest, TheRightButtonRunsNoHandlerAndClicksTheHitObject) {
  AddWindowClickHandlers();
  AddObjectClickHandlers(A, 1);
  Button(MouseButton::kRight, true, POINT{75, 75});
  EXPECT_EQ(Updates(), "");
  Button(MouseButton::kRight, false, POINT{75, 75});
  EXPECT_EQ(Updates(), std::string(kReleaseAll) + " A:11111");
  EXPECT_EQ(m_env.Seq(), 0);
}

TEST_F(UserViewInputTest, ADoubleClickPressesOnceAndClicksTwice) {
  m_doc.m_arrWndEvents.push_back(m_env.Handler(1, 5));
  A->m_arrEvents.push_back(m_env.Handler(1, 6));
  const POINT at{75, 75};
  Button(MouseButton::kLeft, true, at);
  Button(MouseButton::kLeft, false, at);
  Button(MouseButton::kLeft, true, at);
  Button(MouseButton::kLeft, false, at);
  const std::string all = kReleaseAll;
  EXPECT_EQ(Updates(), "A:22222 B:22222 " + all + " A:11111 " + all + " A:11111");
  ASSERT_EQ(A->dblClicks.size(), 1u);
  EXPECT_EQ(A->dblClicks[0].x, 75);
  EXPECT_TRUE(B->dblClicks.empty());
  EXPECT_EQ(m_env.Seq(), 56);
  EXPECT_EQ(::GetCursorId(::GetCursor()), IDC_WAIT);
}

TEST_F(UserViewInputTest, ARightDoubleClickOnEmptySpaceRunsOnlyTheWindowHandler) {
  m_doc.m_arrWndEvents.push_back(m_env.Handler(2, 3));
  A->m_arrEvents.push_back(m_env.Handler(2, 4));
  Button(MouseButton::kRight, true, POINT{180, 100});
  Button(MouseButton::kRight, false, POINT{180, 100});
  Button(MouseButton::kRight, true, POINT{180, 100});
  EXPECT_EQ(m_env.Seq(), 3);
  EXPECT_TRUE(A->dblClicks.empty());
}

TEST_F(UserViewInputTest, AMoveOverAnObjectSetsItsCursorTellsEveryObjectAndKicksTheClock) {
  m_doc.m_arrWndEvents.push_back(m_env.Handler(4, 1));
  A->m_arrEvents.push_back(m_env.Handler(4, 2, 4));
  B->m_arrEvents.push_back(m_env.Handler(4, 3));
  Move(POINT{75, 75});
  // R and A see the move before A is found; then all see it once more.
  EXPECT_EQ(Join(m_log), "R:move A:move R:move A:move B:move");
  EXPECT_EQ(::GetCursorId(::GetCursor()), IDC_WAIT);
  EXPECT_EQ(m_env.Seq(), 12);
  EXPECT_EQ(m_env.Param(2), 75.0f);
  EXPECT_EQ(m_kicks, 1);
  m_log.clear();
  m_env.centre.SetIntValue(m_env.seq, 0);
  Move(POINT{180, 100});
  EXPECT_EQ(Join(m_log), "R:move A:move B:move");
  EXPECT_EQ(::GetCursorId(::GetCursor()), IDC_ARROW);
  EXPECT_EQ(m_env.Seq(), 1);
  EXPECT_EQ(m_kicks, 1);
}

TEST_F(UserViewInputTest, AMoveOverAnUnoperableObjectIsAMoveOverEmptySpace) {
  Move(POINT{170, 20});
  EXPECT_EQ(::GetCursorId(::GetCursor()), IDC_ARROW);
  EXPECT_EQ(m_kicks, 0);
}

TEST_F(UserViewInputTest, LosingTheFocusWithTheButtonHeldReleasesTheCaptureAndTellsEveryObject) {
  Button(MouseButton::kLeft, true, POINT{75, 75});
  ASSERT_EQ(::GetCapture(), m_view.GetSafeHwnd());
  m_log.clear();
  A->answers[33333] = 1;
  ::ValidateRect(m_view.GetSafeHwnd(), nullptr);
  m_parent.SetFocus();
  Pump();
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(Updates(), "R:33333 A:33333 B:33333");
  RECT dirty{};
  EXPECT_FALSE(::GetUpdateRect(m_view.GetSafeHwnd(), &dirty));
}

TEST_F(UserViewInputTest, KeyHandlersOfTheWindowAndItsObjectsReceiveTheKeySet) {
  m_doc.m_arrWndEvents.push_back(m_env.Handler(6, 1, 2));
  B->m_arrEvents.push_back(m_env.Handler(6, 2));
  A->m_arrEvents.push_back(m_env.Handler(7, 3));
  m_view.OnInitialUpdate();
  m_view.SetFocus();
  Pump();
  Key('Q', true);
  EXPECT_EQ(m_env.Seq(), 12);
  EXPECT_EQ(m_env.Param(0), static_cast<float>('Q'));
  // The flag word: the scan code in its low byte, no previous state.
  EXPECT_GT(m_env.Param(1), 0.0f);
  EXPECT_LT(m_env.Param(1), 256.0f);
  Key('Q', false);
  EXPECT_EQ(m_env.Seq(), 123);
}

TEST_F(UserViewInputTest, HotKeyCodesAreOfferedToTheOperableVisibleObjectsTopMostFirst) {
  m_view.SetFocus();
  Pump();
  A->answers[880] = 1;
  Key(VK_SHIFT, true);
  Key(VK_CONTROL, true);
  Key(VK_F1, true);
  // R may not be operated; A takes the key, so B is not asked.
  EXPECT_EQ(Updates(), "A:880");
  Key(VK_F1, false);
  Key(VK_CONTROL, false);
  Key(VK_SHIFT, false);
  m_log.clear();
  A->m_bVisible = 0;
  Key(VK_RETURN, true);
  EXPECT_EQ(Updates(), "B:13");
  Key(VK_RETURN, false);
}

TEST_F(UserViewInputTest, KeysOutsideTheHotKeyRangeProduceNoCode) {
  EXPECT_EQ(C0VwDraw::HotKeyCode(0x70, true, true), 880);
  EXPECT_EQ(C0VwDraw::HotKeyCode(0x30, false, false), 0x30);
  EXPECT_EQ(C0VwDraw::HotKeyCode(0x7B, false, true), 2 * 256 + 0x7B);
  EXPECT_EQ(C0VwDraw::HotKeyCode(0x0D, true, false), 256 + 0x0D);
  EXPECT_EQ(C0VwDraw::HotKeyCode(0x7C, false, false), -1);
  EXPECT_EQ(C0VwDraw::HotKeyCode(0x2F, false, false), -1);
  EXPECT_EQ(C0VwDraw::HotKeyCode(VK_ESCAPE, false, false), -1);
  m_view.SetFocus();
  Pump();
  Key(0x7C, true);
  Key(VK_ESCAPE, true);
  EXPECT_EQ(Updates(), "");
}

TEST_F(UserViewInputTest, AViewLeftWithoutItsWindowTouchesNoObjectAndStillReleasesTheCapture) {
  m_doc.m_arrWndEvents.push_back(m_env.Handler(3, 1));
  Button(MouseButton::kLeft, true, POINT{75, 75});
  ASSERT_EQ(Updates(), "A:22222 B:22222");
  m_log.clear();
  m_view.SetDocument(nullptr);
  Button(MouseButton::kLeft, false, POINT{75, 75});
  Move(POINT{75, 75});
  EXPECT_EQ(Join(m_log), "");
  EXPECT_EQ(::GetCapture(), nullptr);
}

}  // namespace
