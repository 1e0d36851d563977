/*
 * Drives one end of the history synchronisation step by step, without a real link, window or
 * database. The fixture loads a device from hand-built bytes, replaces its posting and sleeping,
 * and plays both partners: Receive feeds in the peer's messages, and AnswerQuery fills a posted
 * query as the main frame would. The usual path is the question "CQ", the answer "CR", then for a
 * table a query, a "TQ" block and its "TR" confirmation, with "END" after the last table. Start
 * must run before Step or Receive, as it sets the pointers they use.
 */
#include "devices/HisSyncProtocol.h"

#include <gtest/gtest.h>

#include <deque>

#include "common/MainWindowMessages.h"
#include "devices/CommProtocol.h"
#include "support/ProtocolTestKit.h"
#include "os/Encoding.h"
#include "os/Variant.h"
#include "rtdb/CenterData.h"
#include "support/DataCentreBuilder.h"

namespace {

const double kDay = COleDateTime(2024, 3, 1, 0, 0, 0).operator DATE();
// A DATE counts in days, so one second is 1/86400.
const double kSecond = 1.0 / 86400.0;

// One stored row as the query delivers it for a group table: time,
// milliseconds, then the members (float, integer, text).
struct Row {
  double time;
  std::int32_t ms;
  float f;
  std::int32_t i;
  std::string s;
};

// Tables: "G1" (f1, i1, s1), "X" (no group), "G2" (i1).
class HisSyncProtocolTest : public ::testing::Test {
protected:
  CCenterData centre;
  std::int32_t f1 = -1, i1 = -1, s1 = -1, g1 = -1, g2 = -1, status = -1;
  TestHisSync spec;
  std::unique_ptr<CFakeLinkParent> link;
  CDevCommProtocol* device = nullptr;
  CDevHisSyncProtocol* sync = nullptr;
  // Queued requests, oldest first. The poster receives a raw pointer and takes ownership here, so
  // a request outlives a restart or stop of the device that posted it.
  std::deque<std::unique_ptr<HisSyncRequest>> posted;
  std::vector<std::uint32_t> sleeps;

