// Groups that list themselves, list each other in rings of two and three,
// and list members more than once, loaded from hand-written project entries:
// acknowledging, retaining (one object, all objects, the data methods) and
// saving visit each object at most once per call, in the depth-first order
// of the acyclic walk, with the results that walk gives. The group walk's
// probe counts the visits, so every bound here is a count, not a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/MainWindowMessages.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/CenterDataAutomationSource.h"
#include "rtdb/CentreTestSupport.h"
#include "rtdb/DataMethodStack.h"
#include "rtdb/DataObj.h"
#include "rtdb/GroupWalk.h"
#include "rtdb/RtdbTestSupport.h"
#include "rtdb/SaveRecordHeap.h"
#include "storage/RunDatabase.h"
#include "support/DataCentreBuilder.h"
#include "support/RecordingRunStorage.h"

using namespace rtdb;
using centre_test::AlarmBodySpec;
using centre_test::DataCentreEntry;
using centre_test::EntryBytes;
using centre_test::ObjectRecordSpec;

namespace {

// The objects of the project, by data id.
enum : std::int32_t {
  kTank = 0,      // float, high alarm at 80
  kOil = 1,       // float, high alarm at 80
  kCount = 2,     // integer
  kLabel = 3,     // string
  kSelf = 4,      // {Tank, Self, Self, Self, Oil, Self}, saved
  kRingA = 5,     // {Tank, RingB, Count}
  kRingB = 6,     // {Oil, RingA, Label}
  kX = 7,         // {Y, Tank}
  kY = 8,         // {Z, Oil}
  kZ = 9,         // {X, Count, Count, Label}
  kLine = 10,     // {Count, Label, Count}, saved: acyclic with a repeat
  kDiamond = 11,  // {Line, Twin, Tank}: acyclic, Count reached twice
  kTwin = 12,     // {Count, Oil}
  kKnot = 13,     // itself six times, then RingA and X
  kObjectCount = 14
};

struct Visit {
  std::int32_t id;
  int depth;
  bool operator==(const Visit& o) const { return id == o.id && depth == o.depth; }
};

std::ostream& operator<<(std::ostream& os, const Visit& v) { return os << "{" << v.id << "@" << v.depth << "}"; }

using Visits = std::vector<Visit>;

class VisitRecorder : public IGroupWalkProbe {
public:
  void Visited(std::int32_t id, int depth) override { m_visits.push_back({id, depth}); }
  Visits Take() { return std::exchange(m_visits, {}); }

private:
  Visits m_visits;
};

// No data method used here pops an argument.
class PushOnlyStack : public IDataMethodStack {
public:
  std::int32_t PopInteger() override { return 0; }
  void PushFloat(float value) override { pushed.push_back(value); }
  std::vector<float> pushed;
};

void ExpectEachIdOnce(const Visits& visits) {
  std::map<std::int32_t, int> seen;
  for (const Visit& v : visits) EXPECT_EQ(1, ++seen[v.id]) << "object " << v.id << " visited again";
}

ObjectRecordSpec Object(std::int32_t id, std::int32_t type, const std::string& name, const std::string& initial,
                        std::vector<std::int32_t> members = {}) {
  ObjectRecordSpec r;
  r.dataId = id;
  r.databaseId = 300 + id;
  r.type = type;
  r.name = name;
  r.initialText = initial;
  r.members = std::move(members);
  return r;
}

class GroupCycleTest : public ::testing::Test {
protected:
  void SetUp() override {
    runDatabase.SetStorage(&storage);
    centre.SetStorage(&container.Storage());
    centre.AttachRunDatabase(&runDatabase);
    std::vector<ObjectRecordSpec> records = {
        Object(kTank, kTypeFloat, "Tank", "10"),
        Object(kOil, kTypeFloat, "Oil", "20"),
        Object(kCount, kTypeInteger, "Count", "5"),
        Object(kLabel, kTypeString, "Label", "abc"),
        Object(kSelf, kTypeGroup, "Self", "g", {kTank, kSelf, kSelf, kSelf, kOil, kSelf}),
        Object(kRingA, kTypeGroup, "RingA", "g", {kTank, kRingB, kCount}),
        Object(kRingB, kTypeGroup, "RingB", "g", {kOil, kRingA, kLabel}),
        Object(kX, kTypeGroup, "X", "g", {kY, kTank}),
        Object(kY, kTypeGroup, "Y", "g", {kZ, kOil}),
        Object(kZ, kTypeGroup, "Z", "g", {kX, kCount, kCount, kLabel}),
        Object(kLine, kTypeGroup, "Line", "g", {kCount, kLabel, kCount}),
        Object(kDiamond, kTypeGroup, "Diamond", "g", {kLine, kTwin, kTank}),
        Object(kTwin, kTypeGroup, "Twin", "g", {kCount, kOil}),
        Object(kKnot, kTypeGroup, "Knot", "g", {kKnot, kKnot, kKnot, kKnot, kKnot, kKnot, kRingA, kX}),
    };
    records[kTank].alarmInfoId = 1;
    records[kOil].alarmInfoId = 2;
    for (std::int32_t saved : {kSelf, kLine}) {
      records[static_cast<size_t>(saved)].saveMode = 1;
      records[static_cast<size_t>(saved)].savePeriod = 60;
    }
    container.Put("VEXO_DATACENTRE", DataCentreEntry(kObjectCount - 1, records, 2));

    EntryBytes alarms;
    alarms.I32(2);
    for (std::int32_t alarmInfoId : {1, 2}) {
      AlarmBodySpec body;
      body.kindBits = kAlarmHigh;
      body.high = 80.0f;
      alarms.I32(alarmInfoId);
      centre_test::AppendAlarmBody(alarms, body);
    }
    container.Put("VEXO_ALARMINFO", alarms.Array());

    ASSERT_EQ(1, centre.Load());
    ASSERT_EQ(kObjectCount, centre.GetObjectCount());
    mainWindow.Take();
    centre.SetGroupWalkProbe(&probe);
  }
  void TearDown() override {
    centre.SetGroupWalkProbe(nullptr);
    centre.AttachRunDatabase(nullptr);
  }

