/*
 * Runs window, strategy and device built-ins by number against a fake service with fixed answers
 * and a recording main window. Window operations show up as recorded messages, while the other
 * calls leave their arguments in the fake's fields or return its canned values. Several tests pass
 * fractions or values of the wrong type to pin down how arguments are converted or refused before
 * the service is reached.
 */
#include <map>

#include "DataBuiltinsTestSupport.h"
#include "common/MainWindowMessages.h"
#include "script/WindowBuiltins.h"

namespace {

class FakeWindowServices : public IWindowBuiltinServices {
public:
  // An unknown window answers false and leaves word untouched, so the caller must test the result
  // before using the word.
  bool GetWindowTableFlag(std::int32_t w, std::int32_t& word) override {
    auto it = words.find(w);
    if (it == words.end()) return false;
    word = it->second;
    return true;
  }
  CString GetWindowName(std::int32_t row) override { return row == 0 ? CString("Main") : CString(); }
  void OpenWindowsByName(const CString& name) override { opened = name; }
  // Joins the three arguments with bars so that one comparison checks their values and their
  // order.
  void PostSetActiveX(const CString& a, std::int32_t n, const CString& b) override {
    activeX = std::string(static_cast<const char*>(a)) + "|" + std::to_string(n) + "|" + static_cast<const char*>(b);
  }
  void RunStrategyByNumber(std::int32_t n) override { ran.push_back(n); }
  CString GetStgyName(std::int32_t i) override { return i == 1 ? CString("Pump") : CString(); }
  void EnableStrategy(std::int32_t n, bool on) override { enabled[n] = on; }
  // Accepts strategy 3 with a positive period and answers 1 for success, the reverse of what
  // built-in 79 gives the script.
  int SetStrategyPeriod(std::int32_t n, std::int32_t ms) override { return n == 3 && ms > 0 ? 1 : 0; }
  int GetDeviceState(const CString& d) override { return d == CString("Dev1") ? 2 : 0; }
  int SetDevice(const CString& d, std::int32_t op, const CString& p) override {
    ++deviceCalls;
    lastOp = op;
    lastParam = p;
    return d == CString("Dev1") ? 17 : 0;
  }
  CString GetDeviceName(std::int32_t id) override { return id == 4 ? CString("Dev1") : CString(); }

