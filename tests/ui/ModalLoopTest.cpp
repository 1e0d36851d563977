#include "ui/ModalLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "os/Clock.h"
#include "os/Encoding.h"
#include "ui/Input.h"
#include "os/MessageBox.h"
#include "os/MessageTestSupport.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "ui/Window.h"
#include "ui/WindowTestSupport.h"

using testsupport::DrainQueue;
using testsupport::Pt;
using testsupport::Rect;
using testsupport::TestWnd;

namespace {

constexpr UINT kRequest = WM_APP + 0x300;
constexpr UINT kDismiss = WM_APP + 0x301;

class BodyThread : public CWinThread {
public:
  explicit BodyThread(std::function<void()> body) : m_body(std::move(body)) { m_bAutoDelete = FALSE; }
  BOOL InitInstance() override {
    m_body();
    return FALSE;
  }

private:
  std::function<void()> m_body;
};

class ModalLoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitUiThread();
    ResetInputStateForTests();
    DrainQueue();
  }
  void TearDown() override {
    SetMainWindowTarget(nullptr);
    DrainQueue();
  }
};

}  // namespace

TEST_F(ModalLoopTest, AModalWindowDisablesItsOwnerAndServesAWorkersSendInsideTheLoop) {
  TestWnd frame;
  TestWnd dialog;
  const HWND hFrame = frame.MakeTop(Rect(0, 0, 200, 200));
  const HWND hDialog = dialog.MakeTop(Rect(50, 50, 150, 150), WS_POPUP, hFrame);
  SetMainWindowTarget(hFrame);
  bool ownerEnabledDuringRequest = true;
  DWORD handledOn = 0;
  // The main window's handler of the worker's request ends the dialog.
  frame.hook = [&](TestWnd&, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message != kRequest) return false;
    ownerEnabledDuringRequest = IsWindowEnabled(hFrame) != 0;
    handledOn = GetCurrentThreadId();
    EndModalLoop(hDialog, 40 + static_cast<int>(wParam));
    *result = 99;
    return true;
  };
  std::atomic<LRESULT> answer{0};
  BodyThread worker([&] {
    Sleep(5);  // the loop is running by now or soon; the send waits for it
    answer = SendMessage(GetMainWindowTarget(), kRequest, 2, 0);
  });
  ASSERT_TRUE(worker.CreateThread());
  const int result = RunModalWindow(hDialog);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(worker.WaitForEnd(5000), WAIT_OBJECT_0);
  EXPECT_EQ(answer.load(), 99);
  EXPECT_EQ(handledOn, GetCurrentThreadId());
  EXPECT_FALSE(ownerEnabledDuringRequest);
  EXPECT_TRUE(IsWindowEnabled(hFrame));
  EXPECT_FALSE(IsWindowVisible(hDialog));
  EXPECT_EQ(GetActiveWindow(), hFrame);
}

TEST_F(ModalLoopTest, ClicksOnTheOwnerAreDroppedWhileTheLoopRuns) {
  TestWnd frame;
  TestWnd dialog;
  const HWND hFrame = frame.MakeTop(Rect(0, 0, 200, 200));
  const HWND hDialog = dialog.MakeTop(Rect(300, 300, 400, 400), WS_POPUP, hFrame);
  // Queued before the loop starts, taken inside it.
  PostMessage(hDialog, WM_NULL, 0, 0);
  dialog.hook = [&](TestWnd&, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message == WM_NULL) {
      InjectMouseButton(MouseButton::kLeft, true, Pt(10, 10));    // on the disabled owner
      InjectMouseButton(MouseButton::kLeft, true, Pt(310, 310));  // on the dialog
      PostMessage(hDialog, kDismiss, 0, 0);
    }
    if (message == kDismiss) EndModalLoop(hDialog, IDOK);
    return false;
  };
  frame.messages.clear();
  EXPECT_EQ(RunModalWindow(hDialog), IDOK);
  EXPECT_TRUE(frame.Of(WM_LBUTTONDOWN).empty());
  EXPECT_EQ(dialog.Of(WM_LBUTTONDOWN).size(), 1u);
  InjectMouseButton(MouseButton::kLeft, false, Pt(310, 310));
  DrainQueue();
}

TEST_F(ModalLoopTest, TheLoopEndsWhenItsWindowIsDestroyedAndPassesAQuitOn) {
  TestWnd dialog;
  const HWND hDialog = dialog.MakeTop(Rect(0, 0, 10, 10));
  dialog.hook = [](TestWnd& w, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message == kDismiss) w.DestroyWindow();
    return false;
  };
  PostMessage(hDialog, kDismiss, 0, 0);
  EXPECT_EQ(RunModalLoop(hDialog), -1);

  TestWnd other;
  const HWND hOther = other.MakeTop(Rect(0, 0, 10, 10));
  PostQuitMessage(3);
  EXPECT_EQ(RunModalLoop(hOther), -1);
  EXPECT_FALSE(IsInModalLoop(hOther));
  MSG msg;
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));  // the quit is there for the outer loop
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(EndModalLoop(hOther, 1));  // no loop runs
}

