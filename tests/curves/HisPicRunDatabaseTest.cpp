// The history curve against a run database with stored records: the data
// group's table holds a record a minute, and every query the curve runs is
// recorded on its way to the run database's table query.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "curves/DrawHisPic.h"
#include "os/OleDateTime.h"
#include "os/Time.h"
#include "storage/MassTestHelpers.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseStorage.h"
#include "storage/RunDatabaseTableSource.h"
#include "storage/RunDatabaseTestSupport.h"
#include "storage/StorageManager.h"

namespace {

using rundbtest::Bytes;

// The data-group store behind the run database's storage seam.
class GroupStoreStorage : public IRunDatabaseStorage {
public:
  // The definitions come from the run database and the index is the fake one held in this object,
  // so the tables are built by the real store code.
  int CreateDataStore(const CString&, const CTableDefArray& definitions, std::int32_t, int) override {
    return store.SetUp(definitions, &index);
  }
  int CreateAlarmTable(const CString&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, int) override {
    return 0;
  }
  void CommitAll() override {}
  int WriteRecord(const CString& table, std::int32_t&, const CByteArray& record, int) override {
    return store.WriteTableRecord(table, record);
  }
  int QueryByTime(const CString& table, const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                  CQueryResult& result, QuerySettings& settings, int) override {
    return store.QueryTable(table, fields, start, end, result, settings);
  }
  int ClearDataTable(const CString& table, int) override { return store.DeleteTableData(table); }
  int ReadEntry(const CString&, CByteArray&, int) override { return 2; }

  CStorageManager store{nullptr};
  masstest::FakeIndexStore index;
};

// The run database's table source, with every query it passes on noted.
class RecordingTables : public IHisTableSource {
public:
  // The recorder has its own table source on the same database, so a recorded query gives the same
  // answer as an unrecorded one.
  explicit RecordingTables(CRunDatabase& database) : m_tables(&database) {}
  struct Call {
    std::string start, end;
    std::int32_t limit;
  };
  int QueryTable(const CString& table, const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                 const HisQueryConditionList& conditions, CQueryResult& result, QuerySettings& settings) override {
    // The call is noted before it is passed on, so a query that fails is counted too, and the
    // limit is the one the curve asked for, since settings goes on as a changeable reference.
    calls.push_back({Text(start), Text(end), settings.maxRecords});
    return m_tables.QueryTable(table, fields, start, end, conditions, result, settings);
  }
  double GetQueryInterval() override { return m_tables.GetQueryInterval(); }
  bool IsReady() override { return m_tables.IsReady(); }
  static std::string Text(const COleDateTime& t) { return hiscurve::FormatTime(t).str(); }

  std::vector<Call> calls;

private:
  CRunDatabaseTableSource m_tables;
};

// CTime takes the parts as local time, like the wall-clock windows in the tests, so records and
// windows agree in whatever zone the test runs.
std::int32_t Seconds(int y, int mo, int d, int h, int mi) { return static_cast<std::int32_t>(CTime(y, mo, d, h, mi, 0).GetTime()); }

class HisPicRunDatabaseTest : public rundbtest::ProgramDirectoryTest {
protected:
  // The database gets its storage before it sets up its tables, and the records come last because
  // they need the finished Tank table. They go straight to the storage, so writing them leaves no
  // entry in the recorder.
  void SetUp() override {
    rundbtest::ProgramDirectoryTest::SetUp();
    centre.AddGroup("Tank", {{"level", 2}, {"count", 1}});
    database.SetHost(&host);
    database.SetStorage(&storage);
    database.AllocIndexTable(1, 1);
    CStringArray members;
    members.Add(CString("level"));
    members.Add(CString("count"));
    database.AddObjectEntry(CString("Tank"), members, {2, 1});
    database.SetUpDataTables(1);
    // 10:00 to 12:00, one record a minute: level m / 2, count 1000 + m.
    for (int m = 0; m <= 120; ++m) {
      std::int32_t number = 0;
      // The fields follow the order in which the group's members were added: time, a zero, level
      // as a float, count as an integer. For m = 90 that is 11:30, level 45 and count 1090.
      const CByteArray record =
          Bytes().I32(Seconds(2021, 6, 16, 10 + m / 60, m % 60)).I32(0).F32(m / 2.0f).I32(1000 + m).Array();
      ASSERT_EQ(0, storage.WriteRecord(CString("Tank"), number, record, 0)) << m;
    }
    // The curve reads through the recorder rather than the database itself; without this the call
    // list would stay empty.
    curve.m_query.services.tables = &tables;
    curve.m_strGroup = "Tank";
    curve.m_strTimeField = "VEXO_Time";
    curve.m_nTimeMajor = 6;
    // A length of 1 in unit 2 is one hour, as the probe test shows with its window from 10:00 to
    // 11:00.
    curve.m_nLength = 1;
    curve.m_nLengthUnit = 2;
    // Most tests set the window by hand; the probe test alone replaces this mode and has the curve
    // compute its window.
    curve.m_nStartMode = 99;
    // The order of the pens fixes the index into m_arrValues: 0 is level, 1 is count.
    for (const char* field : {"level", "count"}) {
      HisCurveItem pen;
      pen.content = field;
      curve.m_arrPens.push_back(pen);
    }
    curve.PrepareAxes();
  }

