// The alarm table: page, root record and header formats against
// hand-written bytes, numbering, the ring, re-opening, damaged pages,
// modification by number and the time query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "os/OleDateTime.h"
#include "os/ScopedTimeZone.h"
#include "os/Variant.h"
#include "storage/AlarmPage.h"
#include "storage/AlarmTable.h"
#include "storage/ContainerTestSupport.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/TimeRangeCursor.h"

namespace {

using container_test::Bytes;
using container_test::Cat;
using container_test::CMemoryDisk;
using container_test::HandFrame;
using container_test::I32s;
using container_test::Text;
using container_test::ToArray;
using container_test::Xor;

Bytes Str(const std::string& s) { return Cat({I32s({static_cast<std::uint32_t>(s.size())}), Text(s)}); }

Bytes F32(float f) {
  std::uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return I32s({u});
}

// An alarm record in its stored layout.
Bytes AlarmRecord(std::int32_t t, std::int32_t ms, std::int32_t endTime = 0, std::int32_t endMs = 0,
                  const std::string& name = "温度", const std::string& info = "high") {
  return Cat({I32s({static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(ms), static_cast<std::uint32_t>(t - 5),
                    17u, static_cast<std::uint32_t>(endTime), static_cast<std::uint32_t>(endMs), 0u, 0u, 42u, 4u}),
              F32(81.5f), F32(80.0f), F32(0.0f), Str(name), Str(info)});
}

Bytes Time6(int y, int mo, int d, int h, int mi, int s) {
  return I32s({static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(mo), static_cast<std::uint32_t>(d),
               static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(mi), static_cast<std::uint32_t>(s)});
}

// The stored field list as the header carries it.
Bytes StoredFields() {
  const std::pair<const char*, std::uint32_t> fields[] = {
      {"ALARMID", 2}, {"ALMNAME", 4}, {"TIMES", 2}, {"TIMESMS", 2}, {"TIMEE", 2}, {"TIMEMS", 2}, {"TIMEA", 2},
      {"TIMEAMS", 2}, {"ID", 2}, {"TYPE", 2}, {"VALUE", 2}, {"LIMITVALUE", 2}, {"STANDVALUE", 2}, {"INFO", 4}};
  Bytes out = I32s({14});
  for (const auto& f : fields) out = Cat({out, I32s({f.second}), Str(f.first)});
  return out;
}

CStringArray Fields(std::initializer_list<const char*> names) {
  CStringArray a;
  for (const char* n : names) a.Add(CString(n));
  return a;
}

constexpr std::int32_t kT0 = 1700000000;  // 2023-11-14 22:13:20 UTC

class AlarmTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    disk = std::make_unique<CMemoryDisk>(1, 512);
    disk->Initialize();
    ASSERT_TRUE(disk->Allocate(CAlarmTable::kDefaultAreaSize, area));
    table = std::make_unique<CAlarmTable>(disk.get());
    ASSERT_EQ(0, table->Create(CString("VEXO_ALARM"), area, CAlarmTable::kDefaultAreaSize, 0,
                               CAlarmTable::kDefaultPageSize, CAlarmTable::kDefaultSecondParameter));
  }

  std::int32_t Append(const Bytes& record) {
    std::int32_t number = -7;
    EXPECT_EQ(0, table->AppendRecord(number, ToArray(record)));
    return number;
  }

  // The table as a later run finds it: a new disk on the same bytes and an
  // item restored from its stored header.
  std::unique_ptr<CAlarmTable> Reopen() {
    CByteStream header(1);
    table->SerializeHeader(header);
    header.Finish();
    header.SetMode(0);
    reopenedDisk = std::make_unique<CMemoryDisk>(1, 512, disk->image);
    reopenedDisk->Initialize();
    auto reopened = std::make_unique<CAlarmTable>(reopenedDisk.get());
    EXPECT_TRUE(reopened->SerializeHeader(header));
    return reopened;
  }

  // The payload of the sector that the root record names as the header.
  Bytes HeaderPayloadOnDisk(CMemoryDisk& d) {
    CByteArray root(1008);
    const int n = d.ReadSectorRecord(area.front().first, root);
    EXPECT_EQ(16, n);
    std::uint32_t length = 0;
    std::uint32_t sector = 0;
    std::memcpy(&length, root.GetData(), 4);
    std::memcpy(&sector, root.GetData() + 8, 4);
    CByteArray image(static_cast<int>(length));
    EXPECT_EQ(static_cast<int>(length), d.ReadSectorRecord(sector, image));
    return image.vec();
  }

  ScopedTimeZone tz{kTzUtc};
  std::unique_ptr<CMemoryDisk> disk;
  std::unique_ptr<CMemoryDisk> reopenedDisk;
  SectorExtentList area;
  std::unique_ptr<CAlarmTable> table;
};

