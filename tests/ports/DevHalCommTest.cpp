// The serial port device: its stream form against hand-written bytes, the
// shared port at each device's own rate, the start-up failure report, the
// status texts in a string data object, per-child phone numbers and the
// command interpreter.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "common/MainWindowMessages.h"
#include "devices/DevTestStreams.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "ports/DevHalComm.h"
#include "ports/FakeModem.h"
#include "ports/PortDevices.h"
#include "ports/PtyPeer.h"
#include "rtdb/CenterData.h"
#include "rtdb/RtdbTestSupport.h"
#include "support/DataCentreBuilder.h"
#include "support/DeviceStreamBuilder.h"
#include "support/ThreadSignalHost.h"

using porttest::FakeModem;
using porttest::PeerStep;
using porttest::PtyPeer;

namespace {

// The serial port device's own fields after the base, in stored order.
struct TestSerialTail {
  // The two lists pair up by index: with names {"A", "B"} and phones {"111", "222"}, child B dials
  // 222. Both are empty by default, so a tail left as it is lists no children.
  std::vector<std::string> names;
  std::vector<std::string> phones;
  // Port 5 is the COM5 that the pty peers stand for. Baud index 6 runs the line at 9600, while
  // index 8 gives 19200.
  std::int32_t reservedSize = 512, stopBits = 0, port = 5, parity = 0, baudIndex = 6, eightBits = 1, modem = 0;
  // One stored integer carries two settings: packed 0x15 loads as hang-up count 5 and speaker 1.
  std::int32_t packed = 0, rings = 1, rts = 0, lead = 0, tail = 0, redialBusy = 0, redialCount = 3, redialWait = 60;
  std::int32_t reservedInt = 0;
  std::string reservedText;
  std::int32_t statusId = -1;

  // Puts the tail straight after the base bytes, so the same base serves both for a whole stream
  // and for finding where the tail begins.
  CTestBytes Bytes(const TestDeviceBase& base) const {
    CTestBytes b = base.Bytes();
    TestDeviceBase::Texts(b, names);
    TestDeviceBase::Texts(b, phones);
    // The order of this list is the stored order. Moving an entry shifts each value after it into
    // the wrong field, without any error from the builder.
    for (std::int32_t v : {reservedSize, stopBits, port, parity, baudIndex, eightBits, modem, packed, rings, rts, lead,
                           tail, redialBusy, redialCount, redialWait, reservedInt}) {
      b.I32(v);
    }
    b.Str(reservedText).I32(statusId);
    return b;
  }
};

// Returns null when the stream is refused. The device comes back without a port: the caller sets a
// registry and then calls InitPort.
std::unique_ptr<CDevHalComm> LoadSerial(const TestSerialTail& tail, const std::string& name = "COMDEV") {
  CDevFactory factory;
  EXPECT_TRUE(RegisterPortDevices(factory));
  CDevLoadContext context(factory);
  TestDeviceBase base;
  base.name = name;
  // The start-up failure text shows this description in square brackets after the device name.
  base.description = "serial";
  auto in = Reading(tail.Bytes(base));
  auto device = std::make_unique<CDevHalComm>();
  if (!device->LoadStream(*in, context)) return nullptr;
  return device;
}

// Builds a plain device to act as a child. Only its name matters, since the port finds a child's
// phone number by name.
std::unique_ptr<CDevObj> NamedDevice(const std::string& name) {
  CDevFactory factory;
  CDevLoadContext context(factory);
  TestDeviceBase base;
  base.name = name;
  auto in = Reading(base.Bytes());
  auto device = std::make_unique<CDevObj>();
  if (!device->LoadStream(*in, context)) return nullptr;
  return device;
}

std::string Text(const CByteArray& a) { return std::string(a.vec().begin(), a.vec().end()); }

CByteArray Bytes(const std::string& s) {
  CByteArray a;
  // Passing pointer and length keeps zero bytes inside the string, which a C string copy would cut
  // off.
  a.Append(reinterpret_cast<const BYTE*>(s.data()), static_cast<int>(s.size()));
  return a;
}

// The explicit length 2 keeps the zero after the carriage return, which a plain literal would
// lose. Cmd("AT") is therefore four bytes: A, T, CR and NUL.
std::string Cmd(const std::string& c) { return c + std::string("\r\0", 2); }

// Unregisters under a clock that skips the settle after the close.
void QuickClose(CDevHalComm& device) {
  FakeClock clock;
  // Declared after the clock so that it is destroyed first, and the fake clock is no longer in use
  // when it goes away.
  ScopedClockForTests useClock(clock);
  device.ClosePort();
}

}  // namespace

