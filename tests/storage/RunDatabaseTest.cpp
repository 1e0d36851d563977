// The run database: the save record against hand-written bytes, the
// object-to-table map and table flags, the 1024 request slots queued from
// any thread and processed in the UI thread's handler, history deletion by
// hours, the first-record read, and the device history query.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "common/MainWindowMessages.h"
#include "os/Clock.h"
#include "os/Messages.h"
#include "os/OleDateTime.h"
#include "storage/HistorySync.h"
#include "storage/MassTable.h"
#include "storage/MassTestHelpers.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseHost.h"
#include "storage/RunDatabaseMessages.h"
#include "storage/RunDatabaseStorage.h"
#include "storage/RunDatabaseTestSupport.h"
#include "storage/TimeRangeCursor.h"

namespace {

using rundbtest::Bytes;
using rundbtest::Definition;
using rundbtest::Member;

constexpr std::int32_t kNow = 1700000000;  // 2023-11-14 22:13:20 UTC


// The storage of the run database: the real data-group store with its
// mass-storage tables, behind the run database's storage seam.
class StoreStorage : public IRunDatabaseStorage {
public:
  // Hands the table definitions to the real store together with the fake index, so the tests
  // exercise real data files while the index stays in memory.
  int CreateDataStore(const CString&, const CTableDefArray& definitions, std::int32_t, int) override {
    ++dataStoreSetUps;
    return store.SetUp(definitions, &index);
  }
  int CreateAlarmTable(const CString& name, std::int32_t size, std::int32_t, std::int32_t pageSize,
                       std::int32_t second, int) override {
    // Flattens the name, size, page size and second-size arguments into one string, so a test can
    // check the whole alarm table request with a single comparison. The two unnamed arguments are
    // left out.
    alarmTable = name.str() + ":" + std::to_string(size) + ":" + std::to_string(pageSize) + ":" + std::to_string(second);
    return 0;
  }
  void CommitAll() override { ++commits; }
  // Keeps a copy of the record before the store sees it, so `written` counts what the database
  // handed over even if the store answers with an error. There is no lock: worker threads only
  // queue, and the writing happens on the thread that pumps messages.
  int WriteRecord(const CString& table, std::int32_t&, const CByteArray& record, int) override {
    written.push_back(record.vec());
    return store.WriteTableRecord(table, record);
  }
  int QueryByTime(const CString& table, const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                  CQueryResult& result, QuerySettings& settings, int) override {
    return store.QueryTable(table, fields, start, end, result, settings);
  }
  int ClearDataTable(const CString& table, int) override { return store.DeleteTableData(table); }
  // An unknown name answers 2 and leaves `out` untouched; a known one answers 0 with the bytes of
  // `entries`.
  int ReadEntry(const CString& name, CByteArray& out, int) override {
    auto it = entries.find(name.str());
    if (it == entries.end()) return 2;
    out.vec() = it->second;
    return 0;
  }

  CStorageManager store{nullptr};
  masstest::FakeIndexStore index;
  std::map<std::string, std::vector<BYTE>> entries;
  std::vector<std::vector<BYTE>> written;
  std::string alarmTable;
  int dataStoreSetUps = 0;
  int commits = 0;
};

// The main window of the test: the storage requests go to the handler with
// the run state the test sets.
class TestMainWindow : public CMessageTarget {
public:
  explicit TestMainWindow(CRunDatabase& database) : m_database(database) {}
  // The result stays -1 for a message the storage handler does not claim, and `handled` counts the
  // claimed ones. The run state is read when a message is processed, not when it was posted, so a
  // test can queue first and change `state` before it pumps.
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    LRESULT result = -1;
    if (HandleStorageRequest(&m_database, nullptr, state, message, wParam, lParam, result)) ++handled;
    return result;
  }
  StorageRequestState state{true, true};
  int handled = 0;

private:
  CRunDatabase& m_database;
};

