// Room for history: a group's index that outgrows its room on disk 1 makes
// room by deleting the group's oldest files, so that the index always lists
// the files written (through the container, read back after a restart of it;
// and on an index store where not even the last file's index fits), and
// says so once; history records refused by a full drive are said once a
// spell on standard error, never in a box.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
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
using Bytes = CTestBytes;

constexpr std::int32_t kT0 = 1700000000;
const CString kStore("VEXO_DB");
const std::vector<Member> kText = {{"msg", 3}};
// A record that fills a page: eight make a data file.
const std::string kPageFull(4000, 'h');
constexpr int kRecordsPerFile = 8;

// The file names an index entry lists, read by its stored layout: int32
// latest, int32 earliest, int32 count, then per file an int32 name length,
// the name and two int32 times. A packed entry (int32 0, int32 the plain
// size, the zlib stream) is unpacked first.
std::vector<std::string> ListedFiles(const std::vector<std::uint8_t>& stored) {
  std::vector<std::uint8_t> entry = stored;
  if (stored.size() >= 9 && stored[0] == 0 && stored[1] == 0 && stored[2] == 0 && stored[3] == 0) {
    std::int32_t size = 0;
    std::memcpy(&size, stored.data() + 4, 4);
    entry.assign(static_cast<size_t>(size), 0);
    uLongf length = static_cast<uLongf>(size);
    if (uncompress(entry.data(), &length, stored.data() + 8, static_cast<uLong>(stored.size() - 8)) != Z_OK) {
      return {};
    }
  }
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
                        "vexo_runtime: disk 1 (\"SysInfo.Dat\") keeps too little room for the history indexes of the "
                        "data groups (the largest: data group \"G\"): each group's oldest tenth of history files is "
                        "deleted, as on a full drive, until a new copy of the largest index fits (3 files this first "
                        "time); said once a run\n")) << said;
  const auto boxes = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(GbkFromUtf8("磁盘1空间不足，无法容纳各数据组的历史索引（最大的为数据组G）：已按满盘规则删除各组最早的十分之一历史文件"
                        "（本次3个），此后照此删除"),
            boxes[0].text);

  // A restart finds every record the run showed.
  c.set->CommitAll();
  container_test::MemoryContainer again = c.Reopen();
  ASSERT_EQ(0, again.set->CreateDataStore(kStore, {Definition("G", kText)}, CStorageManager::kDefaultInfoSize, 0));
  EXPECT_EQ(stored, Count(*again.set));
  EXPECT_EQ(listed, ListedFiles(container_test::ReadBack(*again.set, "G.inf", 1)));
}

// A group's index as an older run left it on disk 1: `count` files of five
// minutes each from kT0 on, named by hexadecimal numbers that pack poorly,
// stored packed (int32 0, int32 the plain size, the zlib stream of int32
// latest, int32 earliest, int32 count, per file its counted name and two
// int32 times). Every file but the last lies in the group's folder (the
// last, the one written to, is made by the next record).
std::vector<std::string> OldRunIndex(const std::string& root, const std::string& group, int count,
                                     std::vector<std::uint8_t>& entry) {
  Bytes plain;
  plain.I32(kT0 + 300 * count - 1).I32(kT0).I32(count);
  std::vector<std::string> names;
  std::uint32_t state = 2166136261u ^ static_cast<std::uint32_t>(group[0]);
  fs::create_directories(root + "/prog/Data/" + group);
  for (int i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    char name[32];
    std::snprintf(name, sizeof name, "%08x%05x.000", state, static_cast<unsigned>(i));
    names.emplace_back(name);
    plain.I32(static_cast<std::int32_t>(names.back().size())).Raw(names.back());
    plain.I32(kT0 + 300 * i).I32(kT0 + 300 * i + 299);
    if (i + 1 < count) std::ofstream(root + "/prog/Data/" + group + "/" + name).put('x');
  }
  uLongf length = compressBound(static_cast<uLong>(plain.size()));
  entry.assign(8 + length, 0);
  const std::int32_t head[2] = {0, static_cast<std::int32_t>(plain.size())};
  std::memcpy(entry.data(), head, 8);
  EXPECT_EQ(Z_OK, compress2(entry.data() + 8, &length, plain.vec().data(), static_cast<uLong>(plain.size()), 6));
  entry.resize(8 + length);
  return names;
}

