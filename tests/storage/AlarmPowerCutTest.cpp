// Alarm records through power cuts. A run of the alarm table records every
// write and sync of its disk; the moment before each sync, and the end, is
// then cut: every state of a chosen set that a power cut allows there (the
// disk as at its last sync with any part of the later writes, in 512- and
// 4096-byte pieces, in any order) is opened as the next run start opens
// it. The table must be kept, every record synced before the cut must read
// back as synced or as written since, and a page that the cut caught in the
// middle of a sector's write must be said on standard error.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/AlarmPage.h"
#include "storage/AlarmTable.h"
#include "storage/ContainerTestSupport.h"
#include "storage/StorageDiskSet.h"
#include "support/PowerCutFiles.h"

namespace {

using container_test::Bytes;
using container_test::Cat;
using container_test::CMemoryDisk;
using container_test::I32s;
using container_test::MemoryContainer;
using container_test::Text;
using container_test::ToArray;
using power_cut_files::PowerCutDisk;

constexpr std::uint32_t kSectors1 = 16;
constexpr std::int32_t kT0 = 1700000000;
const CString kTable(CAlarmTable::kTableName);

Bytes Str(const std::string& s) { return Cat({I32s({static_cast<std::uint32_t>(s.size())}), Text(s)}); }

// Alarm record i in its stored layout (about 80 bytes), ended at `endTime`
// when that is not 0.
Bytes Record(std::int32_t i, std::int32_t endTime = 0) {
  const auto t = static_cast<std::uint32_t>(kT0 + i);
  return Cat({I32s({t, 7, t, 7, static_cast<std::uint32_t>(endTime), endTime != 0 ? 125u : 0u, 0, 0,
                    static_cast<std::uint32_t>(i), 4}),
              I32s({0x42A00000, 0x42480000, 0}), Str("Tank" + std::to_string(i)), Str("level high")});
}

// Whether a sector's 1024 bytes hold the frame of a full 1008-byte payload
// (FA FA, two reserved bytes, the length twice, the check byte twice, the
// payload, FB FB) whose check byte is not the XOR of the payload: a sector
// rewritten in place, of which a power cut kept one half of each write.
bool IsCutSector(const Bytes& disk, std::uint32_t sector) {
  const std::uint8_t* s = disk.data() + static_cast<size_t>(sector) * 1024;
  std::uint32_t length = 0;
  std::uint32_t again = 0;
  std::memcpy(&length, s + 4, 4);
  std::memcpy(&again, s + 8, 4);
  if (s[0] != 0xFA || s[1] != 0xFA || length != 1008 || again != 1008 || s[12] != s[13]) return false;
  if (s[1022] != 0xFB || s[1023] != 0xFB) return false;
  std::uint8_t x = 0;
  for (int i = 14; i < 14 + 1008; ++i) x = static_cast<std::uint8_t>(x ^ s[i]);
  return x != s[12];
}

// One version of a record, and the syncs made before the call that wrote
// it began and after it returned.
struct Version {
  std::int32_t number;
  Bytes bytes;
  int syncsBefore;
  int syncsAfter;
};

// A run of the table on a disk that records its writes and syncs.
class RecordedRun {
public:
  RecordedRun(std::uint32_t sectors, std::int32_t areaSize, std::int32_t pageSize) {
    auto d0 = std::make_unique<PowerCutDisk>(0, sectors);
    auto d1 = std::make_unique<CMemoryDisk>(1, kSectors1);
    disk = d0.get();
    disk1 = d1.get();
    d0->Initialize();
    d1->Initialize();
    set.AddDisk(std::move(d0), false);
    set.AddDisk(std::move(d1), true);
    created = set.CreateAlarmTable(kTable, areaSize, 0, pageSize, CAlarmTable::kDefaultSecondParameter, 0);
    set.CommitAll();
    // The table and its directory are on the device before the first cut.
    disk->Flush();
    disk->File().RecordCutsBeforeSync(&cuts);
  }

