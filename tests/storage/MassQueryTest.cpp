// Time-range queries of a mass-storage table: the orders and limits of the
// modes, field delivery, interval, filter, condition, decoding, the file
// cache, unusable files, the read cursor block.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "MassTestHelpers.h"
#include "os/OleDateTime.h"
#include "storage/MassFile.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/TimeRangeCursor.h"

using namespace masstest;

namespace {

// Fills tables through AddRecord under a fake clock and checks which records a query returns, in
// which order, and which files it opens or deletes on the way. Fill writes one record a second
// from kT0 whose v equals its position, so Values can be compared directly with a Range of
// numbers. The fixture shares one index store and one fake data centre, which supplies the members
// of group G, while settings are passed in by each test and carry the match count back.
constexpr std::int32_t kT0 = 1588298400;  // 2020-05-01 10:00:00 in CST-8

COleDateTime At(std::int32_t t) { return COleDateTime(static_cast<std::int64_t>(t)); }

class MassQueryTest : public MassDiskTest {
protected:
  void SetUp() override {
    MassDiskTest::SetUp();
    m_clock.SetNow(kT0);
  }

  // Group G: v (integer), pad (string). A pad of 1300 bytes puts three
  // records in a page, so 30 records take ten pages in two files.
  static CByteArray Record(std::int32_t t, std::int32_t ms, std::int32_t v, size_t pad) {
    // Seconds and milliseconds come first, then the members in the order in which the data centre
    // lists them; the bytes carry no names, so a different order would be decoded as the wrong
    // fields.
    return Bytes().I32(t).I32(ms).I32(v).Str(std::string(pad, 'p')).Array();
  }
  void Fill(CMassTable& table, int count, size_t pad = 1300) {
    ASSERT_EQ(table.LoadIndex(), kMassOk);
    for (int i = 0; i < count; ++i) {
      // Data files are named after the clock, so it has to move on before the add that may open a
      // new file.
      m_clock.SetNow(kT0 + i);  // new files get new names
      ASSERT_EQ(table.AddRecord(kT0 + i, Record(kT0 + i, 0, i, pad)), kMassOk);
    }
  }
  // Values of the "v" field for a query with the given settings.
  std::vector<int> Values(CMassTable& table, QuerySettings& settings, std::int32_t from = kT0 - 100,
                          std::int32_t to = kT0 + 100000) {
    CStringArray fields;
    fields.Add(CString("v"));
    // One list for the one requested field; a field without a list of its own would be dropped.
    CQueryResult result(1);
    EXPECT_EQ(table.Query(CString("G"), fields, At(from), At(to), result, settings), kMassOk);
    std::vector<int> values;
    for (const COleVariant& v : result[0]) values.push_back(v.GetLong());
    return values;
  }
  static std::vector<int> Range(int first, int last) {
    std::vector<int> v;
    // Runs downward when first is above last, so Range(12, 4) is 12, 11 and so on to 4. Both ends
    // are included and the result is never empty.
    for (int i = first; first <= last ? i <= last : i >= last; first <= last ? ++i : --i) v.push_back(i);
    return v;
  }

