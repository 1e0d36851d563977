/*
 * Checks who answers a message box and on which thread. Without an installed backend a headless
 * one records each box and replies with the next queued answer, or with the style's default button
 * once the queue is empty. The test thread takes the UI role, and a box asked for by a worker is
 * handed over to it, so the worker blocks until the UI thread pumps. Backend, records and UI role
 * outlast a single test, which is why the fixture resets them on both sides.
 */
#include "os/MessageBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "os/MessageTestSupport.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "os/Thread.h"

using testsupport::DrainQueue;

namespace {

class BodyThread : public CWinThread {
public:
  // The workers are locals of their tests, so the object must not delete itself when its thread
  // ends.
  explicit BodyThread(std::function<void()> body) : m_body(std::move(body)) { m_bAutoDelete = FALSE; }
  // Returning FALSE ends the thread after the body instead of entering a message loop.
  BOOL InitInstance() override {
    m_body();
    return FALSE;
  }

private:
  std::function<void()> m_body;
};

class MessageBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitUiThread();
    DrainQueue();
    SetMessageBoxBackend(nullptr);
    GetHeadlessMessageBoxes().Reset();
  }
  void TearDown() override {
    SetMessageBoxBackend(nullptr);
    GetHeadlessMessageBoxes().Reset();
    // A test may have given the UI role to another thread, so it is taken back here.
    InitUiThread();
  }
};

}  // namespace

TEST_F(MessageBoxTest, HeadlessBoxIsRecordedAndAnsweredWithTheDefault) {
  EXPECT_EQ(ShowMessageBox("disk failed", "Runtime", MB_OK | MB_ICONSTOP), IDOK);
  const auto records = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, CString("disk failed"));
  EXPECT_EQ(records[0].caption, CString("Runtime"));
  EXPECT_EQ(records[0].style, MB_OK | MB_ICONSTOP);
  EXPECT_EQ(records[0].requestingThreadId, GetCurrentThreadId());
  EXPECT_EQ(records[0].shownOnThreadId, GetCurrentThreadId());
  EXPECT_EQ(records[0].answer, IDOK);
}

TEST_F(MessageBoxTest, ScriptedAnswersAreUsedInOrderThenTheStyleDefault) {
  CHeadlessMessageBoxes& boxes = GetHeadlessMessageBoxes();
  boxes.QueueAnswer(IDNO);
  boxes.QueueAnswer(IDYES);
  EXPECT_EQ(ShowMessageBox("a", "t", MB_YESNO), IDNO);
  EXPECT_EQ(ShowMessageBox("b", "t", MB_YESNO), IDYES);
  // The queue is empty by now. The second button of Yes/No is No, which tells the style's default
  // apart from simply answering with the first button.
  EXPECT_EQ(ShowMessageBox("c", "t", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(boxes.GetRecords().size(), 3u);
}

TEST_F(MessageBoxTest, DefaultButtonOfEachStyle) {
  struct Row {
    UINT style;
    int expected;
  };
  // The default number counts buttons from the left: the third of Abort/Retry/Ignore is Ignore. A
  // number past the last button falls back to the first, as the fourth of Yes/No/Cancel gives Yes.
  // Icon bits must not change the result.
  const Row rows[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_DEFBUTTON2, IDOK},  // no second button: the first
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONQUESTION, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON4, IDYES},
      {MB_YESNO, IDYES},
      {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
  };
  for (const Row& row : rows) EXPECT_EQ(GetDefaultButton(row.style), row.expected) << row.style;
}

// While the dialogs in front are being ended, a box is not shown: it takes
// the answer they are given (No, else Cancel, else its default); afterwards
// boxes are shown again.
TEST_F(MessageBoxTest, WhileTheDialogsAreEndedABoxIsAnsweredAtOnceAsTheyAre) {
  struct Row {
    UINT style;
    int expected;
  };
  // The default counts only where there is neither No nor Cancel: Yes/No/Cancel with Cancel as
  // default still gives No, while Abort/Retry/Ignore gives its second button, Retry.
  const Row rows[] = {
      {MB_YESNO | MB_ICONQUESTION, IDNO},   {MB_YESNOCANCEL | MB_DEFBUTTON3, IDNO}, {MB_OKCANCEL, IDCANCEL},
      {MB_RETRYCANCEL, IDCANCEL},           {MB_OK | MB_ICONEXCLAMATION, IDOK},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
  };
  {
    // Two scopes are open at once; the box after the block checks that closing both brings boxes
    // back.
    const CEndingDialogsScope outer;
    const CEndingDialogsScope inner;
    for (const Row& row : rows) EXPECT_EQ(ShowMessageBox("q", "t", row.style), row.expected) << row.style;
  }
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty()) << "a box was shown";
  GetHeadlessMessageBoxes().QueueAnswer(IDYES);
  EXPECT_EQ(ShowMessageBox("q", "t", MB_YESNO), IDYES);
  EXPECT_EQ(GetHeadlessMessageBoxes().GetRecords().size(), 1u);
}