// A group save record as the data centre builds it: count, types, offsets,
// then the values (4-byte integers and floats, zero-terminated texts).
struct Value {
  // Selects which of the other fields is used: 1 takes `i`, 2 takes `f`, 3 and 4 take `text`. With
  // another type the value adds no bytes to the record body.
  std::int32_t type;
  std::int32_t i;
  float f;
  std::string text;
};
Value Int(std::int32_t i) { return Value{1, i, 0.0f, std::string()}; }
Value Flt(float f) { return Value{2, 0, f, std::string()}; }
Value Txt(const std::string& s, std::int32_t type = 3) { return Value{type, 0, 0.0f, s}; }
Value OtherType() { return Value{0, 0, 0.0f, std::string()}; }
// Builds the head and the body separately, because the offsets in the head depend on the sizes in
// the body. For Int(7), Flt(1.5) and Txt("ab") the offsets are 28, 32 and 36, and the record ends
// at 39 bytes.
std::vector<BYTE> GroupRecord(const std::vector<Value>& values) {
  const auto m = static_cast<std::int32_t>(values.size());
  Bytes head;
  Bytes body;
  std::vector<std::int32_t> offsets;
  // The first value follows the count (4 bytes) and one type and one offset per member (8 bytes).
  // With three members that is 4 + 24 = 28.
  std::int32_t p = 4 + 8 * m;
  for (const Value& v : values) {
    // The offset is noted before `p` moves on, and for types without bytes too, so the offset list
    // keeps one entry per member. Txt("", 4), OtherType(), Txt("z") gives 28, 29, 29: the empty
    // text takes one byte for its zero, the middle member none.
    offsets.push_back(p);
    if (v.type == 1) {
      body.I32(v.i);
      p += 4;
    } else if (v.type == 2) {
      body.F32(v.f);
      p += 4;
    } else if (v.type == 3 || v.type == 4) {
      body.Raw(v.text).Byte(0);
      p += static_cast<std::int32_t>(v.text.size()) + 1;
    }
  }
  head.I32(m);
  // The types come first as one block and the offsets as a second block, not as pairs.
  for (const Value& v : values) head.I32(v.type);
  for (std::int32_t o : offsets) head.I32(o);
  std::vector<BYTE> out = head.vec();
  out.insert(out.end(), body.vec().begin(), body.vec().end());
  return out;
}

CStringArray Fields(std::initializer_list<const char*> names) {
  CStringArray a;
  for (const char* n : names) a.Add(CString(n));
  return a;
}

class RunDatabaseTest : public rundbtest::ProgramDirectoryTest {
protected:
  // The base class goes first, since it maps drive "C:" and registers the data centre that the
  // store works with. The window becomes the message target last, when host and storage are
  // already in place.
  void SetUp() override {
    rundbtest::ProgramDirectoryTest::SetUp();
    database.SetHost(&host);
    database.SetStorage(&storage);
    SetMainWindowTarget(window.Create());
  }
  void TearDown() override {
    // Requests still queued leave their slots pending; the database frees them.
    window.state.running = false;
    // Pumps until a call returns 0, so no message of this test is left for the window of the next
    // one. It must run before the target is cleared and the window destroyed.
    while (PumpMessages(2000) > 0) {
    }
    SetMainWindowTarget(nullptr);
    window.Destroy();
    rundbtest::ProgramDirectoryTest::TearDown();
  }

  // A run start with objects 0 "G" (a saved group of one text member), 1 "x"
  // and 2 "  h " (a second group of an integer and a float).
  void StartRun() {
    // Object ids are positions in `names`, while table numbers follow the order of the
    // AddObjectEntry calls: "G" becomes table 0 and "H" table 1. The groups given to the data
    // centre must have the same members and types as the entries below, because queries look the
    // columns up there.
    host.names = {"G", "x", "  h "};
    centre.AddGroup("G", {{"msg", 3}});
    centre.AddGroup("H", {{"n", 1}, {"v", 2}});
    // Room for three objects and two tables. It has to come before the entries, which fill those
    // tables, and SetUpDataTables, which maps the objects to them.
    database.AllocIndexTable(3, 2);
    CStringArray g;
    g.Add(CString("msg"));
    database.AddObjectEntry(CString("G"), g, {3});
    CStringArray h;
    h.Add(CString("n"));
    h.Add(CString("v"));
    database.AddObjectEntry(CString("H"), h, {1, 2});
    database.SetUpDataTables(3);
    database.SetUpAlarmTable();
  }

  // Queues a heap copy of the record with a time of its own and answers 1 if it was accepted, 0 if
  // not. The copy belongs to the database from the call on, which also frees it when it refuses
  // the request; host.Outstanding() shows whether that happened.
  int Queue(std::int32_t id, const std::vector<BYTE>& record, std::int32_t t = kNow, std::int32_t ms = 5) {
    return database.QueueSaveRequest(id, host.Allocate(record), static_cast<std::int32_t>(record.size()), true, t, ms);
  }

  // Counts through a real query instead of the `written` list, so it sees what the store can read
  // back. The range from 1971 to 3000 takes in the stamps used in these tests, and no filter is
  // passed.
  int CountRecords(const char* table) {
    CQueryResult result(1);
    database.QueryTable(CString(table), Fields({"VEXO_Time"}), COleDateTime(1971, 1, 1, 0, 0, 0),
                        COleDateTime(3000, 1, 1, 0, 0, 0), nullptr, result);
    return result[0].GetCount();
  }

