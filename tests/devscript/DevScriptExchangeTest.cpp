// The channel exchange step by step over a loaded data centre: which
// channels are read, which are written and when, and that tables of
// unequal lengths are never indexed beyond their ends.
#include <gtest/gtest.h>

#include "devices/DevTestStreams.h"
#include "devscript/DevScript.h"
#include "os/Path.h"
#include "rtdb/CenterData.h"
#include "support/DataCentreBuilder.h"
#include "support/ScriptDeviceWriter.h"

namespace {

class DevScriptExchangeTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetProgramDirectoryForTests(CString(VEXO_FAKE_PORTIO_DIR));
    DataCentreBuilder b;
    ids.push_back(b.AddInteger("Int", 10));           // 0: integer input
    ids.push_back(b.AddString("Text", "abc"));        // 1: text input
    ids.push_back(b.AddEvent("Event", "old event"));  // 2: event input
    ids.push_back(b.AddFloat("Idle", 1.0f));          // 3: float input, collect multiple 0
    ids.push_back(b.AddFloat("Out", 2.0f));           // 4: float output
    ids.push_back(b.AddFloat("Float", 0.5f));         // 5: float input
    b.Build(centre);
  }
  void TearDown() override {
    if (device != nullptr) device->StopRun();
    SetProgramDirectoryForTests(CString());
  }

  void Load(std::vector<std::int32_t> classes) {
    TestScriptDevice d;
    d.base.channelNames = {"i", "t", "e", "idle", "out", "f"};
    d.base.channelDataIds = ids;
    d.base.channelKinds = {1, 3, 4, 2, -2, 2};
    d.base.setting2 = 6;
    d.classes = std::move(classes);
    d.channelNames = d.base.channelNames;
    d.multiples = {1, 1, 1, 0, 1, 1};
    Attach(d);
  }
  // Loads the device over the data centre and attaches it without a thread.
  void Attach(const TestScriptDevice& d) {
    device = std::make_unique<CDevScript>();
    device->SetCenterData(&centre);
    CDevFactory factory;
    CDevLoadContext context(factory);
    auto in = Reading(d.Bytes());
    ASSERT_TRUE(device->LoadStream(*in, context));
    device->AttachThread(nullptr);
    ASSERT_EQ(1, device->InitRun());
  }
  // Steps 1 to 4, the procedure's sets, steps 6 and 7.
  template <typename Run>
  void Cycle(Run run) {
    device->ComputeCollectMask();
    device->ReadLinkedData();
    device->ApplyInputMethods();
    device->ClearSetFlags();
    run();
    device->ApplyOutputMethods();
    device->WriteChangedChannels(false);
  }
  float Float(int c) {
    float v = 0.0f;
    centre.GetFloatValue(ids[static_cast<std::size_t>(c)], v);
    return v;
  }

  CCenterData centre;
  std::vector<std::int32_t> ids;
  std::unique_ptr<CDevScript> device;
};

TEST_F(DevScriptExchangeTest, OnlyChangedInputsInUseAreWrittenByTheirKindsRules) {
  Load({0, 0, 0, 0, 0, 0});
  Cycle([&] {
    EXPECT_FLOAT_EQ(10.0f, device->RunValues()[0]) << "read from the data object";
    EXPECT_EQ(CString("abc"), device->ChannelTexts()[1]);
    device->SetChannelValue(0, 3.7f);
    device->SetChannelValue(3, 8.0f);  // collect multiple 0
    device->SetChannelValue(4, 9.0f);  // output
    device->SetChannelValue(5, 0.5f);  // the value read
    device->ChannelTexts()[1] = "changed";  // a text changed, no set flag
    device->SetChannelValue(2, 0.0f);       // the event's set flag
    device->ChannelTexts()[2] = "short event";  // fewer than 17 characters
  });
  std::int32_t i = 0;
  centre.GetIntValue(ids[0], i);
  EXPECT_EQ(3, i);
  EXPECT_FLOAT_EQ(1.0f, Float(3)) << "masked by its collect multiple";
  EXPECT_FLOAT_EQ(2.0f, Float(4)) << "an output is never written";
  EXPECT_FLOAT_EQ(0.5f, Float(5));
  EXPECT_EQ(0, device->CollectMask()[3]);
  CString text;
  centre.GetStringValue(ids[1], text);
  EXPECT_EQ(CString("abc"), text) << "no built-in sets a text's flag: never written";
  CString event;
  centre.GetEventValue(ids[2], event);
  EXPECT_EQ(CString("old event"), event) << "too short to be an event text";
  // A long enough event text differs without regard to case: written.
  Cycle([&] {
    device->SetChannelValue(2, 0.0f);
    device->ChannelTexts()[2] = "2024-01-01 10:00:00 pump on";
  });
  centre.GetEventValue(ids[2], event);
  EXPECT_NE(event.Find("pump on"), -1);
}

TEST_F(DevScriptExchangeTest, AChannelNotReadFor120SecondsIsMaskedOut) {
  Load({0, 0, 0, 0, 0, 0});
  Cycle([] {});  // the first check of every link
  Cycle([&] { device->SetChannelValue(5, 7.0f); });
  EXPECT_FLOAT_EQ(0.5f, Float(5)) << "nobody read it since the first check";
  EXPECT_EQ(0, device->CollectMask()[5]);
  Float(5);  // a display reads it
  Cycle([&] { device->SetChannelValue(5, 7.0f); });
  EXPECT_FLOAT_EQ(7.0f, Float(5));
}

TEST_F(DevScriptExchangeTest, SetFlagsFromTheFirstClass1ChannelOnStaySet) {
  // First class-1 channel at 5: flags 0 to 4 are cleared before each run,
  // 5 keeps its flag from InitRun, so its value is written whenever it
  // differs from the object.
  Load({0, 0, 0, 0, 0, 1});
  EXPECT_EQ(5, device->GetFirstClass1());
  Float(5);
  Cycle([] {});
  EXPECT_EQ(0, device->SetFlags()[0]);
  EXPECT_EQ(1, device->SetFlags()[5]);
}

TEST_F(DevScriptExchangeTest, TablesOfUnequalLengthsAreWalkedOnlyWhereAllHaveEntries) {
  TestScriptDevice d;
  d.base.channelNames = {"i", "t"};
  d.base.channelDataIds = {ids[0]};  // one data id for two kinds
  d.base.channelKinds = {1, 3, 2};
  d.base.setting2 = 8;               // more than any table
  d.classes = {0, 0, 0, 0};          // four run-table channels
  d.channelNames = {"i"};
  d.multiples = {1};
  Attach(d);
  Float(0);
  Cycle([&] {
    EXPECT_EQ(1, device->SetChannelValue(3, 1.0f)) << "inside the run tables and the count";
    EXPECT_EQ(0, device->SetChannelValue(4, 1.0f));
    device->SetChannelValue(0, 4.0f);
  });
  std::int32_t i = 0;
  centre.GetIntValue(ids[0], i);
  EXPECT_EQ(4, i);
}

}  // namespace
