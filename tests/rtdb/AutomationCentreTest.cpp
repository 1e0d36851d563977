#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>

#include "platform/DynamicLibrary.h"
#include "rtdb/AutomationCentre.h"
#include "rtdb/AutomationSource.h"

namespace {

// Objects: 0 "Level" float, 1 "Count" integer, 2 "Note" string, 3 "Door"
// event, 4 "Grp" group.
class FakeSource : public IAutomationSource {
public:
  struct Obj {
    std::string name;
    std::int32_t type;
    std::int32_t i = 0;
    float f = 0.0f;
    CString text;
  };
  std::vector<Obj> objects{{"Level", AUTO_TYPE_FLOAT, 0, 1.25f, ""},
                           {"Count", AUTO_TYPE_INT, 7, 0.0f, ""},
                           {"Note", AUTO_TYPE_STRING, 0, 0.0f, "hi"},
                           {"Door", AUTO_TYPE_EVENT, 0, 0.0f, "2024-01-01 00:00 open"},
                           {"Grp", -1, 0, 0.0f, ""}};
  int sets = 0;
  int retains = 0;

  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  bool Valid(std::int32_t id) const { return id >= 0 && id < static_cast<std::int32_t>(objects.size()); }
  std::uint32_t Typed(std::int32_t id, std::int32_t type, Obj*& o) {
    if (!Valid(id)) return 2;
    o = &objects[static_cast<size_t>(id)];
    return o->type == type ? 0 : 1;
  }

  std::int32_t ObjectCount() override { return static_cast<std::int32_t>(objects.size()); }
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
  float SystemNumber(std::int32_t id) override { return static_cast<float>(-id * 10); }
  CString SystemText(std::int32_t id) override { return id == -12 ? CString("12:00:00") : CString("sys"); }
  int GetDeviceState(const CString& d) override { return d == CString("Dev") ? 1 : 0; }
  int SetDevice(const CString&, std::int32_t op, const CString&) override { return op == 6 ? 33 : 0; }
  CString GetDeviceName(std::int32_t id) override { return id == 1 ? CString("Dev") : CString(); }
  CString GetWindowName(std::int32_t i) override { return i == 0 ? CString("Main") : CString(); }
  std::int32_t StrategyCount() override { return 3; }
  CString GetStgyName(std::int32_t i) override { return i == 2 ? CString("S2") : CString(); }
  std::int32_t RunStrategyByName(const CString& n) override { return n == CString("S2") ? 0 : -1; }
  bool SetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float) override { return id == 0 && kind == 3; }
  bool EnableAlarm(std::int32_t id, bool) override { return id == 0; }
  int SaveDataById(std::int32_t) override { return 1; }
  void RetainAll() override { ++retains; }
  void PostSetActiveX(const CString&, std::int32_t, const CString&) override {}
  std::int32_t GetDbId(std::int32_t id) override { return id + 100; }
  std::int32_t FindIdByDbId(std::int32_t db) override { return db >= 100 && db < 105 ? db - 100 : -1; }
  bool EvalExpression(const std::vector<std::uint8_t>& code, float& out) override {
    if (code.empty()) return false;
    out = static_cast<float>(code.size());
    return true;
  }
  bool EvalStringExpression(const std::vector<std::uint8_t>& code, CString& out) override {
    out = CString(reinterpret_cast<const char*>(code.data()), static_cast<int>(code.size()));
    return true;
  }
  std::vector<CString> TimedSaveGroupNames() override { return {"A", "b", "C"}; }
  std::vector<CString> AlarmObjectNames() override { return {"Grp", "Level"}; }
};

