/*
 * Checks what the event, alarm, history and save built-ins pass to their services and which result
 * they leave for the script. The fake services accept a few fixed ids and record what reaches
 * them, and the fixture registers the real built-ins over them. A test pushes arguments in script
 * order, calls a built-in by number, then compares the result cell with the recorded state. That
 * state lasts for one test, so later calls in a test build on earlier ones. Result codes differ
 * between built-ins: 0.0 often means success, but for some it is an earlier state or is given even
 * when nothing was done.
 */
#include <cmath>
#include <map>

#include "DataBuiltinsTestSupport.h"
#include "common/MainWindowMessages.h"
#include "script/DataBuiltins.h"

namespace {

// A data centre of a few objects: object 0 an event object, 1 a group with a
// storage table, 2 an integer object with alarm information.
class FakeDataServices : public IDataBuiltinServices {
public:
  std::int32_t ObjectCount() override { return 3; }
  bool GetEventInterval(std::int32_t id, double& s) override {
    if (id != 0) return false;
    s = 1.25;
    return true;
  }
  bool GetEventSeconds(std::int32_t id, double& s) override {
    if (id != 0) return false;
    s = 86400.0;
    return true;
  }
  bool GetEventText(std::int32_t id, CString& t) override {
    if (id != 0) return false;
    t = "door open";
    return true;
  }
  bool SetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float v) override {
    if (id != 2) return false;
    limits[kind] = v;
    return true;
  }
  bool GetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float& v) override {
    if (id != 2) return false;
    v = limits[kind];
    return true;
  }
  // Tells two refusals apart: 2 for an id outside 0 to 2, and 5 for an object that exists but has
  // no alarm information.
  std::uint32_t AckAlarm(std::int32_t id) override { return id == 2 ? 0u : (id < 0 || id > 2 ? 2u : 5u); }
  // Returns the state before the change. A refused id also gives false, so the answer alone cannot
  // tell "was off" from "no alarm here".
  bool EnableAlarm(std::int32_t id, bool on) override {
    if (id != 2) return false;
    const bool was = alarmsOn;
    alarmsOn = on;
    return was;
  }
  bool RequestHistoryDelete(std::int32_t id, float hours) override {
    if (id != 1) return false;
    deletes.push_back(hours);
    return true;
  }
  // An id out of range gives 2 whatever saveAnswer holds. The counter moves for the group only,
  // and also when the answer is set to 0 for a failed save.
  int SaveDataById(std::int32_t id) override {
    if (id < 0 || id > 2) return 2;
    if (id == 1) ++saves;
    return saveAnswer;
  }
  int SaveDataAtTime(std::int32_t id, std::uint32_t s, std::uint32_t ms) override {
    stampSeconds = s;
    stampMilliseconds = ms;
    return SaveDataById(id);
  }
  // An object's id field and its index are different numbers here: id 7 is at index 1, and -1
  // means not found.
  std::int32_t FindIndexById(std::int32_t id) override { return id == 7 ? 1 : -1; }
  void SetHistoryFlag(std::int32_t index, bool on) override { flags[index] = on; }
  void SetAutoSaveTime(std::int32_t id, std::int64_t s) override { saveTimes[id] = s; }

  std::map<std::int32_t, float> limits;
  bool alarmsOn = true;
  std::vector<float> deletes;
  int saves = 0;
  int saveAnswer = 1;
  std::uint32_t stampSeconds = 0, stampMilliseconds = 0;
  std::map<std::int32_t, bool> flags;
  std::map<std::int32_t, std::int64_t> saveTimes;
};

class DataBuiltinsTest : public BuiltinCallTest {
public:
  // The engine was built over the base's table before this point, and the built-ins are entered
  // into that same table.
  DataBuiltinsTest() : builtins(services, mainWindow) { builtins.Register(table); }
  FakeDataServices services;
  CDataBuiltins builtins;
};

TEST_F(DataBuiltinsTest, EventStampsAndTextFailWithMinusOneAndEmptyText) {
  EXPECT_FLOAT_EQ(1.25f, Int(0).CallFloat(29));
  EXPECT_FLOAT_EQ(-1.0f, Int(2).CallFloat(29));
  EXPECT_FLOAT_EQ(86400.0f, Int(0).CallFloat(30));
  EXPECT_FLOAT_EQ(-1.0f, Int(2).CallFloat(30)) << "a non-event object gives -1.0";
  EXPECT_EQ("door open", Int(0).CallText(31));
  EXPECT_EQ("", Int(5).CallText(31));
}

