// What a power cut leaves of a group's history. The writes and commits of
// the table's data file are recorded while records arrive after a flush
// (and while a flush runs); every state a power cut allows is built from
// them (the file as at its last commit, plus any part of the later writes
// in 512-byte or 4 KiB pieces) and read back by a table opened afresh, as
// at the next start: every record committed before the cut is found, and
// what is found is the records in the order they were written, nothing
// else.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "MassTestHelpers.h"
#include "os/FileJournal.h"
#include "os/OleDateTime.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "support/PowerCutStates.h"

namespace {

using namespace masstest;

constexpr std::int32_t kT0 = 1700000000;

struct CutCase {
  const char* name;
  int flushed;      // records added and flushed before the journal starts
  bool restart;     // the table closed and opened again after that flush
  int added;        // records added while the journal runs
  bool flushAgain;  // a flush ends the journal
};

class HistoryPowerCutTest : public MassDiskTest, public ::testing::WithParamInterface<CutCase> {
protected:
  void SetUp() override {
    MassDiskTest::SetUp();
    m_clock.SetNow(kT0);
  }
  std::unique_ptr<CMassTable> OpenTable() {
    auto table = std::make_unique<CMassTable>(CString("C:\\Data\\G.inf"), &m_store);
    EXPECT_EQ(kMassOk, table->LoadIndex());
    return table;
  }
  static void Add(CMassTable& table, int i) {
    ASSERT_EQ(kMassOk, table.AddRecord(kT0 + i, IntRecord(kT0 + i, 0, i).Array()));
  }
  // The values of member "v" that the table finds.
  static std::vector<std::int32_t> Values(CMassTable& table) {
    CQueryResult result(1);
    QuerySettings settings;
    CStringArray fields;
    fields.Add(CString("v"));
    table.Query(CString("G"), fields, COleDateTime(1971, 1, 1, 0, 0, 0), COleDateTime(3000, 1, 1, 0, 0, 0), result,
                settings);
    std::vector<std::int32_t> values;
    for (int i = 0; i < result[0].GetCount(); ++i) values.push_back(result[0].GetAt(i).GetLong());
    return values;
  }
  // The values that a table opened afresh finds.
  std::vector<std::int32_t> Found() { return Values(*OpenTable()); }

