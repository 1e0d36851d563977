// The history curve: its stream form from hand-written bytes, the
// preparation, the start modes at fixed "now" values, the incremental load
// against a recording table source, paging, methods and drawing.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "HisPicRecords.h"
#include "controls/ControlHarness.h"
#include "curves/CurveDialogs.h"
#include "curves/CurveDlgLogic.h"
#include "curves/CurveDocument.h"
#include "curves/CurveImageList.h"
#include "curves/DrawHisPic.h"
#include "curves/RegisterCurves.h"
#include "graphics/ObjRecords.h"
#include "graphics/RunContext.h"
#include "os/Clock.h"
#include "os/StringTable.h"
#include "os/Time.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "storage/HisQueryFakes.h"
#include "gdi/FontTextRenderer.h"
#include "ui/Input.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlList.h"
#include "widgets/DlgBase.h"
#include "widgets/DlgTestSupport.h"

using namespace ctltest;
using namespace hisrec_test;
using hisq::Dt;
using hisq::Show;

namespace {

// Base of the history curve tests: a fixed time zone, a clock the test sets by hand and a table
// source that records each query. A test loads a curve from a hand-built record, moves its window
// or calls a method, then compares the window, the queries and the held samples.
class HisPicTest : public ControlRunTest {
protected:
  void SetUp() override {
    EXPECT_TRUE(RegisterCurveClasses());
    // CTime reads its fields as local time, so the zone is pinned to UTC and the expected times do
    // not depend on the machine. The new TZ value takes effect through tzset.
    setenv("TZ", "UTC0", 1);
    tzset();
    scope = std::make_unique<ScopedClockForTests>(clock);
    SetNow(2021, 6, 16, 12, 0, 0);
  }
  void TearDown() override {
    scope.reset();
    unsetenv("TZ");
    tzset();
  }
  // The fields are local time; under the pinned zone they are the same numbers in UTC.
  void SetNow(int y, int mo, int d, int h, int mi, int s) { clock.SetNow(CTime(y, mo, d, h, mi, s).GetTime()); }

  std::unique_ptr<CDrawHisPic> Load(const HisPicRec& rec, CRect rc = CRect(0, 0, 400, 300)) {
    auto curve = LoadAs<CDrawHisPic>(HisPicRecord(rec, rc));
    // The source is attached once the curve has been read and prepared, so tables.calls starts
    // with the first query made after Load. A failed load gives null, which callers have to check.
    if (curve) curve->m_query.services.tables = &tables;
    return curve;
  }

  // A group G1 with float member Temp and integer member Count, one record
  // a minute from 10:00 to 12:00 on 2021-06-16.
  void StoreMinutes() {
    // AddTable hands back the existing table when the name is already known; other tests rely on
    // this to edit or extend stored records.
    auto& records = tables.AddTable("G1", {"Temp", "Count"}).records;
    for (int m = 0; m <= 120; ++m) {
      hisq::FakeRecord r;
      // Minute 90 becomes 10 + 1 = 11 hours and 30 minutes. Both ends are stored, 121 records in
      // all, and Temp equals the minutes since 10:00, so a sample's value tells which record it
      // came from.
      r.time = Dt(2021, 6, 16, 10 + m / 60, m % 60);
      r.values["Temp"] = COleVariant(static_cast<float>(m));
      r.values["Count"] = COleVariant(static_cast<std::int32_t>(1000 + m));
      records.push_back(r);
    }
  }

  static HisPicRec TwoPens() {
    HisPicRec rec;
    PenRec a;
    a.content = "Temp";
    PenRec b;
    b.content = "Count";
    b.minText = "1000";
    b.maxText = "1200";
    rec.pens = {a, b};
    // A pen is shown only when its content is among the choices, so both names are listed here.
    rec.choices = {"Temp", "Count"};
    return rec;
  }

