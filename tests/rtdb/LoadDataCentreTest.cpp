// The data-centre load and close from hand-written project entries: object
// positions and holes, ranges and clamped values, texts, groups, attached
// alarm information with its default kinds and kind texts, retained values,
// the alarm evaluation at the end, damaged entries, the object-model skip,
// and the retained-value file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "common/MainWindowMessages.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/CenterDataRunHooks.h"
#include "rtdb/DataObj.h"
#include "rtdb/ObjModelInstance.h"
#include "rtdb/ObjModelLoader.h"
#include "rtdb/RtdbTestSupport.h"
#include "rtdb/UserInfo.h"
#include "rtdb/CentreTestSupport.h"
#include "storage/StorageDiskBase.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageItem.h"

using namespace rtdb;
using centre_test::AlarmBodySpec;
using centre_test::DataCentreEntry;
using centre_test::EntryBytes;
using centre_test::ObjectRecordSpec;

namespace {

// The database id is 500 above the data id, so a load that mixed up the two would show: data id 5
// must come back with database id 505. Fields not set here keep the defaults of ObjectRecordSpec,
// and the tests change them afterwards.
ObjectRecordSpec Record(std::int32_t dataId, std::int32_t type, const std::string& name, const std::string& initial) {
  ObjectRecordSpec r;
  r.dataId = dataId;
  r.type = type;
  r.name = name;
  r.initialText = initial;
  r.databaseId = 500 + dataId;
  return r;
}

// The fixture gives the centre its storage but loads nothing. A test first puts its entries into
// the container and then calls Load itself, and a test that loads again calls Close in between.
class LoadDataCentreTest : public ::testing::Test {
protected:
  void SetUp() override { centre.SetStorage(&container.Storage()); }

  // Project entries go to disk 0 by default; the retained values, SaveInfo.bin, are put on disk 1,
  // which the tests pass explicitly.
  void PutEntry(const char* name, const CByteArray& bytes, int disk = 0) { container.Put(name, bytes, disk); }

  // The readers use EXPECT, not ASSERT, because a gtest ASSERT returns without a value and cannot
  // be used in a function that has a result. After a failed read the test goes on with the value
  // left in v, which starts at -999, a value no test here expects.
  std::int32_t Int(std::int32_t id) {
    std::int32_t v = -999;
    EXPECT_EQ(kResultOk, centre.GetIntValue(id, v));
    return v;
  }
  float Float(std::int32_t id) {
    float v = -999;
    EXPECT_EQ(kResultOk, centre.GetFloatValue(id, v));
    return v;
  }
  // Returns the current value of a string object, which the load has trimmed. The retained text is
  // a separate field and is read from the object itself.
  CString Text(std::int32_t id) {
    CString v;
    EXPECT_EQ(kResultOk, centre.GetStringValue(id, v));
    return v;
  }

  // Members are destroyed in reverse order, so the centre goes first, while the container whose
  // storage it was given still exists. Moving the centre above the container would leave it with a
  // pointer to a destroyed storage.
  container_test::ScopedProgramDirectory programDir;
  MainWindowRecorder mainWindow;
  centre_test::CentreContainer container;
  CCenterData centre;
};

// The highest id, 5, decides the object count, 6, and not the number of records, 2. The records
// are stored in the order 5, 0 to show that the id in the record sets the position.
TEST_F(LoadDataCentreTest, RecordsGoToTheirOwnIdsAndLeaveHoles) {
  ObjectRecordSpec five = Record(5, kTypeInteger, "Five", "3");
  five.firstText = "first";
  five.secondText = "second";
  five.extraWord = 4242;
  ObjectRecordSpec zero = Record(0, kTypeString, "Zero", "abc");
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(5, {five, zero}));

  ASSERT_EQ(1, centre.Load());
  ASSERT_EQ(6, centre.GetObjectCount());
  EXPECT_EQ(3, Int(5));
  EXPECT_EQ("abc", Text(0));
  // A hole is a valid id with type 0: asking for its type succeeds, while reading a value answers
  // wrong type and not bad id.
  for (std::int32_t hole = 1; hole <= 4; ++hole) {
    std::int32_t type = -1;
    EXPECT_EQ(kResultOk, centre.GetTypeById(hole, type));
    EXPECT_EQ(0, type);
    std::int32_t i = 0;
    EXPECT_EQ(kResultWrongType, centre.GetIntValue(hole, i));
    CString s;
    EXPECT_EQ(kResultWrongType, centre.GetStringValue(hole, s));
  }
  // GetDataObj hands out a pointer to an object inside the centre, so the lock is held for as long
  // as the reference is used.
  CSingleLock lock(&centre.GetDataLock(), TRUE);
  const CDataObj& object = *centre.GetDataObj(5);
  EXPECT_EQ("Five", object.GetName());
  EXPECT_EQ(505, object.GetDatabaseId());
  EXPECT_EQ("first", object.GetFirstText());
  EXPECT_EQ("second", object.GetSecondText());
  EXPECT_EQ(4242, object.GetExtraWord());
  // The object was stored as "Five" and is found as "five": the name lookup ignores case.
  EXPECT_EQ(5, centre.FindDataId(CString("five")));
}

// The initial text is read as a number as far as it goes and then limited to the range, whose two
// bounds may come in either order. Texts and event values are trimmed at both ends.
TEST_F(LoadDataCentreTest, RangesAndInitialValues) {
  ObjectRecordSpec integer = Record(0, kTypeInteger, "I", " 25 ");
  // Bounds 10.7 and -3.2 come larger first and give the integer range -3 to 10: they are sorted
  // and cut toward zero. The initial 25 is then limited to 10.
  integer.bound1 = 10.7f;
  integer.bound2 = -3.2f;
  // "-40x" is read as -40, the part before the x, and raised to the minimum -3.
  ObjectRecordSpec low = Record(1, kTypeInteger, "Low", "-40x");
  low.bound1 = -3.0f;
  low.bound2 = 10.0f;
  // "abc" holds no number and counts as 0. The bounds 9 and 5 are sorted to 5 and 9, so the value
  // becomes the minimum 5.
  ObjectRecordSpec notNumber = Record(2, kTypeFloat, "F", "abc");
  notNumber.bound1 = 9.0f;
  notNumber.bound2 = 5.0f;
  // Leading blanks are passed over and the exponent is read: 1.5e1 gives 15, and "kg" is dropped.
  ObjectRecordSpec prefix = Record(3, kTypeFloat, "G", "  1.5e1kg");
  prefix.bound1 = -100.0f;
  prefix.bound2 = 100.0f;
  ObjectRecordSpec text = Record(4, kTypeString, "S", "  padded  ");
  ObjectRecordSpec event = Record(5, kTypeEvent, "E", " 20240101000000000go ");
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(5, {integer, low, notNumber, prefix, text, event}));

  ASSERT_EQ(1, centre.Load());
  EXPECT_EQ(10, Int(0));
  EXPECT_EQ(-3, Int(1));
  EXPECT_EQ(5.0f, Float(2));
  EXPECT_EQ(15.0f, Float(3));
  EXPECT_EQ("padded", Text(4));
  CString eventText;
  std::int32_t changes = -1;
  EXPECT_EQ(kResultOk, centre.GetEventValue(5, eventText, &changes));
  EXPECT_EQ("20240101000000000go", eventText);
  // Taking the initial text at the load does not count as a change of the event.
  EXPECT_EQ(0, changes);

  CSingleLock lock(&centre.GetDataLock(), TRUE);
  const CDataObj& i = *centre.GetDataObj(0);
  EXPECT_EQ(-3, i.GetIntMinimum());
  EXPECT_EQ(10, i.GetIntMaximum());
  // The retained text keeps the project's text as it was stored, blanks included and not limited,
  // although the value made from it is 10.
  EXPECT_EQ(" 25 ", i.GetRetainedText());
  // The previous value starts equal to the limited initial value, 10, not to the 25 of the text.
  EXPECT_EQ(10, i.PreviousIntValue());
  EXPECT_EQ(5.0f, centre.GetDataObj(2)->GetFloatMinimum());
  EXPECT_EQ(9.0f, centre.GetDataObj(2)->GetFloatMaximum());
}