  // The order of these members matters: each scope is declared after the object it points to, so
  // it is destroyed first and never refers to a dead clock or data centre.
  ScopedTimeZone m_tz{kTzShanghai};
  FakeClock m_clock;
  ScopedClockForTests m_useClock{m_clock};
  FakeIndexStore m_store;
  FakeDataCentre m_centre{{{"v", 1}, {"pad", 3}}};
  ScopedDataCentre m_useCentre{&m_centre};
};

// first and last are the expected values in the order of delivery, so first is the larger one for
// the modes that run from the newest record back.
struct ModeCase {
  std::uint16_t flags;
  std::int32_t limit;
  int first;
  int last;
};

class MassQueryModeTest : public MassQueryTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(MassQueryModeTest, GivesTheModesOrderAndKeepsTheRightRecords) {
  const ModeCase& c = GetParam();
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  Fill(table, 30);
  ASSERT_EQ(table.GetFileRefs().size(), 2u);
  QuerySettings settings;
  settings.flags = c.flags;
  settings.maxRecords = c.limit;
  EXPECT_EQ(Values(table, settings), Range(c.first, c.last));
  // The count covers the records delivered, not those in the range: mode 9 with limit 5 gives 29
  // to 25, which is 5 although 30 records match.
  EXPECT_EQ(settings.matchCount, std::abs(c.last - c.first) + 1);
}

// Modes 6 and 9 keep the records they meet first. Modes 5 and 10 keep those at the far end: with
// limit 5, mode 5 gives 25 to 29 and mode 10 gives 4 to 0. The first file holds records 0 to 23,
// so limit 7 in mode 9 takes the six of the second file and then 23 alone from the first.
INSTANTIATE_TEST_SUITE_P(Modes, MassQueryModeTest,
                         ::testing::Values(ModeCase{6, 1000000, 0, 29}, ModeCase{6, 5, 0, 4},
                                           ModeCase{6, 1, 0, 0}, ModeCase{9, 1000000, 29, 0},
                                           ModeCase{9, 5, 29, 25}, ModeCase{9, 1, 29, 29},
                                           ModeCase{5, 5, 25, 29}, ModeCase{5, 1000000, 0, 29},
                                           ModeCase{10, 5, 4, 0}, ModeCase{10, 1000000, 29, 0},
                                           // a limit that ends inside a page and inside the second file
                                           ModeCase{9, 7, 29, 23}, ModeCase{5, 26, 4, 29},
                                           ModeCase{10, 26, 25, 0}, ModeCase{6, 26, 0, 25}));

TEST_F(MassQueryTest, BothEndsOfTheRangeBelongToIt) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  Fill(table, 30);
  QuerySettings settings;
  // With three records to a page, 4 is the middle of its page and 12 the first of its own, so both
  // ends cut a page and need a check record by record.
  EXPECT_EQ(Values(table, settings, kT0 + 4, kT0 + 12), Range(4, 12));
  settings.flags = QuerySettings::kModeNewestFirst;
  EXPECT_EQ(Values(table, settings, kT0 + 4, kT0 + 12), Range(12, 4));
}

TEST_F(MassQueryTest, EachResultListBelongsToItsRequestedField) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  Fill(table, 3, 4);
  for (std::uint16_t flags : {QuerySettings::kModeOldestFirst, QuerySettings::kModeNewestFirst}) {
    QuerySettings settings;
    settings.flags = flags;
    CStringArray fields;
    // Names match without regard to case. An unknown name keeps its place with an empty list, so
    // the lists after it do not shift.
    for (const char* f : {"VEXO_TIME", "nosuch", "V", "VEXO_TimeMS", "pad"}) fields.Add(CString(f));
    CQueryResult result(5);
    ASSERT_EQ(table.Query(CString("G"), fields, At(kT0), At(kT0 + 2), result, settings), kMassOk);
    ASSERT_EQ(result[0].GetCount(), 3);
    EXPECT_EQ(result[1].GetCount(), 0);
    ASSERT_EQ(result[2].GetCount(), 3);
    ASSERT_EQ(result[3].GetCount(), 3);
    ASSERT_EQ(result[4].GetCount(), 3);
    const int k = flags == QuerySettings::kModeOldestFirst ? 0 : 2;
    EXPECT_EQ(result[0].GetAt(0).GetType(), VT_DATE);
    EXPECT_EQ(COleDateTime(result[0].GetAt(0).GetDate()), At(kT0 + k));
    EXPECT_EQ(result[2].GetAt(0).GetLong(), k);
    EXPECT_EQ(result[3].GetAt(0).GetType(), VT_I4);
    EXPECT_EQ(result[4].GetAt(0).GetString(), CString("pppp"));
  }
}

TEST_F(MassQueryTest, FewerResultListsThanFieldsDropTheFieldsBeyondThem) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  Fill(table, 2, 4);
  QuerySettings settings;
  CStringArray fields;
  fields.Add(CString("v"));
  fields.Add(CString("pad"));
  CQueryResult one(1);
  ASSERT_EQ(table.Query(CString("G"), fields, At(kT0), At(kT0 + 5), one, settings), kMassOk);
  EXPECT_EQ(one[0].GetCount(), 2);
  CQueryResult none;
  ASSERT_EQ(table.Query(CString("G"), fields, At(kT0), At(kT0 + 5), none, settings), kMassOk);
  // With no list at all the query still succeeds, but it counts no match.
  EXPECT_EQ(settings.matchCount, 0);
}

