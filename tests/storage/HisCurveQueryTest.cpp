// The history curve's load: field list, the earliest-record start, one query
// per changed window, the point arrays and the window put back on every path.
#include "storage/HisCurveQuery.h"

#include "HisQueryFakes.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

namespace {

using hisq::Dt;
using hisq::FakeRecord;
using hisq::FakeTableSource;

// Runs CHisCurveQuery against an in-memory table source and checks both what it asks for and what
// it keeps. The fixture hands the fake to curve.services and sets up two pens, a one-hour window
// and records around it. Most tests call LoadHistory, then compare the calls logged in
// tables.calls with the state left in curve: the point arrays and the requested and shown windows.
// That state carries over between loads, so the order of calls within a test matters.
HisCurveQueryPen Pen(const char* field, std::int32_t enabled = 1) {
  HisCurveQueryPen pen;
  pen.fieldName = field;
  pen.enabled = enabled;
  return pen;
}

class HisCurveQueryTest : public ::testing::Test {
protected:
  void SetUp() override {
    curve.services.tables = &tables;
    curve.tableName = "Group1";
    curve.timeFieldName = "VEXO_Time";
    curve.pens = {Pen("Temp"), Pen("Press")};
    curve.startMode = 1;
    curve.requestedStart = Dt(2020, 5, 1, 10);
    curve.requestedEnd = Dt(2020, 5, 1, 11);
    auto& records = tables.AddTable("Group1", {"Temp", "Press"}).records;
    // Six records, a quarter of an hour apart. The fake's bounds are inclusive, so the window from
    // 10:00 to 11:00 matches records 0 to 4 and leaves out the one at 11:15.
    for (int i = 0; i < 6; ++i) {
      FakeRecord r;
      r.time = Dt(2020, 5, 1, 10) + COleDateTimeSpan(0, 0, i * 15, 0);  // 10:00 .. 11:15
      r.values["Temp"] = COleVariant(static_cast<float>(20 + i));
      r.values["Press"] = COleVariant(static_cast<std::int32_t>(100 + i));
      records.push_back(r);
    }
  }

