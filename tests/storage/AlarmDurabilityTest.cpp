// Durability of alarm records: a process killed at any point after an alarm
// record was appended or changed (its end, its acknowledgement) loses none
// of them, although no storage flush ran; the table reopened as the next
// run start opens it holds every record as it was last written, and the
// table's header in the file already counts every record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "os/OleDateTime.h"
#include "storage/AlarmTable.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/RunDatabaseTestSupport.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageStartup.h"
#include "AlarmTableFileReader.h"
#include "support/KilledChild.h"

namespace {

constexpr std::int32_t kT0 = 1700000000;
const CString kTable(CAlarmTable::kTableName);

// Alarm record i as the alarm code writes it when the alarm starts: time of
// writing, start time, end and acknowledgement 0, id, kind, three values,
// object name and alarm text.
CByteArray StartRecord(std::int32_t i) {
  return rundbtest::Bytes()
      .I32(kT0 + i).I32(i % 1000)
      .I32(kT0 + i).I32(i % 1000)
      .I32(0).I32(0)
      .I32(0).I32(0)
      .I32(i % 7).I32(1 << (i % 4))
      .F32(static_cast<float>(i)).F32(10.0f).F32(0.0f)
      .Str("Temp" + std::to_string(i % 5)).Str("alarm " + std::to_string(i))
      .Array();
}

// Every third record has ended, every fifth been acknowledged (the alarm
// code changes the two times in place).
bool Ends(std::int32_t i) { return i % 3 == 2; }
bool IsAcknowledged(std::int32_t i) { return i % 5 == 4; }

void PutInt32(CByteArray& record, int offset, std::int32_t value) {
  std::memcpy(record.GetData() + offset, &value, 4);
}

CByteArray EndedRecord(std::int32_t i) {
  CByteArray record = StartRecord(i);
  PutInt32(record, 16, kT0 + i + 30);
  PutInt32(record, 20, 125);
  return record;
}

// Record i of n after the ends that come while alarms start (an alarm ends
// two alarms later), before the last changes of FinalRecord.
CByteArray RecordWhileStarting(std::int32_t i, std::int32_t n) {
  return Ends(i) && i + 2 < n ? EndedRecord(i) : StartRecord(i);
}

CByteArray FinalRecord(std::int32_t i) {
  CByteArray record = Ends(i) ? EndedRecord(i) : StartRecord(i);
  if (IsAcknowledged(i)) {
    PutInt32(record, 24, kT0 + i + 60);
    PutInt32(record, 28, 250);
  }
  return record;
}

class KilledAlarmWriter : public rundbtest::ProgramDirectoryTest {
protected:
  static int CreateTable(CStorageDiskSet& set) {
    return set.CreateAlarmTable(kTable, CAlarmTable::kDefaultAreaSize, 0, CAlarmTable::kDefaultPageSize,
                                CAlarmTable::kDefaultSecondParameter, 0);
  }

  // The child's whole life: the container as the shell starts it, the alarm
  // table as a run start makes it, N alarms started, then their ends and
  // acknowledgements as they come (the last record's too; without
  // `lastChanges` the child stops after the last start), no flush (with
  // `inPass` all in a record pass that never ends); then the count to the
  // parent and a wait for the kill (bounded: 30 s).
  [[noreturn]] static void RunChild(int n, int reportFd, bool lastChanges = true, bool inPass = false) {
    CStorageDiskSet set;
    if (!StartStorageContainer(set)) ::_exit(3);
    if (CreateTable(set) != 0) ::_exit(4);
    set.CommitAll();
    if (inPass) set.BeginRecordPass();
    for (int i = 0; i < n; ++i) {
      std::int32_t number = -1;
      if (set.WriteRecord(kTable, number, StartRecord(i), 0) != 0 || number != i) ::_exit(5);
      // An alarm ends a little later, while newer ones have started.
      const int ending = i - 2;
      if (ending >= 0 && Ends(ending) && set.ModifyAlarmRecord(kTable, ending, EndedRecord(ending), 0) != 0) {
        ::_exit(6);
      }
    }
    for (int i = 0; i < n && lastChanges; ++i) {
      const bool late = Ends(i) && i >= n - 2;
      if ((IsAcknowledged(i) || late) && set.ModifyAlarmRecord(kTable, i, FinalRecord(i), 0) != 0) ::_exit(7);
    }
    ReportAndAwaitKill(reportFd, n);
  }