  std::uint32_t ChangeMask(std::int32_t id) {
    CSingleLock lock(&centre.GetDataLock(), TRUE);
    return centre.GetDataObj(id)->GetChangeMask();
  }
  CString Retained(std::int32_t id) {
    CSingleLock lock(&centre.GetDataLock(), TRUE);
    return centre.GetDataObj(id)->GetRetainedText();
  }
  void MarkRetained(std::int32_t id) {
    ASSERT_EQ(kResultOk, centre.SetPropertyById(id, kPropRetainedText, 0.0f, 0, CString("mark"), kArgText));
  }
  bool Acknowledged(std::int32_t id) {
    std::int32_t flag = -1;
    EXPECT_EQ(kResultOk, centre.GetAlarmAcked(id, flag));
    return flag == 1;
  }

  container_test::ScopedProgramDirectory programDir;
  MainWindowRecorder mainWindow;
  centre_test::CentreContainer container;
  CRecordingRunStorage storage;
  CRunDatabase runDatabase;
  CCenterData centre;
  VisitRecorder probe;
};

// Each group and the visits of one walk from it: the depth-first order of
// the acyclic walk, an object reached again (through a ring, a self entry or
// a repeated member) left out.
struct WalkCase {
  const char* name;
  std::int32_t group;
  Visits visits;
};

const WalkCase kWalkCases[] = {
    {"a group that lists itself four times", kSelf, {{kSelf, 0}, {kTank, 1}, {kOil, 1}}},
    {"two groups that list each other",
     kRingA,
     {{kRingA, 0}, {kTank, 1}, {kRingB, 1}, {kOil, 2}, {kLabel, 2}, {kCount, 1}}},
    {"a ring of three groups",
     kX,
     {{kX, 0}, {kY, 1}, {kZ, 2}, {kCount, 3}, {kLabel, 3}, {kOil, 2}, {kTank, 1}}},
    {"a member listed twice", kLine, {{kLine, 0}, {kCount, 1}, {kLabel, 1}}},
    {"two paths to one member (no cycle)",
     kDiamond,
     {{kDiamond, 0}, {kLine, 1}, {kCount, 2}, {kLabel, 2}, {kTwin, 1}, {kOil, 2}, {kTank, 1}}},
    {"itself six times and both rings",
     kKnot,
     {{kKnot, 0},
      {kRingA, 1},
      {kTank, 2},
      {kRingB, 2},
      {kOil, 3},
      {kLabel, 3},
      {kCount, 2},
      {kX, 1},
      {kY, 2},
      {kZ, 3}}},
};

// The data method "acknowledge" of a group acknowledges each member as a
// walk of its own: the same visits without the group, one level higher.
Visits MemberWalks(const Visits& groupWalk) {
  Visits out;
  for (size_t i = 1; i < groupWalk.size(); ++i) out.push_back({groupWalk[i].id, groupWalk[i].depth - 1});
  return out;
}

TEST_F(GroupCycleTest, EveryWalkVisitsEachObjectOnceInDepthFirstOrder) {
  PushOnlyStack stack;
  for (const WalkCase& c : kWalkCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kResultOk, centre.AckAlarm(c.group));
    const Visits acked = probe.Take();
    EXPECT_EQ(c.visits, acked);
    ExpectEachIdOnce(acked);

    EXPECT_EQ(1, centre.RetainValue(c.group));
    EXPECT_EQ(c.visits, probe.Take());

    EXPECT_EQ(0u, centre.CallDataMethod(c.group, 1, stack));  // retain
    EXPECT_EQ(c.visits, probe.Take());

    EXPECT_EQ(0u, centre.CallDataMethod(c.group, 3, stack));  // acknowledge
    const Visits members = probe.Take();
    EXPECT_EQ(MemberWalks(c.visits), members);
    ExpectEachIdOnce(members);
  }
  EXPECT_EQ(std::vector<float>(2 * std::size(kWalkCases), 0.0f), stack.pushed);
}