TEST_F(LoadDataCentreTest, GroupsAndSaveModes) {
  ObjectRecordSpec group = Record(0, kTypeGroup, "Grp", "");
  // Of the members, 9 is above the highest id 3 and 0 is the group itself. Both stay in the list
  // in their stored places.
  group.members = {1, 2, 9, 0};
  group.saveMode = 1;
  group.savePeriod = 30;
  ObjectRecordSpec integer = Record(1, kTypeInteger, "I", "1");
  integer.saveMode = 1;  // taken as 0: only groups save
  ObjectRecordSpec text = Record(2, kTypeString, "S", "x");
  // Type 7 gets no value: the object keeps its type number, but a read answers wrong type and
  // ValueText gives null.
  ObjectRecordSpec odd = Record(3, 7, "Odd", "5");
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(3, {group, integer, text, odd}));

  ASSERT_EQ(1, centre.Load());
  EXPECT_EQ(1, centre.GetSaveMode(0));
  EXPECT_EQ(0, centre.GetSaveMode(1));
  EXPECT_EQ(0, centre.GetSaveMode(3));
  std::vector<std::int32_t> members;
  ASSERT_EQ(0, centre.GetGroupMembers(0, members));
  EXPECT_EQ((std::vector<std::int32_t>{1, 2, 9, 0}), members);
  EXPECT_TRUE(centre.IsTimedSaveMember(2));
  // Id 9 has no object, yet it counts as a member of a timed save, because the answer follows the
  // group's member list. Id 3 exists but is not listed.
  EXPECT_TRUE(centre.IsTimedSaveMember(9));
  EXPECT_FALSE(centre.IsTimedSaveMember(3));
  std::int32_t i = 0;
  EXPECT_EQ(kResultWrongType, centre.GetIntValue(3, i));

  CSingleLock lock(&centre.GetDataLock(), TRUE);
  const CDataObj& g = *centre.GetDataObj(0);
  // One type per member, in member order: 1 is an integer, 2 a string, 9 has no object and gives
  // 0, and 0 is the group itself.
  EXPECT_EQ((std::vector<std::int32_t>{kTypeInteger, kTypeString, 0, kTypeGroup}), g.GetMemberTypes());
  EXPECT_EQ(30.0f, g.GetSavePeriod());
  EXPECT_EQ(7, centre.GetDataObj(3)->GetType());
  EXPECT_EQ(nullptr, centre.GetDataObj(3)->ValueText());
}

// With a highest id of 1, the records for 7 and -1 have no position. They must still be read
// through to their ends, or the record of id 1 after them would be lost.
TEST_F(LoadDataCentreTest, RecordOutsideTheIdsIsSkipped) {
  PutEntry("VEXO_DATACENTRE",
           DataCentreEntry(1, {Record(7, kTypeInteger, "Far", "1"), Record(-1, kTypeInteger, "Neg", "1"),
                               Record(1, kTypeInteger, "One", "4")}));
  ASSERT_EQ(1, centre.Load());
  ASSERT_EQ(2, centre.GetObjectCount());
  EXPECT_EQ(4, Int(1));
  // A skipped record leaves no name behind either, so a lookup cannot lead to an id without an
  // object.
  EXPECT_EQ(kNameNotFound, centre.FindDataId(CString("Far")));
}

// An entry that does not exist counts as an empty project and the load succeeds. An entry that
// exists but cannot be read makes it fail, as a later test shows.
TEST_F(LoadDataCentreTest, MissingEntryGivesNoObjects) {
  ASSERT_EQ(1, centre.Load());
  EXPECT_EQ(0, centre.GetObjectCount());
  std::int32_t i = 0;
  EXPECT_EQ(kResultBadId, centre.GetIntValue(0, i));
}

// The alarm text with its archive part: the per-kind texts (a text array)
// and two empty code blocks, as hexadecimal text after the byte 0x01.
std::string AlarmTextWithKindTexts(const std::string& plain) {
  const centre_test::Bytes archive = {0x03, 0x00, 0x02, 'L', 'L', 0x00, 0x02, 'h', 'i',  // "LL", "", "hi"
                                      0x00, 0x00, 0x00, 0x00};                            // two code blocks
  // Each byte becomes two digits, the high half first, so 'L' (0x4C) is written as "4C".
  std::string hex;
  static const char* digits = "0123456789ABCDEF";
  for (std::uint8_t b : archive) {
    hex += digits[b >> 4];
    hex += digits[b & 0xF];
  }
  // The byte 0x01 parts the plain text from the archive. After the load GetAlarmText must give
  // just the part before it.
  return plain + '\x01' + hex;
}

