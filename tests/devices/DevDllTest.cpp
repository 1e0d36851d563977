/*
 * Runs whole driver devices without a thread. Start loads a CRecordingDll from the bytes of spec,
 * attaches it and sends the initialise request; the tests then call Collect, WriteChannel and
 * StopRun themselves. control sets what the test driver answers, record shows what it was given,
 * and results are read back from the data centre. Collected values pass through the deal groups
 * into the data objects, written values go through them the other way. SetUp fills spec without
 * loading it, so a test can alter it before Start; a device already started does not see the
 * change.
 */
#include "devices/DevDll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devices/DevDllModule.h"
#include "devices/DevPortParent.h"
#include "devices/DevRegistry.h"
#include "devices/DevTestStreams.h"
#include "devices/DriverDirFixture.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "rtdb/CenterData.h"
#include "rtdb/ChannelLink.h"
#include "storage/QueryResult.h"
#include "storage/RunDatabase.h"
#include "support/DataCentreBuilder.h"
#include "support/DeviceStreamBuilder.h"
#include "support/RecordingRunStorage.h"
#include "support/TextCount.h"

namespace {

// A driver device that records what it posts to its thread.
class CRecordingDll : public CDevDll {
public:
  struct Post {
    UINT message;
    LPARAM lParam;
  };
  std::vector<Post> posts;
  // Lets a test clear the run flag, so that a set flag afterwards comes from the call under test.
  void ForgetRunning() { ClearRunFlag(); }

protected:
  bool PostToThread(UINT message, WPARAM, LPARAM lParam) override {
    // Nothing delivers the message later: a test that wants the posted pass calls Collect itself.
    // true reports the post as accepted.
    posts.push_back({message, lParam});
    return true;
  }
};

// A port device above a driver device: records the calls of its children.
class CFakePort : public CDevObj, public IDevPortParent {
public:
  // Returning itself makes this device the port parent its driver children call.
  IDevPortParent* GetPortParent() override { return this; }
  std::int32_t OpenPort() override {
    // Each callback adds one letter, so a single string comparison covers both the calls and their
    // order: O open, F fill, P phone, C connect.
    calls += "O";
    return 0;
  }
  void FillDriverContext(VexoDriverContext& context) override {
    calls += "F";
    // Recognisable values that the driver must report back unchanged in its record.
    context.portKind = VEXO_PORT_SERIAL;
    context.portHandle = 42;
  }
  void UseChildPhone(CDevObj&) override { calls += "P"; }
  void Connect() override { calls += "C"; }
  std::string calls;

protected:
  bool PostToThread(UINT, WPARAM, LPARAM) override { return true; }
};

constexpr std::int32_t kPortType = 91;

// Channels 0 to 5 of the fixture: kinds, data objects, multiples.
//   0 integer "Count"   1 float "Level" (every 2nd)  2 float "Idle" (never)
//   3 float "Flow" (scaled 0..5000 -> 0..100)  4 string "Name"  5 float "Temp"
class DevDllTest : public DriverDirTest {
protected:
  void SetUp() override {
    DriverDirTest::SetUp();
    DataCentreBuilder b;
    count = b.AddInteger("Count", 5);
    level = b.AddFloat("Level", 1.5f);
    idle = b.AddFloat("Idle", 0.0f);
    flow = b.AddFloat("Flow", 10.0f);
    name = b.AddString("Name", "abc");
    temp = b.AddFloat("Temp", 20.0f);
    alarmed = b.AddFloat("Alarmed", 0.0f);
    // An object with an alarm, for the idle check: its channel goes on being collected though
    // nobody reads it.
    b.WithAlarm(alarmed, DataCentreAlarmSpec{});
    const std::int32_t levelMember = level;
    b.AddGroup("Tank", {levelMember, count});
    b.Build(centre);
    // The device finds its data objects through the centre set here, so this comes before a device
    // is started and is undone in TearDown.
    SetCenterData(&centre);

    spec.base.name = "Meter";
    spec.base.channelNames = {"c0", "c1", "c2", "c3", "c4", "c5"};
    spec.base.channelDataIds = {count, level, idle, flow, name, temp};
    spec.base.channelKinds = {1, 2, 2, 2, 3, 2};
    spec.channelMultiples = {1, 2, 0, 1, 1, 1};
    // Seven marks for six channels: the mark at index 6 ends the driver's channels, while this
    // longest array makes the device's work channels seven.
    spec.channelEndMarks = {0, 0, 0, 0, 0, 0, 1};
    spec.propertyTexts1 = {"p1"};
    spec.propertyTexts2 = {"q1", "q2"};
    spec.propertyBlob = {1, 0, 0, 0};
    TestDealGroup scale;
    scale.methods = {{0x105, CTestBytes().F32(0).I32(0).F32(5000).I32(0).F32(0).I32(0).F32(100).I32(0)}};
    scale.first = 3;
    scale.last = 3;
    spec.groups = {scale};
  }
  void TearDown() override {
    // Takes things down in the reverse order of SetUp: the device goes while its data centre and
    // driver directory are still there.
    device.reset();
    SetCenterData(nullptr);
    DriverDirTest::TearDown();
  }

