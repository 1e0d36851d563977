// Data files and pages: the byte layout, file naming by time, page filling,
// rotation, reloading (used-length mismatch, cut and damaged pages) and the
// failure paths of writing.
#include <gtest/gtest.h>

#include "MassTestHelpers.h"
#include "os/Encoding.h"
#include "os/FileFaults.h"
#include "os/OleDateTime.h"
#include "storage/MassFile.h"
#include "storage/MassPage.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

using namespace masstest;

namespace {

// Fixture with a fixed zone and a fake clock. Data files are named by the local time of their
// making, so the tests can state names such as 14050920050127.000 outright: hour, minute and
// second, then year, month and day, then a counter.
class MassFileTest : public MassDiskTest {
protected:
  void SetUp() override {
    // The base class prepares its part first. The zone is already set at this point, because m_tz
    // is built with the fixture, so CTime reads 14:05:09 as Shanghai time.
    MassDiskTest::SetUp();
    // 2005-01-27 14:05:09 local time.
    m_now = CTime(2005, 1, 27, 14, 5, 9).GetTime();
    m_clock.SetNow(m_now);
  }

  // A record of `size` bytes with time t: the time, then filler.
  static CByteArray SizedRecord(std::int32_t t, int size) {
    Bytes b;
    b.I32(t);
    b.Fill(0x11, static_cast<size_t>(size - 4));
    return b.Array();
  }

  // The values of the member "v" of group "G" stored from time 0 to 1000.
  static std::int32_t QueryMemberV(CMassTable& table, CQueryResult& result) {
    QuerySettings settings;
    CStringArray fields;
    fields.Add(CString("v"));
    return table.Query(CString("G"), fields, COleDateTime(static_cast<std::int64_t>(0)),
                       COleDateTime(static_cast<std::int64_t>(1000)), result, settings);
  }

  ScopedTimeZone m_tz{kTzShanghai};
  FakeClock m_clock;
  // Refers to m_clock and therefore stands behind it: members are destroyed in reverse order, so
  // the clock outlives its use here.
  ScopedClockForTests m_useClock{m_clock};
  std::int64_t m_now = 0;
  FakeIndexStore m_store;
};

TEST_F(MassFileTest, FirstRecordCreatesFolderTimeNamedFileAndIndexWithOneReference) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  const std::int32_t t = 1106805909;  // the record's own time
  ASSERT_EQ(table.AddRecord(t, IntRecord(t, 5, 42).Array()), kMassOk);

  // File and index are there before any flush: the first record alone makes the folder, the file
  // at its full size and the saved index.
  ASSERT_EQ(FilesIn("Data/G"), std::vector<std::string>{"14050920050127.000"});
  // A data file has a fixed size from the start: 32768 bytes for pages, which is eight of 4096,
  // and two used-length words of 4 bytes each.
  EXPECT_EQ(fs::file_size(Native("Data/G/14050920050127.000")), 32776u);
  ASSERT_TRUE(m_store.Has("G.inf"));
  // Latest time, earliest time and number of files, then the entry with name, earliest and latest
  // time. With one record all four times are t.
  const Bytes index = Bytes().I32(t).I32(t).I32(1).Str("14050920050127.000").I32(t).I32(t);
  EXPECT_EQ(m_store.Get("G.inf").vec(), index.vec());

  // The page reaches the file with the flush: header, the record with its
  // length, the trailer; the used length twice at the end.
  ASSERT_EQ(table.Flush(), kMassOk);
  const std::vector<BYTE> file = ReadNative("Data/G/14050920050127.000");
  // A page is a header of 16 bytes (data length twice, earliest and latest time), the records,
  // each behind its length word, and a trailer of eight X. One record of 12 bytes makes the data 4
  // + 12 = 16 and the page 16 + 16 + 8 = 40 bytes, the used length checked below.
  const Bytes page = Bytes().I32(16).I32(16).I32(t).I32(t).I32(12).I32(t).I32(5).I32(42).Raw("XXXXXXXX");
  ASSERT_EQ(file.size(), 32776u);
  EXPECT_EQ(std::vector<BYTE>(file.begin(), file.begin() + 40), page.vec());
  EXPECT_EQ(std::vector<BYTE>(file.begin() + 32768, file.end()), Bytes().I32(40).I32(40).vec());
  EXPECT_TRUE(std::all_of(file.begin() + 40, file.begin() + 32768, [](BYTE b) { return b == 0; }));
}