TEST_F(LoadDataCentreTest, AlarmInformationIsAttachedByItsId) {
  ObjectRecordSpec flt = Record(0, kTypeFloat, "Temp", "20");
  flt.alarmInfoId = 7;
  ObjectRecordSpec other = Record(1, kTypeFloat, "Other", "1");
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(1, {flt, other}));

  EntryBytes alarms;
  alarms.I32(2);
  AlarmBodySpec unknown;
  unknown.alarmText = "nobody";
  unknown.high = 1.0f;
  // Alarm information 99 belongs to no object. It stands first, so the load has to read past it
  // correctly to reach number 7.
  alarms.I32(99);
  centre_test::AppendAlarmBody(alarms, unknown);
  AlarmBodySpec body;
  body.alarmWord = 27;
  body.alarmText = AlarmTextWithKindTexts("too hot");
  body.threshold = 2;
  body.recordFlag = 1;
  body.kindBits = kAlarmHigh | kAlarmLowLow;
  body.lowLow = 1.0f;
  body.low = 2.0f;
  body.high = 80.0f;
  body.highHigh = 90.0f;
  body.base = 50.0f;
  body.highDeviation = 5.0f;
  body.lowDeviation = 6.0f;
  alarms.I32(7);
  centre_test::AppendAlarmBody(alarms, body);
  PutEntry("VEXO_ALARMINFO", alarms.Array());

  ASSERT_EQ(1, centre.Load());
  CSingleLock lock(&centre.GetDataLock(), TRUE);
  // Object 1 names no alarm information, so it has none, although the entry held one without an
  // owner.
  EXPECT_EQ(nullptr, centre.GetDataObj(1)->GetAlarmInfo());
  const CAlmInfo* info = centre.GetDataObj(0)->GetAlarmInfo();
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(7, info->GetAlarmInfoId());
  // The alarm information takes its data id and its name from the object that refers to it, here
  // id 0 and "Temp"; the entry itself stores just the number 7.
  EXPECT_EQ(0, info->GetDataId());
  EXPECT_EQ("Temp", info->GetAlarmName());
  EXPECT_EQ("too hot", info->GetAlarmText());
  EXPECT_EQ(27, info->GetAlarmWord());
  EXPECT_EQ(2, info->GetThreshold());
  EXPECT_EQ(1, info->GetRecordFlag());
  EXPECT_EQ(kAlarmHigh | kAlarmLowLow, info->GetKindBits());
  // The limits by selector: low-low, low, high, high-high, base, low deviation, high deviation.
  // The low deviation (6) comes before the high one (5), unlike the order in which the body is
  // filled above.
  const float limits[] = {1.0f, 2.0f, 80.0f, 90.0f, 50.0f, 6.0f, 5.0f};
  for (int selector = 0; selector < 7; ++selector) EXPECT_EQ(limits[selector], info->GetLimit(selector)) << selector;
  ASSERT_EQ(3, info->KindTexts().GetSize());
  EXPECT_EQ("LL", info->DescribeKind(kAlarmLowLow));
  EXPECT_EQ("hi", info->DescribeKind(kAlarmHigh));
  // No text for the low kind: the alarm text.
  EXPECT_EQ("too hot", info->DescribeKind(kAlarmLow));
}

// For an integer object the base, cut to a whole number, selects the kind: 1 is switch-off, 0 is
// switch-on, -1 is change and sets the base to 0. So 1.9 is cut to 1 and gives switch-off, while 5
// matches none of them and leaves no kind.
TEST_F(LoadDataCentreTest, IntegerObjectsWithoutKindTextsTakeTheirKindFromTheBase) {
  const struct {
    float base;
    std::uint32_t kinds;
    float baseAfter;
  } cases[] = {{1.0f, kAlarmSwitchOff, 1.0f}, {0.0f, kAlarmSwitchOn, 0.0f}, {-1.0f, kAlarmChange, 0.0f},
               {1.9f, kAlarmSwitchOff, 1.0f}, {5.0f, 0, 5.0f}};
  std::vector<ObjectRecordSpec> records;
  EntryBytes alarms;
  // One more than the cases, for the float object added after the loop. The count is written
  // before the bodies, so it has to be known here.
  alarms.I32(static_cast<std::int32_t>(std::size(cases)) + 1);
  for (size_t k = 0; k < std::size(cases); ++k) {
    ObjectRecordSpec r = Record(static_cast<std::int32_t>(k), kTypeInteger, "I" + std::to_string(k), "0");
    // Alarm numbers start at 10 while data ids start at 0, so taking one for the other would
    // attach nothing.
    r.alarmInfoId = static_cast<std::int32_t>(k) + 10;
    records.push_back(r);
    AlarmBodySpec body;
    // The integer objects must lose these stored bits: none of the expected kinds comes from the
    // entry.
    body.kindBits = 0x0F;
    body.base = cases[k].base;
    alarms.I32(r.alarmInfoId);
    centre_test::AppendAlarmBody(alarms, body);
  }
  // A float object keeps the kinds of its entry.
  ObjectRecordSpec flt = Record(static_cast<std::int32_t>(std::size(cases)), kTypeFloat, "F", "0");
  flt.alarmInfoId = 50;
  records.push_back(flt);
  AlarmBodySpec floatBody;
  floatBody.kindBits = 0x0F;
  // A base of 1 would mean switch-off for an integer object. Here it must change nothing, which
  // shows that the rule depends on the object's type.
  floatBody.base = 1.0f;
  floatBody.lowLow = -10;
  floatBody.low = -5;
  floatBody.high = 5;
  floatBody.highHigh = 10;
  alarms.I32(50);
  centre_test::AppendAlarmBody(alarms, floatBody);
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(static_cast<std::int32_t>(records.size()) - 1, records));
  PutEntry("VEXO_ALARMINFO", alarms.Array());

  ASSERT_EQ(1, centre.Load());
  CSingleLock lock(&centre.GetDataLock(), TRUE);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const CAlmInfo* info = centre.GetDataObj(static_cast<std::int32_t>(k))->GetAlarmInfo();
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(cases[k].kinds, info->GetKindBits()) << cases[k].base;
    EXPECT_EQ(cases[k].baseAfter, info->GetBase()) << cases[k].base;
  }
  EXPECT_EQ(0x0Fu, centre.GetDataObj(static_cast<std::int32_t>(std::size(cases)))->GetAlarmInfo()->GetKindBits());
}

// An alarm settings entry of one alarm information: high above 50.
CByteArray HighAlarmEntry(std::int32_t alarmInfoId) {
  EntryBytes alarms;
  AlarmBodySpec body;
  body.kindBits = kAlarmHigh;
  body.high = 50.0f;
  // The high-high limit lies far above the 60.5 that the tests load, and its kind bit is not set,
  // so a value above 50 raises the high alarm alone.
  body.highHigh = 1000.0f;
  alarms.I32(1).I32(alarmInfoId);
  centre_test::AppendAlarmBody(alarms, body);
  return alarms.Array();
}

// Writes the layout of SaveInfo.bin: the object count, then one text per object in id order. The
// count is written as given and is not compared with the number of texts.
CByteArray RetainedEntry(const std::vector<std::string>& texts, std::int32_t count) {
  EntryBytes e;
  e.I32(count);
  for (const std::string& t : texts) e.Str(t);
  return e.Array();
}

