// The run's built-in table over a real data centre: compiled call sequences
// reach every service family by its numbers, and their results and errors
// land in the real objects (data objects, alarm information, the run
// database's save requests and table flags, users, timers, arrays, a test
// library, a serial port over a pseudo-terminal).
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DataBuiltinsTestSupport.h"
#include "common/MainWindowMessages.h"
#include "os/Clock.h"
#include "os/Path.h"
#include "os/SerialPort.h"
#include "os/Time.h"
#include "rtdb/CenterData.h"
#include "rtdb/ObjModelInstance.h"
#include "rtdb/RtdbTestSupport.h"
#include "rtdb/UserDialogs.h"
#include "rtdb/UserInfo.h"
#include "script/CenterDataAccess.h"
#include "script/DataServicesOnCenterData.h"
#include "script/LibraryCall.h"
#include "script/RunBuiltins.h"
#include "script/RunServicesOnCenterData.h"
#include "script/RunServicesOnPlatform.h"
#include "script/ScriptArrays.h"
#include "script/ScriptServicesOnCenterData.h"
#include "script/UserServicesOnCenterData.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseStorage.h"
#include "support/DataCentreBuilder.h"
#include "support/RecordingRunStorage.h"
#include "support/ScopedTempDir.h"

namespace {

constexpr std::int64_t kNow = 1700000000;  // 2023-11-15 06:13:20 in UTC+8

// The centre's object-model root writes into the engine's model, so that
// output variables and bound timers land in one place.
class RootOverModel : public IObjModelInstance {
public:
  explicit RootOverModel(FakeObjectModel& model) : m_model(model) {}
  std::int32_t SetPropertyByRef(CByteArray& path, float f, std::int32_t i, const CString& text,
                                std::int32_t type) override {
    return m_model.SetPropertyByRef(path, f, i, text, type);
  }

private:
  FakeObjectModel& m_model;
};

// Keeps each save time in place of the real receiver, so a test sees which object and which second
// the built-in passed on.
class RecordingAutoSave : public IAutoSaveTimes {
public:
  void SetLastSaveTime(std::int32_t dataId, std::int64_t seconds) override { calls.emplace_back(dataId, seconds); }
  std::vector<std::pair<std::int32_t, std::int64_t>> calls;
};

std::vector<std::int64_t> g_appliedClock;
// The setter takes a plain function, which can't hold state, so the seconds go to a global list
// that the fixture empties for each test. The system's own clock is left alone.
int RecordClock(std::int64_t seconds) {
  g_appliedClock.push_back(seconds);
  return 0;
}

using RecordingStorage = CRecordingRunStorage;

// Reads four bytes with the lowest first, going from the last to the first: 01 02 00 00 gives
// 0x0201, which is 513. A record that is too short throws through at() instead of reading past its
// end.
std::int32_t Int32At(const std::vector<BYTE>& bytes, size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | bytes.at(at + static_cast<size_t>(k));
  return static_cast<std::int32_t>(v);
}

// A string argument is built on the string side of the code, by a mode switch and an append, and
// not pushed as a number is.
Code Str(const std::string& s) {
  Code c;
  c.Op(OP_ModeString2).Op(OP_AppendText).Text(s);
  return c;
}

// An output argument: the variable's value cell, then its object path (a
// reference is whole words, as the editor writes it).
Code OutVar(const std::string& path) {
  Code c;
  c.PushF(0.0f).Op(OP_PushObjectPath).Block(PathBytes(path));
  return c;
}

// Joins the real data centre to the engine. A test compiles a call, the engine finds the number in
// the table, the built-in goes through one of the services to the centre, and the answer is stored
// in a data object that the test reads back. Clock, main window, storage and object model are
// replaced so that nothing depends on the machine.
class RunBuiltinsTest : public ::testing::Test {
protected:
  // Members are built in the order of their declaration, which matters here: the clock is replaced
  // before the centre exists, the access and the services need the centre, and the engine needs
  // the access, the table and the model.
  RunBuiltinsTest()
      : clock(kNow, 0, 1000),
        clockScope(clock),
        access(centre),
        dataServices(centre, &autoSave),
        users(centre),
        stores(centre),
        clockSetter(&RecordClock),
        engine(access, table, &model) {
    // In this notation the sign is reversed, so CST-8 lies 8 hours east of UTC. The expected hours
    // and dates below depend on it, and tzset makes the change take effect.
    setenv("TZ", "CST-8", 1);
    tzset();
    // The flag is global, and a value left by another test would stop the scripts of this one.
    g_bStopScripts = 0;
    g_appliedClock.clear();
    // The builder hands out the ids while objects are added, but the centre knows them only after
    // Build.
    DataCentreBuilder b;
    count = b.AddInteger("count", 5);
    level = b.AddFloat("level", 50.0f, 0.0f, 100.0f);
    label = b.AddString("label", "");
    log = b.AddEvent("log", "");
    // The start value -9 is an answer no test here expects, so a call that stores nothing is
    // noticed.
    result = b.AddFloat("result", -9.0f);
    whole = b.AddInteger("whole", -9);
    spare = b.AddFloat("spare", 2.0f);
    line = b.AddGroup("line", {level, count});
    DataCentreAlarmSpec alarm;
    alarm.high = 80.0f;
    b.WithAlarm(level, alarm);
    b.Build(centre);
    centre.SetObjModelRoot(std::make_unique<RootOverModel>(model));

    // The bundle is filled before registration, since a service left null there counts as absent.
    services.mainWindow = &mainWindow;
    services.data = &dataServices;
    services.users = &users;
    services.timers = &stores.Timers();
    services.arrays = &stores.Arrays();
    services.libraries = &stores.Libraries();
    services.clockSetter = &clockSetter;
    services.serial = &serial;
    run = RegisterRunBuiltins(table, services);
  }
  ~RunBuiltinsTest() override {
    // The run database is declared after the centre and so is destroyed first; without this the
    // centre would be left with a pointer to a dead object.
    centre.AttachRunDatabase(nullptr);
    g_bStopScripts = 0;
  }