TEST_F(MassFileTest, NewFileInTheSameSecondTakesTheNextCounter) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  // The call only looks for a free name and creates nothing. The counter moves to 001 because the
  // test itself then puts a file under the first name.
  EXPECT_EQ(table.MakeFileName(), CString("C:\\Data\\G\\14050920050127.000"));
  WriteNative("Data/G/14050920050127.000", {1});
  EXPECT_EQ(table.MakeFileName(), CString("C:\\Data\\G\\14050920050127.001"));
}

TEST_F(MassFileTest, PagesFillTo4096BytesAndTheNextPageStartsWhereTheLastEnds) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  // Four records of 1000 bytes take 24 + 4 x 1004 = 4040 bytes; a fifth
  // would take the page over 4096.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(table.AddRecord(1000 + i, SizedRecord(1000 + i, 1000)), kMassOk);
  CMassFile* writer = table.GetWriter();
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(writer->GetPageCount(), 2);
  EXPECT_EQ(writer->GetPage(0)->GetOffset(), 0);
  // Pages are packed, not aligned to 4096: the second starts right behind the 4040 bytes of the
  // first, and the rest of the 4096 is not left as a gap.
  EXPECT_EQ(writer->GetPage(1)->GetOffset(), 4040);
  ASSERT_EQ(table.Flush(), kMassOk);

  const std::vector<BYTE> file = ReadNative("Data/G/14050920050127.000");
  // The data length counts records and length words but neither header nor trailer: 4 x 1004 =
  // 4016. The trailer therefore begins at 16 + 4016 = 4032.
  EXPECT_EQ(std::vector<BYTE>(file.begin(), file.begin() + 16), Bytes().I32(4016).I32(4016).I32(1000).I32(1003).vec());
  EXPECT_EQ(std::vector<BYTE>(file.begin() + 4032, file.begin() + 4040), Bytes().Raw("XXXXXXXX").vec());
  // Four equal words by coincidence: the first two are the data length, 4 + 1000, the last two the
  // time of the fifth record, 1000 + 4.
  EXPECT_EQ(std::vector<BYTE>(file.begin() + 4040, file.begin() + 4056), Bytes().I32(1004).I32(1004).I32(1004).I32(1004).vec());
  // The second page takes 16 + 1004 + 8 = 1028 bytes, so the used length is 5068.
  EXPECT_EQ(std::vector<BYTE>(file.begin() + 32768, file.end()), Bytes().I32(4040 + 1028).I32(4040 + 1028).vec());
}

TEST_F(MassFileTest, LargestRecordFillsAPageExactlyAndOneByteMoreIsRefusedWithoutAnyFile) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  // A record shares its page with 16 bytes of header, 4 of length word and 8 of trailer, 28 in
  // all. 4068 bytes give exactly 4096; 4069 can fit in no page, so the refusal must come before a
  // folder, file or index entry is made.
  EXPECT_EQ(table.AddRecord(1000, SizedRecord(1000, 4069)), kMassFull);
  EXPECT_FALSE(fs::exists(Native("Data/G")));
  EXPECT_TRUE(table.GetFileRefs().empty());
  EXPECT_FALSE(m_store.Has("G.inf"));

  ASSERT_EQ(table.AddRecord(1000, SizedRecord(1000, 4068)), kMassOk);
  ASSERT_EQ(table.GetWriter()->GetPageCount(), 1);
  EXPECT_EQ(table.GetWriter()->GetPage(0)->GetStoredSize(), 4096);

  // With a writer in place the refusal starts no file either.
  m_clock.SetNow(m_now + 1);
  // The page in use is full, so a record that fits would open a new page here. The size has to be
  // judged before that.
  EXPECT_EQ(table.AddRecord(1001, SizedRecord(1001, 5000)), kMassFull);
  EXPECT_EQ(FilesIn("Data/G").size(), 1u);
  EXPECT_EQ(table.GetFileRefs().size(), 1u);
}