// The initial value 1 of F raises no alarm and the retained 60.5 does, being above 50. A high
// alarm after the load therefore shows that the alarms were evaluated after the retained values
// were applied.
TEST_F(LoadDataCentreTest, RetainedValuesAreAppliedUnclampedAndAlarmsEvaluatedLast) {
  ObjectRecordSpec integer = Record(0, kTypeInteger, "I", "1");
  integer.bound1 = 0;
  integer.bound2 = 10;
  ObjectRecordSpec flt = Record(1, kTypeFloat, "F", "1");
  flt.bound1 = 0;
  flt.bound2 = 100;
  flt.alarmInfoId = 3;
  ObjectRecordSpec text = Record(2, kTypeString, "S", "init");
  ObjectRecordSpec group = Record(3, kTypeGroup, "G", "");
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(3, {integer, flt, text, group}));
  PutEntry("VEXO_ALARMINFO", HighAlarmEntry(3));
  // A text belongs to an object by its position, so the group needs one too, although it is not
  // used as a value.
  PutEntry("SaveInfo.bin", RetainedEntry({" 99 ", "60.5", " kept ", "ignored"}, 4), 1);

  ASSERT_EQ(1, centre.Load());
  EXPECT_EQ(99, Int(0));  // beyond the maximum 10: not limited here
  EXPECT_EQ(60.5f, Float(1));
  // Retained texts are trimmed on their way into the value, as initial texts are.
  EXPECT_EQ("kept", Text(2));
  {
    CSingleLock lock(&centre.GetDataLock(), TRUE);
    EXPECT_EQ("1", centre.GetDataObj(0)->GetRetainedText());  // the retained text is the project's
  }
  std::uint32_t active = 0;
  ASSERT_EQ(kResultOk, centre.GetActiveAlarms(1, active));
  EXPECT_EQ(kAlarmHigh, active);
  CAlmEvent newest;
  // The search goes by serial: the event is given the newest serial, and FindBySerial fills in the
  // rest.
  newest.serial = centre.GetAlarmEventQueue().GetNewestSerial();
  ASSERT_EQ(0, centre.GetAlarmEventQueue().FindBySerial(newest));
  EXPECT_EQ(1, newest.dataId);
  EXPECT_EQ(kAlarmHigh, newest.kind);
  EXPECT_EQ(kAlarmRaised, newest.state);
  // The event carries the retained value, not the initial 1.
  EXPECT_EQ(60.5f, newest.floatValue);
}

// The load, the save of the retained values and the close call the storage
// with the data lock free: a history query holds the storage's lock while it
// asks the data centre for names, so a storage call under the data lock
// could wait for the query while the query waits for the data lock.
TEST_F(LoadDataCentreTest, TheStoredEntriesAreReadAndWrittenWithTheDataLockFree) {
  ObjectRecordSpec flt = Record(0, kTypeFloat, "F", "1");
  flt.bound1 = 0;
  flt.bound2 = 100;
  flt.alarmInfoId = 3;
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(0, {flt}));
  PutEntry("VEXO_ALARMINFO", HighAlarmEntry(3));
  PutEntry("SaveInfo.bin", RetainedEntry({"60.5"}, 1), 1);

  centre_test::FaultyStorage& storage = container.Storage();
  // From here on the storage counts the calls made to it, and separately those made while the
  // centre's data lock is held.
  storage.watchedLock = &centre.GetDataLock();
  ASSERT_EQ(1, centre.Load());
  EXPECT_EQ(60.5f, Float(0));
  std::uint32_t active = 0;
  ASSERT_EQ(kResultOk, centre.GetActiveAlarms(0, active));
  EXPECT_EQ(kAlarmHigh, active);
  const int loadCalls = storage.watchedCalls;
  // The lower bound keeps the last check from passing just because no call was counted.
  EXPECT_GE(loadCalls, 4);  // the users, the type information, the objects, the alarms, the retained values
  EXPECT_EQ(1, centre.SaveRetainedValues());
  // The save must reach the storage as well, or the check at the end would say nothing about it.
  EXPECT_GT(storage.watchedCalls, loadCalls);
  centre.Close();
  // The storage outlives the centre in the fixture, so its pointer to the centre's lock is cleared
  // before the centre is destroyed.
  storage.watchedLock = nullptr;
  EXPECT_EQ(0, storage.callsUnderWatchedLock) << "of " << storage.watchedCalls;
}

// One text stands against two objects. The texts are matched by position, so on a differing count
// the whole entry is left out and A keeps 1 instead of taking 7.
TEST_F(LoadDataCentreTest, RetainedValuesOfAnotherCountAreIgnored) {
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(1, {Record(0, kTypeInteger, "A", "1"), Record(1, kTypeInteger, "B", "2")}));
  PutEntry("SaveInfo.bin", RetainedEntry({"7"}, 1), 1);
  ASSERT_EQ(1, centre.Load());
  EXPECT_EQ(1, Int(0));
  EXPECT_EQ(2, Int(1));
}

// The first text, "7", is whole, yet A keeps 1: nothing is applied until the entry has been read
// to its end. Applying the texts while reading would leave a mix of old and new values.
TEST_F(LoadDataCentreTest, CutRetainedValuesChangeNothing) {
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(1, {Record(0, kTypeInteger, "A", "1"), Record(1, kTypeInteger, "B", "2")}));
  EntryBytes cut;
  cut.I32(2).Str("7").I32(40);  // the second text claims 40 bytes that are not there
  PutEntry("SaveInfo.bin", cut.Array(), 1);
  ASSERT_EQ(1, centre.Load());
  EXPECT_EQ(1, Int(0));
  EXPECT_EQ(2, Int(1));
}

// The container holds no SaveInfo.bin here, so the load takes the file of that name from the
// program directory, in the same layout.
TEST_F(LoadDataCentreTest, RetainedValuesFallBackToTheProgramDirectoryFile) {
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(0, {Record(0, kTypeInteger, "A", "1")}));
  programDir.Write("SaveInfo.bin", RetainedEntry({"42"}, 1).vec());
  ASSERT_EQ(1, centre.Load());
  EXPECT_EQ(42, Int(0));
}

TEST_F(LoadDataCentreTest, SaveRetainedValuesWritesEveryTextAndReportsFailure) {
  PutEntry("VEXO_DATACENTRE",
           DataCentreEntry(2, {Record(0, kTypeInteger, "A", "1"), Record(2, kTypeString, "C", " x ")}));
  ASSERT_EQ(1, centre.Load());
  // Setting property 6 of any object rewrites the whole entry.
  ASSERT_EQ(0u, centre.SetPropertyById(0, kPropRetainedText, 0, 0, CString("5"), kArgText));
  CByteArray stored;
  ASSERT_EQ(0, container.DiskSet().ReadEntry(CString("SaveInfo.bin"), stored, 1));
  EntryBytes expected;
  // The hole at id 1 is written as "0", so that the position of a text stays equal to its id. " x
  // " keeps its blanks, because the retained text is stored untrimmed.
  expected.I32(3).Str("5").Str("0").Str(" x ");
  EXPECT_EQ(expected.vec(), stored.vec());

  container.Storage().failEntryWrites = true;
  const int writes = container.Storage().entryWrites;
  EXPECT_EQ(0, centre.SaveRetainedValues());
  // A failed write is reported by the result 0 after one attempt; it is not repeated.
  EXPECT_EQ(writes + 1, container.Storage().entryWrites);
  // A centre that was given no storage reports the failure too, instead of using a null pointer.
  CCenterData withoutStorage;
  EXPECT_EQ(0, withoutStorage.SaveRetainedValues());
}