// --- formats --------------------------------------------------------------------

TEST(AlarmPageFormat, RecordsAreReadFromAHandWrittenBuffer) {
  // A 1008-byte page with two records: "abc" (end 3) and "defgh" (end 8).
  Bytes buffer(1008, 0);
  const Bytes data = Text("abcdefgh");
  std::copy(data.begin(), data.end(), buffer.begin());
  buffer[1006] = 8;  // used end
  buffer[1004] = 3;  // end of record 0
  buffer[1002] = 8;  // end of record 1
  const CByteArray page = ToArray(buffer);
  const BYTE* p = nullptr;
  std::int32_t n = 0;
  ASSERT_TRUE(CAlarmPage::GetRecord(page, 0, p, n));
  EXPECT_EQ("abc", std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)));
  ASSERT_TRUE(CAlarmPage::GetRecord(page, 1, p, n));
  EXPECT_EQ("defgh", std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)));
  EXPECT_EQ(8, CAlarmPage::GetUsedEnd(page));
}

TEST(AlarmPageFormat, DamagedOffsetsGiveEmptyRecordsNotStrayBytes) {
  Bytes buffer(1008, 0);
  buffer[1004] = 0xFF;  // end of record 0 far behind the directory
  buffer[1005] = 0xFF;
  buffer[1002] = 2;     // record 1 ends before it starts
  const CByteArray page = ToArray(buffer);
  const BYTE* p = nullptr;
  std::int32_t n = -1;
  EXPECT_TRUE(CAlarmPage::GetRecord(page, 0, p, n));
  EXPECT_EQ(0, n);
  EXPECT_TRUE(CAlarmPage::GetRecord(page, 1, p, n));
  EXPECT_EQ(0, n);
  EXPECT_FALSE(CAlarmPage::GetRecord(page, 600, p, n));  // no directory word there
}

TEST_F(AlarmTableTest, CreateWritesRootAndHeaderAsHandWritten) {
  // 131072 bytes take 131 sectors from the top of the 512-sector disk.
  ASSERT_EQ(1u, area.size());
  ASSERT_EQ(SectorExtent(381, 511), area.front());
  // Header: no definition, the fourteen fields, the pool without the two
  // root sectors and without the header sector taken from its end, no page.
  const Bytes image = Cat({I32s({0}), StoredFields(), I32s({1, 383, 510}), I32s({0})});
  EXPECT_EQ(HandFrame(image, Xor(image)), disk->SectorBytes(511, image.size() + 16));
  const Bytes root = I32s({static_cast<std::uint32_t>(image.size()), 1, 511, 511});
  EXPECT_EQ(HandFrame(root, Xor(root)), disk->SectorBytes(381, root.size() + 16));
  EXPECT_EQ(HandFrame(root, Xor(root)), disk->SectorBytes(382, root.size() + 16));
  EXPECT_EQ(14u, table->GetFields().size());
}

TEST_F(AlarmTableTest, FirstRecordGoesToOffsetZeroOfANewPage) {
  const Bytes record = AlarmRecord(kT0, 250);
  EXPECT_EQ(0, Append(record));
  CByteArray page;
  ASSERT_EQ(0, table->GetPageData(0, page));
  ASSERT_EQ(17 * 1008, page.GetSize());  // 16384 / 1008 + 1 sectors
  const Bytes bytes = page.vec();
  EXPECT_EQ(record, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(record.size())));
  const auto word = [&](size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
  EXPECT_EQ(static_cast<int>(record.size()), word(bytes.size() - 2));  // used end
  EXPECT_EQ(static_cast<int>(record.size()), word(bytes.size() - 4));  // end of record 0
}