  // The clock is declared before the scope that refers to it, so it is destroyed after it.
  FakeClock clock;
  std::unique_ptr<ScopedClockForTests> scope;
  hisq::FakeTableSource tables;
};

// --- stream form and preparation ----------------------------------------------

TEST_F(HisPicTest, LoadsTheStreamFormAndPrepares) {
  HisPicRec rec = TwoPens();
  rec.pens[1].shown = 1;
  rec.pens.push_back(PenRec());
  rec.pens[2].content = "Other";  // not a choice: hidden
  // Equal ends would leave a range of zero height; preparation widens it to minimum + 100, so 5
  // and 5 become 5 to 105.
  rec.pens[2].minText = "5";
  rec.pens[2].maxText = "5";
  rec.timeMajor = 10;
  rec.timeStep = 3;
  rec.links = {s, f, s};
  auto curve = Load(rec);
  ASSERT_TRUE(curve);
  EXPECT_EQ("Curve1", curve->m_strName.str());
  EXPECT_EQ("G1", curve->m_strGroup.str());
  EXPECT_EQ("s5", curve->m_strSource[5].str());
  EXPECT_EQ(0x112233u, curve->m_crTime);
  EXPECT_EQ(0x808081u, curve->m_penTimeMinor.lopnColor);
  ASSERT_EQ(3u, curve->m_arrPens.size());
  EXPECT_EQ(7, curve->m_arrPens[0].nameLink.kind);
  EXPECT_EQ("second", curve->m_arrPens[0].nameLink.text2.str());
  EXPECT_EQ(1, curve->m_arrPens[1].shown);
  EXPECT_EQ(0, curve->m_arrPens[2].shown);
  EXPECT_EQ(5.0f, curve->m_arrPens[2].minimum);
  EXPECT_EQ(105.0f, curve->m_arrPens[2].maximum);
  ASSERT_EQ(3u, curve->m_arrLinks.size());
  EXPECT_EQ(f, curve->m_arrLinks[1].dataId);
  EXPECT_EQ(3, curve->m_nListFlags);
  // Ten divisions with a label every third: four label positions.
  EXPECT_EQ(4, curve->LabelCount());
  // The zoom handles start one major division inside each end, on a scale of 0 to 1000. Ten time
  // divisions give 1000 / 10 = 100 and 900; 250 and 750 are what four value divisions give.
  EXPECT_EQ(100, curve->m_nTimeZoom[0]);
  EXPECT_EQ(900, curve->m_nTimeZoom[1]);
  EXPECT_EQ(250, curve->m_nValueZoom[0]);
  EXPECT_EQ(750, curve->m_nValueZoom[1]);
  EXPECT_EQ(3600.0f, curve->m_fSpan);
  EXPECT_EQ("%H:%M:%S", curve->m_strLabelPattern.str());
  // Start mode 1: the window ends now.
  EXPECT_EQ("2021-06-16 11:00:00", Show(curve->m_tStart));
  EXPECT_EQ("2021-06-16 12:00:00", Show(curve->m_tEnd));
}

TEST_F(HisPicTest, EmptyChoicesHideEveryShownPenAndZeroDivisionsKeepTheZoom) {
  HisPicRec rec = TwoPens();
  rec.choices.clear();
  // With no divisions there is no width to move the handles in by, so they stay at 0 and 1000. The
  // label count still comes out as 1, not 0.
  rec.timeMajor = 0;
  auto curve = Load(rec);
  ASSERT_TRUE(curve);
  EXPECT_EQ(0, curve->m_arrPens[0].shown);
  EXPECT_EQ(0, curve->m_arrPens[1].shown);
  EXPECT_EQ(0, curve->m_nTimeZoom[0]);
  EXPECT_EQ(1000, curve->m_nTimeZoom[1]);
  EXPECT_EQ(1, curve->LabelCount());
}

TEST_F(HisPicTest, CountsBeyondTheBytesLeftAreRefused) {
  HisPicRec rec = TwoPens();
  // The record announces more items than its bytes can hold. The load must report a fault and hand
  // back no object instead of a partly filled curve.
  rec.countOverflow = true;
  Loaded l = LoadControl(HisPicRecord(rec));
  EXPECT_NE("", l.fault);
  EXPECT_EQ(nullptr, l.obj);
}

TEST_F(HisPicTest, LengthUnitsAndNames) {
  CDrawHisPic curve;
  const struct {
    std::int32_t length, unit;
    // Months count as 31 days and years as 365: two months are 2 * 31 * 86400 = 5356800 s. Unit 9
    // is unknown and leaves the output alone, which the -1 in the last row shows.
    float seconds;
  } rows[] = {{2, 4, 5356800.0f}, {3, 0, 3.0f}, {2, 1, 120.0f}, {1, 3, 86400.0f}, {1, 5, 31536000.0f}, {4, 9, -1.0f}};
  for (const auto& r : rows) {
    curve.m_nLength = r.length;
    curve.m_nLengthUnit = r.unit;
    float s = -1.0f;
    curve.LengthToSeconds(s);
    EXPECT_EQ(r.seconds, s) << r.unit;
  }
  std::int32_t code = 1;
  CString name;
  // The last argument chooses the direction: true turns a code into its name, false a name into
  // its code. Both report an unknown input by returning false.
  EXPECT_TRUE(CDrawHisPic::GetUnitName(code, name, true));
  EXPECT_EQ(LoadResString(313), name);
  code = 6;
  EXPECT_FALSE(CDrawHisPic::GetUnitName(code, name, true));
  // A unit is recognised by more than one spelling, so each of these resource texts has to be
  // accepted when read back.
  for (unsigned id : {306u, 307u, 313u, static_cast<unsigned>(IDS_UNIT_HOUR_SHORT), 308u, 310u, 311u, 312u}) {
    CString n = LoadResString(id);
    code = -1;
    EXPECT_TRUE(CDrawHisPic::GetUnitName(code, n, false)) << id;
  }
  CString unknown("week");
  EXPECT_FALSE(CDrawHisPic::GetUnitName(code, unknown, false));
}

TEST_F(HisPicTest, StartModesAtFixedNowValues) {
  // Modes 3 to 6 place the start at an hour of today, an hour of yesterday, a day of this month
  // and a day of last month. The dates sit on month, year and leap-day borders: yesterday of
  // 2021-03-01 is 28 February, that of 2024-03-01 is 29 February.
  const struct {
    int y, mo, d, h;
    std::int32_t mode, today, yesterday, thisDay, lastDay;
    const char* start;
    const char* end;
  } rows[] = {
      {2021, 6, 16, 12, 0, 0, 0, 1, 1, "1971-01-01 00:00:00", "1971-01-01 01:00:00"},
      {2021, 6, 16, 12, 1, 0, 0, 1, 1, "2021-06-16 11:00:00", "2021-06-16 12:00:00"},
      {2021, 6, 16, 12, 3, 8, 0, 1, 1, "2021-06-16 08:00:00", "2021-06-16 09:00:00"},
      {2021, 3, 1, 12, 4, 0, 23, 1, 1, "2021-02-28 23:00:00", "2021-03-01 00:00:00"},
      {2024, 3, 1, 12, 4, 0, 6, 1, 1, "2024-02-29 06:00:00", "2024-02-29 07:00:00"},
      {2021, 6, 16, 12, 5, 0, 0, 30, 1, "2021-06-30 00:00:00", "2021-06-30 01:00:00"},
      {2021, 1, 10, 12, 6, 0, 0, 1, 31, "2020-12-31 00:00:00", "2020-12-31 01:00:00"},
      {2024, 3, 10, 12, 6, 0, 0, 1, 29, "2024-02-29 00:00:00", "2024-02-29 01:00:00"},
      // Dates that do not exist keep the window as it was.
      {2021, 3, 10, 12, 6, 0, 0, 1, 29, "2000-01-01 00:00:00", "2000-01-01 01:00:00"},
      {2021, 6, 16, 12, 3, 24, 0, 1, 1, "2000-01-01 00:00:00", "2000-01-01 01:00:00"},
      {2021, 6, 16, 12, 5, 0, 0, 0, 1, "2000-01-01 00:00:00", "2000-01-01 01:00:00"},
      {2021, 6, 16, 12, 9, 0, 0, 1, 1, "2000-01-01 00:00:00", "2000-01-01 01:00:00"},
  };
  for (const auto& r : rows) {
    SetNow(r.y, r.mo, r.d, r.h, 0, 0);
    CDrawHisPic curve;
    curve.m_nLength = 1;
    curve.m_nLengthUnit = 2;
    curve.m_fSpan = 3600.0f;
    curve.m_nStartMode = r.mode;
    curve.m_nTodayHour = r.today;
    curve.m_nYesterdayHour = r.yesterday;
    curve.m_nThisMonthDay = r.thisDay;
    curve.m_nLastMonthDay = r.lastDay;
    // A marker window in 2000, equal to no computed result; a refused mode, hour or day shows as
    // this window unchanged.
    curve.m_tStart = Dt(2000, 1, 1);
    curve.m_tEnd = Dt(2000, 1, 1, 1);
    curve.ComputeWindowFromStartMode();
    EXPECT_EQ(r.start, Show(curve.m_tStart)) << r.mode << " " << r.mo;
    EXPECT_EQ(r.end, Show(curve.m_tEnd)) << r.mode << " " << r.mo;
  }
  // Mode 2: the latest count of units ending now, whatever the curve's own
  // length; without a latest length the curve's own length ends now.
  const struct {
    std::int32_t count, unit;
    const char* start;
  } latest[] = {{2, 2, "2021-06-16 10:00:00"}, {10, 1, "2021-06-16 11:50:00"}, {2, 1, "2021-06-16 11:58:00"},
                {0, 1, "2021-06-16 11:00:00"}, {5, -1, "2021-06-16 11:00:00"}};
  for (const auto& l : latest) {
    CDrawHisPic curve;
    curve.m_nStartMode = 2;
    curve.m_nLatestCount = l.count;
    curve.m_nLatestUnit = l.unit;
    curve.m_nLength = 1;
    curve.m_nLengthUnit = 2;
    SetNow(2021, 6, 16, 12, 0, 0);
    curve.ComputeWindowFromStartMode();
    EXPECT_EQ(l.start, Show(curve.m_tStart)) << l.count << " x " << l.unit;
    EXPECT_EQ("2021-06-16 12:00:00", Show(curve.m_tEnd)) << l.count << " x " << l.unit;
  }
}

TEST_F(HisPicTest, PenRangesFollowTheValueAxis) {
  CDrawHisPic curve;
  curve.m_fRefMin = 0;
  curve.m_fRefMax = 100;
  curve.m_fValueBottom = 25;
  curve.m_fValueTop = 75;
  float top = 0, bottom = 0;
  // The maximum comes before the minimum. The axis shows 25 to 75 of the reference range 0 to 100,
  // so the pen gets the same fractions of its own range: 1000 + 0.75 * 200 = 1150 at the top and
  // 1000 + 0.25 * 200 = 1050 at the bottom.
  curve.MapPenRange(1200, 1000, top, bottom);
  EXPECT_FLOAT_EQ(1150, top);
  EXPECT_FLOAT_EQ(1050, bottom);
}

// --- loading -------------------------------------------------------------------------

TEST_F(HisPicTest, LoadsTheWindowAndPlotsIntegerMembers) {
  StoreMinutes();
  auto curve = Load(TwoPens());
  ASSERT_TRUE(curve);
  curve->m_tStart = Dt(2021, 6, 16, 10);
  curve->m_tEnd = Dt(2021, 6, 16, 11);
  // The query returns 1 when it loaded something. Both ends of the window are included, so one
  // hour of minute records gives 61 samples, and the time column is asked for ahead of the pens'
  // members.
  ASSERT_EQ(1, curve->QueryGridRecords());
  ASSERT_EQ(1u, tables.calls.size());
  EXPECT_EQ((std::vector<CString>{"VEXO_Time", "Temp", "Count"}), tables.calls[0].fields);
  ASSERT_EQ(61u, curve->m_arrTimes.size());
  EXPECT_EQ(0.0f, curve->m_arrValues[0][0]);
  EXPECT_EQ(1060.0f, curve->m_arrValues[1][60]);
  // The loaded window is remembered next to the samples. The second call finds the same window and
  // returns 0 without asking the source.
  EXPECT_EQ(curve->m_tStart, curve->m_tQueriedStart);
  EXPECT_EQ(0, curve->QueryGridRecords());  // unchanged window
}

TEST_F(HisPicTest, MovesByLessThanTheWindowQueryOnlyTheNewPart) {
  StoreMinutes();
  auto curve = Load(TwoPens());
  curve->m_tStart = Dt(2021, 6, 16, 10, 30);
  curve->m_tEnd = Dt(2021, 6, 16, 11, 30);
  curve->m_fSpan = 3600;
  ASSERT_EQ(1, curve->QueryGridRecords());
  // The window goes from 10:30-11:30 to 11:00-12:00. The held half from 11:00 stays, older samples
  // are dropped and only 11:30-12:00 is fetched. The 11:30 record belongs to both parts and must
  // be held once, which the count of 61 confirms.
  curve->DoButtonAction(4);  // forward half a window
  ASSERT_EQ(1, curve->QueryGridRecords());
  ASSERT_EQ(2u, tables.calls.size());
  EXPECT_EQ("2021-06-16 11:30:00", Show(tables.calls[1].start));
  EXPECT_EQ("2021-06-16 12:00:00", Show(tables.calls[1].end));
  ASSERT_EQ(61u, curve->m_arrTimes.size());  // 11:00 .. 12:00 (12:00 is the last record)
  EXPECT_EQ("2021-06-16 11:00:00", Show(COleDateTime(curve->m_arrTimes.front())));
  EXPECT_EQ(60.0f, curve->m_arrValues[0].front());
  EXPECT_EQ(120.0f, curve->m_arrValues[0].back());

  // Going back, the fetched half has to be put in front of the held one, and the samples after
  // 11:30 have to go.
  curve->DoButtonAction(1);  // back half a window
  ASSERT_EQ(1, curve->QueryGridRecords());
  EXPECT_EQ("2021-06-16 10:30:00", Show(tables.calls[2].start));
  EXPECT_EQ("2021-06-16 11:00:00", Show(tables.calls[2].end));
  ASSERT_EQ(61u, curve->m_arrTimes.size());
  // Rising times rule out a sample held twice or out of order; the step of exactly 1 in Temp rules
  // out one lost where the two parts meet.
  for (std::size_t k = 1; k < curve->m_arrTimes.size(); ++k) {
    ASSERT_LT(curve->m_arrTimes[k - 1], curve->m_arrTimes[k]) << k;
    ASSERT_EQ(curve->m_arrValues[0][k - 1] + 1.0f, curve->m_arrValues[0][k]) << k;
  }
  EXPECT_EQ(30.0f, curve->m_arrValues[0].front());
  EXPECT_EQ(1090.0f, curve->m_arrValues[1].back());

  // After a whole window's move the old and new windows share only their border, so nothing held
  // is reused. Records begin at 10:00, hence 31 samples for 09:30-10:30.
  curve->DoButtonAction(0);  // a whole window: all of it again
  ASSERT_EQ(1, curve->QueryGridRecords());
  EXPECT_EQ("2021-06-16 09:30:00", Show(tables.calls[3].start));
  EXPECT_EQ("2021-06-16 10:30:00", Show(tables.calls[3].end));
  EXPECT_EQ(31u, curve->m_arrTimes.size());
}

TEST_F(HisPicTest, AnEdgeDragReloadsTheWholeWindow) {
  StoreMinutes();
  auto curve = Load(TwoPens());
  curve->m_tStart = Dt(2021, 6, 16, 10, 30);
  curve->m_tEnd = Dt(2021, 6, 16, 11, 30);
  curve->QueryGridRecords();
  // Kind 1 is what a press on the start handle sets. A shift is pending as well, yet with an edge
  // moved the window's length has changed, so the query must cover 10:50-11:30 in full instead of
  // just a shifted part; that is 41 records.
  curve->m_nChangeKind = 1;
  curve->m_pendingShift = COleDateTimeSpan(0.01);
  curve->m_tStart = Dt(2021, 6, 16, 10, 50);
  ASSERT_EQ(1, curve->QueryGridRecords());
  EXPECT_EQ("2021-06-16 10:50:00", Show(tables.calls[1].start));
  EXPECT_EQ("2021-06-16 11:30:00", Show(tables.calls[1].end));
  EXPECT_EQ(41u, curve->m_arrTimes.size());
}

TEST_F(HisPicTest, UnequalListsAreRefusedAndTheProbeMovesA1971Window) {
  auto curve = Load(TwoPens());
  curve->m_arrTimes = {1.0};
  curve->m_arrValues[0] = {5.0f};
  // One time, one value for the first pen and none for the second. The lists are parallel and
  // share one index, so a result with unequal lengths is dropped whole and the held sample stays.
  CQueryResult uneven(3);
  uneven[0].AddTail(COleVariant(Dt(2021, 1, 1)));
  uneven[1].AddTail(COleVariant(1.0f));
  curve->LoadCurveData(0, uneven);
  EXPECT_EQ(std::vector<DATE>{1.0}, curve->m_arrTimes);

  StoreMinutes();
  curve->m_arrTimes.clear();
  curve->m_arrValues[0].clear();
  // Start mode 0 with the window at its 1971 start means the first record's time is not known yet.
  // The query first asks for a single record, moves the window to that record's time with the 1800
  // s length kept, and then loads it: two calls for one request.
  curve->m_nStartMode = 0;
  curve->m_tStart = hiscurve::FirstRecordStart();
  curve->m_tEnd = hiscurve::AddSeconds(curve->m_tStart, 1800);
  ASSERT_EQ(1, curve->QueryGridRecords());
  ASSERT_EQ(2u, tables.calls.size());
  EXPECT_EQ(1, tables.calls[0].settings.maxRecords);
  EXPECT_EQ("2021-06-16 10:00:00", Show(curve->m_tStart));
  EXPECT_EQ("2021-06-16 10:30:00", Show(curve->m_tEnd));
  EXPECT_EQ("2021-06-16 10:00:00", Show(tables.calls[1].start));
  EXPECT_EQ(31u, curve->m_arrTimes.size());
}

// --- paging, methods and publication ----------------------------------------------

TEST_F(HisPicTest, ButtonTwoMovesBackOneDivisionAndPublishes) {
  StoreMinutes();
  HisPicRec rec = TwoPens();
  rec.links = {s, f, s};
  auto curve = Load(rec);
  curve->m_tStart = Dt(2021, 6, 16, 11);
  curve->m_tEnd = Dt(2021, 6, 16, 12);
  // One hour in six major divisions makes a step of ten minutes, from 11:00 to 10:50.
  curve->DoButtonAction(2);
  EXPECT_EQ("2021-06-16 10:50:00", Show(curve->m_tStart));
  // The links receive the start time, the length and the unit name, in that order. Links 0 and 2
  // are the same object here, so the unit name overwrites the start time.
  curve->PublishWindow();
    EXPECT_EQ(1.0f, Float(f));
  // Link 2 also names string s: the unit name comes last.
  EXPECT_EQ(LoadResString(308).str(), Text(s));
  // Publishing divides by a month of 30 days: 31 / 30 = 1.0333. LengthToSeconds counts 31 days for
  // the same unit, so the two do not mirror each other.
  curve->m_tEnd = hiscurve::AddSeconds(curve->m_tStart, 31 * 86400);
  curve->m_nLengthUnit = 4;
  curve->PublishWindow();
  EXPECT_NEAR(1.0333f, Float(f), 1e-4);
}

// One script call of a curve method. Arguments are pushed in the order they are chained, then Run
// calls the method and pops its single result. The record points at the object's own stack and
// temporaries, so a MethodCall must not be copied, and it has to be a named variable when its
// record or result is read after Run.
struct MethodCall {
  explicit MethodCall(std::int32_t method) {
    stack.Init(cells, 32, 0);
    record.nMethod = method;
    record.pStack = &stack;
    record.pTemps = &temps;
  }
  MethodCall& Num(float v) {
    stack.PushFloat(v);
    return *this;
  }
  MethodCall& Str(const char* text) {
    stack.PushString(temps.New(CString(text)));
    return *this;
  }
  float Run(CDrawHisPic& curve) {
    // The method must leave one value on the stack even when it fails, because the pop below is
    // unconditional.
    EXPECT_TRUE(curve.CallMethod(&record));
    CScriptValue cell;
    stack.Pop(cell);
    result = cell;
    return cell.AsFloat();
  }
  CScriptValue cells[32];
  CScriptStack stack;
  CScriptTemps temps;
  CObjMethodRecord record;
  CScriptValue result;
};

TEST_F(HisPicTest, MethodsByNumber) {
  StoreMinutes();
  auto curve = Load(TwoPens());
  curve->m_tStart = Dt(2021, 6, 16, 11);
  curve->m_tEnd = Dt(2021, 6, 16, 12);
  // Setting the start keeps the window's length and loads the new window at once. Text that is no
  // time returns 1 and moves nothing.
  MethodCall(0).Str("2021/06/16 10:15:00").Run(*curve);
  EXPECT_EQ("2021-06-16 10:15:00", Show(curve->m_tStart));
  EXPECT_EQ("2021-06-16 11:15:00", Show(curve->m_tEnd));
  EXPECT_EQ(61u, curve->m_arrTimes.size());
  EXPECT_EQ(1.0f, MethodCall(0).Str("not a time").Run(*curve));
  {
    // Kept as a variable because the string result is read after the call has returned.
    MethodCall get(1);
    get.Run(*curve);
    ASSERT_TRUE(get.result.AsString());
    EXPECT_EQ("2021-06-16 10:15:00", get.result.AsString()->str());
  }
  EXPECT_EQ(0.0f, MethodCall(7).Run(*curve));
  // A length of 0.5 is refused with 1. The next call takes 2 and keeps the start, so the end
  // becomes 10:15 plus two hours.
  EXPECT_EQ(1.0f, MethodCall(2).Num(0.5f).Run(*curve));
  EXPECT_EQ(0.0f, MethodCall(2).Num(2.0f).Run(*curve));
  EXPECT_EQ("2021-06-16 12:15:00", Show(curve->m_tEnd));
  EXPECT_EQ(2.0f, MethodCall(3).Run(*curve));
  // The unit is chosen by its name. Two units are now two minutes, so the end drops from 12:15 to
  // 10:17.
  MethodCall(4).Str(LoadResString(307).c_str()).Run(*curve);
  EXPECT_EQ(1, curve->m_nLengthUnit);
  EXPECT_EQ("2021-06-16 10:17:00", Show(curve->m_tEnd));
  // Zoom 30 acts as 20: 1/21 of the configured 120 s, around the centre.
  MethodCall(6).Num(30.0f).Run(*curve);
  EXPECT_EQ("2021-06-16 10:15:57", Show(curve->m_tStart));
  EXPECT_EQ("2021-06-16 10:16:03", Show(curve->m_tEnd));
  // Zoom n shows 1 / (n + 1) of the axis around its centre: 1 leaves half of 0 to 100, from 25 to
  // 75.
  MethodCall(8).Num(1.0f).Run(*curve);
  EXPECT_FLOAT_EQ(25.0f, curve->m_fValueBottom);
  EXPECT_FLOAT_EQ(75.0f, curve->m_fValueTop);
  EXPECT_FLOAT_EQ(1.0f, MethodCall(9).Run(*curve));
  // Pen numbers count from 1. The number -1 still hides pen 1 although the result is 1, so that
  // result does not prove that nothing happened; for pen 9, which does not exist, it is 1 as well.
  EXPECT_EQ(1.0f, MethodCall(14).Num(-1).Num(0).Run(*curve));
  EXPECT_EQ(0, curve->m_arrPens[0].shown);
  EXPECT_EQ(0.0f, MethodCall(15).Num(1).Run(*curve));
  EXPECT_EQ(0.0f, MethodCall(14).Num(2).Num(1).Run(*curve));
  EXPECT_EQ(1.0f, MethodCall(15).Num(2).Run(*curve));
  EXPECT_EQ(1.0f, MethodCall(14).Num(9).Num(1).Run(*curve));
  // A range on pen 2 changes the value axis through pen 1's range only.
  EXPECT_EQ(0.0f, MethodCall(16).Num(2).Num(5).Num(-5).Run(*curve));
  EXPECT_EQ("-5", curve->m_arrPens[1].minText.str());
  EXPECT_FLOAT_EQ(100.0f, curve->m_fValueTop);
  EXPECT_FLOAT_EQ(0.0f, curve->m_fValueBottom);
  // One method moves the axis up by one of four divisions, 100 to 125, the other moves it down by
  // its whole height, 125 to 25.
  MethodCall(26).Run(*curve);
  EXPECT_FLOAT_EQ(125.0f, curve->m_fValueTop);
  MethodCall(29).Run(*curve);
  EXPECT_FLOAT_EQ(25.0f, curve->m_fValueTop);
  MethodCall(30).Num(1).Run(*curve);
  EXPECT_EQ(1.0f, MethodCall(31).Run(*curve));
  {
    // With the data source as loaded the source text is refused: the call is marked not handled
    // and answers -1. With data source 2 the neighbouring method accepts its text and stores it in
    // the last source slot.
    MethodCall source(32);
    source.Str("x").Run(*curve);
    EXPECT_EQ(0, source.record.bHandled);
    EXPECT_EQ(-1, source.result.AsInt());
  }
  curve->m_nDataSource = 2;
  {
    MethodCall source(33);
    source.Str("x").Run(*curve);
    EXPECT_EQ(1, source.record.bHandled);
    EXPECT_EQ(0, source.result.AsInt());
    EXPECT_EQ("x", curve->m_strSource[5].str());
  }
}

TEST_F(HisPicTest, NamedMethods) {
  StoreMinutes();
  auto curve = Load(TwoPens());
  // Half an hour, so a start of 10:10 has to give an end of 10:40.
  curve->m_fSpan = 1800;
  curve->CallNamedMethod("SetVisible(0)");
  EXPECT_EQ(0, curve->m_bVisible);
  curve->CallNamedMethod("  setvisible (1) ");
  EXPECT_EQ(1, curve->m_bVisible);
  // A quoted argument is the time itself. An unquoted one names a data object whose string is
  // read, as the later call with s does; that string also shows that dots and missing seconds are
  // accepted.
  curve->CallNamedMethod("SETXSTART(\"2021-06-16 10:10:00\")");
  EXPECT_EQ("2021-06-16 10:10:00", Show(curve->m_tStart));
  EXPECT_EQ("2021-06-16 10:40:00", Show(curve->m_tEnd));
  centre.SetStringValue(s, CString("2021.06.16 11:00"));
  curve->CallNamedMethod("SetXStart(s)");
  EXPECT_EQ("2021-06-16 11:00:00", Show(curve->m_tStart));
  // An argument that gives no time, an empty method name and an unknown method are all passed
  // over, and the window stays at 11:00.
  curve->CallNamedMethod("SetXStart(bad)");
  curve->CallNamedMethod("(1)");
  curve->CallNamedMethod("SetPage(3)");
  EXPECT_EQ("2021-06-16 11:00:00", Show(curve->m_tStart));
}

// --- drawing ---------------------------------------------------------------------------

TEST_F(HisPicTest, LayoutWithTheFixedFont) {
  FixedTestFont font;
  auto curve = Load(TwoPens());
  CSurface surface{400, 300, 0x00FF00FF};
  CDC dc{&surface};
  ASSERT_TRUE(curve->Layout(&dc));
  // Time row: 12 + 2; value labels "100" and "0": 3 cells of 6 + 6.
  EXPECT_EQ(14, curve->m_nTimeRowHeight);
  EXPECT_EQ(24, curve->m_nValueLabelWidth);
  // min(height 300, width 400 - 24) / 8.
  EXPECT_EQ(37, curve->m_nButtonSize);
  // The plot keeps 5 pixels from its neighbours: left 24 + 5 = 29, right 400 - 5, bottom above the
  // time row and the buttons at 300 - 14 - 37 - 5 = 244.
  EXPECT_TRUE(RectIs(curve->m_rcPlot, CRect(29, 5, 395, 300 - 14 - 37 - 5)));
  EXPECT_TRUE(RectIs(curve->m_rcButton, CRect(24, 263, 61, 300)));
  // Hidden buttons and labels give their room back to the plot when the layout runs again: the
  // left edge moves from 29 to 5 and the bottom from 244 to 281.
  curve->m_bButtons = 0;
  curve->m_bValueLabelsHidden = 1;
  ASSERT_TRUE(curve->Layout(&dc));
  EXPECT_TRUE(RectIs(curve->m_rcPlot, CRect(5, 5, 395, 300 - 14 - 5)));
}

TEST_F(HisPicTest, DrawsGridPensGapsHandlesAndTheBox) {
  FixedTestFont font;
  StoreMinutes();
  HisPicRec rec = TwoPens();
  rec.gridHidden = 0;
  rec.gapBreak = 1;
  // The limit is in seconds. Neighbouring records are 60 s apart and stay joined; the erased
  // stretch leaves 10:29 and 10:40, 660 s apart, so the line breaks there.
  rec.gapLimit = 90;
  auto curve = Load(rec);
  auto& records = tables.AddTable("G1", {"Temp", "Count"}).records;
  records.erase(records.begin() + 30, records.begin() + 40);  // 10:30 .. 10:39 missing
  curve->m_tStart = Dt(2021, 6, 16, 10);
  curve->m_tEnd = Dt(2021, 6, 16, 11);
  curve->QueryGridRecords();
  CSurface surface{400, 300, 0x00FF00FF};
  CDC dc{&surface};
  curve->Draw(&dc, nullptr);
  const CRect plot = curve->m_rcPlot;
  EXPECT_EQ(0, curve->m_bNotDrawn);
  // A major time line at the first of six divisions, minor at the half.
  const int major = plot.left + plot.Width() * 2 / 12;
  EXPECT_EQ(0x404041u, dc.GetPixel(major, plot.top + 40));
  EXPECT_EQ(0x808081u, dc.GetPixel(plot.left + plot.Width() / 12, plot.top + 40) & 0xFFFFFF);
  // Pen 1 rises from 0 at 10:00 to 60 at 11:00 over the value range 0..100.
  const int gapX = plot.left + plot.Width() * 35 / 60;
  const int y35 = curve->ValueToY(35.0f, 0.0f, 100.0f);
  EXPECT_NE(0x0000FFu, dc.GetPixel(gapX, y35));  // broken at the gap
  const int x20 = plot.left + plot.Width() * 20 / 60;
  // The line may fall a pixel or two beside the computed height because of rounding, so a small
  // column is searched instead of one pixel.
  bool found = false;
  for (int y = curve->ValueToY(20.0f, 0.0f, 100.0f) - 2; y <= curve->ValueToY(20.0f, 0.0f, 100.0f) + 2; ++y)
    found = found || dc.GetPixel(x20, y) == 0x0000FFu;
  EXPECT_TRUE(found);
  // The box stands at the top right in quadrant 0 and is filled.
  const CRect box = curve->InfoBoxRect();
  EXPECT_EQ(plot.right, box.right);
  EXPECT_EQ(plot.top, box.top);
  EXPECT_EQ(0x7DFFFFu, dc.GetPixel(box.left + 3, box.top + 2));
}

TEST_F(HisPicTest, TheCursorDrawnTwiceLeavesThePlotAndTheReadoutWritesTheValue) {
  FixedTestFont font;
  StoreMinutes();
  HisPicRec rec = TwoPens();
  rec.pens[0].linkId = g;
  rec.pens[1].linkId = s;
  auto curve = Load(rec);
  curve->m_tStart = Dt(2021, 6, 16, 10);
  curve->m_tEnd = Dt(2021, 6, 16, 11);
  curve->QueryGridRecords();
  CSurface surface{400, 300, 0x00FF00FF};
  CDC dc{&surface};
  curve->Draw(&dc, nullptr);
  // The comparison at the end needs the pixels as they were before the cursor, so they are kept in
  // a second surface.
  const CSurface before = surface;
  curve->m_nCursorX = curve->m_rcPlot.left + 50;
  // The cursor line is drawn by inverting: the first call changes the pixels under it, a second
  // call at the same place restores them. A call too many or too few therefore leaves a line
  // behind.
  curve->DrawCursorLine(&dc);
  EXPECT_NE(before.Row(100)[curve->m_nCursorX], surface.Row(100)[curve->m_nCursorX]);
  curve->DrawCursorLine(&dc);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) ASSERT_EQ(before.Row(y)[x], surface.Row(y)[x]) << x << "," << y;