  // The device history query of field "n" of group "H" over [start, end]
  // with a time filter of its own: its found count.
  int DeviceQueryOfH(const COleDateTime& start, const COleDateTime& end, std::int32_t limit, CQueryResult& result) {
    // The query record only points to the fields, the filter and the result, so these locals must
    // live until Run returns. Run is called directly here, without the window message that a
    // device request travels by.
    const CStringArray fields = Fields({"n"});
    CTimeRangeCursor filter(start, end, 0, 0, 0);
    HisSyncQueryRecord q;
    q.tableName = CString("H");
    q.fields = &fields;
    q.recordLimit = limit;
    q.result = &result;
    q.filter = &filter;
    q.start = start;
    q.end = end;
    HisSyncQuery(&database).Run(q);
    return q.foundCount;
  }

  // Declared before `storage` and `database`, so it is destroyed after them: records of requests
  // still pending are given back to this host when the database goes. The 321 is the run clock's
  // milliseconds, which a later test looks for in a stored record.
  rundbtest::RecordHeapHost host{kNow, 321};
  StoreStorage storage;
  CRunDatabase database;
  TestMainWindow window{database};
};

// --- the save record ------------------------------------------------------------

TEST(RunDatabaseSaveRecord, IsBuiltFromTheGroupRecordAsHandWritten) {
  // The group record of an integer 7, a float 1.5 and the text "ab".
  const std::vector<BYTE> group = Bytes()
                                      .I32(3).I32(1).I32(2).I32(3).I32(28).I32(32).I32(36)
                                      .I32(7).F32(1.5f).Raw("ab").Byte(0)
                                      .vec();
  // 4 bytes of count, 12 of types, 12 of offsets, then 4 + 4 + 3 bytes of values.
  ASSERT_EQ(39u, group.size());
  CByteArray out;
  ASSERT_TRUE(CRunDatabase::EncodeSaveRecord(kNow, 250, group.data(), 39, out));
  // The save record begins with seconds and milliseconds and then holds just the values; the
  // count, types and offsets of the group record are not carried over.
  EXPECT_EQ(Bytes().I32(kNow).I32(250).I32(7).F32(1.5f).Str("ab").vec(), out.vec());
}

TEST(RunDatabaseSaveRecord, EmptyTextsBecomeABlankAndOtherTypesAddNothing) {
  // Type 4 is handled as text like type 3. The member of type 0 in the middle must not shift the
  // texts around it.
  const std::vector<BYTE> group = GroupRecord({Txt("", 4), OtherType(), Txt("z")});
  CByteArray out;
  ASSERT_TRUE(CRunDatabase::EncodeSaveRecord(1, 2, group.data(), static_cast<std::int32_t>(group.size()), out));
  EXPECT_EQ(Bytes().I32(1).I32(2).Str(" ").Str("z").vec(), out.vec());
}

TEST(RunDatabaseSaveRecord, CountsAndOffsetsOutsideTheRecordAreRefused) {
  CByteArray out;
  // An integer member whose offset 400 lies far outside the 16 bytes of the record.
  const std::vector<BYTE> farOffset = Bytes().I32(1).I32(1).I32(400).I32(0).vec();
  EXPECT_FALSE(CRunDatabase::EncodeSaveRecord(0, 0, farOffset.data(), 16, out));
  // The text starts at byte 12 and runs to the end at 15 without a zero, so reading on for the
  // terminator would leave the record.
  const std::vector<BYTE> noTerminator = Bytes().I32(1).I32(3).I32(12).Raw("abc").vec();
  EXPECT_FALSE(CRunDatabase::EncodeSaveRecord(0, 0, noTerminator.data(), 15, out));
  const std::vector<BYTE> hugeCount = Bytes().I32(5000).vec();
  EXPECT_FALSE(CRunDatabase::EncodeSaveRecord(0, 0, hugeCount.data(), 4, out));
  // A count of 3 needs 4 + 24 = 28 bytes for types and offsets alone, but the record has 8.
  const std::vector<BYTE> countPastEnd = Bytes().I32(3).I32(1).vec();
  EXPECT_FALSE(CRunDatabase::EncodeSaveRecord(0, 0, countPastEnd.data(), 8, out));
}

// --- map, flags, set-up ------------------------------------------------------------

TEST_F(RunDatabaseTest, ObjectsMapToTheTablesOfTheirTrimmedNames) {
  StartRun();
  EXPECT_EQ(0, database.GetTableOf(0));
  EXPECT_EQ(-1, database.GetTableOf(1));
  EXPECT_EQ(1, database.GetTableOf(2));  // "  h " is the group "H"
  EXPECT_EQ(1, database.IsIndexValid(0));
  // Object 1 exists but has no table, 3 is one past the last id and -1 lies before the first; they
  // all answer 0.
  EXPECT_EQ(0, database.IsIndexValid(1));
  EXPECT_EQ(0, database.IsIndexValid(3));
  EXPECT_EQ(0, database.IsIndexValid(-1));
  EXPECT_EQ(2, storage.store.GetTableCount());
  EXPECT_EQ("VEXO_ALARM:131072:16384:65536", storage.alarmTable);
  EXPECT_EQ(1, storage.commits);
}