TEST(DevHalCommStream, LoadsTheTailAndWritesItBackByteIdentical) {
  CDevFactory factory;
  EXPECT_TRUE(RegisterPortDevices(factory));
  // 28 is the type number under which the factory must know the serial port device.
  ASSERT_NE(factory.CreateDevice(28), nullptr);
  EXPECT_EQ(factory.CreateDevice(28)->GetDevType(), 28);
  TestSerialTail tail;
  tail.names = {"A", "B"};
  tail.phones = {"111", "222"};
  tail.port = 3;
  tail.baudIndex = 11;
  tail.modem = 1;
  tail.packed = 0x15;  // hang up after each child 5, speaker on
  tail.rings = 4;
  tail.redialWait = 7;
  tail.reservedText = "x";
  tail.statusId = 9;
  TestDeviceBase base;
  base.name = "COMDEV";
  base.description = "serial";
  // Kept for the final comparison, which also covers the stored fields that have no expectation of
  // their own, such as parity and the reserved ones.
  const CTestBytes bytes = tail.Bytes(base);
  CDevLoadContext context(factory);
  CDevHalComm device;
  auto in = Reading(bytes);
  ASSERT_TRUE(device.LoadStream(*in, context));
  EXPECT_EQ(device.m_childNames, (std::vector<CString>{"A", "B"}));
  EXPECT_EQ(device.m_childPhones, (std::vector<CString>{"111", "222"}));
  EXPECT_EQ(device.m_nPort, 3);
  EXPECT_EQ(device.m_nBaudIndex, 11);
  EXPECT_EQ(device.m_nHangUpEachChild, 5);
  EXPECT_EQ(device.m_nSpeaker, 1);
  EXPECT_EQ(device.m_nRings, 4);
  EXPECT_EQ(device.m_nRedialWait, 7);
  EXPECT_EQ(device.m_nStatusDataId, 9);
  EXPECT_EQ(Written(device), bytes.vec());
}

