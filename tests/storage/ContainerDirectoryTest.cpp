#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ContainerTestSupport.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "storage/StorageItem.h"

namespace {

using namespace container_test;

constexpr std::uint32_t kBoot = 0xFAFB;
constexpr std::uint32_t kDir = 0xFCFD;

// --- first start and first commit, against hand-written bytes ----------------------

TEST(ContainerFormat, FirstStartFormatsBothDisksAndWritesTheDiskTable) {
  MemoryContainer c = MemoryContainer::Fresh(8192, 1024);
  // Boot records of the disk table: length 28, one extent (8191, 8191).
  const Bytes boot = HandFrame(I32s({kBoot, kBoot, 28, 1, 8191, 8191}), 0x1D);
  EXPECT_EQ(c.disk0->SectorBytes(0, boot.size()), boot);
  EXPECT_EQ(c.disk0->SectorBytes(1, boot.size()), boot);
  // The disk table: two disks of type 4 with indexes 0 and 1.
  const Bytes table = HandFrame(I32s({kBoot, kBoot, 2, 4, 0, 4, 1}), 0x03);
  EXPECT_EQ(c.disk0->SectorBytes(8191, table.size()), table);
  // Nothing else is written until the first commit.
  EXPECT_EQ(c.disk0->SectorBytes(2, 16), Bytes(16, 0));
  EXPECT_EQ(c.disk1->SectorBytes(2, 16), Bytes(16, 0));
  // Neither the boot sectors nor the disk table are free.
  EXPECT_EQ(c.disk0->GetFreeList(), (SectorExtentList{{4, 8190}}));
  EXPECT_EQ(c.disk1->GetFreeList(), (SectorExtentList{{0, 1}, {4, 1023}}));
}

TEST(ContainerFormat, FirstCommitPutsTheDirectoriesInTheHighestFreeSectors) {
  MemoryContainer c = MemoryContainer::Fresh(8192, 1024);
  c.set->CommitAll();

  const Bytes dir0 = HandFrame(I32s({kDir, kDir, 4, 0, 0, 1, 4, 8189, 0}), 0xE3);
  EXPECT_EQ(c.disk0->SectorBytes(8190, dir0.size()), dir0);
  const Bytes boot0 = HandFrame(I32s({kBoot, kBoot, 36, 1, 8190, 8190}), 0x25);
  EXPECT_EQ(c.disk0->SectorBytes(2, boot0.size()), boot0);
  EXPECT_EQ(c.disk0->SectorBytes(3, boot0.size()), boot0);

  const Bytes dir1 = HandFrame(I32s({kDir, kDir, 4, 1, 0, 2, 0, 1, 4, 1022, 0}), 0xFF);
  EXPECT_EQ(c.disk1->SectorBytes(1023, dir1.size()), dir1);
  const Bytes boot1 = HandFrame(I32s({kBoot, kBoot, 44, 1, 1023, 1023}), 0x2D);
  EXPECT_EQ(c.disk1->SectorBytes(2, boot1.size()), boot1);
  EXPECT_EQ(c.disk1->SectorBytes(3, boot1.size()), boot1);
}

TEST(ContainerFormat, UnchangedDirectoryIsNotRewritten) {
  MemoryContainer c = MemoryContainer::Fresh();
  c.set->CommitAll();
  c.disk0->ClearWriteCounts();
  c.disk1->ClearWriteCounts();
  c.set->CommitAll();
  EXPECT_EQ(std::count_if(c.disk0->writes.begin(), c.disk0->writes.end(), [](int n) { return n != 0; }), 0);
  EXPECT_EQ(std::count_if(c.disk1->writes.begin(), c.disk1->writes.end(), [](int n) { return n != 0; }), 0);
}

TEST(ContainerFormat, DiskTableRecordIsExact) {
  MemoryContainer c = MemoryContainer::Fresh();
  CByteArray table;
  c.set->BuildDiskTable(table);
  EXPECT_EQ(table.vec(), I32s({kBoot, kBoot, 2, 4, 0, 4, 1}));
}

// --- mounting a hand-written directory ----------------------------------------------------

// Disk 1 of 1024 sectors with one entry "ABC" of 3 bytes "xyz" in sector
// 900 and its directory in sector 1000, both boot copies naming it.
struct HandDirectory {
  std::uint32_t count = 1, kind = 1, headerKind = 1, length = 3, nameCount = 3;
  std::uint32_t extentCount = 1, first = 900, last = 900, freeCount = 0, magic = kDir, index = 1;
  std::uint32_t bootFirst = 1000, bootLast = 1000;