  // A failed ASSERT leaves only this helper. The test itself goes on, and its next check then
  // reads an old value.
  void Run(const Code& body) { ASSERT_EQ(SCRIPT_OK, engine.RunStatementBlock(Statements(body), false)); }
  float FloatOf(std::int32_t id) {
    // A value that no test expects, so a failed read can't pass for a real 0.
    float v = -12345.0f;
    EXPECT_EQ(0u, centre.GetFloatValue(id, v));
    return v;
  }
  std::int32_t IntOf(std::int32_t id) {
    std::int32_t v = -12345;
    EXPECT_EQ(0u, centre.GetIntValue(id, v));
    return v;
  }
  std::string TextOf(std::int32_t id) {
    CString v("<unset>");
    EXPECT_EQ(0u, centre.GetStringValue(id, v));
    return std::string(static_cast<const char*>(v));
  }
  // Gives the model a variable with -7 in both number fields, so that a missing write can be told
  // from a written 0.
  void AddVariable(const std::string& path) { model.properties[path] = FakeObjectModel::Property{2, -7.0f, -7, CString()}; }

  // The run start of the run database for the one saved group "line".
  void StartRunDatabase() {
    runDatabase.SetStorage(&storage);
    centre.AttachRunDatabase(&runDatabase);
    // The index table is laid out for one group before the group is entered, and the data tables
    // are set up last, when the entry is there.
    runDatabase.AllocIndexTable(centre.GetObjectCount(), 1);
    CStringArray names;
    names.Add(CString("level"));
    names.Add(CString("count"));
    runDatabase.AddObjectEntry(CString("line"), names, {2, 1});
    runDatabase.SetUpDataTables(centre.GetObjectCount());
    // Throws away what the setup itself posted, so that tests count only their own requests.
    target.Take();
  }
  // What the main window does with the posted save requests.
  int ProcessSaveRequests() {
    int n = 0;
    // Takes only the save requests out of the recorder. wParam is the number by which the run
    // database finds the waiting request.
    for (const PostedMessage& m : target.Take(WMU_SAVE_REQUEST)) {
      runDatabase.ProcessSaveRequest(static_cast<int>(m.wParam));
      ++n;
    }
    return n;
  }

