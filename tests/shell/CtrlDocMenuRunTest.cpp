// Running run-time menu items: hot keys, rights, the script and the action
// slots in their order, exit texts, set and toggle of data objects.
#include "shell/CtrlDocMenu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "FakeMenuHost.h"
#include "support/MenuRecordWriter.h"
#include "common/ByteStream.h"
#include "common/MainWindowMessages.h"
#include "os/Encoding.h"

namespace {

using menutest::Call;
using menutest::FakeMain;

// Writes the spec as entry bytes and reads them back through LoadFromStream, so the tests run an
// item decoded from its stored form. The counter starts at 0, which makes the outermost item
// number 0.
CMenuObj Read(const MenuItemSpec& spec) {
  CTestBytes b;
  WriteMenuItem(b, spec);
  CByteStream s;
  s.WriteBytes(b.Array());
  s.Finish();
  s.SetMode(0);
  CMenuObj item;
  std::int32_t counter = 0;
  EXPECT_TRUE(item.LoadFromStream(s, counter));
  return item;
}

// Puts the low byte first: 0xFF000036 becomes 36 00 00 FF.
std::vector<BYTE> Words(std::initializer_list<std::uint32_t> words) {
  std::vector<BYTE> out;
  for (std::uint32_t w : words) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(w >> (8 * i)));
  }
  return out;
}

// An item with every slot used.
MenuItemSpec EverySlot() {
  MenuItemSpec item = MenuCommand("All");
  // Value, flag and text with the same index belong to one slot. Slots 1 and 2 both name window 7,
  // so the expected calls show whether it is opened before it is closed.
  item.values = {40, 7, 7, 8, 9, 0, 0, 12};
  item.flags = {1, 1, 1, 1, 1, 1, 1, 2};
  item.texts = {"", "", "", "", "", "", "", ""};
  item.texts[6] = std::string(GbkFromUtf8("退出系统").c_str());
  return item;
}

TEST(CtrlDocMenuRunTest, ExecuteRunsTheSlotsInTheirOrderOpenBeforeClose) {
  FakeMain main;
  main.ints[12] = 0;
  MenuItemSpec spec = EverySlot();
  spec.values[0] = 0x10005;  // only the low 16 bits name the strategy
  CMenuObj item = Read(spec);
  EXPECT_EQ(item.Execute(main), 1);
  // In slot numbers the order is 1, 4, 3, 6, 0, 2. The stop comes from the exit text of slot 6,
  // and the toggle of slot 7 shows in the data object instead of a call.
  const std::vector<Call> expected = {{'P', WMU_OPEN_WINDOW, 7},   {'S', WMU_PRINT_WINDOW, 9},
                                      {'P', WMU_HIDE_WINDOW, 8},   {'P', WMU_STOP_RUN, 0},
                                      {'P', WMU_RUN_STRATEGY, 5}, {'P', WMU_CLOSE_WINDOW, 7}};
  EXPECT_EQ(main.calls, expected);
  EXPECT_EQ(main.ints[12], 1);  // toggled
}

TEST(CtrlDocMenuRunTest, SlotsActOnlyWhenUsedAndWithinTheArrays) {
  FakeMain main;
  MenuItemSpec spec = EverySlot();
  spec.flags = {0, 1, 1, 0, 0, 1, 0};  // slot 7 out of reach of the flags
  spec.values = {1, -1, 3};            // slot 1 negative, slots past 2 not reached
  CMenuObj item = Read(spec);
  item.Execute(main);
  // Slot 2 alone passes: slot 0 has a value but no flag, and slot 5 has a flag but no value.
  const std::vector<Call> expected = {{'P', WMU_CLOSE_WINDOW, 3}};
  EXPECT_EQ(main.calls, expected);
}

TEST(CtrlDocMenuRunTest, TheScriptRunsFirstAndAFailureOrAMalformedScriptStopsTheActions) {
  const std::uint32_t kEnd = 0xFF000036;
  struct Case {
    std::vector<BYTE> script;
    bool succeeds;
    std::int32_t result;
    std::vector<Call> calls;
  };
  const Call run{'R', 0, 0};
  const Call open{'P', WMU_OPEN_WINDOW, 4};
  // Two words and one byte make 9 bytes, which is no multiple of 4, so the script is refused
  // although it holds the end word.
  std::vector<BYTE> odd = Words({1, kEnd});
  odd.push_back(0);
  // A script that fails has still been run and gives 1, whereas one without the end word is not
  // run at all. An empty script does not hold up the actions.
  const Case cases[] = {
      {Words({1, 2, kEnd}), true, 1, {run, open}},
      {Words({1, 2, kEnd}), false, 1, {run}},
      {Words({1, 2, 3}), true, 1, {}},
      {odd, true, 9, {}},
      {{}, true, 1, {open}},
  };
  for (const Case& c : cases) {
    FakeMain main;
    main.scriptSucceeds = c.succeeds;
    MenuItemSpec spec = MenuCommand("S");
    spec.script = c.script;
    spec.values = {0, 4};
    spec.flags = {0, 1};
    CMenuObj item = Read(spec);
    EXPECT_EQ(item.Execute(main), c.result);
    EXPECT_EQ(main.calls, c.calls) << c.script.size();
  }
}