// Leaves `free` sectors of disk 1 free behind an entry that takes the rest.
void FillDiskOne(CStorageDiskSet& set, std::uint64_t free) {
  CStorageDiskSet::DiskRoom room;
  ASSERT_EQ(0, set.GetDiskRoom(room, 1));
  // The directory that names the filler takes a sector or two of its own.
  for (std::uint64_t take = room.freeSectors - free; take > 0; --take) {
    CByteArray filler(static_cast<int>(take * 1008));
    if (set.WriteEntry(CString("FILLER"), filler, 1) != 0) continue;
    ASSERT_EQ(0, set.GetDiskRoom(room, 1));
    if (room.freeSectors <= free) break;
    set.DeleteEntry(CString("FILLER"), 1);
  }
  ASSERT_EQ(0, set.GetDiskRoom(room, 1));
  ASSERT_LE(room.freeSectors, free);
}

std::uint64_t SectorsOf(CStorageDiskSet& set, const char* entry) {
  CStorageDiskSet::DiskRoom room;
  std::uint64_t held = 0;
  EXPECT_EQ(0, set.GetItemRoom(CString(entry), room, held, 1));
  return held;
}

// Files left of n after k rounds of deleting the oldest tenth (at least one).
int AfterRounds(int n, int k) {
  for (int i = 0; i < k; ++i) n -= std::max(1, static_cast<int>(static_cast<float>(n) * 0.1f));
  return n;
}