  // Half the plot: 10:30.
  const CRect plot = curve->m_rcPlot;
  // The readout fills the info table and also writes each pen's value to the data object linked to
  // it: 30 as a number to g, 1030 as text to s.
  curve->UpdateCursorReadout(plot.left + plot.Width() / 2);
  EXPECT_FLOAT_EQ(30.0f, Float(g));
  EXPECT_EQ("1030", Text(s));
  // The first index of m_info is the column and the second the row; row 1 holds the clock and the
  // pens follow from row 2.
  EXPECT_EQ("10:30:00", curve->m_info[3][1].str());
  EXPECT_EQ("30", curve->m_info[3][2].str());
  // Left of the first sample: empty values.
  curve->m_arrTimes.erase(curve->m_arrTimes.begin(), curve->m_arrTimes.begin() + 40);
  curve->m_arrValues[0].erase(curve->m_arrValues[0].begin(), curve->m_arrValues[0].begin() + 40);
  curve->m_arrValues[1].erase(curve->m_arrValues[1].begin(), curve->m_arrValues[1].begin() + 40);
  curve->UpdateCursorReadout(plot.left + 1);
  EXPECT_EQ("", curve->m_info[3][2].str());
}

TEST(CurveImageList, SharedListHoldsTheTenIconsAndSkipsBadIndexes) {
  CCurveImageList& list = SharedCurveImageList();
  EXPECT_EQ(10, list.GetImageCount());
  CSurface surface{40, 40, 0x00FFFFFF};
  CDC dc{&surface};
  // Valid indexes run from 0 to 9, so 10 and -1 are the nearest wrong ones; both must leave the
  // surface blank.
  list.DrawAt(&dc, 10, POINT{0, 0});
  list.DrawAt(&dc, -1, POINT{0, 0});
  EXPECT_EQ(0, CountOf(dc, 0x000000, 40, 40));
  list.DrawAt(&dc, 2, POINT{0, 0});
  EXPECT_GT(CountOf(dc, 0x000000, 40, 40), 20);
  EXPECT_EQ(nullptr, LoadCurveIcon(1256));
}

}  // namespace