TEST_F(AlarmTableTest, TheHeaderNamesThePageWithItsNumbersAndTimesFromItsFirstRecordOn) {
  Append(AlarmRecord(kT0, 250));
  // The page took the 17 top sectors of the pool; the header moved with the
  // new page (511 to 493) and with the record (493 to 511), whose old
  // sector went back to the pool.
  const Bytes page = Cat({I32s({0, 0}), Time6(2023, 11, 14, 22, 13, 20), Time6(2023, 11, 14, 22, 13, 20),
                          I32s({1, 494, 510})});
  const Bytes image = Cat({I32s({0}), StoredFields(), I32s({2, 383, 492, 493, 493}), I32s({1}), page});
  EXPECT_EQ(image, HeaderPayloadOnDisk(*disk));
  // The flush finds the pool joined again (383 to 493) and moves the header
  // once more (511 to 493); the page record stays.
  ASSERT_EQ(0, table->Flush());
  const Bytes flushed = Cat({I32s({0}), StoredFields(), I32s({2, 383, 492, 511, 511}), I32s({1}), page});
  EXPECT_EQ(flushed, HeaderPayloadOnDisk(*disk));
}

// --- numbering, ring, reopening -------------------------------------------------

TEST_F(AlarmTableTest, NumbersContinueAcrossPagesAndTheRingTakesOverTheOldestPage) {
  // Records of 1000 bytes: 17 of them fill a page (17 x 1002 + 2 < 17136 - 2).
  const Bytes filler(1000 - 8, 0x33);
  auto record = [&](std::int32_t i) { return Cat({I32s({static_cast<std::uint32_t>(kT0 + i), 0}), filler}); };
  std::int32_t number = 0;
  for (std::int32_t i = 0; i < 7 * 17; ++i) {
    number = Append(record(i));
    ASSERT_EQ(i, number);
  }
  ASSERT_EQ(7, table->GetPageCount());
  EXPECT_EQ(17, table->GetPage(1)->m_nFirstNumber);
  // The eighth page does not fit the area: it takes over the oldest one.
  EXPECT_EQ(7 * 17, Append(record(7 * 17)));
  EXPECT_EQ(7, table->GetPageCount());
  EXPECT_EQ(17, table->GetPage(0)->m_nFirstNumber);
  EXPECT_EQ(7 * 17, table->GetPage(6)->m_nFirstNumber);
  CByteArray out;
  EXPECT_EQ(6, table->ReadRecord(3, out));
  EXPECT_EQ(0, table->ReadRecord(17, out));
  EXPECT_EQ(record(17), out.vec());
}

TEST_F(AlarmTableTest, ARecordThatExactlyReachesTheEndWordGoesToANewPage) {
  // S = 17136. After one record of 100 bytes, P = 100 and n = 1: a record of
  // L = S - 2 - P - 2n - 2 = 17030 bytes meets the strict test with equality.
  Append(Cat({I32s({kT0, 0}), Bytes(92, 1)}));
  EXPECT_EQ(1, Append(Cat({I32s({kT0, 0}), Bytes(17030 - 8, 2)})));
  EXPECT_EQ(2, table->GetPageCount());
  // One byte less fits the first page.
  SetUp();
  Append(Cat({I32s({kT0, 0}), Bytes(92, 1)}));
  EXPECT_EQ(1, Append(Cat({I32s({kT0, 0}), Bytes(17029 - 8, 2)})));
  EXPECT_EQ(1, table->GetPageCount());
}

TEST_F(AlarmTableTest, ARecordLargerThanAnEmptyPageIsRefusedWithoutTouchingTheRing) {
  Append(AlarmRecord(kT0, 0));
  std::int32_t number = -1;
  EXPECT_EQ(10, table->AppendRecord(number, ToArray(Bytes(17136 - 4, 9))));
  EXPECT_EQ(1, table->GetPageCount());
  EXPECT_EQ(1, Append(AlarmRecord(kT0 + 1, 0)));
}

