/*
 * Exercises the one-sector record frame and, built on it, data spread over lists of sector
 * extents, on a disk held in memory. The tests compare what the calls return with the raw sector
 * bytes and the write counts, so the stored layout is pinned as well as the round trip. A
 * 1024-byte sector spends 14 bytes on the header and 2 on the end mark, which leaves 1008 for
 * payload; the array and data sizes used here follow from that.
 */
#include <gtest/gtest.h>

#include "ContainerTestSupport.h"
#include "os/Encoding.h"
#include "storage/SectorRecord.h"

namespace {

using namespace container_test;

class SectorRecords : public ::testing::Test {
protected:
  CMemoryDisk disk{1, 1024};
};

TEST_F(SectorRecords, FrameOfThreeBytesIsExact) {
  ASSERT_TRUE(disk.WriteSectorRecord(5, ToArray(Bytes{0x01, 0x02, 0x03})));
  // FA FA, reserved, 03 00 00 00 twice, check byte 00 twice (01^02^03), payload, FB FB.
  const Bytes expected{0xFA, 0xFA, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0xFB, 0xFB};
  Bytes written = disk.SectorBytes(5, 19);
  written[2] = written[3] = 0;  // the reserved bytes are no part of the format
  EXPECT_EQ(written, expected);
}

TEST_F(SectorRecords, RecordKeepsTheRestOfTheSector) {
  Bytes sector(1024, 0xEE);
  disk.PutSector(9, sector);
  ASSERT_TRUE(disk.WriteSectorRecord(9, ToArray(Bytes{0x01, 0x02, 0x03})));
  const Bytes after = disk.SectorBytes(9, 1024);
  // The frame takes 14 + 3 + 2 = 19 bytes, so the filler must start right at offset 19; a write
  // that padded the sector would wipe it.
  for (size_t i = 19; i < after.size(); ++i) ASSERT_EQ(after[i], 0xEE) << i;
}

TEST_F(SectorRecords, HandWrittenFrameReads) {
  disk.PutSector(4, HandFrame({0x10, 0x20, 0x40}, 0x70));
  // The size passed in is the longest record the caller accepts; a successful read shrinks the
  // array to the real length, here 3.
  CByteArray out(1008);
  EXPECT_EQ(disk.ReadSectorRecord(4, out), 3);
  EXPECT_EQ(out.vec(), (Bytes{0x10, 0x20, 0x40}));
}

TEST_F(SectorRecords, InvalidFramesReadAsAbsentAndLeaveTheArray) {
  const Bytes good = HandFrame({0x10, 0x20, 0x40}, 0x70);
  struct Case {
    const char* what;
    size_t offset;
    std::uint8_t value;
  };
  // With three payload bytes the payload lies at 14 to 16 and the end mark at 17 and 18. One byte
  // is changed per case, so the other copy of a doubled field still holds the good value.
  const Case cases[] = {
      {"first start byte", 0, 0xFB}, {"second start byte", 1, 0x00}, {"second length", 8, 0x04},
      {"second check byte", 13, 0x71}, {"payload byte", 15, 0x21},  {"end byte", 17, 0xFA},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.offset] = c.value;
    disk.PutSector(4, bad);
    CByteArray out = ToArray(Bytes(1008, 0x55));
    EXPECT_EQ(disk.ReadSectorRecord(4, out), 0) << c.what;
    EXPECT_EQ(out.GetSize(), 1008) << c.what;
  }
}

TEST_F(SectorRecords, ExpectedLengthBoundsTheRecord) {
  ASSERT_TRUE(disk.WriteSectorRecord(3, ToArray(Pattern(20, 1))));
  CByteArray small(10);
  EXPECT_EQ(disk.ReadSectorRecord(3, small), 0);
  CByteArray big(1008);
  EXPECT_EQ(disk.ReadSectorRecord(3, big), 20);
  EXPECT_EQ(big.vec(), Pattern(20, 1));
}

TEST_F(SectorRecords, LengthAboveThePayloadSizeIsRefused) {
  Bytes frame = HandFrame({}, 0x00);
  // The two lengths agree with each other, so the refusal must come from the size: 1009 + 16 =
  // 1025 bytes do not fit a sector.
  const Bytes tooLong = I32s({1009, 1009});
  std::copy(tooLong.begin(), tooLong.end(), frame.begin() + 4);
  disk.PutSector(6, frame);
  CByteArray out(1008);
  EXPECT_EQ(disk.ReadSectorRecord(6, out), 0);
  EXPECT_FALSE(disk.WriteSectorRecord(6, ToArray(Bytes(1009, 1))));
}