namespace {

POINT Centre(const CRect& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

// The curve after a first drawing, driven through the fake host and view.
class HisPicInteractionTest : public HisPicTest {
protected:
  void SetUp() override {
    HisPicTest::SetUp();
    StoreMinutes();
  }
  std::unique_ptr<CDrawHisPic> Drawn(const HisPicRec& rec) {
    auto curve = Load(rec);
    curve->m_tStart = Dt(2021, 6, 16, 11);
    curve->m_tEnd = Dt(2021, 6, 16, 12);
    curve->m_bReloadNeeded = false;
    curve->QueryGridRecords();
    curve->Draw(&dc, nullptr);
    // The first load is forgotten, so a test counts only the queries it causes itself.
    tables.calls.clear();
    return curve;
  }
  // Update receives no position; it asks the host for the mouse, so the point has to be set there
  // first. The return value is the curve's own answer.
  std::int32_t At(CDrawHisPic& curve, POINT pt, std::int32_t reason) {
    host.mouse = pt;
    return curve.Update(FakeView(), reason);
  }

  FixedTestFont font;
  // The initialiser reads run while the fixture is being constructed, before SetUp, so the base
  // has to provide it by then.
  FakeHost host{&run->context};
  CSurface surface{400, 300, 0x00FF00FF};
  CDC dc{&surface};
};

TEST_F(HisPicInteractionTest, AClickOnAButtonPagesAndQueries) {
  // Buttons 2, 1 and 0 go back by a division, half a window and a whole one; 3 goes forward by a
  // division. The query covers only the time not held yet: for button 3 the window starts at 11:10
  // but just 12:00-12:10 is fetched.
  const struct {
    std::int32_t button;
    const char* start;
    const char* queriedFrom;
    const char* queriedTo;
  } rows[] = {
      {2, "2021-06-16 10:50:00", "2021-06-16 10:50:00", "2021-06-16 11:00:00"},
      {1, "2021-06-16 10:30:00", "2021-06-16 10:30:00", "2021-06-16 11:00:00"},
      {0, "2021-06-16 10:00:00", "2021-06-16 10:00:00", "2021-06-16 11:00:00"},
      {3, "2021-06-16 11:10:00", "2021-06-16 12:00:00", "2021-06-16 12:10:00"},
  };
  for (const auto& r : rows) {
    auto curve = Drawn(TwoPens());
    CRect b = curve->m_rcButton;
    // The buttons stand in a row, each m_nButtonSize wide, and m_rcButton is the first of them.
    b.OffsetRect(r.button * curve->m_nButtonSize, 0);
    EXPECT_EQ(1, At(*curve, Centre(b), kReasonPress));
    EXPECT_EQ(1, curve->m_pressed[static_cast<std::size_t>(r.button)]);
    EXPECT_EQ(1, At(*curve, Centre(b), kReasonClick));
    EXPECT_EQ(0, curve->m_pressed[static_cast<std::size_t>(r.button)]);
    EXPECT_EQ(r.start, Show(curve->m_tStart)) << r.button;
    ASSERT_EQ(1u, tables.calls.size()) << r.button;
    EXPECT_EQ(r.queriedFrom, Show(tables.calls[0].start)) << r.button;
    EXPECT_EQ(r.queriedTo, Show(tables.calls[0].end)) << r.button;
  }
}

TEST_F(HisPicInteractionTest, PressHitOrderPicksTheHandleOverItsBar) {
  auto curve = Drawn(TwoPens());
  const POINT upper = curve->HandlePoint(0), lower = curve->HandlePoint(1);
  const POINT start = curve->HandlePoint(2), end = curve->HandlePoint(3);
  // Modes 1 and 2 drag a value handle and 4 and 5 a time handle; 3 and 6 drag the bar between a
  // pair. The change kind is set only for a time edge, 1 for the start and 2 for the end, because
  // those alter the window's length.
  const struct {
    POINT pt;
    std::int32_t mode, kind;
  } rows[] = {
      {upper, 1, 0},
      {lower, 2, 0},
      {POINT{upper.x, (upper.y + lower.y) / 2}, 3, 0},
      {start, 4, 1},
      {end, 5, 2},
      {POINT{(start.x + end.x) / 2, start.y}, 6, 0},
      {POINT{200, 100}, 0, 0},
  };
  for (const auto& r : rows) {
    // Cleared by hand, so each row sees only what its own press sets.
    curve->m_nChangeKind = 0;
    At(*curve, r.pt, kReasonPress);
    EXPECT_EQ(r.mode, curve->m_nDragMode) << r.pt.x << "," << r.pt.y;
    EXPECT_EQ(r.kind, curve->m_nChangeKind) << r.mode;
    At(*curve, r.pt, kReasonRelease);
    EXPECT_EQ(0, curve->m_nDragMode);
  }
  const struct {
    POINT pt;
    UINT cursor;
  } cursors[] = {{upper, 222}, {lower, 223}, {start, 220}, {end, 221},
                 {POINT{upper.x, (upper.y + lower.y) / 2}, 219}, {POINT{(start.x + end.x) / 2, start.y}, 218},
                 {POINT{200, 100}, 136}, {Centre(curve->m_rcButton), 136}, {POINT{399, 2}, IDC_ARROW}};
  for (const auto& c : cursors) EXPECT_EQ(c.cursor, GetCursorId(curve->GetCursor(c.pt.x, c.pt.y))) << c.cursor;
}

TEST_F(HisPicInteractionTest, DraggingTheStartHandlePastTheEdgeScrollsOnTheTick) {
  auto curve = Drawn(TwoPens());
  const POINT start = curve->HandlePoint(2);
  clock.SetTick(1000);
  At(*curve, start, kReasonPress);
  ASSERT_EQ(4, curve->m_nDragMode);
  const POINT outside{curve->m_rcPlot.left - 30, start.y};
  At(*curve, outside, kReasonRefresh);  // beyond for the first time: the clock is taken
  EXPECT_EQ("2021-06-16 11:00:00", Show(curve->m_tStart));
  // Past the edge the handle moves by elapsed time, not by mouse distance travelled: 100 ms move
  // the start back 72 s, 250 ms move it 180 s, and a refresh with no time passed moves nothing.
  const struct {
    std::uint32_t elapsed;
    const char* start;
  } steps[] = {{100, "2021-06-16 10:58:48"}, {0, "2021-06-16 10:58:48"}, {250, "2021-06-16 10:55:48"}};
  for (const auto& s : steps) {
    clock.SetTick(clock.TickCount() + s.elapsed);
    At(*curve, outside, kReasonRefresh);
    EXPECT_EQ(s.start, Show(curve->m_tStart)) << s.elapsed;
  }
  // Dragging only moves the window; the query comes once, at the release, and covers all of it.
  // Minute records from 10:56 to 12:00 make 65.
  EXPECT_TRUE(tables.calls.empty());
  At(*curve, outside, kReasonRelease);
  ASSERT_EQ(1u, tables.calls.size());
  EXPECT_EQ("2021-06-16 10:55:48", Show(tables.calls[0].start));
  EXPECT_EQ("2021-06-16 12:00:00", Show(tables.calls[0].end));
  EXPECT_EQ(65u, curve->m_arrTimes.size());
}

TEST_F(HisPicInteractionTest, DraggingInsideMovesTheValueAxisByTheMouse) {
  auto curve = Drawn(TwoPens());
  const POINT upper = curve->HandlePoint(0);
  At(*curve, upper, kReasonPress);
  const std::int32_t h = curve->m_rcPlot.Height();
  // The drag is measured from the press point. A quarter of the plot's height counts twice, so the
  // top rises by about half the range, from 100 to about 150, while the bottom stays.
  At(*curve, POINT{upper.x, upper.y - h / 4}, kReasonRefresh);
  EXPECT_NEAR(100.0f + 2.0f * 100.0f * static_cast<float>(h / 4) / static_cast<float>(h), curve->m_fValueTop, 1e-3);
  EXPECT_FLOAT_EQ(0.0f, curve->m_fValueBottom);
}

TEST_F(HisPicInteractionTest, LiveSamplesAreTakenAndTrimmedOnTheClock) {
  HisPicRec rec = TwoPens();
  rec.live = 1;
  rec.pens[0].dataId = f;
  rec.pens[0].dataType = 2;
  rec.pens[1].dataId = i;
  rec.pens[1].dataType = 1;
  rec.length = 400;
  rec.unit = 0;
  rec.links = {s, g};
  auto curve = Drawn(rec);
  curve->ClearCurveData();
  // Nothing is stored from here on: the curve holds only what it samples
  // (live mode fills a span it did not sample from the stored records).
  curve->m_strGroup = "Unstored";
  curve->m_tEnd = hiscurve::AddSeconds(curve->m_tStart, 400);
  curve->PublishWindow();
  // The window is 400 s: the sample interval truncates to 0 s.
  EXPECT_FLOAT_EQ(0.5f, curve->m_fLiveInterval);
  centre.SetFloatValue(f, 1.5f);
  centre.SetIntValue(i, 7);
  const POINT away{390, 290};
  EXPECT_EQ(0, At(*curve, away, kReasonRefresh));  // within the hold time
  EXPECT_TRUE(curve->m_arrTimes.empty());
  // Eleven seconds pass the hold that followed the last activity, so the next refresh takes a
  // sample. The old window lies entirely before it, so the window now starts at the sample itself.
  clock.Advance(11000);
  EXPECT_EQ(1, At(*curve, away, kReasonRefresh));
  ASSERT_EQ(1u, curve->m_arrTimes.size());
  EXPECT_EQ(1.5f, curve->m_arrValues[0][0]);
  EXPECT_EQ(7.0f, curve->m_arrValues[1][0]);
  EXPECT_EQ("2021-06-16 12:00:11", Show(curve->m_tStart));
  EXPECT_EQ(curve->m_tStart, curve->m_tQueriedStart);
  clock.Advance(3000);  // within the live period: no sample
  At(*curve, away, kReasonRefresh);
  EXPECT_EQ(1u, curve->m_arrTimes.size());
  // The clock stands at 12:00:14, so samples fall every 6 s from 12:00:20 to 12:07:14. The window
  // then reaches back to 12:00:34, which drops 12:00:11 and the first three of the 70 and leaves
  // 67.
  for (int k = 0; k < 70; ++k) {
    clock.Advance(6000);
    centre.SetFloatValue(f, static_cast<float>(k));
    At(*curve, away, kReasonRefresh);
  }
  // 420 s later: only the samples of the last 400 s are kept.
  EXPECT_EQ(67u, curve->m_arrTimes.size());
  EXPECT_EQ(69.0f, curve->m_arrValues[0].back());
  EXPECT_EQ(400, hiscurve::SecondsBetween(curve->m_tStart, curve->m_tEnd));
  // The window is published at the refresh after the sample that moved it.
  clock.Advance(1000);
  At(*curve, away, kReasonRefresh);
  EXPECT_EQ(hiscurve::FormatTime(curve->m_tStart).str(), Text(s));
  EXPECT_FLOAT_EQ(400.0f, Float(g));
  // Link 0 writes the start time into s, the very object the string pen is about to read, so the
  // links are removed first.
  curve->m_arrLinks.clear();
  // A string pen reads its trimmed text; a failed read keeps the value.
  curve->m_arrPens[1].dataType = 3;
  curve->m_arrPens[1].dataId = s;
  curve->m_arrPens[0].dataId = 9999;
  centre.SetStringValue(s, CString("  42.5 "));
  clock.Advance(6000);
  At(*curve, away, kReasonRefresh);
  EXPECT_EQ(69.0f, curve->m_arrValues[0].back());
  EXPECT_EQ(42.5f, curve->m_arrValues[1].back());
}

// A live curve over a group saved every 5 s, its value swinging between 20
// and 80 from record to record, so that a straight line drawn over a span
// misses the span's points. The live data object reads 50.
class HisPicLiveResumeTest : public HisPicInteractionTest {
protected:
  void SetUp() override {
    HisPicInteractionTest::SetUp();
    StoreUpToNow();
    centre.SetFloatValue(f, 50.0f);
  }
  // Even records hold 20 and odd ones 80.
  static float Stored(int k) { return k % 2 == 0 ? 20.0f : 80.0f; }
  static COleDateTime StoredTime(int k) { return hiscurve::AddSeconds(Dt(2021, 6, 16, 11, 50), 5 * k); }
  // The records from 11:50 up to now are stored.
  void StoreUpToNow() {
    auto& records = tables.AddTable("Fast", {"Temp"}).records;
    // Counting on from the number of stored records appends only what is missing. A second call at
    // the same time adds nothing, and neither does one after the clock was set back.
    for (int k = static_cast<int>(records.size()); StoredTime(k) <= COleDateTime::GetCurrentTime(); ++k) {
      hisq::FakeRecord r;
      r.time = StoredTime(k);
      r.values["Temp"] = COleVariant(Stored(k));
      records.push_back(r);
    }
  }
  void Wait(std::uint32_t seconds) {
    clock.Advance(seconds * 1000);
    // The records are added after the clock has moved, so the store already reaches the new time
    // when the curve asks.
    StoreUpToNow();
  }

  // Two minutes up to now, sampled every 5 s after a hold of 10 s.
  std::unique_ptr<CDrawHisPic> LiveCurve() {
    HisPicRec rec;
    PenRec pen;
    pen.content = "Temp";
    pen.dataId = f;
    pen.dataType = 2;
    rec.pens = {pen};
    rec.choices = {"Temp"};
    rec.group = "Fast";
    rec.length = 2;
    rec.unit = 1;
    rec.startMode = 1;
    rec.live = 1;
    rec.handles = 0;
    rec.cursor = 0;
    auto curve = Load(rec);
    curve->Draw(&dc, nullptr);
    return curve;
  }

  struct Point {
    COleDateTime time;
    float value;
  };
  static std::vector<std::string> Text(const std::vector<Point>& points) {
    std::vector<std::string> text;
    for (const Point& p : points) text.push_back(Show(p.time) + "=" + std::to_string(p.value));
    return text;
  }
  // Only the first pen is listed, the one pen LiveCurve gives the curve.
  static std::vector<std::string> Held(const CDrawHisPic& curve) {
    std::vector<Point> points;
    for (std::size_t k = 0; k < curve.m_arrTimes.size(); ++k)
      points.push_back(Point{COleDateTime(curve.m_arrTimes[k]), curve.m_arrValues[0][k]});
    return Text(points);
  }
  // The stored records from `from` up to one second before `now`, then the
  // live sample at `now`; the live samples `live` (in time order) stand for
  // the records from the first of them to the last.
  static std::vector<Point> StoredThenLive(const COleDateTime& from, const COleDateTime& now,
                                           const std::vector<COleDateTime>& live) {
    std::vector<Point> points;
    // With no live samples this counts as done from the start, so front and back are never called
    // on an empty list.
    bool liveAdded = live.empty();
    // A record at exactly now is left out, because the live sample appended at the end stands in
    // its place.
    for (int k = 0; StoredTime(k) < now; ++k) {
      const COleDateTime t = StoredTime(k);
      if (t < from || (!live.empty() && t >= live.front() && t <= live.back())) continue;
      // The first record later than the last live sample is where all live samples go in, once.
      // With samples from 12:00:11 to 12:00:29 the record at 12:00:10 is kept, those at :15, :20
      // and :25 are skipped, and :30 brings the live ones in ahead of itself.
      if (!liveAdded && t > live.back()) {
        for (const COleDateTime& l : live) points.push_back(Point{l, 50.0f});
        liveAdded = true;
      }
      points.push_back(Point{t, Stored(k)});
    }
    // No record came after the last live sample, so the loop had no place to add them.
    if (!liveAdded)
      for (const COleDateTime& l : live) points.push_back(Point{l, 50.0f});
    points.push_back(Point{now, 50.0f});
    return points;
  }

  const POINT away{390, 290};
};

TEST_F(HisPicLiveResumeTest, LiveSamplingAtItsPaceRunsNoQuery) {
  auto curve = LiveCurve();
  At(*curve, away, kReasonRefresh);  // the window of the last two minutes is loaded
  ASSERT_EQ(1u, tables.calls.size());
  // 11:58:00 to 12:00:00 in steps of 5 s, both ends included, makes 25 samples.
  ASSERT_EQ(25u, curve->m_arrTimes.size());
  // Sampled every 6 or 7 s (a live period of 5 s) after the first sample.
  Wait(11);
  At(*curve, away, kReasonRefresh);
  tables.calls.clear();
  // Steps of 6 and 7 s are longer than the live period but must not count as a span left
  // unsampled. Twenty of each add 260 s to 12:00:11, which gives 12:04:31.
  for (int k = 0; k < 40; ++k) {
    Wait(k % 2 == 0 ? 6 : 7);
    At(*curve, away, kReasonRefresh);
  }
  EXPECT_TRUE(tables.calls.empty());
  EXPECT_EQ("2021-06-16 12:04:31=50.000000", Held(*curve).back());
}

// A calendar clock set back five minutes, right after a mouse move: the
// hold and the live period are measured on the steady count, so the live
// refresh comes at its time; the samples that now lie ahead are dropped and
// the window is filled again from the store up to the new time.
TEST_F(HisPicLiveResumeTest, ACalendarClockSetBackRefillsTheLiveWindowAndSamplingGoesOn) {
  auto curve = LiveCurve();
  At(*curve, away, kReasonRefresh);
  for (int k = 0; k < 3; ++k) {
    Wait(k == 0 ? 11 : 6);
    At(*curve, away, kReasonRefresh);
  }
  ASSERT_EQ("2021-06-16 12:00:23=50.000000", Held(*curve).back());
  curve->OnMouseMove(FakeView(), 0, 100, 100);
  SetNow(2021, 6, 16, 11, 55, 0);
  Wait(11);
  const COleDateTime now = COleDateTime::GetCurrentTime();
  EXPECT_EQ(1, At(*curve, away, kReasonRefresh));
  // No live sample is expected apart from the one at now: those from 12:00:11 to 12:00:23 lie in
  // the future once the clock reads 11:55:11.
  EXPECT_EQ(Text(StoredThenLive(hiscurve::AddSeconds(now, -120), now, {})), Held(*curve));
  Wait(6);
  At(*curve, away, kReasonRefresh);
  EXPECT_EQ("2021-06-16 11:55:17=50.000000", Held(*curve).back());
}

TEST_F(HisPicLiveResumeTest, ResumingLiveModeFillsTheSpanItDidNotSampleFromTheStore) {
  // What happens before live mode resumes: a paging button (-1: the mouse
  // only moves over the curve, holding live sampling back), how long after
  // the last activity the curve is refreshed, and whether the live samples
  // taken before stay (a window paged to where nothing is stored yet loads
  // nothing and keeps what it held).
  const struct {
    std::int32_t button;
    std::uint32_t seconds;
    bool liveStays;
  } rows[] = {{1, 30, false}, {0, 12, false}, {2, 20, false}, {5, 11, true}, {-1, 40, true}};
  for (const auto& r : rows) {
    SetNow(2021, 6, 16, 12, 0, 0);
    // The table outlives a row and still holds records beyond the time just set, so it is emptied
    // and filled again up to 12:00.
    tables.AddTable("Fast", {"Temp"}).records.clear();
    StoreUpToNow();
    auto curve = LiveCurve();
    At(*curve, away, kReasonRefresh);
    std::vector<COleDateTime> live;
    for (int k = 0; k < 4; ++k) {
      Wait(k == 0 ? 11 : 6);
      At(*curve, away, kReasonRefresh);
      live.push_back(COleDateTime::GetCurrentTime());
    }
    ASSERT_EQ("2021-06-16 12:00:29=50.000000", Held(*curve).back()) << r.button;
    // Where paging has replaced the held samples, the whole window has to come back from the
    // store.
    if (!r.liveStays) live.clear();
    if (r.button >= 0) {
      CRect b = curve->m_rcButton;
      b.OffsetRect(r.button * curve->m_nButtonSize, 0);
      At(*curve, Centre(b), kReasonPress);
      At(*curve, Centre(b), kReasonClick);
    } else {
      // Eight moves 3 s apart span 24 s, far more than the hold of 10 s, but each one starts the
      // hold again, so live sampling pauses throughout.
      for (int k = 0; k < 8; ++k) {
        Wait(3);
        curve->OnMouseMove(FakeView(), 0, 100 + k, 100);
      }
    }
    Wait(r.seconds);
    const COleDateTime now = COleDateTime::GetCurrentTime();
    EXPECT_EQ(1, At(*curve, away, kReasonRefresh)) << r.button;
    const std::int64_t span = hiscurve::SecondsBetween(curve->m_tStart, now);
    EXPECT_GE(span, 115) << r.button;
    EXPECT_LE(span, 120) << r.button;
    const std::vector<Point> expected = StoredThenLive(hiscurve::AddSeconds(now, -120), now, live);
    EXPECT_EQ(Text(expected), Held(*curve)) << r.button;

    // The drawn line passes through every stored point before the live one.
    CSurface drawn{400, 300, 0x00FF00FF};
    CDC drawnDc{&drawn};
    curve->Draw(&drawnDc, nullptr);
    float top = 0, bottom = 0;
    // The pen's own range is mapped through the value axis, so the expected heights follow the
    // same scaling as the drawn line.
    curve->MapPenRange(curve->m_arrPens[0].maximum, curve->m_arrPens[0].minimum, top, bottom);
    const COLORREF line = curve->m_arrPens[0].line.lopnColor;
    std::int32_t label = 0, missed = 0;
    // The last point is the live sample and is left out; only stored and earlier live points are
    // looked for. Each is searched in a square of 3 by 3 pixels to allow for rounding.
    for (std::size_t k = 0; k + 1 < expected.size(); ++k) {
      const std::int32_t x = curve->TimeToX(static_cast<DATE>(expected[k].time), label);
      const std::int32_t y = curve->ValueToY(expected[k].value, bottom, top);
      bool hit = false;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) hit = hit || drawnDc.GetPixel(x + dx, y + dy) == line;
      if (!hit) ++missed;
    }
    EXPECT_EQ(0, missed) << r.button << ": of " << expected.size() - 1;
  }
}

TEST_F(HisPicInteractionTest, TheBoxStandsOppositeTheMouse) {
  auto curve = Drawn(TwoPens());
  const CRect plot = curve->m_rcPlot;
  const POINT mid = Centre(plot);
  // The quadrant names where the mouse is, and the box goes to the opposite corner: with the mouse
  // at the lower right, quadrant 1, the box touches the plot's left and top edges.
  const struct {
    POINT pt;
    std::int32_t quadrant;
    bool left, top;
  } rows[] = {
      {POINT{mid.x + 5, mid.y + 5}, 1, true, true},
      {POINT{mid.x - 5, mid.y + 5}, 2, false, true},
      {POINT{mid.x + 5, mid.y - 5}, 3, true, false},
      {POINT{mid.x - 5, mid.y - 5}, 4, false, false},
  };
  for (const auto& r : rows) {
    curve->OnMouseMove(FakeView(), 0, r.pt.x, r.pt.y);
    EXPECT_EQ(r.quadrant, curve->m_nQuadrant);
    curve->Draw(&dc, nullptr);
    const CRect box = curve->InfoBoxRect();
    EXPECT_EQ(r.left, box.left == plot.left) << r.quadrant;
    EXPECT_EQ(r.top, box.top == plot.top) << r.quadrant;
    EXPECT_EQ(0x7DFFFFu, dc.GetPixel(box.left + 1 + (box.Width() / 3), box.top + 2)) << r.quadrant;
  }
  EXPECT_FALSE(host.invalidated.empty());
  // Far beyond the box's corner, the box follows the mouse.
  curve->OnMouseMove(FakeView(), 0, plot.right - 2, plot.bottom - 2);
  curve->Draw(&dc, nullptr);
  const CRect box = curve->InfoBoxRect();
  // The position is checked only when the box leaves at least the 12-pixel margin inside the plot;
  // a larger box has no room to follow the mouse.
  if (box.Width() < plot.Width() - 12 && box.Height() < plot.Height() - 12) {
    EXPECT_EQ(plot.right - 12, box.right);
    EXPECT_EQ(plot.bottom - 12, box.bottom);
  }
}

TEST_F(HisPicInteractionTest, OneLabelPositionUsesTheWholePlot) {
  HisPicRec rec = TwoPens();
  rec.timeMajor = 2;
  // A step of 5 over 2 divisions leaves only label position 0. With a single position there is no
  // distance between labels to scale by, so the whole plot stands for the window and 11:30 falls
  // in its middle.
  rec.timeStep = 5;
  auto curve = Drawn(rec);
  ASSERT_EQ(1, curve->LabelCount());
  const CRect plot = curve->m_rcPlot;
  std::int32_t label = 0;
  EXPECT_EQ(plot.left + plot.Width() / 2, curve->TimeToX(static_cast<DATE>(Dt(2021, 6, 16, 11, 30)), label));
  curve->UpdateCursorReadout(plot.left + plot.Width() / 2);
  EXPECT_EQ("11:30:00", curve->m_info[3][1].str());
}

}  // namespace