TEST_F(AlarmTableTest, TheHeaderSurvivesReopening) {
  for (int i = 0; i < 40; ++i) Append(Cat({AlarmRecord(kT0 + i, i), Bytes(600, 7)}));
  table->Flush();
  auto reopened = Reopen();
  EXPECT_TRUE(reopened->IsDefinitionCurrent(CString("vexo_alarm")));
  EXPECT_EQ(table->GetPageCount(), reopened->GetPageCount());
  CByteArray out;
  ASSERT_EQ(0, reopened->ReadRecord(33, out));
  EXPECT_EQ(Cat({AlarmRecord(kT0 + 33, 33), Bytes(600, 7)}), out.vec());
  std::int32_t number = -1;
  EXPECT_EQ(0, reopened->AppendRecord(number, ToArray(AlarmRecord(kT0 + 99, 0))));
  EXPECT_EQ(40, number);
}

TEST_F(AlarmTableTest, ADamagedPageIsDroppedAtLoadAndTheOthersKeepTheirNumbers) {
  for (int i = 0; i < 60; ++i) Append(Cat({AlarmRecord(kT0 + i, 0), Bytes(900, 1)}));
  table->Flush();
  ASSERT_GE(table->GetPageCount(), 3);
  const std::int32_t lostFirst = table->GetPage(1)->m_nFirstNumber;
  const std::int32_t keptFirst = table->GetPage(2)->m_nFirstNumber;
  const std::uint32_t sector = table->GetPage(1)->m_extents.front().first;
  disk->image[sector * 1024] = 0;  // the frame's start: the sector holds no record

  auto reopened = Reopen();
  CByteArray out;
  // Record reads do not load: before the first load no page holds anything.
  EXPECT_EQ(6, reopened->ReadRecord(keptFirst, out));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(reopened->IsDefinitionCurrent(CString("VEXO_ALARM")));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, said.find("its page from record " + std::to_string(lostFirst) +
                                         " on cannot be read (a damaged sector): its records are dropped (" +
                                         std::to_string(keptFirst - lostFirst) + ")\n"))
      << said;
  EXPECT_EQ(table->GetPageCount() - 1, reopened->GetPageCount());
  EXPECT_EQ(6, reopened->ReadRecord(lostFirst, out));
  ASSERT_EQ(0, reopened->ReadRecord(keptFirst, out));
  EXPECT_EQ(Cat({AlarmRecord(kT0 + keptFirst, 0), Bytes(900, 1)}), out.vec());
  // The dropped page's sectors went back to the pool.
  EXPECT_EQ(CountSectors(table->GetPool()) + 17, CountSectors(reopened->GetPool()));
}

// A power cut while a page's last sector was rewritten for a record of a
// pass: one 512-byte half of the sector holds the new write, the other the
// write before, and the frame's check fails. The page keeps every record
// counted before, and the record of the pass when the half that names it
// (its directory word and the end of the used area) came from the new
// write; the cut is said; the next record goes behind the last one kept,
// and the next write of the page puts the sector back whole.
struct CutHalf {
  const char* name;
  bool newFirstHalf;
  bool keepsPassRecord;
};

void PrintTo(const CutHalf& c, std::ostream* os) { *os << c.name; }

class AlarmTableCutSectorTest : public AlarmTableTest, public ::testing::WithParamInterface<CutHalf> {};

TEST_P(AlarmTableCutSectorTest, TheRecordsBeforeTheCutAreKeptAndTheCutIsSaid) {
  for (int i = 0; i < 20; ++i) Append(AlarmRecord(kT0 + i, i));
  ASSERT_EQ(0, table->Flush());
  const std::uint32_t last = table->GetPage(0)->m_extents.back().last;
  const Bytes before = disk->SectorBytes(last, 1024);
  table->BeginRecordPass();
  ASSERT_EQ(20, Append(AlarmRecord(kT0 + 20, 20)));
  const Bytes after = disk->SectorBytes(last, 1024);
  ASSERT_NE(before, after);
  Bytes cut = GetParam().newFirstHalf ? after : before;
  const Bytes& second = GetParam().newFirstHalf ? before : after;
  std::copy(second.begin() + 512, second.end(), cut.begin() + 512);
  disk->PutSector(last, cut);

  auto reopened = Reopen();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(reopened->IsDefinitionCurrent(CString("VEXO_ALARM")));
  const std::string said = testing::internal::GetCapturedStderr();
  const int kept = GetParam().keepsPassRecord ? 21 : 20;
  EXPECT_EQ("vexo_runtime: the alarm table \"VEXO_ALARM\" on disk 1 (\"SysInfo.Dat\"): a power cut caught its page "
            "from record 0 on in the middle of a write (sectors cut: 1, the first " + std::to_string(last) +
                "): the page keeps its records as the disk holds them (" + std::to_string(kept) +
                "); a record or a change to one written since the last save may be lost\n",
            said);
  for (int i = 0; i < kept; ++i) {
    CByteArray out;
    ASSERT_EQ(0, reopened->ReadRecord(i, out)) << i;
    EXPECT_EQ(AlarmRecord(kT0 + i, i), out.vec()) << i;
  }
  CByteArray out;
  EXPECT_EQ(6, reopened->ReadRecord(kept, out));
  std::int32_t number = -1;
  ASSERT_EQ(0, reopened->AppendRecord(number, ToArray(AlarmRecord(kT0 + 30, 30))));
  EXPECT_EQ(kept, number);
  ASSERT_EQ(0, reopened->ReadRecord(kept, out));
  EXPECT_EQ(AlarmRecord(kT0 + 30, 30), out.vec());
  CByteArray payload(1008);
  EXPECT_EQ(1008, reopenedDisk->ReadSectorRecord(last, payload));
}

