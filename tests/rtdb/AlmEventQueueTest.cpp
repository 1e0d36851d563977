// The ring of 256 alarm events: serial numbers, look-ups by serial, the
// collection of recent events of an object or group, and the reset.
#include <gtest/gtest.h>

#include <vector>

#include "common/MainWindowMessages.h"
#include "rtdb/AlmEvent.h"
#include "rtdb/AlmEventQueue.h"
#include "rtdb/CenterData.h"
#include "rtdb/RtdbTestSupport.h"
#include "support/DataCentreBuilder.h"

using namespace rtdb;

namespace {

// Stands in for the window's alarm list and checks the order of calls in CollectRecent:
// SetDone(false), the rows, then SetDone(true). As done starts true, a row added without the clear
// before it fails the test.
class RecordingList : public IAlarmEventList {
public:
  void AddAlarmRow(const CAlmEvent& event) override {
    EXPECT_FALSE(done);  // rows come between the clear and the set of the flag
    rows.push_back(event);
  }
  void SetDone(bool d) override {
    done = d;
    ++flagChanges;
  }
  std::vector<CAlmEvent> rows;
  bool done = true;
  int flagChanges = 0;
};

class AlmEventQueueTest : public ::testing::Test {
protected:
  void SetUp() override {
    DataCentreBuilder b;
    a = b.AddFloat("A", 0.0f);
    other = b.AddFloat("B", 0.0f);
    c = b.AddInteger("C", 0);
    group = b.AddGroup("G", {a, c});
    b.Build(centre);
  }
  // Leaves e.serial alone: the queue numbers the event itself, and the tests find it again by that
  // number.
  void Announce(std::int32_t id, std::uint32_t kind = 0x4) {
    CAlmEvent e;
    e.dataId = id;
    e.kind = kind;
    e.alarmName = "n";
    centre.AnnounceAlarmEvent(e);
  }
  // FindBySerial takes the wanted serial in e and fills the rest of the same object. It answers 0
  // when found.
  std::int32_t Find(std::int32_t serial, CAlmEvent* out = nullptr) {
    CAlmEvent e;
    e.serial = serial;
    const std::int32_t r = centre.GetAlarmEventQueue().FindBySerial(e);
    if (out != nullptr) *out = e;
    return r;
  }
  CCenterData centre;
  std::int32_t a = 0, other = 0, c = 0, group = 0;
};

TEST_F(AlmEventQueueTest, SerialsStartAtOneAndOnlyTheNewest256AreKept) {
  EXPECT_EQ(Find(0), CAlmEventQueue::kNotFound);  // a fresh slot is no event
  // Event k gets serial k + 1 and kind k, so serial 300 has kind 299 and, k being odd, belongs to
  // other.
  for (int k = 0; k < 300; ++k) Announce(k % 2 == 0 ? a : other, static_cast<std::uint32_t>(k));
  CAlmEvent e;
  EXPECT_EQ(Find(300, &e), 0);
  EXPECT_EQ(e.serial, 300);
  EXPECT_EQ(e.kind, 299u);
  EXPECT_EQ(e.dataId, other);
  // 300 - 256 + 1 = 45, so serial 44 is the newest one already overwritten.
  EXPECT_EQ(Find(45, &e), 0);  // the oldest kept
  EXPECT_EQ(e.kind, 44u);
  EXPECT_EQ(Find(44), CAlmEventQueue::kNotFound);
  EXPECT_EQ(Find(10), CAlmEventQueue::kNotFound);
  EXPECT_EQ(Find(301), CAlmEventQueue::kNotFound);
  EXPECT_EQ(centre.GetAlarmEventQueue().GetNewestSerial(), 300);
}

TEST_F(AlmEventQueueTest, EachEventIsAnnouncedToTheMainWindow) {
  MainWindowRecorder recorder;
  Announce(a);
  Announce(c);
  // The message carries the new serial first and the data id second.
  EXPECT_EQ(recorder.Take(WMU_ALARM_CHANGED),
            (std::vector<PostedMessage>{{WMU_ALARM_CHANGED, 1, a}, {WMU_ALARM_CHANGED, 2, c}}));
}

TEST_F(AlmEventQueueTest, CollectRecentLooksAtTheNewest100SlotsOnly) {
  for (int k = 0; k < 150; ++k) Announce(a, static_cast<std::uint32_t>(k));
  RecordingList list;
  // The last argument 0 matches one object, 1 matches the members of a group.
  centre.GetAlarmEventQueue().CollectRecent(list, a, 0);
  ASSERT_EQ(list.rows.size(), 100u);
  // 150 - 100 + 1 = 51; rows come oldest first.
  EXPECT_EQ(list.rows.front().serial, 51);
  EXPECT_EQ(list.rows.back().serial, 150);
  EXPECT_TRUE(list.done);
  EXPECT_EQ(list.flagChanges, 2);
}

TEST_F(AlmEventQueueTest, CollectRecentByObjectOrGroup) {
  Announce(a);
  Announce(other);
  Announce(c);
  Announce(a);
  RecordingList byObject;
  centre.GetAlarmEventQueue().CollectRecent(byObject, a, 0);
  ASSERT_EQ(byObject.rows.size(), 2u);
  EXPECT_EQ(byObject.rows[0].serial, 1);
  EXPECT_EQ(byObject.rows[1].serial, 4);

  RecordingList byGroup;
  centre.GetAlarmEventQueue().CollectRecent(byGroup, group, 1);
  std::vector<std::int32_t> serials;
  for (const CAlmEvent& e : byGroup.rows) serials.push_back(e.serial);
  // Serial 2 belongs to other, which is not in the group.
  EXPECT_EQ(serials, (std::vector<std::int32_t>{1, 3, 4}));

  RecordingList notAGroup;
  // An id that is no group gives no rows, but the flag must still be set at the end.
  centre.GetAlarmEventQueue().CollectRecent(notAGroup, a, 1);
  EXPECT_TRUE(notAGroup.rows.empty());
  EXPECT_TRUE(notAGroup.done);
}

TEST_F(AlmEventQueueTest, AfterAResetTheNextEventIsZeroAndOldSlotsAreSkipped) {
  for (int k = 0; k < 20; ++k) Announce(a);
  centre.GetAlarmEventQueue().Reset();
  EXPECT_EQ(Find(5), CAlmEventQueue::kNotFound);
  EXPECT_EQ(Find(-1), CAlmEventQueue::kNotFound);  // a reset slot is no event
  // A new queue starts at serial 1, a reset one at 0.
  Announce(a);
  CAlmEvent e;
  EXPECT_EQ(Find(0, &e), 0);
  EXPECT_EQ(e.dataId, a);
  RecordingList list;
  centre.GetAlarmEventQueue().CollectRecent(list, a, 0);
  // The 20 events from before the reset must not show up as rows.
  ASSERT_EQ(list.rows.size(), 1u);
  EXPECT_EQ(list.rows[0].serial, 0);
}

}  // namespace
