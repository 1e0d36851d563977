// Batches of entry writes: one directory commit for the batch, the last
// committed copy untouched until then, and a cut at any write of the batch
// leaving the previous or the new directory, entry by entry.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "ContainerTestSupport.h"
#include "os/FileFaults.h"
#include "os/MessageBox.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageItem.h"
#include "storage/StorageStartup.h"

namespace {

using namespace container_test;

constexpr std::uint32_t kBootSector = 2;  // the first directory boot copy

using Version = std::map<std::string, Bytes>;

void WriteAll(CStorageDiskSet& set, const Version& version, int disk) {
  for (const auto& [name, bytes] : version) {
    ASSERT_EQ(set.WriteEntry(CString(name.c_str()), ToArray(bytes), disk), 0) << name;
  }
}

// Which of the versions the disk's entries match as a whole: 0 the first,
// 1 the second, -1 a mix (or neither). An entry absent from a version must
// be absent from the disk.
int MatchingVersion(CStorageDiskSet& set, const Version& a, const Version& b, int disk) {
  bool isA = true;
  bool isB = true;
  for (const Version* v : {&a, &b}) {
    for (const auto& entry : *v) {
      int result = -1;
      const Bytes stored = ReadBack(set, entry.first.c_str(), disk, &result);
      for (const auto& [version, flag] : {std::pair<const Version*, bool*>{&a, &isA}, {&b, &isB}}) {
        const auto found = version->find(entry.first);
        const bool same = found == version->end() ? result == 2 : result == 0 && stored == found->second;
        if (!same) *flag = false;
      }
    }
  }
  if (isA == isB) return -1;
  return isA ? 0 : 1;
}

// The committed project, and what a batch turns it into: an entry rewritten
// with other bytes of the same length, one that grows, one that shrinks, an
// unchanged one, two new ones.
const Version kOld = {
    {"SAME", Pattern(2500, 1)}, {"GROWS", Pattern(700, 2)}, {"SHRINKS", Pattern(5000, 3)}, {"KEPT", Pattern(1500, 4)}};
const Version kNew = {{"SAME", Pattern(2500, 11)},   {"GROWS", Pattern(4100, 12)}, {"SHRINKS", Pattern(90, 13)},
                      {"KEPT", Pattern(1500, 4)},    {"NEW1", Pattern(3000, 15)},  {"NEW2", Pattern(1, 16)}};

TEST(ContainerBatch, CommitsTheDirectoryOnceAtItsEnd) {
  MemoryContainer c = MemoryContainer::Fresh();
  WriteAll(*c.set, kOld, 0);
  const int bootWrites = c.disk0->writes[kBootSector];
  {
    CStorageBatch batch(*c.set);
    WriteAll(*c.set, kNew, 0);
    EXPECT_EQ(c.disk0->writes[kBootSector], bootWrites);
    // Read back inside the batch, the container gives the new bytes already.
    EXPECT_EQ(MatchingVersion(*c.set, kOld, kNew, 0), 1);
    // A restart now finds the committed project as it was.
    MemoryContainer before = c.Reopen();
    EXPECT_EQ(MatchingVersion(*before.set, kOld, kNew, 0), 0);
    EXPECT_EQ(batch.Commit(), 0);
    EXPECT_EQ(batch.Commit(), 0);  // once only
  }
  EXPECT_EQ(c.disk0->writes[kBootSector], bootWrites + 1);
  MemoryContainer after = c.Reopen();
  EXPECT_EQ(MatchingVersion(*after.set, kOld, kNew, 0), 1);
}

TEST(ContainerBatch, LeavesTheSectorsOfTheCommittedCopyUntouched) {
  MemoryContainer c = MemoryContainer::Fresh();
  WriteAll(*c.set, kOld, 0);
  const Bytes committed = c.disk0->image;
  c.disk0->ClearWriteCounts();
  CStorageBatch batch(*c.set);
  WriteAll(*c.set, kNew, 0);
  // Every sector the committed directory names still holds its bytes.
  MemoryContainer view = MemoryContainer::Open(std::make_unique<CMemoryDisk>(0, c.disk0->m_sectors, committed),
                                               std::make_unique<CMemoryDisk>(1, c.disk1->m_sectors, c.disk1->image));
  CStorageDiskBase* disk = view.set->GetDisk(0);
  SectorExtentList named = disk->GetDirectoryExtents();
  for (int i = 0; i < disk->GetItemCount(); ++i) {
    for (const SectorExtent& e : disk->GetItemAt(i)->GetExtents()) named.push_back(e);
  }
  for (const SectorExtent& e : named) {
    for (std::uint32_t s = e.first; s <= e.last; ++s) EXPECT_EQ(c.disk0->writes[s], 0) << "sector " << s;
  }
  for (std::uint32_t s = 0; s < 4; ++s) EXPECT_EQ(c.disk0->writes[s], 0) << "boot sector " << s;
}

TEST(ContainerBatch, SectorsTakenInsideTheBatchAreReusedAtOnce) {
  // 64 sectors: ten rewrites of 20 sectors each fit only when the copies
  // the batch wrote itself are given back at once.
  MemoryContainer c = MemoryContainer::Fresh(64, 64);
  CStorageBatch batch(*c.set);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(c.set->WriteEntry(CString("BIG"), ToArray(Pattern(19000 + static_cast<size_t>(i), i))), 0) << i;
  }
  ASSERT_EQ(batch.Commit(), 0);
  MemoryContainer after = c.Reopen();
  EXPECT_EQ(ReadBack(*after.set, "BIG", 0), Pattern(19009, 9));
}