TEST_F(RunDatabaseTest, DefinitionsBeyondTheTableCountAreNotMapped) {
  host.names = {"A", "B"};
  // Two objects but room for one table, so the second definition, "B", gets no table and its
  // object stays at -1.
  database.AllocIndexTable(2, 1);
  database.AddObjectEntry(CString("A"), CStringArray(), {});
  database.AddObjectEntry(CString("B"), CStringArray(), {});
  database.SetUpDataTables(2);
  EXPECT_EQ(0, database.GetTableOf(0));
  EXPECT_EQ(-1, database.GetTableOf(1));
}

TEST_F(RunDatabaseTest, AnObjectTakesTheFirstTableOfItsNameAsCompareNoCaseFindsIt) {
  // Two tables of one name ignoring case; and two names that differ only in
  // a trail byte that is a letter, which no case folding touches.
  host.names = {"DUP", "\x81\x41", "\x81\x61", "\x81"};
  database.AllocIndexTable(4, 4);
  for (const char* name : {"dup", "Dup", "\x81\x61", "\x81\x41"}) {
    database.AddObjectEntry(CString(name), CStringArray(), {});
  }
  database.SetUpDataTables(4);
  EXPECT_EQ(0, database.GetTableOf(0));
  // Folding single bytes would turn the trail byte 0x41 into 0x61 and pick table 2. Comparing
  // whole two-byte characters finds the exact name in table 3.
  EXPECT_EQ(3, database.GetTableOf(1));
  EXPECT_EQ(2, database.GetTableOf(2));
  // A lead byte on its own does not match the two-byte names that begin with it.
  EXPECT_EQ(-1, database.GetTableOf(3));
}

TEST_F(RunDatabaseTest, PreloadKeepsTheNamedWindowEntries) {
  storage.entries["VEXO_WND_3"] = {1, 2, 3};
  CStringArray names;
  names.Add(CString(" VEXO_WND_3 "));
  names.Add(CString("   "));
  names.Add(CString("VEXO_WND_9"));
  database.PreloadWindowEntries(names);
  CByteArray out;
  // The entry was named with blanks around it and is found without them and in lower case, so
  // names are trimmed when preloaded and compared ignoring case.
  EXPECT_TRUE(database.FindCachedEntry(CString("vexo_wnd_3"), out));
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), out.vec());
  EXPECT_FALSE(database.FindCachedEntry(CString("VEXO_WND_9"), out));
}

// --- save requests end to end ---------------------------------------------------------

TEST_F(RunDatabaseTest, ARequestQueuedOnAWorkerBecomesARecordInTheUiHandler) {
  StartRun();
  int queued = 0;
  std::thread worker([&] {
    // Without a time of its own the request takes the run clock's.
    const std::vector<BYTE> record = GroupRecord({Int(42), Flt(2.5f)});
    // With `false` the two zeros are not used as a time; the stored record shows the host's clock,
    // 321 ms, instead.
    queued = database.QueueSaveRequest(2, host.Allocate(record), static_cast<std::int32_t>(record.size()), false, 0, 0);
  });
  worker.join();
  ASSERT_EQ(1, queued);
  EXPECT_TRUE(database.IsSlotPending(database.GetLastSlot()));
  EXPECT_EQ(0u, storage.written.size());  // nothing is written off the UI thread

  PumpMessages(10);
  EXPECT_EQ(1, window.handled);
  EXPECT_FALSE(database.IsSlotPending(database.GetLastSlot()));
  EXPECT_EQ(0u, host.Outstanding());
  CQueryResult result(3);
  database.QueryTable(CString("H"), Fields({"VEXO_TimeMS", "n", "v"}), COleDateTime(1971, 1, 1, 0, 0, 0),
                      COleDateTime(3000, 1, 1, 0, 0, 0), nullptr, result);
  ASSERT_EQ(1, result[0].GetCount());
  EXPECT_EQ(COleVariant(std::int32_t{321}), result[0].GetHead());
  EXPECT_EQ(COleVariant(std::int32_t{42}), result[1].GetHead());
  EXPECT_EQ(COleVariant(2.5f), result[2].GetHead());
}

