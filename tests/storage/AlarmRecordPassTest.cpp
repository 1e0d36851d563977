// Alarm records stored in a record pass of the container: every record
// reaches the disk when it is written and changed in place without its page
// being read again, the disk is committed to the device at the pass's end
// (the header that counts every record, then its root copies), and the
// header in the disk's bytes then counts every record; a pass that begins
// new pages commits each new page's header before the root copies name it,
// and a pass long enough to go round the ring keeps the table whole and
// gives the superseded header sectors back to its pool.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "AlarmTableFileReader.h"
#include "storage/AlarmPage.h"
#include "storage/AlarmTable.h"
#include "storage/ContainerTestSupport.h"
#include "storage/StorageDiskSet.h"

namespace {

using container_test::Bytes;
using container_test::Cat;
using container_test::I32s;
using container_test::MemoryContainer;
using container_test::Text;
using container_test::ToArray;

constexpr std::int32_t kT0 = 1700000000;
const CString kTable(CAlarmTable::kTableName);

Bytes Str(const std::string& s) { return Cat({I32s({static_cast<std::uint32_t>(s.size())}), Text(s)}); }

// Alarm record i in its stored layout (about 80 bytes: some 215 to a page).
Bytes Record(std::int32_t i, std::int32_t endTime = 0) {
  const auto t = static_cast<std::uint32_t>(kT0 + i);
  return Cat({I32s({t, 7, t, 7, static_cast<std::uint32_t>(endTime), 0, 0, 0, static_cast<std::uint32_t>(i), 4}),
              I32s({0x42A00000, 0x42480000, 0}), Str("Tank" + std::to_string(i)), Str("level high")});
}

// The table as a run start makes it (or keeps it: 3), its directory on the
// disk.
int CreateTable(CStorageDiskSet& set) {
  const int result = set.CreateAlarmTable(kTable, CAlarmTable::kDefaultAreaSize, 0, CAlarmTable::kDefaultPageSize,
                                          CAlarmTable::kDefaultSecondParameter, 0);
  set.CommitAll();
  return result;
}

class AlarmRecordPassTest : public ::testing::Test {
protected:
  void SetUp() override {
    c = MemoryContainer::Fresh(2048, 256);
    ASSERT_EQ(0, CreateTable(*c.set));
  }

  static void Append(MemoryContainer& m, std::int32_t i) {
    std::int32_t number = -1;
    ASSERT_EQ(0, m.set->WriteRecord(kTable, number, ToArray(Record(i)), 0));
    ASSERT_EQ(i, number);
  }
  static void AppendAll(MemoryContainer& m, std::int32_t from, std::int32_t to) {
    for (std::int32_t i = from; i < to; ++i) ASSERT_NO_FATAL_FAILURE(Append(m, i));
  }
  static CAlarmTable& Table(MemoryContainer& m) { return *static_cast<CAlarmTable*>(m.disk0->FindItem(kTable)); }

  // The reads of the table's page sectors.
  static int PageSectorReads(MemoryContainer& m) {
    int n = 0;
    CAlarmTable& table = Table(m);
    for (int p = 0; p < table.GetPageCount(); ++p) {
      for (const SectorExtent& e : table.GetPage(p)->m_extents) {
        for (std::uint32_t s = e.first; s <= e.last; ++s) n += m.disk0->sectorReads[s];
      }
    }
    return n;
  }

  // The table as a reader that follows its header finds it in disk 0's
  // bytes: the numbers of its pages' records, each checked against its bytes.
  static void ExpectHeaderCounts(const MemoryContainer& m, std::int32_t first, std::int32_t last,
                                 const std::function<Bytes(std::int32_t)>& expected) {
    const alarm_file_reader::Table table = alarm_file_reader::Reader(m.disk0->image).ReadAlarmTable();
    ASSERT_TRUE(table.found);
    ASSERT_FALSE(table.pages.empty());
    EXPECT_EQ(first, table.pages.front().first);
    std::int32_t next = first;
    for (const alarm_file_reader::Page& page : table.pages) {
      ASSERT_EQ(next, page.first);
      for (std::int32_t i = page.first; i <= page.last; ++i) {
        ASSERT_EQ(expected(i), alarm_file_reader::Reader::RecordOf(page, i - page.first)) << i;
      }
      next = page.last + 1;
    }
    EXPECT_EQ(last, next - 1);
  }