TEST(ContainerBatch, NestedBatchesCommitWithTheOutermost) {
  MemoryContainer c = MemoryContainer::Fresh();
  const int bootWrites = c.disk0->writes[kBootSector];
  CStorageBatch outer(*c.set);
  {
    CStorageBatch inner(*c.set);
    ASSERT_EQ(c.set->WriteEntry(CString("A"), ToArray(Pattern(100, 1))), 0);
  }
  EXPECT_TRUE(c.set->IsBatchOpen());
  EXPECT_EQ(c.disk0->writes[kBootSector], bootWrites);
  EXPECT_EQ(outer.Commit(), 0);
  EXPECT_FALSE(c.set->IsBatchOpen());
  EXPECT_EQ(c.disk0->writes[kBootSector], bootWrites + 1);
}

TEST(ContainerBatch, OtherThreadsCommitAsBeforeAndCannotOpenTheirOwn) {
  MemoryContainer c = MemoryContainer::Fresh();
  CStorageBatch batch(*c.set);
  ASSERT_EQ(c.set->WriteEntry(CString("MINE"), ToArray(Pattern(100, 1))), 0);
  const int bootWrites = c.disk0->writes[kBootSector];
  bool opened = true;
  std::thread other([&] {
    opened = c.set->BeginBatch();
    EXPECT_EQ(c.set->WriteEntry(CString("THEIRS"), ToArray(Pattern(200, 2))), 0);
    EXPECT_EQ(c.set->EndBatch(), 0);  // not theirs: nothing happens
  });
  other.join();
  EXPECT_FALSE(opened);
  // Their write committed, and the directory it committed names the batch's entry too.
  EXPECT_EQ(c.disk0->writes[kBootSector], bootWrites + 1);
  EXPECT_TRUE(c.set->IsBatchOpen());
  MemoryContainer now = c.Reopen();
  EXPECT_EQ(ReadBack(*now.set, "THEIRS", 0), Pattern(200, 2));
  EXPECT_EQ(ReadBack(*now.set, "MINE", 0), Pattern(100, 1));
}

TEST(ContainerBatch, FailedCommitKeepsThePreviousDirectoryAndTheNextCommitCarriesTheBatch) {
  MemoryContainer c = MemoryContainer::Fresh();
  WriteAll(*c.set, kOld, 0);
  {
    CStorageBatch batch(*c.set);
    WriteAll(*c.set, kNew, 0);
    c.disk0->failWritesAfter = 0;
    EXPECT_EQ(batch.Commit(), 7);
    c.disk0->failWritesAfter = -1;
  }
  MemoryContainer before = c.Reopen();
  EXPECT_EQ(MatchingVersion(*before.set, kOld, kNew, 0), 0);
  // The batch's changes stay in memory and go with the next commit.
  ASSERT_EQ(c.set->WriteEntry(CString("LATER"), ToArray(Pattern(10, 9))), 0);
  MemoryContainer after = c.Reopen();
  EXPECT_EQ(MatchingVersion(*after.set, kOld, kNew, 0), 1);
  EXPECT_EQ(ReadBack(*after.set, "LATER", 0), Pattern(10, 9));
}

// --- cuts on the disk file -------------------------------------------------------------------

class BatchCut : public ::testing::Test {
protected:
  void SetUp() override { GetHeadlessMessageBoxes().Reset(); }
  void TearDown() override { ClearFileFaults(); }
  ScopedProgramDirectory dir;
};

struct CutCase {
  const char* label;
  long shortCount;  // bytes the cut write still stores; -1 none
};

TEST_F(BatchCut, EveryCutLeavesTheOldOrTheNewDirectoryEntryByEntry) {
  // The old project lives on the file; the batch's writes are cut from the
  // n-th on, as a crash would: the cut write stores nothing, or part of its
  // bytes (within a sector, or after its first sector).
  const CutCase cases[] = {{"nothing", -1}, {"part of a sector", 700}, {"past a sector", 1500}};
  for (const CutCase& cut : cases) {
    bool sawOld = false;
    bool sawNew = false;
    bool finished = false;
    for (int nth = 1; nth <= 64 && !finished; ++nth) {
      SCOPED_TRACE(std::string(cut.label) + ", cut at write " + std::to_string(nth));
      std::remove(dir.File("VexoE.Dat").c_str());
      std::remove(dir.File("SysInfo.Dat").c_str());
      int committed = -1;
      bool allStored = true;
      {
        CStorageDiskSet set;
        ASSERT_TRUE(StartStorageContainer(set));
        WriteAll(set, kOld, 0);
        ScopedFileFaults fault(FileFault{FileOp::Write, "VexoE.Dat", nth, 0, EIO, cut.shortCount});
        CStorageBatch batch(set);
        for (const auto& [name, bytes] : kNew) {
          if (set.WriteEntry(CString(name.c_str()), ToArray(bytes), 0) != 0) allStored = false;
        }
        committed = batch.Commit();
      }
      CStorageDiskSet reopened;
      ASSERT_TRUE(StartStorageContainer(reopened));
      const int version = MatchingVersion(reopened, kOld, kNew, 0);
      ASSERT_NE(version, -1);
      sawOld = sawOld || version == 0;
      sawNew = sawNew || version == 1;
      // A batch whose writes and commit all reported success is on the disk.
      if (allStored && committed == 0) {
        EXPECT_EQ(version, 1);
      }
      // A cut beyond the batch's last write leaves it whole.
      finished = allStored && committed == 0 && version == 1 && GetHeadlessMessageBoxes().GetRecords().empty();
      GetHeadlessMessageBoxes().Reset();
    }
    EXPECT_TRUE(finished) << cut.label;
    EXPECT_TRUE(sawOld) << cut.label;
    EXPECT_TRUE(sawNew) << cut.label;
  }
}

}  // namespace
