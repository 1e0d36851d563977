// The window, device, program and user-interface functions of strategies:
// their requests to the main window and to device threads, and their waits.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "common/MainWindowMessages.h"
#include "os/Encoding.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "rtdb/ChannelLink.h"
#include "script/StgyFuncDev.h"
#include "script/StgyFuncFlow.h"
#include "script/StgyFuncWnd.h"
#include "script/StrategyConn.h"
#include "script/StgyMainThreadCall.h"
#include "script/StgyTestSupport.h"

namespace {

// One recorded window or thread message. Equality lets whole sequences be compared in order, and
// the stream operator makes a mismatch readable in the test output.
struct Msg {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Msg& o) const { return message == o.message && wParam == o.wParam && lParam == o.lParam; }
};

// Switches back to decimal at the end, because the stream keeps its number base and later output
// would otherwise appear in hex.
std::ostream& operator<<(std::ostream& os, const Msg& m) {
  return os << std::hex << "{0x" << m.message << ", " << m.wParam << ", " << m.lParam << "}" << std::dec;
}

// The main window's request target: records what reaches it.
class RecordingTarget final : public CMessageTarget {
public:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Needed because recording and Take can happen on different threads: one test takes the
    // messages from its strategy thread.
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back({message, wParam, lParam});
    return 0;
  }
  std::vector<Msg> Take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Msg> out;
    // The swap empties the record, so each call returns just what arrived since the previous one.
    out.swap(messages);
    return out;
  }
  std::mutex lock;
  std::vector<Msg> messages;
};

// Registers a recording window as the main window for the length of a test. Sent requests are
// recorded while the function executes, but posted ones wait in the queue until the test pumps
// messages. Comparing Take with Delivered therefore tells the two kinds apart.
class StgyMainWindowTest : public StrategyTest {
protected:
  StgyMainWindowTest() {
    target.Create();
    SetMainWindowTarget(target.GetSafeHwnd());
  }
  ~StgyMainWindowTest() override {
    // Unregisters the handle before the window goes, so that it never names a destroyed window.
    SetMainWindowTarget(nullptr);
    target.Destroy();
  }
  // What reached the target so far, the posted requests after the sent ones.
  std::vector<Msg> Delivered() {
    PumpMessages(100);
    return target.Take();
  }
  // The position in the three lists selects the action: 0 opens, 1 closes, 2 hides, 3 prints and 5
  // leaves. Each action has a flag that turns it on, and the leave action takes its meaning from
  // the text at position 5.
  static std::unique_ptr<CStgyFuncWnd> Window(std::vector<std::int32_t> windows, std::vector<std::int32_t> flags,
                                              std::vector<CString> texts = {}) {
    auto f = std::make_unique<CStgyFuncWnd>();
    f->m_windows = std::move(windows);
    f->m_flags = std::move(flags);
    f->m_texts = std::move(texts);
    return f;
  }

  RecordingTarget target;
};

// --- Window function -----------------------------------------------------------

TEST_F(StgyMainWindowTest, OpensAndThenClosesWindows) {
  auto f = Window({3, 4}, {1, 1});
  std::int32_t flag = 0;
  EXPECT_EQ(SCRIPT_OK, Exec(f, flag));
  EXPECT_EQ(1, flag);
  EXPECT_EQ((std::vector<Msg>{{WMU_OPEN_WINDOW, 3, 0}, {WMU_CLOSE_WINDOW, 4, 0}}), Delivered());
}

// The order of execution is not the order of positions: closing, at position 1, comes after hiding
// and printing. Leaving is posted, so it is absent from the first Take and appears only after
// pumping.
TEST_F(StgyMainWindowTest, ActionsRunInTheirOrderAndLeavingIsPosted) {
  auto f = Window({1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1},
                          {"", "", "", "", "", GbkFromUtf8("退出运行环境")});
  std::int32_t flag = 0;
  EXPECT_EQ(SCRIPT_OK, Exec(f, flag));
  // The sent requests were handled during the execution, in this order.
  EXPECT_EQ((std::vector<Msg>{{WMU_OPEN_WINDOW, 1, 0}, {WMU_HIDE_WINDOW, 3, 0}, {WMU_PRINT_WINDOW, 4, 0},
                              {WMU_CLOSE_WINDOW, 2, 0}}),
            target.Take());
  EXPECT_EQ((std::vector<Msg>{{WM_CLOSE, 0, 0}}), Delivered());
}

