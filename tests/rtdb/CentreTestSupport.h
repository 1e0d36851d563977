// Helpers of the load, user, save-record and alarm-record tests: project
// entry bytes written field by field as the project's byte-stream form lays
// them out, and a container of two memory disks with a real alarm table
// behind the data centre's storage adapter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ByteBuilder.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/Sync.h"
#include "rtdb/CentreStorage.h"
#include "storage/AlarmTable.h"
#include "storage/ContainerTestSupport.h"
#include "storage/StorageDiskSet.h"

namespace centre_test {

using Bytes = std::vector<std::uint8_t>;

using EntryBytes = CTestBytes;

// The fields of one object record of "VEXO_DATACENTRE" that the tests vary.
struct ObjectRecordSpec {
  std::int32_t databaseId = 100;
  std::string name;
  std::string secondText;
  std::string firstText;
  std::int32_t type = 1;
  std::int32_t savePeriod = 0;
  std::int32_t saveMode = 0;
  std::string initialText = "0";
  float bound1 = -1000.0f;
  float bound2 = 1000.0f;
  std::int32_t extraWord = 0;
  std::int32_t dataId = 0;
  std::vector<std::int32_t> members;
  std::int32_t alarmInfoId = -1;
};

// The 31 fields in their order; the unused ones carry values that show up
// if a reader takes the wrong field.
inline void AppendObjectRecord(EntryBytes& e, const ObjectRecordSpec& r) {
  e.I32(r.databaseId).Str(r.name).Str(r.secondText).Str(r.firstText).I32(r.type);
  e.I32(6006);                                  // 6
  e.I32(r.savePeriod);                          // 7
  e.I32(8008).I32(9009);                        // 8, 9
  e.I32(r.saveMode);                            // 10
  e.I32(1111).I32(1212).I32(1313);              // 11..13
  e.Str("unused14");                            // 14
  for (int f = 15; f <= 21; ++f) e.I32(f * 101);  // 15..21
  e.Str(r.initialText);                         // 22
  e.F32(r.bound1).F32(r.bound2);                // 23, 24
  e.I32(r.extraWord).I32(r.dataId);             // 25, 26
  e.I32(2727).I32(2828);                        // 27, 28
  e.I32(static_cast<std::int32_t>(r.members.size()));
  for (std::int32_t m : r.members) e.I32(m);    // 29, 30
  e.I32(r.alarmInfoId);                         // 31
}

// An empty instance node (no children) and an empty type node.
inline void AppendEmptyInstanceTree(EntryBytes& e) { e.Str("root").Str("").I32(0).I32(0).I32(0).I32(0); }
inline void AppendEmptyTypeNode(EntryBytes& e) {
  e.I32(1).I32(2).I32(3).I32(4).I32(5);  // ids and attributes
  e.I32(0).I32(0).I32(0).I32(0);         // properties, methods, auxiliaries, children
  e.I32(0).I32(0);                       // category ids and names
}

// "VEXO_DATACENTRE": the header, the records, and the tail with A strings,
// the object model, E triples and the closing word.
inline CByteArray DataCentreEntry(std::int32_t highestId, const std::vector<ObjectRecordSpec>& records,
                                  std::int32_t tableCount = 0) {
  EntryBytes e;
  e.I32(static_cast<std::int32_t>(records.size())).I32(highestId).I32(tableCount);
  for (const ObjectRecordSpec& r : records) AppendObjectRecord(e, r);
  for (size_t i = 0; i < records.size(); ++i) e.Str("s");
  AppendEmptyInstanceTree(e);
  AppendEmptyTypeNode(e);
  e.I32(1).Str("triple").I32(1).I32(2);
  e.I32(77);
  return e.Array();
}

// One alarm-settings body.
struct AlarmBodySpec {
  std::int32_t alarmWord = 0;
  std::string alarmText;
  std::int32_t threshold = 0;
  std::int32_t recordFlag = 0;
  std::int32_t kindBits = 0;
  float lowLow = 0, low = 0, high = 0, highHigh = 0, base = 0, highDeviation = 0, lowDeviation = 0;
};

inline void AppendAlarmBody(EntryBytes& e, const AlarmBodySpec& b) {
  e.I32(b.alarmWord).Str(b.alarmText).I32(b.threshold).I32(b.recordFlag).I32(b.kindBits);
  e.F32(b.lowLow).F32(b.low).F32(b.high).F32(b.highHigh).F32(b.base).F32(b.highDeviation).F32(b.lowDeviation);
}

// The data centre's storage over the container, with writes that can be
// made to fail as a full or failing disk fails them. It can also watch a
// lock: every call looks from another thread whether the lock is free, as
// a storage query holding the container's lock would find it when it asks
// the data centre.
class FaultyStorage : public ICentreStorage {
public:
  explicit FaultyStorage(ICentreStorage& inner) : m_inner(inner) {}
  int ReadEntry(const CString& n, CByteArray& o, int d) override {
    LookAtWatchedLock();
    return m_inner.ReadEntry(n, o, d);
  }
  int WriteEntry(const CString& n, const CByteArray& b, int d) override {
    LookAtWatchedLock();
    ++entryWrites;
    return failEntryWrites ? 7 : m_inner.WriteEntry(n, b, d);
  }
  int FlushDisk(int d) override {
    LookAtWatchedLock();
    return m_inner.FlushDisk(d);
  }
  int WriteRecord(const CString& t, std::int32_t& n, const CByteArray& r, int d) override {
    LookAtWatchedLock();
    ++recordWrites;
    return failRecordWrites ? 7 : m_inner.WriteRecord(t, n, r, d);
  }
  int ReadAlarmRecord(const CString& t, std::int32_t n, CByteArray& r, int d) override {
    LookAtWatchedLock();
    return m_inner.ReadAlarmRecord(t, n, r, d);
  }
  int ModifyAlarmRecord(const CString& t, std::int32_t n, const CByteArray& r, int d) override {
    LookAtWatchedLock();
    return m_inner.ModifyAlarmRecord(t, n, r, d);
  }
  void BeginRecordPass() override { m_inner.BeginRecordPass(); }
  void EndRecordPass() override { m_inner.EndRecordPass(); }

