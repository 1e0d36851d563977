// The channel built-ins over the owner's tables (also of unequal lengths)
// and the data-object built-ins through a fake and through a loaded data
// centre.
#include <gtest/gtest.h>

#include "DsDeviceOwner.h"
#include "rtdb/CenterData.h"
#include "support/DataCentreBuilder.h"

namespace {

constexpr std::uint32_t kGlobal = 0;  // any kind word but 1 names a device global

class DevScriptChannelBuiltinTest : public ::testing::Test {
protected:
  DevScriptChannelBuiltinTest() {
    owner.channels.Add("Flow", 2, 1.5f);
    owner.channels.Add("Count", 1, 7.0f);
    owner.channels.Add("flow", 1, -2.75f);
    owner.channels.Add("Valve", -1, 0.0f, 40);  // an output linked to data object 40
    owner.channels.Add("Label", 3, 0.0f);
    owner.globals.Add("i", DSV_INT);
    owner.globals.Add("f", DSV_FLOAT);
    owner.globals.Add("s", DSV_STRING);
    owner.globals.Add("alias", DSV_INT);
    owner.G(3).m_pRef = &owner.G(0);
  }

  std::int32_t Int(std::uint32_t n, const DsCode& args) {
    const DsProbe::Seen seen = owner.CallAndPeek(n, args);
    EXPECT_EQ(seen.depth, 1) << n;
    EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_INT) << n;
    return seen.top.AsInt();
  }
  static DsCode P() { return DsCode::Procedure(); }

  DsDeviceOwner owner;
};

TEST_F(DevScriptChannelBuiltinTest, SetChannelValueChecksTheIndexAgainstEveryTable) {
  for (std::int32_t bad : {5, -1, INT32_MIN}) {
    DsCode c = P();
    PushF(c.LDCINT(bad), 9.0f);
    EXPECT_EQ(Int(226, c), -1) << bad;
  }
  EXPECT_EQ(owner.channels.sets, 0);
  DsCode c = P();
  PushF(c.LDCINT(4), 9.0f);
  EXPECT_EQ(Int(226, c), 0);
  EXPECT_FLOAT_EQ(owner.channels.values[4], 9.0f);
  EXPECT_EQ(owner.channels.flags[4], 1);
  owner.channels.refuseSets = true;
  EXPECT_EQ(Int(226, c), -1);
  // The owner's refusal and the index check answer alike; other tables stay.
  EXPECT_EQ(owner.channels.flags[0], 0);
  EXPECT_EQ(owner.channels.outside, 0);
}

TEST_F(DevScriptChannelBuiltinTest, WriteChannelIsTheEnginesFieldPlusOne) {
  DsCode c = P();
  c.CALLB(230).I("STGLBI", 0).END();
  for (std::int32_t channel : {0, 3}) {
    CDevScriptEngine engine(&owner);
    engine.m_nChannel = channel;
    engine.Run(c.Bytes());
    EXPECT_EQ(owner.G(0).m_nValue, channel + 1);
  }
}

TEST_F(DevScriptChannelBuiltinTest, GetChannelValueGivesZeroForABadChannel) {
  DsProbe::Seen seen = owner.CallAndPeek(231, P().LDCINT(2));
  EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_FLOAT);
  EXPECT_FLOAT_EQ(seen.top.AsFloat(), -2.75f);
  for (std::int32_t bad : {5, -1}) {
    seen = owner.CallAndPeek(231, P().LDCINT(bad));
    EXPECT_EQ(seen.top.GetType(), SCRIPT_VT_FLOAT);
    EXPECT_FLOAT_EQ(seen.top.AsFloat(), 0.0f);
  }
}