  // The child killed after its last change; the next run start finds every
  // record as it was last written.
  void ExpectEveryRecordAndChangeAfterReopening(int n, bool inPass) {
    const KilledChild killed = RunAndKill([n, inPass](int reportFd) { RunChild(n, reportFd, true, inPass); });
    ASSERT_TRUE(killed.reaped);
    ASSERT_TRUE(killed.reported) << "the child stopped early, status " << killed.status;
    ASSERT_EQ(n, killed.count);
    ASSERT_TRUE(WIFSIGNALED(killed.status));

    // The next run start finds the table as it is and keeps it.
    CStorageDiskSet set;
    ASSERT_TRUE(StartStorageContainer(set));
    ASSERT_EQ(3, CreateTable(set));
    for (int i = 0; i < n; ++i) {
      CByteArray record;
      ASSERT_EQ(0, set.ReadAlarmRecord(kTable, i, record, 0)) << i;
      ASSERT_EQ(FinalRecord(i).vec(), record.vec()) << i;
    }
    CByteArray beyond;
    EXPECT_NE(0, set.ReadAlarmRecord(kTable, n, beyond, 0));

    // The time query finds them all, and the next record follows the last.
    CQueryResult result(1);
    QuerySettings settings;
    CStringArray fields;
    fields.Add(CString("ID"));
    ASSERT_EQ(0, set.QueryByTime(kTable, fields, COleDateTime(1971, 1, 1, 0, 0, 0), COleDateTime(3000, 1, 1, 0, 0, 0),
                                 result, settings, 0));
    EXPECT_EQ(n, result[0].GetCount());
    std::int32_t number = -1;
    ASSERT_EQ(0, set.WriteRecord(kTable, number, StartRecord(n), 0));
    EXPECT_EQ(n, number);
  }
};

class KilledAlarmWriterTest : public KilledAlarmWriter, public ::testing::WithParamInterface<int> {};

TEST_P(KilledAlarmWriterTest, FindsEveryRecordAndChangeAfterReopening) {
  ExpectEveryRecordAndChangeAfterReopening(GetParam(), false);
}

// In a record pass the header that counts the records waits for the pass's
// end, which the killed child never reaches: the records are found all the
// same, those of the pages it began too.
TEST_P(KilledAlarmWriterTest, FindsEveryRecordAndChangeOfAPassThatNeverEndedAfterReopening) {
  ExpectEveryRecordAndChangeAfterReopening(GetParam(), true);
}

TEST_P(KilledAlarmWriterTest, TheHeaderInTheFileCountsEveryRecord) {
  const int n = GetParam();
  // The child is killed right after its last alarm start: a change of a
  // record in an older page would have saved the header on its own.
  const KilledChild killed = RunAndKill([n](int reportFd) { RunChild(n, reportFd, false); });
  ASSERT_TRUE(killed.reaped);
  ASSERT_TRUE(killed.reported) << "the child stopped early, status " << killed.status;
  ASSERT_TRUE(WIFSIGNALED(killed.status));

  // The file as the child left it, read by its layout alone: the page
  // records run from 0 to n - 1 without a gap, and each page's directory
  // holds the records its page record counts.
  const alarm_file_reader::Bytes file = ReadNative("prog/VexoE.Dat");
  const alarm_file_reader::Table table = alarm_file_reader::Reader(file).ReadAlarmTable();
  ASSERT_TRUE(table.found);
  ASSERT_FALSE(table.pages.empty());
  std::int32_t next = 0;
  for (const alarm_file_reader::Page& page : table.pages) {
    ASSERT_EQ(next, page.first);
    ASSERT_GE(page.last, page.first) << "a page that counts no record";
    for (std::int32_t i = page.first; i <= page.last; ++i) {
      ASSERT_EQ(RecordWhileStarting(i, n).vec(), alarm_file_reader::Reader::RecordOf(page, i - page.first)) << i;
    }
    next = page.last + 1;
  }
  EXPECT_EQ(n, next);
}

// One alarm; a part of the first page; a second page begun (a page of
// 17 sectors holds about 220 such records).
INSTANTIATE_TEST_SUITE_P(Counts, KilledAlarmWriterTest, ::testing::Values(1, 60, 400));

}  // namespace