  // Order matters here: the recorder is built on the database, and members are destroyed in
  // reverse, so the curve goes before the tables it points to, and the database before its host
  // and storage.
  rundbtest::RecordHeapHost host{Seconds(2021, 6, 16, 12, 0), 0};
  GroupStoreStorage storage;
  CRunDatabase database;
  RecordingTables tables{database};
  CDrawHisPic curve;
};

TEST_F(HisPicRunDatabaseTest, MovesByLessThanTheWindowQueryOnlyTheUncoveredPart) {
  curve.m_tStart = COleDateTime(2021, 6, 16, 10, 30, 0);
  curve.m_tEnd = COleDateTime(2021, 6, 16, 11, 30, 0);
  ASSERT_EQ(1, curve.QueryGridRecords());
  // Both ends of the window count, so 10:30 to 11:30 gives 61 records, not 60.
  ASSERT_EQ(61u, curve.m_arrTimes.size());
  // The integer member plots its values.
  EXPECT_EQ(1030.0f, curve.m_arrValues[1].front());
  // The first record is m = 30, which gives 30 / 2 = 15 for level and 1030 for count.
  EXPECT_EQ(15.0f, curve.m_arrValues[0].front());

  const struct {
    std::int32_t button;
    const char* from;
    const char* to;
    const char* first;
    std::size_t points;
  } rows[] = {
      {4, "2021-06-16 11:30:00", "2021-06-16 12:00:00", "2021-06-16 11:00:00", 61},
      {2, "2021-06-16 10:50:00", "2021-06-16 11:00:00", "2021-06-16 10:50:00", 61},
      {3, "2021-06-16 11:50:00", "2021-06-16 12:00:00", "2021-06-16 11:00:00", 61},
      {5, "2021-06-16 12:00:00", "2021-06-16 13:00:00", "2021-06-16 12:00:00", 1},
      {0, "2021-06-16 11:00:00", "2021-06-16 12:00:00", "2021-06-16 11:00:00", 61},
  };
  // The rows depend on each other, since each button moves the window the row before left. From
  // 10:30-11:30 the windows become 11:00-12:00, 10:50-11:50, 11:00-12:00, 12:00-13:00 and again
  // 11:00-12:00. Only the first three overlap the loaded hour enough to fetch just a part.
  for (const auto& r : rows) {
    tables.calls.clear();
    curve.DoButtonAction(r.button);
    ASSERT_EQ(1, curve.QueryGridRecords()) << r.button;
    ASSERT_EQ(1u, tables.calls.size()) << r.button;
    EXPECT_EQ(r.from, tables.calls[0].start) << r.button;
    EXPECT_EQ(r.to, tables.calls[0].end) << r.button;
    EXPECT_EQ(1000000, tables.calls[0].limit);
    ASSERT_EQ(r.points, curve.m_arrTimes.size()) << r.button;
    EXPECT_EQ(r.first, RecordingTables::Text(COleDateTime(curve.m_arrTimes.front()))) << r.button;
    // The record on the seam, such as 11:30 in the first row, lies in both the kept and the
    // fetched part. Strictly rising times show it is held once, and counts rising by one show that
    // none is lost.
    for (std::size_t k = 1; k < curve.m_arrTimes.size(); ++k) {
      ASSERT_LT(curve.m_arrTimes[k - 1], curve.m_arrTimes[k]) << r.button;
      ASSERT_EQ(curve.m_arrValues[1][k - 1] + 1.0f, curve.m_arrValues[1][k]) << r.button;
    }
  }
}

// The night summer time ends in Berlin (2020-10-25, 01:00 UTC): records
// every 10 s from 02:40 summer time to 02:10 standard time. The page that
// runs from the first pass of 02:xx into the second seems, read as local
// times, to end before it starts. A window from 02:20 to 03:20 shows every
// record from 02:40 to 02:59 summer time.
TEST_F(HisPicRunDatabaseTest, AWindowInTheRepeatedAutumnHourShowsItsRecords) {
  // The zone must change before the window is built and queried. The fixture's own records are
  // from 2021 and stay outside this window.
  ScopedTimeZone berlin(kTzBerlin);
  constexpr std::int32_t kAt0240SummerTime = 1603586400;  // 00:40 UTC
  // Record 120 falls on 01:00 UTC, where the clock goes back from 03:00 to 02:00; record 180 is
  // 02:10 standard time.
  for (int i = 0; i <= 180; ++i) {
    std::int32_t number = 0;
    const CByteArray record = Bytes().I32(kAt0240SummerTime + 10 * i).I32(0).F32(0.5f).I32(i).Array();
    ASSERT_EQ(0, storage.WriteRecord(CString("Tank"), number, record, 0)) << i;
  }
  curve.m_tStart = COleDateTime(2020, 10, 25, 2, 20, 0);
  curve.m_tEnd = COleDateTime(2020, 10, 25, 3, 20, 0);
  ASSERT_EQ(1, curve.QueryGridRecords());
  // Records 0 to 119 run from 02:40:00 to 02:59:50. The later ones read 02:00 to 02:10 on the
  // clock, before the window's 02:20.
  ASSERT_EQ(120u, curve.m_arrTimes.size());
  EXPECT_EQ(0.0f, curve.m_arrValues[1].front());
  EXPECT_EQ(119.0f, curve.m_arrValues[1].back());
}

TEST_F(HisPicRunDatabaseTest, TheProbeMovesA1971WindowToTheFirstRecord) {
  curve.m_nStartMode = 0;
  curve.ComputeWindowFromStartMode();
  EXPECT_EQ("1971-01-01 00:00:00", RecordingTables::Text(curve.m_tStart));
  ASSERT_EQ(1, curve.QueryGridRecords());
  // The first query is a probe for a single record with an open end; the second loads the hour
  // that starts at the record found.
  ASSERT_EQ(2u, tables.calls.size());
  EXPECT_EQ(1, tables.calls[0].limit);
  EXPECT_EQ("9999-01-01 00:00:00", tables.calls[0].end);
  EXPECT_EQ("2021-06-16 10:00:00", tables.calls[1].start);
  EXPECT_EQ("2021-06-16 11:00:00", tables.calls[1].end);
  EXPECT_EQ("2021-06-16 10:00:00", RecordingTables::Text(curve.m_tStart));
  EXPECT_EQ(61u, curve.m_arrTimes.size());
  // The range remembered as loaded is the moved window, not the 1971 one, and later moves are
  // measured against it.
  EXPECT_EQ(curve.m_tStart, curve.m_tQueriedStart);
  EXPECT_EQ(curve.m_tEnd, curve.m_tQueriedEnd);
}

TEST_F(HisPicRunDatabaseTest, AnEdgeMovedReloadsTheWholeWindow) {
  curve.m_tStart = COleDateTime(2021, 6, 16, 10, 30, 0);
  curve.m_tEnd = COleDateTime(2021, 6, 16, 11, 30, 0);
  curve.QueryGridRecords();
  tables.calls.clear();
  // With this change kind the hour already loaded is not reused: the query starts at 10:30 again,
  // although only 11:30 to 11:45 is new.
  curve.m_nChangeKind = 2;
  curve.m_tEnd = COleDateTime(2021, 6, 16, 11, 45, 0);
  ASSERT_EQ(1, curve.QueryGridRecords());
  ASSERT_EQ(1u, tables.calls.size());
  EXPECT_EQ("2021-06-16 10:30:00", tables.calls[0].start);
  EXPECT_EQ("2021-06-16 11:45:00", tables.calls[0].end);
  // 75 minutes with both ends counted.
  EXPECT_EQ(76u, curve.m_arrTimes.size());
}

}  // namespace
