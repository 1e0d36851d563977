// Room for history: a group's index that outgrows its room on disk 1 makes
// room by deleting the group's oldest files, so that the index always lists
// the files written (through the container, read back after a restart of it;
// and on an index store where not even the last file's index fits), and
// says so once; history records refused by a full drive are said once a
// spell on standard error, never in a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/FileFaults.h"
#include "os/MessageBox.h"
#include "os/OleDateTime.h"
#include "os/Time.h"
#include "storage/ContainerTestSupport.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"
#include "storage/MassTestHelpers.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/RunDatabaseTestSupport.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageManager.h"

namespace {

namespace fs = std::filesystem;
using rundbtest::Definition;
using rundbtest::Member;
using rundbtest::TextRecord;

constexpr std::int32_t kT0 = 1700000000;
const CString kStore("VEXO_DB");
const std::vector<Member> kText = {{"msg", 3}};
// A record that fills a page: eight make a data file.
const std::string kPageFull(4000, 'h');
constexpr int kRecordsPerFile = 8;

// The file names an index entry lists, read by its stored layout: int32
// latest, int32 earliest, int32 count, then per file an int32 name length,
// the name and two int32 times. Only a plain (unpacked) entry.
std::vector<std::string> ListedFiles(const std::vector<std::uint8_t>& entry) {
  const auto i32 = [&](size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, entry.data() + at, 4);
    return v;
  };
  std::vector<std::string> names;
  if (entry.size() < 12 || i32(0) == 0) return names;
  size_t at = 12;
  for (std::int32_t i = 0; i < i32(8) && at + 4 <= entry.size(); ++i) {
    const auto n = static_cast<size_t>(i32(at));
    names.emplace_back(reinterpret_cast<const char*>(entry.data() + at + 4), n);
    at += 4 + n + 8;
  }
  return names;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class HistoryRoomTest : public rundbtest::ProgramDirectoryTest {
protected:
  void SetUp() override {
    rundbtest::ProgramDirectoryTest::SetUp();
    centre.AddGroup("G", kText);
    GetHeadlessMessageBoxes().Reset();
  }
  void TearDown() override {
    GetHeadlessMessageBoxes().Reset();
    rundbtest::ProgramDirectoryTest::TearDown();
  }

  // The group's data files on the drive, by name (the order in which they
  // were made: the clock moves a second a record).
  std::vector<std::string> FilesOnDisk() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Native("prog/Data/G"), ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  static int Count(CStorageDiskSet& set) {
    CQueryResult result(1);
    QuerySettings settings;
    CStringArray fields;
    fields.Add(CString("msg"));
    set.QueryByTime(CString("G"), fields, COleDateTime(1971, 1, 1, 0, 0, 0),
                    COleDateTime(3000, 1, 1, 0, 0, 0), result, settings, 0);
    return result[0].GetCount();
  }

  // Data files are named by the time they are made.
  FakeClock clock{CTime(2005, 1, 27, 14, 5, 9).GetTime()};
  ScopedClockForTests useClock{clock};
  rundbtest::FakeDiskSpace space;
};

// Disk 1 of six sectors holds the index of at most 33 files (one sector,
// as the entry is rewritten into fresh sectors); the group writes 40.
TEST_F(HistoryRoomTest, ADiskOneWhoseIndexCannotGrowMakesRoomAndKeepsIndexAndFilesOneAcrossAReopen) {
  auto c = container_test::MemoryContainer::Fresh(512, 6);
  ASSERT_EQ(0, c.set->CreateDataStore(kStore, {Definition("G", kText)}, CStorageManager::kDefaultInfoSize, 0));
  testing::internal::CaptureStderr();
  const int files = 40;
  std::int32_t number = -1;
  for (int i = 0; i < files * kRecordsPerFile; ++i) {
    ASSERT_EQ(0, c.set->WriteRecord(CString("G"), number, TextRecord(kT0 + i, 0, {kPageFull}), 0)) << i;
    clock.Advance(1000);
  }
  ASSERT_EQ(0, c.set->FlushDisk(0));
  const std::string said = testing::internal::GetCapturedStderr();

  // The index lists exactly the files on the drive: the newest are all
  // there, the oldest went to make room.
  const std::vector<std::string> listed = ListedFiles(container_test::ReadBack(*c.set, "G.inf", 1));
  EXPECT_EQ(FilesOnDisk(), listed);
  ASSERT_FALSE(listed.empty());
  EXPECT_LT(listed.size(), static_cast<size_t>(files));
  EXPECT_EQ("14102120050127.000", listed.back());  // made 312 s after the first
  const int stored = static_cast<int>(listed.size()) * kRecordsPerFile;
  EXPECT_EQ(stored, Count(*c.set));

  // Said once, however often room was made: on standard error and in a box.
  EXPECT_EQ(1u, CountOf(said, "vexo_runtime: "));
  EXPECT_EQ(1u, CountOf(said,
                        "vexo_runtime: the history index of data group \"G\" has no room to grow on disk 1 "
                        "(\"SysInfo.Dat\"): the group's oldest history files are deleted to make room, as on a full "
                        "drive (3 this first time); said once a run\n"));
  const auto boxes = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(GbkFromUtf8("磁盘1空间不足，数据组G的历史索引无法增长：已删除该组最早的历史文件以腾出空间（本次3个），此后照此删除"),
            boxes[0].text);

  // A restart finds every record the run showed.
  c.set->CommitAll();
  container_test::MemoryContainer again = c.Reopen();
  ASSERT_EQ(0, again.set->CreateDataStore(kStore, {Definition("G", kText)}, CStorageManager::kDefaultInfoSize, 0));
  EXPECT_EQ(stored, Count(*again.set));
  EXPECT_EQ(listed, ListedFiles(container_test::ReadBack(*again.set, "G.inf", 1)));
}

// Where not even the index of the last file fits, the last file stays (it
// is the one being written) and the table says that the index is not
// written; the index store hears it once.
TEST_F(HistoryRoomTest, AnIndexThatFitsNowhereKeepsTheLastFileAndIsReportedOnce) {
  masstest::FakeIndexStore index;
  index.room = 10;
  CMassTable table(CString("C:\\prog\\Data\\G.inf"), &index);
  table.Definition() = Definition("G", kText);
  ASSERT_EQ(kMassOk, table.LoadIndex());
  for (int i = 0; i < 3 * kRecordsPerFile; ++i) {
    ASSERT_EQ(kMassOk, table.AddRecord(kT0 + i, TextRecord(kT0 + i, 0, {kPageFull}))) << i;
    clock.Advance(1000);
  }
  EXPECT_EQ(kMassWriteFailed, table.SaveIndex());
  ASSERT_EQ(1u, table.GetFileRefs().size());
  EXPECT_EQ(std::vector<std::string>{"14052520050127.000"}, FilesOnDisk());
  ASSERT_EQ(1u, index.reports.size());
  EXPECT_EQ("G", index.reports[0].group);
  // The first file's index did not fit either: nothing could go then.
  EXPECT_EQ(0, index.reports[0].filesDeleted);
  EXPECT_FALSE(index.reports[0].written);
}

// The drive stays full after making room: the refused records are said
// once, the first stored record again ends the spell; no box.
TEST_F(HistoryRoomTest, RecordsRefusedByAFullDriveAreSaidOnceASpellAndNeverInABox) {
  CStorageManager store(nullptr);
  masstest::FakeIndexStore index;
  ASSERT_EQ(0, store.SetUp({Definition("G", kText)}, &index));
  ASSERT_EQ(0, store.WriteTableRecord(CString("G"), TextRecord(kT0, 0, {"a"})));
  space.freeBytes = [] { return 10 * 1024; };
  testing::internal::CaptureStderr();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(5, store.WriteTableRecord(CString("G"), TextRecord(kT0 + i, 0, {"b"})));
  const std::string full = testing::internal::GetCapturedStderr();
  space.freeBytes = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, store.WriteTableRecord(CString("G"), TextRecord(kT0 + 4, 0, {"c"})));
  EXPECT_EQ(0, store.WriteTableRecord(CString("G"), TextRecord(kT0 + 5, 0, {"d"})));
  const std::string again = testing::internal::GetCapturedStderr();