  void Append(std::int32_t i) {
    const int before = disk->File().Syncs();
    std::int32_t number = -1;
    ASSERT_EQ(0, set.WriteRecord(kTable, number, ToArray(Record(i)), 0));
    ASSERT_EQ(i, number);
    versions.push_back(Version{i, Record(i), before, disk->File().Syncs()});
    NoteFirstKept(before);
  }
  // The alarm of record i ends, as the alarm code ends it.
  void End(std::int32_t i) {
    const int before = disk->File().Syncs();
    const Bytes ended = Record(i, kT0 + i + 30);
    ASSERT_EQ(0, set.ModifyAlarmRecord(kTable, i, ToArray(ended), 0));
    versions.push_back(Version{i, ended, before, disk->File().Syncs()});
  }
  void BeginPass() { set.BeginRecordPass(); }
  void EndPass() { set.EndRecordPass(); }

  CAlarmTable& Table() { return *static_cast<CAlarmTable*>(disk->FindItem(kTable)); }

  // The records below the ring's first page are given up when a call
  // takes over the oldest page: a cut after that call began need not keep
  // them.
  void NoteFirstKept(int syncsBefore) {
    const std::int32_t first = Table().GetPageCount() > 0 ? Table().GetPage(0)->m_nFirstNumber : 0;
    if (firstKept.empty() || firstKept.back().second != first) firstKept.emplace_back(syncsBefore, first);
  }
  std::int32_t FirstRequired(int cutSyncs) const {
    std::int32_t first = 0;
    for (const auto& f : firstKept) {
      if (f.first <= cutSyncs) first = std::max(first, f.second);
    }
    return first;
  }

  CStorageDiskSet set;
  PowerCutDisk* disk = nullptr;
  CMemoryDisk* disk1 = nullptr;
  int created = -1;
  std::vector<power_cut_files::Cut> cuts;
  std::vector<Version> versions;
  std::vector<std::pair<int, std::int32_t>> firstKept;
};

struct Shape {
  const char* name;
  std::uint32_t diskSectors;  // of disk 0, room for the table's area
  std::int32_t areaSize;
  std::int32_t pageSize;
  std::function<void(RecordedRun&)> run;
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

void Appends(RecordedRun& r, std::int32_t from, std::int32_t to) {
  for (std::int32_t i = from; i < to; ++i) ASSERT_NO_FATAL_FAILURE(r.Append(i));
}

// The alarm code's passes: one page of the system's table, records
// appended and ended in passes and one by one.
void PassesOverAPage(RecordedRun& r) {
  r.BeginPass();
  Appends(r, 0, 25);
  r.EndPass();
  r.BeginPass();
  Appends(r, 25, 50);
  r.End(3);
  r.End(27);
  r.EndPass();
  ASSERT_NO_FATAL_FAILURE(r.Append(50));
  r.End(10);
  r.BeginPass();
  r.End(30);
  r.End(49);
  r.EndPass();
}

// A small ring (4 pages of 4 sectors, some 48 records each): a pass that
// begins new pages and takes over the oldest ones, alarms ending on the way.
void PassRoundASmallRing(RecordedRun& r) {
  Appends(r, 0, 3);
  r.BeginPass();
  for (std::int32_t i = 3; i < 260; ++i) {
    ASSERT_NO_FATAL_FAILURE(r.Append(i));
    if (i % 3 == 0) {
      ASSERT_NO_FATAL_FAILURE(r.End(i - 2));
    }
  }
  r.EndPass();
  ASSERT_NO_FATAL_FAILURE(r.Append(260));
}

class AlarmPowerCutTest : public ::testing::TestWithParam<Shape> {
protected:
  // A record that reached the device before the cut, and the versions it
  // may read as: the last one synced, or one written after it. A record
  // of a page taken over since may be gone, but never reads as anything
  // else.
  struct Expected {
    std::int32_t number;
    bool mayBeGone;
    std::vector<const Bytes*> allowed;
  };