TEST_F(RunDatabaseTest, RequestsFromSeveralWorkersWhileTheUiThreadProcessesAreEachWrittenOnce) {
  StartRun();
  std::atomic<int> queued{0};
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 300; ++i) {
        // Worker number times 1000 plus the index gives each record a value of its own, up to 3299
        // for the last one, so a record written twice would show up as a smaller set at the end.
        const std::vector<BYTE> record = GroupRecord({Int(w * 1000 + i), Flt(0.0f)});
        // All stamped by the (fixed) run clock, so that the query's order
        // test lets every record through.
        queued += database.QueueSaveRequest(2, host.Allocate(record), static_cast<std::int32_t>(record.size()), false,
                                            0, 0);
      }
      // Counted down after the worker's last request, so the loop below goes on pumping, and
      // thereby freeing slots, as long as a worker may still queue.
      --running;
    });
  }
  while (running > 0) PumpMessages(50);
  for (std::thread& t : workers) t.join();
  // Requests posted after the last pump of the loop above are still waiting here; they have to be
  // processed before the counts are compared.
  while (PumpMessages(100) > 0) {
  }
  // Workers may outrun the pump and find the ring full, so `queued` can be below 1200. What must
  // hold is that accepted and refused requests add up to 4 * 300.
  EXPECT_EQ(1200, queued + database.GetRefusedRequestCount());
  EXPECT_EQ(static_cast<size_t>(queued.load()), storage.written.size());
  EXPECT_EQ(0u, host.Outstanding());
  CQueryResult result(1);
  database.QueryTable(CString("H"), Fields({"n"}), COleDateTime(1971, 1, 1, 0, 0, 0), COleDateTime(3000, 1, 1, 0, 0, 0),
                      nullptr, result);
  std::set<std::int32_t> values;
  for (const COleVariant& v : result[0]) values.insert(v.GetLong());
  EXPECT_EQ(static_cast<size_t>(queued.load()), values.size());  // no record twice
}

TEST_F(RunDatabaseTest, The1025thPendingRequestIsRefusedAndItsRecordFreedAtOnce) {
  StartRun();
  const std::vector<BYTE> record = GroupRecord({Txt("v")});
  // The first request takes slot 0, so the 1024th takes slot 1023 and fills the ring.
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(1, Queue(0, record)) << i;
  EXPECT_EQ(1023, database.GetLastSlot());
  EXPECT_EQ(1024u, host.Outstanding());
  EXPECT_EQ(0, Queue(0, record));
  EXPECT_EQ(1, database.GetRefusedRequestCount());
  EXPECT_EQ(1024u, host.Outstanding());  // the refused record is not kept
  PumpMessages(2000);
  EXPECT_EQ(1024, CountRecords("G"));
  EXPECT_EQ(0u, host.Outstanding());
}

TEST_F(RunDatabaseTest, TheSlotTakenLastIsNeverACandidate) {
  StartRun();
  const std::vector<BYTE> record = GroupRecord({Txt("v")});
  for (int i = 0; i < 1024; ++i) Queue(0, record);
  // Only the slot taken last is processed: it is free, but not a candidate.
  database.ProcessSaveRequest(1023);
  EXPECT_FALSE(database.IsSlotPending(1023));
  EXPECT_EQ(0, Queue(0, record));
  // Once another slot is free the ring wraps: 1023 -> 0 is taken, then 1.
  database.ProcessSaveRequest(0);
  database.ProcessSaveRequest(1);
  ASSERT_EQ(1, Queue(0, record));
  EXPECT_EQ(0, database.GetLastSlot());
  ASSERT_EQ(1, Queue(0, record));
  EXPECT_EQ(1, database.GetLastSlot());
}

TEST_F(RunDatabaseTest, RequestsWhileNotRunningOrBeforeSetUpStayPending) {
  const std::vector<BYTE> record = GroupRecord({Txt("v")});
  // The pump uses up the message but leaves the slot pending. After StartRun no message points to
  // slot 0 any more, so it is not written late, and the next request goes to slot 1.
  ASSERT_EQ(1, Queue(0, record));  // no map yet
  PumpMessages(10);
  EXPECT_TRUE(database.IsSlotPending(0));
  StartRun();
  window.state.running = false;
  ASSERT_EQ(1, Queue(0, record));
  PumpMessages(10);
  EXPECT_TRUE(database.IsSlotPending(1));
  EXPECT_EQ(0, CountRecords("G"));
  // Answers true when it had pending requests to free; the second call finds none and answers
  // false.
  EXPECT_TRUE(database.FreeDoneRequests());
  EXPECT_FALSE(database.IsSlotPending(0));
  EXPECT_EQ(0u, host.Outstanding());
  EXPECT_FALSE(database.FreeDoneRequests());
}

TEST_F(RunDatabaseTest, ASwitchedOffTableConsumesItsRequestsWithoutARecord) {
  StartRun();
  // The flag is addressed by object id. A request for a switched-off table still frees its slot
  // and its record, otherwise the ring would fill up while saving is off.
  database.SetObjectFlag(0, 0);
  Queue(0, GroupRecord({Txt("v")}));
  PumpMessages(10);
  EXPECT_EQ(0, CountRecords("G"));
  EXPECT_EQ(0u, host.Outstanding());
  database.SetObjectFlag(0, 1);
  Queue(0, GroupRecord({Txt("v")}));
  PumpMessages(10);
  EXPECT_EQ(1, CountRecords("G"));
  database.ClearTableFlags();
  Queue(0, GroupRecord({Txt("v")}));
  PumpMessages(10);
  EXPECT_EQ(1, CountRecords("G"));
}