  FakeClock clock;
  // Puts the fake clock in place of the real one for as long as the fixture lives.
  ScopedClockForTests clockScope;
  MainWindowRecorder target;  // the run database's requests go here
  CCenterData centre;
  CCenterDataAccess access;
  RecordingAutoSave autoSave;
  CDataServicesOnCenterData dataServices;
  CUserServicesOnCenterData users;
  CScriptStoresOnCenterData stores;
  CSystemClockSetter clockSetter;
  CSerialChannelSourceOnPorts serial;
  FakeMainWindow mainWindow;
  FakeObjectModel model;
  RecordingStorage storage;
  CRunDatabase runDatabase;
  CBuiltinTable table;
  CScriptEngine engine;
  CRunBuiltinServices services;
  std::unique_ptr<CRunBuiltins> run;
  // The ids of the objects made in the constructor. result, whole and label mostly receive the
  // answers of the calls.
  std::int32_t count = 0, level = 0, label = 0, log = 0, result = 0, whole = 0, spare = 0, line = 0;
};

TEST_F(RunBuiltinsTest, AlarmBuiltinsChangeTheObjectsAlarmInformation) {
  // The kind is cut to a whole number, so 3.9 means 3. Kinds count from 1 and the centre's limits
  // from 0, which makes kind 3 the limit 2 read below.
  Run(Code().PushI(level).PushF(90.0f).PushF(3.9f).Call(36).StoreFloat(result));
  EXPECT_EQ(0.0f, FloatOf(result));
  float high = 0.0f;
  ASSERT_EQ(0u, centre.GetAlarmLimit(level, 2, high));
  EXPECT_EQ(90.0f, high);

  Run(Code().PushI(level).PushF(1.0f).PushF(8.0f).Call(36).StoreFloat(result));
  EXPECT_EQ(1.0f, FloatOf(result)) << "kind 8 is refused";
  Run(Code().PushI(count).PushF(1.0f).PushF(3.0f).Call(36).StoreFloat(result));
  EXPECT_EQ(1.0f, FloatOf(result)) << "an object without alarm information";

  AddVariable("win.vlim");
  // The answer tells success, while the limit itself goes to the variable. It is the 90.0 set
  // above, which shows that reading and writing agree on the kind.
  Run(Code().PushI(level).Append(OutVar("win.vlim")).PushF(3.0f).Call(37).StoreFloat(result));
  EXPECT_EQ(0.0f, FloatOf(result));
  EXPECT_EQ(90.0f, model.properties.at("win.vlim").f);

  // Switching off answers the previous state and leaves the alarms off.
  Run(Code().PushI(level).PushF(0.0f).Call(60).StoreFloat(result));
  EXPECT_EQ(1.0f, FloatOf(result));
  // EnableAlarm also answers the state before the call, so 0.0 proves that the alarms were off.
  // The call itself switches them on again.
  EXPECT_EQ(0.0f, centre.EnableAlarm(level, 1)) << "the built-in switched the real alarms off";

  Run(Code().PushI(count).Call(44).StoreFloat(result));
  EXPECT_EQ(5.0f, FloatOf(result));
  // No object has the id 1000, and this is answered with 2.0.
  Run(Code().PushI(1000).Call(44).StoreFloat(result));
  EXPECT_EQ(2.0f, FloatOf(result));
}

TEST_F(RunBuiltinsTest, EventBuiltinsReadTheStampsTheCentreWrote) {
  ASSERT_EQ(0u, centre.SetEventValue(log, CString("pump off"), 1));
  // The clock counts milliseconds, so the second event comes 90 seconds after the first.
  clock.Advance(90000);
  ASSERT_EQ(0u, centre.SetEventValue(log, CString("door open"), 1));

  Run(Code().PushI(log).Call(31).StoreString(label));
  EXPECT_EQ("door open", TextOf(label));
  Run(Code().PushI(log).Call(29).StoreFloat(result));
  EXPECT_EQ(90.0f, FloatOf(result));
  Run(Code().PushI(log).Call(30).StoreFloat(result));
  // The count runs from the start of 1980 in local time. At about 1.38 billion a float moves in
  // steps of 128 seconds, so the expected value is rounded in the same way before the comparison.
  const std::int64_t since1980 = kNow + 90 - CTime(1980, 1, 1, 0, 0, 0).GetTime();
  EXPECT_EQ(static_cast<float>(since1980), FloatOf(result));

  // Not an event object: -1.0 and the empty text.
  Run(Code().PushI(count).Call(30).StoreFloat(result));
  EXPECT_EQ(-1.0f, FloatOf(result));
  Run(Code().PushI(count).Call(31).StoreString(label));
  EXPECT_EQ("", TextOf(label));
}

TEST_F(RunBuiltinsTest, SavesAndTableFlagsReachTheRunDatabase) {
  StartRunDatabase();
  // The 0.0 means that the request was accepted. The record is written only when the posted
  // request is processed.
  Run(Code().PushI(line).Call(42).StoreFloat(result));
  EXPECT_EQ(0.0f, FloatOf(result));
  ASSERT_EQ(1, ProcessSaveRequests());
  ASSERT_EQ(1u, storage.records.size());
  EXPECT_EQ("line", storage.tables[0]);

  // Milliseconds above 999 are carried into the seconds: 2500 becomes 2 seconds and a rest of 500.
  // The record starts with the two numbers, four bytes each.
  Run(Code().PushI(1700000000).PushI(2500).PushI(line).Call(106).StoreInt(whole));
  EXPECT_EQ(0, IntOf(whole));
  ASSERT_EQ(1, ProcessSaveRequests());
  ASSERT_EQ(2u, storage.records.size());
  EXPECT_EQ(1700000002, Int32At(storage.records[1], 0));
  EXPECT_EQ(500, Int32At(storage.records[1], 4));

  // With the table flag off the request is consumed without a record.
  Run(Code().PushI(line).PushF(0.0f).Call(80).StoreFloat(result));
  EXPECT_EQ(0.0f, FloatOf(result));
  // The save is asked for as before, but processing it must leave the count at two records.
  Run(Code().PushI(line).Call(42).StoreFloat(result));
  ProcessSaveRequests();
  EXPECT_EQ(2u, storage.records.size());
  // Switching the flag on again brings back saving, but not the save that was skipped: three
  // records and not four.
  Run(Code().PushI(line).PushF(1.0f).Call(80).StoreFloat(result));
  Run(Code().PushI(line).Call(42).StoreFloat(result));
  ProcessSaveRequests();
  EXPECT_EQ(3u, storage.records.size());

  // A group without a table: the run database refuses, 1.0.
  Run(Code().PushI(spare).Call(42).StoreFloat(result));
  EXPECT_EQ(1.0f, FloatOf(result));
}

TEST_F(RunBuiltinsTest, HistoryDeletionIsPostedAndRefusalsAnswerOne) {
  StartRunDatabase();
  Run(Code().PushI(line).PushF(2.0f).Call(38).StoreFloat(result));
  EXPECT_EQ(0.0f, FloatOf(result));
  std::vector<PostedMessage> posted = target.Take(WMU_READ_REQUEST);
  ASSERT_EQ(1u, posted.size());
  // The message carries a request from the heap, and whoever takes the message has to delete it.
  // The unique_ptr does so here, and the reset further down frees this one before it keeps the
  // next.
  std::unique_ptr<CReadRequest> request(reinterpret_cast<CReadRequest*>(posted[0].wParam));
  EXPECT_EQ(line, request->m_nDataId);
  EXPECT_EQ(2.0f, request->m_fValue);

  // Half an hour reaches the run database as such, not as 0 (delete all).
  Run(Code().PushI(line).PushF(0.5f).Call(38).StoreFloat(result));
  posted = target.Take(WMU_READ_REQUEST);
  ASSERT_EQ(1u, posted.size());
  request.reset(reinterpret_cast<CReadRequest*>(posted[0].wParam));
  EXPECT_EQ(0.5f, request->m_fValue);

  // A negative time is refused before anything is posted, as the empty list at the end confirms.
  Run(Code().PushI(line).PushF(-1.0f).Call(38).StoreFloat(result));
  EXPECT_EQ(1.0f, FloatOf(result));
  Run(Code().PushI(count).Call(39).StoreFloat(result));
  EXPECT_EQ(1.0f, FloatOf(result)) << "an object without a storage table";
  EXPECT_TRUE(target.Take(WMU_READ_REQUEST).empty());

  // The seconds lose their fraction, 1234.9 giving 1234, and are passed with the group's id.
  Run(Code().PushI(line).PushF(1234.9f).Call(81).StoreFloat(result));
  ASSERT_EQ(1u, autoSave.calls.size());
  EXPECT_EQ(line, autoSave.calls[0].first);
  EXPECT_EQ(1234, autoSave.calls[0].second);
}

TEST_F(RunBuiltinsTest, MainWindowRequestsGoToTheRunsMainWindow) {
  // These requests go to the window given in the services. The recorder named target, which gets
  // the messages of the run database, plays no part in them.
  Run(Code().PushI(count).Call(66).StoreFloat(result).Call(800).StoreFloat(result).Call(43).StoreFloat(result));
  ASSERT_EQ(3u, mainWindow.messages.size());
  EXPECT_EQ((RecordedMessage{WMU_RETAIN_VALUE, static_cast<WPARAM>(count), 0, false}), mainWindow.messages[0]);
  EXPECT_EQ((RecordedMessage{WMU_SAVE_RETAINED, 0, 0, false}), mainWindow.messages[1]);
  // Number 43 sends and so waits until the window has handled the message; the two before it only
  // post.
  EXPECT_EQ((RecordedMessage{WMU_RETAIN_ALL_VALUES, 0, 0, true}), mainWindow.messages[2]);
}

class RunBuiltinsUserTest : public RunBuiltinsTest {
protected:
  void SetUp() override {
    CUserTables* tables = nullptr;
    centre.GetUserTables(tables);
    ASSERT_NE(nullptr, tables);
    // The tables are shared with the centre, so they are changed under its user lock, which is
    // released when SetUp ends.
    CSingleLock guard(&centre.GetUserLock(), TRUE);
    // A group's index is its bit in the mask. Slot 1 stays without a name, so the mask 0x6 covers
    // this unused slot and the operators in slot 2.
    tables->groups.resize(3);
    tables->groups[0].m_strName = "admin";
    tables->groups[2].m_strName = "operator";
    CUserInfo alice;
    alice.m_strName = "alice";
    alice.m_nGroupMask = 0x6;
    tables->users.push_back(alice);
  }
};

TEST_F(RunBuiltinsUserTest, RightsAndNamesComeFromTheLoggedInUser) {
  centre.SetLoginState(CString("alice"), 0x6);
  // The operators are slot 2, and 0x6 & 4 is not zero, so the right is there. The administrators
  // are slot 0, and 0x6 & 1 is zero. A group that does not exist is answered like a missing right.
  Run(Code().Append(Str("operator")).Call(45).StoreFloat(result));
  EXPECT_EQ(0.0f, FloatOf(result));
  Run(Code().Append(Str("admin")).Call(45).StoreFloat(result));
  EXPECT_EQ(1.0f, FloatOf(result));
  Run(Code().Append(Str("nobody")).Call(45).StoreFloat(result));
  EXPECT_EQ(1.0f, FloatOf(result));

  Run(Code().Call(56).StoreString(label));
  EXPECT_EQ("alice", TextOf(label));
  // Bit 1 is an unused slot; the first group is the one of slot 2.
  Run(Code().Call(57).StoreString(label));
  EXPECT_EQ("operator", TextOf(label));

  // All bits are set but no name, so a lookup that went by the mask alone would find the
  // administrators.
  centre.SetLoginState(CString(), 0xFFFFFFFFu);
  Run(Code().Call(57).StoreString(label));
  EXPECT_EQ("", TextOf(label)) << "nobody logged in has no group";
}

TEST_F(RunBuiltinsUserTest, LogOffReportsWhatTheCentresLogoutDid) {
  centre.SetLoginState(CString("alice"), 0x6);
  // Plays the main window, which logs off in the centre before the send returns. It answers 0 both
  // times, so the different results below must come from the centre's user and not from the
  // message.
  mainWindow.onSend = [this](UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WMU_LOGOUT) centre.Logout(TRUE);
    return 0;
  };
  Run(Code().Call(47).StoreFloat(result));
  EXPECT_EQ(0.0f, FloatOf(result));
  EXPECT_TRUE(centre.GetCurrentUserName().IsEmpty());
  Run(Code().Call(47).StoreFloat(result));
  EXPECT_EQ(-1.0f, FloatOf(result)) << "nobody was logged in";