// Kind 3.9 is truncated to 3 and stored there. Kinds 0 and 8 go to object 2, which the fake would
// accept, so their refusal must come from the built-in, and the map's size of 1 shows that they
// never arrived.
TEST_F(DataBuiltinsTest, AlarmLimitKindIsTruncatedAndChecked) {
  struct Case {
    std::int32_t id;
    float kind;
    float result;
  };
  const Case cases[] = {{2, 3.9f, 0.0f}, {2, 0.0f, 1.0f}, {2, 8.0f, 1.0f}, {-1, 3.0f, 1.0f}, {3, 3.0f, 1.0f}, {1, 3.0f, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.result, Int(c.id).Float(55.5f).Float(c.kind).CallFloat(36)) << c.id << " " << c.kind;
  EXPECT_FLOAT_EQ(55.5f, services.limits.at(3));
  EXPECT_EQ(1u, services.limits.size());
}

TEST_F(DataBuiltinsTest, GetAlarmLimitAlwaysWritesTheVariable) {
  services.limits[4] = 80.75f;
  EXPECT_FLOAT_EQ(0.0f, Int(2).Out("v").Float(4.0f).CallFloat(37));
  EXPECT_FLOAT_EQ(80.75f, Var("v").f);
  EXPECT_EQ(80, Var("v").i);
  // The variable still holds 80.75 from the first call, so the 0.0 found afterwards was written by
  // the failed read. A script has to look at the result to tell it from a real limit of 0.
  EXPECT_FLOAT_EQ(1.0f, Int(9).Out("v").Float(4.0f).CallFloat(37));
  EXPECT_FLOAT_EQ(0.0f, Var("v").f) << "a failed read writes 0.0";
  EXPECT_EQ(SCRIPT_PROP_FLOAT, Var("v").type);
}

TEST_F(DataBuiltinsTest, HistoryDeletionsAreQueuedOrRefused) {
  EXPECT_FLOAT_EQ(0.0f, Int(1).Float(24.7f).CallFloat(38));
  EXPECT_FLOAT_EQ(1.0f, Int(1).Float(-1.0f).CallFloat(38));
  EXPECT_FLOAT_EQ(1.0f, Int(2).Float(1.0f).CallFloat(38));
  // Built-in 39 takes no hours and asks for 0.0, which stands for deleting everything.
  EXPECT_FLOAT_EQ(0.0f, Int(1).CallFloat(39));
  // Half an hour stays half an hour: 0 would delete everything.
  EXPECT_FLOAT_EQ(0.0f, Int(1).Float(0.5f).CallFloat(38));
  // The fake accepts any hours for the group, so NaN, like -1.0 above, has to be stopped by the
  // built-in before it is queued.
  EXPECT_FLOAT_EQ(1.0f, Int(1).Float(std::nanf("")).CallFloat(38));
  EXPECT_EQ((std::vector<float>{24.7f, 0.0f, 0.5f}), services.deletes);
}

TEST_F(DataBuiltinsTest, SaveResultsCountOnlyAFailedSaveAsFailure) {
  EXPECT_FLOAT_EQ(0.0f, Int(2).CallFloat(42));
  EXPECT_FLOAT_EQ(0.0f, Int(40).CallFloat(42)) << "an invalid id is no failure";
  EXPECT_EQ(0, services.saves);
  services.saveAnswer = 0;
  EXPECT_FLOAT_EQ(1.0f, Int(1).CallFloat(42));
  // The arguments are seconds, milliseconds and id. Whole seconds move out of the 2500
  // milliseconds, so the services get 1700000002 and 500.
  EXPECT_EQ(1, Int(1700000000).Int(2500).Int(1).CallInt(106));
  services.saveAnswer = 1;
  EXPECT_EQ(0, Int(1700000000).Int(2500).Int(1).CallInt(106));
  EXPECT_EQ(1700000002u, services.stampSeconds);
  EXPECT_EQ(500u, services.stampMilliseconds);
}

TEST_F(DataBuiltinsTest, AlarmsAckAndEnableAnswerTheirCodes) {
  EXPECT_FLOAT_EQ(0.0f, Int(2).CallFloat(44));
  EXPECT_FLOAT_EQ(5.0f, Int(1).CallFloat(44));
  EXPECT_FLOAT_EQ(2.0f, Int(-3).CallFloat(44));
  EXPECT_FLOAT_EQ(1.0f, Int(2).Float(0.5f).CallFloat(60)) << "0.5 truncates to off; the alarms were on";
  EXPECT_FALSE(services.alarmsOn);
  EXPECT_FLOAT_EQ(0.0f, Int(2).Float(1.0f).CallFloat(60));
  // Here 0.0 comes from a refused id, while on the line before it says that the alarms had been
  // off.
  EXPECT_FLOAT_EQ(0.0f, Int(99).Float(1.0f).CallFloat(60));
}

TEST_F(DataBuiltinsTest, SaveFlagFindsTheObjectByItsIdField) {
  EXPECT_FLOAT_EQ(0.0f, Int(7).Float(0.0f).CallFloat(80));
  // Id 8 is not found and sets no flag, yet the script still gets 0.0. The map holds index 1
  // alone, so the -1 was not used as an index.
  EXPECT_FLOAT_EQ(0.0f, Int(8).Float(1.0f).CallFloat(80));
  EXPECT_EQ((std::map<std::int32_t, bool>{{1, false}}), services.flags);
  EXPECT_FLOAT_EQ(0.0f, Int(1).Float(1700000000.0f).CallFloat(81));
  // Floats of this size lie 128 apart, so a time given in a float cell may be rounded by up to 64
  // seconds. The expected value goes through the same float for that reason.
  EXPECT_EQ(static_cast<std::int64_t>(1700000000.0f), services.saveTimes.at(1));
}

TEST_F(DataBuiltinsTest, MainWindowRequestsArePostedOrSentInOrder) {
  EXPECT_FLOAT_EQ(0.0f, Int(2).CallFloat(66));
  EXPECT_FLOAT_EQ(0.0f, CallFloat(800));
  EXPECT_FLOAT_EQ(0.0f, CallFloat(801));
  EXPECT_FLOAT_EQ(0.0f, CallFloat(43));
  // Comparing whole lists checks the order as well as the way of delivery: the last request is
  // sent, so its caller waits for the answer, and the others are posted.
  const std::vector<RecordedMessage> expected = {{WMU_RETAIN_VALUE, 2, 0, false},
                                                 {WMU_SAVE_RETAINED, 0, 0, false},
                                                 {WMU_FLUSH_STORAGE, 0, 0, false},
                                                 {WMU_RETAIN_ALL_VALUES, 0, 0, true}};
  EXPECT_EQ(expected, mainWindow.messages);
}

}  // namespace