TEST_F(MassFileTest, TheNinthPageGoesToANewFileAndTheIndexListsBoth) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(table.AddRecord(1000 + i, SizedRecord(1000 + i, 4068)), kMassOk);
  ASSERT_EQ(table.GetWriter()->GetPageCount(), 8);
  // The record would need only 128 bytes, but eight pages of 4096 have used up all 32768. The
  // clock has not moved, so the new file differs from the full one by its counter alone.
  ASSERT_EQ(table.AddRecord(2000, SizedRecord(2000, 100)), kMassOk);

  EXPECT_EQ(FilesIn("Data/G"), (std::vector<std::string>{"14050920050127.000", "14050920050127.001"}));
  const Bytes index = Bytes()
                          .I32(2000)
                          .I32(1000)
                          .I32(2)
                          .Str("14050920050127.000")
                          .I32(1000)
                          .I32(1007)
                          .Str("14050920050127.001")
                          .I32(2000)
                          .I32(2000);
  // The rotation also settles the range of the full file, 1000 to 1007, and saves the index; the
  // header now spans both files, 1000 to 2000.
  EXPECT_EQ(m_store.Get("G.inf").vec(), index.vec());
  // The full file holds eight pages of 4096 bytes and says so twice.
  const std::vector<BYTE> full = ReadNative("Data/G/14050920050127.000");
  EXPECT_EQ(std::vector<BYTE>(full.begin() + 32768, full.end()), Bytes().I32(32768).I32(32768).vec());
  // The eighth page starts at 7 x 4096 = 28672 and holds 4 + 4068 = 4072 bytes of data. The test
  // never calls Flush, so AddRecord itself must have brought these bytes to the file.
  EXPECT_EQ(std::vector<BYTE>(full.begin() + 7 * 4096, full.begin() + 7 * 4096 + 8), Bytes().I32(4072).I32(4072).vec());
}

TEST_F(MassFileTest, AReloadedTableAppendsToItsLastPage) {
  {
    CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
    ASSERT_EQ(table.LoadIndex(), kMassOk);
    ASSERT_EQ(table.AddRecord(1000, IntRecord(1000, 0, 1).Array()), kMassOk);
    ASSERT_EQ(table.Flush(), kMassOk);
  }
  // The first table is gone by now, so this one knows only what the index and the file hold.
  // LoadIndex makes the last listed file the writer again.
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  ASSERT_NE(table.GetWriter(), nullptr);
  ASSERT_EQ(table.AddRecord(1001, IntRecord(1001, 0, 2).Array()), kMassOk);
  ASSERT_EQ(table.Flush(), kMassOk);
  const std::vector<BYTE> file = ReadNative("Data/G/14050920050127.000");
  // Both records share one page with one header: the second load continued the page instead of
  // opening another behind it.
  const Bytes page = Page({IntRecord(1000, 0, 1), IntRecord(1001, 0, 2)}, 1000, 1001);
  EXPECT_EQ(std::vector<BYTE>(file.begin(), file.begin() + static_cast<long>(page.size())), page.vec());
  EXPECT_EQ(FilesIn("Data/G").size(), 1u);
}

// Reloading hand-written files: which pages a scan keeps, and where the
// next page goes. Inside the closed mark (the first of the two words) the
// records of a damaged page are kept by their length words; behind it a
// page that is not whole ends the scan.
struct ScanCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  int brokenPage;          // -1: none; else the page (0..2) that is damaged
  const char* damage;      // "trailer", "lengths", "huge"
  std::int32_t closedBefore;  // the closed mark this many bytes before the end of the pages
  // Counted from the first page on; pages kept are always the leading ones.
  int pagesKept;
  std::int32_t cutShortAt;    // the page the scan tells was cut short, -1: none
};

class MassFileScanTest : public MassFileTest, public ::testing::WithParamInterface<ScanCase> {};