TEST_F(GroupCycleTest, RetainingAllValuesVisitsEveryObjectOnce) {
  centre.RetainAllValues();
  Visits visits = probe.Take();
  ExpectEachIdOnce(visits);
  ASSERT_EQ(static_cast<size_t>(kObjectCount), visits.size());
  // Id order, each object's members right after it when not visited yet.
  const Visits expected = {{kTank, 0}, {kOil, 0},  {kCount, 0}, {kLabel, 0},   {kSelf, 0},
                           {kRingA, 0}, {kRingB, 1}, {kX, 0},     {kY, 1},       {kZ, 2},
                           {kLine, 0},  {kDiamond, 0}, {kTwin, 1}, {kKnot, 0}};
  EXPECT_EQ(expected, visits);
}

TEST_F(GroupCycleTest, AcknowledgingARingAcknowledgesEachAlarmOnce) {
  const std::vector<std::int32_t> groups = {kSelf, kRingA, kX, kKnot, kDiamond};
  for (std::int32_t group : groups) {
    SCOPED_TRACE(group);
    // Both alarms start anew, unacknowledged.
    ASSERT_EQ(kResultOk, centre.SetFloatValue(kTank, 10.0f));
    ASSERT_EQ(kResultOk, centre.SetFloatValue(kOil, 10.0f));
    ASSERT_EQ(kResultOk, centre.SetFloatValue(kTank, 85.0f));
    ASSERT_EQ(kResultOk, centre.SetFloatValue(kOil, 90.0f));
    ASSERT_FALSE(Acknowledged(kTank));
    ASSERT_FALSE(Acknowledged(kOil));

    const std::int32_t before = centre.GetAlarmEventQueue().GetNewestSerial();
    EXPECT_EQ(kResultOk, centre.AckAlarm(group));
    // One acknowledgement event per alarm, as the acyclic group {Tank, Oil}
    // gives.
    EXPECT_EQ(before + 2, centre.GetAlarmEventQueue().GetNewestSerial());
    EXPECT_TRUE(Acknowledged(kTank));
    EXPECT_TRUE(Acknowledged(kOil));
    EXPECT_EQ(kResultOk, centre.AckAlarm(group));
    EXPECT_EQ(before + 2, centre.GetAlarmEventQueue().GetNewestSerial());
  }
  // Line reaches no alarm.
  const std::int32_t before = centre.GetAlarmEventQueue().GetNewestSerial();
  ASSERT_EQ(kResultOk, centre.SetFloatValue(kTank, 10.0f));
  ASSERT_EQ(kResultOk, centre.SetFloatValue(kTank, 85.0f));
  EXPECT_EQ(kResultOk, centre.AckAlarm(kLine));
  EXPECT_EQ(before + 2, centre.GetAlarmEventQueue().GetNewestSerial());  // the end and the new start
  EXPECT_FALSE(Acknowledged(kTank));
}