TEST_F(LoadDataCentreTest, RetainedValuesRoundTripIntoTheNextRun) {
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(1, {Record(0, kTypeInteger, "A", "1"), Record(1, kTypeFloat, "B", "2")}));
  ASSERT_EQ(1, centre.Load());
  ASSERT_EQ(kResultOk, centre.SetIntValue(0, 17));
  ASSERT_EQ(kResultOk, centre.SetFloatValue(1, 2.5f));
  // This copies the current values into the retained texts. Without it the save would write the
  // project's "1" and "2" again, and the next load would bring those back.
  centre.RetainAllValues();
  ASSERT_EQ(1, centre.SaveRetainedValues());
  // The second load starts from an emptied centre, so 17 and 2.5 can come just from the saved
  // entry.
  centre.Close();
  ASSERT_EQ(1, centre.Load());
  EXPECT_EQ(17, Int(0));
  EXPECT_EQ(2.5f, Float(1));
}

TEST_F(LoadDataCentreTest, DamagedEntriesLoadWhatIsWhole) {
  // Record count far beyond the bytes, a record cut in the middle.
  EntryBytes e;
  // The header words are the record count, the highest id and a third count. The highest id 2 sets
  // the number of objects, so the million claimed records do not enlarge it.
  e.I32(1000000).I32(2).I32(0);
  centre_test::AppendObjectRecord(e, Record(0, kTypeInteger, "Whole", "8"));
  EntryBytes second;
  centre_test::AppendObjectRecord(second, Record(1, kTypeInteger, "Cut", "9"));
  // The first 40 bytes of the second record are not enough for it, so id 1 remains an empty hole
  // while id 0, read before it, keeps its value 8.
  e.Raw(centre_test::Bytes(second.vec().begin(), second.vec().begin() + 40));
  PutEntry("VEXO_DATACENTRE", e.Array());
  ASSERT_EQ(1, centre.Load());
  ASSERT_EQ(3, centre.GetObjectCount());
  EXPECT_EQ(8, Int(0));
  std::int32_t type = -1;
  centre.GetTypeById(1, type);
  EXPECT_EQ(0, type);

  // A member count beyond the bytes left: the record is dropped, nothing is
  // allocated for it.
  EntryBytes huge;
  huge.I32(1).I32(0).I32(0);
  ObjectRecordSpec group = Record(0, kTypeGroup, "G", "");
  EntryBytes record;
  centre_test::AppendObjectRecord(record, group);
  centre_test::Bytes bytes = record.vec();
  // Field 29 (the member count) is the word before field 31 at the end.
  const size_t countAt = bytes.size() - 8;
  bytes[countAt] = 0xFF;
  bytes[countAt + 1] = 0xFF;
  bytes[countAt + 2] = 0xFF;
  // Stored low byte first, the count becomes 0x3FFFFFFF, over a thousand million members with
  // hardly any bytes behind it.
  bytes[countAt + 3] = 0x3F;
  huge.Raw(bytes);
  PutEntry("VEXO_DATACENTRE", huge.Array());
  centre.Close();
  ASSERT_EQ(1, centre.Load());
  // Dropping the record does not drop its position: the object of id 0 exists, with type 0.
  ASSERT_EQ(1, centre.GetObjectCount());
  centre.GetTypeById(0, type);
  EXPECT_EQ(0, type);

  // An object count no panel can hold is refused.
  EntryBytes absurd;
  absurd.I32(0).I32(0x7FFFFFF0).I32(0);
  PutEntry("VEXO_DATACENTRE", absurd.Array());
  centre.Close();
  // Unlike the damage above, this makes the load itself fail, and no objects are left behind.
  EXPECT_EQ(0, centre.Load());
  EXPECT_EQ(0, centre.GetObjectCount());
}

// The 12-byte entry: no record, highest id 0xFFFFF. The million objects it
// asks for are backed by no byte: as a short entry ends, the count is cut
// to what the bytes left can describe (none here) before any object is made.
TEST_F(LoadDataCentreTest, AnObjectCountThatNoBytesBackIsCutToTheBytes) {
  // The second word, low byte first, is 0x000FFFFF, that is 1048575 as the highest id and 1048576
  // objects.
  PutEntry("VEXO_DATACENTRE", EntryBytes().Raw(centre_test::Bytes{0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x0F, 0x00, 0x00,
                                                                  0x00, 0x00, 0x00}).Array());
  EXPECT_EQ(1, centre.Load());
  EXPECT_EQ(0, centre.GetObjectCount());

  // Holes are still taken while the entry has a byte for each id.
  centre.Close();
  EntryBytes holes;
  // One record at id 40 asks for 41 objects. Its own bytes are enough to back that number, so ids
  // 0 to 39 become holes and nothing is cut.
  holes.I32(1).I32(40).I32(0);
  centre_test::AppendObjectRecord(holes, Record(40, kTypeInteger, "Last", "6"));
  PutEntry("VEXO_DATACENTRE", holes.Array());
  ASSERT_EQ(1, centre.Load());
  EXPECT_EQ(41, centre.GetObjectCount());
  EXPECT_EQ(6, Int(40));
}

// A project entry that is on the disk but whose sectors fail their check
// (the storage answers 6) is not an empty project: the load fails, says
// which entry, and a later load of a whole entry works again.
TEST_F(LoadDataCentreTest, UnreadableProjectEntriesStopTheLoadAndSayWhich) {
  for (const char* damaged : {"VEXO_DATACENTRE", "VEXO_ALARMINFO"}) {
    // The message boxes are recorded globally, so they are emptied in each pass; the check below
    // expects exactly one.
    GetHeadlessMessageBoxes().Reset();
    centre.Close();
    // Both entries are written whole again before one of them is damaged, so the load can fail
    // just because of the entry named in this pass.
    PutEntry("VEXO_DATACENTRE", DataCentreEntry(1, {Record(0, kTypeInteger, "A", "4"), Record(1, kTypeFloat, "B", "1")}));
    PutEntry("VEXO_ALARMINFO", EntryBytes().I32(0).Array());
    const SectorExtentList extents = container.DiskSet().GetDisk(0)->FindItem(CString(damaged))->GetExtents();
    ASSERT_FALSE(extents.empty()) << damaged;
    // The change is made in the disk image, below the storage, so the sector's check value no
    // longer matches its content. Storing changed bytes through PutEntry would give them a
    // matching check value. The sectors are 1024 bytes, and the first extent gives the sector
    // number.
    container.Disk(0).image[static_cast<size_t>(extents.front().first) * 1024 + 14] ^= 0x01;  // a payload byte

    EXPECT_EQ(0, centre.Load()) << damaged;
    EXPECT_EQ(centre.GetUnreadableEntry(), CString(damaged));
    const auto boxes = GetHeadlessMessageBoxes().GetRecords();
    ASSERT_EQ(boxes.size(), 1u) << damaged;
    // The box text is GBK, so it is converted to UTF-8 before it is compared with the literals of
    // this source.
    EXPECT_EQ(Utf8FromGbk(boxes[0].text),
              std::string("工程数据") + damaged + "无法读出（已损坏），运行不能启动，请重新下载工程");

    centre.Close();
    PutEntry(damaged, std::string(damaged) == "VEXO_ALARMINFO"
                          ? EntryBytes().I32(0).Array()
                          : DataCentreEntry(1, {Record(0, kTypeInteger, "A", "4"), Record(1, kTypeFloat, "B", "1")}));
    EXPECT_EQ(1, centre.Load()) << damaged;
    // A load that succeeds also clears the name left by the failed one, so it cannot be shown for
    // a healthy project.
    EXPECT_TRUE(centre.GetUnreadableEntry().IsEmpty());
    EXPECT_EQ(4, Int(0));
  }
}