TEST_F(MassQueryTest, TheIntervalThinsRecordsAndEachPageStartsOverFromTheStart) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  Fill(table, 20, 4);  // all in one page
  QuerySettings settings;
  settings.interval = 5.0f;
  // From 10 s before the first record, record 0 is already more than 5 s past the start and is
  // taken. From 2 s before it, record 3 is the first to lie 5 s past the start, and the spacing
  // goes on from there: 8, 13, 18.
  EXPECT_EQ(Values(table, settings, kT0 - 10, kT0 + 100), (std::vector<int>{0, 5, 10, 15}));
  // Records within the interval of the start are left out too.
  EXPECT_EQ(Values(table, settings, kT0 - 2, kT0 + 100), (std::vector<int>{3, 8, 13, 18}));
  settings.noInterval = 1;
  EXPECT_EQ(Values(table, settings, kT0 - 2, kT0 + 100), Range(0, 19));
}

TEST_F(MassQueryTest, ARecordOlderThanTheOneBeforeItIsStillFoundAndStartsTheSpacingOver) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  for (int t : {2, 1, 3, 3}) ASSERT_EQ(table.AddRecord(kT0 + t, Record(kT0 + t, 0, t, 4)), kMassOk);
  QuerySettings settings;
  EXPECT_EQ(Values(table, settings), (std::vector<int>{2, 1, 3, 3}));
  settings.interval = 2.0f;
  // The last 3 is 0 s after the one before it and falls out.
  EXPECT_EQ(Values(table, settings), (std::vector<int>{2, 1, 3})) << "1 starts over, 3 is 2 s after it";
  // A negative interval thins nothing, just like the default.
  settings.interval = -1.0f;
  EXPECT_EQ(Values(table, settings), (std::vector<int>{2, 1, 3, 3}));
  settings.noInterval = 1;
  EXPECT_EQ(Values(table, settings), (std::vector<int>{2, 1, 3, 3}));
}

// Records saved while the calendar clock was set back run backwards inside a
// page and a file: 16 records at 0..15 s, then 14 at -5..8 s, three to a
// page (the step falls inside the sixth page), ten pages in two files.
// Every query of a range finds each record of it, in file order.
TEST_F(MassQueryTest, RecordsWhoseTimesRunBackAfterAClockStepAreFoundWhole) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  std::vector<int> times;
  for (int t = 0; t <= 15; ++t) times.push_back(t);
  for (int t = -5; t <= 8; ++t) times.push_back(t);
  for (size_t i = 0; i < times.size(); ++i) {
    m_clock.SetNow(kT0 + static_cast<int>(i));  // new files get new names
    // The value is the position in the file and not the time, because the times 0 to 8 occur twice
    // and could not tell the two runs apart.
    ASSERT_EQ(table.AddRecord(kT0 + times[i], Record(kT0 + times[i], 0, static_cast<int>(i), 1300)), kMassOk);
  }
  ASSERT_EQ(table.GetFileRefs().size(), 2u);
  // The indexes of the records whose time lies in [from, to], in file order.
  auto within = [&](int from, int to) {
    std::vector<int> v;
    for (size_t i = 0; i < times.size(); ++i)
      if (times[i] >= from && times[i] <= to) v.push_back(static_cast<int>(i));
    return v;
  };
  const struct {
    int from, to;
  } ranges[] = {{-5, 15}, {0, 8}, {3, 5}, {-5, -1}, {9, 15}};
  // The range 3..5 needs records 3 to 5 of the first file and 24 to 26 at the start of the second,
  // so a search that ended at the first time past the range would lose the later run.
  for (const auto& r : ranges) {
    std::vector<int> expected = within(r.from, r.to);
    QuerySettings settings;
    EXPECT_EQ(Values(table, settings, kT0 + r.from, kT0 + r.to), expected) << r.from << ".." << r.to;
    settings.flags = QuerySettings::kModeNewestFirst;
    // Newest first means file order reversed; the records are not sorted by time.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Values(table, settings, kT0 + r.from, kT0 + r.to), expected) << r.from << ".." << r.to;
  }
}