  bool failEntryWrites = false;
  bool failRecordWrites = false;
  int entryWrites = 0;
  int recordWrites = 0;
  // The lock to watch (none: nothing is looked at), the calls made while it
  // was watched and those of them that found it held.
  CCriticalSection* watchedLock = nullptr;
  int watchedCalls = 0;
  int callsUnderWatchedLock = 0;

private:
  void LookAtWatchedLock() {
    if (watchedLock == nullptr) return;
    ++watchedCalls;
    bool free = false;
    std::thread([&] {
      free = watchedLock->TryLock() != FALSE;
      if (free) watchedLock->Unlock();
    }).join();
    if (!free) ++callsUnderWatchedLock;
  }

  ICentreStorage& m_inner;
};

// A container of two memory disks with the alarm table "VEXO_ALARM" on
// disk 0 (made by the facade as the run database makes it), seen through
// the data centre's storage adapter.
class CentreContainer {
public:
  CentreContainer()
      : m_container(container_test::MemoryContainer::Fresh(2048, 256)),
        m_adapter(*m_container.set),
        m_storage(m_adapter) {
    EXPECT_EQ(0, m_container.set->CreateAlarmTable(CString("VEXO_ALARM"), CAlarmTable::kDefaultAreaSize, 0,
                                                   CAlarmTable::kDefaultPageSize,
                                                   CAlarmTable::kDefaultSecondParameter, 0));
  }

  FaultyStorage& Storage() { return m_storage; }
  CStorageDiskSet& DiskSet() { return *m_container.set; }
  container_test::CMemoryDisk& Disk(int index) { return index == 0 ? *m_container.disk0 : *m_container.disk1; }
  CAlarmTable& AlarmTable() {
    return *static_cast<CAlarmTable*>(m_container.disk0->FindItem(CString("VEXO_ALARM")));
  }

  // Record `number` of "VEXO_ALARM" as stored.
  Bytes AlarmRecord(std::int32_t number) {
    CByteArray bytes;
    EXPECT_EQ(0, m_container.set->ReadAlarmRecord(CString("VEXO_ALARM"), number, bytes, 0));
    return bytes.vec();
  }

  void Put(const char* name, const CByteArray& bytes, int disk = 0) {
    ASSERT_EQ(0, m_container.set->WriteEntry(CString(name), bytes, disk));
  }

private:
  container_test::MemoryContainer m_container;
  CDiskSetCentreStorage m_adapter;
  FaultyStorage m_storage;
};

inline std::int32_t I32At(const Bytes& b, size_t offset) {
  std::int32_t v = 0;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

inline float F32At(const Bytes& b, size_t offset) {
  float v = 0;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

}  // namespace centre_test
