// The index of a table kept as an entry of disk 1 of a real container.
#include <gtest/gtest.h>

#include "ContainerTestSupport.h"
#include "MassTestHelpers.h"
#include "storage/MassIndexOnDiskSet.h"
#include "storage/MassResult.h"
#include "storage/MassTable.h"

using namespace masstest;

namespace {

// Runs a table against the index store that keeps its entry in a container held in memory, adds
// one record, and compares the stored bytes with a hand-built entry. The container is then
// committed and reopened, and a second table must rebuild the same file reference before the entry
// is deleted.
class MassIndexOnDiskSetTest : public MassDiskTest {};

TEST_F(MassIndexOnDiskSetTest, TheIndexIsAnEntryOfDiskOneAndSurvivesAReopen) {
  ScopedTimeZone tz(kTzShanghai);
  FakeClock clock(CTime(2005, 1, 27, 14, 5, 9).GetTime());
  ScopedClockForTests useClock(clock);
  container_test::MemoryContainer container = container_test::MemoryContainer::Fresh();
  CMassIndexOnDiskSet index(*container.set);
  {
    CMassTable table(CString("C:\\Data\\G.inf"), &index);
    ASSERT_EQ(table.LoadIndex(), kMassOk);
    ASSERT_EQ(table.AddRecord(100, IntRecord(100, 0, 1).Array()), kMassOk);
    ASSERT_EQ(table.Flush(), kMassOk);
  }
  // The file name is the clock's local time followed by its date: 14:05:09 on 2005-01-27 gives
  // 14050920050127, so zone and clock are fixed before the record is added.
  const Bytes expected = Bytes().I32(100).I32(100).I32(1).Str("14050920050127.000").I32(100).I32(100);
  int result = -1;
  EXPECT_EQ(container_test::ReadBack(*container.set, "G.INF", 1, &result), expected.vec());
  EXPECT_EQ(result, 0);
  container_test::ReadBack(*container.set, "G.inf", 0, &result);
  EXPECT_EQ(result, 2);  // not on disk 0

  container.set->CommitAll();
  container_test::MemoryContainer reopened = container.Reopen();
  CMassIndexOnDiskSet again(*reopened.set);
  CMassTable table(CString("C:\\Data\\G.inf"), &again);
  ASSERT_EQ(table.LoadIndex(), kMassOk);
  ASSERT_EQ(table.GetFileRefs().size(), 1u);
  EXPECT_EQ(table.GetFileRefs()[0].fullPath, CString("C:\\Data\\G\\14050920050127.000"));

  // Entry names match without regard to case, so g.inf removes what was saved as G.inf.
  EXPECT_EQ(again.DeleteIndexEntry(CString("g.inf")), 0);
  CByteArray out;
  EXPECT_EQ(again.ReadIndexEntry(CString("G.inf"), out), IMassIndexStore::kNoEntry);
}

}  // namespace