TEST_F(MessageBoxTest, WorkerBoxIsShownOnTheUiThreadWhileTheWorkerWaits) {
  GetHeadlessMessageBoxes().QueueAnswer(IDCANCEL);
  CEvent done(FALSE, TRUE);
  std::atomic<int> answer{0};
  std::atomic<DWORD> workerId{0};
  BodyThread worker([&] {
    workerId = GetCurrentThreadId();
    answer = ShowMessageBox("stop?", "Runtime", MB_OKCANCEL);
    done.SetEvent();
  });
  ASSERT_TRUE(worker.CreateThread());
  // The worker stays blocked until the UI thread serves the request.
  ASSERT_EQ(done.Wait(10), WAIT_TIMEOUT);
  // The plain wait above does not pump, so the request cannot have been served yet.
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
  // Pumping here shows the box on this thread, which frees the worker to set the event.
  ASSERT_EQ(WaitWithPump(done, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(answer.load(), IDCANCEL);
  const auto records = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].requestingThreadId, workerId.load());
  EXPECT_EQ(records[0].shownOnThreadId, GetCurrentThreadId());
  EXPECT_EQ(worker.WaitForEnd(5000), WAIT_OBJECT_0);
}

TEST_F(MessageBoxTest, InstalledBackendShowsTheBoxes) {
  class Backend : public IMessageBoxBackend {
  public:
    int Show(const MessageBoxRequest& request) override {
      last = request;
      shownOn = GetCurrentThreadId();
      return IDRETRY;
    }
    // A copy, so the request can be examined after Show has returned.
    MessageBoxRequest last;
    DWORD shownOn = 0;
  } backend;
  SetMessageBoxBackend(&backend);
  testsupport::RecordingTarget owner;
  const HWND hwnd = owner.Create();
  EXPECT_EQ(ShowMessageBox("retry?", "Port", MB_RETRYCANCEL, hwnd), IDRETRY);
  EXPECT_EQ(backend.last.text, CString("retry?"));
  EXPECT_EQ(backend.last.caption, CString("Port"));
  EXPECT_EQ(backend.last.owner, hwnd);
  EXPECT_EQ(backend.shownOn, GetCurrentThreadId());
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
  // The backend is a local and TearDown runs only after it is gone, so it is uninstalled here.
  SetMessageBoxBackend(nullptr);
  EXPECT_EQ(ShowMessageBox("x", "y", MB_OK), IDOK);
  EXPECT_EQ(GetHeadlessMessageBoxes().GetRecords().size(), 1u);
}

TEST_F(MessageBoxTest, NoBoxWhenTheUiThreadHasEnded) {
  // The UI role goes to a thread that is joined at once, so the worker's request has no living
  // thread to show it.
  std::thread ui([] { InitUiThread(); });
  ui.join();
  std::atomic<int> answer{-1};
  BodyThread worker([&] { answer = ShowMessageBox("lost", "t", MB_OK); });
  ASSERT_TRUE(worker.CreateThread());
  ASSERT_EQ(worker.WaitForEnd(5000), WAIT_OBJECT_0);
  // Zero is no button's id, and the start value of -1 shows that the call did return.
  EXPECT_EQ(answer.load(), 0);
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
}
