/*
 * Exercises the disks that live in real files, first one disk at a time and then as the two-disk
 * container started on them. Each test gets its own program directory, so the files start out
 * missing unless the test writes them. Damage comes from patched or shortened files and from
 * injected file errors, and the usual proof is to close the disk or container, then read the raw
 * file or start again. Closing first matters, because an open disk file is refused to a second
 * opener. Messages are checked through the notices of a disk or the headless message boxes, which
 * are reset before each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <cstdio>

#include "ContainerTestSupport.h"
#include "os/Encoding.h"
#include "os/FileFaults.h"
#include "os/MessageBox.h"
#include "storage/StorageDisk.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageItem.h"
#include "storage/StorageStartup.h"

namespace {

using namespace container_test;

class DiskFiles : public ::testing::Test {
protected:
  void SetUp() override { GetHeadlessMessageBoxes().Reset(); }
  ScopedProgramDirectory dir;
};

TEST_F(DiskFiles, MissingFilesAreCreatedAtFullLengthWithFiveZeroSectors) {
  struct Case {
    int index, sizeMiB;
    const char* file;
    size_t bytes;
  };
  for (const Case& c : {Case{0, 8, "VexoE.Dat", 8388608}, Case{1, 1, "SysInfo.Dat", 1048576}}) {
    {
      // The inner scope closes the disk, so the length and the zeros are judged on the file as it
      // is left behind.
      CStorageDisk disk(c.index, c.sizeMiB);
      EXPECT_FALSE(disk.IsFailed()) << c.file;
      EXPECT_EQ(disk.GetSectorCount(), static_cast<std::uint32_t>(c.sizeMiB) * 1024u);
    }
    const Bytes content = dir.Read(c.file);
    ASSERT_EQ(content.size(), c.bytes) << c.file;
    EXPECT_EQ(Bytes(content.begin(), content.begin() + 5120), Bytes(5120, 0)) << c.file;
  }
}

TEST_F(DiskFiles, ExistingFileIsOpenedAsItIs) {
  // The filler is no valid disk content, which shows that opening a full-length file neither
  // formats nor checks it.
  Bytes content(1048576, 0x11);
  dir.Write("SysInfo.Dat", content);
  {
    CStorageDisk disk(1, 1);
    char b[4];
    ASSERT_TRUE(disk.ReadSector(10, b, 4));
    EXPECT_EQ(b[0], 0x11);
  }
  EXPECT_EQ(dir.Read("SysInfo.Dat"), content);
}

TEST_F(DiskFiles, OnlyDisks0And1HaveFiles) {
  // A disk without a file answers reads with false but does not count as failed, so the failed
  // state stays reserved for file errors.
  CStorageDisk disk(2, 1);
  char b[4];
  EXPECT_FALSE(disk.ReadSector(0, b, 4));
  EXPECT_FALSE(disk.IsFailed());
}

TEST_F(DiskFiles, SectorsBeyondTheDiskOrTheFileReadQuietlyAsAbsent) {
  CStorageDisk disk0(0, 8);
  char b[16];
  EXPECT_TRUE(disk0.ReadSector(8191, b, 16));
  EXPECT_FALSE(disk0.ReadSector(8192, b, 16));

  // A disk file cut short while it is open (the length is made up only
  // when a disk opens its file).
  CStorageDisk disk1(1, 1);
  // The cut leaves sectors 0 to 9. Reading sector 10 then passes the check against the disk's
  // sector count and meets the end of the file instead, which must raise neither the failed state
  // nor a notice.
  ASSERT_EQ(::truncate(dir.File("SysInfo.Dat").c_str(), 10 * 1024), 0);
  EXPECT_TRUE(disk1.ReadSector(9, b, 16));
  EXPECT_FALSE(disk1.ReadSector(10, b, 16));
  EXPECT_FALSE(disk1.IsFailed());
  EXPECT_TRUE(disk1.TakeNotices().empty());
  // Writing extends the file.
  EXPECT_TRUE(disk1.WriteSectorRecord(20, ToArray(Text("abc"))));
  // The file now ends with the record: only a read of no more than the
  // record finds it there.
  CByteArray back(3);
  EXPECT_EQ(disk1.ReadSectorRecord(20, back), 3);
}

TEST_F(DiskFiles, FileErrorsReportDamageAndSomeFailTheDiskForGood) {
  struct Case {
    const char* what;
    FileOp op;
    int error;
    bool writing;
    bool fails;
  };
  // EIO, ENOSPC and EOVERFLOW fail the disk for good, while EACCES and EINVAL refuse one
  // operation. Both groups give the same damage notice, so the notice alone does not tell whether
  // the disk is still usable.
  const Case cases[] = {
      {"hardware error on write", FileOp::Write, EIO, true, true},
      {"hardware error on read", FileOp::Read, EIO, false, true},
      {"full disk on write", FileOp::Write, ENOSPC, true, true},
      {"bad seek", FileOp::Seek, EOVERFLOW, false, true},
      {"access denied on write", FileOp::Write, EACCES, true, false},
      {"other error on read", FileOp::Read, EINVAL, false, false},
  };
  for (const Case& c : cases) {
    // A fresh file for each case keeps one case from influencing the next; the disk of the
    // previous round is already closed here.
    std::remove(dir.File("SysInfo.Dat").c_str());
    CStorageDisk disk(1, 1);
    char b[16] = {};
    {
      // The fault is set up after the disk has been opened, so it meets the sector access below
      // and not the creation of the file.
      ScopedFileFaults fault(FileFault{c.op, "SysInfo.Dat", 1, 1, c.error, -1});
      const bool ok = c.writing ? disk.WriteSector(7, b, 16) : disk.ReadSector(7, b, 16);
      EXPECT_FALSE(ok) << c.what;
    }
    EXPECT_EQ(disk.IsFailed(), c.fails) << c.what;
    // Taking the notices also empties the list, which is why the later check for an empty list
    // sees just the errors raised after this point.
    const std::vector<CString> notices = disk.TakeNotices();
    ASSERT_EQ(notices.size(), 1u) << c.what;
    EXPECT_EQ(notices[0], GbkFromUtf8("磁盘1中出现物理损伤，请检查磁盘")) << c.what;
    // With the fault gone, a failed disk still refuses, and does so without
    // touching the file (no new error); another one works again.
    EXPECT_EQ(disk.WriteSector(7, b, 16), !c.fails) << c.what;
    EXPECT_EQ(disk.ReadSector(7, b, 16), !c.fails) << c.what;
    EXPECT_TRUE(disk.TakeNotices().empty()) << c.what;
  }
}

TEST_F(DiskFiles, AFileThatCannotBeOpenedFailsTheDisk) {
  ScopedFileFaults fault(FileFault{FileOp::Open, "VexoE.Dat", 1, 0, EACCES, -1});
  CStorageDisk disk(0, 8);
  EXPECT_TRUE(disk.IsFailed());
}

// Bytes the device holds for the file (a sparse file holds fewer than its length).
std::uint64_t AllocatedBytes(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  // st_blocks counts units of 512 bytes whatever the block size of the file system, so a 1 MiB
  // file with its space reserved gives at least 2048 of them.
  return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

TEST_F(DiskFiles, NewFilesHaveTheirWholeLengthReserved) {
  { CStorageDisk disk(1, 1); }
  // The length alone would also be right for a file that was merely extended; the allocated bytes
  // tell reserved space from a hole.
  EXPECT_EQ(dir.Size("SysInfo.Dat"), 1048576u);
  EXPECT_GE(AllocatedBytes(dir.File("SysInfo.Dat")), 1048576u);
}

TEST_F(DiskFiles, ShortFilesAreMadeUpToFullLengthReservedAndKeepTheirBytes) {
  struct Case {
    const char* what;
    size_t length;
    bool lostData;  // an empty file is a new disk: nothing was cut off
  };
  // 5000 bytes end inside sector 4, which spans 4096 to 5119, while 300 * 1024 ends exactly
  // between two sectors. Both must be extended without touching the bytes already there.
  for (const Case& c : {Case{"empty", 0, false}, Case{"one byte", 1, true}, Case{"cut inside a sector", 5000, true},
                        Case{"cut at a sector", 300 * 1024, true}}) {
    const Bytes kept = Pattern(c.length, 3);
    dir.Write("SysInfo.Dat", kept);
    {
      CStorageDisk disk(1, 1);
      EXPECT_FALSE(disk.IsFailed()) << c.what;
      const std::vector<CString> notices = disk.TakeNotices();
      ASSERT_EQ(notices.size(), c.lostData ? 1u : 0u) << c.what;
      if (c.lostData) {
        EXPECT_EQ(notices[0], GbkFromUtf8("磁盘1的文件SysInfo.Dat被截短，已恢复为完整长度，截去的数据已丢失")) << c.what;
      }
      // The sector after the cut reads as zeros, not as absent.
      char b[16] = {1};
      ASSERT_TRUE(disk.ReadSector(1023, b, 16)) << c.what;
      EXPECT_EQ(Bytes(b, b + 16), Bytes(16, 0)) << c.what;
    }
    const Bytes content = dir.Read("SysInfo.Dat");
    ASSERT_EQ(content.size(), 1048576u) << c.what;
    EXPECT_EQ(Bytes(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(c.length)), kept) << c.what;
    EXPECT_TRUE(std::all_of(content.begin() + static_cast<std::ptrdiff_t>(c.length), content.end(),
                            [](std::uint8_t v) { return v == 0; }))
        << c.what;
    EXPECT_GE(AllocatedBytes(dir.File("SysInfo.Dat")), 1048576u) << c.what;
  }
}

TEST_F(DiskFiles, FullLengthFilesAreOpenedWithoutANotice) {
  dir.Write("SysInfo.Dat", Pattern(1048576, 8));
  CStorageDisk disk(1, 1);
  EXPECT_FALSE(disk.IsFailed());
  EXPECT_TRUE(disk.TakeNotices().empty());
}

TEST_F(DiskFiles, ShortFileThatCannotBeMadeUpFailsTheDiskAndKeepsItsBytes) {
  const Bytes kept = Pattern(4096, 4);
  dir.Write("SysInfo.Dat", kept);
  {
    // The fault hits the step that reserves the missing space. The file must stay at its 4096
    // bytes, since a half-extended file could later pass for a complete one.
    ScopedFileFaults fault(FileFault{FileOp::Reserve, "SysInfo.Dat", 1, 0, ENOSPC, -1});
    CStorageDisk disk(1, 1);
    EXPECT_TRUE(disk.IsFailed());
  }
  EXPECT_EQ(dir.Read("SysInfo.Dat"), kept);
}

TEST_F(DiskFiles, AMountedDiskFileCannotBeOpenedByASecondDisk) {
  // Held by pointer so that the test can close this disk in the middle, while the refused second
  // one has already come and gone.
  auto first = std::make_unique<CStorageDisk>(0, 8);
  ASSERT_FALSE(first->IsFailed());
  ASSERT_TRUE(first->WriteSectorRecord(100, ToArray(Text("first"))));
  {
    CStorageDisk second(0, 8);
    EXPECT_TRUE(second.IsFailed());
    char b[16];
    EXPECT_FALSE(second.ReadSector(100, b, 16));
    EXPECT_FALSE(second.WriteSectorRecord(100, ToArray(Text("second"))));
  }
  // The refused opener changed nothing, and the first disk goes on.
  CByteArray back(5);
  EXPECT_EQ(first->ReadSectorRecord(100, back), 5);
  EXPECT_EQ(back.vec(), Text("first"));
  // Once the first disk lets go of its file, it can be opened again.
  first.reset();
  CStorageDisk third(0, 8);
  EXPECT_FALSE(third.IsFailed());
}

TEST_F(DiskFiles, SecondContainerInTheSameDirectoryFailsItsStartUp) {
  CStorageDiskSet first;
  ASSERT_TRUE(StartStorageContainer(first));
  ASSERT_EQ(first.WriteEntry(CString("VEXO_CTRLDOC"), ToArray(Pattern(3000, 1))), 0);
  // Taken while the first container is running; the comparison below shows that the refused
  // start-up wrote nothing into a file in use.
  const Bytes disk0 = dir.Read("VexoE.Dat");
  {
    CStorageDiskSet second;
    EXPECT_FALSE(StartStorageContainer(second));
  }
  EXPECT_EQ(dir.Read("VexoE.Dat"), disk0);
  EXPECT_EQ(ReadBack(first, "VEXO_CTRLDOC", 0), Pattern(3000, 1));
}

// --- the container on its files ---------------------------------------------------------

TEST_F(DiskFiles, StartUpBuildsTheContainerAndEntriesSurviveARestart) {
  {
    CStorageDiskSet set;
    ASSERT_TRUE(StartStorageContainer(set));
    ASSERT_EQ(set.GetDiskCount(), 2);
    // The entries are rewritten both longer (5000 to 12000 bytes) and shorter (300 to 20), so a
    // restart that found an old length or old sectors would show. No CommitAll is called before
    // the scope ends; the entries must last without it.
    ASSERT_EQ(set.WriteEntry(CString("VEXO_CTRLDOC"), ToArray(Pattern(5000, 1))), 0);
    ASSERT_EQ(set.WriteEntry(CString("SaveInfo.bin"), ToArray(Pattern(300, 2)), 1), 0);
    ASSERT_EQ(set.WriteEntry(CString("GONE"), ToArray(Pattern(2000, 3))), 0);
    ASSERT_EQ(set.WriteEntry(CString("VEXO_CTRLDOC"), ToArray(Pattern(12000, 4))), 0);
    ASSERT_EQ(set.WriteEntry(CString("SaveInfo.bin"), ToArray(Pattern(20, 5)), 1), 0);
    ASSERT_EQ(set.DeleteEntry(CString("GONE")), 0);
  }
  EXPECT_EQ(dir.Size("VexoE.Dat"), 8388608u);
  EXPECT_EQ(dir.Size("SysInfo.Dat"), 1048576u);
  CStorageDiskSet set;
  ASSERT_TRUE(StartStorageContainer(set));
  // Index -1 leaves the choice of the disk to the lookup, and the upper-case name below shows that
  // names match without regard to case.
  EXPECT_EQ(ReadBack(set, "VEXO_CTRLDOC", -1), Pattern(12000, 4));
  EXPECT_EQ(ReadBack(set, "SAVEINFO.BIN", 1), Pattern(20, 5));
  int result = -1;
  ReadBack(set, "GONE", 0, &result);
  // Result 2 means that no entry has this name, so the deletion has outlived the restart too.
  EXPECT_EQ(result, 2);
}

TEST_F(DiskFiles, DamagedBootCopyMountsFromTheOtherAndDamagedDataReadsShort) {
  {
    CStorageDiskSet set;
    ASSERT_TRUE(StartStorageContainer(set));
    ASSERT_EQ(set.WriteEntry(CString("A"), ToArray(Pattern(3000, 1)), 1), 0);
    ASSERT_EQ(set.WriteEntry(CString("B"), ToArray(Pattern(100, 2)), 1), 0);
  }
  dir.Patch("SysInfo.Dat", 2 * 1024 + 14 + 3, {0x77});  // a payload byte of the first boot copy
  SectorExtentList extentsOfB;
  {
    CStorageDiskSet set;
    ASSERT_TRUE(StartStorageContainer(set));
    EXPECT_FALSE(set.GetDisk(1)->IsRefused());
    EXPECT_EQ(ReadBack(set, "A", 1), Pattern(3000, 1));
    EXPECT_EQ(ReadBack(set, "B", 1), Pattern(100, 2));
    // The position of B is not fixed by the format, so it is asked from the mounted directory and
    // copied out before the container closes.
    extentsOfB = set.GetDisk(1)->FindItem(CString("B"))->GetExtents();
  }
  dir.Patch("SysInfo.Dat", extentsOfB.front().first * 1024 + 14 + 50, {0x00});
  CStorageDiskSet set;
  ASSERT_TRUE(StartStorageContainer(set));
  int result = -1;
  ReadBack(set, "B", 1, &result);
  // Result 6 stands for content that cannot be read in full. The directory still lists B,
  // otherwise the result would be 2.
  EXPECT_EQ(result, 6);
  EXPECT_EQ(ReadBack(set, "A", 1), Pattern(3000, 1));
}

TEST_F(DiskFiles, HardErrorFailsTheDiskForGoodAndKeepsWhatWasStored) {
  {
    CStorageDiskSet set;
    ASSERT_TRUE(StartStorageContainer(set));
    ASSERT_EQ(set.WriteEntry(CString("KEEP"), ToArray(Pattern(2500, 1)), 1), 0);
    ASSERT_EQ(set.WriteEntry(CString("OTHER"), ToArray(Pattern(50, 2)), 1), 0);
    {
      ScopedFileFaults fault(FileFault{FileOp::Write, "SysInfo.Dat", 1, 1, EIO, -1});
      // The write fails with 7. The 2500 old bytes are still found after the restart below, so a
      // replacement must not destroy the stored entry before the new one is complete.
      EXPECT_EQ(set.WriteEntry(CString("KEEP"), ToArray(Pattern(2600, 3)), 1), 7);
    }
    EXPECT_TRUE(set.GetDisk(1)->IsFailed());
    EXPECT_EQ(set.WriteEntry(CString("KEEP"), ToArray(Pattern(10, 4)), 1), 7);
    int result = -1;
    ReadBack(set, "OTHER", 1, &result);
    // Reads are refused as well once the disk has failed, although nothing is wrong with OTHER
    // itself.
    EXPECT_EQ(result, 6);
    // Disk 0 is not touched by the failure of disk 1.
    EXPECT_EQ(set.WriteEntry(CString("ON0"), ToArray(Pattern(10, 5)), 0), 0);
    EXPECT_EQ(ReadBack(set, "ON0", 0), Pattern(10, 5));
    const auto boxes = GetHeadlessMessageBoxes().GetRecords();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, GbkFromUtf8("磁盘1中出现物理损伤，请检查磁盘"));
  }
  // The failed state belongs to the open disk object and is not stored, so a new container works
  // on the same files again.
  CStorageDiskSet set;
  ASSERT_TRUE(StartStorageContainer(set));
  EXPECT_EQ(ReadBack(set, "KEEP", 1), Pattern(2500, 1));
  EXPECT_EQ(ReadBack(set, "OTHER", 1), Pattern(50, 2));
}

TEST_F(DiskFiles, BootRecordsThatCannotBeReadAreNotTakenForAnEmptyDisk) {
  {
    CStorageDiskSet set;
    ASSERT_TRUE(StartStorageContainer(set));
    ASSERT_EQ(set.WriteEntry(CString("KEEP"), ToArray(Pattern(700, 1)), 1), 0);
  }
  {
    // Both boot sectors of disk 1 fail to read with an error that does not
    // fail the disk: its directory is still there, so nothing may replace it.
    ScopedFileFaults fault(FileFault{FileOp::Read, "SysInfo.Dat", 1, 2, EINVAL, -1});
    CStorageDiskSet set;
    // A refused disk fails the start-up; the container is still usable for
    // what the test does with it.
    EXPECT_FALSE(StartStorageContainer(set));
    EXPECT_TRUE(set.GetDisk(1)->IsRefused());
    EXPECT_EQ(set.WriteEntry(CString("NEW"), ToArray(Pattern(10, 2)), 1), 7);
    // The commit must leave the refused disk alone; writing the empty directory in memory would
    // lose KEEP.
    set.CommitAll();
  }
  CStorageDiskSet set;
  ASSERT_TRUE(StartStorageContainer(set));
  EXPECT_EQ(ReadBack(set, "KEEP", 1), Pattern(700, 1));
}

TEST_F(DiskFiles, FailingStartUpIsReported) {
  ScopedFileFaults fault(FileFault{FileOp::Open, "SysInfo.Dat", 1, 0, EACCES, -1});
  CStorageDiskSet set;
  EXPECT_FALSE(StartStorageContainer(set));
}

TEST_F(DiskFiles, DamagedContainerFailsTheStartUpAndKeepsItsFile) {
  {
    CStorageDiskSet set;
    ASSERT_TRUE(StartStorageContainer(set));
    ASSERT_EQ(set.WriteEntry(CString("KEEP"), ToArray(Pattern(2500, 1)), 0), 0);
  }
  // Both boot copies of disk 0 fail their check.
  dir.Patch("VexoE.Dat", 2 * 1024 + 14 + 5, {0x33});
  dir.Patch("VexoE.Dat", 3 * 1024 + 14 + 5, {0x33});
  const Bytes damaged = dir.Read("VexoE.Dat");
  // The second round starts from whatever the first one left, so a repair or format done quietly
  // on the way out would show as a changed result.
  for (int start = 0; start < 2; ++start) {
    GetHeadlessMessageBoxes().Reset();
    CStorageDiskSet set;
    EXPECT_FALSE(StartStorageContainer(set));
    ASSERT_EQ(set.GetDiskCount(), 2);
    EXPECT_TRUE(set.GetDisk(0)->IsRefused());
    EXPECT_EQ(set.WriteEntry(CString("NEW"), ToArray(Pattern(10, 2)), 0), 7);
    set.CommitAll();
    bool reported = false;
    // The start-up may show several boxes, so the message is searched for and not expected at a
    // fixed place.
    for (const auto& r : GetHeadlessMessageBoxes().GetRecords()) {
      reported |= r.text == GbkFromUtf8("磁盘0的目录已损坏，无法读出：磁盘内容保持原样，不会被改写或格式化");
    }
    EXPECT_TRUE(reported);
  }
  EXPECT_EQ(dir.Read("VexoE.Dat"), damaged);
}

TEST_F(DiskFiles, ContainerCutBeforeItsDirectoryIsDamagedNotNew) {
  {
    CStorageDiskSet set;
    ASSERT_TRUE(StartStorageContainer(set));
    ASSERT_EQ(set.WriteEntry(CString("KEEP"), ToArray(Pattern(2500, 1)), 0), 0);
  }
  // The directory lies in the highest sectors: a cut at 1 MiB loses it and
  // keeps the boot records that name it.
  const Bytes whole = dir.Read("VexoE.Dat");
  const Bytes head(whole.begin(), whole.begin() + 1048576);
  dir.Write("VexoE.Dat", head);
  CStorageDiskSet set;
  EXPECT_FALSE(StartStorageContainer(set));
  EXPECT_TRUE(set.GetDisk(0)->IsRefused());
  // The file is brought back to full length with zeros where the directory was. The boot records
  // still point there, so the disk counts as damaged, and its first 1 MiB must be unchanged.
  const Bytes restored = dir.Read("VexoE.Dat");
  ASSERT_EQ(restored.size(), 8388608u);
  EXPECT_EQ(Bytes(restored.begin(), restored.begin() + 1048576), head);
}

}  // namespace