TEST_F(GroupCycleTest, RetainingARingRetainsWhatItReachesAndClearsItsGroups) {
  ASSERT_EQ(kResultOk, centre.SetFloatValue(kTank, 12.5f));
  ASSERT_EQ(kResultOk, centre.SetFloatValue(kOil, 3.0f));
  ASSERT_EQ(kResultOk, centre.SetIntValue(kCount, 9));
  ASSERT_EQ(kResultOk, centre.SetStringValue(kLabel, CString("xyz")));
  for (std::int32_t group : {kRingA, kRingB, kLine}) MarkRetained(group);

  EXPECT_EQ(1, centre.RetainValue(kRingB));
  EXPECT_EQ("12.5", Retained(kTank));
  EXPECT_EQ("3", Retained(kOil));
  EXPECT_EQ("9", Retained(kCount));
  EXPECT_EQ("xyz", Retained(kLabel));
  for (std::int32_t leaf : {kTank, kOil, kCount, kLabel}) EXPECT_EQ(kChangeRetained, ChangeMask(leaf) & kChangeRetained);
  EXPECT_EQ(0u, ChangeMask(kRingA) & kChangeRetained);
  EXPECT_EQ(0u, ChangeMask(kRingB) & kChangeRetained);
  // Not reached from the ring: keeps its bit.
  EXPECT_EQ(kChangeRetained, ChangeMask(kLine) & kChangeRetained);
}

TEST_F(GroupCycleTest, RetainedValuesOfACyclicProjectAreSaved) {
  ASSERT_EQ(kResultOk, centre.SetIntValue(kCount, 9));
  centre.RetainAllValues();
  ASSERT_EQ(1, centre.SaveRetainedValues());
  CByteArray saved;
  ASSERT_EQ(0, container.DiskSet().ReadEntry(CString("SaveInfo.bin"), saved, 1));
  EntryBytes expected;
  expected.I32(kObjectCount).Str("10").Str("20").Str("9").Str("abc");
  for (std::int32_t group = kSelf; group < kObjectCount; ++group) expected.Str("g");
  EXPECT_EQ(expected.vec(), saved.vec());
}