TEST(DevHalCommStream, ACutTailFailsAndKeepsTheFields) {
  TestSerialTail tail;
  tail.names = {"A"};
  tail.port = 3;
  TestDeviceBase base;
  const CTestBytes bytes = tail.Bytes(base);
  CDevFactory factory;
  // The first cut falls inside the four-byte name count. The second drops only the last byte of
  // the status id, so all fields before it can be read and the load must still fail.
  for (size_t cut : {base.Bytes().size() + 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    std::vector<BYTE> part(bytes.vec().begin(), bytes.vec().begin() + static_cast<std::ptrdiff_t>(cut));
    CTestBytes cutBytes;
    for (BYTE b : part) cutBytes.Byte(b);
    CDevLoadContext context(factory);
    CDevHalComm device;
    auto in = Reading(cutBytes);
    EXPECT_FALSE(device.LoadStream(*in, context));
    // 2 is the device's own starting value, neither the 3 in the stream nor the builder's default
    // 5. Loading must therefore not assign fields until the whole tail has been read.
    EXPECT_EQ(device.m_nPort, 2);
    EXPECT_TRUE(device.m_childNames.empty());
  }
  // A name count larger than the bytes left is refused before allocating.
  CTestBytes huge = base.Bytes();
  // The count stands where the name list begins and nothing follows it, so no name could be read.
  huge.I32(0x7FFFFFFF);
  CDevLoadContext context(factory);
  CDevHalComm device;
  auto in = Reading(huge);
  EXPECT_FALSE(device.LoadStream(*in, context));
}

TEST(DevHalCommPort, TwoDevicesOnOnePortExchangeEachAtItsOwnRate) {
  PtyPeer peer("COM5");
  ASSERT_TRUE(peer.IsOk());
  FakeClock clock;  // the settle after each re-open passes at once
  ScopedClockForTests useClock(clock);
  CComPortRegistry registry;
  TestSerialTail slowTail;
  TestSerialTail fastTail;
  // Only the rate differs from the slow device. Both keep port 5 and so must share one transport.
  fastTail.baudIndex = 8;
  auto slow = LoadSerial(slowTail, "SLOW");
  auto fast = LoadSerial(fastTail, "FAST");
  ASSERT_TRUE(slow && fast);
  slow->SetPortRegistry(&registry);
  fast->SetPortRegistry(&registry);
  slow->InitPort();
  fast->InitPort();
  EXPECT_EQ(registry.GetTransportCount(), 1);
  EXPECT_EQ(slow->GetTransport(), fast->GetTransport());
  // The peer answers with the rate its line has at that moment, so the reply itself shows which
  // settings were in force during the exchange.
  auto rate = [&peer](const std::string&) { return std::to_string(peer.LineBaud()) + "\r"; };
  peer.Script({{"?", "", 0, rate}, {"?", "", 0, rate}, {"?", "", 0, rate}});
  peer.Start();
  // Fast, slow, fast: the third step shows that the rate is switched back and not just set once
  // per device.
  const std::pair<CDevHalComm*, const char*> order[] = {{fast.get(), "19200\r"}, {slow.get(), "9600\r"},
                                                        {fast.get(), "19200\r"}};
  for (const auto& step : order) {
    CByteArray data = Bytes("?");
    // The exchange ends at the carriage return and yields the reply length, 6 for "19200\r" and 5
    // for "9600\r". The request in the array is replaced by the reply.
    EXPECT_EQ(step.first->Transact(data, 0, 0, '\r', 2000), static_cast<int>(strlen(step.second)));
    EXPECT_EQ(Text(data), step.second);
  }
  peer.Stop();
  // Another port number gets a transport of its own.
  TestSerialTail otherTail;
  otherTail.port = 6;
  auto other = LoadSerial(otherTail);
  other->SetPortRegistry(&registry);
  other->InitPort();
  EXPECT_EQ(registry.GetTransportCount(), 2);
  // Each device gives up its own registration. The shared transport goes only when both of its
  // users have left, hence zero after all three closes.
  slow->ClosePort();
  fast->ClosePort();
  other->ClosePort();
  EXPECT_EQ(registry.GetTransportCount(), 0);
}

TEST(DevHalCommPort, APortThatDoesNotOpenIsReportedWithText162) {
  // COM7 is mapped to a path that does not exist, so the open fails on any machine.
  SetSerialPortMap({{"COM7", "/nonexistent/tty-for-test"}});
  MainWindowRecorder mainWindow;
  CComPortRegistry registry;
  TestSerialTail tail;
  tail.port = 7;
  auto device = LoadSerial(tail, "PLC");
  device->SetPortRegistry(&registry);
  device->InitPort();
  const std::vector<PostedMessage> posted = mainWindow.Take(WMU_DEVICE_MESSAGE);
  ASSERT_EQ(posted.size(), 1u);
  // The message carries a heap string whose ownership passes to the receiver. The test takes it
  // over here so that it is freed.
  std::unique_ptr<CString> text(reinterpret_cast<CString*>(posted[0].wParam));
  EXPECT_EQ(Utf8FromGbk(*text), "设备\"PLC\"[serial]\n初始化失败!");
  CByteArray data = Bytes("Q");
  // An exchange on the port that never opened returns this error code at once instead of trying to
  // send.
  EXPECT_EQ(device->Transact(data, 4, 0, 0, 0), -1002);
  device->ClosePort();
  // The map outlives the test, so it is emptied for those that follow.
  SetSerialPortMap({});
}

namespace {

// A modem serial port device with a string data object for its status.
class DevHalCommModemTest : public ::testing::Test {
protected:
  // Prepares the tail but does not load the device, so a test can still change fields before it
  // calls Init.
  void SetUp() override {
    ASSERT_TRUE(peer.IsOk());
    DataCentreBuilder builder;
    statusId = builder.AddString("status", "");
    builder.Build(centre);
    // The device reaches its status object through this global pointer, so it must be set before
    // Init and cleared before the centre is destroyed.
    SetCenterData(&centre);
    tail.modem = 1;
    tail.rings = 2;
    tail.statusId = statusId;
    tail.names = {"A", "B"};
    tail.phones = {"111", "222"};
    // The modem has to be answering before Init, because InitPort already sends commands to it.
    modem.Start();
  }
  void TearDown() override {
    modem.Stop();
    // Closing comes before the centre is withdrawn, so the device still has its data objects while
    // it shuts down. A test that never called Init has no device to close.
    if (device) QuickClose(*device);
    SetCenterData(nullptr);
  }
  void Init() {
    device = LoadSerial(tail);
    // A fatal failure here leaves Init only; the calling test goes on.
    ASSERT_NE(device, nullptr);
    device->SetPortRegistry(&registry);
    // The transport is made at the registration; give it the scripted lines
    // before anything is sent.
    CHalCfgComm probe;
    // The same port number as the tail, so the device later joins the transport made for this
    // probe.
    probe.m_nPort = 5;
    IPortSettings* first = registry.Register(probe);
    dynamic_cast<CHalComm*>(first->GetTransport())->SetModemLines(std::make_shared<FakeModem::Lines>(modem));
    device->InitPort();
    // Released only after the device has registered. Dropping the probe earlier would leave the
    // transport without a user, and the scripted lines would go with it.
    registry.Unregister(first);
  }
  std::string Status() {
    CString text;
    centre.GetStringValue(statusId, text);
    return Utf8FromGbk(text);
  }

  // The order of these members matters: the modem is built on the peer's master side, and the
  // device comes last so that it is destroyed before the registry and the centre it uses.
  PtyPeer peer{"COM5"};
  FakeModem modem{peer.Master()};
  CCenterData centre;
  CComPortRegistry registry;
  std::int32_t statusId = -1;
  TestSerialTail tail;
  std::unique_ptr<CDevHalComm> device;
};

}  // namespace

TEST_F(DevHalCommModemTest, StatusTextsReachTheStringDataObject) {
  Init();
  // The whole start-up sequence is compared, so an extra, missing or reordered command fails. ATS0
  // is 1 here although the tail asks for 2 rings.
  EXPECT_EQ(modem.Wire(), Cmd("AT") + Cmd("ATH0") + Cmd("AT&F") + Cmd("ATS0=1"));
  EXPECT_EQ(Status(), "等待电话拨入");
  // The carrier is raised first, so that OpenPort finds a call in progress and reports
  // communication instead of waiting.
  modem.SetCarrier(true);
  EXPECT_EQ(device->OpenPort(), 0);
  EXPECT_EQ(Status(), "Modem正在通讯");
}

TEST_F(DevHalCommModemTest, BusyRetryTextsReachTheStringDataObject) {
  tail.redialBusy = 1;
  // No pause between attempts, so the retry follows the busy answer directly.
  tail.redialWait = 0;
  Init();
  modem.DialReplies({"BUSY", FakeModem::kSilent});  // the second dial gets no keyword
  // SetPhoneNumber does not return while it dials, so it runs on a thread of its own and this one
  // watches the status text.
  auto dialling = std::async(std::launch::async, [this] {
    device->SetPhoneNumber("555");
    return 0;
  });
  std::string seen;
  WaitUntil([&] {
    // Kept outside the lambda so that a timeout shows the last text seen.
    seen = Status();
    return seen == "对方电话占线，重试拨号第1次";
  });
  EXPECT_EQ(seen, "对方电话占线，重试拨号第1次");
  // Must come before the wait below: the second dial gets no answer, and the thread would
  // otherwise stay in it.
  registry.StopAll();  // ends the dial that waits for its keyword
  ASSERT_EQ(dialling.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(DevHalCommModemTest, EachChildDialsItsOwnNumberAndHangsUpAfterwards) {
  tail.packed = 1;  // hang up after each child
  Init();
  auto a = NamedDevice("a");  // names compare without case
  auto c = NamedDevice("C");
  ASSERT_TRUE(a && c);
  // Drops the start-up commands, so that the next check sees only what BeginChild sends.
  modem.ClearWire();
  modem.DialReplies({"CONNECT 9600"});
  device->BeginChild(*a);
  EXPECT_EQ(device->GetCurrentChild(), a.get());
  EXPECT_EQ(device->GetRegisteredSettings()->m_strPhone, "111");
  EXPECT_NE(modem.Wire().find(Cmd("ATDT111")), std::string::npos);
  modem.ClearWire();
  device->EndChild(*a);
  EXPECT_EQ(device->GetCurrentChild(), nullptr);
  EXPECT_EQ(device->GetRegisteredSettings()->m_strPhone, "");
  // Searching backwards from position 0 can match only at the start, so the hang-up must be the
  // first thing on the wire.
  EXPECT_EQ(modem.Wire().rfind(Cmd("+++ATH0"), 0), 0u);  // the call is hung up
  device->BeginChild(*c);  // not listed: the number stays
  EXPECT_EQ(device->GetRegisteredSettings()->m_strPhone, "");
  device->EndChild(*c);
}

TEST_F(DevHalCommModemTest, CommandsCallListenAndChangeNumbers) {
  Init();
  modem.ClearWire();
  modem.DialReplies({"CONNECT 9600"});
  // The command is accepted in lower case, with spaces around the bracket and quotes around the
  // number; what is left as the number is 555.
  device->WriteChannel(std::make_unique<CString>("callphone ( \"555\" )"));
  EXPECT_EQ(device->GetRegisteredSettings()->m_strPhone, "555");
  EXPECT_NE(modem.Wire().find(Cmd("ATDT555")), std::string::npos);
  modem.ClearWire();
  // Listening clears the number to dial and puts the tail's ring count, 2, on the wire.
  device->WriteChannel(std::make_unique<CString>("LISTENPHONE"));
  EXPECT_EQ(device->GetRegisteredSettings()->m_strPhone, "");
  EXPECT_NE(modem.Wire().find(Cmd("ATS0=2")), std::string::npos);

  struct Row {
    const char* command;
    std::vector<CString> phones;
  };
  // The rows run in order on one device and build on each other: the first changes B to 999, the
  // second A to 7, and the rest must leave that pair alone.
  const Row rows[] = {
      {"changephone(  b , 999 )", {"111", "999"}},
      {"CHANGECHILDPHONE(A,7)", {"7", "999"}},
      {"CHANGEPHONE(Z,5)", {"7", "999"}},    // not a listed child
      {"CHANGEPHONE(A,)", {"7", "999"}},     // nothing after the name
      {"CHANGEPHONE(A)", {"7", "999"}},      // no comma
      {"NOSUCHCOMMAND(A,1)", {"7", "999"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    // Rejected and unknown commands return 0 too, so only the phone list shows whether a command
    // took effect.
    EXPECT_EQ(device->WriteChannel(std::make_unique<CString>(row.command)), 0);
    EXPECT_EQ(device->m_childPhones, row.phones);
  }
}

TEST(DevHalCommCommands, ChangePortKeepsTheTransportAndOpensTheOtherPort) {
  PtyPeer five("COM5");
  PtyPeer three("COM3");
  ASSERT_TRUE(five.IsOk() && three.IsOk());
  // One call maps both names, so the device can start on COM5 and later find COM3.
  SetSerialPortMap({{"COM5", five.SlavePath()}, {"COM3", three.SlavePath()}});
  FakeClock clock;
  ScopedClockForTests useClock(clock);
  CComPortRegistry registry;
  auto device = LoadSerial(TestSerialTail{});
  device->SetPortRegistry(&registry);
  device->InitPort();
  CHalComm* before = device->GetTransport();
  device->WriteChannel(std::make_unique<CString>("CHANGEPORT(3)"));
  // The device keeps its transport object and only the port beneath it changes, so pointers
  // obtained earlier stay valid.
  EXPECT_EQ(device->GetTransport(), before);
  EXPECT_EQ(device->GetRegisteredSettings()->m_nPort, 3);
  EXPECT_TRUE(before->IsOpen());
  CByteArray data = Bytes("HI");
  // With no reply length, terminator or wait asked for, the call only sends and returns 0.
  EXPECT_EQ(device->Transact(data, 4, 0, 0, 0), 0);
  EXPECT_EQ(three.Drain(), "HI");
  // Draining the old port as well shows that the bytes went to COM3 alone.
  EXPECT_EQ(five.Drain(), "");
  device->WriteChannel(std::make_unique<CString>("CHANGEPORT()"));  // empty: nothing
  EXPECT_EQ(device->GetRegisteredSettings()->m_nPort, 3);
  device->ClosePort();
}

TEST_F(DevHalCommModemTest, UseChildPhoneDialsTheChildsNumberOnlyWithMatchingLists) {
  Init();
  auto a = NamedDevice("A");
  auto b = NamedDevice("B");
  ASSERT_TRUE(a && b);
  modem.ClearWire();
  modem.DialReplies({"CONNECT 9600"});
  device->UseChildPhone(*b);
  EXPECT_EQ(device->GetRegisteredSettings()->m_strPhone, "222");
  EXPECT_NE(modem.Wire().find(Cmd("ATDT222")), std::string::npos);
  device->m_childPhones = {"111"};  // one number for two names: not used
  device->UseChildPhone(*a);
  // Still the number of B: with lists of unequal length the call leaves the current number in
  // place, even though A has an entry.
  EXPECT_EQ(device->GetRegisteredSettings()->m_strPhone, "222");
}
