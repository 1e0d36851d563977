// The main frame's request WM_APP + 77 sent from a worker thread: the history
// table reloads its storage blocks on the frame's thread, then the worker is
// released.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FrmMainTestSupport.h"
#include "common/MainWindowMessages.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "storage/HisQueryFakes.h"
#include "tables/HisGridTestSupport.h"

namespace frm_test {
namespace {

// Notes the thread of every query.
class ThreadNotingSource : public hisq::FakeTableSource {
public:
  int QueryTable(const CString& name, const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                 const HisQueryConditionList& conditions, CQueryResult& result, QuerySettings& settings) override {
    // Noted before the query is passed on to the fake table, so the thread is recorded whatever
    // the query returns.
    queryThread = GetCurrentThreadId();
    ++queries;
    return FakeTableSource::QueryTable(name, fields, start, end, conditions, result, settings);
  }
  std::atomic<DWORD> queryThread{0};
  std::atomic<int> queries{0};
};

class FrmMainHistoryReloadTest : public FrameFixture {};

TEST_F(FrmMainHistoryReloadTest, AWorkersRequestReloadsOnTheFrameThreadAndSetsTheEvent) {
  CreateFrame();
  ThreadNotingSource tables;
  hisq::FakeDataSource source;
  source.Add("G1", -1);
  tables.AddTable("G1", {});
  CHisGrid grid;
  // One cell with one storage block, fed from the table G1 registered above; this is why a single
  // query is expected below.
  ASSERT_TRUE(histest::LoadHisTable(grid, histest::RegularTable(1, 1, 20, 40, 0, 0, [](int, int, hisrec::Cell& cell) {
    cell.mode = 4, cell.blockId = 1, cell.source = "G1", cell.statistics = {0}, cell.fields = {"VEXO_Time"};
  })));
  grid.SetHistoryServices(HisQueryServices{&tables, &source});
  const HWND frame = m_frame->GetSafeHwnd();
  CEvent done;
  std::atomic<LRESULT> answer{-1};
  std::thread worker([&] {
    // SendMessage to a window of another thread blocks until that thread has handled the message.
    // The event and the grid are locals of the test and stay valid because the worker is joined
    // before they go.
    answer = ::SendMessage(frame, WMU_RELOAD_HISTORY_TABLES, reinterpret_cast<WPARAM>(&done),
                           reinterpret_cast<LPARAM>(&grid));
  });
  // The messages must be pumped while waiting: joining the worker first would deadlock, as its
  // request can only be handled on this thread.
  EXPECT_EQ(WaitWithPump(done, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  worker.join();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_EQ(tables.queries.load(), 1);
  // The test's thread created the frame, so its id is the one expected.
  EXPECT_EQ(tables.queryThread.load(), GetCurrentThreadId());
}

}  // namespace
}  // namespace frm_test