TEST_F(GroupCycleTest, SavingAGroupThatHoldsItselfQueuesNothing) {
  ASSERT_EQ(1, runDatabase.IsIndexValid(kSelf));
  // A member that is a group cannot be saved: nothing is walked or queued.
  EXPECT_EQ(0u, centre.SaveDataById(kSelf));
  EXPECT_EQ(0u, centre.SaveDataAtTime(1700000000, 0, kSelf));
  EXPECT_EQ(0u, centre.GetSaveRecordHeap().GetBlockCount());
  EXPECT_TRUE(mainWindow.Take(WMU_SAVE_REQUEST).empty());
  EXPECT_TRUE(probe.Take().empty());

  // A repeated member is saved as often as it is listed.
  ASSERT_EQ(1u, centre.SaveDataAtTime(1700000000, 250, kLine));
  const std::vector<PostedMessage> requests = mainWindow.Take(WMU_SAVE_REQUEST);
  ASSERT_EQ(1u, requests.size());
  runDatabase.ProcessSaveRequest(static_cast<int>(requests[0].wParam));
  ASSERT_EQ(1u, storage.records.size());
  EXPECT_EQ("Line", storage.tables[0]);
  EntryBytes expected;
  expected.I32(1700000000).I32(250).I32(5).Str("abc").I32(5);
  EXPECT_EQ(expected.vec(), storage.records[0]);
}

TEST_F(GroupCycleTest, MemberListsAreReadOneLevelAsStored) {
  std::vector<std::int32_t> members;
  ASSERT_EQ(0, centre.GetGroupMembers(kSelf, members));
  EXPECT_EQ((std::vector<std::int32_t>{kTank, kSelf, kSelf, kSelf, kOil, kSelf}), members);
  std::int32_t flag = -1;
  EXPECT_EQ(kResultOk, centre.IsGroupMember(kSelf, kSelf, flag));
  EXPECT_EQ(1, flag);
  // Z is a member of Y, not of X.
  EXPECT_EQ(kResultOk, centre.IsGroupMember(kX, kZ, flag));
  EXPECT_EQ(0, flag);
  CString text;
  EXPECT_EQ(-1, centre.GetValueTextByName(CString("RingA"), text));
  std::int32_t count = -1;
  EXPECT_EQ(kResultNoAlarmInfo, centre.GetAlarmCount(kKnot, count));

  CCenterDataAutomationSource source(centre);
  ASSERT_TRUE(source.GetGroupMembersByName(CString("knot"), members));
  EXPECT_EQ((std::vector<std::int32_t>{kKnot, kKnot, kKnot, kKnot, kKnot, kKnot, kRingA, kX}), members);
  EXPECT_TRUE(probe.Take().empty());
}

// A chain of nested groups deeper than the bound, its last group listing
// the first: the walk goes down to the bound and stops.
TEST(GroupDepthTest, NestingStopsAtTheBoundAndEachGroupCountsOnce) {
  constexpr std::int32_t kChain = kMaxGroupDepth + 4;
  CCenterData centre;
  DataCentreBuilder b;
  for (std::int32_t id = 0; id < kChain; ++id) b.AddGroup(CString(("G" + std::to_string(id)).c_str()), {id + 1, 0, id});
  const std::int32_t leaf = b.AddInteger("leaf", 4);
  b.Build(centre);
  VisitRecorder probe;
  centre.SetGroupWalkProbe(&probe);

  EXPECT_EQ(kResultOk, centre.AckAlarm(0));
  Visits expected;
  for (std::int32_t id = 0; id <= kMaxGroupDepth; ++id) expected.push_back({id, id});
  EXPECT_EQ(expected, probe.Take());

  // Below the bound the leaf is not reached; from the group just above it,
  // it is, and the walk goes round to the first group and down again.
  EXPECT_EQ(1, centre.RetainValue(0));
  EXPECT_EQ(expected, probe.Take());
  EXPECT_EQ("4", centre.GetDataObj(leaf)->GetRetainedText());
  ASSERT_EQ(kResultOk, centre.SetIntValue(leaf, 8));
  EXPECT_EQ(1, centre.RetainValue(kChain - 1));
  expected = {{kChain - 1, 0}, {leaf, 1}};
  for (std::int32_t id = 0; id < kMaxGroupDepth; ++id) expected.push_back({id, id + 1});
  EXPECT_EQ(expected, probe.Take());
  EXPECT_EQ("8", centre.GetDataObj(leaf)->GetRetainedText());
  centre.SetGroupWalkProbe(nullptr);
}

}  // namespace
