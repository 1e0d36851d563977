/*
 * Checks how single entries are laid out on disk 1 of an in-memory container, looking at extents,
 * free list and write counts as well as at the bytes read back. Entries are written through the
 * disk set, then examined through the item that the disk itself finds. The common thread is that
 * changed data goes to new sectors before the directory names them, so a write that fails or finds
 * no room leaves the former copy readable. Reopening the container shows that the same holds for
 * what is stored, not just for the objects in memory.
 */
#include <gtest/gtest.h>

#include "ContainerTestSupport.h"
#include "storage/StorageEntry.h"
#include "storage/StorageItem.h"

namespace {

using namespace container_test;

class StorageEntries : public ::testing::Test {
protected:
  void SetUp() override { c = MemoryContainer::Fresh(512, 256); }

  // Asks the disk directly, past the set and its cache. The disk keeps ownership of the item, and
  // the result is null for an unknown name.
  CStorageItem* Item(const char* name) { return c.disk1->FindItem(CString(name)); }
  int Write(const char* name, const Bytes& data) { return c.set->WriteEntry(CString(name), ToArray(data), 1); }

  MemoryContainer c;
};

TEST_F(StorageEntries, SameLengthReusesTheSectorsAndALongerOneMoves) {
  ASSERT_EQ(Write("E", Pattern(2000, 1)), 0);
  // A copy, so it still shows the old place after the entry has moved.
  const SectorExtentList firstExtents = Item("E")->GetExtents();
  ASSERT_EQ(Write("E", Pattern(2000, 2)), 0);
  EXPECT_EQ(Item("E")->GetExtents(), firstExtents);
  EXPECT_EQ(ReadBack(*c.set, "E", 1), Pattern(2000, 2));

  // 2000 and 2001 bytes both take two sectors (2000 / 1008 + 1 = 2), so it is the changed length,
  // not a need for more sectors, that makes the entry move.
  ASSERT_EQ(Write("E", Pattern(2001, 3)), 0);
  const SectorExtentList moved = Item("E")->GetExtents();
  for (const SectorExtent& a : moved) {
    for (const SectorExtent& b : firstExtents) EXPECT_FALSE(a.Overlaps(b));
  }
  // The old sectors are free again once the directory no longer names them.
  for (const SectorExtent& old : firstExtents) {
    bool isFree = false;
    // Both ends of an extent are inclusive, and the old extent must lie whole within a single free
    // one.
    for (const SectorExtent& f : c.disk1->GetFreeList()) isFree |= f.first <= old.first && old.last <= f.last;
    EXPECT_TRUE(isFree);
  }
  EXPECT_EQ(ReadBack(*c.set, "E", 1), Pattern(2001, 3));
}

TEST_F(StorageEntries, RewritingUnchangedBytesWritesOnlyTheEmptyTail) {
  ASSERT_EQ(Write("E", Pattern(2016, 1)), 0);
  // Clears the counts of the first write, so the sum below covers the rewrite alone.
  c.disk1->ClearWriteCounts();
  ASSERT_EQ(Write("E", Pattern(2016, 1)), 0);
  int written = 0;
  for (int n : c.disk1->writes) written += n;
  // 2016 bytes fill two sectors of three; only the empty third record is
  // written again, and the unchanged directory is not rewritten.
  EXPECT_EQ(written, 1);
}

TEST_F(StorageEntries, EmptyEntryReadsBackEmpty) {
  ASSERT_EQ(Write("EMPTY", {}), 0);
  int result = -1;
  EXPECT_TRUE(ReadBack(*c.set, "EMPTY", 1, &result).empty());
  // Result 0 tells an entry of no bytes from a missing one, which also reads back empty but
  // answers 2.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Item("EMPTY")->GetLength(), 0);
}

TEST_F(StorageEntries, NoRoomAnswers5AndKeepsThePreviousBytes) {
  ASSERT_EQ(Write("E", Pattern(100, 1)), 0);
  const std::uint64_t freeSectors = CountSectors(c.disk1->GetFreeList());
  // A length of n bytes takes n / 1008 + 1 sectors, so this asks for two more than are free. The
  // write is refused before the old bytes or the free list change.
  EXPECT_EQ(Write("E", Pattern((freeSectors + 1) * 1008, 2)), 5);
  EXPECT_EQ(ReadBack(*c.set, "E", 1), Pattern(100, 1));
  EXPECT_EQ(CountSectors(c.disk1->GetFreeList()), freeSectors);
}

TEST_F(StorageEntries, NewEntryOnAFullDiskIsNotCreated) {
  const std::uint64_t freeSectors = CountSectors(c.disk1->GetFreeList());
  // An exact multiple of 1008 needs one more, empty sector: freeSectors * 1008 bytes ask for
  // freeSectors + 1 and miss by one.
  EXPECT_EQ(Write("BIG", Pattern(freeSectors * 1008, 2)), 5);
  EXPECT_EQ(Item("BIG"), nullptr);
  EXPECT_EQ(CountSectors(c.disk1->GetFreeList()), freeSectors);
  // A new entry that fits once is written into the sectors taken at its
  // creation: it never needs room for its bytes twice.
  const std::uint64_t half = freeSectors / 2 + 1;
  // With 250 free sectors, half is 126 and the length 127007, which takes 127007 / 1008 + 1 = 126
  // sectors. Two copies would need 252, so the write succeeds only if the bytes are placed once.
  const Bytes bytes = Pattern(half * 1008 - 1, 3);  // half sectors
  ASSERT_EQ(Write("HALF", bytes), 0);
  ASSERT_NE(Item("HALF"), nullptr);
  EXPECT_EQ(CountSectors(Item("HALF")->GetExtents()), half);
  EXPECT_EQ(ReadBack(*c.set, "HALF", 1), bytes);
  MemoryContainer again = c.Reopen();
  EXPECT_EQ(ReadBack(*again.set, "HALF", 1), bytes);
}

TEST_F(StorageEntries, FailedSectorWriteAnswers7AndKeepsTheLastGoodCopy) {
  ASSERT_EQ(Write("E", Pattern(2500, 1)), 0);
  const SectorExtentList extents = Item("E")->GetExtents();
  c.disk1->failWritesAfter = 1;  // the second sector of the new bytes fails
  EXPECT_EQ(Write("E", Pattern(2600, 2)), 7);
  // -1 switches the failure off, so the later writes and the reopen work normally.
  c.disk1->failWritesAfter = -1;
  // Extents and length change only after all new sectors are written; here the item still
  // describes the old copy.
  EXPECT_EQ(Item("E")->GetExtents(), extents);
  EXPECT_EQ(Item("E")->GetLength(), 2500);
  EXPECT_EQ(ReadBack(*c.set, "E", 1), Pattern(2500, 1));
  // The old sectors were never freed: another write cannot take them.
  ASSERT_EQ(Write("OTHER", Pattern(4000, 5)), 0);
  EXPECT_EQ(ReadBack(*c.set, "E", 1), Pattern(2500, 1));
  MemoryContainer again = c.Reopen();
  EXPECT_EQ(ReadBack(*again.set, "E", 1), Pattern(2500, 1));
}

TEST_F(StorageEntries, ShortReadAnswers6) {
  ASSERT_EQ(Write("E", Pattern(2500, 1)), 0);
  const SectorExtentList extents = Item("E")->GetExtents();
  // Sectors are 1024 bytes apart in the image, of which 1008 hold payload. Changing the image
  // directly leaves the rest of the sector as it was written, so the read can notice the damage.
  c.disk1->image[extents.front().first * 1024 + 20] ^= 0x01;  // damage one payload byte
  CByteArray out;
  // Read on the item goes to the disk and cannot be answered from the set's cache.
  EXPECT_EQ(Item("E")->Read(out), 6);
  EXPECT_LT(out.GetSize(), 2500);
}

TEST_F(StorageEntries, RecordPageAndQueryOperationsAreNotForEntries) {
  ASSERT_EQ(Write("E", Pattern(10, 1)), 0);
  CStorageItem* e = Item("E");
  CByteArray bytes;
  std::int32_t n = 0;
  EXPECT_EQ(e->ModifyRecord(0, bytes), 4);
  EXPECT_EQ(e->ReadRecord(0, bytes), 4);
  EXPECT_EQ(e->AppendRecord(n, bytes), 4);
  EXPECT_EQ(e->GetPageData(0, bytes), 4);
  EXPECT_EQ(e->GetPageCount(n), 4);
  EXPECT_EQ(e->Flush(), 4);
  EXPECT_EQ(e->Create(CString("X"), {}, 2048, 0, 1024, 0), 4);
  EXPECT_EQ(c.set->ReadAlarmRecord(CString("E"), 0, bytes, 1), 4);
  EXPECT_EQ(c.set->ModifyAlarmRecord(CString("E"), 0, bytes, 1), 4);
  // The name is looked up before the kind is judged, so a missing entry answers 2 and not 4.
  EXPECT_EQ(c.set->ReadAlarmRecord(CString("NONE"), 0, bytes, 1), 2);
}

TEST_F(StorageEntries, FactoryMakesEntriesAndNothingForUnknownKinds) {
  int status = -1;
  // The new item belongs to the caller and is blank, with no name, length or sectors.
  std::unique_ptr<CStorageItem> entry = CreateStorageItem(1, c.disk1, &status);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(entry->GetKind(), 1);
  EXPECT_EQ(entry->GetLength(), 0);
  EXPECT_TRUE(entry->GetName().IsEmpty());
  EXPECT_TRUE(entry->GetExtents().empty());
  // Status still holds 0 from the good call, so 13 proves that the factory sets it on failure too.
  for (int kind : {3, -1, 100}) {
    EXPECT_EQ(CreateStorageItem(kind, c.disk1, &status), nullptr) << kind;
    EXPECT_EQ(status, 13) << kind;
  }
}

TEST_F(StorageEntries, NamesAreMatchedWithoutCaseAndStoredUpperCase) {
  ASSERT_EQ(Write("Mixed", Text("v1")), 0);
  ASSERT_EQ(Write("MIXED", Text("v2")), 0);
  // The second write replaced the first entry instead of adding one beside it.
  EXPECT_EQ(c.disk1->GetItemCount(), 1);
  EXPECT_EQ(Item("mixed")->GetName(), CString("MIXED"));
  EXPECT_EQ(ReadBack(*c.set, "mIxEd", 1), Text("v2"));
}

TEST_F(StorageEntries, EntriesSurviveRewriteDeleteAndReopen) {
  ASSERT_EQ(Write("A", Pattern(5000, 1)), 0);
  ASSERT_EQ(Write("B", Pattern(10, 2)), 0);
  ASSERT_EQ(Write("C", Pattern(1008, 3)), 0);
  // A shrinks from 5 sectors to 1, B grows from 1 to 9 and C is deleted, which leaves freed gaps
  // among the sectors in use.
  ASSERT_EQ(Write("A", Pattern(700, 4)), 0);
  ASSERT_EQ(Write("B", Pattern(9000, 5)), 0);
  ASSERT_EQ(c.set->DeleteEntry(CString("C"), 1), 0);
  MemoryContainer again = c.Reopen();
  EXPECT_EQ(ReadBack(*again.set, "A", 1), Pattern(700, 4));
  EXPECT_EQ(ReadBack(*again.set, "B", 1), Pattern(9000, 5));
  int result = -1;
  ReadBack(*again.set, "C", 1, &result);
  EXPECT_EQ(result, 2);
  // After the reopen the free list is what nothing holds: every sector is
  // accounted for exactly once.
  std::uint64_t held = CountSectors(again.disk1->GetFreeList()) + CountSectors(again.disk1->GetDirectoryExtents()) + 2;
  // The sum must be 256, the size given to Fresh for disk 1. A sector that nothing lists makes it
  // too small, and one listed twice makes it too large.
  for (int i = 0; i < again.disk1->GetItemCount(); ++i) held += CountSectors(again.disk1->GetItemAt(i)->GetExtents());
  EXPECT_EQ(held, 256u);
}

}  // namespace