// The three pages take 40, 56 and 40 bytes, so they start at 0, 40 and 96 and end at 136. A mark
// 40 bytes before the end falls on 96 and leaves the third page behind it; one 10 bytes before the
// end falls on 126, inside the third page.
TEST_P(MassFileScanTest, KeepsTheRecordsInsideTheClosedMarkAndNoDamagedPageBehindIt) {
  const ScanCase& c = GetParam();
  const Bytes p0 = Page({IntRecord(100, 0, 1)}, 100, 100);
  const Bytes p1 = Page({IntRecord(200, 0, 2), IntRecord(201, 0, 3)}, 200, 201);
  const Bytes p2 = Page({IntRecord(300, 0, 4)}, 300, 300);
  std::vector<Bytes> pages = {p0, p1, p2};
  if (c.brokenPage >= 0) {
    std::vector<BYTE> v = pages[static_cast<size_t>(c.brokenPage)].vec();
    const std::string damage = c.damage;
    // The third byte from the end lies in the eight-byte trailer, so header and records stay
    // intact.
    if (damage == "trailer") v[v.size() - 3] = 'Y';
    // Changes only the second of the two length words, so that they contradict each other.
    if (damage == "lengths") v[4] ^= 1;
    // Both length words are changed alike and still agree; only their size, far beyond a page of
    // 4096 bytes, shows that they are wrong.
    if (damage == "huge") { v[0] = v[4] = 0; v[2] = v[6] = 0x7F; }
    Bytes b;
    // Built from two iterators, the string keeps the zero bytes of the page; a C string would end
    // at the first one.
    b.Raw(std::string(v.begin(), v.end()));
    pages[static_cast<size_t>(c.brokenPage)] = b;
  }
  Bytes all;
  for (const Bytes& p : pages) all.Raw(p);
  const auto used = static_cast<std::int32_t>(all.size());
  WriteNative("Data/G/f.000", DataFile(all, used, used - c.closedBefore));

  // The file is told a range of 100 to 100. The later check of GetLatest shows that the pages
  // found by the scan raise it, to 201 with two pages and 300 with three.
  CMassFile file(nullptr, CString("C:\\Data\\G\\f.000"), 100, 100);
  ASSERT_EQ(file.Load(false, false), kMassOk);
  ASSERT_EQ(file.GetPageCount(), c.pagesKept);
  // A damaged page that is kept counts with its full size: three pages end at 136, two at 96.
  std::int32_t end = 0;
  for (int i = 0; i < c.pagesKept; ++i) end += static_cast<std::int32_t>(pages[static_cast<size_t>(i)].size());
  // New pages go behind the last complete page, never behind a dropped one.
  EXPECT_EQ(file.GetUsedLength(), end);
  if (c.pagesKept > 0) {
    // The last page kept must be readable even where its own trailer is the damaged one.
    EXPECT_EQ(file.GetPage(c.pagesKept - 1)->Load(), kMassOk);
    EXPECT_EQ(file.GetLatest(), c.pagesKept >= 3 ? 300 : c.pagesKept == 2 ? 201 : 100);
  }
  // CutShortAt answers with an offset in the file, not a page number: page 1 is at 40 and page 2
  // at 96. It is -1 when no page was cut.
  std::int32_t at = -1;
  if (c.cutShortAt >= 0) {
    at = 0;
    for (int i = 0; i < c.cutShortAt; ++i) at += static_cast<std::int32_t>(pages[static_cast<size_t>(i)].size());
  }
  EXPECT_EQ(file.CutShortAt(), at);
}