TEST(CtrlDocMenuRunTest, WithoutTheRightNothingRuns) {
  FakeMain main;
  main.userRights = 0x2;
  MenuItemSpec spec = EverySlot();
  spec.rights = 0x4;
  spec.script = Words({1, 0xFF000036});
  CMenuObj item = Read(spec);
  // The refusal also answers 1, as a full run does, so only the empty call list tells them apart.
  EXPECT_EQ(item.Execute(main), 1);
  EXPECT_TRUE(main.calls.empty());
  // 0x6 holds the bit 0x4 that 0x2 lacked.
  main.userRights = 0x6;
  item.Execute(main);
  EXPECT_FALSE(main.calls.empty());
}

TEST(CtrlDocMenuRunTest, ExitTextsStopTheRunShutDownOrRestart) {
  struct Case {
    const char* text;
    std::vector<Call> calls;
  };
  // A bare 退出 posts nothing, though longer texts that do work begin with it. WMU_SHUTDOWN carries
  // 0 to shut down and 1 to restart.
  const Case cases[] = {
      {"退出运行环境", {{'P', WMU_STOP_RUN, 0}}},
      {"退出VEXO系统", {{'P', WMU_STOP_RUN, 0}}},
      {"退出vexo系统", {{'P', WMU_STOP_RUN, 0}}},  // letter case does not count
      {"退出系统", {{'P', WMU_STOP_RUN, 0}}},
      {"退出操作系统", {{'P', WMU_SHUTDOWN, 0}}},
      {"重新启动操作系统", {{'P', WMU_SHUTDOWN, 1}}},
      {"退出", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    FakeMain main;
    MenuItemSpec spec = MenuCommand("E");
    spec.flags = {0, 0, 0, 0, 0, 0, 1};
    spec.texts = {"", "", "", "", "", "", GbkFromUtf8(c.text).c_str()};
    CMenuObj item = Read(spec);
    item.Execute(main);
    EXPECT_EQ(main.calls, c.calls) << c.text;
  }
}

TEST(CtrlDocMenuRunTest, SetAndToggleFallBackFromIntegerToFloat) {
  struct Case {
    std::int32_t operation;
    bool isInt;
    float before;
    float after;
  };
  // The low byte chooses: 0 writes 1, 1 writes 0, 2 turns zero into 1 and other values into 0, and
  // 3 changes nothing. So 0x102 toggles like 2, while a flag of plain 0 leaves the slot unused.
  const Case cases[] = {
      // Operation 0 needs a flag whose low byte is 0 but which is not 0.
      {0x100, true, 0, 1}, {1, true, 1, 0}, {2, true, 0, 1}, {2, true, 5, 0},    {0x100, false, 0, 1},
      {1, false, 1, 0}, {2, false, 0, 1}, {2, false, 2.5f, 0}, {3, true, 4, 4}, {0x102, true, 0, 1}, {0, true, 0, 0},
  };
  for (const Case& c : cases) {
    FakeMain main;
    // The object exists in one map only; for a float object the integer access finds no id 3 and
    // the item must try the float one.
    if (c.isInt) {
      main.ints[3] = static_cast<std::int32_t>(c.before);
    } else {
      main.floats[3] = c.before;
    }
    MenuItemSpec spec = MenuCommand("D");
    spec.values = {0, 0, 0, 0, 0, 0, 0, 3};
    spec.flags = {0, 0, 0, 0, 0, 0, 0, c.operation};
    CMenuObj item = Read(spec);
    item.Execute(main);
    const float after = c.isInt ? static_cast<float>(main.ints[3]) : main.floats[3];
    EXPECT_EQ(after, c.after) << c.operation << " " << c.isInt << " " << c.before;
  }
  // No object with the id, and the id -1: nothing is written.
  FakeMain main;
  MenuItemSpec spec = MenuCommand("D");
  spec.values = {0, 0, 0, 0, 0, 0, 0, -1};
  spec.flags = {0, 0, 0, 0, 0, 0, 0, 2};
  CMenuObj item = Read(spec);
  item.Execute(main);
  // Both maps began empty, so even a written 0 would show as a new entry.
  EXPECT_TRUE(main.ints.empty());
  EXPECT_TRUE(main.floats.empty());
}

TEST(CtrlDocMenuRunTest, HotKeysAreTakenByTheirItemAndNeedTheRightToPost) {
  FakeMain main;
  main.userRights = 0x1;
  CMenuObj bar = Read(MenuOf("Bar", {MenuOf("File", {MenuCommand("Open", 0x20041), MenuCommand("Lock", 0x4C, 0x8)}),
                                     MenuCommand("Help", 0x70)}));
  // Numbered parent first: Bar 0, File 1, Open 2, Lock 3, Help 4.
  EXPECT_TRUE(bar.HandleHotKey(0x20041, main));
  EXPECT_TRUE(bar.HandleHotKey(0x70, main));
  // The posted number is the command id given while loading, not the key.
  const std::vector<Call> expected = {{'P', WM_COMMAND, 2}, {'P', WM_COMMAND, 4}};
  EXPECT_EQ(main.calls, expected);
  // A refused right: the key is taken, nothing is posted.
  main.calls.clear();
  // Lock asks for right 0x8 and the user holds only 0x1.
  EXPECT_TRUE(bar.HandleHotKey(0x4C, main));
  EXPECT_TRUE(main.calls.empty());
  // 0x41 is just the low part of Open's key 0x20041; the whole value has to match.
  EXPECT_FALSE(bar.HandleHotKey(0x41, main));
}

}  // namespace