TEST_F(MassQueryTest, AFilterObjectReplacesTheRangeAndComparesMilliseconds) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  const struct {
    int t, ms;
  } records[] = {{1, 400}, {1, 600}, {2, 0}, {3, 100}, {3, 300}, {0, 999}, {4, 0}};
  for (size_t i = 0; i < std::size(records); ++i) {
    ASSERT_EQ(table.AddRecord(kT0 + records[i].t, Record(kT0 + records[i].t, records[i].ms, static_cast<int>(i), 4)), kMassOk);
  }
  QuerySettings settings;
  // The cursor runs from 1.500 s to 3.200 s. Record 0 at 1.400 and record 4 at 3.300 miss it by
  // milliseconds, while 1.600, 2.000 and 3.100 lie inside.
  CTimeRangeCursor withMs(At(kT0 + 1), At(kT0 + 3), 500, 200, CTimeRangeCursor::kWithMilliseconds);
  settings.filter = &withMs;
  EXPECT_EQ(Values(table, settings), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(withMs.GetLastAccepted(), At(kT0 + 3));
  // Without the flag the 500 and 200 are ignored and whole seconds are compared, so 1.400 and
  // 3.300 belong to the range as well.
  CTimeRangeCursor plain(At(kT0 + 1), At(kT0 + 3), 500, 200, 0);
  settings.filter = &plain;
  EXPECT_EQ(Values(table, settings), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(MassQueryTest, AConditionThatEvaluatesTo0LeavesTheRecordOut) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  const int values[] = {0, 1, 0, 2};
  for (int i = 0; i < 4; ++i) ASSERT_EQ(table.AddRecord(kT0 + i, Record(kT0 + i, 0, values[i], 4)), kMassOk);
  QuerySettings settings;
  // Columns 0 and 1 are the two time columns, so the first member of the group is column 2.
  settings.condition.Add(2);  // the fake's condition: column 2 ("v") is not 0
  EXPECT_EQ(Values(table, settings), (std::vector<int>{1, 2}));
  // The condition is evaluated once for each of the four records, including those it leaves out.
  EXPECT_EQ(m_centre.evaluations, 4);
  // A condition that fails to evaluate keeps every record.
  settings.condition.SetAt(0, 9);
  EXPECT_EQ(Values(table, settings), (std::vector<int>{0, 1, 0, 2}));
}

TEST_F(MassQueryTest, RecordsDecodeByMemberTypeAndEventsAsStrings) {
  FakeDataCentre centre({{"i", 1}, {"f", 2}, {"s", 3}, {"e", 4}, {"after", 1}});
  ScopedDataCentre use(&centre);
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  ASSERT_EQ(table.AddRecord(kT0, Bytes().I32(kT0).I32(7).I32(-3).F32(2.5f).Str("ab").Str(std::string("ev\0t", 4)).I32(99).Array()), kMassOk);
  // A record cut inside its values: what is missing stays empty.
  ASSERT_EQ(table.AddRecord(kT0 + 1, Bytes().I32(kT0 + 1).I32(8).I32(5).F32(1.0f).I32(1000).Raw("x").Array()), kMassOk);
  QuerySettings settings;
  CStringArray fields;
  for (const char* f : {"i", "f", "s", "e", "after"}) fields.Add(CString(f));
  CQueryResult result(5);
  ASSERT_EQ(table.Query(CString("G"), fields, At(kT0), At(kT0 + 1), result, settings), kMassOk);
  ASSERT_EQ(result[0].GetCount(), 2);
  EXPECT_EQ(result[0].GetAt(0).GetLong(), -3);
  EXPECT_EQ(result[1].GetAt(0).GetType(), VT_R4);
  EXPECT_EQ(result[1].GetAt(0).GetFloat(), 2.5f);
  EXPECT_EQ(result[2].GetAt(0).GetString(), CString("ab"));
  EXPECT_EQ(result[3].GetAt(0).GetType(), VT_BSTR);
  EXPECT_EQ(result[3].GetAt(0).GetString(), CString("ev"));
  // The event text ends at its zero byte, but 99 is read correctly only if all four event bytes
  // were passed over.
  EXPECT_EQ(result[4].GetAt(0).GetLong(), 99);
  EXPECT_EQ(result[0].GetAt(1).GetLong(), 5);
  // The cut record still adds an empty value to the list, so position 1 means the same record in
  // every list.
  EXPECT_TRUE(result[2].GetAt(1).IsEmpty());
  EXPECT_TRUE(result[4].GetAt(1).IsEmpty());
}

TEST_F(MassQueryTest, AnUnknownGroupHasOnlyTheTimeColumns) {
  CMassTable table(CString("C:\\Data\\H.inf"), &m_store);
  Fill(table, 2, 4);
  QuerySettings settings;
  CStringArray fields;
  fields.Add(CString("VEXO_Time"));
  fields.Add(CString("v"));
  CQueryResult result(2);
  ASSERT_EQ(table.Query(CString("H"), fields, At(kT0), At(kT0 + 5), result, settings), kMassOk);
  EXPECT_EQ(result[0].GetCount(), 2);
  EXPECT_EQ(result[1].GetCount(), 0);
  // The records were saved all the same; without a group definition just their leading seconds and
  // milliseconds can be named.
  EXPECT_EQ(table.GetColumns().columns.size(), 2u);
}

TEST_F(MassQueryTest, AfterDeletingTheOldestFileEveryRemainingRecordComesOnce) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  Fill(table, 60);  // three files of 24, 24 and 12 records
  ASSERT_EQ(table.GetFileRefs().size(), 3u);
  QuerySettings settings;
  ASSERT_EQ(Values(table, settings), Range(0, 59));
  // Three files were read but two are cached: the last file is still being written and is not
  // counted.
  EXPECT_EQ(table.GetCachedFileCount(), 2);
  ASSERT_EQ(table.DeleteFirstFile(), 1);
  // Deleting drops the whole cache, not just the deleted file, and the next query opens the
  // remaining files again.
  EXPECT_EQ(table.GetCachedFileCount(), 0);
  EXPECT_EQ(Values(table, settings), Range(24, 59));
}