TEST_F(RunDatabaseTest, MalformedRequestsAndObjectsWithoutATableAreDroppedAndFreed) {
  StartRun();
  Queue(1, GroupRecord({Int(5)}));                           // "x" has no table
  // This record is just the 4 bytes of the count, with no types or offsets behind it.
  Queue(0, Bytes().I32(2000).vec());                          // member count out of range
  Queue(0, Bytes().I32(1).I32(3).I32(900).vec());             // text outside the record
  PumpMessages(10);
  EXPECT_EQ(0u, storage.written.size());
  EXPECT_EQ(0u, host.Outstanding());
  EXPECT_EQ(0, database.QueueSaveRequest(0, nullptr, 0, true, 0, 0));
}

TEST_F(RunDatabaseTest, WithoutAMainWindowARequestIsWithdrawnAndFreed) {
  StartRun();
  // The slot is taken before the message is posted. When there is no window to post to, the slot
  // must be given back and the record freed, or nothing would ever process it.
  SetMainWindowTarget(nullptr);
  EXPECT_EQ(0, Queue(0, GroupRecord({Txt("v")})));
  EXPECT_EQ(0u, host.Outstanding());
  EXPECT_FALSE(database.IsSlotPending(database.GetLastSlot()));
  EXPECT_EQ(0, database.RequestHistoryDelete(0, 0.0f));
}

TEST_F(RunDatabaseTest, CloseReleasesTheRequestsOfTheEndedRun) {
  StartRun();
  window.state.running = false;
  Queue(0, GroupRecord({Txt("v")}));
  // Uses up the message while the run is off, so the record is still out when Close is called and
  // Close itself has to free it.
  PumpMessages(10);
  database.Close();
  EXPECT_EQ(0u, host.Outstanding());
  EXPECT_EQ(0, database.IsIndexValid(0));
  EXPECT_EQ(0, database.GetDefinitionCount());
}

// --- history deletion ---------------------------------------------------------------------

TEST_F(RunDatabaseTest, DeletingHistoryIsRefusedForBadArguments) {
  StartRun();
  EXPECT_EQ(0, database.RequestHistoryDelete(0, -1.0f));
  EXPECT_EQ(0, database.RequestHistoryDelete(-1, 0.0f));
  EXPECT_EQ(0, database.RequestHistoryDelete(3, 0.0f));
  EXPECT_EQ(0, database.RequestHistoryDelete(1, 0.0f));  // no table
  EXPECT_EQ(1, database.RequestHistoryDelete(0, 0.0f));
  PumpMessages(10);
  // One handled message for five calls: the four refused ones answered 0 without posting anything.
  EXPECT_EQ(1, window.handled);
}

class RunDatabaseHistoryDelete : public RunDatabaseTest {
protected:
  // 40 records of three days ago (a full file of 32, and 8 in the next one),
  // then 5 records of the last hour in that second file.
  void WriteHistory() {
    StartRun();
    const std::string text(990, 'h');
    // One second apart and in rising order, as the store gets them in a run. Together with the
    // next loop this gives 32 records in the first file and 8 + 5 = 13 in the second.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(1, Queue(0, GroupRecord({Txt(text)}), kNow - 72 * 3600 + i));
    for (int i = 0; i < 5; ++i) ASSERT_EQ(1, Queue(0, GroupRecord({Txt(text)}), kNow - 3600 + i));
    PumpMessages(100);
    // The files are counted in the directory, so buffered records have to be on disk first.
    storage.store.Flush();
    ASSERT_EQ(2u, DataFileCount("G"));
    ASSERT_EQ(45, CountRecords("G"));
  }
  // Fixes the current time at the base of the record stamps, so the age of a record does not
  // depend on the day the test runs. Declared before `useClock`, which refers to it.
  FakeClock clock{kNow};
  ScopedClockForTests useClock{clock};
};

TEST_F(RunDatabaseHistoryDelete, ZeroHoursRemovesEveryDataFile) {
  WriteHistory();
  ASSERT_EQ(1, database.RequestHistoryDelete(0, 0.0f));
  PumpMessages(10);
  EXPECT_EQ(0u, DataFileCount("G"));
  EXPECT_EQ(0, CountRecords("G"));
}

TEST_F(RunDatabaseHistoryDelete, TwentyFourHoursKeepsTheFilesThatReachIntoTheLastDay) {
  WriteHistory();
  // Deletion works on whole files. The last record of the first file is 31 seconds younger than 72
  // hours, so that file is past the limit; the second one holds records of the last hour and
  // stays, with its 8 old records.
  ASSERT_EQ(1, database.RequestHistoryDelete(0, 24.0f));
  PumpMessages(10);
  EXPECT_EQ(1u, DataFileCount("G"));
  EXPECT_EQ(13, CountRecords("G"));  // the second file is kept whole
}