  // Loads the spec into a new device, attaches it without a thread and runs
  // the initialise request.
  void Start(bool init = true) {
    device = std::make_unique<CRecordingDll>();
    CDevFactory factory;
    CDevLoadContext context(factory);
    auto in = Reading(spec.Bytes());
    // A failed ASSERT ends Start alone and not the calling test, which then goes on with a device
    // that is not ready.
    ASSERT_TRUE(device->LoadStream(*in, context));
    // Attaching already loads the driver; a null thread leaves the requests to the test's own
    // calls.
    device->AttachThread(nullptr);
    if (init) {
      ASSERT_EQ(1, device->InitRun());
    }
  }
  // The read counts as use of the data object, which matters to a device that skips idle channels.
  float Float(std::int32_t id) {
    float v = 0.0f;
    centre.GetFloatValue(id, v);
    return v;
  }
  std::int32_t Int(std::int32_t id) {
    std::int32_t v = 0;
    centre.GetIntValue(id, v);
    return v;
  }
  std::int32_t Write(const char* text) { return device->WriteChannel(std::make_unique<CString>(text)); }
  // Sets the given entries only; states, numbers and deliver from an earlier call stay in control.
  void Answer(std::vector<std::int32_t> states, std::vector<double> numbers) {
    control->deliver = 1;
    for (size_t c = 0; c < states.size(); ++c) control->states[c] = states[c];
    for (size_t c = 0; c < numbers.size(); ++c) control->numbers[c] = numbers[c];
  }