  FakeTableSource tables;
  CHisCurveQuery curve;
};

TEST_F(HisCurveQueryTest, LoadsTheWindowIntoThePointArrays) {
  ASSERT_EQ(curve.LoadHistory(), 1);
  ASSERT_EQ(tables.calls.size(), 1u);
  const hisq::QueryCall& call = tables.calls[0];
  EXPECT_EQ(call.fields, (std::vector<CString>{"VEXO_Time", "Temp", "Press"}));
  EXPECT_EQ(call.start, Dt(2020, 5, 1, 10));
  EXPECT_EQ(call.end, Dt(2020, 5, 1, 11));
  EXPECT_EQ(call.settings.flags, 6);
  EXPECT_EQ(call.settings.noInterval, 0);
  EXPECT_EQ(call.settings.interval, -1.0f);
  EXPECT_EQ(call.settings.maxRecords, 1000000);
  ASSERT_EQ(curve.pointTimes.size(), 5u);
  EXPECT_EQ(hisq::Show(COleDateTime(curve.pointTimes[4])), "2020-05-01 11:00:00");
  EXPECT_EQ(curve.pens[0].values, (std::vector<double>{20, 21, 22, 23, 24}));
  EXPECT_EQ(curve.pens[1].values, (std::vector<double>{100, 101, 102, 103, 104}));
  EXPECT_EQ(curve.sampleSeconds, -1);
  EXPECT_EQ(curve.shownStart, curve.requestedStart);
  EXPECT_EQ(curve.shownEnd, curve.requestedEnd);
}

// The first load makes the shown window equal to the requested one, so the second answers 0
// without a query. The reload flag forces one more query for the same window and is cleared by it.
TEST_F(HisCurveQueryTest, SameWindowTwiceQueriesOnceUnlessAReloadIsAsked) {
  ASSERT_EQ(curve.LoadHistory(), 1);
  EXPECT_EQ(curve.LoadHistory(), 0);
  EXPECT_EQ(tables.calls.size(), 1u);
  curve.reload = 1;
  EXPECT_EQ(curve.LoadHistory(), 1);
  EXPECT_EQ(tables.calls.size(), 2u);
  EXPECT_EQ(curve.reload, 0);
}

// Start mode 0 takes two queries. The first searches for one record from the requested start up to
// the year 9999 and finds the one at 10:00. The one-hour window of 1971 moves there, and the
// second query loads 10:00 to 11:00.
TEST_F(HisCurveQueryTest, StartAtTheEarliestRecordKeepsTheWindowLength) {
  curve.startMode = 0;
  curve.requestedStart = Dt(1971, 1, 1);
  curve.requestedEnd = Dt(1971, 1, 1, 1);
  ASSERT_EQ(curve.LoadHistory(), 1);
  ASSERT_EQ(tables.calls.size(), 2u);
  EXPECT_EQ(tables.calls[0].settings.maxRecords, 1);
  EXPECT_EQ(tables.calls[0].start, Dt(1971, 1, 1));
  EXPECT_EQ(tables.calls[0].end, Dt(9999, 1, 1));
  EXPECT_EQ(tables.calls[1].settings.maxRecords, 1000000);
  // The search matched one record. The fake logs the settings before it resets the count, so 0
  // proves that this 1 was not carried into the second query.
  EXPECT_EQ(tables.calls[1].settings.matchCount, 0);
  EXPECT_EQ(hisq::Show(tables.calls[1].start), "2020-05-01 10:00:00");
  EXPECT_EQ(hisq::Show(tables.calls[1].end), "2020-05-01 11:00:00");
  EXPECT_EQ(hisq::Show(curve.requestedStart), "2020-05-01 10:00:00");
  EXPECT_EQ(hisq::Show(curve.requestedEnd), "2020-05-01 11:00:00");
  EXPECT_EQ(curve.shownStart, curve.requestedStart);
  EXPECT_EQ(curve.shownEnd, curve.requestedEnd);
  EXPECT_EQ(curve.pointTimes.size(), 5u);
  EXPECT_EQ(curve.LoadHistory(), 0);
}

TEST_F(HisCurveQueryTest, AnEmptyTableLeavesTheWindowAsAskedFor) {
  curve.startMode = 0;
  curve.tableName = "Empty";
  tables.AddTable("Empty", {"Temp", "Press"});
  curve.requestedStart = Dt(1971, 1, 1);
  curve.requestedEnd = Dt(1971, 1, 2);
  ASSERT_EQ(curve.LoadHistory(), 1);
  // The widened end of the search is not kept.
  EXPECT_EQ(curve.shownEnd, Dt(1971, 1, 2));
  EXPECT_EQ(curve.requestedStart, Dt(1971, 1, 1));
  EXPECT_TRUE(curve.pointTimes.empty());
}

TEST_F(HisCurveQueryTest, AFailedQueryPutsTheShownWindowBack) {
  curve.startMode = 0;
  curve.requestedStart = Dt(1971, 1, 1);
  curve.requestedEnd = Dt(1971, 1, 1, 1);
  tables.throwOnCall = 2;
  EXPECT_THROW(curve.LoadHistory(), std::runtime_error);
  // The earliest record was found before the failure: the window moved there,
  // and the shown window is the requested one, not the search's.
  EXPECT_EQ(hisq::Show(curve.shownStart), "2020-05-01 10:00:00");
  EXPECT_EQ(hisq::Show(curve.shownEnd), "2020-05-01 11:00:00");
  tables.throwOnCall = 1;
  // The fake compares throwOnCall with the number of logged calls, so the log must be emptied for
  // the next query to be call 1. Now the search itself fails, before the window can move.
  tables.calls.clear();
  curve.requestedStart = Dt(1971, 1, 1);
  curve.requestedEnd = Dt(1971, 1, 3);
  EXPECT_THROW(curve.LoadHistory(), std::runtime_error);
  EXPECT_EQ(curve.shownStart, Dt(1971, 1, 1));
  EXPECT_EQ(curve.shownEnd, Dt(1971, 1, 3));
}

TEST_F(HisCurveQueryTest, TimeFieldPensAndSourceDecideWhetherToQuery) {
  curve.timeFieldName = "VEXO_TIME";
  // A disabled pen and a pen without a name add no field. Press is then the second queried field
  // but the third pen, and its values must still land in pens[2].
  curve.pens = {Pen("Temp", 0), Pen(""), Pen("Press")};
  ASSERT_EQ(curve.LoadHistory(), 1);
  EXPECT_EQ(tables.calls.back().fields, (std::vector<CString>{"VEXO_TIME", "Press"}));
  EXPECT_TRUE(curve.pens[0].values.empty());
  EXPECT_EQ(curve.pens[2].values.size(), 5u);

  // No case sends a query, but the answers differ: 0 for a failed source or a foreign time field,
  // 1 for an external source, a blank table name, a source that is not ready or an empty time
  // field.
  const struct {
    const char* what;
    std::int32_t failed, kind;
    const char* table;
    const char* timeField;
    bool ready;
    int answer;
  } cases[] = {
      {"source failed", 1, 0, "Group1", "VEXO_Time", true, 0},
      {"external source", 0, 1, "Group1", "VEXO_Time", true, 1},
      {"no table", 0, 0, "  ", "VEXO_Time", true, 1},
      {"not ready", 0, 0, "Group1", "VEXO_Time", false, 1},
      {"no time field", 0, 0, "Group1", "", true, 1},
      {"other time field", 0, 0, "Group1", "TIMES", true, 0},
  };
  for (const auto& c : cases) {
    tables.calls.clear();
    curve.sourceFailed = c.failed;
    curve.sourceKind = c.kind;
    curve.tableName = c.table;
    curve.timeFieldName = c.timeField;
    tables.ready = c.ready;
    // The load above already shows this window. Without the flag, an unchanged window could by
    // itself explain why no query was sent.
    curve.reload = 1;
    EXPECT_EQ(curve.LoadHistory(), c.answer) << c.what;
    EXPECT_TRUE(tables.calls.empty()) << c.what;
  }
}

TEST_F(HisCurveQueryTest, LoadCurveDataNeedsListsOfEqualLength) {
  curve.pointTimes = {1.0};
  curve.pens[0].values = {7.0};
  QuerySettings settings;
  // The fraction is dropped: 2.9 gives a sampleSeconds of 2, where rounding would give 3.
  settings.interval = 2.9f;
  // One list for the time and one for each pen. The last stays empty at first, so the lengths are
  // 1, 1 and 0 and the old points must survive; three empty lists must not replace them either.
  CQueryResult uneven(3);
  uneven[0].AddTail(COleVariant(Dt(2020, 1, 1)));
  uneven[1].AddTail(COleVariant(1.0));
  curve.LoadCurveData(0, uneven, settings);
  EXPECT_EQ(curve.pointTimes, std::vector<double>{1.0});
  EXPECT_EQ(curve.pens[0].values, std::vector<double>{7.0});
  CQueryResult empty(3);
  curve.LoadCurveData(0, empty, settings);
  EXPECT_EQ(curve.pointTimes, std::vector<double>{1.0});

  uneven[2].AddTail(COleVariant(static_cast<std::int32_t>(5)));
  // A two-hour window from 1971-01-01 moves to the first loaded point and keeps its length, which
  // gives 2020-01-01 00:00 to 02:00.
  curve.requestedStart = Dt(1971, 1, 1);
  curve.requestedEnd = Dt(1971, 1, 1, 2);
  curve.LoadCurveData(0, uneven, settings);
  EXPECT_EQ(curve.pointTimes, std::vector<double>{static_cast<DATE>(Dt(2020, 1, 1))});
  EXPECT_EQ(curve.pens[1].values, std::vector<double>{5.0});
  EXPECT_EQ(curve.sampleSeconds, 2);
  EXPECT_EQ(curve.requestedStart, Dt(2020, 1, 1));
  EXPECT_EQ(hisq::Show(curve.requestedEnd), "2020-01-01 02:00:00");
}

// In span mode 0 a positive span counts back from the end and a negative one forward from the
// start: for 10:00 to 11:00, 2 hours give 09:00 to 11:00 and -3 hours give 10:00 to 13:00. Modes 1
// and 2 leave the window alone and clear the span.
TEST_F(HisCurveQueryTest, GetTimeWindowAppliesAPendingSpanInSpanModeZero) {
  const struct {
    std::int32_t spanMode;
    double pendingHours;
    const char* start;
    const char* end;
    bool pendingKept;
  } cases[] = {
      {0, 2.0, "2020-05-01 09:00:00", "2020-05-01 11:00:00", true},
      {0, -3.0, "2020-05-01 10:00:00", "2020-05-01 13:00:00", true},
      {0, 1.0, "2020-05-01 10:00:00", "2020-05-01 11:00:00", true},   // same length
      {0, -1.0, "2020-05-01 10:00:00", "2020-05-01 11:00:00", true},  // same length
      {0, 0.0, "2020-05-01 10:00:00", "2020-05-01 11:00:00", true},
      {1, 2.0, "2020-05-01 10:00:00", "2020-05-01 11:00:00", false},
      {2, -2.0, "2020-05-01 10:00:00", "2020-05-01 11:00:00", false},
  };
  for (const auto& c : cases) {
    curve.spanMode = c.spanMode;
    curve.pendingSpan = COleDateTimeSpan(c.pendingHours / 24.0);
    COleDateTime start = Dt(2020, 5, 1, 10);
    COleDateTime end = Dt(2020, 5, 1, 11);
    curve.GetTimeWindow(start, end);
    EXPECT_EQ(hisq::Show(start), c.start) << c.spanMode << " " << c.pendingHours;
    EXPECT_EQ(hisq::Show(end), c.end) << c.spanMode << " " << c.pendingHours;
    // A span of zero looks the same as a cleared one, so the row with 0.0 hours cannot count as
    // kept.
    EXPECT_EQ(curve.pendingSpan.GetTotalDays() != 0.0, c.pendingKept && c.pendingHours != 0.0);
  }
}

// GetTimeWindow keeps the span in mode 0, so the load has to clear it, or it would be applied
// again. Half an hour back from 11:00 is 10:30, which leaves the records at 10:30, 10:45 and
// 11:00.
TEST_F(HisCurveQueryTest, TheLoadQueriesTheWindowThePendingSpanGivesAndClearsIt) {
  curve.pendingSpan = COleDateTimeSpan(0.5 / 24.0);
  ASSERT_EQ(curve.LoadHistory(), 1);
  EXPECT_EQ(hisq::Show(tables.calls.back().start), "2020-05-01 10:30:00");
  EXPECT_EQ(curve.pendingSpan.GetTotalDays(), 0.0);
  EXPECT_EQ(curve.pointTimes.size(), 3u);
}

// LoadHistory answers 0 without a query while sourceFailed is 1, so a change of source must reset
// it before loading can resume.
TEST_F(HisCurveQueryTest, SourceChangesAreAcceptedAndClearTheFailure) {
  curve.sourceFailed = 1;
  EXPECT_EQ(curve.TestSourceChange(), 0);
  EXPECT_EQ(curve.OnSourceNamesChanged(), 0);
  EXPECT_EQ(curve.sourceFailed, 0);
}

}  // namespace