  const std::string drive = Native("prog/Data");
  EXPECT_EQ("vexo_runtime: no space left on the drive of \"" + drive +
                "\": history records of the data groups are not stored (first refused: group \"G\"); said once "
                "until they are stored again\n",
            full);
  EXPECT_EQ("vexo_runtime: the drive of \"" + drive +
                "\" has room again: history records of the data groups are stored again\n",
            again);
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
}

// A group whose files still hold room stores while another cannot get new
// blocks: the spell is the refused group's, and only its next record that
// is stored again ends it.
TEST_F(HistoryRoomTest, AGroupThatStillHasRoomDoesNotEndTheSpellOfAGroupRefused) {
  centre.AddGroup("A", kText);
  CStorageManager store(nullptr);
  masstest::FakeIndexStore index;
  ASSERT_EQ(0, store.SetUp({Definition("A", kText), Definition("G", kText)}, &index));
  ASSERT_EQ(0, store.WriteTableRecord(CString("A"), TextRecord(kT0, 0, {"a"})));
  ASSERT_EQ(0, store.WriteTableRecord(CString("G"), TextRecord(kT0, 0, {"g"})));
  FileFault fault;
  fault.op = FileOp::Write;
  fault.pathPart = "/Data/G/";
  fault.times = 0;
  fault.error = ENOSPC;
  std::string said;
  {
    ScopedFileFaults seam(fault);
    testing::internal::CaptureStderr();
    for (int i = 1; i <= 3; ++i) {
      EXPECT_NE(0, store.WriteTableRecord(CString("G"), TextRecord(kT0 + i, 0, {"g"})));
      EXPECT_EQ(0, store.WriteTableRecord(CString("A"), TextRecord(kT0 + i, 0, {"a"})));
    }
    said = testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(1u, CountOf(said, "no space left")) << said;
  EXPECT_EQ(0u, CountOf(said, "has room again")) << said;

  testing::internal::CaptureStderr();
  EXPECT_EQ(0, store.WriteTableRecord(CString("A"), TextRecord(kT0 + 4, 0, {"a"})));
  EXPECT_EQ(0, store.WriteTableRecord(CString("G"), TextRecord(kT0 + 4, 0, {"g"})));
  EXPECT_EQ(0, store.WriteTableRecord(CString("G"), TextRecord(kT0 + 5, 0, {"g"})));
  said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(1u, CountOf(said, "has room again")) << said;
  EXPECT_EQ(0u, CountOf(said, "no space left")) << said;
}

}  // namespace