// The cases pair the same damage on both sides of the mark. Inside it damaged length words are
// made good without a cut being told; behind it the same damage drops the page and tells its
// offset.
INSTANTIATE_TEST_SUITE_P(
    Cases, MassFileScanTest,
    ::testing::Values(ScanCase{"intact", -1, "", 0, 3, -1}, ScanCase{"usedWordsDiffer", -1, "", 10, 3, -1},
                      ScanCase{"cutTrailerLast", 2, "trailer", 0, 3, 2},
                      ScanCase{"cutTrailerBehindTheClosedMark", 2, "trailer", 40, 2, 2},
                      ScanCase{"cutTrailerMiddle", 1, "trailer", 10, 3, 1},
                      ScanCase{"lengthsDiffer", 1, "lengths", 0, 3, -1},
                      ScanCase{"hugeLength", 0, "huge", 0, 3, -1},
                      ScanCase{"hugeLengthBehindTheClosedMark", 2, "huge", 40, 2, 2}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// Three outcomes are kept apart: a file of 100 bytes instead of 32776 is bad, a file that does not
// exist is a failed read, and with the second flag of Load set it too is bad.
TEST_F(MassFileTest, AFileOfTheWrongLengthIsBadAndAMissingOneIsEmpty) {
  WriteNative("Data/G/short.000", std::vector<BYTE>(100, 0));
  CMassFile shortFile(nullptr, CString("C:\\Data\\G\\short.000"), 0, 0);
  EXPECT_EQ(shortFile.Load(true, false), kMassBadFile);
  CMassFile missing(nullptr, CString("C:\\Data\\G\\none.000"), 0, 0);
  EXPECT_EQ(missing.Load(true, false), kMassReadFailed);
  CMassFile missingStrict(nullptr, CString("C:\\Data\\G\\none.000"), 0, 0);
  EXPECT_EQ(missingStrict.Load(true, true), kMassBadFile);

  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  CStoreFileRef ref;
  ref.fullPath = CString("C:\\Data\\G\\short.000");
  // OpenDataFile follows the same division: null for the file of the wrong length, but an object
  // for the one that does not exist.
  EXPECT_EQ(table.OpenDataFile(ref), nullptr);
  ref.fullPath = CString("C:\\Data\\G\\none.000");
  EXPECT_NE(table.OpenDataFile(ref), nullptr);
}

TEST_F(MassFileTest, PageReadRefusesLengthsThatDifferAreZeroOrRunPastThePage) {
  Bytes pages;
  pages.Raw(Page({IntRecord(100, 0, 1)}, 100, 100));                    // offset 0: good
  pages.I32(8).I32(9).I32(0).I32(0).Fill(0, 8).Raw("XXXXXXXX");       // offset 40: lengths differ
  pages.I32(0).I32(0).I32(0).I32(0).Raw("XXXXXXXX");                  // offset 72: no records
  pages.I32(5000).I32(5000).I32(0).I32(0);                            // offset 96: longer than a page
  WriteNative("Data/G/f.000", DataFile(pages, 0, 0));
  CMassFile file(nullptr, CString("C:\\Data\\G\\f.000"), 0, 0);
  CByteArray out;
  // No Load goes before: the page is read by its offset alone, and the used-length words of 0 in
  // this file do not hold the read back.
  EXPECT_EQ(file.ReadPageData(0, out), kMassOk);
  // The data come without header and trailer but with the length word in front of each record.
  EXPECT_EQ(out.vec(), Bytes().I32(12).Raw(IntRecord(100, 0, 1)).vec());
  EXPECT_EQ(file.ReadPageData(40, out), kMassBadPageHeader);
  EXPECT_EQ(file.ReadPageData(72, out), kMassBadPageHeader);
  EXPECT_EQ(file.ReadPageData(96, out), kMassBadPageHeader);
  // The whole file has 32776 bytes, so only 6 follow this offset, too few for a header of 16. That
  // is a failed read, not a bad header.
  EXPECT_EQ(file.ReadPageData(32770, out), kMassReadFailed);
}

TEST_F(MassFileTest, AFullPageThatCannotBeWrittenKeepsItsRecordsForTheNextAttempt) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(table.AddRecord(1000 + i, SizedRecord(1000 + i, 1000)), kMassOk);
  {
    // The first write under the folder fails. Four records fill the page to 4040 bytes, so the
    // fifth has to have it written out before a new page can begin.
    ScopedFileFaults faults(FileFault{FileOp::Write, "Data/G/", 1, 0, EIO, -1});
    EXPECT_EQ(table.AddRecord(1004, SizedRecord(1004, 1000)), kMassWriteFailed);
  }
  ASSERT_EQ(table.AddRecord(1004, SizedRecord(1004, 1000)), kMassOk);
  ASSERT_EQ(table.Flush(), kMassOk);
  // Read back through a separate object, so that the disk is checked and not the memory of the
  // table. Page 0 still holds its records from 1000 to 1003 after the failed attempt.
  CMassFile reread(nullptr, CString("C:\\Data\\G\\14050920050127.000"), 0, 0);
  ASSERT_EQ(reread.Load(false, false), kMassOk);
  ASSERT_EQ(reread.GetPageCount(), 2);
  EXPECT_EQ(reread.GetPage(0)->GetEarliest(), 1000);
  EXPECT_EQ(reread.GetPage(0)->GetLatest(), 1003);
  EXPECT_EQ(reread.GetPage(1)->GetOffset(), 4040);
}

TEST_F(MassFileTest, AFileThatCannotBeMadeLeavesNoReferenceAndAnswers5) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  {
    // The failure hits the opening of the new data file. The caller gets the same kMassFull as for
    // a record that is too large, and the list, the writer and the saved index stay untouched.
    ScopedFileFaults faults(FileFault{FileOp::Open, "Data/G/", 1, 0, EACCES, -1});
    EXPECT_EQ(table.AddRecord(1000, IntRecord(1000, 0, 1).Array()), kMassFull);
  }
  EXPECT_TRUE(table.GetFileRefs().empty());
  EXPECT_EQ(table.GetWriter(), nullptr);
  EXPECT_FALSE(m_store.Has("G.inf"));
  // Nothing of the failed attempt stands in the way: the same record is taken once the fault is
  // lifted.
  EXPECT_EQ(table.AddRecord(1000, IntRecord(1000, 0, 1).Array()), kMassOk);
  EXPECT_EQ(table.GetFileRefs().size(), 1u);
}

TEST_F(MassFileTest, GetLatestTimeIsThatOfTheWritersCurrentPage) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  COleDateTime out(2000, 1, 1, 0, 0, 0);
  // Without any record the call still succeeds and leaves the caller's value as it was.
  EXPECT_EQ(table.GetLatestTime(out), kMassOk);
  EXPECT_EQ(out, COleDateTime(2000, 1, 1, 0, 0, 0));
  ASSERT_EQ(table.AddRecord(static_cast<std::int32_t>(m_now), IntRecord(static_cast<std::int32_t>(m_now), 0, 1).Array()), kMassOk);
  // A record a minute older is accepted after a newer one. It must not pull the latest time back,
  // so the answer stays 14:05:09.
  ASSERT_EQ(table.AddRecord(static_cast<std::int32_t>(m_now - 60), IntRecord(static_cast<std::int32_t>(m_now - 60), 0, 1).Array()), kMassOk);
  EXPECT_EQ(table.GetLatestTime(out), kMassOk);
  EXPECT_EQ(out, COleDateTime(2005, 1, 27, 14, 5, 9));
}