  // The switch is kept by the user service, where it is read back directly.
  Run(Code().PushF(1.0f).Call(84).StoreFloat(result));
  EXPECT_EQ(0.0f, FloatOf(result));
  EXPECT_TRUE(users.ExitConfirm());
}

// The login dialog as the user answers it.
class AnsweringLogin : public IUserDialogs {
public:
  // Reports the outcome twice, as the return value and in the choice. A refusal leaves name and
  // mask untouched.
  bool RunLogin(const IUserManagerSession&, CLoginChoice& choice) override {
    choice.accepted = ok ? 1 : 0;
    if (!ok) return false;
    // The blank at the end is on purpose: the name read back later must be "alice" without it.
    choice.userName = "alice ";
    choice.groupMask = 0x6;
    return true;
  }
  bool RunChangePassword(const CString&, const CUserInfo&, CString&) override { return false; }
  void RunUserManager(IUserManagerSession&) override {}
  bool ok = true;
};

TEST_F(RunBuiltinsUserTest, LogInReportsTheCentresLogin) {
  AnsweringLogin dialogs;
  centre.SetUserDialogs(&dialogs);
  // The built-in only sends the message. The centre's login, and with it the dialog, runs inside
  // the send, so the result is there when the call goes on.
  mainWindow.onSend = [this](UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WMU_LOGIN) centre.Login();
    return 0;
  };
  Run(Code().Call(46).StoreFloat(result));
  EXPECT_EQ(0.0f, FloatOf(result));
  Run(Code().Call(56).StoreString(label));
  EXPECT_EQ("alice", TextOf(label));

  dialogs.ok = false;
  Run(Code().Call(46).StoreFloat(result));
  EXPECT_EQ(-1.0f, FloatOf(result));
  EXPECT_TRUE(centre.GetCurrentUserName().IsEmpty()) << "a cancelled login leaves nobody logged in";
  // The centre outlives this local object and must not keep a pointer to it.
  centre.SetUserDialogs(nullptr);
}