// A data-object entry that the load cannot take keeps the run from
// starting, and standard error and a box say why: one stored packed with an
// unpacked size not below 10240000 bytes (the container hands it over as its
// packed bytes, as every reader takes it), and one that asks for more
// objects than a panel holds.
TEST_F(LoadDataCentreTest, ADataCentreThatCannotBeLoadedSaysWhyOnStandardErrorAndInABox) {
  const struct {
    const char* what;
    CByteArray entry;
    // The two cases name the same entry and differ here: an unpacked size of 10400000, not below
    // 10240000, is past the limit, while an impossible object count makes the entry unreadable.
    // The operator is told to reduce the data objects in the first case and to download again in
    // the second.
    CCenterData::LoadFailure failure;
    const char* line;
    const char* box;
  } cases[] = {
      {"packed past the limit",
       EntryBytes().Raw(std::string("VEXOZIPE")).I32(10400000).I32(10400000).Raw(centre_test::Bytes{0x78, 0x9C, 0x03})
           .Array(),
       CCenterData::LoadFailure::pastPackedLimit,
       "vexo_runtime: the run was not started: the project entry VEXO_DATACENTRE is stored packed with an unpacked "
       "size of 10400000 bytes, not below the 10240000 bytes a packed entry may have, so it cannot be read; download "
       "a project with fewer data objects\n",
       "工程数据VEXO_DATACENTRE解压后有10400000字节，不小于压缩数据的上限10240000字节，无法读出，运行不能启动，"
       "请减少数据对象后重新下载工程"},
      {"too many objects", EntryBytes().I32(0).I32(0x7FFFFFF0).I32(0).Array(), CCenterData::LoadFailure::unreadable,
       "vexo_runtime: the run was not started: the project entry VEXO_DATACENTRE cannot be read (it is damaged); "
       "download the project again\n",
       "工程数据VEXO_DATACENTRE无法读出（已损坏），运行不能启动，请重新下载工程"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GetHeadlessMessageBoxes().Reset();
    centre.Close();
    PutEntry("VEXO_DATACENTRE", c.entry);
    // The capture covers the load alone. GetCapturedStderr ends it, so it is called once for each
    // capture and before a new one starts.
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, centre.Load());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(centre.GetLoadFailure(), c.failure);
    EXPECT_EQ(centre.GetUnreadableEntry(), CString("VEXO_DATACENTRE"));
    const auto boxes = GetHeadlessMessageBoxes().GetRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Utf8FromGbk(boxes[0].text), c.box);
    EXPECT_EQ(0, centre.GetObjectCount());
  }
  // A whole entry loads again, and says nothing.
  centre.Close();
  GetHeadlessMessageBoxes().Reset();
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(0, {Record(0, kTypeInteger, "A", "4")}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, centre.Load());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The failure kept from the last case must be gone after a load that succeeds.
  EXPECT_EQ(centre.GetLoadFailure(), CCenterData::LoadFailure::none);
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
  EXPECT_EQ(4, Int(0));
}

// A damaged data-object entry that the load can go on with (it reads what
// is whole and ends there) is said: which part broke, and what the run goes
// on without, on standard error at the load and in the operator's notice.
TEST_F(LoadDataCentreTest, ADamagedEntryThatStillLoadsSaysWhatTheRunGoesWithout) {
  // Appends whole integer records with ids 0 up to one below the number given, so that the damage
  // in a case lies where the case puts it.
  const auto whole = [](EntryBytes& e, std::int32_t records) {
    for (std::int32_t i = 0; i < records; ++i) centre_test::AppendObjectRecord(e, Record(i, kTypeInteger, "A", "4"));
  };
  EntryBytes counts;
  // Two of the three header words: the entry ends within its counts.
  counts.I32(1).I32(0);
  EntryBytes ids;
  // A highest id of -1 would simply mean no objects; -5 cannot be meant. The whole record of id 0
  // that follows is dropped, since there is no position for it.
  ids.I32(1).I32(-5).I32(0);
  whole(ids, 1);
  EntryBytes records;
  records.I32(3).I32(2).I32(0);
  whole(records, 1);
  records.I32(1).I32(-7);  // a record whose name is longer than the entry
  // These words keep bytes behind the bad name length, so the record fails because of that length
  // and not because the entry ends right there.
  for (int i = 0; i < 40; ++i) records.I32(0);
  EntryBytes negative;
  // The highest id is still 0, so one empty object is made although no record can be read.
  negative.I32(-2).I32(0).I32(0).Str("s");
  EntryBytes model;
  model.I32(1).I32(0).I32(0);
  whole(model, 1);
  // The length of this text is far beyond the bytes left. It is the first thing after the records,
  // so the records are kept and the object model is lost.
  model.I32(0x40000000);  // the record's text
  EntryBytes tail;
  tail.I32(1).I32(0).I32(0);
  whole(tail, 1);
  tail.Str("s");
  centre_test::AppendEmptyInstanceTree(tail);
  centre_test::AppendEmptyTypeNode(tail);
  // The text and the two empty trees before it are whole, so the object model counts as loaded and
  // just the last part is missing.
  tail.I32(5);  // five triples that are not there
  const std::string head = "vexo_runtime: the project entry VEXO_DATACENTRE is damaged: ";
  const std::string again = "; download the project again\n";
  const struct {
    const char* what;
    CByteArray entry;
    CCenterData::DamagedPart part;
    // The number of objects follows the highest id and not the records read: the case "records"
    // has 3 objects although one record was whole.
    std::int32_t objects;
    std::string line;
    std::string notice;
  } cases[] = {
      {"counts", counts.Array(), CCenterData::DamagedPart::counts, 0,
       head + "its counts cannot be read; the run goes on without data objects" + again,
       "其计数无法读出，运行中没有数据对象"},
      {"ids", ids.Array(), CCenterData::DamagedPart::objectIds, 0,
       head + "its highest object id, -5, is below -1; the run goes on with 0 data objects (the records of higher "
              "ids are dropped)" + again,
       "其最大对象编号与数据不符，运行中只有0个数据对象"},
      {"records", records.Array(), CCenterData::DamagedPart::records, 3,
       head + "only 1 of its 3 data object records can be read; the run goes on without the other records' data "
              "objects (their ids stay empty) and without the entry's object model" + again,
       "其3个数据对象记录只读出1个，其余的数据对象和对象模型缺失"},
      {"negative record count", negative.Array(), CCenterData::DamagedPart::records, 1,
       head + "its record count, -2, is negative; the run goes on without data object records and without the "
              "entry's object model" + again,
       "其数据对象记录数-2为负，运行中没有数据对象记录和对象模型"},
      {"model", model.Array(), CCenterData::DamagedPart::objectModel, 1,
       head + "its object model cannot be read; the run goes on with its 1 data object records and without the "
              "object model" + again,
       "其对象模型无法读出，运行中没有对象模型"},
      {"tail", tail.Array(), CCenterData::DamagedPart::tail, 1,
       head + "its last part cannot be read; the run goes on with all its data objects and object model (it does "
              "not use that part)" + again,
       "其末尾部分无法读出（运行不使用该部分）"},
      {"whole", DataCentreEntry(0, {Record(0, kTypeInteger, "A", "4")}), CCenterData::DamagedPart::none, 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    centre.Close();
    PutEntry("VEXO_DATACENTRE", c.entry);
    testing::internal::CaptureStderr();
    // Every case here loads with 1, so the result alone does not show the damage; the damaged
    // part, the line and the notice do.
    EXPECT_EQ(1, centre.Load());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(centre.GetDamagedPart(), c.part);
    EXPECT_EQ(centre.GetObjectCount(), c.objects);
    const std::string notice = Utf8FromGbk(centre.DamagedEntryNotice());
    // The notice is the part's own sentence between a fixed beginning and end. For a whole entry
    // it is empty, without that frame.
    EXPECT_EQ(notice, c.notice.empty() ? "" : "工程数据VEXO_DATACENTRE已损坏：" + c.notice + "；运行继续，请重新下载工程");
  }
}

// 300 random bytes in place of the entry never start a run silently: the
// load either refuses them or says what it went on without.
TEST_F(LoadDataCentreTest, RandomBytesInPlaceOfTheEntryAreNeverSilent) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    // The bytes follow from the seed alone, by unsigned arithmetic that wraps at 32 bits, so a
    // failing seed printed by the trace gives the same entry again.
    std::uint32_t state = seed * 2654435761u;
    centre_test::Bytes bytes(300);
    for (auto& b : bytes) {
      state = state * 1664525u + 1013904223u;
      // The top eight bits are used, because the low bits of such a generator repeat after few
      // steps.
      b = static_cast<std::uint8_t>(state >> 24);
    }
    centre.Close();
    GetHeadlessMessageBoxes().Reset();
    PutEntry("VEXO_DATACENTRE", EntryBytes().Raw(bytes).Array());
    testing::internal::CaptureStderr();
    const int loaded = centre.Load();
    const std::string said = testing::internal::GetCapturedStderr();
    // This part of the sentence occurs both in the line of a refused load and in that of a damaged
    // one, so the check holds for either outcome.
    EXPECT_NE(said.find("the project entry VEXO_DATACENTRE"), std::string::npos) << said;
    if (loaded == 1) {
      EXPECT_NE(centre.GetDamagedPart(), CCenterData::DamagedPart::none);
    }
  }
}

