/*
 * Checks the automation object that scripts and driver libraries use to reach the data centre. An
 * in-memory FakeSource with five objects sits behind CAutomationCentre, and the tests call members
 * by name or by dispatch id with variant arguments, then look at the answer, the outputs and what
 * changed in the source. The source also records saves, counts writes and keeps the last property
 * node asked for, so a test can tell a refused call from one that got through. The last two tests
 * make the same calls from a loaded driver library, first with a pointer to the centre and then
 * with an object created from its registered class.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <ctime>
#include <string>
#include <tuple>

#include "os/DynamicLibrary.h"
#include "rtdb/AutomationCentre.h"
#include "rtdb/AutomationSource.h"

namespace {

// Objects: 0 "Level" float, 1 "Count" integer, 2 "Note" string, 3 "Door"
// event, 4 "Grp" group.
class FakeSource : public IAutomationSource {
public:
  struct Obj {
    // Takes only what the table of objects below needs; the retained text, first text, extra word
    // and range keep their defaults until a test changes them.
    Obj(std::string n, std::int32_t t, std::int32_t iv, float fv, CString tv)
        : name(std::move(n)), type(t), i(iv), f(fv), text(std::move(tv)) {}
    std::string name;
    std::int32_t type;
    std::int32_t i = 0;
    float f = 0.0f;
    CString text;
    CString retained = "0";
    CString first;
    std::int32_t extra = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
  };
  std::vector<Obj> objects{{"Level", AUTO_TYPE_FLOAT, 0, 1.25f, ""},
                           {"Count", AUTO_TYPE_INT, 7, 0.0f, ""},
                           {"Note", AUTO_TYPE_STRING, 0, 0.0f, "hi"},
                           {"Door", AUTO_TYPE_EVENT, 0, 0.0f, "2024-01-01 00:00 open"},
                           {"Grp", -1, 0, 0.0f, ""}};
  // Goes up only on a write that succeeded, so an unchanged count proves that a refused value
  // never got in.
  int sets = 0;
  int retains = 0;
  // The saves with a time that reached the data centre: seconds, ms, id.
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> timedSaves;
  // The ids with a stored history; at first only the group, id 4.
  std::vector<std::int32_t> stored{4};
  std::vector<std::int32_t> groupMembers{0, 1};

  static std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for a negative char, which
    // bytes above 127 may be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  bool Valid(std::int32_t id) const { return id >= 0 && id < static_cast<std::int32_t>(objects.size()); }
  // Gives 2 for an id out of range, 1 for another type and 0 for a match. With 2 the pointer is
  // left unset, so callers return on any non-zero code before they use o.
  std::uint32_t Typed(std::int32_t id, std::int32_t type, Obj*& o) {
    if (!Valid(id)) return 2;
    o = &objects[static_cast<size_t>(id)];
    return o->type == type ? 0 : 1;
  }

  AutomationProperties props;
  AutomationProperties& Properties() override { return props; }
  std::int32_t ObjectCount() override { return static_cast<std::int32_t>(objects.size()); }
  // Names match ignoring case and the first match wins. The one system variable known here, $time,
  // is found only when withSystem is set. On failure id is left as it was, so any id reported for
  // an unknown name comes from the centre and not from here.
  bool FindIdByName(const CString& name, bool withSystem, std::int32_t& id) override {
    const std::string n = Lower(static_cast<const char*>(name));
    if (withSystem && n == "$time") {
      id = -12;
      return true;
    }
    for (size_t i = 0; i < objects.size(); ++i)
      if (Lower(objects[i].name) == n) {
        id = static_cast<std::int32_t>(i);
        return true;
      }
    return false;
  }
  CString GetName(std::int32_t id) override { return Valid(id) ? CString(objects[static_cast<size_t>(id)].name) : CString(); }
  // A group answers -1 and an unknown id 0, so 0 must not be the type of a real object.
  std::int32_t GetType(std::int32_t id) override { return Valid(id) ? objects[static_cast<size_t>(id)].type : 0; }
  std::uint32_t GetIntValue(std::int32_t id, std::int32_t& v) override {
    Obj* o;
    if (auto r = Typed(id, AUTO_TYPE_INT, o)) return r;
    v = o->i;
    return 0;
  }
  std::uint32_t GetFloatValue(std::int32_t id, float& v) override {
    Obj* o;
    if (auto r = Typed(id, AUTO_TYPE_FLOAT, o)) return r;
    v = o->f;
    return 0;
  }
  std::uint32_t GetStringValue(std::int32_t id, CString& v) override {
    if (!Valid(id)) return 2;
    Obj& o = objects[static_cast<size_t>(id)];
    // An event is read as text just like a string, though it has its own setter below.
    if (o.type != AUTO_TYPE_STRING && o.type != AUTO_TYPE_EVENT) return 1;
    v = o.text;
    return 0;
  }
  std::uint32_t SetIntValue(std::int32_t id, std::int32_t v) override {
    Obj* o;
    if (auto r = Typed(id, AUTO_TYPE_INT, o)) return r;
    o->i = v;
    ++sets;
    return 0;
  }
  std::uint32_t SetFloatValue(std::int32_t id, float v) override {
    Obj* o;
    if (auto r = Typed(id, AUTO_TYPE_FLOAT, o)) return r;
    o->f = v;
    ++sets;
    return 0;
  }
  std::uint32_t SetStringValue(std::int32_t id, const CString& v) override {
    Obj* o;
    if (auto r = Typed(id, AUTO_TYPE_STRING, o)) return r;
    o->text = v;
    ++sets;
    return 0;
  }
  std::uint32_t SetEventValue(std::int32_t id, const CString& v, std::int32_t) override {
    Obj* o;
    if (auto r = Typed(id, AUTO_TYPE_EVENT, o)) return r;
    o->text = v;
    ++sets;
    return 0;
  }
  bool GetDataRecord(std::int32_t id, AutomationDataRecord& r) override {
    if (!Valid(id)) return false;
    const Obj& o = objects[static_cast<size_t>(id)];
    r.name = CString(o.name);
    r.type = o.type;
    r.retainedText = o.retained;
    r.firstText = o.first;
    // Only numbers have a range. For other types the centre must leave the caller's maximum and
    // minimum alone.
    r.hasRange = o.type == AUTO_TYPE_INT || o.type == AUTO_TYPE_FLOAT;
    r.minimum = o.minimum;
    r.maximum = o.maximum;
    r.extraWord = o.extra;
    return true;
  }
  bool GetGroupMembersByName(const CString& name, std::vector<std::int32_t>& members) override {
    std::int32_t id = 0;
    // The search leaves out system variables, so an id found here is never negative and can index
    // objects. A name that exists but is no group fails like an unknown one.
    if (!FindIdByName(name, false, id) || objects[static_cast<size_t>(id)].type != -1) return false;
    // The same list serves whichever group is named; a test that needs other members replaces
    // groupMembers.
    members = groupMembers;
    return true;
  }
  // Property 0 is the value, 1 the name; 9 answers an argument type no
  // variant is made of; a group's value cannot be read.
  std::uint32_t GetPropertyById(std::int32_t id, int property, float& f, std::int32_t& i, CString& text,
                                std::int32_t& argType) override {
    if (!Valid(id)) return 1;
    const Obj& o = objects[static_cast<size_t>(id)];
    if (property == 1) {
      text = CString(o.name);
      argType = 3;
      return 0;
    }
    if (property == 9) {
      argType = 7;
      return 0;
    }
    if (property != 0 || o.type == -1) return 1;
    // All three outputs are filled whatever the type; argType tells the centre which of them to
    // turn into a variant.
    f = o.f;
    i = o.i;
    text = o.text;
    argType = o.type;
    return 0;
  }
  // Nodes 22 to 24 and 26 list "Value", "Name" and (at 9) "Odd"; 25 has no list.
  bool FindPropertyNumber(std::int32_t node, const CString& property, int& number) override {
    // Noted before the node is checked, so that a test can see which node the centre chose.
    lastNode = node;
    if (node < 22 || node > 26 || node == 25) return false;
    const std::string p = Lower(static_cast<const char*>(property));
    if (p == "value") number = 0;
    else if (p == "name") number = 1;
    else if (p == "odd") number = 9;
    else return false;
    return true;
  }
  bool IsHistoryStored(std::int32_t id) override {
    return std::find(stored.begin(), stored.end(), id) != stored.end();
  }
  std::uint32_t SaveDataAtTime(std::int32_t seconds, std::int32_t ms, std::int32_t id) override {
    timedSaves.emplace_back(seconds, ms, id);
    // 1 means saved here, while SaveDataOnTime answers 0 for the same call.
    return 1;
  }
  std::int32_t lastNode = 0;
  // Gives each system id its own number, such as 30.0 for id -3.
  float SystemNumber(std::int32_t id) override { return static_cast<float>(-id * 10); }
  CString SystemText(std::int32_t id) override { return id == -12 ? CString("12:00:00") : CString("sys"); }
  int GetDeviceState(const CString& d) override { return d == CString("Dev") ? 1 : 0; }
  int SetDevice(const CString&, std::int32_t op, const CString&) override { return op == 6 ? 33 : 0; }
  CString GetDeviceName(std::int32_t id) override { return id == 1 ? CString("Dev") : CString(); }
  CString GetWindowName(std::int32_t i) override { return i == 0 ? CString("Main") : CString(); }
  std::int32_t StrategyCount() override { return 3; }
  CString GetStgyName(std::int32_t i) override { return i == 2 ? CString("S2") : CString(); }
  std::int32_t RunStrategyByName(const CString& n) override { return n == CString("S2") ? 0 : -1; }
  // Only Level with kind 3 is accepted, so SetAlmValue succeeds only if it passes on both the
  // right id and the right kind.
  bool SetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float) override { return id == 0 && kind == 3; }
  bool EnableAlarm(std::int32_t id, bool) override { return id == 0; }
  // Succeeds with 1, which SaveData turns into 0 for its caller.
  int SaveDataById(std::int32_t) override { return 1; }
  void RetainAll() override { ++retains; }
  void PostSetActiveX(const CString&, std::int32_t, const CString&) override {}
  // Database ids are the object ids moved up by 100 with no range check, so id 5 would give 105.
  // The centre has to refuse an unknown id itself.
  std::int32_t GetDbId(std::int32_t id) override { return id + 100; }
  // 100 to 104 stand for the five objects; anything else is -1.
  std::int32_t FindIdByDbId(std::int32_t db) override { return db >= 100 && db < 105 ? db - 100 : -1; }
  bool EvalExpression(const std::vector<std::uint8_t>& code, float& out) override {
    if (code.empty()) return false;
    // The result is the number of code bytes received, which shows whether the centre cut the
    // array to the length the caller gave.
    out = static_cast<float>(code.size());
    return true;
  }
  bool EvalStringExpression(const std::vector<std::uint8_t>& code, CString& out) override {
    // Built with an explicit length because the code bytes have no terminating zero.
    out = CString(reinterpret_cast<const char*>(code.data()), static_cast<int>(code.size()));
    return true;
  }
  std::vector<CString> TimedSaveGroupNames() override { return {"A", "b", "C"}; }
  std::vector<CString> AlarmObjectNames() override { return {"Grp", "Level"}; }
};

class AutomationCentreTest : public ::testing::Test {
protected:
  // Expects S_OK but does not stop the test, so after a failed call the caller goes on with
  // whatever result holds. args is taken by value: outputs come back through the Ref variants,
  // which point at the caller's variables.
  CDispVariant Call(const char* name, std::vector<CDispVariant> args, std::uint16_t flags = DISPATCH_METHOD) {
    CDispVariant result;
    EXPECT_EQ(S_OK, InvokeByName(centre, name, flags, args, &result)) << name;
    return result;
  }
  // Also checks that the answer is a 32-bit long, not just a value that would convert to one.
  std::int32_t CallLong(const char* name, std::vector<CDispVariant> args) {
    CDispVariant r = Call(name, std::move(args));
    EXPECT_EQ(VT_I4, r.GetType()) << name;
    return r.l;
  }
  FakeSource source;
  // Must stay below source: members are built in the order of declaration and destroyed in
  // reverse, so the source is there as long as the centre over it.
  CAutomationCentre centre{source};
};

// The dispatch ids are the positions in the interface's member table:
// properties first, then the methods, each in their order.
TEST_F(AutomationCentreTest, DispatchIdsFollowTheMemberTable) {
  const char* const table[] = {
      "WinVer", "VexoVer", "VexoSetName", "VexoSaveName", "SvrDevice", "SvrPackage", "ParentDev", "VexoStgyNum",
      "VexoWinNum", "VexoDevNum", "VexoDataNum", "GetWindowState", "GetDeviceState", "SetWindow", "SetDevice",
      "SetStgy", "GetValueArray", "SetValueArray", "GetDataID", "GetDataName", "GetWindowName", "GetDeviceName",
      "GetStgyName", "GetValueFromID", "GetValueFromName", "SetValueFromID", "SetValueFromName", "GetDataFromID",
      "GetDataFromName", "GetGroupObj", "GetDbIDFromID", "GetIDFromDbID", "GetSaveDatName", "GetAlmDatName",
      "GetDataType", "DelAlmDat", "DelAllAlmDat", "MoveAlmDat", "SetAlmValue", "GetAlmValue", "DelSaveDat",
      "DelAllSaveDat", "ChangeSaveDat", "MoveSaveDat", "SaveData", "SaveDataInit", "RunExpress", "SetActiveX",
      "EnableAlm", "SaveDataOnTime", "FileNameStore", "FileNameRestore", "GetDataProperty", "SetDataProperty"};
  // Guards the table itself: with a name lost or added by mistake, the ids checked below would
  // shift.
  ASSERT_EQ(54u, sizeof table / sizeof table[0]);
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
    DISPID id = 0;
    ASSERT_EQ(S_OK, centre.GetIDsOfNames(table[i], id)) << table[i];
    // Ids count from 1, so the entry at index 27, GetDataFromID, has id 28. Callers may keep these
    // numbers, so a member must not be moved or put in between.
    EXPECT_EQ(static_cast<DISPID>(i + 1), id) << table[i];
  }
  DISPID id = 0;
  ASSERT_EQ(S_OK, centre.GetIDsOfNames("getdatafromid", id));
  EXPECT_EQ(28, id) << "names are compared ignoring case";
  EXPECT_EQ(DISP_E_UNKNOWNNAME, centre.GetIDsOfNames("NoSuchMember", id));
  std::vector<CDispVariant> none;
  // 55 is one past the last member and 0 one before the first.
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, centre.Invoke(55, DISPATCH_METHOD, none, nullptr));
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, centre.Invoke(0, DISPATCH_METHOD, none, nullptr));
  // A member called by its id: 19 is GetDataID.
  std::vector<CDispVariant> args{CDispVariant::Text("Note"), CDispVariant::Long(0)};
  CDispVariant result;
  ASSERT_EQ(S_OK, centre.Invoke(19, DISPATCH_METHOD, args, &result));
  EXPECT_EQ(2, result.l);
}

TEST_F(AutomationCentreTest, PropertiesGetAndPut) {
  EXPECT_EQ(120, Call("VexoVer", {}, DISPATCH_PROPERTYGET).l);
  // The count comes from the source, which has five objects.
  EXPECT_EQ(5, Call("VexoDataNum", {}, DISPATCH_PROPERTYGET).l);
  EXPECT_EQ(3, Call("VexoStgyNum", {}, DISPATCH_PROPERTYGET).l);
  EXPECT_EQ(-1, Call("VexoWinNum", {}, DISPATCH_PROPERTYGET).l);
  Call("VexoDataNum", {CDispVariant::Long(77)}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(5, Call("VexoDataNum", {}, DISPATCH_PROPERTYGET).l) << "a set is ignored";
  EXPECT_STREQ("", Call("VexoSetName", {}, DISPATCH_PROPERTYGET).text);
  // Unlike the counts, the set name is really stored and can be read back.
  Call("VexoSetName", {CDispVariant::Text("D:\\p\\Plant.mcg")}, DISPATCH_PROPERTYPUT);
  EXPECT_STREQ("D:\\p\\Plant.mcg", Call("VexoSetName", {}, DISPATCH_PROPERTYGET).text);
  EXPECT_FALSE(Call("SvrDevice", {}, DISPATCH_PROPERTYGET).dispatch);
  EXPECT_EQ(1, Call("WinVer", {}, DISPATCH_PROPERTYGET).l);
}

// The member properties are the data centre's: every automation object made
// over it sees what another one (or the shell) set.
TEST_F(AutomationCentreTest, PropertiesAreSharedByEveryObjectOverTheCentre) {
  // Owned by a shared pointer because the property keeps a share in the object put into it.
  auto kept = std::make_shared<CAutomationCentre>(source);
  Call("SvrPackage", {CDispVariant::Dispatch(kept)}, DISPATCH_PROPERTYPUT);
  Call("VexoSaveName", {CDispVariant::Text("Plant.sav")}, DISPATCH_PROPERTYPUT);
  CAutomationCentre second(source);
  std::vector<CDispVariant> none;
  CDispVariant r;
  ASSERT_EQ(S_OK, InvokeByName(second, "VexoSaveName", DISPATCH_PROPERTYGET, none, &r));
  EXPECT_STREQ("Plant.sav", r.text);
  ASSERT_EQ(S_OK, InvokeByName(second, "SvrPackage", DISPATCH_PROPERTYGET, none, &r));
  EXPECT_EQ(kept, r.dispatch);
  ASSERT_EQ(S_OK, InvokeByName(second, "ParentDev", DISPATCH_PROPERTYGET, none, &r));
  EXPECT_FALSE(r.dispatch);
  // The source would otherwise own an object that is built over that same source. Dropping the
  // share here lets the object go at the end of the test, while the source still exists.
  source.props.svrPackage.reset();
}

TEST_F(AutomationCentreTest, DataIdsNamesAndTypes) {
  EXPECT_EQ(1, CallLong("GetDataID", {CDispVariant::Text("count"), CDispVariant::Long(0)}));
  // A second argument other than 0 is the type the object must have. Count is an integer, type 1,
  // so asking for 2 gives -2, apart from the -1 of an unknown name.
  EXPECT_EQ(-2, CallLong("GetDataID", {CDispVariant::Text("Count"), CDispVariant::Long(2)}));
  EXPECT_EQ(-1, CallLong("GetDataID", {CDispVariant::Text("nope"), CDispVariant::Long(0)}));
  // System variables can be read by name but have no data id to hand out here.
  EXPECT_EQ(-1, CallLong("GetDataID", {CDispVariant::Text("$Time"), CDispVariant::Long(0)}));
  EXPECT_STREQ("Note", Call("GetDataName", {CDispVariant::Long(2)}).text);
  EXPECT_STREQ("", Call("GetDataName", {CDispVariant::Long(9)}).text);
  EXPECT_EQ(3, CallLong("GetDataType", {CDispVariant::Text("Note")}));
  EXPECT_EQ(0, CallLong("GetDataType", {CDispVariant::Text("nope")}));
}

TEST_F(AutomationCentreTest, ValuesAreReadByTypeWithSystemVariables) {
  CDispVariant v;
  EXPECT_EQ(0, CallLong("GetValueFromID", {CDispVariant::Long(1), CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(VT_I4, v.GetType());
  EXPECT_EQ(7, v.l);
  EXPECT_EQ(0, CallLong("GetValueFromID", {CDispVariant::Long(3), CDispVariant::RefVariant(&v)}));
  EXPECT_STREQ("2024-01-01 00:00 open", v.text);
  // A negative id is a system variable; this one comes from SystemNumber and so arrives as a
  // float.
  EXPECT_EQ(0, CallLong("GetValueFromID", {CDispVariant::Long(-3), CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(VT_R4, v.GetType());
  EXPECT_EQ(0, CallLong("GetValueFromName", {CDispVariant::Text("$time"), CDispVariant::RefVariant(&v)}));
  EXPECT_STREQ("12:00:00", v.text);
  // -14 is no system variable and 5 is one past the last object; both are refused.
  EXPECT_EQ(1, CallLong("GetValueFromID", {CDispVariant::Long(-14), CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(1, CallLong("GetValueFromID", {CDispVariant::Long(5), CDispVariant::RefVariant(&v)}));
  v = CDispVariant::Long(99);
  // Reading a group counts as success although there is no value to give.
  EXPECT_EQ(0, CallLong("GetValueFromID", {CDispVariant::Long(4), CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(99, v.l) << "a group leaves the value unchanged";
}

TEST_F(AutomationCentreTest, SetsConvertAndAnswerTheTypeCode) {
  // The answer is the type code of the object written, 1 for an integer, and not a plain success
  // flag. The double is cut, not rounded: 3.99 becomes 3.
  EXPECT_EQ(1, CallLong("SetValueFromID", {CDispVariant::Long(1), CDispVariant::Double(3.99)}));
  EXPECT_EQ(3, source.objects[1].i);
  // Text is not parsed into a number, even when it holds one.
  EXPECT_EQ(-1, CallLong("SetValueFromID", {CDispVariant::Long(1), CDispVariant::Text("5")}));
  std::int16_t s = -4;
  // A reference to a variant that itself refers to a short: the centre must follow both steps to
  // reach -4.
  CDispVariant inner = CDispVariant::RefShort(&s);
  EXPECT_EQ(2, CallLong("SetValueFromID", {CDispVariant::Long(0), CDispVariant::RefVariant(&inner)}));
  EXPECT_FLOAT_EQ(-4.0f, source.objects[0].f);
  EXPECT_EQ(3, CallLong("SetValueFromName", {CDispVariant::Text("NOTE"), CDispVariant::Text("new")}));
  EXPECT_STREQ("new", source.objects[2].text);
  const int before = source.sets;
  EXPECT_EQ(-1, CallLong("SetValueFromID", {CDispVariant::Long(3), CDispVariant::Text("10 chars!!")}))
      << "an event text too short to carry its stamp sets nothing";
  EXPECT_EQ(before, source.sets);
  EXPECT_EQ(4, CallLong("SetValueFromID", {CDispVariant::Long(3), CDispVariant::Text("2024-02-02 10:00 shut")}));
  // A group has no value to set and answers 0, while an unknown id or name answers -1.
  EXPECT_EQ(0, CallLong("SetValueFromID", {CDispVariant::Long(4), CDispVariant::Long(1)}));
  EXPECT_EQ(-1, CallLong("SetValueFromID", {CDispVariant::Long(-1), CDispVariant::Long(1)}));
  EXPECT_EQ(-1, CallLong("SetValueFromName", {CDispVariant::Text("nope"), CDispVariant::Long(1)}));
}

TEST_F(AutomationCentreTest, ValueArraysCheckTypeAndSize) {
  auto ids = std::make_shared<CSafeArray>(VT_I4, 3);
  auto values = std::make_shared<CSafeArray>(VT_R4, 3);
  // Ids of a float, an integer and a string, so one call covers a direct copy, a conversion and an
  // object that has no number.
  ids->Longs()[0] = 0;
  ids->Longs()[1] = 1;
  ids->Longs()[2] = 2;
  // A marker for the string's place, to show that it is skipped and not set to zero.
  values->Floats()[2] = -5.0f;
  EXPECT_EQ(0, CallLong("GetValueArray", {CDispVariant::Long(3), CDispVariant::RefArray(&ids), CDispVariant::RefArray(&values)}));
  EXPECT_FLOAT_EQ(1.25f, values->Floats()[0]);
  EXPECT_FLOAT_EQ(7.0f, values->Floats()[1]);
  EXPECT_FLOAT_EQ(-5.0f, values->Floats()[2]) << "a text object leaves its value";
  // The count asks for four elements from arrays of three.
  EXPECT_EQ(1, CallLong("GetValueArray", {CDispVariant::Long(4), CDispVariant::RefArray(&ids), CDispVariant::RefArray(&values)}));
  // The ids must be an array of longs; a float array of the right size is refused.
  EXPECT_EQ(1, CallLong("GetValueArray", {CDispVariant::Long(3), CDispVariant::RefArray(&values), CDispVariant::RefArray(&values)}));
  values->Floats()[0] = 9.5f;
  values->Floats()[1] = 2.7f;
  // Only the first two places are written. 2.7 is cut to 2 for the integer object, as in a single
  // set.
  EXPECT_EQ(0, CallLong("SetValueArray", {CDispVariant::Long(2), CDispVariant::RefArray(&ids), CDispVariant::RefArray(&values)}));
  EXPECT_FLOAT_EQ(9.5f, source.objects[0].f);
  EXPECT_EQ(2, source.objects[1].i);
}

TEST_F(AutomationCentreTest, NameArraysOfExactlyTheNeededSizeAreAccepted) {
  auto exact = std::make_shared<CSafeArray>(VT_BSTR, 3, 1);
  // The answer is the number of names copied, so an array with exactly three places for three
  // names must not be taken as too small.
  EXPECT_EQ(3, CallLong("GetSaveDatName", {CDispVariant::RefArray(&exact)}));
  EXPECT_STREQ("C", exact->Texts()[2]);
  auto small = std::make_shared<CSafeArray>(VT_BSTR, 1);
  EXPECT_EQ(-1, CallLong("GetSaveDatName", {CDispVariant::RefArray(&small)}));
  auto longs = std::make_shared<CSafeArray>(VT_I4, 5);
  // Five places are enough for two names, so it is the element type that is refused here.
  EXPECT_EQ(-1, CallLong("GetAlmDatName", {CDispVariant::RefArray(&longs)}));
  // An array larger than needed is fine; two names go into three places.
  EXPECT_EQ(2, CallLong("GetAlmDatName", {CDispVariant::RefArray(&exact)}));
}

TEST_F(AutomationCentreTest, DevicesStrategiesAlarmsAndPlaceholders) {
  EXPECT_EQ(1, CallLong("GetDeviceState", {CDispVariant::Text("Dev")}));
  // The 33 comes straight from the source, which gives it only for operation 6.
  EXPECT_EQ(33, CallLong("SetDevice", {CDispVariant::Text("Dev"), CDispVariant::Long(6), CDispVariant::Text("p")}));
  EXPECT_STREQ("Dev", Call("GetDeviceName", {CDispVariant::Long(1)}).text);
  EXPECT_STREQ("S2", Call("GetStgyName", {CDispVariant::Long(2)}).text);
  EXPECT_EQ(0, CallLong("SetStgy", {CDispVariant::Text("S2")}));
  // 0 means success here, though the source reports success as true.
  EXPECT_EQ(0, CallLong("SetAlmValue", {CDispVariant::Text("Level"), CDispVariant::Float(1), CDispVariant::Long(3)}));
  EXPECT_EQ(1, CallLong("SetAlmValue", {CDispVariant::Text("nope"), CDispVariant::Float(1), CDispVariant::Long(3)}));
  // This member answers a float where its neighbours answer a long, hence Call and not CallLong.
  EXPECT_FLOAT_EQ(1.0f, Call("EnableAlm", {CDispVariant::Text("Level"), CDispVariant::Float(0)}).f);
  EXPECT_EQ(0, CallLong("SaveData", {CDispVariant::Text("Grp")}));
  EXPECT_EQ(1, CallLong("SaveData", {CDispVariant::Text("nope")}));
  EXPECT_EQ(0, CallLong("SaveDataInit", {}));
  // SaveDataInit has to reach the source once; its answer alone would not show that.
  EXPECT_EQ(1, source.retains);
  // These members answer a constant and do no work. Each is called with a single text and must
  // still return S_OK with a long, which CallLong checks.
  const std::pair<const char*, std::int32_t> fixed[] = {{"GetWindowState", -1}, {"SetWindow", -1}, {"DelAlmDat", 1},
                                                        {"DelAllAlmDat", 0},    {"MoveAlmDat", 1},  {"GetAlmValue", 1},
                                                        {"DelSaveDat", 1},      {"DelAllSaveDat", 1}, {"ChangeSaveDat", 1},
                                                        {"MoveSaveDat", 1},     {"SetDataProperty", -1}};
  for (auto [name, value] : fixed) EXPECT_EQ(value, CallLong(name, {CDispVariant::Text("Level")})) << name;
  EXPECT_STREQ("", Call("FileNameStore", {CDispVariant::Text("x")}).text);
}

TEST_F(AutomationCentreTest, DatabaseIdsAndExpressions) {
  EXPECT_EQ(102, CallLong("GetDbIDFromID", {CDispVariant::Long(2)}));
  // The source would answer 105 for id 5, so the -1 shows that the centre checks the range first.
  EXPECT_EQ(-1, CallLong("GetDbIDFromID", {CDispVariant::Long(5)}));
  EXPECT_EQ(3, CallLong("GetIDFromDbID", {CDispVariant::Long(103)}));
  EXPECT_EQ(-1, CallLong("GetIDFromDbID", {CDispVariant::Long(-1)}));
  auto code = std::make_shared<CSafeArray>(VT_UI1, 4);
  // The bytes are the letters a to d, which lets the string result show exactly which of them were
  // used.
  for (int i = 0; i < 4; ++i) code->Bytes()[i] = static_cast<std::uint8_t>('a' + i);
  CDispVariant out = CDispVariant::Long(5);
  // The second argument is the number of bytes to use and the last the kind of result, 2 for a
  // float and 3 for a text. Three of the four bytes are passed on, so the source answers 3.0.
  EXPECT_EQ(0, CallLong("RunExpress", {CDispVariant::Array(code), CDispVariant::Long(3), CDispVariant::RefVariant(&out), CDispVariant::Long(2)}));
  EXPECT_EQ(VT_R4, out.GetType());
  EXPECT_FLOAT_EQ(3.0f, out.f);
  // Two bytes as a text give the first two letters.
  EXPECT_EQ(0, CallLong("RunExpress", {CDispVariant::Array(code), CDispVariant::Long(2), CDispVariant::RefVariant(&out), CDispVariant::Long(3)}));
  EXPECT_STREQ("ab", out.text);
  // Five bytes are asked for but the array has four, so nothing is evaluated.
  EXPECT_EQ(1, CallLong("RunExpress", {CDispVariant::Array(code), CDispVariant::Long(5), CDispVariant::RefVariant(&out), CDispVariant::Long(2)}));
  EXPECT_TRUE(out.IsEmpty()) << "the result is cleared first";
  // 4 is not a kind of result the member knows.
  EXPECT_EQ(1, CallLong("RunExpress", {CDispVariant::Array(code), CDispVariant::Long(1), CDispVariant::RefVariant(&out), CDispVariant::Long(4)}));
}

// The outputs of GetDataFromID and GetDataFromName.
struct DataOut {
  // The starting values 99 and "untouched" are ones the source never gives, so a test can tell an
  // output that was written from one that was left alone.
  CString name = "untouched";
  std::int32_t id = 99, type = 99, extra = 99;
  float initial = 99.0f, maximum = 99.0f, minimum = 99.0f;
  CString text = "untouched";
  // The six outputs both calls share, in the order the interface wants them, with the maximum
  // before the minimum. The variants point into this object, so it must outlive the call.
  std::vector<CDispVariant> Tail() {
    return {CDispVariant::RefLong(&type), CDispVariant::RefFloat(&initial), CDispVariant::RefText(&text),
            CDispVariant::RefFloat(&maximum), CDispVariant::RefFloat(&minimum), CDispVariant::RefLong(&extra)};
  }
  // Adds the id as input and the name as output in front of the shared tail, eight arguments in
  // all.
  std::vector<CDispVariant> ById(std::int32_t dataId) {
    std::vector<CDispVariant> a{CDispVariant::Long(dataId), CDispVariant::RefText(&name)};
    for (CDispVariant& v : Tail()) a.push_back(v);
    return a;
  }
  // Here the name is the input and the id the output; the name field is not passed at all, so it
  // must stay "untouched".
  std::vector<CDispVariant> ByName(const char* objectName) {
    std::vector<CDispVariant> a{CDispVariant::Text(objectName), CDispVariant::RefLong(&id)};
    for (CDispVariant& v : Tail()) a.push_back(v);
    return a;
  }
};

TEST_F(AutomationCentreTest, GetDataFromIDReportsTheObjectsFields) {
  FakeSource::Obj& count = source.objects[1];
  // Blanks around the name and the first text must be gone in the outputs.
  count.name = "  Count ";
  // The leading blanks are skipped and reading stops at the k: 12.5e1 is 125. A parser without
  // exponents would give 12.5.
  count.retained = "  12.5e1kg";
  count.first = " first text  ";
  count.extra = 4242;
  count.minimum = -3.0f;
  count.maximum = 10.0f;
  DataOut out;
  EXPECT_EQ(0, CallLong("GetDataFromID", out.ById(1)));
  EXPECT_STREQ("Count", out.name);
  EXPECT_EQ(AUTO_TYPE_INT, out.type);
  EXPECT_FLOAT_EQ(125.0f, out.initial) << "the longest number prefix of the retained text";
  // The text output is the object's first text and not its current value.
  EXPECT_STREQ("first text", out.text);
  EXPECT_FLOAT_EQ(10.0f, out.maximum);
  EXPECT_FLOAT_EQ(-3.0f, out.minimum);
  EXPECT_EQ(4242, out.extra);

  // A string object has no range: its maximum and minimum stay; a retained
  // text without a number gives 0.
  source.objects[2].retained = "abc";
  DataOut text;
  EXPECT_EQ(0, CallLong("GetDataFromID", text.ById(2)));
  EXPECT_FLOAT_EQ(0.0f, text.initial);
  EXPECT_FLOAT_EQ(99.0f, text.maximum);
  EXPECT_FLOAT_EQ(99.0f, text.minimum);
  EXPECT_EQ(AUTO_TYPE_STRING, text.type);

  // A plain negative id, the id of $time, and the first id past the objects: system variables have
  // no data record either.
  for (std::int32_t bad : {-1, -12, 5}) {
    DataOut none;
    EXPECT_EQ(1, CallLong("GetDataFromID", none.ById(bad))) << bad;
    EXPECT_STREQ("untouched", none.name);
    EXPECT_EQ(99, none.type);
  }
}

TEST_F(AutomationCentreTest, DataOutputsMayBeVariantsButNotOtherKinds) {
  // Empty variants with no type yet; each call output must give its variant both a type and a
  // value.
  CDispVariant name, type, initial, text, maximum, minimum, extra;
  std::vector<CDispVariant> args{CDispVariant::Long(0),          CDispVariant::RefVariant(&name),
                                 CDispVariant::RefVariant(&type), CDispVariant::RefVariant(&initial),
                                 CDispVariant::RefVariant(&text), CDispVariant::RefVariant(&maximum),
                                 CDispVariant::RefVariant(&minimum), CDispVariant::RefVariant(&extra)};
  EXPECT_EQ(0, CallLong("GetDataFromID", args));
  EXPECT_EQ(VT_BSTR, name.GetType());
  EXPECT_STREQ("Level", name.text);
  EXPECT_EQ(VT_I4, type.GetType());
  EXPECT_EQ(AUTO_TYPE_FLOAT, type.l);
  EXPECT_EQ(VT_R4, maximum.GetType());

  // A float where a long is declared, or too few arguments: nothing is done.
  DataOut out;
  std::vector<CDispVariant> wrong = out.ById(0);
  float notLong = 0.0f;
  // Place 2 is the type output, after the id and the name.
  wrong[2] = CDispVariant::RefFloat(&notLong);
  CDispVariant result;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, InvokeByName(centre, "GetDataFromID", DISPATCH_METHOD, wrong, &result));
  // The name stands before the wrong argument, so finding it unchanged proves that all arguments
  // are checked before any output is written.
  EXPECT_STREQ("untouched", out.name);
  std::vector<CDispVariant> shortList{CDispVariant::Long(0), CDispVariant::RefText(&out.name)};
  EXPECT_EQ(DISP_E_BADPARAMCOUNT, InvokeByName(centre, "GetDataFromID", DISPATCH_METHOD, shortList, &result));
}

TEST_F(AutomationCentreTest, GetDataFromNameGivesTheIdFirst) {
  DataOut out;
  EXPECT_EQ(0, CallLong("GetDataFromName", out.ByName("level")));
  EXPECT_EQ(0, out.id);
  EXPECT_EQ(AUTO_TYPE_FLOAT, out.type);
  EXPECT_STREQ("untouched", out.name) << "no name output";

  DataOut unknown;
  EXPECT_EQ(1, CallLong("GetDataFromName", unknown.ByName("nope")));
  // The fixed id for a name found nowhere. The source leaves the id alone on failure, so the
  // centre has to put it there.
  EXPECT_EQ(-260, unknown.id);
  EXPECT_EQ(99, unknown.type);
  DataOut system;
  EXPECT_EQ(1, CallLong("GetDataFromName", system.ByName("$Time")));
  // A system variable is found and its id is reported, yet the call still answers 1 and writes no
  // other output.
  EXPECT_EQ(-12, system.id);
  EXPECT_EQ(99, system.type);
}

TEST_F(AutomationCentreTest, GetGroupObjCopiesTheMembers) {
  // Neither sorted nor the default list, so the check below also proves that the order is kept.
  source.groupMembers = {3, 1, 0};
  std::int32_t count = 77;
  auto ids = std::make_shared<CSafeArray>(VT_I4, 3, 5);
  EXPECT_EQ(0, CallLong("GetGroupObj", {CDispVariant::Text("grp"), CDispVariant::RefLong(&count),
                                        CDispVariant::RefArray(&ids)}));
  EXPECT_EQ(3, count);
  EXPECT_EQ(std::vector<std::int32_t>({3, 1, 0}), std::vector<std::int32_t>(ids->Longs(), ids->Longs() + 3));

  // Two places for three members.
  auto small = std::make_shared<CSafeArray>(VT_I4, 2);
  count = 77;
  EXPECT_EQ(1, CallLong("GetGroupObj", {CDispVariant::Text("Grp"), CDispVariant::RefLong(&count),
                                        CDispVariant::RefArray(&small)}));
  EXPECT_EQ(3, count) << "a wrong array still reports the member count";
  auto floats = std::make_shared<CSafeArray>(VT_R4, 3);
  EXPECT_EQ(1, CallLong("GetGroupObj", {CDispVariant::Text("Grp"), CDispVariant::RefLong(&count),
                                        CDispVariant::RefArray(&floats)}));
  EXPECT_EQ(3, count);
  // An object that is no group and an unknown name are treated alike: the count becomes -1, unlike
  // the real count a wrong array still gets.
  for (const char* name : {"Level", "nope"}) {
    count = 77;
    EXPECT_EQ(1, CallLong("GetGroupObj", {CDispVariant::Text(name), CDispVariant::RefLong(&count),
                                          CDispVariant::RefArray(&ids)}))
        << name;
    EXPECT_EQ(-1, count) << name;
  }
}

TEST_F(AutomationCentreTest, SaveDataOnTimeSavesGroupsAtTheLocalTime) {
  // Central European time, one hour ahead of UTC and two in summer. The zone is set for the whole
  // process, so the test does not depend on the machine it runs on and has to undo it at the end.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // 2024-07-01 12:30:15 local summer time, 10:30:15 UTC.
  const double date = 45474.0 + (12 * 3600 + 30 * 60 + 15) / 86400.0;
  // The UTC time as seconds since 1970. Taking the date as UTC would give 7200 more, and leaving
  // out summer time 3600 more.
  const std::int32_t expectedSeconds = 1719829815;
  EXPECT_EQ(0, CallLong("SaveDataOnTime", {CDispVariant::Date(date), CDispVariant::Long(250), CDispVariant::Long(4)}));
  ASSERT_EQ(1u, source.timedSaves.size());
  EXPECT_EQ(std::make_tuple(expectedSeconds, 250, 4), source.timedSaves[0]);

  // 5 and -1 are no objects and give 2, whereas an object that is merely not stored gives 0.
  EXPECT_EQ(2, CallLong("SaveDataOnTime", {CDispVariant::Date(date), CDispVariant::Long(0), CDispVariant::Long(5)}));
  EXPECT_EQ(2, CallLong("SaveDataOnTime", {CDispVariant::Date(date), CDispVariant::Long(0), CDispVariant::Long(-1)}));
  EXPECT_EQ(0, CallLong("SaveDataOnTime", {CDispVariant::Date(date), CDispVariant::Long(0), CDispVariant::Long(1)}))
      << "an object without a history column is not stored";
  // Count now has a history, so the next answer can no longer be explained by the check for one;
  // only the rule that groups alone are saved is left.
  source.stored = {1, 4};
  EXPECT_EQ(0, CallLong("SaveDataOnTime", {CDispVariant::Date(date), CDispVariant::Long(0), CDispVariant::Long(1)}))
      << "nothing is stored for a single object";
  // The id is still valid and stored, but 5 is none of the types used here, which gives -1.
  source.objects[4].type = 5;
  EXPECT_EQ(-1, CallLong("SaveDataOnTime", {CDispVariant::Date(date), CDispVariant::Long(0), CDispVariant::Long(4)}));
  source.objects[4].type = -1;
  // A date beyond 2038 has no 32-bit seconds: nothing is saved at a wrong time.
  EXPECT_EQ(-1, CallLong("SaveDataOnTime", {CDispVariant::Date(60000.0), CDispVariant::Long(0), CDispVariant::Long(4)}));
  // 60000 lies 34431 days after 1 January 1970, about 2975 million seconds, more than the
  // 2147483647 a signed 32-bit number can hold. The one save left is from the first call, so none
  // of the later ones reached the source.
  EXPECT_EQ(1u, source.timedSaves.size());
  unsetenv("TZ");
  // Taking the variable away is not enough; tzset makes the C library read the zone again for the
  // tests that follow.
  tzset();
}

TEST_F(AutomationCentreTest, GetDataPropertyReadsByPropertyName) {
  CDispVariant v;
  EXPECT_EQ(0, CallLong("GetDataProperty", {CDispVariant::Text("LEVEL"), CDispVariant::Text("value"),
                                            CDispVariant::RefVariant(&v)}));
  // The centre picks the property list by the object's type: 23 for this float, 22 for the integer
  // and 26 for the group below.
  EXPECT_EQ(23, source.lastNode);
  EXPECT_EQ(VT_R4, v.GetType());
  EXPECT_FLOAT_EQ(1.25f, v.f);
  EXPECT_EQ(0, CallLong("GetDataProperty", {CDispVariant::Text("Count"), CDispVariant::Text("Value"),
                                            CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(22, source.lastNode);
  EXPECT_EQ(VT_I4, v.GetType());
  EXPECT_EQ(7, v.l);
  EXPECT_EQ(0, CallLong("GetDataProperty", {CDispVariant::Text("Grp"), CDispVariant::Text("Name"),
                                            CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(26, source.lastNode);
  // The name is a text whatever the type of the object, so the variant follows the type the
  // property read reports, not the object's own.
  EXPECT_EQ(VT_BSTR, v.GetType());
  EXPECT_STREQ("Grp", v.text);

  // -1 means that the object was not found, -3 that the object exists but the property could not
  // be read.
  const struct {
    const char* object;
    const char* property;
    std::int32_t result;
    const char* why;
  } failures[] = {{"nope", "Value", -1, "unknown object"},
                  {"$Time", "Value", -1, "system variables are not data objects"},
                  {"Door", "Value", -3, "no property list"},
                  {"Level", "Colour", -3, "unknown property"},
                  {"Grp", "Value", -3, "the property read fails"},
                  {"Level", "Odd", -3, "an argument type without a variant"}};
  for (const auto& c : failures) {
    CDispVariant out = CDispVariant::Long(5);
    EXPECT_EQ(c.result, CallLong("GetDataProperty", {CDispVariant::Text(c.object), CDispVariant::Text(c.property),
                                                     CDispVariant::RefVariant(&out)}))
        << c.why;
    // On failure the caller's variant keeps its old value, unlike RunExpress, which clears the
    // result before it starts.
    EXPECT_EQ(5, out.l) << c.why;
  }
}

TEST_F(AutomationCentreTest, DriverLibraryReadsAndWritesRecordsByNameAndId) {
  CDynamicLibrary driver;
  // The later steps need the library, so a failed load stops the test and shows the loader's
  // error. driver also has to stay in scope while pointers taken from it are used.
  ASSERT_TRUE(driver.Load(VEXO_TEST_DRIVER)) << driver.LastError();
  using Records = int (*)(IDispatchObject*);
  // The symbol comes back without a type, so this signature has to match the one the library was
  // built with; the compiler cannot check it.
  auto records = reinterpret_cast<Records>(driver.Symbol("DriverDataRecords"));
  ASSERT_TRUE(records);
  EXPECT_EQ(0, records(&centre));
  // Level and Count end one above their starting values of 1.25 and 7, so the driver's writes did
  // arrive in the source.
  EXPECT_FLOAT_EQ(2.25f, source.objects[0].f);
  EXPECT_EQ(8, source.objects[1].i);
  ASSERT_EQ(1u, source.timedSaves.size());
  // The third part of a recorded save is the id, here the group.
  EXPECT_EQ(4, std::get<2>(source.timedSaves[0]));
}

// The function the driver library is given to create objects with. It is a plain function, since a
// function pointer cannot carry any state, and it answers "class not registered" when there is no
// place for the result.
HRESULT HostCreate(const char* progId, std::shared_ptr<IDispatchObject>* out) {
  return out ? CreateDispatchObject(progId, *out) : REGDB_E_CLASSNOTREG;
}

TEST_F(AutomationCentreTest, DriverLibraryCallsBackThroughTheInterface) {
  CDynamicLibrary driver;
  ASSERT_TRUE(driver.Load(VEXO_TEST_DRIVER)) << driver.LastError();
  using Exchange = int (*)(IDispatchObject*);
  using Create = int (*)(HRESULT (*)(const char*, std::shared_ptr<IDispatchObject>*));
  auto exchange = reinterpret_cast<Exchange>(driver.Symbol("DriverExchange"));
  auto create = reinterpret_cast<Create>(driver.Symbol("DriverCreate"));
  ASSERT_TRUE(exchange && create);
  EXPECT_EQ(0, exchange(&centre));
  // The driver's writes go through the interface into the same source the test looks at.
  EXPECT_FLOAT_EQ(2.5f, source.objects[0].f);
  EXPECT_EQ(3, source.objects[1].i);

  // Must come before the registration: it shows that the class is not known from the start, so the
  // success below is due to RegisterAutomationCentre.
  EXPECT_EQ(-1, create(HostCreate)) << "nothing registered yet";
  ASSERT_TRUE(RegisterAutomationCentre(source));
  // The lower-case spelling is accepted as well.
  EXPECT_EQ(AUTOMATION_CLASS_ID, ClassIdOfProgId("quorinrun.datacentre"));
  // Two readings packed into one number: version 120 times 1000 plus the five objects makes
  // 120005, so the created object must work over this source.
  EXPECT_EQ(120 * 1000 + 5, create(HostCreate));
  // The registration outlasts this test object but refers to its source, so it has to be withdrawn
  // before the source is destroyed.
  RevokeAutomationCentre();
}

}  // namespace