TEST_F(RunBuiltinsTest, TimeBuiltinsReadTheInjectedClockAndSetTheClockByLocalTime) {
  Run(Code().Call(133).StoreInt(whole));
  EXPECT_EQ(kNow, IntOf(whole));
  // The time splits in the local zone, so the hour is 6, while in UTC it would be 22.
  Run(Code().PushI(static_cast<std::int32_t>(kNow)).Call(130).StoreInt(whole));
  EXPECT_EQ(6, IntOf(whole));

  // 2024 is a leap year, so February 29 is accepted, while the 30th further down is refused. Local
  // 23:59:59 is 15:59:59 in UTC, and those are the seconds the clock gets.
  Run(Code().PushF(2024).PushF(2).PushF(29).PushF(23).PushF(59).PushF(59).Call(61).StoreFloat(result));
  EXPECT_EQ(0.0f, FloatOf(result));
  ASSERT_EQ(1u, g_appliedClock.size());
  EXPECT_EQ(1709222399, g_appliedClock[0]) << "2024-02-29 23:59:59 in UTC+8";

  Run(Code().PushF(2024).PushF(2).PushF(30).PushF(10).PushF(0).PushF(0).Call(61).StoreFloat(result));
  EXPECT_EQ(1.0f, FloatOf(result));
  EXPECT_EQ(1u, g_appliedClock.size()) << "a refused date does not reach the clock";
}