  static std::vector<Expected> ExpectedAt(const RecordedRun& r, int cutSyncs) {
    std::vector<Expected> expected;
    const std::int32_t firstRequired = r.FirstRequired(cutSyncs);
    std::vector<long> lastSynced;
    for (size_t v = 0; v < r.versions.size(); ++v) {
      if (r.versions[v].syncsAfter >= cutSyncs) continue;
      const auto at = static_cast<size_t>(r.versions[v].number);
      if (lastSynced.size() <= at) lastSynced.resize(at + 1, -1);
      lastSynced[at] = static_cast<long>(v);
    }
    for (size_t at = 0; at < lastSynced.size(); ++at) {
      if (lastSynced[at] < 0) continue;
      const auto number = static_cast<std::int32_t>(at);
      Expected e{number, number < firstRequired, {}};
      for (size_t w = static_cast<size_t>(lastSynced[at]); w < r.versions.size(); ++w) {
        if (r.versions[w].number == e.number && r.versions[w].syncsBefore <= cutSyncs) {
          e.allowed.push_back(&r.versions[w].bytes);
        }
      }
      expected.push_back(std::move(e));
    }
    return expected;
  }

  // The next run start on one state of a cut.
  void ExpectStateKeepsSyncedRecords(const RecordedRun& r, Bytes state, const std::vector<Expected>& expected) {
    MemoryContainer next = MemoryContainer::Open(std::make_unique<CMemoryDisk>(0, GetParam().diskSectors, std::move(state)),
                                                 std::make_unique<CMemoryDisk>(1, kSectors1, r.disk1->image));
    testing::internal::CaptureStderr();
    const int created = next.set->CreateAlarmTable(kTable, GetParam().areaSize, 0, GetParam().pageSize,
                                                   CAlarmTable::kDefaultSecondParameter, 0);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(3, created) << "the table was made anew";

    for (const Expected& e : expected) {
      CByteArray stored;
      const int read = next.set->ReadAlarmRecord(kTable, e.number, stored, 0);
      if (e.mayBeGone && read != 0) continue;
      ASSERT_EQ(0, read) << "record " << e.number << " lost";
      bool allowed = false;
      for (const Bytes* bytes : e.allowed) allowed = allowed || *bytes == stored.vec();
      EXPECT_TRUE(allowed) << "record " << e.number << " reads as no version written";
    }

    EXPECT_EQ(std::string::npos, said.find("cannot be read")) << said;
    const CAlarmTable& table = *static_cast<CAlarmTable*>(next.disk0->FindItem(kTable));
    bool cut = false;
    for (int p = 0; p < table.GetPageCount(); ++p) {
      for (const SectorExtent& e : table.GetPage(p)->m_extents) {
        for (std::uint32_t s = e.first; s <= e.last; ++s) cut = cut || IsCutSector(next.disk0->image, s);
      }
    }
    EXPECT_EQ(cut, said.find("in the middle of a write (sectors cut: ") != std::string::npos) << said;
    if (cut) ++cutStates;
  }

  int cutStates = 0;
};

TEST_P(AlarmPowerCutTest, EveryStateKeepsTheTableAndEverySyncedRecord) {
  RecordedRun r(GetParam().diskSectors, GetParam().areaSize, GetParam().pageSize);
  ASSERT_EQ(0, r.created);
  ASSERT_NO_FATAL_FAILURE(GetParam().run(r));
  r.cuts.push_back(r.disk->File().CutNow());
  r.disk->File().RecordCutsBeforeSync(nullptr);

  int states = 0;
  for (size_t c = 0; c < r.cuts.size(); ++c) {
    const std::vector<Expected> expected = ExpectedAt(r, r.cuts[c].syncs);
    power_cut_files::ForEachCutState(r.cuts[c], static_cast<std::uint32_t>(c) + 1, 4, 12, [&](power_cut_files::Bytes state) {
      if (HasFatalFailure()) return;
      ASSERT_NO_FATAL_FAILURE(ExpectStateKeepsSyncedRecords(r, std::move(state), expected))
          << "cut " << c << " of " << r.cuts.size() << ", state " << states;
      ++states;
    });
    ASSERT_FALSE(HasFatalFailure());
  }
  // The pieces of a sector written in place came apart in some states.
  EXPECT_GT(cutStates, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AlarmPowerCutTest,
    ::testing::Values(Shape{"PassesOverAPage", 144, CAlarmTable::kDefaultAreaSize, CAlarmTable::kDefaultPageSize,
                            PassesOverAPage},
                      Shape{"PassRoundASmallRing", 32, 20000, 4000, PassRoundASmallRing}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