TEST_F(DevScriptChannelBuiltinTest, SetByNameTakesTheFirstNumericInputOfTheName) {
  DsCode c = P();
  PushT(c, "FLOW").LDCINT(12);
  EXPECT_EQ(Int(272, c), 0);
  EXPECT_FLOAT_EQ(owner.channels.values[0], 12.0f);
  EXPECT_FLOAT_EQ(owner.channels.values[2], -2.75f);
  DsCode f = P();
  PushF(PushT(f, "count"), 2.5f);
  EXPECT_EQ(Int(273, f), 0);
  EXPECT_FLOAT_EQ(owner.channels.values[1], 2.5f);
  // An output, a text channel, an unknown, an empty and an absent name.
  for (const char* name : {"Valve", "Label", "Nothing", ""}) {
    DsCode k = P();
    PushT(k, name).LDCINT(1);
    EXPECT_EQ(Int(272, k), -1) << name;
  }
  EXPECT_EQ(Int(272, P().LDCINT(0).LDCINT(1)), -1);
  EXPECT_EQ(owner.channels.sets, 2);
}

TEST_F(DevScriptChannelBuiltinTest, SetByNumberCountsFromOne) {
  struct Case {
    std::int32_t number;
    std::int32_t result;
  };
  const Case cases[] = {{1, 0}, {2, 0}, {3, 0}, {0, -1}, {-1, -1}, {4, -1}, {5, -1}, {6, -1}, {INT32_MIN, -1}};
  for (const Case& k : cases) {
    for (std::uint32_t n : {274u, 275u}) {
      DsCode c = P();
      c.LDCINT(k.number);
      if (n == 274) {
        c.LDCINT(8);
      } else {
        PushF(c, 8.5f);
      }
      EXPECT_EQ(Int(n, c), k.result) << n << " " << k.number;
    }
  }
  EXPECT_FLOAT_EQ(owner.channels.values[2], 8.5f);
  EXPECT_EQ(owner.channels.outside, 0);
}

TEST_F(DevScriptChannelBuiltinTest, GetByNameStoresTheLastMatchAndAnswersZero) {
  DsCode c = P();
  PushRef(PushT(c, "flow"), 3, kGlobal);  // through the alias to global 0
  EXPECT_EQ(Int(276, c), 0);
  EXPECT_EQ(owner.G(0).m_nValue, -2);  // channel 2 wins, truncated toward zero
  DsCode f = P();
  PushRef(PushT(f, "Flow"), 1, kGlobal);
  EXPECT_EQ(Int(277, f), 0);
  EXPECT_FLOAT_EQ(owner.G(1).m_fValue, -2.75f);
  // A text target or no numeric input of the name: -1, nothing stored.
  owner.G(0).m_nValue = 99;
  DsCode s = P();
  PushRef(PushT(s, "Count"), 2, kGlobal);
  EXPECT_EQ(Int(276, s), -1);
  for (const char* name : {"Valve", "Label", ""}) {
    DsCode k = P();
    PushRef(PushT(k, name), 0, kGlobal);
    EXPECT_EQ(Int(276, k), -1) << name;
  }
  DsCode missing = P();
  PushRef(PushT(missing, "Count"), 9, kGlobal);
  EXPECT_EQ(Int(277, missing), -1);
  EXPECT_EQ(owner.G(0).m_nValue, 99);
}

TEST_F(DevScriptChannelBuiltinTest, GetByNumberLooksAtThatChannelOnly) {
  DsCode c = P();
  PushRef(c.LDCINT(2), 0, kGlobal);
  EXPECT_EQ(Int(278, c), 0);
  EXPECT_EQ(owner.G(0).m_nValue, 7);
  DsCode f = P();
  PushRef(f.LDCINT(1), 1, kGlobal);
  EXPECT_EQ(Int(279, f), 0);
  EXPECT_FLOAT_EQ(owner.G(1).m_fValue, 1.5f);
  for (std::int32_t number : {0, 4, 5, 6, -7}) {
    DsCode k = P();
    PushRef(k.LDCINT(number), 1, kGlobal);
    EXPECT_EQ(Int(279, k), -1) << number;
  }
  EXPECT_FLOAT_EQ(owner.G(1).m_fValue, 1.5f);
  EXPECT_EQ(Int(280, P()), 5);
}