  // A test may still change spec after this, because its bytes are only taken in Start.
  void SetUp() override {
    DataCentreBuilder b;
    f1 = b.AddFloat("f1", 1.0f);
    i1 = b.AddInteger("i1", 2);
    s1 = b.AddString("s1", "x");
    status = b.AddString("hs", "");
    g1 = b.AddGroup("G1", {f1, i1, s1});
    g2 = b.AddGroup("G2", {i1});
    b.Build(centre);
    SetCenterData(&centre);
    spec.statusId = status;
    spec.tables = {{"G1", g1}, {"X", -1}, {"G2", g2}};
  }
  void TearDown() override {
    // The devices go first, while the centre is still registered; the centre is withdrawn last.
    link.reset();
    posted.clear();
    SetCenterData(nullptr);
  }
  void Start() {
    link = LoadFakeLink({ProtocolDeviceBytes("dev", CDevCommProtocol::kHisSync, spec.Bytes())});
    ASSERT_NE(nullptr, link);
    device = dynamic_cast<CDevCommProtocol*>(link->GetChild(0));
    ASSERT_NE(nullptr, device);
    sync = device->GetHisSync();
    ASSERT_NE(nullptr, sync);
    // The request travels as a number in wParam, and lParam has to carry the record of that same
    // request. Posting and sleeping are both replaced before the attach below, so no step of a
    // test reaches a window or really waits.
    sync->SetPoster([this](UINT message, WPARAM wParam, LPARAM lParam) {
      EXPECT_EQ(WMU_HISTORY_QUERY, message);
      auto* request = reinterpret_cast<HisSyncRequest*>(wParam);
      EXPECT_EQ(reinterpret_cast<LPARAM>(request->record), lParam);
      posted.emplace_back(request);
      return true;
    });
    sync->SetSleeper([this](std::uint32_t ms) { sleeps.push_back(ms); });
    // No collection thread is given: the tests call Collect themselves, so the protocol advances
    // by exactly the steps they ask for.
    link->AttachThread(nullptr);
  }
  CFakeLinkDispatch& Dispatch() { return link->dispatch; }
  void Step() { device->Collect(CDevCommProtocol::kSendMode); }
  void Receive(const CTestBytes& message) {
    Dispatch().toRead.push_back(message.Array());
    device->Collect(CDevCommProtocol::kReceiveMode);
  }
  CString Status() {
    CString v;
    centre.GetStringValue(status, v);
    return v;
  }
  // "CR" for the covered tables, each with its range.
  static CTestBytes Created(const std::vector<std::pair<double, double>>& ranges, std::int32_t count = -1) {
    CTestBytes b;
    // The announced count normally equals the number of ranges; passing another one builds a
    // message that contradicts itself. All first times precede all second times, each followed by
    // a zero double and two zero integers.
    b.Str("CR").I32(count < 0 ? static_cast<std::int32_t>(ranges.size()) : count).I32(0).I32(0);
    for (const auto& r : ranges) F64(F64(b, r.first), 0.0).I32(0).I32(0);
    for (const auto& r : ranges) F64(F64(b, r.second), 0.0).I32(0).I32(0);
    return b;
  }
  // Two fits the default tables, where G1 and G2 are covered and X is not. The written list is
  // emptied at the end, so a test counts its own blocks from zero.
  void ToBlocks(int tables = 2) {
    Start();
    Step();  // "CQ"
    Receive(Created(std::vector<std::pair<double, double>>(static_cast<size_t>(tables), {kDay, kDay + 10})));
    ASSERT_EQ(1, sync->GetPhase());
    Dispatch().written.clear();
  }
  // Plays the main frame: the oldest queued query answers with the rows.
  void AnswerQuery(const std::vector<Row>& rows, bool groupTable = true) {
    ASSERT_FALSE(posted.empty());
    // The request is held here until the function ends, so its query and record live through the
    // callback.
    std::unique_ptr<HisSyncRequest> request = std::move(posted.front());
    posted.pop_front();
    HisSyncQueryRecord& record = *request->record;
    ASSERT_NE(nullptr, record.result);
    CQueryResult& result = *record.result;
    for (const Row& r : rows) {
      result[0].AddTail(COleVariant::FromDate(r.time));
      result[1].AddTail(COleVariant(r.ms));
      // Five columns are the time, the milliseconds and the three members of G1; a result of
      // another width gets the first two only.
      if (groupTable && result.GetSize() == 5) {
        result[2].AddTail(COleVariant(r.f));
        result[3].AddTail(COleVariant(r.i));
        result[4].AddTail(COleVariant(CString(r.s.c_str())));
      }
    }
    request->query->OnQueryDone(record);
  }
  static std::vector<Row> Rows(int n, double start = kDay) {
    std::vector<Row> rows;
    // Row k lies k seconds after the start: row 3 has 30 milliseconds, 1.5, 3 and "r3".
    for (int k = 0; k < n; ++k) rows.push_back({start + k * kSecond, 10 * k, 0.5f * k, k, "r" + std::to_string(k)});
    return rows;
  }
  static CTestBytes Confirm(std::int32_t table, std::int32_t total) {
    return CTestBytes().Str("TR").I32(table).I32(total);
  }
};

TEST_F(HisSyncProtocolTest, LoadsGroupAndAlarmFormsAndStoresThemBack) {
  Start();
  EXPECT_EQ(CString("HisA"), device->GetName());
  EXPECT_EQ(CString("HisPeer"), device->GetPeerDeviceName());
  EXPECT_FALSE(sync->IsAlarmMode());
  ASSERT_EQ(3u, sync->GetTables().size());
  CByteStream out(1);
  sync->StoreStream(out);
  out.Finish();
  EXPECT_EQ(spec.Bytes().vec(), out.GetDataOrNull()->vec());
  // The fixture is renewed by hand for a second device in the same test. SetUp fills the tables
  // again, so they can only be cleared after it.
  TearDown();
  SetUp();
  spec.alarmMode = true;
  spec.tables.clear();
  Start();
  EXPECT_TRUE(sync->IsAlarmMode());
  EXPECT_TRUE(sync->GetTables().empty());
  EXPECT_TRUE(device->IsRunning());  // alarm mode always has its one table
  CByteStream again(1);
  sync->StoreStream(again);
  again.Finish();
  CTestBytes want = spec.Bytes();
  EXPECT_EQ(want.vec(), again.GetDataOrNull()->vec());
}

TEST_F(HisSyncProtocolTest, NoActiveTableFailsTheStart) {
  // A table with group -1 cannot be covered. The device still loads, but it does not run and its
  // protocol stays uninitialised.
  spec.tables = {{"A", -1}, {"B", -1}};
  Start();
  EXPECT_FALSE(device->IsRunning());
  EXPECT_FALSE(sync->IsInitialised());
}

TEST_F(HisSyncProtocolTest, GroupCreateMatchesTheHandWrittenForm) {
  spec.tables = {{"G1", g1}, {"X", -1}, {"G2", g2}};
  Start();
  Step();
  ASSERT_EQ(1u, Dispatch().written.size());
  CTestBytes want;
  // A list goes out as its first and last index followed by its items: 0 and 1 before the two
  // table names, 0 and 4 before the five columns of G1. X has no group and is left out, hence the
  // count 2.
  want.Str("CQ").I32(2).I32(0).I32(1).Str("G1").Str("G2").I32(0).I32(1).Str("VEXO_Time").Str("VEXO_Time");
  want.I32(5).I32(0).I32(4).Str("VEXO_Time").Str("VEXO_TimeMS").Str("f1").Str("i1").Str("s1");
  // The column types follow the order of the names, with 0 for a time, 1 for a float, 2 for an
  // integer and 3 for a text.
  want.I32(0).I32(4).I32(0).I32(2).I32(1).I32(2).I32(3);
  want.I32(3).I32(0).I32(2).Str("VEXO_Time").Str("VEXO_TimeMS").Str("i1");
  want.I32(0).I32(2).I32(0).I32(2).I32(2);
  EXPECT_EQ(want.vec(), Dispatch().written[0].vec());
  // One pause of 200 milliseconds is asked for in the whole step, though two tables are described.
  EXPECT_EQ(std::vector<std::uint32_t>{200}, sleeps);
  CString progress = GbkFromUtf8("正在发送创建数据库表G2的信息");
  EXPECT_EQ(progress, Status());
}

TEST_F(HisSyncProtocolTest, MemberWithoutNameIsSentEmptyWithItsType) {
  DataCentreBuilder b;
  f1 = b.AddFloat("f1", 1.0f);
  // Member 500 is no variable added here. Its column is still sent, with an empty name and type 2,
  // so names and types both number four and stay aligned.
  g1 = b.AddGroup("G1", {f1, 500});
  b.Build(centre);
  spec.tables = {{"G1", g1}};
  spec.statusId = -1;
  Start();
  Step();
  CTestBytes want;
  want.Str("CQ").I32(1).I32(0).I32(0).Str("G1").I32(0).I32(0).Str("VEXO_Time");
  want.I32(4).I32(0).I32(3).Str("VEXO_Time").Str("VEXO_TimeMS").Str("f1").Str("");
  want.I32(0).I32(3).I32(0).I32(2).I32(1).I32(2);
  ASSERT_EQ(1u, Dispatch().written.size());
  EXPECT_EQ(want.vec(), Dispatch().written[0].vec());
}

TEST_F(HisSyncProtocolTest, AlarmCreateMatchesTheHandWrittenForm) {
  spec.alarmMode = true;
  spec.tables.clear();
  Start();
  Step();
  CTestBytes want;
  want.Str("CQ").I32(1).I32(0).I32(0).Str("VEXO_Alarminfo").I32(0).I32(0).Str("TIMES");
  want.I32(13).I32(0).I32(12);
  for (const char* n : {"ALMNAME", "TIMES", "TIMESMS", "TIMEE", "TIMEEMS", "TIMEA", "TIMEAMS", "ID", "TYPE", "VALUE",
                        "LIMITVALUE", "STANDVALUE", "INFO"}) {
    want.Str(n);
  }
  want.I32(0).I32(12);
  // Each of the three times, type 0, is followed by its milliseconds as an integer, type 2.
  for (std::int32_t t : {3, 0, 2, 0, 2, 0, 2, 2, 2, 1, 1, 1, 3}) want.I32(t);
  ASSERT_EQ(1u, Dispatch().written.size());
  EXPECT_EQ(want.vec(), Dispatch().written[0].vec());
}

TEST_F(HisSyncProtocolTest, CreateIsRepeatedEvery101StepsUntilTheRightAnswer) {
  Start();
  // Steps 1 and 102 send the question and those between only wait, which makes two messages.
  for (int s = 0; s < 102; ++s) Step();
  EXPECT_EQ(2u, Dispatch().written.size());
  Receive(Created({{kDay, kDay + 1}}));                        // one table: the wrong count
  Receive(Created({{kDay, kDay + 1}, {kDay, kDay + 1}}, 3));  // announces three
  CTestBytes cr;
  cr.Str("cr").I32(2);
  Receive(cr);
  EXPECT_EQ(0, sync->GetPhase());
  CTestBytes cut = Created({{kDay, kDay + 1}, {kDay, kDay + 1}});
  std::vector<BYTE> bytes = cut.vec();
  // Cutting four bytes takes away the last integer. The message must then be refused as a whole
  // and counted as bad, not half applied.
  bytes.resize(bytes.size() - 4);
  Receive(CTestBytes().Raw(bytes));
  EXPECT_EQ(0, sync->GetPhase());
  EXPECT_GE(sync->GetBadMessages(), 1);
  Receive(Created({{kDay, kDay + 1}, {kDay + 2, kDay + 3}}));
  EXPECT_EQ(1, sync->GetPhase());
  EXPECT_EQ(0, sync->GetCurrentTable());
  // The second range belongs to table 2, because X at index 1 was never asked about. The first
  // time of the range becomes the position.
  EXPECT_EQ(COleDateTime(kDay + 2), sync->GetPositionTime(2));
  EXPECT_EQ(GbkFromUtf8("对方创建数据库表完毕"), Status());
}

TEST_F(HisSyncProtocolTest, BlockCarriesTheRunningTotalAndConfirmationMovesThePosition) {
  ToBlocks();
  Step();  // the query of table 0 is posted
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(CString("G1"), posted.front()->record->tableName);
  EXPECT_EQ(128, posted.front()->record->recordLimit);
  Step();  // no answer yet: nothing more
  EXPECT_EQ(1u, posted.size());
  EXPECT_TRUE(Dispatch().written.empty());
  const std::vector<Row> rows = Rows(10);
  AnswerQuery(rows);
  Step();
  ASSERT_EQ(1u, Dispatch().written.size());
  CTestBytes want;
  // After the table index comes the running total, which is the zero-based number of the last row
  // sent, then the row count: ten first rows give 9 and 10.
  want.Str("TQ").I32(0).I32(9).I32(10);
  for (const Row& r : rows) {
    F64(want, r.time).I32(r.ms).F32(r.f).I32(r.i).Str(r.s);
  }
  EXPECT_EQ(want.vec(), Dispatch().written[0].vec());
  EXPECT_FALSE(sync->IsAcknowledged());
  EXPECT_EQ(GbkFromUtf8("等待对方确认信息..."), Status());
  Receive(Confirm(0, 8));  // another total: ignored
  EXPECT_FALSE(sync->IsAcknowledged());
  Receive(Confirm(0, 9));
  EXPECT_TRUE(sync->IsAcknowledged());
  EXPECT_EQ(COleDateTime(rows.back().time), sync->GetPositionTime(0));
  // The last row has 90 milliseconds, so the position becomes 91, just past the confirmed row.
  EXPECT_EQ(rows.back().ms + 1, sync->GetPositionMilliseconds(0));
  EXPECT_EQ(9, sync->GetAcknowledgedTotal(0));
  EXPECT_EQ(50, sync->GetBudget(0));
  // The next query starts from the confirmed position.
  Step();
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(COleDateTime(rows.back().time), posted.front()->record->start);
}

TEST_F(HisSyncProtocolTest, SmallBlocksCloseTablesAndTheEndIsAnnounced) {
  ToBlocks();
  Step();
  AnswerQuery(Rows(4));
  Step();  // sent; four rows close the table
  // A block of four rows sets the budget to 0, which closes the table; five rows, as in the next
  // test, keep it open.
  EXPECT_EQ(0, sync->GetBudget(0));
  Receive(Confirm(0, 3));
  Step();  // table 0 done: on to table 1
  Step();  // table 1 has no group: on to table 2
  EXPECT_EQ(2, sync->GetCurrentTable());
  Step();
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(CString("G2"), posted.front()->record->tableName);
  AnswerQuery(Rows(0));  // nothing stored: the table is done
  Step();
  Step();  // past the last table
  Step();  // no table left: the end
  EXPECT_TRUE(sync->IsFinished());
  EXPECT_EQ(CTestBytes().Str("END").I32(-1).vec(), Dispatch().written.back().vec());
  EXPECT_EQ(GbkFromUtf8("全部数据发送完毕"), Status());
  // Once finished, the device must stay silent, so "END" goes out a single time.
  const size_t sent = Dispatch().written.size();
  Step();
  EXPECT_EQ(sent, Dispatch().written.size());
}

TEST_F(HisSyncProtocolTest, FiveRowsLeadToAnotherQueryAndTablesTakeTurnsAfterFiftyBlocks) {
  ToBlocks();
  int blocks = 0;
  for (int k = 0; k < 50; ++k) {
    Step();
    ASSERT_EQ(1u, posted.size()) << k;
    EXPECT_EQ(CString("G1"), posted.front()->record->tableName);
    // Blocks start ten seconds apart and span four, so they never overlap: the first ends at
    // second 4 and the next begins at second 10.
    AnswerQuery(Rows(5, kDay + k * 10 * kSecond));
    Step();
    ++blocks;
    // Totals run on across blocks: 4 after the first, 9 after the second, 249 after the fiftieth.
    Receive(Confirm(0, 5 * blocks - 1));
    ASSERT_TRUE(sync->IsAcknowledged());
  }
  // The budget reads 50 after the first confirmed block and 1 after the fiftieth. At 1 the next
  // step moves to another table instead of querying G1 again.
  EXPECT_EQ(1, sync->GetBudget(0));
  Step();  // the turn passes
  EXPECT_EQ(1, sync->GetCurrentTable());
  Step();
  EXPECT_EQ(2, sync->GetCurrentTable());
  Step();
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(CString("G2"), posted.front()->record->tableName);
}

TEST_F(HisSyncProtocolTest, UnconfirmedBlockIsRepeatedAndSilenceRestarts) {
  ToBlocks();
  Step();
  AnswerQuery(Rows(6));
  Step();
  ASSERT_EQ(1u, Dispatch().written.size());
  // At a wait counter of 36 the unconfirmed block is read again.
  while (sync->GetWaitCounter() < 35) Step();
  EXPECT_TRUE(posted.empty());
  Step();
  ASSERT_EQ(1u, posted.size());
  // Without a confirmation the position has not moved, so the repeat starts at the same time as
  // the first query.
  EXPECT_EQ(COleDateTime(kDay), posted.front()->record->start);
  while (sync->GetWaitCounter() < 100) Step();
  EXPECT_EQ(1, sync->GetPhase());
  EXPECT_EQ(1u, posted.size());  // no second query while one is waiting
  Step();  // past 100 steps of silence
  EXPECT_EQ(0, sync->GetPhase());
  EXPECT_EQ(0, sync->GetWaitCounter());
  // The queued query still runs on live memory, and its result is dropped.
  AnswerQuery(Rows(6));
  const size_t before = Dispatch().written.size();
  Step();  // the question is asked again
  // Had the late rows been used, this message would be a "TQ" block; comparing its leading name is
  // enough to tell the two apart.
  ASSERT_EQ(before + 1, Dispatch().written.size());
  const std::vector<BYTE>& last = Dispatch().written.back().vec();
  const std::vector<BYTE> name = CTestBytes().Str("CQ").vec();
  ASSERT_GE(last.size(), name.size());
  EXPECT_EQ(name, std::vector<BYTE>(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(name.size())));
}

TEST_F(HisSyncProtocolTest, RestartOnlyWhenFinishedOrDisabled) {
  spec.tables = {{"G2", g2}};
  ToBlocks(1);
  // Neither the peer's request nor the channel command may break into a running synchronisation,
  // so the phase stays at 1 for both.
  Receive(CTestBytes().Str("sq"));  // still synchronising: not taken
  EXPECT_EQ(1, sync->GetPhase());
  device->WriteChannel(std::make_unique<CString>("RESET"));
  EXPECT_EQ(1, sync->GetPhase());
  Step();
  AnswerQuery(Rows(0));
  Step();
  Step();
  Step();
  ASSERT_TRUE(sync->IsFinished());
  // The same message that was ignored above now restarts the finished protocol, in lower case too.
  Receive(CTestBytes().Str("sq"));
  EXPECT_FALSE(sync->IsFinished());
  EXPECT_EQ(0, sync->GetPhase());
  device->SetEnabled(0);
  // This answer is well formed and fits the one covered table, so being disabled is the only
  // reason for the phase to stay at 0.
  Receive(Created({{kDay, kDay + 1}}));  // disabled: only "SQ" is heard
  EXPECT_EQ(0, sync->GetPhase());
  device->WriteChannel(std::make_unique<CString>("reset"));
  EXPECT_EQ(0, sync->GetPhase());
  Receive(CTestBytes().Str("SQ"));
  // The peer's request also switches the device on again.
  EXPECT_EQ(1, device->GetEnabled());
}

TEST_F(HisSyncProtocolTest, PingWritesOneTextMessage) {
  Start();
  // The command is given in lower case and the message goes out in capitals, at once and without a
  // step.
  device->WriteChannel(std::make_unique<CString>("vexo_debug_ping"));
  ASSERT_EQ(1u, Dispatch().written.size());
  EXPECT_EQ(CTestBytes().Str("VEXO_DEBUG_PING").vec(), Dispatch().written[0].vec());
}

TEST_F(HisSyncProtocolTest, StopWithAQueryQueuedLeavesTheQueryAlive) {
  ToBlocks();
  Step();
  ASSERT_EQ(1u, posted.size());
  link->StopRun();
  // The device no longer has its protocol object, so the answer below has to work with what the
  // request itself keeps alive.
  EXPECT_EQ(nullptr, device->GetHisSync());
  // The main frame gets to the request only now.
  AnswerQuery(Rows(3));
  EXPECT_TRUE(posted.empty());
}

TEST_F(HisSyncProtocolTest, AlarmBlocksSendAZeroAndTheColumnsAfterTheTime) {
  spec.alarmMode = true;
  spec.tables.clear();
  Start();
  Step();
  Receive(Created({{kDay, kDay + 1}}, 1));
  ASSERT_EQ(1, sync->GetPhase());
  Step();
  ASSERT_EQ(1u, posted.size());
  // The query reads VEXO_ALARM, although the question to the peer named the table VEXO_Alarminfo.
  EXPECT_EQ(CString("VEXO_ALARM"), posted.front()->record->tableName);
  // Two leading fields, time and milliseconds, come before the thirteen columns named in the
  // question.
  ASSERT_EQ(15, posted.front()->record->fields->GetSize());
  // The record is filled by hand, as AnswerQuery writes no alarm columns.
  std::unique_ptr<HisSyncRequest> request = std::move(posted.front());
  posted.pop_front();
  CQueryResult& result = *request->record->result;
  result[0].AddTail(COleVariant::FromDate(kDay));
  result[1].AddTail(COleVariant(std::int32_t{7}));
  result[2].AddTail(COleVariant(CString("alm")));
  result[3].AddTail(COleVariant::FromDate(kDay + kSecond));
  // With two fields in front, field 11 falls on VALUE. The fields left empty here add nothing to
  // the message.
  result[11].AddTail(COleVariant(2.5));
  request->query->OnQueryDone(*request->record);
  Step();
  CTestBytes want;
  // One row gives total 0 and count 1. A plain zero follows, and neither the leading time nor its
  // 7 milliseconds is sent.
  want.Str("TQ").I32(0).I32(0).I32(1).I32(0).Str("alm");
  // The value is stored as a double but sent as a four-byte float.
  F64(want, kDay + kSecond).F32(2.5f);
  ASSERT_FALSE(Dispatch().written.empty());
  EXPECT_EQ(want.vec(), Dispatch().written.back().vec());
}

}  // namespace