TEST_F(StgyMainWindowTest, LeaveTextsAndMissingEntries) {
  // The leave text has to match as a whole. The short text that is merely the beginning of a valid
  // one sends nothing, and neither does an empty text.
  struct Case {
    const char* utf8;
    std::vector<Msg> expected;
  } cases[] = {
      {"退出操作系统", {{WMU_SYSTEM_EXIT, 1, 0}}},
      {"重新启动操作系统", {{WMU_SYSTEM_EXIT, 1, 0}}},
      {"退出", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    auto f = Window({}, {0, 0, 0, 0, 0, 1}, {"", "", "", "", "", GbkFromUtf8(c.utf8)});
    std::int32_t flag = 0;
    EXPECT_EQ(SCRIPT_OK, Exec(f, flag));
    EXPECT_EQ(c.expected, Delivered());
  }
  // The leave flag off, a negative window, and a missing window number (0).
  auto off = Window({}, {0, 0, 0, 0, 0, 0}, {"", "", "", "", "", GbkFromUtf8("退出运行环境")});
  auto negative = Window({-1, -2}, {1, 1});
  // The flag is on but the window list is empty, so the number falls back to 0. Unlike a negative
  // number, 0 is sent.
  auto missing = Window({}, {1});
  std::int32_t flag = 0;
  // The function with its flag off and the one with negative windows both run before the single
  // check, which must find no message from either.
  Exec(off, flag);
  Exec(negative, flag);
  EXPECT_TRUE(Delivered().empty());
  Exec(missing, flag);
  EXPECT_EQ((std::vector<Msg>{{WMU_OPEN_WINDOW, 0, 0}}), Delivered());
}

TEST_F(StgyMainWindowTest, AStrategyThreadWaitsForItsSentRequests) {
  auto f = Window({7, 8}, {1, 1});
  // Starts unsignalled and needs a manual reset, so the signal lasts even if the worker finishes
  // before the wait begins.
  CEvent done(FALSE, TRUE);
  std::vector<Msg> seenWhenDone;
  std::thread worker([&] {
    // The strategy thread makes a run of its own over the shared context.
    CStrategyRun run(context);
    std::int32_t flag = 1;
    f->Execute(run, flag);
    // Both requests were handled before the execution returned.
    seenWhenDone = target.Take();
    done.SetEvent();
  });
  // Waits while pumping, because a message sent from another thread is handled only when the
  // window's own thread looks for messages. A plain join here would leave both threads waiting for
  // each other.
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitWithPump(done, 10000));
  worker.join();
  EXPECT_EQ((std::vector<Msg>{{WMU_OPEN_WINDOW, 7, 0}, {WMU_CLOSE_WINDOW, 8, 0}}), seenWhenDone);
}

// --- Procedure, server and add-in calls on the user-interface thread -------------

class FakeScheduler final : public IStgyServerNotify {
public:
  // The -1 is there to show that the scheduler's answer is not passed on: the dispatch still
  // returns 0.
  std::int32_t NotifyServer(std::int32_t) override {
    ++calls;
    return -1;
  }
  int calls = 0;
};

// A posted request carries the object's address as a number. The dispatch looks for that object in
// the blocks, checks its class and whether it is disabled, and only then calls it. This is what
// makes a request harmless when it arrives after its object was deleted.
TEST_F(StgyMainWindowTest, ProcedurePostsItselfAndDispatchSkipsDeletedObjects) {
  auto block = std::make_unique<CStrategyBlock>();
  auto proc = std::make_unique<CStgyFuncProc>();
  auto server = std::make_unique<CStgyFuncSvr>();
  // Raw pointers are taken before the moves, since ownership passes to the rows, then to the block
  // and finally to the blocks.
  CStgyFuncProc* procPtr = proc.get();
  CStgyFuncSvr* serverPtr = server.get();
  auto row1 = std::make_unique<CStrategyRow>();
  row1->SetFunction(std::move(proc));
  auto row2 = std::make_unique<CStrategyRow>();
  row2->SetFunction(std::move(server));
  block->AddRow(std::move(row1));
  block->AddRow(std::move(row2));
  blocks.Add(std::move(block));

  std::int32_t flag = 0;
  EXPECT_EQ(SCRIPT_OK, Exec(*procPtr, flag));
  EXPECT_EQ(1, flag);
  EXPECT_EQ((std::vector<Msg>{{WMU_STGY_PROC_CALL, reinterpret_cast<WPARAM>(procPtr), 0}}), Delivered());

  FakeScheduler scheduler;
  // Kept as a number so that it can still be sent after the object is gone.
  const auto serverParam = reinterpret_cast<WPARAM>(serverPtr);
  EXPECT_EQ(0, DispatchStrategyCall(WMU_STGY_SERVER_CALL, serverParam, 0, blocks, &scheduler));
  EXPECT_EQ(1, scheduler.calls);
  serverPtr->SetDisabled(true);
  DispatchStrategyCall(WMU_STGY_SERVER_CALL, serverParam, 0, blocks, &scheduler);
  EXPECT_EQ(1, scheduler.calls);
  serverPtr->SetDisabled(false);
  // The message names the procedure class: the server object is not called.
  DispatchStrategyCall(WMU_STGY_PROC_CALL, serverParam, 0, blocks, &scheduler);
  EXPECT_EQ(1, scheduler.calls);
  EXPECT_EQ(0, DispatchStrategyCall(WMU_STGY_PROC_CALL, reinterpret_cast<WPARAM>(procPtr), 0, blocks, &scheduler));

  // After a run stop deleted the blocks, a request still queued is dropped
  // without touching its object.
  blocks.RemoveAll();
  EXPECT_EQ(0, DispatchStrategyCall(WMU_STGY_SERVER_CALL, serverParam, 0, blocks, &scheduler));
  EXPECT_EQ(1, scheduler.calls);
  // A parameter of 0 matches no object, so the request is dropped in the same way.
  EXPECT_EQ(0, DispatchStrategyCall(WMU_STGY_ADDIN_CALL, 0, 0, blocks, &scheduler));
}