// A project whose tables differ in length: only indexes below all of them
// are used.
TEST_F(DevScriptChannelBuiltinTest, TablesOfUnequalLengthsAreNeverReadOutside) {
  DsDeviceOwner uneven;
  uneven.globals.Add("i", DSV_INT);
  uneven.channels.names = {"A", "B", "C", "D", "E"};
  uneven.channels.kinds = {1, 2, 1};
  uneven.channels.values = {0, 0, 0, 0};
  uneven.channels.flags = {0, 0, 0, 0};
  for (std::int32_t ch = -1; ch <= 6; ++ch) {
    const bool usable = ch >= 0 && ch < 3;
    DsCode set = P();
    PushF(set.LDCINT(ch), 1.0f);
    EXPECT_EQ(uneven.CallAndPeek(226, set).top.AsInt(), usable ? 0 : -1) << ch;
    uneven.CallAndPeek(231, P().LDCINT(ch));
    DsCode number = P();
    EXPECT_EQ(uneven.CallAndPeek(274, number.LDCINT(ch + 1).LDCINT(3)).top.AsInt(), usable ? 0 : -1) << ch;
    DsCode get = P();
    PushRef(get.LDCINT(ch + 1), 0, kGlobal);
    EXPECT_EQ(uneven.CallAndPeek(278, get).top.AsInt(), usable ? 0 : -1) << ch;
  }
  for (const char* name : {"A", "D", "E"}) {
    DsCode byName = P();
    PushT(byName, name).LDCINT(1);
    EXPECT_EQ(uneven.CallAndPeek(272, byName).top.AsInt(), *name == 'A' ? 0 : -1) << name;
    DsCode get = P();
    PushRef(PushT(get, name), 0, kGlobal);
    EXPECT_EQ(uneven.CallAndPeek(276, get).top.AsInt(), *name == 'A' ? 0 : -1) << name;
  }
  EXPECT_EQ(uneven.CallAndPeek(280, P()).top.AsInt(), 5);
  EXPECT_EQ(uneven.channels.outside, 0);
}