TEST_F(RunBuiltinsTest, TimersCountTheClockAndDriveTheirBoundProperty) {
  Run(Code().PushF(5.0f).Call(67).StoreFloat(result));
  // Timers read the clock when they are asked, so 2500 milliseconds give 2.5 without any tick.
  clock.Advance(2500);
  Run(Code().PushF(5.0f).PushF(0.0f).Call(71).StoreFloat(result));
  EXPECT_FLOAT_EQ(2.5f, FloatOf(result));
  Run(Code().PushF(5.0f).Call(73).StoreFloat(result));
  EXPECT_EQ(1.0f, FloatOf(result));

  AddVariable("win.tmr5");
  // Binding writes the current value at once. After that the variable changes only with a tick,
  // which is why the 3.5 below needs both the advance and the Tick.
  Run(Code().PushF(5.0f).Append(OutVar("win.tmr5")).Call(75).StoreFloat(result));
  EXPECT_FLOAT_EQ(2.5f, model.properties.at("win.tmr5").f) << "written through the centre's object model";
  clock.Advance(1000);
  stores.Timers().Tick();
  EXPECT_FLOAT_EQ(3.5f, model.properties.at("win.tmr5").f);

  // The text shows whole seconds only, so 3.5 becomes 00:03.
  Run(Code().PushF(5.0f).PushF(0.0f).Call(72).StoreString(label));
  EXPECT_EQ("00:03", TextOf(label));
  EXPECT_TRUE(stores.Timers().IsRunning(5));
  Run(Code().PushF(5.0f).Call(68).StoreFloat(result));
  EXPECT_FALSE(stores.Timers().IsRunning(5));
}

