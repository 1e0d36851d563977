// The lookups of a run start over a project where every object has alarms
// and many are members of a group with timed saving: each alarm settings
// entry finds its owner and each attached channel learns whether its object
// is needed, with work that grows with the project, not with its square
// (the entries the lookups examine are counted through the probe).
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/ChannelLink.h"
#include "rtdb/CentreTestSupport.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTestSupport.h"
#include "rtdb/StartLookupProbe.h"

using namespace rtdb;
using centre_test::AlarmBodySpec;
using centre_test::DataCentreEntry;
using centre_test::EntryBytes;
using centre_test::ObjectRecordSpec;

namespace {

constexpr DWORD kCollectionThread = 0xF0000011;

class CountingProbe final : public IStartLookupProbe {
public:
  void Examined(std::size_t entries) override { examined += entries; }
  std::size_t examined = 0;
};

class StartLookupTest : public ::testing::Test {
protected:
  void SetUp() override {
    centre.SetStorage(&container.Storage());
    centre.SetStartLookupProbe(&probe);
  }
  void TearDown() override { centre.SetStartLookupProbe(nullptr); }

  container_test::ScopedProgramDirectory programDir;
  MainWindowRecorder mainWindow;
  centre_test::CentreContainer container;
  FakeChannelDevice device;
  CountingProbe probe;
  CCenterData centre;
};

TEST_F(StartLookupTest, AStartOfManyAlarmedAndSavedObjectsExaminesEachEntryOnce) {
  // Objects 0..n-3 are floats; every even one has alarms, and object 2 has
  // the alarm information id of object 0 as well (the first in id order
  // takes the entry). Objects n-2 and n-1 are groups with timed saving of
  // every third float, each of one half. The alarm entries come in falling
  // id order, the order in which a search from the first object walks
  // furthest.
  constexpr std::int32_t n = 3002;
  constexpr std::int32_t floats = n - 2;
  std::vector<ObjectRecordSpec> records;
  std::vector<std::int32_t> members[2];
  for (std::int32_t id = 0; id < floats; ++id) {
    ObjectRecordSpec r;
    r.dataId = id;
    r.type = kTypeFloat;
    r.name = "F" + std::to_string(id);
    if (id % 2 == 0) r.alarmInfoId = id == 2 ? 0 : id;
    if (id % 3 == 0) members[id < floats / 2 ? 0 : 1].push_back(id);
    records.push_back(r);
  }
  for (std::int32_t g = 0; g < 2; ++g) {
    ObjectRecordSpec saved;
    saved.dataId = floats + g;
    saved.type = kTypeGroup;
    saved.name = "Saved" + std::to_string(g);
    saved.saveMode = 1;
    saved.savePeriod = 1;
    saved.members = members[g];
    records.push_back(saved);
  }
  container.Put("VEXO_DATACENTRE", DataCentreEntry(n - 1, records, 2));
  EntryBytes alarms;
  std::int32_t entries = 0;
  for (std::int32_t id = floats - 1; id >= 0; --id) {
    if (id % 2 != 0 || id == 2) continue;
    AlarmBodySpec body;
    body.alarmWord = 100000 + id;
    alarms.I32(id);
    centre_test::AppendAlarmBody(alarms, body);
    ++entries;
  }
  EntryBytes alarmEntry;
  alarmEntry.I32(entries);
  alarmEntry.Raw(alarms);
  container.Put("VEXO_ALARMINFO", alarmEntry.Array());

  ASSERT_EQ(1, centre.Load());
  // One channel of the device on every object, as the devices attach them.
  std::vector<std::unique_ptr<CChannelLink>> links;
  for (std::int32_t id = 0; id < n; ++id) {
    links.push_back(std::make_unique<CChannelLink>(&device, kCollectionThread, id));
    centre.AttachChannel(id, links.back().get(), false);
  }

  {
    CSingleLock lock(&centre.GetDataLock(), TRUE);
    for (std::int32_t id = 0; id < floats; id += 2) {
      const CAlmInfo* info = centre.GetDataObj(id)->GetAlarmInfo();
      ASSERT_NE(nullptr, info) << id;
      // Object 2 shares its id with object 0, which took the entry.
      EXPECT_EQ(id == 2 ? 0 : 100000 + id, info->GetAlarmWord()) << id;
    }
  }
  for (std::int32_t id = 0; id < n; ++id) {
    const bool needed = id < floats && (id % 2 == 0 || id % 3 == 0);
    EXPECT_EQ(needed, links[static_cast<size_t>(id)]->IsNeeded()) << id;
  }
  // Each object, alarm entry and link costs a few examined entries; a
  // search per entry would examine about n * n / 4 objects and a scan of
  // the timed-save list per link about n * n / 6 members.
  const std::size_t linear = static_cast<std::size_t>(n) + static_cast<std::size_t>(entries) + links.size();
  EXPECT_LE(probe.examined, 2 * linear);
  EXPECT_GE(probe.examined, static_cast<std::size_t>(entries) + links.size());
}

}  // namespace