TEST_F(MassQueryTest, AtMostTwentyFilesStayOpen) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  // A file takes eight pages, so 200 records of one page each fill 200 / 8 = 25 files.
  Fill(table, 200, 4040);  // one record a page: 25 files
  ASSERT_EQ(table.GetFileRefs().size(), 25u);
  QuerySettings settings;
  EXPECT_EQ(Values(table, settings).size(), 200u);
  // Of the 24 files before the one being written, 20 stay cached. The reversed query below has to
  // open again those that were closed, and must still find all 200 records.
  EXPECT_EQ(table.GetCachedFileCount(), 20);
  settings.flags = QuerySettings::kModeNewestFirst;
  EXPECT_EQ(Values(table, settings), Range(199, 0));
  EXPECT_EQ(table.GetCachedFileCount(), 20);
}

TEST_F(MassQueryTest, FilesAndPagesOutsideTheRangeAreNotRead) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  Fill(table, 30);
  // The first file lies wholly before the range: deleting it from the disk
  // behind the table's back changes nothing.
  fs::remove(Native("Data/G/" + FilesIn("Data/G")[0]));
  QuerySettings settings;
  EXPECT_EQ(Values(table, settings, kT0 + 25, kT0 + 29), Range(25, 29));
  // Records 25 to 29 lie in the file being written, so an empty cache shows that no other file was
  // opened.
  EXPECT_EQ(table.GetCachedFileCount(), 0);
  EXPECT_EQ(table.GetFileRefs()[0].valid, 1);
}

