// A container disk on its file writes an extent with one positioned write,
// and leaves the file with the bytes that a write per sector would.
#include <gtest/gtest.h>

#include <string>

#include "ContainerTestSupport.h"
#include "os/MessageBox.h"
#include "storage/StorageDisk.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageStartup.h"

namespace {

using namespace container_test;

// A file disk that counts its transfers to the file.
class CountingDisk : public CStorageDisk {
public:
  using CStorageDisk::CStorageDisk;
  bool WriteSector(std::uint32_t sector, const void* src, int count) override {
    ++writes;
    return CStorageDisk::WriteSector(sector, src, count);
  }
  bool WriteSectors(std::uint32_t first, const void* src, size_t bytes) override {
    ++writes;
    return CStorageDisk::WriteSectors(first, src, bytes);
  }
  int writes = 0;
};

class DiskFileTest : public ::testing::Test {
protected:
  void SetUp() override { GetHeadlessMessageBoxes().Reset(); }
  ScopedProgramDirectory dir;
};

TEST_F(DiskFileTest, AnEntryOfTwentySectorsTakesOneWriteAndItsCommitThree) {
  CStorageDiskSet set;
  auto owned = std::make_unique<CountingDisk>(0, 8);
  CountingDisk* disk = owned.get();
  disk->Initialize();
  set.AddDisk(std::move(owned), true);
  ASSERT_FALSE(disk->IsFailed());
  disk->writes = 0;
  ASSERT_EQ(set.WriteEntry(CString("BIG"), ToArray(Pattern(20 * 1008, 7))), 0);
  // The entry's extent, the directory's extent, the two boot copies.
  EXPECT_EQ(disk->writes, 4);
  // Rewriting it with one sector changed writes that sector, and the empty
  // record after the bytes, which is always written.
  Bytes changed = Pattern(20 * 1008, 7);
  changed[10 * 1008 + 5] ^= 0xFF;
  disk->writes = 0;
  ASSERT_EQ(set.WriteEntry(CString("BIG"), ToArray(changed)), 0);
  EXPECT_EQ(disk->writes, 2);
  EXPECT_EQ(ReadBack(set, "BIG", 0), changed);
}

TEST_F(DiskFileTest, ARunWritesWhatSectorBySectorWritesWould) {
  // The same entries written through a file disk and through a memory disk
  // (whose writes go sector by sector) leave the same bytes in the sectors.
  MemoryContainer memory = MemoryContainer::Open(std::make_unique<CMemoryDisk>(0, 8192),
                                                 std::make_unique<CMemoryDisk>(1, 1024));
  CStorageDiskSet set;
  ASSERT_TRUE(StartStorageContainer(set));
  for (CStorageDiskSet* s : {&set, memory.set.get()}) {
    ASSERT_EQ(s->WriteEntry(CString("A"), ToArray(Pattern(5000, 1))), 0);
    ASSERT_EQ(s->WriteEntry(CString("B"), ToArray(Pattern(1200, 2))), 0);
    ASSERT_EQ(s->WriteEntry(CString("A"), ToArray(Pattern(300, 3))), 0);
    Bytes b = Pattern(1200, 2);
    b[1100] ^= 1;
    ASSERT_EQ(s->WriteEntry(CString("B"), ToArray(b)), 0);
    ASSERT_EQ(s->WriteEntry(CString("C"), ToArray(Pattern(9000, 4))), 0);
  }
  const Bytes file = dir.Read("VexoE.Dat");
  ASSERT_EQ(file.size(), memory.disk0->image.size());
  EXPECT_TRUE(file == memory.disk0->image);
}

}  // namespace