INSTANTIATE_TEST_SUITE_P(Halves, AlarmTableCutSectorTest,
                         ::testing::Values(CutHalf{"NewFirstHalf", true, false},
                                           CutHalf{"NewSecondHalf", false, true}),
                         [](const ::testing::TestParamInfo<CutHalf>& info) { return std::string(info.param.name); });

TEST_F(AlarmTableTest, ATableWhoseRootCannotBeReadIsNotLoadable) {
  Append(AlarmRecord(kT0, 0));
  table->Flush();
  disk->image[area.front().first * 1024] = 0;        // first root copy
  disk->image[(area.front().first + 1) * 1024] = 0;  // second root copy
  auto reopened = Reopen();
  std::int32_t number = -1;
  EXPECT_EQ(17, reopened->AppendRecord(number, ToArray(AlarmRecord(kT0, 0))));
  EXPECT_FALSE(reopened->IsDefinitionCurrent(CString("VEXO_ALARM")));
  CByteArray page;
  EXPECT_EQ(17, reopened->GetPageData(0, page));
}

TEST_F(AlarmTableTest, TheSecondRootCopyServesWhenTheFirstIsDamaged) {
  Append(AlarmRecord(kT0, 0));
  table->Flush();
  disk->image[area.front().first * 1024 + 14] ^= 1;
  auto reopened = Reopen();
  EXPECT_TRUE(reopened->IsDefinitionCurrent(CString("VEXO_ALARM")));
  CByteArray out;
  EXPECT_EQ(0, reopened->ReadRecord(0, out));
}

// --- modification ------------------------------------------------------------------

TEST_F(AlarmTableTest, ModifyOverwritesTheStartOfTheRecordAndKeepsItsLength) {
  Append(AlarmRecord(kT0, 1));
  const std::int32_t n = Append(AlarmRecord(kT0 + 1, 2));
  const Bytes changed = AlarmRecord(kT0 + 1, 2, kT0 + 30, 500);
  Bytes head(changed.begin(), changed.begin() + 24);  // up to the end time's milliseconds
  EXPECT_EQ(0, table->ModifyRecord(n, ToArray(head)));
  CByteArray out;
  ASSERT_EQ(0, table->ReadRecord(n, out));
  EXPECT_EQ(changed, out.vec());
  ASSERT_EQ(0, table->ReadRecord(0, out));
  EXPECT_EQ(AlarmRecord(kT0, 1), out.vec());
}

TEST_F(AlarmTableTest, ModifyWithLongerBytesAnswers10AndLeavesTheRecord) {
  Append(AlarmRecord(kT0, 1));
  Append(AlarmRecord(kT0 + 1, 2));
  EXPECT_EQ(10, table->ModifyRecord(0, ToArray(Cat({AlarmRecord(kT0, 1), Bytes(4, 0xEE)}))));
  CByteArray out;
  ASSERT_EQ(0, table->ReadRecord(0, out));
  EXPECT_EQ(AlarmRecord(kT0, 1), out.vec());
  ASSERT_EQ(0, table->ReadRecord(1, out));
  EXPECT_EQ(AlarmRecord(kT0 + 1, 2), out.vec());
  EXPECT_EQ(7, table->ModifyRecord(5, ToArray(AlarmRecord(kT0, 1))));
}