TEST_F(RunDatabaseHistoryDelete, AGroupNeverSavedLosesNothing) {
  WriteHistory();
  ASSERT_EQ(1, database.RequestHistoryDelete(2, 24.0f));  // "H" has no records
  PumpMessages(10);
  EXPECT_EQ(2u, DataFileCount("G"));
  EXPECT_EQ(45, CountRecords("G"));
}

TEST_F(RunDatabaseHistoryDelete, TheFirstGroupRecordIsTheOldestWithEveryMember) {
  WriteHistory();
  std::vector<COleVariant> values;
  ASSERT_EQ(1, database.ReadFirstGroupRecord(CString("G"), values));
  // The record time comes first, then the members in order, here the one text.
  ASSERT_EQ(2u, values.size());
  // Dates count in days, so 1e-9 allows a difference of about 0.09 milliseconds.
  EXPECT_NEAR(COleDateTime(static_cast<std::int64_t>(kNow - 72 * 3600)).m_dt, values[0].GetDate(), 1e-9);
  EXPECT_EQ(990, values[1].GetString().GetLength());
  std::vector<COleVariant> none;
  EXPECT_EQ(0, database.ReadFirstGroupRecord(CString("H"), none));
  EXPECT_TRUE(none.empty());
}

// --- the device history query -----------------------------------------------------------

TEST_F(RunDatabaseTest, TheDeviceHistoryQueryStopsAtItsLimitAndReportsWhatItFound) {
  StartRun();
  for (int i = 0; i < 10; ++i) Queue(2, GroupRecord({Int(i), Flt(0.5f)}), kNow + i);
  PumpMessages(20);
  CQueryResult result(1);
  // The range covers all ten records, so only the limit of 3 ends the query, and the last value
  // found is 2.
  EXPECT_EQ(3, DeviceQueryOfH(COleDateTime(static_cast<std::int64_t>(kNow - 100)),
                              COleDateTime(static_cast<std::int64_t>(kNow + 100)), 3, result));
  ASSERT_EQ(3, result[0].GetCount());
  EXPECT_EQ(COleVariant(std::int32_t{2}), result[0].GetAt(2));
  EXPECT_EQ(-1.0, CRunDatabase::GetQueryInterval());
}

// The night summer time ends in Berlin (2020-10-25, 01:00 UTC): records
// every 10 s from 02:40 summer time to 02:10 standard time fill one page
// of one file, whose span read as local times ends before it starts. A
// device asking for local 02:00-02:01 gets the records of the second pass.
TEST_F(RunDatabaseTest, TheDeviceHistoryQueryFindsRecordsInTheRepeatedAutumnHour) {
  // Replaces the fixture's UTC zone for this test; the local times passed to the query below are
  // read in this zone.
  ScopedTimeZone berlin(kTzBerlin);
  StartRun();
  constexpr std::int32_t kFirstPassAt0240 = 1603586400;  // 00:40 UTC
  // 181 records over 30 minutes, from 00:40 to 01:10 UTC. The clock goes back at 01:00 UTC, which
  // is record 120 (120 * 10 s = 20 minutes).
  for (int i = 0; i <= 180; ++i) Queue(2, GroupRecord({Int(i), Flt(0.5f)}), kFirstPassAt0240 + 10 * i);
  PumpMessages(200);
  ASSERT_EQ(181, CountRecords("H"));
  CQueryResult result(1);
  // 01:00:00 to 01:01:00 UTC: records 120 to 126.
  EXPECT_EQ(7, DeviceQueryOfH(COleDateTime(2020, 10, 25, 2, 0, 0), COleDateTime(2020, 10, 25, 2, 1, 0), 1000, result));
  ASSERT_EQ(7, result[0].GetCount());
  EXPECT_EQ(COleVariant(std::int32_t{120}), result[0].GetAt(0));
  EXPECT_EQ(COleVariant(std::int32_t{126}), result[0].GetAt(6));
}

TEST_F(RunDatabaseTest, AQueryOfAnUnknownTableAnswers1AndFindsNothing) {
  StartRun();
  CQueryResult result(1);
  EXPECT_EQ(1, database.QueryTable(CString("nobody"), Fields({"VEXO_Time"}), COleDateTime(1971, 1, 1, 0, 0, 0),
                                   COleDateTime(3000, 1, 1, 0, 0, 0), nullptr, result));
  EXPECT_EQ(0, result[0].GetCount());
}

TEST_F(RunDatabaseTest, TheFlushRequestFlushesOnlyWhileARunIsActive) {
  LRESULT result = -1;
  StorageRequestState idle;
  // The flush message is claimed with result 0 in the idle state too, so the window need not
  // handle it further; a message that is no storage request is answered with false.
  EXPECT_TRUE(HandleStorageRequest(&database, nullptr, idle, WMU_FLUSH_STORAGE, 0, 0, result));
  EXPECT_EQ(0, result);
  EXPECT_FALSE(HandleStorageRequest(&database, nullptr, idle, WMU_KEEP_ALIVE, 0, 0, result));
}

}  // namespace