// Disk 1 as an older run left it, nearly full: five groups of four days of
// five-minute files, the largest index taking more sectors than are free.
// A new file of group A makes its index grow: it is written where the old
// copy frees room, and then every group gives its oldest tenth, as many
// times as it takes for disk 1 to hold a new copy of the largest index
// again (here once), and no more. The old rule took group A's files until its index fit
// the few free sectors and left the others whole.
TEST_F(HistoryRoomTest, ANearlyFullDiskOneMakesRoomForTheLargestIndexATenthOfEveryGroupAtATime) {
  const std::vector<std::string> groups = {"A", "B", "C", "D", "E"};
  const std::vector<int> counts = {700, 600, 600, 600, 600};
  auto c = container_test::MemoryContainer::Fresh(512, 256);
  std::vector<std::vector<std::string>> names;
  for (size_t g = 0; g < groups.size(); ++g) {
    centre.AddGroup(groups[g], kText);
    std::vector<std::uint8_t> entry;
    names.push_back(OldRunIndex(Native(""), groups[g], counts[g], entry));
    CByteArray bytes;
    bytes.vec() = entry;
    ASSERT_EQ(0, c.set->WriteEntry(CString(groups[g] + ".inf"), bytes, 1));
  }
  const std::uint64_t largest = SectorsOf(*c.set, "A.inf");
  for (const std::string& g : groups) ASSERT_LE(SectorsOf(*c.set, (g + ".inf").c_str()), largest);
  const std::uint64_t freeBefore = largest * 3 / 4;
  FillDiskOne(*c.set, freeBefore);

  std::vector<CTableDefRec> definitions;
  for (const std::string& g : groups) definitions.push_back(Definition(g, kText));
  ASSERT_EQ(0, c.set->CreateDataStore(kStore, definitions, CStorageManager::kDefaultInfoSize, 0));
  testing::internal::CaptureStderr();
  std::int32_t number = -1;
  // The last listed file fills, the ninth record starts a new one.
  for (int i = 0; i <= kRecordsPerFile; ++i) {
    ASSERT_EQ(0, c.set->WriteRecord(CString("A"), number, TextRecord(kT0 + 400000 + i, 0, {kPageFull}), 0)) << i;
    clock.Advance(1000);
  }
  const std::string said = testing::internal::GetCapturedStderr();

  // Every group lost the same number of tenths, its oldest files; its index
  // lists exactly the files on the drive.
  int rounds = -1;
  for (size_t g = 0; g < groups.size(); ++g) {
    const std::vector<std::string> listed =
        ListedFiles(container_test::ReadBack(*c.set, (groups[g] + ".inf").c_str(), 1));
    const int total = counts[g] + (g == 0 ? 1 : 0);
    int k = 0;
    while (k < 10 && AfterRounds(total, k) != static_cast<int>(listed.size())) ++k;
    ASSERT_LT(k, 10) << groups[g] << " keeps " << listed.size() << " of " << total;
    if (rounds < 0) rounds = k;
    EXPECT_EQ(rounds, k) << groups[g];
    std::vector<std::string> kept(names[g].end() - (g == 0 ? listed.size() - 1 : listed.size()), names[g].end());
    std::vector<std::string> onDisk;
    for (const auto& e : fs::directory_iterator(Native("prog/Data/" + groups[g]))) onDisk.push_back(e.path().filename());
    std::sort(onDisk.begin(), onDisk.end());
    // The newest file of a group that wrote nothing is not made yet.
    std::vector<std::string> sortedListed(listed.begin(), listed.end() - (g == 0 ? 0 : 1));
    std::sort(sortedListed.begin(), sortedListed.end());
    EXPECT_EQ(onDisk, sortedListed) << groups[g];
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), listed.begin())) << groups[g] << ": the newest files stay";
  }
  // Room was needed, and one tenth gave it: disk 1 holds a new copy of the
  // largest index beside the indexes.
  EXPECT_EQ(1, rounds);
  CStorageDiskSet::DiskRoom room;
  ASSERT_EQ(0, c.set->GetDiskRoom(room, 1));
  std::uint64_t largestAfter = 0;
  for (const std::string& g : groups) largestAfter = std::max(largestAfter, SectorsOf(*c.set, (g + ".inf").c_str()));
  EXPECT_GE(room.freeSectors + room.releasedSectors, largestAfter);
  EXPECT_GT(SectorsOf(*c.set, "A.inf"), freeBefore);
  // The legacy index file that stood in while the entry was replaced is gone.
  EXPECT_FALSE(fs::exists(Native("prog/Data/A.inf")));

  EXPECT_EQ(1u, CountOf(said, "vexo_runtime: ")) << said;
  EXPECT_EQ(1u, CountOf(said, "(the largest: data group \"A\")")) << said;
  const int deleted = (701 - AfterRounds(701, 1)) + 4 * (600 - AfterRounds(600, 1));
  EXPECT_EQ(1u, CountOf(said, "(" + std::to_string(deleted) + " files this first time)")) << said;

  // A restart finds the same files listed.
  c.set->CommitAll();
  container_test::MemoryContainer again = c.Reopen();
  ASSERT_EQ(0, again.set->CreateDataStore(kStore, definitions, CStorageManager::kDefaultInfoSize, 0));
  EXPECT_EQ(ListedFiles(container_test::ReadBack(*c.set, "A.inf", 1)),
            ListedFiles(container_test::ReadBack(*again.set, "A.inf", 1)));
}

// Where not even the index of the last file fits, the last file stays (it
// is the one being written) and the store says that the index is not
// written, once.
TEST_F(HistoryRoomTest, AnIndexThatFitsNowhereKeepsTheLastFileAndIsReportedOnce) {
  auto c = container_test::MemoryContainer::Fresh(512, 64);
  FillDiskOne(*c.set, 0);
  ASSERT_EQ(0, c.set->CreateDataStore(kStore, {Definition("G", kText)}, CStorageManager::kDefaultInfoSize, 0));
  testing::internal::CaptureStderr();
  std::int32_t number = -1;
  for (int i = 0; i < 3 * kRecordsPerFile; ++i) {
    ASSERT_EQ(0, c.set->WriteRecord(CString("G"), number, TextRecord(kT0 + i, 0, {kPageFull}), 0)) << i;
    clock.Advance(1000);
  }
  ASSERT_EQ(0, c.set->FlushDisk(0));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::vector<std::string>{"14052520050127.000"}, FilesOnDisk());
  int result = 0;
  container_test::ReadBack(*c.set, "G.inf", 1, &result);
  EXPECT_EQ(2, result);  // no entry
  // The first file's index did not fit either: nothing could go then.
  EXPECT_EQ("vexo_runtime: disk 1 (\"SysInfo.Dat\") has no room for the history index of data group \"G\" and no "
            "more history files can be deleted (0 were): the index is not written, and the history stored from now "
            "on is lost at a restart; said once a run\n",
            said);
}