namespace {

// A window document whose run context hands its curves the dialogs.
class DialogDocument final : public IDrawDocument, public ICurveDocument {
public:
  explicit DialogDocument(IHisCurveDialogs* dialogs) { EXPECT_TRUE(run.faces.Set<IHisCurveDialogs>(dialogs)); }
  std::int32_t GetDrawObjectCount() const override { return 0; }
  CDrawObj* GetDrawObjectAt(std::int32_t) const override { return nullptr; }
  CDrawView* GetDrawView() const override { return FakeView(); }
  bool IsLiveCurveDocument() const override { return false; }
  std::int32_t TakeCurveNumber() override { return 0; }
  const CRunContext* GetRunContext() const override { return &run; }
  // Puts the curve into the document.
  void Take(CDrawObj& curve) { curve.m_pDocument = this; }
  CRunContext run;
};

// The set-up dialogs as the curve opens them: each answers from the test.
class FakeCurveDialogs : public IHisCurveDialogs {
public:
  bool EditTime(CDrawHisPic&, HisTimeDialogResult& result) override {
    ++timeOpened;
    // On cancel the result is left alone, but the opening is counted either way.
    if (timeOk) result = time;
    return timeOk;
  }
  bool EditProperties(CDrawHisPic&, std::vector<HisCurveItem>& pens) override {
    ++propertiesOpened;
    // The parameter hides the member of the same name, hence this->.
    if (propertiesOk) pens = this->pens;
    return propertiesOk;
  }
  bool timeOk = false, propertiesOk = false;
  HisTimeDialogResult time;
  std::vector<HisCurveItem> pens;
  int timeOpened = 0, propertiesOpened = 0;
  // Declared last, so the other members are set up when the address of this object is handed over.
  DialogDocument document{this};
};

TEST_F(HisPicTest, TheTimeDialogPlacesTheWindowByItsMode) {
  StoreMinutes();
  FakeCurveDialogs dialogs;
  auto curve = Load(TwoPens());
  dialogs.document.Take(*curve);
  curve->m_tStart = Dt(2021, 6, 16, 11);
  curve->m_tEnd = Dt(2021, 6, 16, 12);
  curve->QueryGridRecords();
  EXPECT_EQ(0.0f, MethodCall(19).Run(*curve));  // cancelled: nothing changes
  EXPECT_EQ(1, dialogs.timeOpened);
  EXPECT_EQ(61u, curve->m_arrTimes.size());
  // A window given by start and end (a mode beyond the start modes).
  dialogs.timeOk = true;
  dialogs.time.start = Dt(2021, 6, 16, 10, 0);
  dialogs.time.end = Dt(2021, 6, 16, 10, 20);
  // The dialog counts its modes from -1 relative to nothing in the curve's terms; the curve adds
  // 2, so 7 becomes start mode 9, which computes no window and keeps the given start and end.
  dialogs.time.mode = 7;
  tables.calls.clear();
  EXPECT_EQ(0.0f, MethodCall(19).Run(*curve));
  EXPECT_EQ(9, curve->m_nStartMode);
  EXPECT_EQ("2021-06-16 10:20:00", Show(curve->m_tEnd));
  ASSERT_EQ(1u, tables.calls.size());
  EXPECT_EQ("2021-06-16 10:00:00", Show(tables.calls[0].start));
  EXPECT_EQ(21u, curve->m_arrTimes.size());
  // Mode 1 (start mode 3): today from 10:00 for the configured hour.
  dialogs.time.mode = 1;
  dialogs.time.todayHour = 10;
  // The span is set to one hour again, which the end at 11:00 below depends on.
  curve->m_fSpan = 3600;
  MethodCall(19).Run(*curve);
  EXPECT_EQ(3, curve->m_nStartMode);
  EXPECT_EQ("2021-06-16 10:00:00", Show(curve->m_tStart));
  EXPECT_EQ("2021-06-16 11:00:00", Show(curve->m_tEnd));
}

TEST_F(HisPicTest, ThePropertiesDialogTakesThePensAndReloads) {
  StoreMinutes();
  FakeCurveDialogs dialogs;
  auto curve = Load(TwoPens());
  dialogs.document.Take(*curve);
  curve->m_tStart = Dt(2021, 6, 16, 11);
  curve->m_tEnd = Dt(2021, 6, 16, 12);
  curve->QueryGridRecords();
  dialogs.propertiesOk = true;
  dialogs.pens = curve->m_arrPens;
  // Pen 1 gets equal ends, widened to 10 to 110, and the value axis follows it. Pen 2 is hidden,
  // so its member is not queried and its old values are emptied.
  dialogs.pens[0].minText = "10";
  dialogs.pens[0].maxText = "10";
  dialogs.pens[1].shown = 0;
  tables.calls.clear();
  EXPECT_EQ(0.0f, MethodCall(18).Run(*curve));
  // An unchanged window normally needs no query, so the dialog's answer has to force one. The flag
  // is cleared afterwards, otherwise each later query would load everything again.
  ASSERT_EQ(1u, tables.calls.size());  // the same window, loaded again
  EXPECT_EQ((std::vector<CString>{"VEXO_Time", "Temp"}), tables.calls[0].fields);
  EXPECT_FLOAT_EQ(110.0f, curve->m_fValueTop);
  EXPECT_FLOAT_EQ(10.0f, curve->m_fValueBottom);
  EXPECT_EQ(110.0f, curve->m_arrPens[0].maximum);
  EXPECT_EQ(61u, curve->m_arrValues[0].size());
  EXPECT_TRUE(curve->m_arrValues[1].empty());
  EXPECT_EQ(0, curve->m_bForceReload);
}

TEST_F(HisPicTest, MethodsThatMoveTheWindowAndShowTheCursor) {
  StoreMinutes();
  HisPicRec rec = TwoPens();
  rec.cursor = 0;
  rec.startMode = 0;
  auto curve = Load(rec);
  curve->m_tStart = Dt(2021, 6, 16, 11);
  curve->m_tEnd = Dt(2021, 6, 16, 11, 30);
  // This method goes to the first stored record and the next one to the last, 10:00 and 12:00. The
  // window keeps its 30 minutes both times, so each load gives 31 samples.
  EXPECT_EQ(0.0f, MethodCall(24).Run(*curve));
  EXPECT_EQ("2021-06-16 10:00:00", Show(curve->m_tStart));
  EXPECT_EQ("2021-06-16 10:30:00", Show(curve->m_tEnd));
  EXPECT_EQ(31u, curve->m_arrTimes.size());
  EXPECT_EQ(0.0f, MethodCall(25).Run(*curve));
  EXPECT_EQ("2021-06-16 12:00:00", Show(curve->m_tEnd));
  EXPECT_EQ("2021-06-16 11:30:00", Show(curve->m_tStart));
  EXPECT_EQ(31u, curve->m_arrTimes.size());
  EXPECT_EQ(120.0f, curve->m_arrValues[0].back());
  EXPECT_EQ(0.0f, MethodCall(11).Run(*curve));
  EXPECT_TRUE(curve->m_info[0].empty());
  // Turning the cursor on builds the info table, which was empty without it.
  EXPECT_EQ(0.0f, MethodCall(10).Num(1).Run(*curve));
  EXPECT_EQ(1.0f, MethodCall(11).Run(*curve));
  ASSERT_EQ(4u, curve->m_info[1].size());  // header, clock row, two pens
  EXPECT_EQ(LoadResString(294), curve->m_info[3][0]);
  EXPECT_EQ(LoadResString(IDS_CURVE_INFO_CLOCK), curve->m_info[1][1]);
  EXPECT_EQ("1" + LoadResString(308).str(), curve->m_info[2][1].str());  // the span seconds
  EXPECT_EQ("0~100", curve->m_info[2][2].str());
  EXPECT_EQ("1000~1200", curve->m_info[2][3].str());
  EXPECT_EQ(0.0f, MethodCall(12).Num(0).Run(*curve));
  EXPECT_EQ(0.0f, MethodCall(13).Run(*curve));
  // A pen number outside the pens.
  EXPECT_EQ(1.0f, MethodCall(17).Num(0).Num(0).Num(0).Num(0).Num(0).Run(*curve));
  // Every other number goes to the base.
  MethodCall other(34);
  EXPECT_TRUE(curve->CallMethod(&other.record));
}

}  // namespace