// A built-in call, by number or through the method list, its result dropped
// or stored under a saved mode, and then a float assignment and float
// arithmetic in the same procedure: the call leaves neither the mode nor the
// stack disturbed for what follows.
TEST_F(DevScriptChannelBuiltinTest, FloatStatementsAfterABuiltinCallKeepTheirValues) {
  owner.globals.Add("y", DSV_FLOAT);  // global 4
  owner.globals.Add("r", DSV_FLOAT);  // global 5: a saved-mode call's result
  DsMethods methods;
  methods.words = {DEVSCRIPT_BUILTIN_BASE + 230, DEVSCRIPT_BUILTIN_BASE + 272};
  owner.services.methods = &methods;
  enum class Call { kDropped, kSavedMode, kMethod };
  struct Case {
    const char* name;
    std::uint32_t n;  // the built-in, or the method index for kMethod
    void (*args)(DsCode&);
    Call call;
    float stored;  // kSavedMode: the result, pushed again in the restored float mode
  };
  const Case cases[] = {
      {"channel number", 230, [](DsCode&) {}, Call::kDropped, 0},
      {"channel value", 231, [](DsCode& c) { c.LDCINT(1); }, Call::kDropped, 0},
      {"set channel", 226, [](DsCode& c) { PushF(c.LDCINT(4), 9.0f); }, Call::kDropped, 0},
      {"set by name", 272, [](DsCode& c) { PushT(c, "FLOW").LDCINT(12); }, Call::kDropped, 0},
      {"upper text", 13, [](DsCode& c) { PushT(c, "abc"); }, Call::kDropped, 0},
      {"channel number saved", 230, [](DsCode&) {}, Call::kSavedMode, 1},
      {"bad name saved", 272, [](DsCode& c) { PushT(c, "none").LDCINT(12); }, Call::kSavedMode, -1},
      {"channel number method", 0, [](DsCode&) {}, Call::kMethod, 0},
      {"set by name method", 1, [](DsCode& c) { PushT(c, "FLOW").LDCINT(12); }, Call::kMethod, 0},
  };
  for (const Case& k : cases) {
    DsCode c = DsCode::Procedure({{DSV_FLOAT}, {DSV_FLOAT}});
    if (k.call == Call::kSavedMode) c.I("PUSHMODE").I("MODEI");
    k.args(c);
    if (k.call == Call::kMethod) {
      c.CALLREF(1, k.n);
    } else {
      c.CALLB(k.n);
    }
    if (k.call == Call::kSavedMode) {
      c.I("RESTI").I("STGLBF", 5);
    } else {
      c.I("DROP");
    }
    // x = 1.5; y = x * 2.25 + 0.5 - 7 / 2, in the mode the procedure runs in.
    c.LDCF(1.5f).I("STLOCF", 0);
    c.I("LDLOC", 0).LDCF(2.25f).I("MUL").LDCF(0.5f).I("ADD").LDCI(7).LDCI(2).I("DIV").I("SUB").I("STLOCF", 1);
    c.I("LDLOC", 0).I("STGLBF", 1).I("LDLOC", 1).I("STGLBF", 4);
    c.CALLB(DsDeviceProbe::kPeek).END();
    owner.G(5).m_fValue = 99.0f;
    owner.G(1).m_fValue = -1.0f;
    owner.G(4).m_fValue = -1.0f;
    owner.device.seen.clear();
    EXPECT_EQ(owner.Run(c), DEVSCRIPT_DONE) << k.name;
    EXPECT_FLOAT_EQ(owner.G(1).m_fValue, 1.5f) << k.name;
    EXPECT_FLOAT_EQ(owner.G(4).m_fValue, 0.375f) << k.name;
    if (k.call == Call::kSavedMode) {
      EXPECT_FLOAT_EQ(owner.G(5).m_fValue, k.stored) << k.name;
    }
    ASSERT_EQ(owner.device.seen.size(), 1u) << k.name;
    EXPECT_EQ(owner.device.seen[0].depth, 0) << k.name;
  }
  owner.services.methods = nullptr;
}

class DevScriptDataBuiltinTest : public DevScriptChannelBuiltinTest {
protected:
  DevScriptDataBuiltinTest() {
    using O = DsDataObjects::Object;
    intId = owner.data.Add("Count", O{1, 42, 0.0f, CString()});
    floatId = owner.data.Add("Level", O{2, 0, -3.75f, CString()});
    textId = owner.data.Add("Name", O{3, 0, 0.0f, CString("pump")});
    owner.channels.dataIds[1] = textId + 100;  // a linked object the fake does not hold
    owner.channels.dataIds[0] = floatId;       // Level is linked to this device's channel 0
  }
  std::int32_t Read(std::uint32_t n, const char* name, std::int32_t global) {
    DsCode c = P();
    PushRef(PushT(c, name), global, kGlobal);
    return Int(n, c);
  }
  std::int32_t intId = 0, floatId = 0, textId = 0;
};

TEST_F(DevScriptDataBuiltinTest, ReadsFallBackBetweenNumbersAndWantTheirVariableType) {
  EXPECT_EQ(Read(250, "Count", 1), 0);
  EXPECT_FLOAT_EQ(owner.G(1).m_fValue, 42.0f);
  EXPECT_EQ(Read(250, "Name", 1), 0);  // no number in a text object: 0.0
  EXPECT_FLOAT_EQ(owner.G(1).m_fValue, 0.0f);
  EXPECT_EQ(Read(251, "Level", 3), 0);  // through the alias, truncated
  EXPECT_EQ(owner.G(0).m_nValue, -3);
  EXPECT_EQ(Read(252, "Name", 2), 0);
  EXPECT_EQ(owner.G(2).m_strValue, CString("pump"));
  // A variable of another type, unknown names, system variables: -1.
  owner.G(0).m_nValue = 5;
  EXPECT_EQ(Read(250, "Level", 0), -1);
  EXPECT_EQ(Read(251, "Missing", 0), -1);
  EXPECT_EQ(Read(251, "$Second", 0), -1);
  EXPECT_EQ(Read(251, "", 0), -1);
  EXPECT_EQ(Read(252, "Name", 9), -1);
  DsCode absent = P();
  PushRef(absent.LDCINT(3), 0, kGlobal);
  EXPECT_EQ(Int(251, absent), -1);
  EXPECT_EQ(owner.G(0).m_nValue, 5);
}