TEST_F(SectorRecords, SectorBeyondTheDiskIsRefused) {
  char b[16];
  EXPECT_FALSE(disk.ReadSector(1024, b, 16));
  EXPECT_FALSE(disk.WriteSectorRecord(1024, ToArray(Bytes{1})));
}

// --- extents -------------------------------------------------------------------

TEST_F(SectorRecords, WritingExtentsFillsSectorsInOrderAndEndsTheExtent) {
  // 1500 bytes split into 1008 for sector 100 and 492 for sector 101, which leaves 102 for the
  // empty record.
  const Bytes data = Pattern(1500, 7);
  disk.ClearWriteCounts();
  EXPECT_EQ(disk.WriteExtents({{100, 102}}, ToArray(data)), 1500);
  CByteArray s100(1008), s101(1008), s102(1008);
  EXPECT_EQ(disk.ReadSectorRecord(100, s100), 1008);
  EXPECT_EQ(disk.ReadSectorRecord(101, s101), 492);
  // An empty record: FA FA .. 00 00 00 00 00 00 00 00 00 00 FB FB
  Bytes empty = disk.SectorBytes(102, 16);
  empty[2] = empty[3] = 0;
  EXPECT_EQ(empty, HandFrame({}, 0x00));
  EXPECT_EQ(Cat({s100.vec(), s101.vec()}), data);

  // The same bytes again: only the empty record is written.
  disk.ClearWriteCounts();
  EXPECT_EQ(disk.WriteExtents({{100, 102}}, ToArray(data)), 1500);
  EXPECT_EQ(disk.writes[100], 0);
  EXPECT_EQ(disk.writes[101], 0);
  EXPECT_EQ(disk.writes[102], 1);
}

TEST_F(SectorRecords, WritingLeavesLaterExtentsAlone) {
  disk.ClearWriteCounts();
  EXPECT_EQ(disk.WriteExtents({{10, 11}, {20, 21}}, ToArray(Pattern(500, 3))), 500);
  EXPECT_EQ(disk.writes[10], 1);
  EXPECT_EQ(disk.writes[11], 1);  // the empty end of the extent the data ends in
  EXPECT_EQ(disk.writes[20], 0);
  EXPECT_EQ(disk.writes[21], 0);
}

TEST_F(SectorRecords, WritingIntoTooSmallExtentsFails) {
  disk.ClearWriteCounts();
  // One byte more than the single sector can carry; the shortage must be found before sector 10 is
  // overwritten.
  EXPECT_EQ(disk.WriteExtents({{10, 10}}, ToArray(Pattern(1009, 3))), CStorageDiskBase::kTransferFailed);
  EXPECT_EQ(disk.writes[10], 0);
}

TEST_F(SectorRecords, AFailedSectorWriteFailsTheWholeWrite) {
  disk.failWritesAfter = 1;
  // 2100 bytes fit the 3024 that three sectors offer, so the failure comes from the write and not
  // from the capacity.
  EXPECT_EQ(disk.WriteExtents({{10, 12}}, ToArray(Pattern(2100, 3))), CStorageDiskBase::kTransferFailed);
}

TEST_F(SectorRecords, ReadingExtentsChecksCapacityFirst) {
  const Bytes data = Pattern(1500, 9);
  ASSERT_EQ(disk.WriteExtents({{100, 101}}, ToArray(data)), 1500);
  CByteArray back(1500);
  EXPECT_EQ(disk.ReadExtents({{100, 101}}, back), 1500);
  EXPECT_EQ(back.vec(), data);

  const long readsBefore = disk.reads;
  // Two sectors carry at most 2016 bytes, so a request for 2100 cannot be met.
  CByteArray tooMuch(2100);
  EXPECT_EQ(disk.ReadExtents({{100, 101}}, tooMuch), 0);
  EXPECT_EQ(disk.reads, readsBefore);  // refused before any sector is read
}

TEST_F(SectorRecords, ReadingStopsAtADamagedSector) {
  ASSERT_EQ(disk.WriteExtents({{100, 102}}, ToArray(Pattern(2500, 2))), 2500);
  // The other two sectors stay readable, yet the result is 0 and not a partial length.
  disk.image[101 * 1024 + 14 + 5] ^= 0x01;  // one payload byte of the second sector
  CByteArray back(2500);
  EXPECT_EQ(disk.ReadExtents({{100, 102}}, back), 0);
}

TEST_F(SectorRecords, CorruptExtentHoldsNothingAndIsReported) {
  // The extent's first sector lies above its last.
  CByteArray back(10);
  EXPECT_EQ(disk.ReadExtents({{30, 20}}, back), 0);
  const std::vector<CString> notices = disk.TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], GbkFromUtf8("错误的扇区信息30-20"));
}

}  // namespace