namespace {

TEST_F(HisPicTest, CorruptDivisionCountsAndValuesDrawWithoutHanging) {
  FixedTestFont font;
  HisPicRec rec = TwoPens();
  rec.timeMajor = 2000000000;
  rec.timeMinor = 2000000000;
  rec.valueMajor = 2000000000;
  rec.timeStep = 1;
  rec.valueStep = 1;
  auto curve = Load(rec);
  ASSERT_TRUE(curve);
  // The division count is capped at 10000; with a step of 1 that makes 10001 label positions, so
  // loops over the labels end in reasonable time.
  EXPECT_EQ(10001, curve->LabelCount());
  curve->m_arrTimes = {static_cast<DATE>(curve->m_tStart), static_cast<DATE>(curve->m_tEnd)};
  // Not-a-number, infinity and values far outside the range all have to pass through the
  // conversion to pixels; the drawing must still reach its end.
  curve->m_arrValues[0] = {std::numeric_limits<float>::quiet_NaN(), 1e30f};
  curve->m_arrValues[1] = {-1e30f, std::numeric_limits<float>::infinity()};
  CSurface surface{400, 300, 0x00FF00FF};
  CDC dc{&surface};
  curve->Draw(&dc, nullptr);
  EXPECT_EQ(0, curve->m_bNotDrawn);
  // No grid was drawn: more lines than pixels.
  EXPECT_EQ(0, CountOf(dc, 0x404041, 400, 300));
}

}  // namespace