TEST_F(ModalLoopTest, NestedLoopsEndInnermostFirst) {
  TestWnd outer;
  TestWnd inner;
  const HWND hOuter = outer.MakeTop(Rect(0, 0, 10, 10));
  const HWND hInner = inner.MakeTop(Rect(0, 0, 10, 10), WS_POPUP, hOuter);
  std::vector<int> results;
  outer.hook = [&](TestWnd&, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message == kRequest) {
      PostMessage(hInner, kDismiss, 0, 0);
      results.push_back(RunModalWindow(hInner));
      EXPECT_TRUE(IsInModalLoop(hOuter));
      EndModalLoop(hOuter, 2);
    }
    return false;
  };
  inner.hook = [&](TestWnd&, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message == kDismiss) EndModalLoop(hInner, 1);
    return false;
  };
  PostMessage(hOuter, kRequest, 0, 0);
  results.push_back(RunModalLoop(hOuter));
  EXPECT_EQ(results, (std::vector<int>{1, 2}));
}

TEST_F(ModalLoopTest, AMessageBoxIsModalOverItsOwner) {
  CHeadlessMessageBoxes& boxes = GetHeadlessMessageBoxes();
  boxes.Reset();
  TestWnd frame;
  TestWnd child;
  const HWND hFrame = frame.MakeTop(Rect(0, 0, 10, 10));
  const HWND hChild = child.MakeChild(hFrame, Rect(0, 0, 5, 5));
  EXPECT_EQ(ShowMessageBox("text", "", MB_OK, hChild), IDOK);
  ASSERT_EQ(boxes.GetRecords().size(), 1u);
  EXPECT_TRUE(boxes.GetRecords()[0].ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(hFrame));
  // An owner that is disabled already stays disabled afterwards.
  EnableWindow(hFrame, FALSE);
  ShowMessageBox("text", "", MB_OK, hFrame);
  EXPECT_FALSE(IsWindowEnabled(hFrame));
  boxes.Reset();
}

namespace {

// Shows each box as a window whose loop runs; from inside that loop a
// second dialog is opened (as a script on a timer would), which the screen
// cannot make either.
class BoxesThatOpenADialog final : public IMessageBoxBackend {
public:
  int Show(const MessageBoxRequest& request) override {
    texts.push_back(Utf8FromGbk(request.text));
    TestWnd box;
    TestWnd second;
    const HWND hBox = box.MakeTop(Rect(0, 0, 100, 50), WS_POPUP, request.owner);
    const HWND hSecond = second.MakeTop(Rect(0, 0, 100, 50), WS_POPUP, hBox);
    SetWindowText(hSecond, GbkFromUtf8("报警浏览"));
    box.hook = [&](TestWnd&, UINT message, WPARAM, LPARAM, LRESULT*) {
      if (message != kRequest) return false;
      secondResult = RunModalWindow(hSecond);
      EndModalLoop(hBox, IDOK);
      return true;
    };
    PostMessage(hBox, kRequest, 0, 0);
    return RunModalLoop(hBox);
  }
  std::vector<std::string> texts;
  int secondResult = 0;
};

}  // namespace

// While one window that could not be made is being told in a box, a second
// one is not told in a box of its own, but it is said on standard error.
TEST_F(ModalLoopTest, AWindowThatFailsWhileAnotherFailureIsToldIsSaidOnStandardError) {
  testsupport::WindowlessScreen screen;
  BoxesThatOpenADialog boxes;
  SetMessageBoxBackend(&boxes);
  TestWnd frame;
  TestWnd dialog;
  const HWND hFrame = frame.MakeTop(Rect(0, 0, 200, 200));
  const HWND hDialog = dialog.MakeTop(Rect(0, 0, 100, 50), WS_POPUP, hFrame);
  SetWindowText(hDialog, GbkFromUtf8("配方编辑"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunModalWindow(hDialog), -1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"窗口打开失败!\n配方编辑: Out of memory"});
  EXPECT_EQ(boxes.secondResult, -1);
  EXPECT_EQ(said, "vexo_runtime: 窗口打开失败! 报警浏览: Out of memory\n");
  EXPECT_TRUE(IsWindowEnabled(hFrame));
  // Once the box is answered, the next failure is told in a box again.
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunModalWindow(hDialog), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(boxes.texts.size(), 2u);
  SetMessageBoxBackend(nullptr);
}