  Bytes Image() const {
    return Cat({I32s({magic, magic, 4, index, count, kind, headerKind, length, nameCount}), Text("ABC"),
                I32s({extentCount, first, last, freeCount, 0})});
  }
  std::unique_ptr<CMemoryDisk> Disk() const {
    auto disk = std::make_unique<CMemoryDisk>(1, 1024);
    disk->PutSector(900, HandFrame(Text("xyz"), Xor(Text("xyz"))));
    const Bytes image = Image();
    disk->PutSector(1000, HandFrame(image, Xor(image)));
    const Bytes boot = I32s({kBoot, kBoot, static_cast<std::uint32_t>(image.size()), 1, bootFirst, bootLast});
    disk->PutSector(2, HandFrame(boot, Xor(boot)));
    disk->PutSector(3, HandFrame(boot, Xor(boot)));
    return disk;
  }
};

MemoryContainer OpenWithDisk1(std::unique_ptr<CMemoryDisk> disk1) {
  return MemoryContainer::Open(std::make_unique<CMemoryDisk>(0, 512), std::move(disk1));
}

TEST(ContainerMount, ReadsAHandWrittenDirectory) {
  MemoryContainer c = OpenWithDisk1(HandDirectory().Disk());
  int result = -1;
  EXPECT_EQ(ReadBack(*c.set, "abc", 1, &result), Text("xyz"));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(c.disk1->IsRefused());
  // The stored free list was empty: every sector that nothing holds is free.
  EXPECT_EQ(c.disk1->GetFreeList(), (SectorExtentList{{0, 1}, {4, 899}, {901, 999}, {1001, 1023}}));
  // Disk 0 had no directory; as disk 1 has one, nothing is formatted.
  EXPECT_EQ(c.disk0->SectorBytes(0, 16), Bytes(16, 0));
}

TEST(ContainerMount, DamagedFirstBootCopyMountsFromTheSecond) {
  auto disk = HandDirectory().Disk();
  disk->image[2 * 1024 + 14 + 9] ^= 0x40;  // a payload byte of the sector-2 record
  MemoryContainer c = OpenWithDisk1(std::move(disk));
  EXPECT_EQ(ReadBack(*c.set, "ABC", 1), Text("xyz"));
}

TEST(ContainerMount, FirstCopyNamingAnUnreadableDirectoryFallsBackToTheSecond) {
  // As after a stop between the two boot writes of a commit whose new
  // directory did not reach the disk: sector 2 names sector 1001, which
  // holds nothing; sector 3 still names the previous directory.
  auto disk = HandDirectory().Disk();
  const Bytes boot = I32s({kBoot, kBoot, static_cast<std::uint32_t>(HandDirectory().Image().size()), 1, 1001, 1001});
  disk->PutSector(2, HandFrame(boot, Xor(boot)));
  MemoryContainer c = OpenWithDisk1(std::move(disk));
  EXPECT_EQ(ReadBack(*c.set, "ABC", 1), Text("xyz"));
}

struct RefusedCase {
  const char* name;
  std::function<void(HandDirectory&)> change;
};

class RefusedDirectory : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDirectory, IsRefusedAndItsFileIsNeverWrittenOver) {
  HandDirectory d;
  GetParam().change(d);
  MemoryContainer c = OpenWithDisk1(d.Disk());
  const Bytes before = c.disk1->image;