TEST_F(MassFileTest, AReloadedFullPageWithCutUsedLengthWordsStillTakesNewPages) {
  // One full page (4096 bytes), then the two used-length words disagree, as
  // after a write that was cut between them.
  const Bytes full = Page({Bytes().I32(100).Fill(0x22, 4064)}, 100, 100);
  ASSERT_EQ(full.size(), 4096u);
  // The record of 4068 bytes fills the page to 4096. The other word says 77, a place in the middle
  // of that page, which must not become the start of the next one.
  WriteNative("Data/G/f.000", DataFile(full, 4096, 77));
  const Bytes index = Bytes().I32(100).I32(100).I32(1).Str("f.000").I32(100).I32(100);
  m_store.entries[FakeIndexStore::Key(CString("G.inf"))] = index.Array();
  {
    CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
    ASSERT_EQ(table.LoadIndex(), kMassOk);
    ASSERT_EQ(table.AddRecord(200, IntRecord(200, 0, 7).Array()), kMassOk);
    ASSERT_EQ(table.Flush(), kMassOk);
  }
  CMassFile reread(nullptr, CString("C:\\Data\\G\\f.000"), 0, 0);
  ASSERT_EQ(reread.Load(false, false), kMassOk);
  ASSERT_EQ(reread.GetPageCount(), 2);
  // The new page starts where the full one really ends, as found by the scan.
  EXPECT_EQ(reread.GetPage(1)->GetOffset(), 4096);
  ASSERT_EQ(reread.GetPage(1)->Load(), kMassOk);
  EXPECT_EQ(reread.GetPage(1)->GetData().vec(), Bytes().I32(12).Raw(IntRecord(200, 0, 7)).vec());
}

TEST_F(MassFileTest, UsedLengthWordsOutsideThePageAreaMeanTheWholeAreaIsScanned) {
  const Bytes pages = Bytes().Raw(Page({IntRecord(100, 0, 1)}, 100, 100)).Raw(Page({IntRecord(101, 0, 2)}, 101, 101));
  // Far too large, negative, and one byte past the area of 32768. In each case the scan has to
  // find the two pages itself, and the used length becomes their 40 + 40 = 80 bytes.
  for (std::int32_t used : {0x7FFFFFFF, -8, 32769}) {
    WriteNative("Data/G/f.000", DataFile(pages, used, used));
    CMassFile file(nullptr, CString("C:\\Data\\G\\f.000"), 100, 100);
    ASSERT_EQ(file.Load(false, false), kMassOk) << used;
    EXPECT_EQ(file.GetPageCount(), 2) << used;
    EXPECT_EQ(file.GetUsedLength(), static_cast<std::int32_t>(pages.size())) << used;
  }
}

TEST_F(MassFileTest, ARecordLengthWordBeyondThePageEndsTheRecordsOfThatPage) {
  // Page 0 holds one good record, then a length word that runs past the page.
  Bytes body = Bytes().I32(12).Raw(IntRecord(100, 0, 1)).I32(0x7FFFFFF0).I32(101).I32(0).I32(2);
  // The header is sound: 4 + 12 + 4 + 12 = 32 bytes of data, stated twice. Only the second
  // record's length word is wrong, and it is so near the 32-bit maximum that adding it to an
  // offset would overflow; it has to be compared with the bytes left.
  const auto n = static_cast<std::int32_t>(body.size());
  const Bytes page = Bytes().I32(n).I32(n).I32(100).I32(101).Raw(body).Raw("XXXXXXXX");
  WriteNative("Data/G/f.000", DataFile(page, static_cast<std::int32_t>(page.size()), static_cast<std::int32_t>(page.size())));
  // g.000 is listed last but never written to disk. This makes f.000 an older file for the query,
  // not the last one that LoadIndex would take as the writer.
  m_store.entries[FakeIndexStore::Key(CString("G.inf"))] =
      Bytes().I32(101).I32(100).I32(2).Str("f.000").I32(100).I32(101).Str("g.000").I32(500).I32(500).Array();
  FakeDataCentre centre({{"v", 1}});
  ScopedDataCentre use(&centre);
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  CQueryResult result(1);
  ASSERT_EQ(QueryMemberV(table, result), kMassOk);
  // The good record in front of the wrong length word is still delivered, and the query as a whole
  // succeeds.
  ASSERT_EQ(result[0].GetCount(), 1);
  EXPECT_EQ(result[0].GetAt(0).GetLong(), 1);
}