TEST_F(RunBuiltinsTest, TimerWaitEndsOnTheCentresStopEvent) {
  // Set before the call, so the wait for timer 6 ends at once instead of lasting until the value
  // is reached.
  centre.GetStopEvent().SetEvent();
  Run(Code().PushF(6.0f).PushF(100.0f).Call(76).StoreFloat(result));
  EXPECT_EQ(0.0f, FloatOf(result));
  centre.GetStopEvent().ResetEvent();
}

TEST_F(RunBuiltinsTest, ArraysAreTheStoresArrays) {
  // Makes array 3 with four elements, so its valid indexes are 0 to 3.
  Run(Code().PushI(3).PushI(4).Call(218).StoreInt(whole));
  EXPECT_EQ(0, IntOf(whole));
  Run(Code().PushI(3).PushI(2).PushF(6.5f).Call(220).StoreInt(whole));
  EXPECT_EQ(0, IntOf(whole));
  EXPECT_EQ(6.5f, stores.Arrays().GetArrayFloat(3, 2));
  // Written from outside and read by the built-in, the reverse of the step before, which shows
  // that both work on one store and not on copies.
  stores.Arrays().SetArrayFloat(3, 1, 1.25f);
  Run(Code().PushI(3).PushI(1).Call(219).StoreFloat(result));
  EXPECT_EQ(1.25f, FloatOf(result));
  // Index 4 is one past the end; the answer 1 means that nothing was set.
  Run(Code().PushI(3).PushI(4).PushF(1.0f).Call(220).StoreInt(whole));
  EXPECT_EQ(1, IntOf(whole)) << "the array never grows by a set";
}

TEST_F(RunBuiltinsTest, AddnumWritesTheChangedValueIntoTheCentre) {
  // The library is looked for in the program directory. The setting holds for the whole process,
  // so it is taken back right after the call, before any check can fail.
  SetProgramDirectoryForTests(ToSystemPath(VEXO_TEST_LIBRARY_DIR));
  // The library adds 1.5 to the third object in script order.
  Run(Code().PushI(count).PushI(result).PushI(level).PushI(spare).Call(222).StoreInt(whole));
  SetProgramDirectoryForTests(CString());
  EXPECT_EQ(42, IntOf(whole));
  EXPECT_EQ(51.5f, FloatOf(level));
  EXPECT_EQ(5, IntOf(count));
  EXPECT_EQ(2.0f, FloatOf(spare));
}

TEST_F(RunBuiltinsTest, AddnumWithoutTheLibraryLeavesTheCentreAlone) {
  // With a directory that does not exist the function can't be found. The call then answers
  // kUnresolved, and level keeps its 50.0.
  SetProgramDirectoryForTests(CString("\\nonexistent-program-dir"));
  Run(Code().PushI(count).PushI(result).PushI(level).PushI(spare).Call(222).StoreInt(whole));
  SetProgramDirectoryForTests(CString());
  EXPECT_EQ(CDllFuncTable::kUnresolved, IntOf(whole));
  EXPECT_EQ(50.0f, FloatOf(level));
}