TEST_F(MassQueryTest, AFileThatCannotBeParsedIsSkippedAndKept) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  Fill(table, 60);
  const std::string bad = "Data/G/" + FilesIn("Data/G")[1];
  fs::resize_file(Native(bad), 1000);
  QuerySettings settings;
  std::vector<int> expected = Range(0, 23);
  for (int i : Range(48, 59)) expected.push_back(i);
  // The damaged file is the middle one with records 24 to 47. The query goes on past it and still
  // answers kMassOk, so a caller learns of the gap from the valid flag alone.
  EXPECT_EQ(Values(table, settings), expected);
  EXPECT_TRUE(fs::exists(Native(bad)));
  ASSERT_EQ(table.GetFileRefs().size(), 3u);
  EXPECT_EQ(table.GetFileRefs()[1].valid, 0);
  // The second query meets a reference already marked unusable and must give the same records,
  // with the file neither dropped from the table nor deleted.
  EXPECT_EQ(Values(table, settings), expected);
  EXPECT_TRUE(fs::exists(Native(bad)));
}

TEST_F(MassQueryTest, DeleteModeRemovesTheFilesInsideTheRangeAndQueriesNothing) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  Fill(table, 60);
  ASSERT_EQ(table.Flush(), kMassOk);
  QuerySettings settings;
  settings.flags = QuerySettings::kModeDelete;
  EXPECT_TRUE(Values(table, settings, kT0 - 10, kT0 + 50).empty());
  // The range ends at 50. The files 0 to 23 and 24 to 47 lie wholly inside and go; the third
  // reaches to 59 and stays whole, so records 48 to 50 survive although the range covers them.
  EXPECT_EQ(FilesIn("Data/G").size(), 1u);
  settings.flags = QuerySettings::kModeOldestFirst;
  EXPECT_EQ(Values(table, settings), Range(48, 59));
}

TEST_F(MassQueryTest, EveryQueryCarriesItsOwnSettings) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  Fill(table, 30);
  QuerySettings deleting;
  deleting.flags = QuerySettings::kModeDelete;
  QuerySettings reading;
  reading.maxRecords = 3;
  // A delete request prepared by one caller changes nothing for another
  // caller's read, and the read leaves the delete request as it was.
  EXPECT_EQ(Values(table, reading), Range(0, 2));
  EXPECT_EQ(deleting.flags, QuerySettings::kModeDelete);
  EXPECT_EQ(deleting.matchCount, 0);
  EXPECT_EQ(FilesIn("Data/G").size(), 2u);
}

TEST_F(MassQueryTest, TheReadCursorBlockIsByteExact) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  const Bytes r1 = Bytes().I32(kT0).I32(1).I32(10).Str("a");
  const Bytes r2 = Bytes().I32(kT0 + 1).I32(2).I32(11).Str("bc");
  ASSERT_EQ(table.AddRecord(kT0, r1.Array()), kMassOk);
  ASSERT_EQ(table.AddRecord(kT0 + 1, r2.Array()), kMassOk);
  CByteArray out;
  ASSERT_EQ(table.ReadCursor(CString("G"), At(kT0 - 1), out), kMassOk);
  // Between the two HEAD marks stand the column count 4 and one type number a column: 10 and 1 for
  // the time columns, 1 for v and 3 for pad. The records follow as they were saved, with no
  // separators.
  Bytes body = Bytes().Str("BEGIN").I32(2).Str("HEAD").I32(4).I32(10).I32(1).I32(1).I32(3).Str("HEAD").Raw(r1).Raw(r2).Str("END");
  // The leading length counts its own four bytes, hence the + 4.
  const Bytes expected = Bytes().I32(static_cast<std::int32_t>(body.size() + 4)).Raw(body);
  EXPECT_EQ(out.vec(), expected.vec());

  // After the first record only the second; after the latest nothing, and
  // the out bytes stay as they were.
  ASSERT_EQ(table.ReadCursor(CString("G"), At(kT0), out), kMassOk);
  body = Bytes().Str("BEGIN").I32(1).Str("HEAD").I32(4).I32(10).I32(1).I32(1).I32(3).Str("HEAD").Raw(r2).Str("END");
  EXPECT_EQ(out.vec(), Bytes().I32(static_cast<std::int32_t>(body.size() + 4)).Raw(body).vec());
  out = Bytes().Raw("keep").Array();
  // Finding nothing also answers kMassOk and leaves the buffer alone, so a caller that reuses a
  // buffer cannot tell old bytes from new ones by the result code.
  ASSERT_EQ(table.ReadCursor(CString("G"), At(kT0 + 1), out), kMassOk);
  EXPECT_EQ(out.vec(), Bytes().Raw("keep").vec());
}