TEST_F(MassFileTest, ALastFileThatIsBadStaysListedAndTheNextRecordStartsANewFile) {
  WriteNative("Data/G/a.000", DataFile(Page({IntRecord(100, 0, 1)}, 100, 100), 40, 40));
  WriteNative("Data/G/b.000", std::vector<BYTE>(500, 0));
  m_store.entries[FakeIndexStore::Key(CString("G.inf"))] =
      Bytes().I32(200).I32(100).I32(2).Str("a.000").I32(100).I32(100).Str("b.000").I32(200).I32(200).Array();
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  // b.000 has 500 bytes and cannot be the writer. The table does not fall back on a.000 before it
  // either.
  EXPECT_EQ(table.GetWriter(), nullptr);
  ASSERT_EQ(table.GetFileRefs().size(), 2u);
  // The load itself succeeds; the entry is merely marked as not valid.
  EXPECT_EQ(table.GetFileRefs()[1].valid, 0);
  ASSERT_EQ(table.AddRecord(300, IntRecord(300, 0, 3).Array()), kMassOk);
  ASSERT_EQ(table.GetFileRefs().size(), 3u);
  EXPECT_EQ(table.GetWriter()->GetPath(), CString("C:\\Data\\G\\14050920050127.000"));
  EXPECT_TRUE(fs::exists(Native("Data/G/b.000")));
}

TEST_F(MassFileTest, WhenAllThousandCountersOfASecondAreTakenNoFileIsMade) {
  for (int n = 0; n < 1000; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "Data/G/14050920050127.%03d", n);
    // Empty files are enough, since a name counts as taken as soon as the file exists.
    WriteNative(name, {});
  }
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  // The counter has three digits, 000 to 999, so no name is left and the answer is an empty
  // string. AddRecord turns this into kMassFull and adds no entry.
  EXPECT_TRUE(table.MakeFileName().IsEmpty());
  EXPECT_EQ(table.AddRecord(100, IntRecord(100, 0, 1).Array()), kMassFull);
  EXPECT_TRUE(table.GetFileRefs().empty());
  // The next second begins a new set of a thousand names, so the table recovers without being
  // loaded again.
  m_clock.SetNow(m_now + 1);
  EXPECT_EQ(table.AddRecord(100, IntRecord(100, 0, 1).Array()), kMassOk);
}

TEST_F(MassFileTest, AGroupWithAChineseNameGetsItsFolderUnderThatName) {
  // The table works with the name in GBK, while the file system of the test knows the folder under
  // the UTF-8 form. The index keeps the GBK name as its key.
  const CString name = GbkFromUtf8("温度组");
  CMassTable table(CString("C:\\Data\\") + name + ".inf", &m_store);
  ASSERT_TRUE(table.UsesSafePaths());
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  ASSERT_EQ(table.AddRecord(100, IntRecord(100, 0, 1).Array()), kMassOk);
  EXPECT_EQ(FilesIn("Data/温度组"), std::vector<std::string>{"14050920050127.000"});
  EXPECT_TRUE(m_store.Has((name + ".inf").c_str()));
}