// An index store whose free sectors never take a fresh copy of an entry
// that exists, though they would with the old copy's: the index is then
// replaced through its legacy file. `refuseNew` makes the write after the
// removal fail too, as a crash there would leave it.
class OldCopyRoomStore : public masstest::FakeIndexStore {
public:
  std::int32_t WriteIndexEntry(const CString& name, const CByteArray& bytes) override {
    if (Has(name.c_str()) || refuseNew) return kNoSpace;
    return masstest::FakeIndexStore::WriteIndexEntry(name, bytes);
  }
  bool GetIndexRoom(const CString& name, std::int32_t, Room& out) override {
    out.freeSectors = 1;
    out.heldSectors = Has(name.c_str()) ? 2 : 0;
    out.neededSectors = 2;
    return true;
  }
  bool refuseNew = false;
};

struct ReplaceCase {
  bool legacyFileBefore;
  bool refuseNew;
};

class HistoryIndexReplaceTest : public HistoryRoomTest, public ::testing::WithParamInterface<ReplaceCase> {};

// The legacy file holds the index while the entry is replaced: after the
// replacement it is as it was (or gone); where the new entry could not be
// written it stays, and a restart reads the index from it.
TEST_P(HistoryIndexReplaceTest, TheLegacyFileHoldsTheIndexWhileTheEntryIsReplaced) {
  const ReplaceCase& c = GetParam();
  const std::string legacy = Native("prog/Data/G.inf");
  const std::string before = "an index of an older installation";
  fs::create_directories(Native("prog/Data"));
  OldCopyRoomStore index;
  const CString path("C:\\prog\\Data\\G.inf");
  std::vector<std::string> listed;
  {
    CMassTable table(path, &index);
    table.Definition() = Definition("G", kText);
    ASSERT_EQ(kMassOk, table.LoadIndex());
    // Left by an older installation; the entry is the index now.
    if (c.legacyFileBefore) std::ofstream(legacy, std::ios::binary) << before;
    for (int i = 0; i < 2 * kRecordsPerFile; ++i) {
      ASSERT_EQ(kMassOk, table.AddRecord(kT0 + i, TextRecord(kT0 + i, 0, {kPageFull}))) << i;
      clock.Advance(1000);
    }
    ASSERT_TRUE(index.Has("G.inf"));  // the first index found the disk empty
    index.refuseNew = c.refuseNew;
    EXPECT_EQ(c.refuseNew ? kMassWriteFailed : kMassOk, table.SaveIndex());
    EXPECT_EQ(c.refuseNew, table.IsIndexPending());
    for (const CStoreFileRef& ref : table.GetFileRefs()) listed.push_back(ref.fullPath.str());
  }
  ASSERT_EQ(2u, listed.size());
  if (c.refuseNew) {
    // A restart without the entry takes the legacy file, with both files.
    EXPECT_FALSE(index.Has("G.inf"));
    masstest::FakeIndexStore restarted;
    CMassTable again(path, &restarted);
    ASSERT_EQ(kMassOk, again.LoadIndex());
    std::vector<std::string> found;
    for (const CStoreFileRef& ref : again.GetFileRefs()) found.push_back(ref.fullPath.str());
    EXPECT_EQ(listed, found);
    return;
  }
  std::vector<std::string> names;
  for (const std::string& full : listed) names.push_back(full.substr(full.rfind('\\') + 1));
  EXPECT_EQ(names, ListedFiles(index.entries.at("G.INF").vec()));
  if (c.legacyFileBefore) {
    std::ifstream in(legacy, std::ios::binary);
    EXPECT_EQ(before, std::string(std::istreambuf_iterator<char>(in), {}));
  } else {
    EXPECT_FALSE(fs::exists(legacy));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryIndexReplaceTest,
                         ::testing::Values(ReplaceCase{false, false}, ReplaceCase{true, false},
                                           ReplaceCase{false, true}));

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