  EXPECT_TRUE(c.disk1->IsRefused());
  EXPECT_TRUE(c.disk1->HasHeader());  // holds a directory: the container is not formatted
  int result = -1;
  ReadBack(*c.set, "ABC", 1, &result);
  EXPECT_EQ(result, 6);
  EXPECT_EQ(c.set->WriteEntry(CString("NEW"), ToArray(Text("n")), 1), 7);
  EXPECT_EQ(c.set->DeleteEntry(CString("ABC"), 1), 7);
  c.set->CommitAll();
  EXPECT_EQ(c.disk1->image, before);

  // The other disk works, and formatting is the way back for this one.
  EXPECT_EQ(c.set->WriteEntry(CString("OTHER"), ToArray(Text("o")), 0), 0);
  EXPECT_EQ(c.set->FormatDisk(1), 0);
  EXPECT_EQ(c.set->WriteEntry(CString("NEW"), ToArray(Text("n")), 1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDirectory,
    ::testing::Values(
        RefusedCase{"directory_sector_damaged", [](HandDirectory& d) { d.bootFirst = d.bootLast = 1001; }},
        RefusedCase{"unknown_item_kind", [](HandDirectory& d) { d.kind = d.headerKind = 3; }},
        RefusedCase{"kind_differs_from_header", [](HandDirectory& d) { d.headerKind = 0; }},
        RefusedCase{"wrong_directory_magic", [](HandDirectory& d) { d.magic = 0xFCFE; }},
        RefusedCase{"item_count_too_large", [](HandDirectory& d) { d.count = 0x7FFFFFFF; }},
        RefusedCase{"negative_item_count", [](HandDirectory& d) { d.count = 0xFFFFFFFF; }},
        RefusedCase{"name_count_too_large", [](HandDirectory& d) { d.nameCount = 0x7FFFFFF0; }},
        RefusedCase{"extent_count_too_large", [](HandDirectory& d) { d.extentCount = 0x10000000; }},
        RefusedCase{"free_count_too_large", [](HandDirectory& d) { d.freeCount = 0x7FFFFFFF; }},
        RefusedCase{"negative_length", [](HandDirectory& d) { d.length = 0x80000000; }},
        RefusedCase{"item_in_directory_sector", [](HandDirectory& d) { d.first = d.last = 1000; }},
        RefusedCase{"boot_extent_beyond_disk", [](HandDirectory& d) { d.bootFirst = d.bootLast = 5000; }},
        RefusedCase{"boot_extent_corrupt", [](HandDirectory& d) { d.bootFirst = 1001; d.bootLast = 1000; }}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(ContainerMount, RefusedDiskIsReported) {
  GetHeadlessMessageBoxes().Reset();
  HandDirectory d;
  d.kind = d.headerKind = 3;
  MemoryContainer c = OpenWithDisk1(d.Disk());
  const auto records = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, GbkFromUtf8("磁盘1的目录已损坏，无法读出：磁盘内容保持原样，不会被改写或格式化"));
}

TEST(ContainerMount, BootRecordWithMagicButDamagedFieldsRefusesTheDisk) {
  auto disk = HandDirectory().Disk();
  // A valid frame and both magics, but more extents than the record holds.
  const Bytes boot = I32s({kBoot, kBoot, 59, 200, 1000, 1000});
  disk->PutSector(2, HandFrame(boot, Xor(boot)));
  disk->PutSector(3, HandFrame(boot, Xor(boot)));
  MemoryContainer c = OpenWithDisk1(std::move(disk));
  EXPECT_TRUE(c.disk1->IsRefused());
}

TEST(ContainerMount, CorruptItemExtentIsReportedAndHoldsNothing) {
  GetHeadlessMessageBoxes().Reset();
  HandDirectory d;
  d.first = 20;
  d.last = 10;
  MemoryContainer c = OpenWithDisk1(d.Disk());
  EXPECT_FALSE(c.disk1->IsRefused());
  int result = -1;
  ReadBack(*c.set, "ABC", 1, &result);
  EXPECT_EQ(result, 6);
  bool reported = false;
  for (const auto& r : GetHeadlessMessageBoxes().GetRecords()) reported |= r.text == GbkFromUtf8("错误的扇区信息20-10");
  EXPECT_TRUE(reported);
}

TEST(ContainerMount, LengthBeyondTheExtentsReadsShortWithoutReading) {
  HandDirectory d;
  d.length = 0x7FFFFFF0;
  MemoryContainer c = OpenWithDisk1(d.Disk());
  int result = -1;
  EXPECT_TRUE(ReadBack(*c.set, "ABC", 1, &result).empty());
  EXPECT_EQ(result, 6);
}

TEST(ContainerMount, StoredTypeAndIndexDoNotRenumberTheDisk) {
  HandDirectory d;
  d.index = 7;
  MemoryContainer c = OpenWithDisk1(d.Disk());
  EXPECT_EQ(c.disk1->GetDiskIndex(), 1);
  EXPECT_EQ(ReadBack(*c.set, "ABC", 1), Text("xyz"));
}

// What the two boot sectors of a disk hold decides between a new disk, a
// damaged one and a directory to mount. Only zeros (or nothing) in both is a
// new disk; a record that fails its check, or any other content, is damage.
namespace boot_bytes {
Bytes Good() {
  const Bytes image = HandDirectory().Image();
  const Bytes boot = I32s({kBoot, kBoot, static_cast<std::uint32_t>(image.size()), 1, 1000, 1000});
  return HandFrame(boot, Xor(boot));
}
Bytes Zeros() { return Bytes(1024, 0); }
Bytes Garbage() { return Bytes(1024, 0x5A); }
Bytes CheckFails() {
  Bytes b = Good();
  b[14 + 9] ^= 0x40;  // a payload byte: the check byte no longer matches
  return b;
}
Bytes LengthsDiffer() {
  Bytes b = Good();
  b[8] ^= 0x01;
  return b;
}
Bytes NoMagic() {
  const Bytes payload = I32s({0x1234, 0x1234, 3, 1, 1000, 1000});
  return HandFrame(payload, Xor(payload));
}
Bytes EmptyRecord() { return HandFrame({}, 0); }
}  // namespace boot_bytes

enum class Outcome { kNewDisk, kDamaged, kMounted };

struct BootCase {
  const char* name;
  Bytes (*sector2)();
  Bytes (*sector3)();
  Outcome outcome;
};

class BootSectors : public ::testing::TestWithParam<BootCase> {
protected:
  void SetUp() override { GetHeadlessMessageBoxes().Reset(); }
};

TEST_P(BootSectors, DecideBetweenNewDamagedAndMounted) {
  const BootCase& bc = GetParam();
  auto disk = HandDirectory().Disk();
  disk->PutSector(2, Bytes(1024, 0));
  disk->PutSector(3, Bytes(1024, 0));
  disk->PutSector(2, bc.sector2());
  disk->PutSector(3, bc.sector3());
  const Bytes before = disk->image;
  MemoryContainer c = OpenWithDisk1(std::move(disk));

  int result = -1;
  const Bytes abc = ReadBack(*c.set, "ABC", 1, &result);
  bool damageReported = false;
  for (const auto& r : GetHeadlessMessageBoxes().GetRecords()) {
    damageReported |= r.text == GbkFromUtf8("磁盘1的目录已损坏，无法读出：磁盘内容保持原样，不会被改写或格式化");
  }
  switch (bc.outcome) {
    case Outcome::kNewDisk:
      // Neither disk holds a directory: the container is formatted.
      EXPECT_FALSE(c.disk1->IsRefused());
      EXPECT_EQ(result, 2);
      EXPECT_EQ(c.disk0->GetDiskTableExtents(), (SectorExtentList{{511, 511}}));
      EXPECT_FALSE(damageReported);
      break;
    case Outcome::kMounted:
      EXPECT_FALSE(c.disk1->IsRefused());
      EXPECT_EQ(result, 0);
      EXPECT_EQ(abc, Text("xyz"));
      EXPECT_FALSE(damageReported);
      break;
    case Outcome::kDamaged: {
      EXPECT_TRUE(c.disk1->IsRefused());
      EXPECT_TRUE(damageReported);
      EXPECT_EQ(result, 6);
      // Not formatted, and nothing written: not by a format, a write, a
      // delete or a commit.
      EXPECT_TRUE(c.disk0->GetDiskTableExtents().empty());
      EXPECT_EQ(c.set->WriteEntry(CString("NEW"), ToArray(Text("n")), 1), 7);
      EXPECT_EQ(c.set->DeleteEntry(CString("ABC"), 1), 7);
      c.set->CommitAll();
      EXPECT_EQ(c.disk1->image, before);
      // Opened again, it is still damaged and still holds its entry's sector.
      MemoryContainer again = c.Reopen();
      EXPECT_TRUE(again.disk1->IsRefused());
      const Bytes entry = HandFrame(Text("xyz"), Xor(Text("xyz")));
      EXPECT_EQ(again.disk1->SectorBytes(900, entry.size()), entry);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BootSectors,
    ::testing::Values(
        BootCase{"both_zero", boot_bytes::Zeros, boot_bytes::Zeros, Outcome::kNewDisk},
        BootCase{"both_fail_their_check", boot_bytes::CheckFails, boot_bytes::CheckFails, Outcome::kDamaged},
        BootCase{"check_fails_and_zero", boot_bytes::CheckFails, boot_bytes::Zeros, Outcome::kDamaged},
        BootCase{"zero_and_lengths_differ", boot_bytes::Zeros, boot_bytes::LengthsDiffer, Outcome::kDamaged},
        BootCase{"garbage_and_zero", boot_bytes::Garbage, boot_bytes::Zeros, Outcome::kDamaged},
        BootCase{"both_garbage", boot_bytes::Garbage, boot_bytes::Garbage, Outcome::kDamaged},
        BootCase{"record_without_magic", boot_bytes::NoMagic, boot_bytes::Zeros, Outcome::kDamaged},
        BootCase{"empty_record", boot_bytes::Zeros, boot_bytes::EmptyRecord, Outcome::kDamaged},
        BootCase{"zero_and_good", boot_bytes::Zeros, boot_bytes::Good, Outcome::kMounted},
        BootCase{"good_and_zero", boot_bytes::Good, boot_bytes::Zeros, Outcome::kMounted},
        BootCase{"check_fails_and_good", boot_bytes::CheckFails, boot_bytes::Good, Outcome::kMounted},
        BootCase{"good_and_garbage", boot_bytes::Good, boot_bytes::Garbage, Outcome::kMounted}),
    [](const ::testing::TestParamInfo<BootCase>& info) { return std::string(info.param.name); });

TEST(ContainerMount, BootSectorsBeyondAShortImageAreANewDisk) {
  // Nothing was ever written past the first two sectors.
  auto disk1 = std::make_unique<CMemoryDisk>(1, 256, Bytes(2 * 1024, 0));
  MemoryContainer c = OpenWithDisk1(std::move(disk1));
  EXPECT_FALSE(c.disk1->IsRefused());
  EXPECT_EQ(c.disk0->GetDiskTableExtents(), (SectorExtentList{{511, 511}}));
}

// --- commits ---------------------------------------------------------------------------------

TEST(ContainerCommit, DeletedSectorsAreFreeInTheCommittedDirectory) {
  MemoryContainer c = MemoryContainer::Fresh(512, 256);
  ASSERT_EQ(c.set->WriteEntry(CString("X"), ToArray(Pattern(3000, 1)), 1), 0);
  ASSERT_EQ(c.set->DeleteEntry(CString("X"), 1), 0);

  // Decode the stored directory by hand: boot record in sector 2, image with
  // no items, then the free list.
  const Bytes bootSector = c.disk1->SectorBytes(2, 14 + 24);
  const std::uint32_t first = bootSector[14 + 16] | (bootSector[14 + 17] << 8);
  const Bytes dirSector = c.disk1->SectorBytes(first, 1024);
  ASSERT_EQ(Bytes(dirSector.begin() + 14 + 16, dirSector.begin() + 14 + 20), I32s({0}));  // no items
  const std::uint32_t freeCount = dirSector[14 + 20];
  std::uint64_t freeSectors = 0;
  for (std::uint32_t i = 0; i < freeCount; ++i) {
    const size_t at = 14 + 24 + i * 8;
    const std::uint32_t f = dirSector[at] | (dirSector[at + 1] << 8);
    const std::uint32_t l = dirSector[at + 4] | (dirSector[at + 5] << 8);
    freeSectors += l - f + 1;
  }
  // Everything but the two boot sectors and the directory's own sector.
  EXPECT_EQ(freeSectors, 256u - 2 - 1);
}

TEST(ContainerCommit, FailedDirectoryWriteKeepsThePreviousDirectoryInForce) {
  for (int allowed : {1, 2}) {  // the directory sector fails, or the first boot copy fails
    MemoryContainer c = MemoryContainer::Fresh(512, 256);
    ASSERT_EQ(c.set->WriteEntry(CString("A"), ToArray(Text("first")), 1), 0);
    c.disk1->failWritesAfter = allowed;
    EXPECT_EQ(c.set->WriteEntry(CString("A"), ToArray(Text("second, longer")), 1), 7) << allowed;
    c.disk1->failWritesAfter = -1;
    EXPECT_EQ(ReadBack(*c.set, "A", 1), Text("first")) << allowed;
    MemoryContainer again = c.Reopen();
    EXPECT_EQ(ReadBack(*again.set, "A", 1), Text("first")) << allowed;
  }
}

TEST(ContainerCommit, FullDiskKeepsBootSectorsAndDiskTableIntact) {
  MemoryContainer c = MemoryContainer::Fresh(64, 32);
  std::vector<std::string> stored;
  for (int i = 0; i < 64; ++i) {
    const std::string name = "E" + std::to_string(i);
    const int r = c.set->WriteEntry(CString(name.c_str()), ToArray(Pattern(1500, i)), 0);
    if (r == 5) break;  // no room for the bytes, or for the directory naming them
    ASSERT_EQ(r, 0);
    stored.push_back(name);
  }
  ASSERT_FALSE(stored.empty());
  // The last free sectors were taken, but never 0 to 3 or the disk table.
  EXPECT_EQ(c.disk0->SectorBytes(0, 40), HandFrame(I32s({kBoot, kBoot, 28, 1, 63, 63}), 0x1D));
  EXPECT_EQ(c.disk0->SectorBytes(1, 40), HandFrame(I32s({kBoot, kBoot, 28, 1, 63, 63}), 0x1D));
  EXPECT_EQ(c.disk0->SectorBytes(63, 44), HandFrame(I32s({kBoot, kBoot, 2, 4, 0, 4, 1}), 0x03));
  MemoryContainer again = c.Reopen();
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(ReadBack(*again.set, stored[i].c_str(), 0), Pattern(1500, static_cast<std::uint32_t>(i))) << i;
  }
}

TEST(ContainerCommit, SectorsLeftOutOfTheStoredFreeListComeBackAtMount) {
  // Directory stored with an empty free list although nothing but the entry
  // holds sectors (as after a stop that lost freed sectors).
  MemoryContainer c = OpenWithDisk1(HandDirectory().Disk());
  EXPECT_EQ(CountSectors(c.disk1->GetFreeList()), 1024u - 2 - 1 - 1);
}

}  // namespace