TEST_F(LoadDataCentreTest, EveryCutOfAnEntryLoadsWithoutHarm) {
  ObjectRecordSpec group = Record(2, kTypeGroup, "G", "");
  // The object mix brings a group with repeated members, a reference to alarm information and an
  // alarm text with an archive, so that cuts fall into lists and texts as well as single words.
  group.members = {0, 1, 1, 0};
  group.saveMode = 1;
  ObjectRecordSpec flt = Record(1, kTypeFloat, "F", "3.5");
  flt.alarmInfoId = 4;
  const CByteArray whole = DataCentreEntry(2, {Record(0, kTypeString, "S", "t"), flt, group});
  EntryBytes alarms;
  AlarmBodySpec body;
  body.alarmText = AlarmTextWithKindTexts("a");
  alarms.I32(1).I32(4);
  centre_test::AppendAlarmBody(alarms, body);
  const CByteArray wholeAlarms = alarms.Array();
  // Cut 0 puts no entry at all, so the first pass is the load without project data. Later passes
  // replace the entries with beginnings that are three bytes longer.
  for (int cut = 0; cut <= whole.GetSize(); cut += 3) {
    CByteArray part;
    part.Append(whole.GetData(), cut);
    CByteArray alarmPart;
    // The alarm entry is cut at the same length but has its own size, so the cut is limited to it;
    // past that point the alarm entry is whole.
    alarmPart.Append(wholeAlarms.GetData(), std::min(cut, wholeAlarms.GetSize()));
    if (!part.IsEmpty()) PutEntry("VEXO_DATACENTRE", part);
    if (!alarmPart.IsEmpty()) PutEntry("VEXO_ALARMINFO", alarmPart);
    ASSERT_EQ(1, centre.Load()) << cut;
    // The highest id is 2, so a cut may give fewer than three objects but not more.
    EXPECT_LE(centre.GetObjectCount(), 3) << cut;
    centre.Close();
  }
}

TEST_F(LoadDataCentreTest, CloseEmptiesEverything) {
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(0, {Record(0, kTypeInteger, "A", "1")}));
  ASSERT_EQ(1, centre.Load());
  CAlmEvent event;
  event.dataId = 0;
  centre.AnnounceAlarmEvent(event);
  ASSERT_GE(centre.GetAlarmEventQueue().GetNewestSerial(), 0);
  CUserTables* tables = nullptr;
  // The tables stay in the centre and are handed out by pointer. The same pointer is read after
  // Close, which must empty them in place: replacing them would leave holders of the pointer with
  // destroyed tables.
  centre.GetUserTables(tables);
  tables->groups.resize(2);
  tables->users.resize(1);
  centre.Close();
  EXPECT_TRUE(tables->groups.empty());
  EXPECT_TRUE(tables->users.empty());
  EXPECT_EQ(0, centre.GetObjectCount());
  std::int32_t i = 0;
  EXPECT_EQ(kResultBadId, centre.GetIntValue(0, i));
  EXPECT_EQ(kNameNotFound, centre.FindDataId(CString("A")));
  // An empty event queue answers -1, so the first serial after a load is not taken for an old one.
  EXPECT_EQ(-1, centre.GetAlarmEventQueue().GetNewestSerial());
}