// A writer stopped after a record went to the file but before the page's
// header was brought up to it: the records behind the stated length, up to
// the trailer, are still the page's; a run of them that reaches no trailer
// is a page cut short.
TEST_F(MassFileTest, RecordsBehindAHeaderThatStatesFewerAreReadUpToTheTrailer) {
  // Three records of 4 + 12 bytes give 48 bytes, with times 100 to 102; the header will admit to
  // 16 of them.
  Bytes body;
  for (std::int32_t i = 0; i < 3; ++i) body.I32(12).Raw(IntRecord(100 + i, 0, i + 1));
  // The header states the first record only (16 bytes) and its time.
  const Bytes page = Bytes().I32(16).I32(16).I32(100).I32(100).Raw(body).Raw("XXXXXXXX");
  WriteNative("Data/G/f.000", DataFile(page, 4096, 4096));
  m_store.entries[FakeIndexStore::Key(CString("G.inf"))] =
      Bytes().I32(100).I32(100).I32(1).Str("f.000").I32(100).I32(100).Array();

  CMassFile file(nullptr, CString("C:\\Data\\G\\f.000"), 100, 100);
  ASSERT_EQ(file.Load(false, false), kMassOk);
  ASSERT_EQ(file.GetPageCount(), 1);
  // The page is measured up to its trailer, not by its header, which would give 16 + 16 + 8 = 40.
  // The used-length words of 4096 are likewise corrected to the real 72.
  EXPECT_EQ(file.GetUsedLength(), 16 + 48 + 8);
  // The latest time comes from the records found, as the header still says 100.
  EXPECT_EQ(file.GetPage(0)->GetLatest(), 102);
  EXPECT_EQ(file.GetLatest(), 102);
  CByteArray data;
  ASSERT_EQ(file.ReadPageData(0, data), kMassOk);
  EXPECT_EQ(data.vec(), body.vec());

  {
    FakeDataCentre centre({{"v", 1}});
    ScopedDataCentre use(&centre);
    CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
    ASSERT_EQ(table.LoadIndex(), kMassOk);
    CQueryResult result(1);
    ASSERT_EQ(QueryMemberV(table, result), kMassOk);
    ASSERT_EQ(result[0].GetCount(), 3);
    EXPECT_EQ(result[0].GetAt(2).GetLong(), 3);
    // The next record and the flush bring the page to its stored form.
    ASSERT_EQ(table.AddRecord(103, IntRecord(103, 0, 4).Array()), kMassOk);
    ASSERT_EQ(table.Flush(), kMassOk);
  }
  body.I32(12).Raw(IntRecord(103, 0, 4));
  // Four records make 64 bytes of data, and the header now agrees with them; the whole page has 16
  // + 64 + 8 = 88 bytes, which the used-length words then show.
  const Bytes stored = Bytes().I32(64).I32(64).I32(100).I32(103).Raw(body).Raw("XXXXXXXX");
  const std::vector<BYTE> bytes = ReadNative("Data/G/f.000");
  ASSERT_EQ(bytes.size(), 32776u);
  EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(stored.size())), stored.vec());
  EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 32768, bytes.end()), Bytes().I32(88).I32(88).vec());

  // Without a trailer behind the records the page is one cut short: inside
  // the used length its records are kept by their length words, and the
  // cut is told.
  const Bytes cut = Bytes().I32(16).I32(16).I32(100).I32(100).Raw(body);
  // The body has had its fourth record since the append above, so four records with times up to
  // 103 lie behind a header that states one. Zeros follow where the trailer should be.
  WriteNative("Data/G/g.000", DataFile(cut, 4096, 4096));
  CMassFile cutFile(nullptr, CString("C:\\Data\\G\\g.000"), 100, 100);
  ASSERT_EQ(cutFile.Load(false, false), kMassOk);
  ASSERT_EQ(cutFile.GetPageCount(), 1);
  EXPECT_EQ(cutFile.GetPage(0)->GetData().vec(), body.vec());
  EXPECT_EQ(cutFile.GetPage(0)->GetLatest(), 103);
  EXPECT_EQ(cutFile.CutShortAt(), 0);
  EXPECT_EQ(cutFile.CutShortKept(), 4);
}

// Inside a page a record goes to the file in one write of the whole page:
// its header counts the record when the call returns, and nothing else is
// written (the used length already covers the page).
TEST_F(MassFileTest, ARecordInsideAPageWritesThePageWithTheHeaderThatCountsIt) {
  CMassTable table(CString("C:\\Data\\G.inf"), &m_store);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  // The first record stays outside the fault, because making the file and its first page takes
  // writes of its own.
  ASSERT_EQ(table.AddRecord(100, IntRecord(100, 0, 1).Array()), kMassOk);
  {
    // One write may pass; any more would fail the record.
    ScopedFileFaults faults(FileFault{FileOp::Write, "Data/G/", 2, 0, EIO, -1});
    ASSERT_EQ(table.AddRecord(101, IntRecord(101, 0, 2).Array()), kMassOk);
  }
  // Read before any flush: the page on disk is already complete, with 2 x 16 = 32 bytes of data,
  // the range 100 to 101 and the trailer.
  const std::vector<BYTE> bytes = ReadNative("Data/G/14050920050127.000");
  const Bytes expected = Bytes().I32(32).I32(32).I32(100).I32(101).I32(12).Raw(IntRecord(100, 0, 1)).I32(12).Raw(
      IntRecord(101, 0, 2)).Raw("XXXXXXXX");
  EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(expected.size())), expected.vec());
  ASSERT_EQ(table.Flush(), kMassOk);
  const std::vector<BYTE> flushed = ReadNative("Data/G/14050920050127.000");
  // The flush leaves the page byte for byte as it was, and the used length is 16 + 32 + 8 = 56.
  EXPECT_EQ(std::vector<BYTE>(flushed.begin(), flushed.begin() + static_cast<long>(expected.size())),
            expected.vec());
  EXPECT_EQ(std::vector<BYTE>(flushed.begin() + 32768, flushed.end()), Bytes().I32(56).I32(56).vec());
}

}  // namespace