  std::map<std::int32_t, std::int32_t> words{{1, 0}, {2, 2}, {3, 5}};
  CString opened;
  std::string activeX;
  std::vector<std::int32_t> ran;
  std::map<std::int32_t, bool> enabled;
  int deviceCalls = 0;
  std::int32_t lastOp = 0;
  CString lastParam;
};

class WindowBuiltinsTest : public BuiltinCallTest {
public:
  WindowBuiltinsTest() : builtins(services, mainWindow) { builtins.Register(table); }
  FakeWindowServices services;
  CWindowBuiltins builtins;
};

TEST_F(WindowBuiltinsTest, WindowStateMapsTheTableWord) {
  // Table word 0 gives state 1, word 2 gives state 2 and another word such as 5 gives 0. Windows 9
  // and -1 are not in the table and give 0 as well.
  const std::pair<std::int32_t, float> cases[] = {{1, 1.0f}, {2, 2.0f}, {3, 0.0f}, {9, 0.0f}, {-1, 0.0f}};
  for (auto [w, state] : cases) EXPECT_FLOAT_EQ(state, Int(w).CallFloat(21)) << w;
  EXPECT_EQ("Main", Int(0).CallText(26));
  EXPECT_EQ("", Int(7).CallText(26));
}

TEST_F(WindowBuiltinsTest, WindowOperationsPostOrSend) {
  // The operation is cut to a whole number, so 2.9 acts as 2 and hides the window. Operations 1 to
  // 5 answer 0, while 0, 6 and a negative window answer 1.
  for (float op : {1.0f, 2.9f, 3.0f, 4.0f, 5.0f}) EXPECT_FLOAT_EQ(0.0f, Int(6).Float(op).CallFloat(22)) << op;
  for (float op : {0.0f, 6.0f}) EXPECT_FLOAT_EQ(1.0f, Int(6).Float(op).CallFloat(22)) << op;
  EXPECT_FLOAT_EQ(1.0f, Int(-1).Float(1.0f).CallFloat(22));
  // The last field is true for a sent message and false for a posted one: open and close are
  // posted, the rest are sent. Comparing the whole list also proves that the refused calls
  // recorded nothing.
  const std::vector<RecordedMessage> expected = {{WMU_OPEN_WINDOW, 6, 0, false},
                                                 {WMU_HIDE_WINDOW, 6, 0, true},
                                                 {WMU_CLOSE_WINDOW, 6, 0, false},
                                                 {WMU_PRINT_WINDOW, 6, 0, true},
                                                 {WMU_REFRESH_WINDOW, 6, 0, true}};
  EXPECT_EQ(expected, mainWindow.messages);
}

TEST_F(WindowBuiltinsTest, SwitchWindowTrimsItsTextInPlace) {
  // The test keeps the pointer it pushes, because the trimming must be visible in that same string
  // and not just in the text the service receives.
  CString* name = temps.New(CString("  Main \t"));
  frame.stack.PushString(name);
  EXPECT_EQ(0, CallInt(108));
  EXPECT_STREQ("Main", *name);
  EXPECT_STREQ("Main", services.opened);
  EXPECT_FLOAT_EQ(0.0f, Text("a").Float(3.7f).Text("b").CallFloat(59));
  EXPECT_EQ("a|3|b", services.activeX);
}

TEST_F(WindowBuiltinsTest, StrategiesRunEnableAndChangePeriod) {
  EXPECT_FLOAT_EQ(0.0f, Int(5).CallFloat(25));
  EXPECT_EQ(std::vector<std::int32_t>{5}, services.ran);
  EXPECT_EQ("Pump", Int(1).CallText(28));
  EXPECT_EQ("", Int(2).CallText(28));
  // 0.9 switches the strategy off, as a value cut to 0 would, so a script has to pass at least 1
  // to enable it.
  EXPECT_FLOAT_EQ(0.0f, Int(3).Float(0.9f).CallFloat(78));
  // at() throws if the strategy was never entered, so a call that failed to reach the service
  // cannot pass as "off".
  EXPECT_FALSE(services.enabled.at(3));
  EXPECT_FLOAT_EQ(0.0f, Int(3).Float(100.0f).CallFloat(79));
  EXPECT_FLOAT_EQ(1.0f, Int(4).Float(100.0f).CallFloat(79));
}

TEST_F(WindowBuiltinsTest, DeviceBuiltinsCheckTheirTexts) {
  EXPECT_FLOAT_EQ(2.0f, Text("Dev1").CallFloat(23));
  EXPECT_FLOAT_EQ(0.0f, Text("Nope").CallFloat(23));
  EXPECT_FLOAT_EQ(17.0f, Text("Dev1").Int(6).Text("CMD").CallFloat(24));
  EXPECT_EQ(6, services.lastOp);
  EXPECT_STREQ("CMD", services.lastParam);
  EXPECT_FLOAT_EQ(0.0f, Text("Dev1").Int(6).Int(3).CallFloat(24)) << "a parameter that is no text";
  EXPECT_FLOAT_EQ(0.0f, Int(1).Int(6).Text("x").CallFloat(24)) << "a device that is no text";
  // Just the first call of built-in 24 reached SetDevice; both calls with a wrong argument type
  // answered 0 before it.
  EXPECT_EQ(1, services.deviceCalls);
  EXPECT_EQ("Dev1", Int(4).CallText(27));
  EXPECT_EQ("", Int(5).CallText(27));
}

}  // namespace