class AutomationCentreTest : public ::testing::Test {
protected:
  CDispVariant Call(const char* name, std::vector<CDispVariant> args, std::uint16_t flags = DISPATCH_METHOD) {
    CDispVariant result;
    EXPECT_EQ(S_OK, InvokeByName(centre, name, flags, args, &result)) << name;
    return result;
  }
  std::int32_t CallLong(const char* name, std::vector<CDispVariant> args) {
    CDispVariant r = Call(name, std::move(args));
    EXPECT_EQ(VT_I4, r.GetType()) << name;
    return r.l;
  }
  FakeSource source;
  CAutomationCentre centre{source};
};

TEST_F(AutomationCentreTest, MembersAreFoundIgnoringCaseInTableOrder) {
  DISPID a = 0, b = 0;
  ASSERT_EQ(S_OK, centre.GetIDsOfNames("winver", a));
  ASSERT_EQ(S_OK, centre.GetIDsOfNames("GetDataID", b));
  EXPECT_EQ(1, a);
  EXPECT_LT(a, b);
  EXPECT_EQ(DISP_E_UNKNOWNNAME, centre.GetIDsOfNames("NoSuchMember", a));
  std::vector<CDispVariant> none;
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, centre.Invoke(9999, DISPATCH_METHOD, none, nullptr));
}

