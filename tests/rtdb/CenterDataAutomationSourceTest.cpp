// The automation object over a real data centre: values, records, groups and
// property reads by name and id with the interface's codes, the neighbours
// (devices and their collection threads, windows, strategies, expressions)
// with and without them installed, the main-window requests, the name lists
// and the timed group save with a real run database, and the test driver
// library calling back through it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/MainWindowMessages.h"
#include "os/DynamicLibrary.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "rtdb/AutomationCentre.h"
#include "rtdb/CenterData.h"
#include "rtdb/CenterDataAutomationServices.h"
#include "rtdb/CenterDataAutomationSource.h"
#include "rtdb/CentreTestSupport.h"
#include "rtdb/ChannelLink.h"
#include "rtdb/DataObj.h"
#include "rtdb/RtdbTestSupport.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseStorage.h"
#include "support/DataCentreBuilder.h"
#include "support/RecordingRunStorage.h"
#include "support/WaitUntil.h"

using namespace rtdb;
using centre_test::DataCentreEntry;
using centre_test::ObjectRecordSpec;

namespace {

using Args = std::vector<CDispVariant>;

// Uses EXPECT rather than ASSERT because a function that returns a value can't hold a gtest
// ASSERT. A refused call is reported with the member's name, and the test goes on with whatever
// `result` then holds. `args` is taken by value, so the helper owns the variants it passes on,
// while the Ref variants still point at the test's own variables.
CDispVariant Call(IDispatchObject& centre, const char* name, Args args, std::uint16_t flags = DISPATCH_METHOD) {
  CDispVariant result;
  EXPECT_EQ(S_OK, InvokeByName(centre, name, flags, args, &result)) << name;
  return result;
}

// For members whose result is a code or an id. The type is checked before the union field is read:
// a float result read through `l` would give its bit pattern rather than its value. Members with
// another result type go through Call and pick `text` or `f` themselves.
std::int32_t CallLong(IDispatchObject& centre, const char* name, Args args) {
  const CDispVariant r = Call(centre, name, std::move(args));
  EXPECT_EQ(VT_I4, r.GetType()) << name;
  return r.l;
}

// Every kind of data object lists "Value", "Name", "Min" and "Max" (the
// property numbers 0 to 3) except events, whose node is missing.
class FakePropertyNames : public IDataPropertyNames {
public:
  // The number is the position in the list, so "MIN" compares equal to names[2] and gives 2.
  // `number` is written only on a match, and the caller must go by the return value.
  bool FindPropertyNumber(std::int32_t node, const CString& property, int& number) override {
    if (node < 22 || node > 26 || node == 25) return false;
    const char* const names[] = {"Value", "Name", "Min", "Max"};
    for (int i = 0; i < 4; ++i) {
      if (property.CompareNoCase(names[i]) == 0) {
        number = i;
        return true;
      }
    }
    return false;
  }
};

// --- A data centre filled by the builder ------------------------------------------------

class AutomationOverCentreTest : public ::testing::Test {
protected:
  // The group takes its members by id, so Level and Count have to be added first, and the database
  // id has to be given before Build fills the centre. Six objects result, and the tests use 6 as
  // an id that belongs to none of them.
  void SetUp() override {
    DataCentreBuilder b;
    level = b.AddFloat("Level", 1.25f, 0.0f, 100.0f);
    count = b.AddInteger("Count", 7, -3, 10);
    note = b.AddString("Note", "hi");
    door = b.AddEvent("Door", "20240101000000000open");
    group = b.AddGroup("Line", {level, count});
    other = b.AddOther("Odd", 5);
    b.WithDatabaseId(note, 700);
    b.Build(centre);
  }