TEST_F(StrategyTest, FunctionsWithoutDataAndTheirFlags) {
  struct Case {
    std::unique_ptr<CStrategyFunc> function;
    std::int32_t before;
    std::int32_t after;
  };
  // Filled by push_back because the cases hold unique_ptr members and cannot be copied out of an
  // initializer list.
  std::vector<Case> cases;
  cases.push_back({std::make_unique<CStrategyFuncSpc>(), 0, 1});
  cases.push_back({std::make_unique<CStgyFuncSnd>(), 0, 1});
  cases.push_back({std::make_unique<CStgyFuncSvr>(), 0, 1});
  // The one function here that clears the flag, which ends the block's run at this row.
  cases.push_back({std::make_unique<CStgyFuncExit>(), 1, 0});
  cases.push_back({std::make_unique<CStgyFuncAddin>(), 1, 1});
  cases.push_back({std::make_unique<CStgyFuncAddin>(), 5, 5});  // left as the conditions left it
  for (Case& c : cases) {
    CStrategyRun run(context);
    // Calls Execute directly, as the Exec helper would overwrite the starting flag with 1 and hide
    // the difference between setting it and leaving it.
    std::int32_t flag = c.before;
    EXPECT_EQ(SCRIPT_OK, c.function->Execute(run, flag));
    EXPECT_EQ(c.after, flag);
  }
}

// --- Program function ------------------------------------------------------------

TEST_F(StrategyTest, ProgramRunsAsAStatementBlockAndAnswersTheEngine) {
  const std::int32_t x = data.AddFloat(0.0f);
  CStgyFuncProg prog;
  prog.m_program = Statements(Code().PushF(8.0f).StoreFloat(x));
  std::int32_t flag = 0;
  EXPECT_EQ(SCRIPT_OK, Exec(prog, flag));
  EXPECT_EQ(1, flag);
  EXPECT_FLOAT_EQ(8.0f, data.At(x).f);

  // Ten bytes do not form a valid program, so the error comes back before any statement runs.
  prog.m_program = CByteArray(10);
  EXPECT_EQ(SCRIPT_BAD_BLOCK, Exec(prog, flag));
  Code noEnd;
  // Built from raw bytes without the Statements helper, so the end is missing. The 9 never reaches
  // the object, which still holds 8 below: the program is rejected before its first store.
  noEnd.Word(0).PushF(9.0f).StoreFloat(x).Word(0);
  prog.m_program = noEnd.Bytes();
  EXPECT_EQ(SCRIPT_NO_END_WORD, Exec(prog, flag));
  EXPECT_FLOAT_EQ(8.0f, data.At(x).f);
  // An empty program is valid and does nothing.
  prog.m_program = CByteArray();
  EXPECT_EQ(SCRIPT_OK, Exec(prog, flag));

  // A program error ends the block.
  CStrategyBlock block;
  auto failing = std::make_unique<CStgyFuncProg>();
  failing->m_program = CByteArray(10);
  auto row = std::make_unique<CStrategyRow>();
  auto cell = std::make_unique<CStrategyCell>();
  // Gives the row a condition, so that evaluating the block gets as far as the function, whose
  // error must then come back as the block's result.
  cell->Add(std::make_unique<CStrategyConnSpc>());
  row->SetCell(std::move(cell));
  row->SetFunction(std::move(failing));
  block.AddRow(std::move(row));
  EXPECT_EQ(SCRIPT_BAD_BLOCK, RunBlock(block));
}