TEST_F(DevScriptDataBuiltinTest, WritesFallBackAndRefuseObjectsOfOwnChannels) {
  DsCode c = P();
  PushT(c, "Count");
  PushF(c, 9.9f);
  EXPECT_EQ(Int(339, c), 0);  // a float into an integer object: truncated
  EXPECT_EQ(owner.data.objects[intId].i, 9);
  DsCode t = P();
  PushT(PushT(t, "Name"), "valve");
  EXPECT_EQ(Int(340, t), 0);
  EXPECT_EQ(owner.data.objects[textId].s, CString("valve"));
  DsCode wrong = P();
  PushT(wrong, "Name").LDCINT(3);
  EXPECT_EQ(Int(338, wrong), -1);  // neither an integer nor a float object
  const int writes = owner.data.writes;
  for (const char* name : {"Level", "$Second", "", "Missing"}) {
    DsCode k = P();
    PushT(k, name).LDCINT(3);
    EXPECT_EQ(Int(338, k), -1) << name;
  }
  EXPECT_EQ(owner.data.writes, writes);
  EXPECT_FLOAT_EQ(owner.data.objects[floatId].f, -3.75f);
}

// The data centre itself, reached through its global pointer when the
// program installed no data objects.
TEST_F(DevScriptDataBuiltinTest, ALoadedDataCentreServesTheBuiltins) {
  CCenterData centre;
  DataCentreBuilder build;
  const std::int32_t count = build.AddInteger("Count", 5);
  const std::int32_t level = build.AddFloat("Level", 1.5f);
  const std::int32_t name = build.AddString("Name", "pump");
  build.Build(centre);
  CCenterData* previous = GetCenterData();
  SetCenterData(&centre);
  owner.services.dataObjects = nullptr;
  owner.channels.dataIds = {-1, -1, -1, name, -1};
  EXPECT_EQ(Read(250, "count", 1), 0);
  EXPECT_FLOAT_EQ(owner.G(1).m_fValue, 5.0f);
  EXPECT_EQ(Read(251, " Level ", 0), 0);
  EXPECT_EQ(owner.G(0).m_nValue, 1);
  EXPECT_EQ(Read(252, "Name", 2), 0);
  EXPECT_EQ(owner.G(2).m_strValue, CString("pump"));
  EXPECT_EQ(Read(251, "$Second", 0), -1);
  DsCode c = P();
  PushT(c, "Level").LDCINT(7);
  EXPECT_EQ(Int(338, c), 0);
  float f = 0.0f;
  centre.GetFloatValue(level, f);
  EXPECT_FLOAT_EQ(f, 7.0f);
  DsCode g = P();
  PushF(PushT(g, "Count"), 3.9f);
  EXPECT_EQ(Int(339, g), 0);
  std::int32_t i = 0;
  centre.GetIntValue(count, i);
  EXPECT_EQ(i, 3);
  DsCode own = P();
  PushT(PushT(own, "Name"), "other");
  EXPECT_EQ(Int(340, own), -1);
  CString text;
  centre.GetStringValue(name, text);
  EXPECT_EQ(text, CString("pump"));
  SetCenterData(nullptr);
  EXPECT_EQ(Read(250, "Count", 1), -1);  // no data centre: no object
  SetCenterData(previous);
}

}  // namespace