TEST_F(RunBuiltinsTest, SerialBuiltinsDriveAPortOfTheChannelSource) {
  CPseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  // Ties COM3 to the slave end of the pseudo-terminal, so that what the built-in writes can be
  // read from the master end.
  SetSerialPortMap({{"COM3", pty.GetSlavePath()}});
  Run(Code().PushI(3).Call(201).StoreInt(whole));
  EXPECT_EQ(57600, IntOf(whole));
  // Only the low byte is sent: 0x141 becomes 0x41, the letter A.
  Run(Code().PushI(3).PushI(0x141).Call(205).StoreInt(whole));
  EXPECT_EQ(0, IntOf(whole));
  std::string got;
  // The byte may take a moment to cross the terminal. Each empty read costs a pause of 5 ms, so
  // 200 rounds give up after about a second.
  for (int i = 0; i < 200 && got.empty(); ++i) {
    char buf[8];
    const ssize_t n = ::read(pty.GetMasterDescriptor(), buf, sizeof buf);
    if (n > 0)
      got.append(buf, static_cast<size_t>(n));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ("A", got);
  Run(Code().PushI(4).Call(201).StoreInt(whole));
  EXPECT_EQ(-1, IntOf(whole)) << "a port the map does not give";
  // The map belongs to the whole process, so it is emptied for the tests that follow.
  SetSerialPortMap({});
}

TEST_F(RunBuiltinsTest, TheTimerStoresRoundTripThroughTheTimerFile) {
  const ScopedTempDir temp("vexo_runblt_");
  const std::string dir = temp.String();
  const CString project = ToSystemPath(dir + "/project.vexo");
  // Tells the stores which project they belong to. The timer file has the project's name with the
  // extension Tim and is written on closing.
  stores.OnLoad(project);
  Run(Code().PushF(7.0f).PushF(12.5f).Call(70).StoreFloat(result));
  stores.OnClose();
  EXPECT_TRUE(std::filesystem::exists(dir + "/project.Tim"));

  // A second set of stores shares no memory with the first, so the value 12.5 can only come from
  // the file.
  CScriptStoresOnCenterData again(centre);
  again.OnLoad(project);
  EXPECT_FLOAT_EQ(12.5f, again.Timers().GetValue(7, 0));
  // The file brings back the value of a timer but does not start it.
  EXPECT_FALSE(again.Timers().IsRunning(7));
}

}  // namespace

namespace {

TEST(RunServicesOnCenterDataTest, TheBundleWiresTheCentreIntoARunTable) {
  CCenterData centre;
  DataCentreBuilder b;
  const std::int32_t level = b.AddFloat("level", 1.0f);
  DataCentreAlarmSpec alarm;
  b.WithAlarm(level, alarm);
  b.Build(centre);
  CCenterDataAccess access(centre);
  CRunServicesOnCenterData bundle(centre);
  CBuiltinTable table;
  const std::unique_ptr<CRunBuiltins> run = RegisterRunBuiltins(table, bundle.Services());
  // No object model is given, which is enough here because neither call has an output variable.
  CScriptEngine engine(access, table);
  g_bStopScripts = 0;
  ASSERT_EQ(SCRIPT_OK, engine.RunStatementBlock(
                           Statements(Code().PushI(9).PushI(1).Call(218).Op(OP_Discard)
                                          .PushI(level).PushF(7.5f).PushF(1.0f).Call(36).Op(OP_Discard)),
                           false));
  EXPECT_EQ(1, bundle.Stores().Arrays().GetArraySize(9));
  float lowLow = 0.0f;
  ASSERT_EQ(0u, centre.GetAlarmLimit(level, 0, lowLow));
  // Kind 1 is the centre's limit 0, the lowest of them, the same shift by one as in the alarm
  // test.
  EXPECT_EQ(7.5f, lowLow);
}

// Every family registers numbers of its own: assembling the run's table
// refuses none (a second registration of a number would be refused).
TEST_F(RunBuiltinsTest, TheAssembledTableRefusedNoRegistration) {
  // Receives the reason, which is printed if the check fails.
  std::string fault;
  EXPECT_TRUE(table.CheckComplete(&fault)) << fault;
}

}  // namespace