  CCenterData centre;
  std::int32_t count = 0, level = 0, idle = 0, flow = 0, name = 0, temp = 0, alarmed = 0;
  TestDriverDevice spec;
  std::unique_ptr<CRecordingDll> device;
};

TEST_F(DevDllTest, StreamFormReadsEveryFieldAndWritesBackByteIdentical) {
  spec.propertyChoices = {{true, {"a", "b"}}, {false, {}}};
  spec.editorTexts1 = {"e1"};
  spec.editorNumbers = {7, 8};
  spec.editorTexts2 = {"e2", "e3"};
  spec.base.setting4 = static_cast<std::int32_t>(CDevDll::kSkipIdleBit);
  const CTestBytes bytes = spec.Bytes();
  CDevDll dll;
  CDevFactory factory;
  CDevLoadContext context(factory);
  auto in = Reading(bytes);
  ASSERT_TRUE(dll.LoadStream(*in, context));
  EXPECT_EQ(30, dll.GetDevType());
  EXPECT_EQ(CString("TESTDRIVER.DRV"), dll.GetDriverName());
  EXPECT_TRUE(dll.GetSkipIdleChannels());
  EXPECT_EQ(1, dll.GetGroupCount());
  EXPECT_EQ(7, dll.GetWorkChannelCount()) << "the end marks are the longest array";
  EXPECT_EQ(bytes.vec(), Written(dll));
}

// Bit 24 of setting word 4 is the flag; the word is 0 after a load, and
// storing writes the flag's bit alone.
TEST_F(DevDllTest, SkipIdleFlagTravelsInBit24) {
  struct Case {
    std::uint32_t stored;
    bool skip;
    std::uint32_t written;
  };
  // 0x0F sets bits 24 to 27 and 0x0E bits 25 to 27, so the second row shows that the neighbouring
  // bits do not count as the flag. Neither they nor the 5 in the low bits are written back.
  const Case cases[] = {{0x0F000005u, true, 0x01000000u}, {0x0E000005u, false, 0u}, {0u, false, 0u}};
  for (const Case& c : cases) {
    spec.base.setting4 = static_cast<std::int32_t>(c.stored);
    CDevDll dll;
    CDevFactory factory;
    CDevLoadContext context(factory);
    auto in = Reading(spec.Bytes());
    ASSERT_TRUE(dll.LoadStream(*in, context));
    EXPECT_EQ(c.skip, dll.GetSkipIdleChannels()) << std::hex << c.stored;
    EXPECT_EQ(0, dll.GetSettingWord4()) << std::hex << c.stored;
    spec.base.setting4 = static_cast<std::int32_t>(c.written);
    EXPECT_EQ(spec.Bytes().vec(), Written(dll)) << std::hex << c.stored;
  }
}

TEST_F(DevDllTest, EveryCutOfTheStreamFailsTheLoad) {
  const std::vector<BYTE> full = spec.Bytes().vec();
  for (size_t cut = 0; cut < full.size(); ++cut) {
    CTestBytes part;
    part.Raw(std::vector<BYTE>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
    CDevDll dll;
    CDevFactory factory;
    CDevLoadContext context(factory);
    auto in = Reading(part);
    EXPECT_FALSE(dll.LoadStream(*in, context)) << cut;
  }
  // A blob count beyond the bytes left is refused before anything is sized.
  spec.driverName = "X";
  std::vector<BYTE> bad = spec.Bytes().vec();
  // The name X takes a 4-byte length and one character after the base part; the blob's count
  // follows. Its fourth byte is the highest, so 0x7F turns the count 4 into 0x7F000004.
  const size_t blobCount = spec.base.Bytes().size() + 4 + 1;
  bad[blobCount + 3] = 0x7F;
  CDevDll dll;
  CDevFactory factory;
  CDevLoadContext context(factory);
  CTestBytes badBytes;
  badBytes.Raw(bad);
  auto in = Reading(badBytes);
  EXPECT_FALSE(dll.LoadStream(*in, context));
}

// A tree with a port above two driver devices loads through the registry
// with ids in load order; an unknown child type is refused.
TEST_F(DevDllTest, DriverDevicesLoadAsChildrenThroughTheRegistry) {
  CDevFactory factory;
  EXPECT_TRUE(RegisterDriverDevices(factory));
  EXPECT_EQ(factory.Register(kPortType, [] { return std::make_unique<CFakePort>(); }), CDevFactory::RegisterResult::added);
  EXPECT_EQ(nullptr, factory.CreateDevice(27));
  TestDeviceBase port;
  port.name = "COM1";
  TestDriverDevice second = spec;
  second.base.name = "Second";
  port.children = {{30, spec.Bytes()}, {30, second.Bytes()}};
  const CTestBytes bytes = port.Bytes();
  CFakePort root;
  CDevLoadContext context(factory);
  auto in = Reading(bytes);
  ASSERT_TRUE(root.LoadStream(*in, context));
  ASSERT_EQ(2, root.GetChildCount());
  EXPECT_EQ(30, root.GetChild(1)->GetDevType());
  EXPECT_EQ(2, root.GetChild(1)->GetDeviceId());
  EXPECT_EQ(root.GetChild(1), root.FindById(2));
  EXPECT_EQ(bytes.vec(), Written(root));

  // The first child is valid, so the unknown type 35 in second place has to fail the load of the
  // tree as a whole.
  port.children = {{30, spec.Bytes()}, {35, second.Bytes()}};
  CFakePort refused;
  CDevLoadContext again(factory);
  auto unknown = Reading(port.Bytes());
  EXPECT_FALSE(refused.LoadStream(*unknown, again));
}

TEST_F(DevDllTest, InitialisationStartsTheDriverOnceAndCollectsNothing) {
  // false keeps the initialise request out of Start, so the first InitRun is the one below and its
  // 1 can be told from the later 0.
  Start(false);
  ASSERT_TRUE(device->HasModule()) << "loaded when the thread attached";
  EXPECT_EQ(1, device->InitRun());
  EXPECT_EQ(0, record->collectCalls);
  EXPECT_EQ(1, record->setPropertyCalls);
  EXPECT_EQ(1, record->texts1Count);
  EXPECT_EQ(2, record->texts2Count);
  EXPECT_STREQ("q1", record->texts2First);
  EXPECT_EQ(1, record->initCalls);
  EXPECT_EQ(1, record->dispatchCalls);
  EXPECT_EQ(1, record->blobFirst);
  EXPECT_EQ(6, device->GetDriverChannelCount()) << "the first end mark 1 ends the driver's channels";
  EXPECT_TRUE(device->IsRunning());
  EXPECT_EQ(0, device->InitRun()) << "later calls only reopen the port";
  EXPECT_EQ(1, record->initCalls);
  device->Collect(0);
  EXPECT_EQ(1, record->collectCalls) << "the first pass after the initialise request collects";
}

TEST_F(DevDllTest, WithoutItsDriverTheDeviceNeverCollectsAndWritesFail) {
  spec.driverName = "ABSENT.DRV";
  Start(false);
  EXPECT_FALSE(device->HasModule());
  EXPECT_EQ(0, device->InitRun());
  EXPECT_EQ(0, device->Collect(0));
  // 1 reports the failed write, and the data object keeps its 5: a value that reached no driver is
  // not stored.
  EXPECT_EQ(1, Write("VEXO_WRITE(0=3)"));
  EXPECT_EQ(5, Int(count));
}

// A driver that does not load is named once, with its file and the reason,
// on standard error and in the start notice; every later try says nothing.
TEST_F(DevDllTest, ADriverThatDoesNotLoadIsNamedOnceWithItsFileAndReason) {
  {
    // The inner block closes the stream before the driver is loaded; otherwise the text could
    // still sit in the buffer and the file be empty.
    std::ofstream notALibrary(Dir() + "/Drivers/BROKEN.DRV", std::ios::binary);
    notALibrary << "not a shared object";
  }
  std::filesystem::copy_file(Dir() + "/Drivers/" + kCollectOnly, Dir() + "/Drivers/CUT.DRV");
  std::filesystem::resize_file(Dir() + "/Drivers/CUT.DRV", 8192);
  struct Case {
    const char* driver;
    std::string said;
    std::string notice;
  };
  // The second row gives a path and lower case: the error line names the file found in the Drivers
  // folder, BROKEN.DRV, while the notice keeps the spelling of the setting after dropping the
  // path.
  const Case cases[] = {
      {"ABSENT.DRV", "collects nothing: its driver " + Dir() + "/Drivers/ABSENT.DRV is missing\n",
       "设备“Meter”不采集：驱动文件Drivers\\ABSENT.DRV不存在"},
      {"C:\\Tools\\broken.drv", "collects nothing: its driver " + Dir() + "/Drivers/BROKEN.DRV cannot be loaded (",
       "设备“Meter”不采集：驱动文件Drivers\\broken.drv无法加载（"},
      {"CUT.DRV",
       "collects nothing: its driver file " + Dir() + "/Drivers/CUT.DRV is refused: it is cut short (",
       "设备“Meter”不采集：驱动文件Drivers\\CUT.DRV不完整（已被截短），请重新下载驱动"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    spec.driverName = c.driver;
    // Capturing starts before Start, since attaching is what first tries the driver.
    testing::internal::CaptureStderr();
    Start(false);
    for (int pass = 0; pass < 3; ++pass) {
      device->InitRun();
      device->Collect(0);
      Write("VEXO_WRITE(0=3)");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(device->HasModule());
    // The common beginning is counted, so a second message with another ending would be noticed
    // too.
    EXPECT_EQ(1u, CountOccurrences(said, "vexo_runtime: the device \"Meter\" ")) << said;
    EXPECT_NE(std::string::npos, said.find("vexo_runtime: the device \"Meter\" " + c.said)) << said;
    EXPECT_EQ(0u, Utf8FromGbk(device->GetFailureNotice()).find(c.notice)) << Utf8FromGbk(device->GetFailureNotice());
  }
}

TEST_F(DevDllTest, ADriverThatLoadsIsNotNamed) {
  testing::internal::CaptureStderr();
  Start();
  device->Collect(0);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_TRUE(device->GetFailureNotice().IsEmpty());
}

// Which channels take part in each regular pass, against the multiples.
TEST_F(DevDllTest, MultiplesChooseTheChannelsOfEachPass) {
  // Channel 3 has no data object, -1, and channel 2 has the multiple 0, so neither is asked in the
  // seven passes.
  spec.base.channelDataIds = {count, level, idle, -1, name, temp};
  spec.channelMultiples = {1, 2, 0, 1, 3, 1};
  Start();
  EXPECT_EQ(6, device->GetCycleLength());
  Answer({3, 3, 3, 3, 3, 3}, {});
  for (int pass = 1; pass <= 7; ++pass) {
    device->Collect(0);
    // The counter stands at 1 in the first pass. In pass 6 it is back at 0, which 2 and 3 both
    // divide, so channels 1 and 4 are asked together; pass 7 repeats pass 1.
    const int counter = pass % 6;
    const std::int32_t expected[6] = {1, counter % 2 == 0, 0, 0, counter % 3 == 0, 1};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(expected[c], record->inStates[c]) << "pass " << pass << " channel " << c;
  }
}

TEST_F(DevDllTest, CycleLengthIsTheProductOfTheMultiplesThatDoNotDivideIt) {
  // Starting from 1: 2 gives 2, 3 gives 6, 4 does not divide 6 and gives 24, 0 is left out, and 2
  // and 1 already divide 24. The smallest common multiple would be 12.
  spec.channelMultiples = {2, 3, 4, 0, 2, 1};
  Start();
  EXPECT_EQ(24, device->GetCycleLength());
}

// Values the driver delivers reach their data objects through the groups;
// a channel the driver has no value for yet stays pending and is asked for
// in a follow-up pass of its own.
TEST_F(DevDllTest, PendingChannelsGetAFollowUpPassAndOnlyState3DeliversAfterwards) {
  Start();
  // State 1 comes with a value and is accepted in this first pass; state 2 leaves channel 5
  // pending.
  Answer({1, 1, 1, 1, 1, 2}, {7, 2.5, 0, 2500, 0, 99});
  std::strcpy(control->texts[4], "xyz");
  EXPECT_EQ(0, device->Collect(0));
  EXPECT_EQ(7, Int(count));
  EXPECT_FLOAT_EQ(1.5f, Float(level)) << "channel 1 is not due in the first pass";
  EXPECT_FLOAT_EQ(50.0f, Float(flow)) << "2500 of 0..5000 is 50 of 0..100";
  CString text;
  centre.GetStringValue(name, text);
  EXPECT_EQ(CString("xyz"), text);
  EXPECT_FLOAT_EQ(20.0f, Float(temp)) << "state 2: no value yet";
  EXPECT_FALSE(device->IsAllValuesMode());
  ASSERT_EQ(1u, device->posts.size());
  EXPECT_EQ(CDevObj::kCollectMessage, device->posts[0].message);
  EXPECT_EQ(CDevDll::kFollowUpPass, device->posts[0].lParam);

  Answer({1, 1, 1, 1, 1, 3}, {8, 3.5, 0, 0, 0, 77});
  EXPECT_EQ(0, device->Collect(1));
  const std::int32_t onlyFive[6] = {0, 0, 0, 0, 0, 1};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(onlyFive[c], record->inStates[c]) << c;
  EXPECT_FLOAT_EQ(77.0f, Float(temp));
  EXPECT_EQ(7, Int(count)) << "not asked in the follow-up";
  EXPECT_EQ(1u, device->posts.size()) << "nothing pending any more";

  // State 1 no longer delivers, except on channel 0.
  Answer({1, 1, 1, 1, 1, 1}, {9, 4.5, 0, 0, 0, 55});
  device->Collect(0);
  EXPECT_EQ(9, Int(count));
  EXPECT_FLOAT_EQ(1.5f, Float(level));
  EXPECT_FLOAT_EQ(77.0f, Float(temp));
  // Asked channels without an accepted value are pending again, hence a second post.
  ASSERT_EQ(2u, device->posts.size());
  EXPECT_EQ(CDevDll::kFollowUpPass, device->posts[1].lParam);
}

TEST_F(DevDllTest, DriverResultCodes) {
  struct Case {
    std::int32_t result;
    bool running;
    float temp;  // channel 5's data object afterwards
    std::int32_t collect;
  };
  // A result such as -105 names a channel, 105 - 100 = 5, which is delivered although the pass
  // failed; -150 names channel 50, which does not exist, so nothing is delivered. -1 and -2
  // deliver nothing either, but -2 leaves the device running. 4 is a success that delivers in the
  // usual way.
  const Case cases[] = {
      {-105, false, 66.0f, 1}, {-1, false, 20.0f, 1}, {-2, true, 20.0f, 1}, {4, true, 66.0f, 0}, {-150, false, 20.0f, 1},
  };
  for (const Case& c : cases) {
    // The rows share one data centre, so the value a former row delivered is reset first.
    centre.SetFloatValue(temp, 20.0f);
    Start();
    Answer({3, 3, 3, 3, 3, 3}, {1, 1, 1, 1, 1, 66});
    control->collectResult = c.result;
    device->ForgetRunning();
    EXPECT_EQ(c.collect, device->Collect(0)) << c.result;
    EXPECT_EQ(c.running, device->IsRunning()) << c.result;
    EXPECT_FLOAT_EQ(c.temp, Float(temp)) << c.result;
  }
}

TEST_F(DevDllTest, AScaledWriteReachesTheDriverAsPercentFText) {
  Start();
  centre.SetFloatValue(flow, 12.5f);
  // The write runs channel 3's range backwards: 12.5 of 0..100 is 625 of 0..5000. The driver gets
  // that raw value as text and as number, while the data object keeps 12.5.
  EXPECT_EQ(0, Write("VEXO_WRITE(3=12.5)"));
  EXPECT_STREQ("VEXO_WRITE(3=625.000000)", record->command);
  EXPECT_DOUBLE_EQ(625.0, record->ioNumbers[3]);
  EXPECT_FLOAT_EQ(12.5f, Float(flow));

  EXPECT_EQ(0, Write("VEXO_WRITE(0=abc)"));
  EXPECT_STREQ("VEXO_WRITE(0=0.000000)", record->command) << "no number gives 0 for an integer channel";
  EXPECT_EQ(0, Int(count));
  EXPECT_EQ(0, Write("VEXO_WRITE(0=41.9)"));
  EXPECT_EQ(41, Int(count));
  EXPECT_EQ(1, device->GetEnabled()) << "held at 0 only while the write lasts";
}

// Texts that are no write of a numeric driver channel reach the driver as
// they are, and change no data object.
TEST_F(DevDllTest, OtherWriteTextsGoToTheDriverUnchanged) {
  Start();
  // A channel number counts when it is plain digits and names a numeric driver channel. 6 is one
  // past the last; signs, blanks, letters, an empty or a too large number do not count, and
  // channel 4 holds a string. The command word is matched with its case.
  const char* texts[] = {"VEXO_WRITE(6=1)", "VEXO_WRITE(-1=1)", "VEXO_WRITE(+1=1)", "VEXO_WRITE( 1=1)",
                         "VEXO_WRITE(1x=1)", "VEXO_WRITE(=1)",  "VEXO_WRITE(99999999999=1)",
                         "VEXO_WRITE(4=hello)", "VEXO_WRITE(1", "SET_BAUD 9600", "vexo_write(1=2)"};
  for (const char* text : texts) {
    EXPECT_EQ(0, Write(text)) << text;
    EXPECT_STREQ(text, record->command);
    EXPECT_FLOAT_EQ(1.5f, Float(level)) << text;
  }
}

TEST_F(DevDllTest, AFailedWriteStillDeliversTheChannelItNames) {
  Start();
  Answer({}, {0, 8.5});
  // -101 names channel 1 (101 - 100), so its 8.5 is taken even though the run flag drops. Write
  // still returns 0.
  control->ioResult = -101;
  EXPECT_EQ(0, Write("VEXO_WRITE(0=3)"));
  EXPECT_FALSE(device->IsRunning());
  EXPECT_EQ(3, Int(count)) << "the written value goes into its data object at once";
  EXPECT_FLOAT_EQ(8.5f, Float(level)) << "the channel the result names";
  control->ioResult = 0;
  Answer({}, {0, 6.5});
  EXPECT_EQ(0, Write("SET"));
  EXPECT_TRUE(device->IsRunning());
  EXPECT_FLOAT_EQ(6.5f, Float(level)) << "what the driver answers on a write is taken as well";
}

TEST_F(DevDllTest, TheDriversNewSettingsAreKeptAtStopOnlyWithTheFlag) {
  Start();
  control->rewriteBlob = 1;
  control->blobValue = 0x55;
  device->StopRun();
  EXPECT_FALSE(device->HasModule());
  EXPECT_EQ(1, record->exitCalls);
  EXPECT_EQ(CTestBytes().I32(1).Array(), device->GetPropertyBlob());
  // StopRun has unloaded the driver, so the device must be attached again to load it before the
  // next InitRun.
  device->AttachThread(nullptr);
  ASSERT_EQ(1, device->InitRun()) << "a stop asks for a new initialisation";
  // rewriteBlob is still set; the flag alone now makes the device keep the stream.
  control->flagBlob = 1;
  device->StopRun();
  EXPECT_EQ(CTestBytes().I32(0x55).Array(), device->GetPropertyBlob());
  spec.propertyBlob = {0x55, 0, 0, 0};
  EXPECT_EQ(spec.Bytes().vec(), Written(*device)) << "the entry written back carries the new settings";
}

TEST_F(DevDllTest, SkippedIdleChannelsFollowTheirLinks) {
  spec.base.setting4 = static_cast<std::int32_t>(CDevDll::kSkipIdleBit);
  spec.base.channelDataIds = {count, level, alarmed, flow, name, temp};
  spec.channelMultiples = {1, 1, 1, 1, 1, 1};
  FakeClock clock(1700000000);
  // Installed before Start, so that the times the device takes come from the fake clock.
  ScopedClockForTests installed(clock);
  Start();
  Answer({3, 3, 3, 3, 3, 3}, {});
  float f = 0.0f;
  centre.GetFloatValue(level, f);  // channel 1 read at 0 s
  clock.Advance(2000);
  std::int32_t i = 0;
  centre.GetIntValue(count, i);  // channel 0 read at 2 s
  device->Collect(0);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(1, record->inStates[c]) << "first check " << c;
  // Now at 121 s: channel 1 was last read 121 s ago and drops out, channel 0 was read 119 s ago
  // and stays. Channels 3 to 5 have not been read at all, and channel 2 stays for its alarm.
  clock.Advance(119000);
  device->Collect(0);
  const std::int32_t expected[6] = {1, 0, 1, 0, 0, 0};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(expected[c], record->inStates[c]) << c;
}

TEST_F(DevDllTest, PortParentOpensFillsReconnectsAndDialsTheChildsNumber) {
  CDevFactory factory;
  EXPECT_TRUE(RegisterDriverDevices(factory));
  TestDeviceBase port;
  spec.base.childrenDetached = 1;
  port.children = {{30, spec.Bytes()}};
  CFakePort root;
  CDevLoadContext context(factory);
  auto in = Reading(port.Bytes());
  ASSERT_TRUE(root.LoadStream(*in, context));
  auto& child = static_cast<CDevDll&>(*root.GetChild(0));
  child.AttachThread(nullptr);
  EXPECT_EQ("P", root.calls) << "the child's own phone number at attach";
  ASSERT_EQ(1, child.InitRun());
  EXPECT_EQ(VEXO_PORT_SERIAL, record->portKind);
  EXPECT_EQ(42, record->portHandle);
  // Clears the letters of attach and initialisation, so the string below holds the calls of one
  // pass.
  root.calls.clear();
  control->collectResult = 3;
  child.Collect(0);
  EXPECT_EQ("OOFC", root.calls) << "reopen in InitRun, reopen and fill, reconnect after a non-zero result";
  child.StopRun();
}

class CQueryStorage : public CRecordingRunStorage {
public:
  int QueryByTime(const CString& table, const CStringArray& fields, const COleDateTime&, const COleDateTime&,
                  CQueryResult& result, QuerySettings&, int) override {
    queriedTable = table;
    // One list per field, in the order of fields: two times, two Level values, two Count values.
    // The driver must see them as 3 fields and 2 rows.
    result.SetSize(fields.GetSize());
    result[0].AddTail(COleVariant::FromDate(45000.5));
    result[0].AddTail(COleVariant::FromDate(45000.75));
    result[1].AddTail(COleVariant(2.25f));
    result[1].AddTail(COleVariant(3.25f));
    result[2].AddTail(COleVariant(std::int32_t{4}));
    result[2].AddTail(COleVariant(std::int32_t{5}));
    return 0;
  }
  CString queriedTable;
};

TEST_F(DevDllTest, TheCallbackGivesDriversTheGroupHistoryOfTheDataCentre) {
  CQueryStorage storage;
  CRunDatabase database;
  database.SetStorage(&storage);
  // The callback reads history from this database. It and the storage live in the test body, so
  // the pointer is cleared before they go.
  SetRunDatabase(&database);
  Start();
  std::strcpy(control->historyGroup, "Tank");
  control->historyStart = 45000.0;
  control->historyEnd = 45001.0;
  device->Collect(0);
  // The callback returns -1 even here; historyResult carries the outcome.
  EXPECT_EQ(-1, record->callbackResult);
  EXPECT_EQ(1, record->historyResult);
  EXPECT_EQ(CString("Tank"), storage.queriedTable);
  EXPECT_EQ(3, record->historyFields);
  EXPECT_STREQ("VEXO_Time", record->historyFirstField);
  EXPECT_STREQ("Level", record->historySecondField);
  EXPECT_EQ(10, record->historyTypes[0]);
  EXPECT_EQ(2, record->historyTypes[1]);
  EXPECT_EQ(1, record->historyTypes[2]);
  EXPECT_EQ(2, record->historyRows);
  EXPECT_DOUBLE_EQ(2.25, record->historyFirstValue);

  // Count is a data object but not a group, and the name lookup goes by groups.
  std::strcpy(control->historyGroup, "Count");
  device->Collect(0);
  EXPECT_EQ(0, record->historyResult) << "no group of that name";
  SetRunDatabase(nullptr);
}

}  // namespace

namespace {

// The property editor edits the device's texts and arrays in place; the
// custom editor's settings become the blob only when the driver carries on.
TEST_F(DevDllTest, PropertyEditorEditsInPlaceAndStoresTheCustomSettings) {
  Start();
  control->blobValue = 0x77;
  // With 0 the edit ends before the custom editor. The name and the added channel stay in the
  // device all the same, as the driver edits them in place.
  control->editCarryOn = 0;
  EXPECT_EQ(1, device->EditProperties());
  EXPECT_EQ(1, record->editCalls);
  EXPECT_EQ(1000, record->editPeriod);
  EXPECT_EQ(0, record->customEditCalls);
  EXPECT_EQ(CString("Meter (edited)"), device->GetName());
  ASSERT_EQ(7u, device->GetChannelKinds().size());
  EXPECT_EQ(-2, device->GetChannelKinds()[6]);
  EXPECT_EQ(CString("added"), device->GetChannelNames()[6]);
  EXPECT_EQ(CTestBytes().I32(1).Array(), device->GetPropertyBlob());

  control->editCarryOn = 1;
  EXPECT_EQ(1, device->EditProperties());
  EXPECT_EQ(1, record->customEditCalls);
  EXPECT_EQ(CTestBytes().I32(0x77).Array(), device->GetPropertyBlob());
}

// Per-channel arrays of different lengths: every pass stays inside each.
TEST_F(DevDllTest, ChannelArraysOfDifferentLengthsAreNotOverrun) {
  struct Case {
    std::vector<std::int32_t> ids, kinds, multiples, endMarks;
  };
  // Each row makes another array the short one, down to no ids or no kinds at all. Only the return
  // values are compared, as the point is that no access leaves an array.
  const Case cases[] = {
      {{count, level}, {1, 2, 2, 2, 2, 2, 2, 2}, {1}, {0, 0, 0, 0, 0}},
      {{count, level, idle, flow, name, temp, alarmed}, {1}, {1, 1, 1, 1, 1, 1, 1}, {0, 0}},
      {{}, {1, 2}, {1, 1}, {0, 0, 0}},
      {{count}, {}, {}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    spec.base.channelDataIds = c.ids;
    spec.base.channelKinds = c.kinds;
    spec.channelMultiples = c.multiples;
    spec.channelEndMarks = c.endMarks;
    spec.base.channelNames = {"only"};
    spec.groups.clear();
    Start();
    Answer({3, 3, 3, 3, 3, 3, 3, 3}, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(0, device->Collect(0));
    EXPECT_EQ(0, device->Collect(1));
    // Channels 1 and 4 lie past the end of one array or another in the rows.
    EXPECT_EQ(0, Write("VEXO_WRITE(1=9)"));
    EXPECT_EQ(0, Write("VEXO_WRITE(4=9)"));
    device->StopRun();
  }
}

}  // namespace