// --- the synchronisation query run for a device -------------------------------------------

namespace {

// A query that notes the order of its run and its completion.
class RecordingSyncQuery : public HisSyncQuery {
public:
  // The log is held by reference and written to even in the destructor, so it must outlive the
  // last owner of the query. The tests declare it before the query for that reason.
  explicit RecordingSyncQuery(CRunDatabase* database, std::vector<std::string>& log)
      : HisSyncQuery(database), m_log(log) {}
  ~RecordingSyncQuery() override { m_log.push_back("deleted"); }
  void Run(HisSyncQueryRecord& record) override {
    m_log.push_back("run");
    HisSyncQuery::Run(record);
  }
  // Logs the count that Run has put into the record, which shows that the completion sees the
  // finished result.
  void OnQueryDone(HisSyncQueryRecord& record) override {
    m_log.push_back("done " + std::to_string(record.foundCount));
  }

private:
  std::vector<std::string>& m_log;
};

}  // namespace

TEST_F(RunDatabaseTest, TheSynchronisationQueryRunsOnTheMainWindowThenCompletesAndIsFreed) {
  StartRun();
  // The milliseconds cycle through 0, 1, 2, so the filter's start of second 10 with 1 ms falls
  // exactly on record 10 (10 % 3 = 1). The limit of 128 then ends the query at record 137.
  for (int i = 0; i < 200; ++i) Queue(2, GroupRecord({Int(i), Flt(0.5f)}), kNow + i, i % 3);
  PumpMessages(220);
  std::vector<std::string> log;
  const CStringArray fields = Fields({"VEXO_Time", "VEXO_TimeMS", "n", "v"});
  CQueryResult result(4);
  const COleDateTime start(static_cast<std::int64_t>(kNow + 10));
  const COleDateTime end(static_cast<std::int64_t>(kNow + 1000));
  CTimeRangeCursor filter(start, end, 1, 999, CTimeRangeCursor::kWithMilliseconds);
  auto query = std::make_shared<RecordingSyncQuery>(&database, log);
  HisSyncQueryRecord record;
  record.tableName = CString("H");
  record.fields = &fields;
  record.recordLimit = 128;
  record.result = &result;
  record.filter = &filter;
  record.start = start;
  record.end = end;
  // The request shares ownership of the query but only points to the record. The record and the
  // fields, result and filter it refers to live in this function and must stay until the message
  // is processed.
  auto request = std::make_unique<HisSyncRequest>();
  request->query = query;
  request->record = &record;
  // The requester lets go of its query before the main window gets to it.
  query.reset();
  // Ownership of the request passes to the message, and the handler deletes it. The record's
  // address travels a second time in LPARAM, where the handler can compare it with the one in the
  // request.
  ASSERT_TRUE(PostMessage(GetMainWindowTarget(), WMU_HISTORY_QUERY, reinterpret_cast<WPARAM>(request.release()),
                          reinterpret_cast<LPARAM>(&record)));
  PumpMessages(1);
  EXPECT_EQ((std::vector<std::string>{"run", "done 128", "deleted"}), log);
  ASSERT_EQ(128, result[0].GetCount());
  // Record 10 has milliseconds 1: the first one at or after the start.
  EXPECT_EQ(COleVariant(std::int32_t{10}), result[2].GetHead());
  EXPECT_EQ(COleVariant(std::int32_t{137}), result[2].GetTail());
  EXPECT_EQ(COleVariant(std::int32_t{137 % 3}), result[1].GetTail());
  for (int k = 1; k < 128; ++k) EXPECT_LT(result[0].GetAt(k - 1).GetDate(), result[0].GetAt(k).GetDate());
}

TEST_F(RunDatabaseTest, ASynchronisationRequestWithoutItsRecordIsFreedUnrun) {
  std::vector<std::string> log;
  auto request = std::make_unique<HisSyncRequest>();
  request->query = std::make_shared<RecordingSyncQuery>(&database, log);
  // A record the request does not point to, so the two addresses in the message disagree.
  HisSyncQueryRecord other;
  LRESULT result = -1;
  EXPECT_TRUE(HandleStorageRequest(&database, nullptr, window.state, WMU_HISTORY_QUERY,
                                   reinterpret_cast<WPARAM>(request.release()), reinterpret_cast<LPARAM>(&other),
                                   result));
  EXPECT_EQ(0, result);
  // Neither "run" nor "done" is logged, yet the query is gone: the handler frees the request even
  // when it does not run it.
  EXPECT_EQ(std::vector<std::string>{"deleted"}, log);
  // A message without a request is claimed as well and has nothing to free.
  EXPECT_TRUE(HandleStorageRequest(&database, nullptr, window.state, WMU_HISTORY_QUERY, 0, 0, result));
  EXPECT_EQ(0, result);
}