TEST_F(AlarmTableTest, AModifiedRecordOfAnOlderPageReachesTheDisk) {
  for (int i = 0; i < 40; ++i) Append(Cat({AlarmRecord(kT0 + i, 0), Bytes(600, 7)}));
  ASSERT_GE(table->GetPageCount(), 2);
  EXPECT_EQ(0, table->ModifyRecord(1, ToArray(I32s({kT0 + 1, 0, kT0 - 4, 17, kT0 + 60}))));
  table->Flush();
  auto reopened = Reopen();
  ASSERT_TRUE(reopened->IsDefinitionCurrent(CString("VEXO_ALARM")));
  CByteArray out;
  ASSERT_EQ(0, reopened->ReadRecord(1, out));
  EXPECT_EQ(Cat({AlarmRecord(kT0 + 1, 0, kT0 + 60), Bytes(600, 7)}), out.vec());
}

TEST_F(AlarmTableTest, PageDataOfAnotherSizeIsRefused) {
  Append(AlarmRecord(kT0, 1));
  EXPECT_EQ(13, table->SetPageData(0, ToArray(Bytes(100, 0))));
  EXPECT_EQ(8, table->SetPageData(3, ToArray(Bytes(17136, 0))));
  CByteArray out;
  EXPECT_EQ(0, table->ReadRecord(0, out));
  EXPECT_EQ(AlarmRecord(kT0, 1), out.vec());
}

TEST(AlarmTableCreate, AnAreaBelow1024BytesOrAnOversizedPageIsRefused) {
  CMemoryDisk disk(1, 64);
  disk.Initialize();
  SectorExtentList area;
  ASSERT_TRUE(disk.Allocate(20000, area));
  CAlarmTable table(&disk);
  EXPECT_EQ(13, table.Create(CString("VEXO_ALARM"), area, 1023, 0, 16384, 65536));
  EXPECT_EQ(13, table.Create(CString("VEXO_ALARM"), area, 20000, 0, 70000, 65536));
  EXPECT_EQ(0, table.Create(CString("VEXO_ALARM"), area, 20000, 0, 4000, 65536));
}

TEST(AlarmTableCreate, WithoutRoomForAnyPageTheTableStopsTakingRecords) {
  CMemoryDisk disk(1, 64);
  disk.Initialize();
  SectorExtentList area;
  ASSERT_TRUE(disk.Allocate(4000, area));  // 4 sectors: two roots, one header, one spare
  CAlarmTable table(&disk);
  ASSERT_EQ(0, table.Create(CString("VEXO_ALARM"), area, 4000, 0, 16384, 65536));
  std::int32_t number = -1;
  EXPECT_EQ(9, table.AppendRecord(number, ToArray(AlarmRecord(kT0, 0))));
  EXPECT_FALSE(table.IsWritable());
  EXPECT_EQ(4, table.AppendRecord(number, ToArray(AlarmRecord(kT0, 0))));
}

// --- the time query -------------------------------------------------------------------

TEST(AlarmTableFields, NamesMapToTheColumnsOfTheRecordLayout) {
  const std::pair<const char*, int> cases[] = {
      {"VEXO_Time", 0}, {"VEXO_TimeMS", 1}, {"ALARMID", 0}, {"TIMES", 2}, {"timesms", 3}, {"TIMEE", 4},
      {"TIMEMS", 5},    {"timeems", 5},     {"TIMEA", 6},   {"TIMEAMS", 7}, {"ID", 8},   {"TYPE", 9},
      {"VALUE", 10},    {"LIMITVALUE", 11}, {"STANDVALUE", 12}, {"ALMNAME", 13}, {"INFO", 14}, {"nothing", 0}};
  for (const auto& c : cases) EXPECT_EQ(c.second, CAlarmTable::MapFieldToColumn(CString(c.first))) << c.first;
}