TEST_F(StrategyTest, OneProgramOnTwoThreadsHasTwoStacks) {
  // Nearly fills one operand stack: two runs sharing one would overflow it.
  Code many;
  // The pushed values are never popped, so a run keeps all 2,040 on its stack until it ends.
  for (int i = 0; i < 2040; ++i) many.PushI(i);
  CStgyFuncProg prog;
  prog.m_program = Statements(many);
  // Starts with a value other than SCRIPT_OK, so a thread that never executed the program fails
  // the test. Each thread writes its own element and needs no lock.
  ScriptResult results[2] = {99, 99};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    // Takes t by value, because the loop changes it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        std::int32_t flag = 0;
        CStrategyRun run(context);
        results[t] = prog.Execute(run, flag);
        // Stops at the first failure, so that a later good run cannot overwrite its code.
        if (results[t] != SCRIPT_OK) return;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(SCRIPT_OK, results[0]);
  EXPECT_EQ(SCRIPT_OK, results[1]);
}

// --- Device function -------------------------------------------------------------

// A collection thread that records its requests and reports each one done.
class FakeCollectThread final : public CWinThread {
public:
  explicit FakeCollectThread(CEvent& done, std::atomic<std::int32_t>& pending) : m_done(done), m_pending(pending) {
    // The thread object is a member of the fake device, so it must not delete itself when the
    // thread ends.
    m_bAutoDelete = FALSE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_QUIT) return FALSE;
    {
      std::lock_guard<std::mutex> guard(lock);
      requests.push_back({msg->message, msg->wParam, msg->lParam});
      if (msg->message == WMD_DEVICE_WRITE) {
        // A write request hands over a heap-allocated text. Taking it into a unique_ptr frees it
        // here, so the recorded lParam must not be followed afterwards.
        std::unique_ptr<CString> text(reinterpret_cast<CString*>(msg->lParam));
        texts.push_back(*text);
        if (m_pending > 0) --m_pending;
      }
    }
    // Set after the request is recorded and the lock released, so whoever wakes up finds the
    // request already in the list.
    m_done.SetEvent();
    return TRUE;
  }
  std::vector<Msg> Requests() {
    std::lock_guard<std::mutex> guard(lock);
    return requests;
  }
  std::mutex lock;
  std::vector<Msg> requests;
  std::vector<CString> texts;

private:
  CEvent& m_done;
  std::atomic<std::int32_t>& m_pending;
};

// Plays both the device and the directory that finds it by name. It has two running threads, its
// own and a parent's, which share one event and one pending count.
class FakeDevice final : public IStgyDevice, public IStgyDeviceDirectory {
public:
  FakeDevice() : thread(done, pending), parentThread(done, pending) {
    thread.CreateThread();
    parentThread.CreateThread();
  }
  ~FakeDevice() override {
    // Both threads end before the members go, since they use the event and the count held in sync.
    thread.EndByForce(5000);
    parentThread.EndByForce(5000);
  }
  WPARAM GetMessageParam() override { return reinterpret_cast<WPARAM>(this); }
  bool IsCollecting() override { return collecting; }
  DWORD GetThreadId() override { return thread.m_nThreadID; }
  DWORD GetPeriodThreadId() override { return periodToParent ? parentThread.m_nThreadID : thread.m_nThreadID; }
  std::shared_ptr<CRequestSync> GetRequestSync() override { return sync; }
  IStgyDevice* FindStgyDevice(const CString& name) override { return name == "Dev1" ? this : nullptr; }

  WPARAM Self() { return GetMessageParam(); }

  // Must come before done, pending and the threads: the references point into this object, and the
  // threads are built from those references.
  const std::shared_ptr<CRequestSync> sync = std::make_shared<CRequestSync>();
  CEvent& done = sync->done;
  std::atomic<std::int32_t>& pending = sync->pendingWrites;
  CCriticalSection& lock = sync->lock;
  bool collecting = true;
  bool periodToParent = false;
  FakeCollectThread thread;
  FakeCollectThread parentThread;
};

class StgyFuncDevTest : public StgyMainWindowTest {
protected:
  StgyFuncDevTest() { context.devices = &device; }
  // Runs one device operation and also checks that the continue flag stays 1. That holds for
  // unknown devices and refused requests too, so a device function never stops the rows after it.
  ScriptResult Run(std::int32_t operation, std::int32_t argument = 0, const char* name = "Dev1",
                   const char* text = "") {
    CStgyFuncDev f;
    f.m_device = name;
    f.m_operation = operation;
    f.m_argument = argument;
    f.m_text = text;
    std::int32_t flag = 0;
    const ScriptResult r = Exec(f, flag);
    EXPECT_EQ(1, flag);
    return r;
  }