  FakeClock m_clock;
  ScopedClockForTests m_useClock{m_clock};
  FakeIndexStore m_store;
  FakeDataCentre m_centre{{{"v", 1}}};
  ScopedDataCentre m_useCentre{&m_centre};
};

TEST_P(HistoryPowerCutTest, EveryCommittedRecordSurvivesEveryStateACutLeaves) {
  const CutCase& c = GetParam();
  auto table = OpenTable();
  for (int i = 0; i < c.flushed; ++i) Add(*table, i);
  ASSERT_EQ(kMassOk, table->Flush());
  if (c.restart) table = OpenTable();
  const std::string path = ToNativePath(table->GetFileRefs().back().fullPath);
  const std::map<std::string, power_cut::Bytes> before = {{path, ReadNative(path.substr(m_root.size() + 1))}};

  // The journal's length when each added record was accepted.
  std::vector<size_t> acceptedAt;
  StartFileJournal(path);
  for (int i = c.flushed; i < c.flushed + c.added; ++i) {
    Add(*table, i);
    acceptedAt.push_back(FileJournalSize());
  }
  if (c.flushAgain) {
    ASSERT_EQ(kMassOk, table->Flush());
  }
  const std::vector<FileJournalEntry> journal = StopFileJournal();
  table.reset();

  // Cut before and after every commit, and at the end.
  std::set<size_t> cuts = {journal.size()};
  for (size_t i = 0; i < journal.size(); ++i) {
    if (journal[i].kind == FileJournalEntry::kSync) cuts.insert({i, i + 1});
  }
  const int total = c.flushed + c.added;
  int states = 0;
  int cutShort = 0;
  for (size_t cut : cuts) {
    // Records committed: those accepted before the last commit in front of
    // the cut.
    int committed = c.flushed;
    for (size_t i = 0; i < cut; ++i) {
      if (journal[i].kind != FileJournalEntry::kSync) continue;
      committed = c.flushed;
      for (size_t at : acceptedAt) committed += at <= i ? 1 : 0;
    }
    for (size_t block : {512u, 4096u}) {
      const auto files = power_cut::Cut(journal, cut, before, block);
      ASSERT_EQ(1u, files.size());
      const power_cut::FileAfterCut& file = files.begin()->second;
      for (const auto& subset :
           power_cut::Subsets(file.pieces.size(), 12, static_cast<unsigned>(cut * 7 + block))) {
        WriteNative(path.substr(m_root.size() + 1), power_cut::Land(file, subset));
        ::testing::internal::CaptureStderr();
        const std::vector<std::int32_t> found = Found();
        const std::string said = ::testing::internal::GetCapturedStderr();
        ++states;
        if (!said.empty()) {
          ++cutShort;
          EXPECT_NE(said.find("\"" + path + "\""), std::string::npos) << said;
          EXPECT_NE(said.find("was cut short"), std::string::npos) << said;
        }
        // The records as written, from the first: at least the committed.
        ASSERT_GE(static_cast<int>(found.size()), committed) << "cut " << cut << ", block " << block;
        ASSERT_LE(static_cast<int>(found.size()), total);
        for (size_t i = 0; i < found.size(); ++i) {
          ASSERT_EQ(static_cast<std::int32_t>(i), found[i]) << "cut " << cut << ", block " << block;
        }
      }
    }
  }
  EXPECT_GT(states, 40);
  // Some states tear the page the last commit ended, and that is said.
  EXPECT_GT(cutShort, 0);
}

// A page that the flush ended takes new records; one that fills on and
// the next page begins; a flush that is cut; new records after a restart.
INSTANTIATE_TEST_SUITE_P(Cases, HistoryPowerCutTest,
                         ::testing::Values(CutCase{"recordsAfterAFlush", 60, false, 5, false},
                                           CutCase{"aPageFillsAfterAFlush", 250, false, 6, false},
                                           CutCase{"aFlushIsCut", 60, false, 5, true},
                                           CutCase{"recordsAfterARestart", 60, true, 5, false}),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// While a page takes records after a flush, the first word at the end of
// the file keeps where the flush ended the pages and the second covers the
// page's room; the next flush ends the pages exactly in both.
TEST_F(HistoryPowerCutTest, TheClosedMarkStaysWhereTheFlushEndedThePages) {
  auto table = OpenTable();
  Add(*table, 0);
  ASSERT_EQ(kMassOk, table->Flush());
  const std::string rel = ToNativePath(table->GetFileRefs().back().fullPath).substr(m_root.size() + 1);
  auto words = [&] {
    const std::vector<BYTE> file = ReadNative(rel);
    return std::vector<BYTE>(file.begin() + 32768, file.end());
  };
  // One record of 12 bytes: a page of 16 + 16 + 8 = 40 bytes.
  EXPECT_EQ(Bytes().I32(40).I32(40).vec(), words());
  Add(*table, 1);
  EXPECT_EQ(Bytes().I32(40).I32(4096).vec(), words());
  ASSERT_EQ(kMassOk, table->Flush());
  EXPECT_EQ(Bytes().I32(56).I32(56).vec(), words());
}

// A page the flush ended whose rewrite was torn: its header states records
// the file lacks. The records up to the closed mark are read, the cut is
// said, and the next record rewrites the page whole behind them.
TEST_F(HistoryPowerCutTest, ATornPageKeepsItsRecordsUpToTheClosedMarkAndIsSaid) {
  const Bytes r0 = IntRecord(kT0, 0, 0);
  const Bytes r1 = IntRecord(kT0 + 1, 0, 1);
  // As flushed: one record, 40 bytes; torn: a header for three records, the
  // second record in place, the third and the trailer not.
  Bytes torn = Bytes().I32(48).I32(48).I32(kT0).I32(kT0 + 2).I32(12).Raw(r0).I32(12).Raw(r1);
  WriteNative("Data/G/f.000", DataFile(torn, 4096, 40));
  m_store.entries[FakeIndexStore::Key(CString("G.inf"))] =
      Bytes().I32(kT0).I32(kT0).I32(1).Str("f.000").I32(kT0).I32(kT0).Array();
  ::testing::internal::CaptureStderr();
  auto table = OpenTable();
  const std::vector<std::int32_t> found = Values(*table);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::vector<std::int32_t>{0}, found);
  const std::string line = "vexo_runtime: history file \"" + Native("Data/G/f.000") +
                           "\" of data group \"G\" was cut short at byte 0 (a write the disk did not complete, as at "
                           "a power cut): 1 records of the page there are kept, the records written there after the "
                           "last flush are lost; said once a run for the file\n";
  EXPECT_EQ(line, said);

  Add(*table, 5);
  ASSERT_EQ(kMassOk, table->Flush());
  const std::vector<BYTE> file = ReadNative("Data/G/f.000");
  const Bytes page = Bytes().I32(32).I32(32).I32(kT0).I32(kT0 + 5).I32(12).Raw(r0).I32(12).Raw(
      IntRecord(kT0 + 5, 0, 5)).Raw("XXXXXXXX");
  EXPECT_EQ(page.vec(), std::vector<BYTE>(file.begin(), file.begin() + static_cast<long>(page.size())));
  EXPECT_EQ(Bytes().I32(56).I32(56).vec(), std::vector<BYTE>(file.begin() + 32768, file.end()));
}

}  // namespace