TEST_F(AlarmTableTest, QueryDeliversTheRequestedColumnsByType) {
  Append(AlarmRecord(kT0, 250, kT0 + 60, 900, "泵", "过高"));
  const CStringArray fields = Fields({"ALARMID", "TIMEMS", "VEXO_TimeMS", "ID", "VALUE", "ALMNAME", "INFO"});
  CQueryResult result(fields.GetSize());
  ASSERT_EQ(0, table->QueryByTime(fields, COleDateTime(2023, 11, 14, 0, 0, 0), COleDateTime(2023, 11, 15, 0, 0, 0),
                                  result));
  ASSERT_EQ(1, result[0].GetCount());
  EXPECT_EQ(VT_DATE, result[0].GetHead().GetType());
  EXPECT_NEAR(COleDateTime(2023, 11, 14, 22, 13, 20).m_dt, result[0].GetHead().GetDate(), 1e-9);
  EXPECT_EQ(COleVariant(std::int32_t{900}), result[1].GetHead());
  EXPECT_EQ(COleVariant(std::int32_t{250}), result[2].GetHead());
  EXPECT_EQ(COleVariant(std::int32_t{42}), result[3].GetHead());
  EXPECT_EQ(COleVariant(81.5f), result[4].GetHead());
  EXPECT_EQ(COleVariant(CString("泵")), result[5].GetHead());
  EXPECT_EQ(COleVariant(CString("过高")), result[6].GetHead());
}

// Times past 2038-01-19 03:14:07 UTC are stored as the run clock stamps
// them, unsigned 32-bit seconds in the int32 slots, and read back at their
// time: the page's span, the query of the day and the date columns.
TEST_F(AlarmTableTest, ARecordStampedAfter2038IsFoundOnItsDay) {
  constexpr std::int64_t k2040 = 2214216000;  // 2040-03-01 12:00:00 UTC
  const auto stored = static_cast<std::int32_t>(static_cast<std::uint32_t>(k2040));
  const Bytes before = AlarmRecord(2145873600, 10);  // 2037-12-31 12:00:00 UTC
  Append(before);
  Append(AlarmRecord(stored, 250, stored + 60, 900));
  EXPECT_EQ(COleDateTime(2037, 12, 31, 12, 0, 0), table->GetPage(0)->m_firstTime);
  EXPECT_EQ(COleDateTime(2040, 3, 1, 12, 0, 0), table->GetPage(0)->m_lastTime);
  const CStringArray fields = Fields({"VEXO_Time", "TIMES", "TIMEE", "TIMEEMS"});
  CQueryResult result(fields.GetSize());
  ASSERT_EQ(0, table->QueryByTime(fields, COleDateTime(2040, 3, 1, 0, 0, 0), COleDateTime(2040, 3, 1, 23, 59, 59),
                                  result));
  ASSERT_EQ(1, result[0].GetCount());
  EXPECT_EQ(COleDateTime(2040, 3, 1, 12, 0, 0), COleDateTime(result[0].GetHead().GetDate()));
  EXPECT_EQ(COleDateTime(2040, 3, 1, 11, 59, 55), COleDateTime(result[1].GetHead().GetDate()));
  EXPECT_EQ(COleDateTime(2040, 3, 1, 12, 1, 0), COleDateTime(result[2].GetHead().GetDate()));
  EXPECT_EQ(COleVariant(std::int32_t{900}), result[3].GetHead());
  // The record of 2037 keeps its bytes: 2145873600 is 0x7FE76EC0.
  CByteArray page;
  ASSERT_EQ(0, table->GetPageData(0, page));
  EXPECT_EQ(Bytes({0xC0, 0x6E, 0xE7, 0x7F, 10, 0, 0, 0}), Bytes(page.vec().begin(), page.vec().begin() + 8));
  EXPECT_EQ(before, Bytes(page.vec().begin(), page.vec().begin() + static_cast<std::ptrdiff_t>(before.size())));
}

TEST_F(AlarmTableTest, RecordsAtTheStartOrTheEndOfTheRangeAreFound) {
  // Records one second apart over two or more pages.
  for (int i = 0; i < 40; ++i) Append(Cat({AlarmRecord(kT0 + i, 0), Bytes(800, 1)}));
  ASSERT_GE(table->GetPageCount(), 2);
  const COleDateTime lastOfFirstPage = table->GetPage(0)->m_lastTime;
  const COleDateTime firstOfSecondPage = table->GetPage(1)->m_firstTime;
  const CStringArray fields = Fields({"VEXO_Time"});
  CQueryResult atStart(1);
  table->QueryByTime(fields, lastOfFirstPage, lastOfFirstPage, atStart);
  EXPECT_EQ(1, atStart[0].GetCount());
  CQueryResult atEnd(1);
  table->QueryByTime(fields, COleDateTime(2000, 1, 1, 0, 0, 0), firstOfSecondPage, atEnd);
  EXPECT_EQ(table->GetPage(1)->m_nFirstNumber + 1, atEnd[0].GetCount());
}