  MemoryContainer c;
};

TEST_F(AlarmRecordPassTest, RecordsOfAPassReadNoPageAgainAndAreCommittedOnceAtItsEnd) {
  ASSERT_NO_FATAL_FAILURE(AppendAll(c, 0, 500));  // three pages
  // The next run start finds the table and loads it: each page is read once.
  MemoryContainer next = c.Reopen();
  ASSERT_EQ(3, CreateTable(*next.set));
  ASSERT_EQ(3, Table(next).GetPageCount());
  next.disk0->ClearReadAndFlushCounts();

  next.set->BeginRecordPass();
  // Alarms of the oldest, the middle and the newest page end, as the alarm
  // code ends them (read the start's record, patch its end time), and new
  // ones start.
  for (std::int32_t n : {3, 250, 499}) {
    CByteArray stored;
    ASSERT_EQ(0, next.set->ReadAlarmRecord(kTable, n, stored, 0));
    ASSERT_EQ(Record(n), stored.vec());
    const std::int32_t end = kT0 + n + 60;
    std::memcpy(stored.GetData() + 16, &end, 4);
    ASSERT_EQ(0, next.set->ModifyAlarmRecord(kTable, n, stored, 0));
  }
  ASSERT_NO_FATAL_FAILURE(AppendAll(next, 500, 560));
  EXPECT_EQ(0, PageSectorReads(next));
  EXPECT_EQ(0, next.disk0->flushes) << "no commit to the device within the pass";
  // Every record is on the disk already: a process killed now loses none.
  const Bytes killedHere = next.disk0->image;

  next.set->EndRecordPass();
  EXPECT_EQ(2, next.disk0->flushes) << "the header, then the root copies that name it";
  EXPECT_EQ(0, PageSectorReads(next));
  auto final = [](std::int32_t i) { return i == 3 || i == 250 || i == 499 ? Record(i, kT0 + i + 60) : Record(i); };
  ExpectHeaderCounts(next, 0, 559, final);

  MemoryContainer killed = MemoryContainer::Open(std::make_unique<container_test::CMemoryDisk>(0, 2048, killedHere),
                                                 std::make_unique<container_test::CMemoryDisk>(1, 256, next.disk1->image));
  ASSERT_EQ(3, CreateTable(*killed.set));
  for (std::int32_t n : {3, 250, 499, 500, 559}) {
    CByteArray stored;
    ASSERT_EQ(0, killed.set->ReadAlarmRecord(kTable, n, stored, 0)) << n;
    EXPECT_EQ(final(n), stored.vec()) << n;
  }
}

TEST_F(AlarmRecordPassTest, APassThatBeginsNewPagesCommitsEachNewHeaderAndGivesTheOldHeadersBack) {
  ASSERT_NO_FATAL_FAILURE(AppendAll(c, 0, 10));
  c.disk0->ClearReadAndFlushCounts();
  c.set->BeginRecordPass();
  ASSERT_NO_FATAL_FAILURE(AppendAll(c, 10, 450));  // two more pages
  ASSERT_EQ(3, Table(c).GetPageCount());
  // Each new page's header reaches the device before the root copies name
  // it; they go with the pass's next commit.
  EXPECT_EQ(2, c.disk0->flushes);
  // A reader that follows the header written for the newest page finds
  // every page, the ones begun in the pass too.
  const alarm_file_reader::Table inPass = alarm_file_reader::Reader(c.disk0->image).ReadAlarmTable();
  ASSERT_TRUE(inPass.found);
  EXPECT_EQ(3u, inPass.pages.size());
  c.set->EndRecordPass();
  EXPECT_EQ(4, c.disk0->flushes);
  ExpectHeaderCounts(c, 0, 449, [](std::int32_t i) { return Record(i); });

  // The same records written one by one leave the pool as large.
  MemoryContainer plain = MemoryContainer::Fresh(2048, 256);
  ASSERT_EQ(0, CreateTable(*plain.set));
  ASSERT_NO_FATAL_FAILURE(AppendAll(plain, 0, 450));
  EXPECT_EQ(CountSectors(Table(plain).GetPool()), CountSectors(Table(c).GetPool()));
  EXPECT_EQ(Table(plain).GetPageCount(), Table(c).GetPageCount());
}

TEST_F(AlarmRecordPassTest, APassRoundTheRingKeepsSevenPagesAndEveryRecordTheyHold) {
  c.set->BeginRecordPass();
  ASSERT_NO_FATAL_FAILURE(AppendAll(c, 0, 3000));
  // Each page the pass begins or takes over commits its header.
  EXPECT_GT(c.disk0->flushes, 0);
  c.set->EndRecordPass();
  CAlarmTable& table = Table(c);
  ASSERT_EQ(7, table.GetPageCount());
  const std::int32_t first = table.GetPage(0)->m_nFirstNumber;
  ExpectHeaderCounts(c, first, 2999, [](std::int32_t i) { return Record(i); });
  // Records outside the pass follow as before, their header at once (the
  // header, then its root copies).
  const int flushes = c.disk0->flushes;
  ASSERT_NO_FATAL_FAILURE(Append(c, 3000));
  EXPECT_EQ(flushes + 2, c.disk0->flushes);
  ExpectHeaderCounts(c, first, 3000, [](std::int32_t i) { return Record(i); });
}

}  // namespace