TEST_F(AutomationCentreTest, PropertiesGetAndPut) {
  EXPECT_EQ(120, Call("VexoVer", {}, DISPATCH_PROPERTYGET).l);
  EXPECT_EQ(5, Call("VexoDataNum", {}, DISPATCH_PROPERTYGET).l);
  EXPECT_EQ(3, Call("VexoStgyNum", {}, DISPATCH_PROPERTYGET).l);
  EXPECT_EQ(-1, Call("VexoWinNum", {}, DISPATCH_PROPERTYGET).l);
  Call("VexoDataNum", {CDispVariant::Long(77)}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(5, Call("VexoDataNum", {}, DISPATCH_PROPERTYGET).l) << "a set is ignored";
  EXPECT_STREQ("", Call("VexoSetName", {}, DISPATCH_PROPERTYGET).text);
  Call("VexoSetName", {CDispVariant::Text("D:\\p\\Plant.mcg")}, DISPATCH_PROPERTYPUT);
  EXPECT_STREQ("D:\\p\\Plant.mcg", Call("VexoSetName", {}, DISPATCH_PROPERTYGET).text);
  EXPECT_FALSE(Call("SvrDevice", {}, DISPATCH_PROPERTYGET).dispatch);
}

TEST_F(AutomationCentreTest, DataIdsNamesAndTypes) {
  EXPECT_EQ(1, CallLong("GetDataID", {CDispVariant::Text("count"), CDispVariant::Long(0)}));
  EXPECT_EQ(-2, CallLong("GetDataID", {CDispVariant::Text("Count"), CDispVariant::Long(2)}));
  EXPECT_EQ(-1, CallLong("GetDataID", {CDispVariant::Text("nope"), CDispVariant::Long(0)}));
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
  EXPECT_EQ(0, CallLong("GetValueFromID", {CDispVariant::Long(-3), CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(VT_R4, v.GetType());
  EXPECT_EQ(0, CallLong("GetValueFromName", {CDispVariant::Text("$time"), CDispVariant::RefVariant(&v)}));
  EXPECT_STREQ("12:00:00", v.text);
  EXPECT_EQ(1, CallLong("GetValueFromID", {CDispVariant::Long(-14), CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(1, CallLong("GetValueFromID", {CDispVariant::Long(5), CDispVariant::RefVariant(&v)}));
  v = CDispVariant::Long(99);
  EXPECT_EQ(0, CallLong("GetValueFromID", {CDispVariant::Long(4), CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(99, v.l) << "a group leaves the value unchanged";
}

TEST_F(AutomationCentreTest, SetsConvertAndAnswerTheTypeCode) {
  EXPECT_EQ(1, CallLong("SetValueFromID", {CDispVariant::Long(1), CDispVariant::Double(3.99)}));
  EXPECT_EQ(3, source.objects[1].i);
  EXPECT_EQ(-1, CallLong("SetValueFromID", {CDispVariant::Long(1), CDispVariant::Text("5")}));
  std::int16_t s = -4;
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
  EXPECT_EQ(0, CallLong("SetValueFromID", {CDispVariant::Long(4), CDispVariant::Long(1)}));
  EXPECT_EQ(-1, CallLong("SetValueFromID", {CDispVariant::Long(-1), CDispVariant::Long(1)}));
  EXPECT_EQ(-1, CallLong("SetValueFromName", {CDispVariant::Text("nope"), CDispVariant::Long(1)}));
}

TEST_F(AutomationCentreTest, ValueArraysCheckTypeAndSize) {
  auto ids = std::make_shared<CSafeArray>(VT_I4, 3);
  auto values = std::make_shared<CSafeArray>(VT_R4, 3);
  ids->Longs()[0] = 0;
  ids->Longs()[1] = 1;
  ids->Longs()[2] = 2;
  values->Floats()[2] = -5.0f;
  EXPECT_EQ(0, CallLong("GetValueArray", {CDispVariant::Long(3), CDispVariant::RefArray(&ids), CDispVariant::RefArray(&values)}));
  EXPECT_FLOAT_EQ(1.25f, values->Floats()[0]);
  EXPECT_FLOAT_EQ(7.0f, values->Floats()[1]);
  EXPECT_FLOAT_EQ(-5.0f, values->Floats()[2]) << "a text object leaves its value";
  EXPECT_EQ(1, CallLong("GetValueArray", {CDispVariant::Long(4), CDispVariant::RefArray(&ids), CDispVariant::RefArray(&values)}));
  EXPECT_EQ(1, CallLong("GetValueArray", {CDispVariant::Long(3), CDispVariant::RefArray(&values), CDispVariant::RefArray(&values)}));
  values->Floats()[0] = 9.5f;
  values->Floats()[1] = 2.7f;
  EXPECT_EQ(0, CallLong("SetValueArray", {CDispVariant::Long(2), CDispVariant::RefArray(&ids), CDispVariant::RefArray(&values)}));
  EXPECT_FLOAT_EQ(9.5f, source.objects[0].f);
  EXPECT_EQ(2, source.objects[1].i);
}

TEST_F(AutomationCentreTest, NameArraysOfExactlyTheNeededSizeAreAccepted) {
  auto exact = std::make_shared<CSafeArray>(VT_BSTR, 3, 1);
  EXPECT_EQ(3, CallLong("GetSaveDatName", {CDispVariant::RefArray(&exact)}));
  EXPECT_STREQ("C", exact->Texts()[2]);
  auto small = std::make_shared<CSafeArray>(VT_BSTR, 1);
  EXPECT_EQ(-1, CallLong("GetSaveDatName", {CDispVariant::RefArray(&small)}));
  auto longs = std::make_shared<CSafeArray>(VT_I4, 5);
  EXPECT_EQ(-1, CallLong("GetAlmDatName", {CDispVariant::RefArray(&longs)}));
  EXPECT_EQ(2, CallLong("GetAlmDatName", {CDispVariant::RefArray(&exact)}));
}

TEST_F(AutomationCentreTest, DevicesStrategiesAlarmsAndPlaceholders) {
  EXPECT_EQ(1, CallLong("GetDeviceState", {CDispVariant::Text("Dev")}));
  EXPECT_EQ(33, CallLong("SetDevice", {CDispVariant::Text("Dev"), CDispVariant::Long(6), CDispVariant::Text("p")}));
  EXPECT_STREQ("Dev", Call("GetDeviceName", {CDispVariant::Long(1)}).text);
  EXPECT_STREQ("S2", Call("GetStgyName", {CDispVariant::Long(2)}).text);
  EXPECT_EQ(0, CallLong("SetStgy", {CDispVariant::Text("S2")}));
  EXPECT_EQ(0, CallLong("SetAlmValue", {CDispVariant::Text("Level"), CDispVariant::Float(1), CDispVariant::Long(3)}));
  EXPECT_EQ(1, CallLong("SetAlmValue", {CDispVariant::Text("nope"), CDispVariant::Float(1), CDispVariant::Long(3)}));
  EXPECT_FLOAT_EQ(1.0f, Call("EnableAlm", {CDispVariant::Text("Level"), CDispVariant::Float(0)}).f);
  EXPECT_EQ(0, CallLong("SaveData", {CDispVariant::Text("Grp")}));
  EXPECT_EQ(1, CallLong("SaveData", {CDispVariant::Text("nope")}));
  EXPECT_EQ(0, CallLong("SaveDataInit", {}));
  EXPECT_EQ(1, source.retains);
  const std::pair<const char*, std::int32_t> fixed[] = {{"GetWindowState", -1}, {"SetWindow", -1}, {"DelAlmDat", 1},
                                                        {"DelAllAlmDat", 0},    {"MoveAlmDat", 1},  {"GetAlmValue", 1},
                                                        {"DelSaveDat", 1},      {"DelAllSaveDat", 1}, {"ChangeSaveDat", 1},
                                                        {"MoveSaveDat", 1},     {"SetDataProperty", -1}};
  for (auto [name, value] : fixed) EXPECT_EQ(value, CallLong(name, {CDispVariant::Text("Level")})) << name;
  EXPECT_STREQ("", Call("FileNameStore", {CDispVariant::Text("x")}).text);
}

TEST_F(AutomationCentreTest, DatabaseIdsAndExpressions) {
  EXPECT_EQ(102, CallLong("GetDbIDFromID", {CDispVariant::Long(2)}));
  EXPECT_EQ(-1, CallLong("GetDbIDFromID", {CDispVariant::Long(5)}));
  EXPECT_EQ(3, CallLong("GetIDFromDbID", {CDispVariant::Long(103)}));
  EXPECT_EQ(-1, CallLong("GetIDFromDbID", {CDispVariant::Long(-1)}));
  auto code = std::make_shared<CSafeArray>(VT_UI1, 4);
  for (int i = 0; i < 4; ++i) code->Bytes()[i] = static_cast<std::uint8_t>('a' + i);
  CDispVariant out = CDispVariant::Long(5);
  EXPECT_EQ(0, CallLong("RunExpress", {CDispVariant::Array(code), CDispVariant::Long(3), CDispVariant::RefVariant(&out), CDispVariant::Long(2)}));
  EXPECT_EQ(VT_R4, out.GetType());
  EXPECT_FLOAT_EQ(3.0f, out.f);
  EXPECT_EQ(0, CallLong("RunExpress", {CDispVariant::Array(code), CDispVariant::Long(2), CDispVariant::RefVariant(&out), CDispVariant::Long(3)}));
  EXPECT_STREQ("ab", out.text);
  EXPECT_EQ(1, CallLong("RunExpress", {CDispVariant::Array(code), CDispVariant::Long(5), CDispVariant::RefVariant(&out), CDispVariant::Long(2)}));
  EXPECT_TRUE(out.IsEmpty()) << "the result is cleared first";
  EXPECT_EQ(1, CallLong("RunExpress", {CDispVariant::Array(code), CDispVariant::Long(1), CDispVariant::RefVariant(&out), CDispVariant::Long(4)}));
}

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
  EXPECT_FLOAT_EQ(2.5f, source.objects[0].f);
  EXPECT_EQ(3, source.objects[1].i);

  EXPECT_EQ(-1, create(HostCreate)) << "nothing registered yet";
  ASSERT_TRUE(RegisterAutomationCentre(source));
  EXPECT_EQ(AUTOMATION_CLASS_ID, ClassIdOfProgId("quorinrun.datacentre"));
  EXPECT_EQ(120 * 1000 + 5, create(HostCreate));
  RevokeAutomationCentre();
}

}  // namespace