TEST_F(AlarmTableTest, NewestFirstReversesPagesAndRecordsAndTheLimitStopsTheQuery) {
  for (int i = 0; i < 40; ++i) Append(Cat({AlarmRecord(kT0 + i, i), Bytes(700, 1)}));
  const CStringArray fields = Fields({"VEXO_TimeMS"});
  QuerySettings settings;
  settings.flags = QuerySettings::kModeNewestFirst;
  settings.maxRecords = 25;
  CQueryResult result(1);
  table->QueryByTime(fields, COleDateTime(2000, 1, 1, 0, 0, 0), COleDateTime(2100, 1, 1, 0, 0, 0), result, settings);
  ASSERT_EQ(25, result[0].GetCount());
  EXPECT_EQ(COleVariant(std::int32_t{39}), result[0].GetAt(0));
  EXPECT_EQ(COleVariant(std::int32_t{15}), result[0].GetAt(24));
  EXPECT_EQ(25, settings.matchCount);
}

TEST_F(AlarmTableTest, TheFilterSeesTheMillisecondsAndRefusesRecords) {
  for (int i = 0; i < 5; ++i) Append(AlarmRecord(kT0, i * 100));
  // Only records from kT0 + 150 ms to kT0 + 350 ms.
  const COleDateTime t(static_cast<std::int64_t>(kT0));
  CTimeRangeCursor filter(t, t, 150, 350, CTimeRangeCursor::kWithMilliseconds);
  QuerySettings settings;
  settings.filter = &filter;
  CQueryResult result(1);
  table->QueryByTime(Fields({"VEXO_TimeMS"}), t, t, result, settings);
  ASSERT_EQ(2, result[0].GetCount());
  EXPECT_EQ(COleVariant(std::int32_t{200}), result[0].GetAt(0));
  EXPECT_EQ(COleVariant(std::int32_t{300}), result[0].GetAt(1));
}

TEST_F(AlarmTableTest, RecordsOutsideTheRangeOrOfAnotherTableNameAreNotDelivered) {
  Append(AlarmRecord(kT0, 0));
  Append(AlarmRecord(kT0 + 100, 0));
  CQueryResult result(1);
  const COleDateTime start(static_cast<std::int64_t>(kT0 + 1));
  table->QueryByTime(Fields({"ID"}), start, COleDateTime(2100, 1, 1, 0, 0, 0), result);
  EXPECT_EQ(1, result[0].GetCount());

  CMemoryDisk other(1, 512);
  other.Initialize();
  SectorExtentList a;
  ASSERT_TRUE(other.Allocate(CAlarmTable::kDefaultAreaSize, a));
  CAlarmTable named(&other);
  ASSERT_EQ(0, named.Create(CString("OTHER"), a, CAlarmTable::kDefaultAreaSize, 0, 16384, 65536));
  std::int32_t n = 0;
  named.AppendRecord(n, ToArray(AlarmRecord(kT0, 0)));
  CQueryResult none(1);
  named.QueryByTime(Fields({"ID"}), COleDateTime(2000, 1, 1, 0, 0, 0), COleDateTime(2100, 1, 1, 0, 0, 0), none);
  EXPECT_EQ(0, none[0].GetCount());
}

TEST_F(AlarmTableTest, LastRecordTimeIsTheNewestPagesLastTime) {
  COleDateTime out(2001, 1, 1, 0, 0, 0);
  EXPECT_EQ(0, table->GetLastRecordTime(out));
  EXPECT_EQ(COleDateTime(2001, 1, 1, 0, 0, 0), out);
  Append(AlarmRecord(kT0, 0));
  Append(AlarmRecord(kT0 + 9, 0));
  table->GetLastRecordTime(out);
  EXPECT_NEAR(COleDateTime(2023, 11, 14, 22, 13, 29).m_dt, out.m_dt, 1e-9);
}

}  // namespace