namespace {

TEST_F(HisPicTest, WholeWindowReloadsReplaceWhatWasHeld) {
  StoreMinutes();
  auto curve = Load(TwoPens());
  curve->m_tStart = Dt(2021, 6, 16, 10, 30);
  curve->m_tEnd = Dt(2021, 6, 16, 11, 30);
  curve->QueryGridRecords();
  ASSERT_EQ(61u, curve->m_arrTimes.size());
  // The new window 10:45-11:15 lies wholly inside the one already held. Its 31 records must
  // replace the old samples, not be added to them.
  MethodCall(6).Num(1).Run(*curve);  // half the configured hour around 11:00
  EXPECT_EQ("2021-06-16 10:45:00", Show(curve->m_tStart));
  EXPECT_EQ(31u, curve->m_arrTimes.size());
  // Both calls load the same window again because the set of queried members changes. Had the
  // samples been appended, the count would have grown past 31; equal sizes show that pen 2's
  // values line up with the times again.
  MethodCall(14).Num(2).Num(0).Run(*curve);  // hide pen 2: the same window again
  MethodCall(14).Num(2).Num(1).Run(*curve);
  ASSERT_EQ(31u, curve->m_arrTimes.size());
  ASSERT_EQ(31u, curve->m_arrValues[1].size());
  for (std::size_t k = 1; k < curve->m_arrTimes.size(); ++k) ASSERT_LT(curve->m_arrTimes[k - 1], curve->m_arrTimes[k]);
}

}  // namespace