  FakeDevice device;
};

TEST_F(StgyFuncDevTest, RequestsReachTheCollectionThreadBeforeTheFunctionReturns) {
  EXPECT_EQ(SCRIPT_OK, Run(CStgyFuncDev::kEnable));
  EXPECT_EQ(SCRIPT_OK, Run(CStgyFuncDev::kDisable));
  EXPECT_EQ(SCRIPT_OK, Run(CStgyFuncDev::kCollectNow));
  EXPECT_EQ(SCRIPT_OK, Run(CStgyFuncDev::kSetPeriod, 300));
  const WPARAM d = device.Self();
  // Each one was handled (and reported done) before Execute returned.
  EXPECT_EQ((std::vector<Msg>{{STGY_WMD_ENABLE, d, 1},
                              {STGY_WMD_ENABLE, d, 0},
                              {STGY_WMD_COLLECT_NOW, d, 0},
                              {STGY_WMD_SET_PERIOD, d, 300}}),
            device.thread.Requests());
}

// A device may be collected by its parent's thread, and then a period change must go there. The
// other requests use GetThreadId.
TEST_F(StgyFuncDevTest, PeriodChangesGoToTheThreadThatCollectsTheDevice) {
  device.periodToParent = true;
  EXPECT_EQ(SCRIPT_OK, Run(CStgyFuncDev::kSetPeriod, 30));
  EXPECT_TRUE(device.thread.Requests().empty());
  EXPECT_EQ((std::vector<Msg>{{STGY_WMD_SET_PERIOD, device.Self(), 30}}), device.parentThread.Requests());
}

TEST_F(StgyFuncDevTest, WritesArePostedWhileFewerThanAHundredArePending) {
  // One below the limit, so the write is still accepted. The function raises the count to 100 and
  // the thread takes it back to 99.
  device.pending = 99;
  EXPECT_EQ(SCRIPT_OK, Run(CStgyFuncDev::kWrite, 0, "Dev1", "VEXO_WRITE(3=1)"));
  ASSERT_EQ(1u, device.thread.Requests().size());
  EXPECT_EQ(WMD_DEVICE_WRITE, device.thread.Requests()[0].message);
  EXPECT_EQ(CString("VEXO_WRITE(3=1)"), device.thread.texts.at(0));
  EXPECT_EQ(99, device.pending.load());  // one added, and taken off by the thread

  // At the limit the text is not posted, yet the result stays SCRIPT_OK. The thread still shows
  // the one earlier request.
  device.pending = 100;
  EXPECT_EQ(SCRIPT_OK, Run(CStgyFuncDev::kWrite, 0, "Dev1", "VEXO_WRITE(3=2)"));
  EXPECT_EQ(1u, device.thread.Requests().size());
  EXPECT_EQ(100, device.pending.load());
}

// Starting is posted to the main window and not to the collection thread, so it arrives only when
// Delivered pumps.
TEST_F(StgyFuncDevTest, StartIsAskedOfTheMainWindowWithoutWaiting) {
  EXPECT_EQ(SCRIPT_OK, Run(CStgyFuncDev::kStart));
  EXPECT_TRUE(device.thread.Requests().empty());
  EXPECT_EQ((std::vector<Msg>{{WMU_EDIT_DEVICE, device.Self(), 0}}), Delivered());
}

TEST_F(StgyFuncDevTest, UnknownOrIdleDevicesAndShortPeriodsPostNothing) {
  EXPECT_EQ(SCRIPT_OK, Run(CStgyFuncDev::kEnable, 0, "Other"));
  device.collecting = false;
  EXPECT_EQ(SCRIPT_OK, Run(CStgyFuncDev::kEnable));
  // Collecting again, so that operation 9 is refused for its number and not for an idle device.
  device.collecting = true;
  EXPECT_EQ(SCRIPT_OK, Run(9));
  // A period below 30 ms posts nothing; the function still waits for the
  // done event, which nobody sets, up to its 1,000 ms.
  EXPECT_EQ(SCRIPT_OK, Run(CStgyFuncDev::kSetPeriod, 20));
  EXPECT_TRUE(device.thread.Requests().empty());
  EXPECT_TRUE(device.parentThread.Requests().empty());
  EXPECT_TRUE(Delivered().empty());
  // A context without a device directory is allowed: the function does nothing and reports
  // success.
  context.devices = nullptr;
  EXPECT_EQ(SCRIPT_OK, Run(CStgyFuncDev::kEnable));
}

}  // namespace