// A loader that records what it sees, standing for the graphic object model.
class RecordingLoader : public IObjModelLoader {
public:
  // The loader has to leave the stream exactly behind the tree, since the type node is read from
  // the same stream next. It reads one node, two texts and four words, so it suits a root without
  // children.
  bool LoadInstanceTree(CByteStream& stream, std::unique_ptr<IObjModelInstance>& root) override {
    CString name;
    stream.ReadString(name);
    instanceName = name;
    // No instance is handed back: the centre has to manage with an empty root.
    root.reset();
    CString alias;
    stream.ReadString(alias);
    return SkipWords(stream, 4);
  }
  bool LoadTypeNode(CByteStream& stream) override {
    ++typeNodes;
    // The real skip moves the stream past the node, so the parts after it are still read from the
    // right place.
    return CObjModelSkipLoader::SkipTypeNode(stream);
  }
  bool CheckTypeRootIds() override {
    ++checks;
    return true;
  }
  // The word comes from the separate entry VEXO_DSTYPEINFO, not from the data-centre entry.
  bool LoadDeviceScriptTypes(CByteStream& stream) override {
    std::int32_t first = 0;
    stream.ReadInt32(first);
    deviceTypesFirstWord = first;
    return true;
  }
  static bool SkipWords(CByteStream& stream, int words) {
    for (int i = 0; i < words; ++i) {
      std::int32_t w = 0;
      if (!stream.ReadInt32(w)) return false;
    }
    return true;
  }

  CString instanceName;
  int typeNodes = 0;
  int checks = 0;
  std::int32_t deviceTypesFirstWord = 0;
};

TEST_F(LoadDataCentreTest, ObjectModelGoesToThePluggedLoader) {
  RecordingLoader loader;
  centre.SetObjModelLoader(&loader);
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(0, {Record(0, kTypeInteger, "A", "1")}));
  EntryBytes types;
  types.I32(4321);
  PutEntry("VEXO_DSTYPEINFO", types.Array());
  ASSERT_EQ(1, centre.Load());
  EXPECT_EQ("root", loader.instanceName);
  EXPECT_EQ(1, loader.typeNodes);
  EXPECT_EQ(1, loader.checks);
  EXPECT_EQ(4321, loader.deviceTypesFirstWord);
  // The loader is a local and is destroyed before the fixture's centre, so the centre must not
  // keep its address.
  centre.SetObjModelLoader(nullptr);
}

// Hand-written trees followed by a sentinel word: the skip must end exactly
// at the sentinel.
TEST(ObjModelSkipLoaderTest, SkipsNestedTreesExactly) {
  // A node is two texts and four words, the last being its number of children, which follow at
  // once. The root has two: "a", which holds "a1", and "b". So the order is root, a, a1, b.
  EntryBytes instance;
  instance.Str("root").Str("R").I32(1).I32(0x10).I32(0).I32(2);
  instance.Str("a").Str("").I32(0).I32(0x12).I32(1).I32(1);
  instance.Str("a1").Str("x").I32(0).I32(0x100).I32(2).I32(0);
  instance.Str("b").Str("").I32(0).I32(0x16).I32(3).I32(0);
  instance.I32(0x5E17);

  EntryBytes type;
  type.I32(16).I32(1).I32(0).I32(0).I32(-1);
  type.I32(2).I32(1).I32(0).I32(3).I32(0).I32(-1).I32(2).I32(0).I32(1).I32(0).I32(-1);  // two properties
  type.I32(1).I32(2).I32(1).I32(2).I32(100).I32(0).I32(2);                              // one method, two codes
  type.I32(1).I32(0).I32(-1).I32(0).I32(0);                                             // one auxiliary
  type.I32(1);                                                                          // one child:
  type.I32(22).I32(1).I32(0).I32(0).I32(-1).I32(0).I32(0).I32(0).I32(0).I32(1).I32(5).I32(0);
  type.I32(2).I32(7).I32(8).I32(1).Str("cat");                                          // categories
  type.I32(0x5E17);

  for (const EntryBytes* bytes : {&instance, &type}) {
    // Mode 1 fills the stream, Finish ends the writing, and mode 0 reads it back from the start.
    CByteStream stream(1);
    stream.Write(bytes->vec().data(), static_cast<std::int32_t>(bytes->vec().size()));
    stream.Finish();
    stream.SetMode(0);
    const bool skipped = bytes == &instance ? CObjModelSkipLoader::SkipInstanceTree(stream)
                                            : CObjModelSkipLoader::SkipTypeNode(stream);
    ASSERT_TRUE(skipped);
    std::int32_t sentinel = 0;
    ASSERT_TRUE(stream.ReadInt32(sentinel));
    // One word too few or too many in the skip would read something else here, or nothing.
    EXPECT_EQ(0x5E17, sentinel);
  }

  // A child count the bytes cannot hold fails at once.
  EntryBytes broken;
  // The last word claims 0x7FFFFFFF children with no bytes behind it. The skip must answer false
  // rather than go on for each claimed child.
  broken.Str("root").Str("").I32(0).I32(0).I32(0).I32(0x7FFFFFFF);
  CByteStream stream(1);
  stream.Write(broken.vec().data(), static_cast<std::int32_t>(broken.vec().size()));
  stream.Finish();
  stream.SetMode(0);
  EXPECT_FALSE(CObjModelSkipLoader::SkipInstanceTree(stream));
}

// The steps of the load and close that belong to the layers above.
class RecordingHooks : public ICenterDataRunHooks {
public:
  void ClearScriptExitFlag() override { calls.push_back("clear-exit"); }
  void AddAutoTask(std::int32_t id, std::int32_t period) override {
    calls.push_back("task " + std::to_string(id) + " " + std::to_string(period));
  }
  void GetPreloadWindowNames(CStringArray&) override { calls.push_back("windows"); }
  void ResetScriptTimers() override { calls.push_back("reset-timers"); }
  void ClearLibraryTable() override { calls.push_back("clear-libraries"); }
  void FreeLibraries() override { calls.push_back("free-libraries"); }
  void SaveScriptTimers() override { calls.push_back("save-timers"); }
  void CloseRecipes() override { calls.push_back("close-recipes"); }
  std::vector<std::string> calls;
};

TEST_F(LoadDataCentreTest, HooksRunInTheirOrder) {
  RecordingHooks hooks;
  centre.SetRunHooks(&hooks);
  ObjectRecordSpec group = Record(1, kTypeGroup, "G", "");
  // Save mode 2 with period 15 makes the load register the group as an automatic task, "task 1
  // 15": id, then period.
  group.saveMode = 2;
  group.savePeriod = 15;
  PutEntry("VEXO_DATACENTRE", DataCentreEntry(1, {Record(0, kTypeInteger, "A", "1"), group}));
  ASSERT_EQ(1, centre.Load());
  // The exit flag is cleared twice, once before the tasks are added and once after the timers are
  // reset. The list has to match as a whole, so an additional call would fail too.
  EXPECT_EQ((std::vector<std::string>{"clear-exit", "task 1 15", "reset-timers", "clear-exit", "clear-libraries"}),
            hooks.calls);
  // Emptied so that the next comparison holds just the steps of Close.
  hooks.calls.clear();
  centre.Close();
  EXPECT_EQ((std::vector<std::string>{"free-libraries", "save-timers", "close-recipes"}), hooks.calls);
  // The hooks are a local as well; the fixture's centre is destroyed later and must not call them
  // then.
  centre.SetRunHooks(nullptr);
}

}  // namespace