namespace {

TEST_F(HisPicTest, TheZoomHandlesStandAtTheirPositions) {
  FixedTestFont font;
  HisPicRec rec = TwoPens();
  rec.cursor = 0;
  auto curve = Load(rec);
  CSurface surface{400, 300, 0x00FF00FF};
  CDC dc{&surface};
  curve->Draw(&dc, nullptr);
  const CRect plot = curve->m_rcPlot;
  // One major division inside each end: value 250 and 750, time 166 and 833.
  const POINT upper = curve->HandlePoint(0), start = curve->HandlePoint(2), end = curve->HandlePoint(3);
  EXPECT_EQ(plot.top + plot.Height() * 250 / 1000, upper.y);
  EXPECT_EQ(plot.left + plot.Width() * 166 / 1000, start.x);
  // 833 is 1000 * 5 / 6 cut to a whole number, not 1000 - 166 = 834, so the two time handles are
  // not exact mirror images.
  EXPECT_EQ(plot.left + plot.Width() * 833 / 1000, end.x);
  // The value handle's triangle points right with its tip 12 pixels in
  // from the image's corner, 5 left of and above the handle point.
  EXPECT_EQ(0x000000u, dc.GetPixel(upper.x + 7, upper.y + 11));
  EXPECT_NE(0x000000u, dc.GetPixel(upper.x + 8, upper.y + 11));
  // The time handle's triangle points up, 5 left of and 7 above the point.
  for (const POINT& p : {start, end}) {
    EXPECT_EQ(0x000000u, dc.GetPixel(p.x + 3, p.y - 7));
    EXPECT_NE(0x000000u, dc.GetPixel(p.x + 3, p.y - 8));
  }
  // Without handles nothing is drawn there.
  CSurface plain{400, 300, 0x00FF00FF};
  CDC dc2{&plain};
  curve->m_bHandles = 0;
  curve->Draw(&dc2, nullptr);
  EXPECT_NE(0x000000u, dc2.GetPixel(upper.x + 7, upper.y + 11));
}

}  // namespace

namespace {

// Buttons 6 and 7 through the real set-up dialogs, driven from their
// initialisation (headless windows, the dialogs' own fonts).
class HisPicDialogTest : public HisPicTest {
protected:
  // The base comes first because it sets the clock and time zone. The text renderer is global, so
  // the current one is remembered before the font renderer replaces it.
  void SetUp() override {
    HisPicTest::SetUp();
    InitUiThread();
    ResetInputStateForTests();
    previousRenderer = GetTextRenderer();
    SetTextRenderer(GetFontTextRenderer());
    GetHeadlessMessageBoxes().Reset();
  }
  void TearDown() override {
    // Waiting window messages are handled while the dialogs and their renderer still exist; only
    // then are the focus and the old renderer put back.
    dlgtest::PumpAll();
    SetFocus(nullptr);
    SetTextRenderer(previousRenderer);
    HisPicTest::TearDown();
  }
  static void Press(CDialog& d, int id) { ::SendMessage(d.GetDlgItemHwnd(id), BM_CLICK, 0, 0); }
  // A curve in a document that hands it the dialogs.
  std::unique_ptr<CDrawHisPic> Load(const HisPicRec& rec) {
    auto curve = HisPicTest::Load(rec);
    if (curve) document.Take(*curve);
    return curve;
  }

  // Declared before the document, which is given its address.
  CHisCurveDialogs dialogs;
  DialogDocument document{&dialogs};
  ITextRenderer* previousRenderer = nullptr;
};

TEST_F(HisPicDialogTest, AStartModeBelowTwoOpensOnTheMomentAndAnImpossibleDateIsNotTaken) {
  StoreMinutes();
  auto curve = Load(TwoPens());
  curve->m_nStartMode = 0;
  curve->m_tStart = Dt(2021, 6, 16, 11);
  curve->m_tEnd = Dt(2021, 6, 16, 12);
  bool opened = false;
  // The hook runs while the dialog initialises and also presses the closing button, so the modal
  // call returns without a user. It captures a local by reference, which holds because the dialog
  // opens and closes inside Run.
  dialogs.SetInitHook([&](CDialog& d) {
    opened = true;
    EXPECT_EQ(1, ::SendMessage(d.GetDlgItemHwnd(curvedlg::kIdRadioMoment), BM_GETCHECK, 0, 0));
    EXPECT_EQ("2021", d.GetDlgItemText(curvedlg::kIdYear).str());
    EXPECT_EQ("11", d.GetDlgItemText(curvedlg::kIdHour).str());
    // June has 30 days, so no window can be made from this date. The curve still takes the
    // dialog's mode, 5 + 2 = 7, but keeps its old start and end.
    d.SetDlgItemText(curvedlg::kIdDay, "31");  // 31 June
    Press(d, IDOK);
  });
  EXPECT_EQ(0.0f, MethodCall(19).Run(*curve));
  EXPECT_TRUE(opened);
  EXPECT_EQ(7, curve->m_nStartMode);
  EXPECT_EQ("2021-06-16 11:00:00", Show(curve->m_tStart));
  EXPECT_EQ("2021-06-16 12:00:00", Show(curve->m_tEnd));
  EXPECT_EQ(1, curve->m_nThisMonthDay) << "the dialog's other numbers come back";
}

TEST_F(HisPicDialogTest, TheLatestHalfHourBecomesStartModeTwo) {
  StoreMinutes();
  auto curve = Load(TwoPens());
  curve->m_tStart = Dt(2021, 6, 16, 10);
  curve->m_tEnd = Dt(2021, 6, 16, 11);
  dialogs.SetInitHook([](CDialog& d) {
    ::SendMessage(d.GetDlgItemHwnd(curvedlg::kIdRadioLatest), BM_CLICK, 0, 0);
    // The count is 30 and the unit is the list's second entry, index 1, which is minutes.
    d.SetDlgItemText(curvedlg::kIdLatestCount, "30");
    ::SendMessage(d.GetDlgItemHwnd(curvedlg::kIdLatestUnit), CB_SETCURSEL, 1, 0);
    Press(d, IDOK);
  });
  MethodCall(19).Run(*curve);
  EXPECT_EQ(2, curve->m_nStartMode);
  EXPECT_EQ(30, curve->m_nLatestCount);
  EXPECT_EQ(1, curve->m_nLatestUnit);
  // The curve then places the window by its start mode: the last 30
  // minutes, ending now, not its old length of one hour.
  EXPECT_EQ("2021-06-16 11:30:00", Show(curve->m_tStart));
  EXPECT_EQ("2021-06-16 12:00:00", Show(curve->m_tEnd));
  EXPECT_EQ(1800.0f, curve->m_fSpan);
  // Cancelled: nothing changes.
  dialogs.SetInitHook([](CDialog& d) {
    ::SendMessage(d.GetDlgItemHwnd(1070), BM_CLICK, 0, 0);
    // The choice made just before is thrown away with the dialog, so mode and window stay as the
    // first run left them.
    Press(d, IDCANCEL);
  });
  MethodCall(19).Run(*curve);
  EXPECT_EQ(2, curve->m_nStartMode);
  EXPECT_EQ("2021-06-16 11:30:00", Show(curve->m_tStart));
}

TEST_F(HisPicDialogTest, ThePropertiesComeBackAndTheCurveReloadsWithForce) {
  StoreMinutes();
  auto curve = Load(TwoPens());
  curve->m_tStart = Dt(2021, 6, 16, 11);
  curve->m_tEnd = Dt(2021, 6, 16, 12);
  curve->QueryGridRecords();
  dialogs.SetInitHook([](CDialog& d) {
    // Both texts stay "0" in the pen, while the axis uses the widened range 0 to 100; the stored
    // text and the range in effect are separate.
    d.SetDlgItemText(curvedlg::kIdMinimum, "0");
    d.SetDlgItemText(curvedlg::kIdMaximum, "0");
    // Untick "Count" with a click on its row.
    auto* list = dynamic_cast<CListBox*>(d.GetDlgItem(curvedlg::kIdPenList));
    ASSERT_NE(nullptr, list);
    RECT rc;
    ASSERT_TRUE(list->GetItemRect(1, &rc));
    // A click needs both the press and the release, and the point 2 pixels inside the row's corner
    // hits its tick box.
    list->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(rc.left + 2, rc.top + 2));
    list->SendMessage(WM_LBUTTONUP, 0, dlgtest::At(rc.left + 2, rc.top + 2));
    Press(d, IDOK);
  });
  tables.calls.clear();
  EXPECT_EQ(0.0f, MethodCall(18).Run(*curve));
  ASSERT_EQ(1u, tables.calls.size());
  // The unticked pen is no longer asked for, although the window is the same as before.
  EXPECT_EQ((std::vector<CString>{"VEXO_Time", "Temp"}), tables.calls[0].fields);
  EXPECT_EQ(0, curve->m_arrPens[1].shown);
  EXPECT_EQ("0", curve->m_arrPens[0].maxText.str());
  EXPECT_FLOAT_EQ(100.0f, curve->m_fValueTop) << "equal ends: the axis runs 0 to 100";
  EXPECT_FLOAT_EQ(0.0f, curve->m_fValueBottom);
  EXPECT_EQ(61u, curve->m_arrValues[0].size());
  EXPECT_EQ(0, curve->m_bForceReload);
}

}  // namespace