TEST_F(MassQueryTest, TheReadCursorDeliversAtMostThirtyRecordsInFileOrder) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  Fill(table, 60);
  ASSERT_EQ(table.Flush(), kMassOk);
  CByteArray out;
  ASSERT_EQ(table.ReadCursor(CString("G"), At(kT0), out), kMassOk);
  // Header: length, "BEGIN", count.
  ASSERT_GE(out.GetSize(), 17);
  std::int32_t count = 0;
  // The count sits behind the total length (4 bytes) and BEGIN with its own length prefix (4 + 5),
  // which makes offset 13.
  std::memcpy(&count, out.GetData() + 13, 4);
  // 59 records are later than kT0; the block stops at 30, and the rest needs another call with a
  // later time.
  EXPECT_EQ(count, 30);
  // The first record after the header is record 1 (time kT0 + 1).
  const int header = 4 + 9 + 4 + 8 + 4 + 4 * 4 + 8;
  std::int32_t firstTime = 0;
  std::memcpy(&firstTime, out.GetData() + header, 4);
  EXPECT_EQ(firstTime, kT0 + 1);
  std::int32_t length = 0;
  std::memcpy(&length, out.GetData(), 4);
  EXPECT_EQ(length, out.GetSize());
  // A cursor further on, in the second file, holds the records there.
  ASSERT_EQ(table.ReadCursor(CString("G"), At(kT0 + 40), out), kMassOk);
  std::memcpy(&count, out.GetData() + 13, 4);
  // Records 41 to 59 remain after kT0 + 40, which is 19 and below the limit.
  EXPECT_EQ(count, 19);
  std::memcpy(&firstTime, out.GetData() + header, 4);
  EXPECT_EQ(firstTime, kT0 + 41);
}

TEST_F(MassQueryTest, QueriesOnTwoThreadsNeverSeeEachOthersSettings) {
  CMassTable a(CString("C:\\Data\\G.inf"), &m_store);
  Fill(a, 30);
  CMassTable b(CString("C:\\Other\\G.inf"), &m_store);
  Fill(b, 30);
  ASSERT_EQ(a.Flush(), kMassOk);
  ASSERT_EQ(b.Flush(), kMassOk);
  // Counted after both flushes, so that any later change in the number can come from the queries
  // alone.
  const size_t filesA = FilesIn("Data/G").size();
  std::atomic<int> wrongA{0};
  std::atomic<int> wrongB{0};
  // One thread reads the newest record of table a; the other keeps asking
  // table b to delete files in a span that holds none, and reads it too.
  std::thread reader([&] {
    for (int i = 0; i < 200; ++i) {
      // Made afresh on each pass, since a query writes its match count into the settings it is
      // given.
      QuerySettings settings;
      settings.flags = QuerySettings::kModeNewestFirst;
      settings.maxRecords = 1;
      // Mismatches are only counted here and checked after the threads have ended.
      if (Values(a, settings) != std::vector<int>{29}) ++wrongA;
    }
  });
  std::thread deleter([&] {
    for (int i = 0; i < 200; ++i) {
      QuerySettings del;
      del.flags = QuerySettings::kModeDelete;
      // No file of table b has records this late, so nothing is deleted and the read below must
      // keep finding 0 to 4.
      Values(b, del, kT0 + 1000, kT0 + 2000);
      QuerySettings read;
      read.maxRecords = 5;
      if (Values(b, read) != Range(0, 4)) ++wrongB;
    }
  });
  // Both threads hold references to the local tables and counters, so they must end before the
  // counters are read and the tables are destroyed.
  reader.join();
  deleter.join();
  EXPECT_EQ(wrongA.load(), 0);
  EXPECT_EQ(wrongB.load(), 0);
  EXPECT_EQ(FilesIn("Data/G").size(), filesA);
}

}  // namespace