  // The order of these members matters: the source is built over the centre and the automation
  // object over the source. They are destroyed in reverse, so neither outlives the object it was
  // built on.
  CCenterData centre;
  CCenterDataAutomationSource source{centre};
  CAutomationCentre automation{source};
  std::int32_t level = 0, count = 0, note = 0, door = 0, group = 0, other = 0;
};

TEST_F(AutomationOverCentreTest, ValuesByNameAndIdWithTheInterfaceCodes) {
  EXPECT_EQ(6, Call(automation, "VexoDataNum", {}, DISPATCH_PROPERTYGET).l);
  // The name is found in spite of the blanks around it and the different case. The second argument
  // is the expected type: Count is an integer, type 1, so 1 gives its id and 2 gives -2. A name
  // that isn't a data object gives -1, and that includes system names such as "$Year".
  EXPECT_EQ(count, CallLong(automation, "GetDataID", {CDispVariant::Text(" count "), CDispVariant::Long(1)}));
  EXPECT_EQ(-2, CallLong(automation, "GetDataID", {CDispVariant::Text("Count"), CDispVariant::Long(2)}));
  EXPECT_EQ(-1, CallLong(automation, "GetDataID", {CDispVariant::Text("$Year"), CDispVariant::Long(0)}));
  EXPECT_EQ(-1, CallLong(automation, "GetDataID", {CDispVariant::Text(""), CDispVariant::Long(0)}));
  EXPECT_STREQ("Note", Call(automation, "GetDataName", {CDispVariant::Long(note)}).text);
  EXPECT_EQ(3, CallLong(automation, "GetDataType", {CDispVariant::Text("note")}));

  CDispVariant v;
  // Results come back through the RefVariant argument, which points at `v`; the return value is
  // just the code, 0 when the read is accepted. One variant serves several reads, so each check
  // looks at what the latest call left there.
  EXPECT_EQ(0, CallLong(automation, "GetValueFromID", {CDispVariant::Long(door), CDispVariant::RefVariant(&v)}));
  EXPECT_STREQ("20240101000000000open", v.text);
  // A system name that GetDataID doesn't resolve can still be read here, and the page number
  // arrives as a float.
  EXPECT_EQ(0, CallLong(automation, "GetValueFromName", {CDispVariant::Text("$PageNum"), CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(VT_R4, v.GetType());
  EXPECT_EQ(0, CallLong(automation, "GetValueFromID", {CDispVariant::Long(-12), CDispVariant::RefVariant(&v)}));
  ASSERT_EQ(VT_BSTR, v.GetType());
  EXPECT_EQ(8, v.text.GetLength()) << "the current time as hh:mm:ss";
  EXPECT_EQ(':', v.text.c_str()[2]);
  // Not every negative id can be read: -12 gives the time, while -14 is refused with 1.
  EXPECT_EQ(1, CallLong(automation, "GetValueFromID", {CDispVariant::Long(-14), CDispVariant::RefVariant(&v)}));
  // The variant is filled beforehand so that an untouched argument can be told from one that was
  // written: the call answers 0 for the type 5 object, yet the 42 stays.
  v = CDispVariant::Long(42);
  EXPECT_EQ(0, CallLong(automation, "GetValueFromID", {CDispVariant::Long(other), CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(42, v.l) << "another type code leaves the value";

  // A successful set answers the type of the object written: 1 integer, 2 float, 3 string, 4
  // event. A group takes no value and gives 0, and a refused set gives -1. The value is converted
  // to the object's own type, so 3.99 is cut to 3, not rounded to 4.
  EXPECT_EQ(1, CallLong(automation, "SetValueFromID", {CDispVariant::Long(count), CDispVariant::Double(3.99)}));
  std::int32_t i = 0;
  ASSERT_EQ(kResultOk, centre.GetIntValue(count, i));
  EXPECT_EQ(3, i);
  EXPECT_EQ(2, CallLong(automation, "SetValueFromName", {CDispVariant::Text("LEVEL"), CDispVariant::Long(40)}));
  float f = 0.0f;
  ASSERT_EQ(kResultOk, centre.GetFloatValue(level, f));
  EXPECT_FLOAT_EQ(40.0f, f);
  EXPECT_EQ(3, CallLong(automation, "SetValueFromID", {CDispVariant::Long(note), CDispVariant::Text("new")}));
  // An event's text starts with 17 digits, here 20240202000000000, followed by the event's own
  // text. "short" doesn't have this form and is refused with -1.
  EXPECT_EQ(4, CallLong(automation, "SetValueFromID", {CDispVariant::Long(door), CDispVariant::Text("20240202000000000shut")}));
  CString text;
  ASSERT_EQ(kResultOk, centre.GetStringValue(door, text));
  EXPECT_EQ(CString("20240202000000000shut"), text);
  EXPECT_EQ(-1, CallLong(automation, "SetValueFromID", {CDispVariant::Long(door), CDispVariant::Text("short")}));
  EXPECT_EQ(0, CallLong(automation, "SetValueFromID", {CDispVariant::Long(group), CDispVariant::Long(1)}));
  // The page number can be read by name but not set this way; SetValueArray in the next test does
  // set it, through its id -10.
  EXPECT_EQ(-1, CallLong(automation, "SetValueFromName", {CDispVariant::Text("$PageNum"), CDispVariant::Long(3)}));
  EXPECT_EQ(-1, CallLong(automation, "SetValueFromID", {CDispVariant::Long(6), CDispVariant::Long(3)}));

  // The database id 700 was given to Note in SetUp, and the two members translate in opposite
  // directions. 701 belongs to no object, hence -1.
  EXPECT_EQ(700, CallLong(automation, "GetDbIDFromID", {CDispVariant::Long(note)}));
  EXPECT_EQ(note, CallLong(automation, "GetIDFromDbID", {CDispVariant::Long(700)}));
  EXPECT_EQ(-1, CallLong(automation, "GetIDFromDbID", {CDispVariant::Long(701)}));
}

TEST_F(AutomationOverCentreTest, ValueArraysOverTheCentre) {
  // The two arrays run in parallel: values[i] belongs to ids[i]. The list mixes a float, an
  // integer, a string and the system id -10, so one call goes through a different conversion for
  // each entry.
  auto ids = std::make_shared<CSafeArray>(VT_I4, 4);
  auto values = std::make_shared<CSafeArray>(VT_R4, 4);
  const std::int32_t list[] = {level, count, note, -10};
  for (int i = 0; i < 4; ++i) ids->Longs()[i] = list[i];
  // A marker in the string's place. A string has no float value, so the entry has to come back as
  // -5, and the call still answers 0 for the array as a whole.
  values->Floats()[2] = -5.0f;
  EXPECT_EQ(0, CallLong(automation, "GetValueArray", {CDispVariant::Long(4), CDispVariant::RefArray(&ids),
                                                      CDispVariant::RefArray(&values)}));
  EXPECT_FLOAT_EQ(1.25f, values->Floats()[0]);
  EXPECT_FLOAT_EQ(7.0f, values->Floats()[1]) << "an integer converted to float";
  EXPECT_FLOAT_EQ(-5.0f, values->Floats()[2]) << "a string leaves its value";
  EXPECT_FLOAT_EQ(0.0f, values->Floats()[3]) << "the page number";
  // New values for the entries that can take a number. -2.9 becomes -2 for the integer object,
  // since truncation goes towards zero, and the 4 at index 3 goes to the page number.
  values->Floats()[0] = 55.5f;
  values->Floats()[1] = -2.9f;
  values->Floats()[3] = 4.0f;
  EXPECT_EQ(0, CallLong(automation, "SetValueArray", {CDispVariant::Long(4), CDispVariant::RefArray(&ids),
                                                      CDispVariant::RefArray(&values)}));
  float f = 0.0f;
  std::int32_t i = 0;
  ASSERT_EQ(kResultOk, centre.GetFloatValue(level, f));
  ASSERT_EQ(kResultOk, centre.GetIntValue(count, i));
  EXPECT_FLOAT_EQ(55.5f, f);
  EXPECT_EQ(-2, i) << "the float set fails, the integer set takes the truncated value";
  EXPECT_EQ(4, centre.GetPageNumber());
}

TEST_F(AutomationOverCentreTest, RecordsOfDataObjects) {
  {
    // The object is changed directly, past the centre's own setters, so the data lock is held
    // meanwhile. The block ends the lock before the automation calls start. The blanks in both
    // texts are there on purpose: the record has to come back trimmed, and " 25 " has to read as
    // 25.
    CSingleLock lock(&centre.GetDataLock(), TRUE);
    CDataObj& object = *centre.GetDataObj(count);
    object.SetFirstText(CString("  counts things "));
    object.SetExtraWord(4242);
    object.SetRetainedText(CString(" 25 "));
  }
  CString name;
  std::int32_t type = 0, extra = 0;
  float initial = 0.0f, maximum = 99.0f, minimum = 99.0f;
  CString first;
  // The last six arguments are the same for both record members, which differ just in the first
  // two: id in and name out, or name in and id out. The variants hold the addresses of the locals
  // above, so these have to stay alive until the last call.
  auto outputs = [&] {
    return Args{CDispVariant::RefLong(&type),     CDispVariant::RefFloat(&initial), CDispVariant::RefText(&first),
                CDispVariant::RefFloat(&maximum), CDispVariant::RefFloat(&minimum), CDispVariant::RefLong(&extra)};
  };
  Args byId{CDispVariant::Long(count), CDispVariant::RefText(&name)};
  for (const CDispVariant& v : outputs()) byId.push_back(v);
  EXPECT_EQ(0, CallLong(automation, "GetDataFromID", byId));
  EXPECT_EQ(CString("Count"), name);
  EXPECT_EQ(1, type);
  EXPECT_FLOAT_EQ(25.0f, initial) << "the retained text, not the value";
  EXPECT_EQ(CString("counts things"), first);
  EXPECT_FLOAT_EQ(10.0f, maximum);
  EXPECT_FLOAT_EQ(-3.0f, minimum);
  EXPECT_EQ(4242, extra);

  std::int32_t id = 0;
  // Reset to a value that no object here has as its limit, so that a range left unwritten shows up
  // as 99 and not as Count's range from the call before.
  maximum = minimum = 99.0f;
  Args byName{CDispVariant::Text("note"), CDispVariant::RefLong(&id)};
  for (const CDispVariant& v : outputs()) byName.push_back(v);
  EXPECT_EQ(0, CallLong(automation, "GetDataFromName", byName));
  EXPECT_EQ(note, id);
  EXPECT_EQ(3, type);
  EXPECT_FLOAT_EQ(99.0f, maximum) << "a string object has no range";
  // A system name has an id but no record: -11 is written to `id`, yet the call answers 1. A
  // caller can't take a filled id as a sign of success.
  byName[0] = CDispVariant::Text("$Date");
  EXPECT_EQ(1, CallLong(automation, "GetDataFromName", byName));
  EXPECT_EQ(-11, id);
  // The argument list is used again with another id; its remaining entries still point at the same
  // locals.
  byId[0] = CDispVariant::Long(6);
  EXPECT_EQ(1, CallLong(automation, "GetDataFromID", byId));
}

TEST_F(AutomationOverCentreTest, GroupMembersByName) {
  std::int32_t n = 0;
  auto ids = std::make_shared<CSafeArray>(VT_I4, 2, 1);
  // The count and the member ids come back through separate arguments, the ids in the order in
  // which the group was given them: Level, then Count.
  EXPECT_EQ(0, CallLong(automation, "GetGroupObj", {CDispVariant::Text("LINE"), CDispVariant::RefLong(&n),
                                                    CDispVariant::RefArray(&ids)}));
  EXPECT_EQ(2, n);
  EXPECT_EQ(level, ids->Longs()[0]);
  EXPECT_EQ(count, ids->Longs()[1]);
  // An object that isn't a group gives code 1 and a count of -1.
  EXPECT_EQ(1, CallLong(automation, "GetGroupObj", {CDispVariant::Text("Count"), CDispVariant::RefLong(&n),
                                                    CDispVariant::RefArray(&ids)}));
  EXPECT_EQ(-1, n);
  // Room for one id where the group has two. The code is 1 as well, but the count is still 2, so a
  // caller can tell an array that is too short from a name that is no group, and knows the size
  // needed.
  auto small = std::make_shared<CSafeArray>(VT_I4, 1);
  EXPECT_EQ(1, CallLong(automation, "GetGroupObj", {CDispVariant::Text("Line"), CDispVariant::RefLong(&n),
                                                    CDispVariant::RefArray(&small)}));
  EXPECT_EQ(2, n);
}

TEST_F(AutomationOverCentreTest, PropertiesByNameThroughTheObjectModelLists) {
  CDispVariant v = CDispVariant::Long(5);
  EXPECT_EQ(-3, CallLong(automation, "GetDataProperty", {CDispVariant::Text("Count"), CDispVariant::Text("Min"),
                                                         CDispVariant::RefVariant(&v)}))
      << "without the object model's lists no property has a number";
  EXPECT_EQ(5, v.l);
  FakePropertyNames names;
  // The source works with the caller's object, so `names` must stay alive while properties are
  // read. From here on a property name is turned into a number by the lists, and that number
  // selects what is read: "MIN" gives 2, and for Count the value is -3.
  source.SetPropertyNames(&names);
  EXPECT_EQ(0, CallLong(automation, "GetDataProperty", {CDispVariant::Text("count"), CDispVariant::Text("MIN"),
                                                        CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(VT_I4, v.GetType());
  EXPECT_EQ(-3, v.l);
  EXPECT_EQ(0, CallLong(automation, "GetDataProperty", {CDispVariant::Text("Level"), CDispVariant::Text("Value"),
                                                        CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(VT_R4, v.GetType());
  EXPECT_FLOAT_EQ(1.25f, v.f);
  EXPECT_EQ(0, CallLong(automation, "GetDataProperty", {CDispVariant::Text("Line"), CDispVariant::Text("Name"),
                                                        CDispVariant::RefVariant(&v)}));
  EXPECT_STREQ("Line", v.text);
  EXPECT_EQ(0, CallLong(automation, "GetDataProperty", {CDispVariant::Text("Note"), CDispVariant::Text("value"),
                                                        CDispVariant::RefVariant(&v)}));
  EXPECT_STREQ("hi", v.text);
  // A group's value fills nothing: no argument type, no variant.
  EXPECT_EQ(-3, CallLong(automation, "GetDataProperty", {CDispVariant::Text("Line"), CDispVariant::Text("Value"),
                                                         CDispVariant::RefVariant(&v)}));
  // The reasons for -3 differ: the lists have no node for events, while the number for a group's
  // value is found but leads to no value. A system name such as "$Time" fails earlier, at the
  // object itself, and gives -1.
  EXPECT_EQ(-3, CallLong(automation, "GetDataProperty", {CDispVariant::Text("Door"), CDispVariant::Text("Value"),
                                                         CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(-3, CallLong(automation, "GetDataProperty", {CDispVariant::Text("Odd"), CDispVariant::Text("Value"),
                                                         CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(-1, CallLong(automation, "GetDataProperty", {CDispVariant::Text("$Time"), CDispVariant::Text("Value"),
                                                         CDispVariant::RefVariant(&v)}));
}

// The centre is built a second time here, now with an alarm on Level. The ids kept by the fixture
// belong to the first build, so this test goes by name.
TEST_F(AutomationOverCentreTest, AlarmsThroughTheCentre) {
  {
    DataCentreBuilder b;
    const std::int32_t id = b.AddFloat("Level", 1.25f, 0.0f, 100.0f);
    b.WithAlarm(id, DataCentreAlarmSpec{});
    b.Build(centre);
  }
  EXPECT_EQ(0, CallLong(automation, "SetAlmValue", {CDispVariant::Text("Level"), CDispVariant::Float(80.0f),
                                                    CDispVariant::Long(3)}));
  float limit = 0.0f;
  // The limit is read back from the centre and not through the automation object. The kind passed
  // as 3 above is number 2 in the centre's own call.
  ASSERT_EQ(kResultOk, centre.GetAlarmLimit(0, 2, limit));
  EXPECT_FLOAT_EQ(80.0f, limit) << "kind 3 is the high limit";
  // Both an unknown kind, 9, and an unknown name answer 1, so the code doesn't say which of the
  // two was wrong.
  EXPECT_EQ(1, CallLong(automation, "SetAlmValue", {CDispVariant::Text("Level"), CDispVariant::Float(1.0f),
                                                    CDispVariant::Long(9)}));
  EXPECT_EQ(1, CallLong(automation, "SetAlmValue", {CDispVariant::Text("nope"), CDispVariant::Float(1.0f),
                                                    CDispVariant::Long(3)}));
  // EnableAlm answers the state before the call, as a float, which is why Call and `f` are used.
  // The first call switches the alarm off and keeps the old state, the second switches it on and
  // so answers 0, the third puts the old state back and answers 1.
  const float before = Call(automation, "EnableAlm", {CDispVariant::Text("Level"), CDispVariant::Float(0.0f)}).f;
  EXPECT_FLOAT_EQ(0.0f, Call(automation, "EnableAlm", {CDispVariant::Text("Level"), CDispVariant::Float(1.0f)}).f)
      << "the previous state is the one just set";
  EXPECT_FLOAT_EQ(1.0f, Call(automation, "EnableAlm", {CDispVariant::Text("Level"), CDispVariant::Float(before)}).f);
}

// Without neighbours the members answer their failure codes.
TEST_F(AutomationOverCentreTest, WithoutNeighboursTheFailureCodes) {
  EXPECT_EQ(0, CallLong(automation, "GetDeviceState", {CDispVariant::Text("Dev")}));
  EXPECT_EQ(0, CallLong(automation, "SetDevice", {CDispVariant::Text("Dev"), CDispVariant::Long(1), CDispVariant::Text("")}));
  EXPECT_STREQ("", Call(automation, "GetDeviceName", {CDispVariant::Long(0)}).text);
  EXPECT_STREQ("", Call(automation, "GetWindowName", {CDispVariant::Long(0)}).text);
  EXPECT_EQ(0, Call(automation, "VexoStgyNum", {}, DISPATCH_PROPERTYGET).l);
  EXPECT_STREQ("", Call(automation, "GetStgyName", {CDispVariant::Long(0)}).text);
  EXPECT_EQ(1, CallLong(automation, "SetStgy", {CDispVariant::Text("S")}));
  auto code = std::make_shared<CSafeArray>(VT_UI1, 4);
  // Filled beforehand to show that a failed RunExpress empties its output and doesn't leave the
  // old value for the caller to take as a result.
  CDispVariant out = CDispVariant::Long(3);
  EXPECT_EQ(1, CallLong(automation, "RunExpress", {CDispVariant::Array(code), CDispVariant::Long(4),
                                                   CDispVariant::RefVariant(&out), CDispVariant::Long(2)}));
  EXPECT_TRUE(out.IsEmpty());
  // No main window: the requests go nowhere and nothing is left behind.
  EXPECT_EQ(0, CallLong(automation, "SetActiveX", {CDispVariant::Text("a"), CDispVariant::Long(1), CDispVariant::Text("b")}));
  EXPECT_EQ(0, CallLong(automation, "SaveDataInit", {}));
}

class FakeWindows : public IAutomationWindows {
public:
  // Two windows, 0 and 1. Returning false for another index is what the automation object turns
  // into an empty name.
  bool GetWindowNameAt(std::int32_t index, CString& name) override {
    if (index < 0 || index > 1) return false;
    name = index == 0 ? CString("Main") : CString("Trend");
    return true;
  }
};

class FakeStrategies : public IAutomationStrategies {
public:
  std::int32_t GetStrategyCount() override { return 2; }
  bool GetStrategyName(std::int32_t index, CString& name) override {
    if (index < 0 || index > 1) return false;
    name = index == 0 ? CString("Start") : CString("Pump");
    return true;
  }
  // The name is recorded before it is compared, so the list also holds names that aren't found.
  // The result, 0 for found and 1 for not, is what SetStgy passes on.
  std::int32_t RunStrategyByName(const CString& name) override {
    ran.push_back(name.str());
    return name.CompareNoCase("pump") == 0 ? 0 : 1;
  }
  std::vector<std::string> ran;
};

// Float expressions give the number of bytes, text expressions the bytes.
class FakeExpressions : public IAutomationExpressions {
public:
  bool EvalExpression(const std::vector<std::uint8_t>& code, float& out) override {
    out = static_cast<float>(code.size());
    return true;
  }
  bool EvalStringExpression(const std::vector<std::uint8_t>& code, CString& out) override {
    // A failing case for the tests: an expression of no bytes is refused. The text below is made
    // with an explicit length because the bytes have no terminating zero.
    if (code.empty()) return false;
    out = CString(reinterpret_cast<const char*>(code.data()), static_cast<int>(code.size()));
    return true;
  }
};

TEST_F(AutomationOverCentreTest, WindowsStrategiesAndExpressionsOfTheNeighbours) {
  FakeWindows windows;
  FakeStrategies strategies;
  FakeExpressions expressions;
  // The source is given pointers to these locals, so they have to outlive the calls below.
  source.SetWindows(&windows);
  source.SetStrategies(&strategies);
  source.SetExpressions(&expressions);
  EXPECT_STREQ("Trend", Call(automation, "GetWindowName", {CDispVariant::Long(1)}).text);
  EXPECT_STREQ("", Call(automation, "GetWindowName", {CDispVariant::Long(2)}).text);
  EXPECT_EQ(2, Call(automation, "VexoStgyNum", {}, DISPATCH_PROPERTYGET).l);
  EXPECT_STREQ("Pump", Call(automation, "GetStgyName", {CDispVariant::Long(1)}).text);
  EXPECT_STREQ("", Call(automation, "GetStgyName", {CDispVariant::Long(-1)}).text);
  EXPECT_EQ(0, CallLong(automation, "SetStgy", {CDispVariant::Text("PUMP")}));
  EXPECT_EQ(1, CallLong(automation, "SetStgy", {CDispVariant::Text("none")}));
  EXPECT_EQ(std::vector<std::string>({"PUMP", "none"}), strategies.ran);

  auto code = std::make_shared<CSafeArray>(VT_UI1, 3);
  code->Bytes()[0] = 'a';
  code->Bytes()[1] = 'b';
  code->Bytes()[2] = 'c';
  CDispVariant out;
  // The second argument is the number of bytes to use and the last one the kind of result, 3 for
  // text and 2 for float. Two of the three bytes are taken, so the text is "ab"; with the length 3
  // and kind 2 the fake answers the byte count, 3.0.
  EXPECT_EQ(0, CallLong(automation, "RunExpress", {CDispVariant::Array(code), CDispVariant::Long(2),
                                                   CDispVariant::RefVariant(&out), CDispVariant::Long(3)}));
  EXPECT_STREQ("ab", out.text);
  EXPECT_EQ(0, CallLong(automation, "RunExpress", {CDispVariant::Array(code), CDispVariant::Long(3),
                                                   CDispVariant::RefVariant(&out), CDispVariant::Long(2)}));
  EXPECT_EQ(VT_R4, out.GetType());
  EXPECT_FLOAT_EQ(3.0f, out.f);
  // A length of 0 hands the fake no bytes, which it refuses. `out` still held 3.0 from the call
  // before and has to be emptied.
  EXPECT_EQ(1, CallLong(automation, "RunExpress", {CDispVariant::Array(code), CDispVariant::Long(0),
                                                   CDispVariant::RefVariant(&out), CDispVariant::Long(3)}));
  EXPECT_TRUE(out.IsEmpty());
}

// The main window: the retain-all request is sent and served before the
// call returns; SetActiveX posts its texts joined by 0x01.
class RetainingMainWindow : public CMessageTarget {
public:
  // The previous target is read in the initialiser list, before the new window takes its place in
  // the body; otherwise there would be nothing to put back.
  explicit RetainingMainWindow(CCenterData& centre) : m_centre(centre), m_previous(GetMainWindowTarget()) {
    SetMainWindowTarget(Create());
  }
  // The old target is put back before the window is destroyed, so that a request made in between
  // can't be addressed to a window that is gone.
  ~RetainingMainWindow() override {
    SetMainWindowTarget(m_previous);
    Destroy();
  }
  // The text of WMU_SET_ACTIVEX travels as a bare pointer in wParam and belongs to the receiver,
  // so it is put into a unique_ptr at once. The retain request carries nothing to free.
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_RETAIN_ALL_VALUES) m_centre.RetainAllValues();
    if (message == WMU_SET_ACTIVEX) {
      std::unique_ptr<CString> text(reinterpret_cast<CString*>(wParam));
      activeX.push_back(text->str());
      activeXNumbers.push_back(static_cast<std::int32_t>(lParam));
    }
    return 0;
  }
  std::vector<std::string> activeX;
  std::vector<std::int32_t> activeXNumbers;

private:
  CCenterData& m_centre;
  HWND m_previous;
};

TEST_F(AutomationOverCentreTest, TheShellSetsTheProjectFileNames) {
  source.SetProjectFileNames(CString("D:\\p\\Plant.mcg"), CString("D:\\p\\Plant.sav"));
  // Registration ties the class name to this source, so an object created by name works on the
  // fixture's centre. The count of 6 at the end shows that it is the same one.
  ASSERT_TRUE(RegisterAutomationCentre(source));
  std::shared_ptr<IDispatchObject> created;
  ASSERT_EQ(S_OK, CreateDispatchObject("QuorinRun.DataCentre", created));
  EXPECT_STREQ("D:\\p\\Plant.mcg", Call(*created, "VexoSetName", {}, DISPATCH_PROPERTYGET).text);
  EXPECT_STREQ("D:\\p\\Plant.sav", Call(*created, "VexoSaveName", {}, DISPATCH_PROPERTYGET).text);
  EXPECT_EQ(6, Call(*created, "VexoDataNum", {}, DISPATCH_PROPERTYGET).l);
  // The source is a member of the fixture and is destroyed with it, so the registration has to end
  // first.
  RevokeAutomationCentre();
}

TEST_F(AutomationOverCentreTest, MainWindowRequests) {
  RetainingMainWindow main(centre);
  // The value is changed after the build, so the retained text "9" can come only from the request.
  // It is checked without dispatching messages, which shows that the request was served before
  // SaveDataInit returned.
  ASSERT_EQ(kResultOk, centre.SetIntValue(count, 9));
  EXPECT_EQ(0, CallLong(automation, "SaveDataInit", {}));
  {
    CSingleLock lock(&centre.GetDataLock(), TRUE);
    EXPECT_EQ(CString("9"), centre.GetDataObj(count)->GetRetainedText());
  }
  EXPECT_EQ(0, CallLong(automation, "SetActiveX", {CDispVariant::Text("ctl"), CDispVariant::Long(-4), CDispVariant::Text("arg")}));
  // SetActiveX only posts, so the window sees nothing until its queue is emptied here.
  MSG msg;
  while (PeekMessage(&msg, main.GetSafeHwnd(), 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  ASSERT_EQ(1u, main.activeX.size());
  // The literal is split on purpose: a hex escape takes as many hex digits as follow, and the "a"
  // of "arg" would become part of \x01.
  EXPECT_EQ("ctl\x01" "arg", main.activeX[0]);
  EXPECT_EQ(-4, main.activeXNumbers[0]);
}

// --- Devices and their collection threads ------------------------------------------------

class FakeDevice : public IAutomationDevice {
public:
  FakeDevice(DWORD thread, DWORD periodThread) : m_thread(thread), m_periodThread(periodThread) {}
  bool IsEnabled() override { return enabled; }
  bool IsRunning() override { return running; }
  // The device's address serves as its mark in the messages, so a test can compare wParam with the
  // device it expects.
  WPARAM GetMessageParam() override { return reinterpret_cast<WPARAM>(this); }
  // Counts the checks so that a test can make the thread vanish between two of them. With
  // loseThreadAfter at 1 the first check gives true and the second false; at -1 the count plays no
  // part and hasThread alone decides.
  bool HasCollectionThread() override {
    const int n = ++threadChecks;
    return hasThread && (loseThreadAfter < 0 || n <= loseThreadAfter);
  }
  DWORD GetThreadId() override { return m_thread; }
  DWORD GetPeriodThreadId() override { return m_periodThread; }
  std::shared_ptr<CRequestSync> GetRequestSync() override { return sync; }
  void SetAnswerValue(std::int32_t value) override { answerValue = value; }
  std::int32_t GetAnswerValue() override { return answerValue; }

  bool enabled = true;
  bool running = true;
  bool hasThread = true;
  int loseThreadAfter = -1;
  // Atomic, like answerValue, because these fields can be touched by the test's thread as well as
  // by a collection thread.
  std::atomic<int> threadChecks{0};
  // Declared before `lock`, `answer` and `pending`, which are references into this object and are
  // bound in the order of declaration. It is handed out as a shared pointer, so a holder can keep
  // it alive apart from the device.
  const std::shared_ptr<CRequestSync> sync = std::make_shared<CRequestSync>();
  CCriticalSection& lock = sync->lock;
  CEvent& answer = sync->done;
  std::atomic<std::int32_t> answerValue{0};
  std::atomic<std::int32_t>& pending = sync->pendingWrites;

private:
  DWORD m_thread;
  DWORD m_periodThread;
};

// A collection thread: it takes every request off its queue, takes a write
// off the pending count (deleting its text) and answers with `reply`.
class CollectionThread {
public:
  struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;
  };

  // The queue is created here, on the caller's thread, before the new thread starts, so a request
  // posted right after construction finds it. The thread is started in the body and not in the
  // initialiser list, because it uses m_mutex and m_seen, which are declared after m_thread.
  CollectionThread(DWORD id, FakeDevice* answering, std::int32_t reply)
      : m_id(id), m_queue(msgcore::CreateQueue(id)) {
    m_thread = std::thread([this, answering, reply] {
      msgcore::BindQueueToCurrentThread(m_queue);
      MSG msg;
      while (GetMessage(&msg, HWND_THREAD_ONLY, 0, 0)) {
        Seen seen{msg.message, msg.wParam, msg.lParam, {}};
        if (msg.message == WMD_DEVICE_WRITE) {
          // The receiver owns the text of a write. It is copied into `seen` before the pointer is
          // freed, and lParam is then cleared so that no stale address is left in the record.
          std::unique_ptr<CString> text(reinterpret_cast<CString*>(msg.lParam));
          seen.text = text ? text->str() : std::string();
          seen.lParam = 0;
          if (answering != nullptr) --answering->pending;
        }
        {
          // Recorded before the answer is given, so a caller released by the event finds its
          // request in Taken() already.
          std::lock_guard<std::mutex> guard(m_mutex);
          m_seen.push_back(seen);
        }
        if (answering != nullptr) {
          answering->SetAnswerValue(reply);
          answering->answer.SetEvent();
        }
      }
      msgcore::BindQueueToCurrentThread(nullptr);
    });
  }
  ~CollectionThread() { Stop(); }

  // Ends the thread; everything posted before is seen.
  void Stop() {
    // A test calls Stop itself and the destructor calls it again; the second call finds nothing to
    // join. The queue is closed after the join, since the thread reads from it until WM_QUIT ends
    // its loop.
    if (!m_thread.joinable()) return;
    PostThreadMessage(m_id, WM_QUIT, 0, 0);
    m_thread.join();
    msgcore::CloseQueue(m_queue);
  }
  // Hands out a copy made under the lock, so a test may look at it while the thread goes on
  // recording.
  std::vector<Seen> Taken() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_seen;
  }

private:
  DWORD m_id;
  std::shared_ptr<CThreadQueue> m_queue;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<Seen> m_seen;
};

class FakeDevices : public IAutomationDevices {
public:
  IAutomationDevice* FindDeviceByName(const CString& name) override {
    return name.CompareNoCase("Pump") == 0 ? device : nullptr;
  }
  bool GetDeviceNameById(std::int32_t id, CString& name) override {
    if (id != 3) return false;
    name = CString("Pump");
    return true;
  }
  FakeDevice* device = nullptr;
};

// Two different ids, so that a test can tell which thread a request was sent to.
constexpr DWORD kDeviceThread = 0x7A000101;
constexpr DWORD kParentThread = 0x7A000102;

class AutomationDeviceTest : public AutomationOverCentreTest {
protected:
  void SetUp() override {
    // The base has to come first, as it builds the centre; the devices are then installed in the
    // source that both fixtures share.
    AutomationOverCentreTest::SetUp();
    devices.device = &device;
    source.SetDevices(&devices);
  }
  std::int32_t SetDevice(std::int32_t operation, const char* parameter) {
    return CallLong(automation, "SetDevice",
                    {CDispVariant::Text("pump"), CDispVariant::Long(operation), CDispVariant::Text(parameter)});
  }

  FakeDevice device{kDeviceThread, kParentThread};
  FakeDevices devices;
};

TEST_F(AutomationDeviceTest, StatesAndNames) {
  const struct {
    bool enabled, running;
    std::int32_t state;
  } cases[] = {{true, true, 1}, {true, false, 2}, {false, true, 3}, {false, false, 4}};
  // The expected state is 1 for enabled and running, plus 1 when the device isn't running, plus 2
  // when it isn't enabled: neither gives 4. 0 is left for a device that isn't found.
  for (const auto& c : cases) {
    device.enabled = c.enabled;
    device.running = c.running;
    EXPECT_EQ(c.state, CallLong(automation, "GetDeviceState", {CDispVariant::Text("PUMP")}));
    EXPECT_EQ(c.state, SetDevice(3, "")) << "operation 3 answers the state";
  }
  EXPECT_EQ(0, CallLong(automation, "GetDeviceState", {CDispVariant::Text("Fan")}));
  EXPECT_STREQ("Pump", Call(automation, "GetDeviceName", {CDispVariant::Long(3)}).text);
  EXPECT_STREQ("", Call(automation, "GetDeviceName", {CDispVariant::Long(4)}).text);
}

TEST_F(AutomationDeviceTest, RequestsArePostedToTheCollectionThreads) {
  // Both threads answer for the same device but with different values, 33 and 0. Operations 1, 2
  // and 4 return 0 although the device's answer value is 33, so only the write passes that value
  // on.
  CollectionThread own(kDeviceThread, &device, 33);
  CollectionThread parent(kParentThread, &device, 0);
  EXPECT_EQ(0, SetDevice(1, ""));
  EXPECT_EQ(0, SetDevice(2, ""));
  EXPECT_EQ(0, SetDevice(4, ""));
  EXPECT_EQ(33, SetDevice(6, "40001=5")) << "a write answers the device's answer value";
  EXPECT_EQ(0, SetDevice(5, "250ms"));
  // Both threads are ended before their records are read, so nothing is still on its way when the
  // messages are counted.
  own.Stop();
  parent.Stop();
  const WPARAM self = reinterpret_cast<WPARAM>(&device);
  const std::vector<CollectionThread::Seen> seen = own.Taken();
  ASSERT_EQ(4u, seen.size());
  // Operations 1 and 2 share one message and differ in lParam, 1 and 0; operation 4 has a message
  // of its own.
  EXPECT_EQ(0x802Eu, seen[0].message);
  EXPECT_EQ(self, seen[0].wParam);
  EXPECT_EQ(1, seen[0].lParam);
  EXPECT_EQ(0x802Eu, seen[1].message);
  EXPECT_EQ(0, seen[1].lParam);
  EXPECT_EQ(0x802Cu, seen[2].message);
  EXPECT_EQ(WMD_DEVICE_WRITE, seen[3].message);
  EXPECT_EQ("40001=5", seen[3].text);
  // The count goes up when a write is posted and down when the thread takes it, so it is back at
  // 0.
  EXPECT_EQ(0, device.pending.load());
  const std::vector<CollectionThread::Seen> toParent = parent.Taken();
  ASSERT_EQ(1u, toParent.size()) << "the period goes to the thread that collects the device";
  EXPECT_EQ(0x802Du, toParent[0].message);
  // The period is the number at the start of the text: "250ms" gives 250.
  EXPECT_EQ(250, toParent[0].lParam);
}

TEST_F(AutomationDeviceTest, RefusedAndUnwaitedRequests) {
  CollectionThread own(kDeviceThread, &device, 33);
  EXPECT_EQ(1, SetDevice(7, "")) << "an unknown operation";
  EXPECT_EQ(1, SetDevice(0, ""));
  // The high bits ask for no wait: the write goes out, the answer is 0.
  EXPECT_EQ(0, SetDevice(0x106, "x"));
  // A full write queue posts nothing more. The queue is filled once the
  // thread has taken the first write, which counts it off.
  ASSERT_TRUE(WaitUntil([&] { return own.Taken().size() == 1; }));
  // Set to the limit itself, which already counts as full. The result of the write isn't checked;
  // what counts is that just "x" is found after the thread has ended.
  device.pending = CCenterDataAutomationSource::kMaxPendingWrites;
  SetDevice(6, "dropped");
  own.Stop();
  const std::vector<CollectionThread::Seen> seen = own.Taken();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("x", seen[0].text);

  device.hasThread = false;
  EXPECT_EQ(0, SetDevice(1, "")) << "a device without its collection thread";
  EXPECT_EQ(0, CallLong(automation, "SetDevice", {CDispVariant::Text("Fan"), CDispVariant::Long(1), CDispVariant::Text("")}));
}

TEST_F(AutomationDeviceTest, AThreadLostOnTheWayIsNotWaitedFor) {
  // The first check finds a thread, the next one doesn't. No CollectionThread is made here, so
  // kDeviceThread has no queue either.
  device.loseThreadAfter = 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, SetDevice(6, "x"));
  // An unanswered request is waited for at least 2400 ms, as the short-period test below shows, so
  // returning within 2000 ms means the wait was given up.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  // The write was posted to a thread that has no queue any more: its text
  // was not left behind and the count was taken back.
  EXPECT_EQ(0, device.pending.load());
}

// A driver that calls back on its device's own collection thread would wait
// for an answer only that thread can give: it is not kept waiting.
TEST_F(AutomationDeviceTest, OnTheDevicesOwnThreadNothingIsWaitedFor) {
  // Both ids are those of the test's own thread, so whatever is posted lands in the queue of the
  // caller itself.
  FakeDevice self(GetCurrentThreadId(), GetCurrentThreadId());
  devices.device = &self;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, SetDevice(6, "x"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  MSG msg;
  int writes = 0;
  // The filter takes writes alone and leaves other messages in the queue. As with a collection
  // thread, the one who takes the message frees its text. The device's count isn't lowered here,
  // so it can be compared with the number of writes found.
  while (PeekMessage(&msg, HWND_THREAD_ONLY, WMD_DEVICE_WRITE, WMD_DEVICE_WRITE, PM_REMOVE)) {
    std::unique_ptr<CString> text(reinterpret_cast<CString*>(msg.lParam));
    EXPECT_EQ(CString("x"), *text);
    ++writes;
  }
  EXPECT_EQ(writes, self.pending.load()) << "a write is counted only when it was queued";
}

TEST_F(AutomationDeviceTest, AShortPeriodPostsNothingAndWaitsForTheAnswer) {
  CollectionThread own(kDeviceThread, &device, 0);
  CollectionThread parent(kParentThread, &device, 0);
  const auto start = std::chrono::steady_clock::now();
  // A period of 29 is too short to be passed on, while 250 was in the test above. With nothing
  // posted no thread sets the event, so the wait runs its full time and the result is 0.
  EXPECT_EQ(0, SetDevice(5, "29"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
  own.Stop();
  parent.Stop();
  EXPECT_TRUE(own.Taken().empty());
  EXPECT_TRUE(parent.Taken().empty());
}

// --- A loaded data centre with a run database -------------------------------------------------

using RecordingStorage = CRecordingRunStorage;

// The defaults shared by the records; save mode, members and alarm information are added by the
// caller. The database id is derived from the data id, so record 3 gets 303 and the two can't be
// mixed up unnoticed.
ObjectRecordSpec Record(std::int32_t id, std::int32_t type, const char* name, const char* initial) {
  ObjectRecordSpec r;
  r.dataId = id;
  r.type = type;
  r.name = name;
  r.initialText = initial;
  r.databaseId = 300 + id;
  return r;
}

class LoadedAutomationTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The tests compare fixed UTC seconds with local times, so the zone is pinned: one hour ahead
    // of UTC, two in summer, independent of the machine. tzset makes the C library take the new
    // value.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    // The storage, the container and the run database are connected before Load, so that they are
    // in place when the groups with saving are read.
    runDatabase.SetStorage(&storage);
    centre.SetStorage(&container.Storage());
    centre.AttachRunDatabase(&runDatabase);
    // 0 "grp" saved in its table, 1 "Level", 2 "Count" (both with alarm
    // information), 3 "Note", 4 "Other" (a group without saving), 5 "Abc"
    // (timed saving without a table).
    ObjectRecordSpec grp = Record(0, kTypeGroup, "grp", "");
    grp.saveMode = 1;
    grp.savePeriod = 60;
    grp.members = {1, 2};
    ObjectRecordSpec levelRecord = Record(1, kTypeFloat, "Level", "1.25");
    levelRecord.alarmInfoId = 0;
    ObjectRecordSpec countRecord = Record(2, kTypeInteger, "Count", "7");
    countRecord.alarmInfoId = 1;
    ObjectRecordSpec noteRecord = Record(3, kTypeString, "Note", "hi");
    ObjectRecordSpec otherRecord = Record(4, kTypeGroup, "Other", "");
    otherRecord.members = {3};
    ObjectRecordSpec abc = Record(5, kTypeGroup, "Abc", "");
    abc.saveMode = 2;
    abc.members = {3};
    container.Put("VEXO_DATACENTRE",
                  DataCentreEntry(5, {grp, levelRecord, countRecord, noteRecord, otherRecord, abc}, 1));
    ASSERT_EQ(1, centre.Load());
    // Throws away what was posted up to here, so ProcessRequests counts just the requests a test
    // causes.
    mainWindow.Take();
    source.SetPropertyNames(&names);
  }
  void TearDown() override {
    // Detaches the run database while both objects still exist. The zone is process-wide, so it is
    // removed as well and doesn't carry over into later tests.
    centre.AttachRunDatabase(nullptr);
    unsetenv("TZ");
    tzset();
  }

  // What the main window does with the posted save requests.
  int ProcessRequests() {
    int n = 0;
    for (const PostedMessage& m : mainWindow.Take(WMU_SAVE_REQUEST)) {
      runDatabase.ProcessSaveRequest(static_cast<int>(m.wParam));
      ++n;
    }
    return n;
  }

  // The order of declaration is the order of construction, reversed on destruction: the storage
  // outlives the run database, that outlives the centre, and the name lists outlive the source
  // that points to them.
  container_test::ScopedProgramDirectory programDir;
  MainWindowRecorder mainWindow;
  centre_test::CentreContainer container;
  RecordingStorage storage;
  CRunDatabase runDatabase;
  CCenterData centre;
  FakePropertyNames names;
  CCenterDataAutomationSource source{centre};
  CAutomationCentre automation{source};
};

TEST_F(LoadedAutomationTest, NameListsAreSortedIgnoringCase) {
  // This local hides the fixture's `names`, the property lists. The result is the number of names
  // written, 2, although the array has room for 5.
  auto names = std::make_shared<CSafeArray>(VT_BSTR, 5);
  EXPECT_EQ(2, CallLong(automation, "GetSaveDatName", {CDispVariant::RefArray(&names)}));
  EXPECT_EQ(CString("Abc"), names->Texts()[0]);
  EXPECT_EQ(CString("grp"), names->Texts()[1]);
  // Every group first, then the other objects with alarm information.
  EXPECT_EQ(5, CallLong(automation, "GetAlmDatName", {CDispVariant::RefArray(&names)}));
  // Two sorted runs, not one: Abc, grp, Other are the groups, then Count and Level follow. A
  // single sort would have put Count second.
  const std::vector<CString> expected{"Abc", "grp", "Other", "Count", "Level"};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], names->Texts()[i]) << i;
  // Two names don't fit into one place: the call answers -1 instead of a shortened list.
  auto small = std::make_shared<CSafeArray>(VT_BSTR, 1);
  EXPECT_EQ(-1, CallLong(automation, "GetSaveDatName", {CDispVariant::RefArray(&small)}));
}

TEST_F(LoadedAutomationTest, TimedGroupSaveCarriesTheLocalTime) {
  ASSERT_EQ(1, runDatabase.IsIndexValid(0));
  // 2024-07-01 12:30:15 local summer time.
  const double date = 45474.0 + (12 * 3600 + 30 * 60 + 15) / 86400.0;
  EXPECT_EQ(0, CallLong(automation, "SaveDataOnTime", {CDispVariant::Date(date), CDispVariant::Long(250), CDispVariant::Long(0)}));
  ASSERT_EQ(1, ProcessRequests());
  ASSERT_EQ(1u, storage.records.size());
  EXPECT_EQ("grp", storage.tables[0]);
  // 12:30:15 in summer is 10:30:15 UTC. Midnight UTC of that day is 1719792000, plus 37815 seconds
  // gives 1719829815. The milliseconds follow as a separate number at offset 4.
  EXPECT_EQ(1719829815, centre_test::I32At(storage.records[0], 0));
  EXPECT_EQ(250, centre_test::I32At(storage.records[0], 4));

  EXPECT_EQ(0, CallLong(automation, "SaveDataOnTime", {CDispVariant::Date(date), CDispVariant::Long(0), CDispVariant::Long(5)}))
      << "a group without a table is not stored";
  // A group without saving is accepted with 0 just like the one without a table, while 6, an id
  // with no object, gives 2. None of the three posts a request, which the count of 0 below checks
  // for them together.
  EXPECT_EQ(0, CallLong(automation, "SaveDataOnTime", {CDispVariant::Date(date), CDispVariant::Long(0), CDispVariant::Long(4)}));
  EXPECT_EQ(2, CallLong(automation, "SaveDataOnTime", {CDispVariant::Date(date), CDispVariant::Long(0), CDispVariant::Long(6)}));
  EXPECT_EQ(0, ProcessRequests());
  // Saving by name posts the same kind of request, and the case of the name doesn't matter. An
  // unknown name answers 1.
  EXPECT_EQ(0, CallLong(automation, "SaveData", {CDispVariant::Text("GRP")}));
  EXPECT_EQ(1, ProcessRequests());
  EXPECT_EQ(1, CallLong(automation, "SaveData", {CDispVariant::Text("nope")}));
}

TEST_F(LoadedAutomationTest, DriverLibraryReadsAndWritesTheCentre) {
  CDynamicLibrary driver;
  ASSERT_TRUE(driver.Load(VEXO_TEST_DRIVER)) << driver.LastError();
  using Entry = int (*)(IDispatchObject*);
  // The entry points are looked up by their plain names and cast to the signature the driver is
  // built with; a missing symbol is caught by the assertion before it is called.
  auto records = reinterpret_cast<Entry>(driver.Symbol("DriverDataRecords"));
  auto exchange = reinterpret_cast<Entry>(driver.Symbol("DriverExchange"));
  ASSERT_TRUE(records && exchange);

  // The library is given just the interface pointer, so what it reads and writes goes through the
  // automation object. The effect is then read from the centre directly: Level goes from 1.25 to
  // 2.25 and Count from 7 to 8.
  EXPECT_EQ(0, records(&automation));
  float level = 0.0f;
  std::int32_t count = 0;
  ASSERT_EQ(kResultOk, centre.GetFloatValue(1, level));
  ASSERT_EQ(kResultOk, centre.GetIntValue(2, count));
  EXPECT_FLOAT_EQ(2.25f, level);
  EXPECT_EQ(8, count);
  // The request has to be processed before `storage` has a record to look at.
  ASSERT_EQ(1, ProcessRequests()) << "the group was saved at its time";
  // 1719792000 plus 36000 seconds is 10:00:00 UTC, which is 12:00:00 local summer time on
  // 2024-07-01.
  EXPECT_EQ(1719828000, centre_test::I32At(storage.records[0], 0));

  EXPECT_EQ(0, exchange(&automation));
  ASSERT_EQ(kResultOk, centre.GetFloatValue(1, level));
  ASSERT_EQ(kResultOk, centre.GetIntValue(2, count));
  EXPECT_FLOAT_EQ(4.5f, level);
  EXPECT_EQ(3, count);
}

}  // namespace
