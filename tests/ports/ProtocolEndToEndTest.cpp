// Protocol devices under real link devices: two stations on UDP over
// loopback keep a network data table in step, and a history synchronisation
// copies stored records to a station that plays the peer database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>

#include "devices/CommProtocol.h"
#include "devices/NetDataProtocol.h"
#include "support/ProtocolTestKit.h"
#include "os/Clock.h"
#include "ports/DevCommTcpip.h"
#include "ports/LinkDeviceTestKit.h"
#include "ports/LinkEnvironment.h"
#include "rtdb/CenterData.h"
#include "support/DataCentreBuilder.h"

namespace {

class CTestEnvironment : public ILinkEnvironment {
public:
  // Gives 30000 to 49999, for example 42345 for process 12345, so test processes running side by
  // side mostly get different offsets.
  std::int32_t GetUdpPortOffset() const override { return 30000 + static_cast<std::int32_t>(::getpid() % 20000); }
};

class CUdpStation : public CPumpingLink<CDevCommTcpip> {};

// A UDP link (remote, local address, port) with protocol devices as children.
std::unique_ptr<CUdpStation> LoadStation(const std::string& name, const std::vector<CTestBytes>& protocols,
                                         const char* remote, const char* local) {
  // The children block is a count followed by a type id and the device's own bytes for each child.
  CTestBytes kids;
  kids.I32(static_cast<std::int32_t>(protocols.size()));
  for (const CTestBytes& p : protocols) kids.I32(CDevCommProtocol::kTypeId).Raw(p);
  CTestBytes bytes = DeviceItems(name, kids);
  // Names, values and options are parallel arrays of three. The port text is the same for both
  // stations, which is why they need different loopback addresses.
  bytes.Raw(Texts({"1", "2", "3"})).Raw(Texts({remote, local, "160"})).Raw(Texts({"", "", ""}));
  CDevFactory factory;
  EXPECT_EQ(factory.Register(CDevCommProtocol::kTypeId, [] { return std::make_unique<CDevCommProtocol>(); }), CDevFactory::RegisterResult::added);
  CDevLoadContext context(factory);
  auto station = std::make_unique<CUdpStation>();
  auto stream = ReadingStream(bytes);
  if (!station->LoadStream(*stream, context)) return nullptr;
  return station;
}

// Both stations run in one process and share one data centre, so each has its own items there. The
// pairs are a_out to b_in, a_float to b_float, a_text to b_text, and b_out back to a_in.
class NetDataOverUdpTest : public ::testing::Test {
protected:
  FakeClock clock{4000000, 0, 1000};
  ScopedClockForTests scoped{clock};
  CTestEnvironment environment;
  CCenterData centre;
  CLinkPeers peers;
  std::unique_ptr<CUdpStation> a, b;
  // Not owned: these point at the first child of a and b and are valid only while those stations
  // live.
  CDevCommProtocol* devA = nullptr;
  CDevCommProtocol* devB = nullptr;
  CRecordingClockSetter clockA, clockB;
  std::int32_t aOut = -1, aFloat = -1, aText = -1, aIn = -1, bIn = -1, bFloat = -1, bText = -1, bOut = -1;

  void SetUp() override {
    SetLinkEnvironment(&environment);
    DataCentreBuilder builder;
    // This is 2^24 + 1, the smallest positive integer a 32-bit float cannot hold; it arrives as
    // 16777216.
    aOut = builder.AddInteger("a_out", 16777217);
    aFloat = builder.AddFloat("a_float", 1.25f);
    aText = builder.AddString("a_text", "hello");
    aIn = builder.AddInteger("a_in", 0);
    bIn = builder.AddInteger("b_in", 0);
    bFloat = builder.AddFloat("b_float", 0.0f);
    bText = builder.AddString("b_text", "");
    bOut = builder.AddInteger("b_out", 77);
    builder.Build(centre);
    SetCenterData(&centre);
  }
  void TearDown() override {
    // The stations stop while the data centre and the environment are still set. Either may be
    // null when loading failed or Start was not reached.
    if (a) a->StopRun();
    if (b) b->StopRun();
    SetCenterData(nullptr);
    SetLinkEnvironment(nullptr);
  }
  void Start(std::int32_t takesTimeB = 0) {
    TestNetData na;
    na.localName = "NetA";
    na.peerName = "NetB";
    na.period = 0;  // the test runs the passes
    na.providesTime = 1;
    // The second value is 1 on the side that supplies an entry and 0 on the side that takes it;
    // the third is 1 for integers, 2 for floats and 3 for text. The fourth numbers the entry and
    // must agree in both tables. An id of -1 ties "s" to no item.
    na.entries = {{"s", 0, 1, 0, -1}, {"o", 1, 1, 1, aOut}, {"f", 1, 2, 2, aFloat}, {"t", 1, 3, 3, aText},
                  {"i", 0, 1, 4, aIn}};
    // Starts as a copy, so settings not changed below, such as the period of 0, are the same on
    // both sides.
    TestNetData nb = na;
    nb.localName = "NetB";
    nb.peerName = "NetA";
    nb.providesTime = 0;
    nb.takesTime = takesTimeB;
    nb.entries = {{"s", 0, 1, 0, -1}, {"o", 0, 1, 1, bIn}, {"f", 0, 2, 2, bFloat}, {"t", 0, 3, 3, bText},
                  {"i", 1, 1, 4, bOut}};
    a = LoadStation("A", {ProtocolDeviceBytes("x", CDevCommProtocol::kNetData, na.Bytes())}, "127.0.0.2", "127.0.0.1");
    b = LoadStation("B", {ProtocolDeviceBytes("y", CDevCommProtocol::kNetData, nb.Bytes())}, "127.0.0.1", "127.0.0.2");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    peers.links = {a.get(), b.get()};
    a->peers = b->peers = &peers;
    devA = dynamic_cast<CDevCommProtocol*>(a->GetChild(0));
    devB = dynamic_cast<CDevCommProtocol*>(b->GetChild(0));
    ASSERT_NE(nullptr, devA);
    ASSERT_NE(nullptr, devB);
    // A time that a station adopts ends up in these recorders, where the tests read it.
    devA->SetClockSetter(&clockA);
    devB->SetClockSetter(&clockB);
    ASSERT_EQ(0, a->AttachThread(nullptr));
    ASSERT_EQ(0, b->AttachThread(nullptr));
    a->Collect(0);
    b->Collect(0);
  }
  // A's send pass, B takes it in and answers, A takes the answer in.
  void Round() {
    // B runs no send pass, so b_out reaches A only as the answer to A's question.
    devA->Collect(CDevCommProtocol::kSendMode);
    b->Collect(0);
    a->Collect(0);
  }
  std::int32_t Int(std::int32_t id) {
    // No test expects -1, so a value that was not read cannot pass for a right one.
    std::int32_t v = -1;
    centre.GetIntValue(id, v);
    return v;
  }
};

TEST_F(NetDataOverUdpTest, TwoStationsMirrorTheTableFullyFiveTimesThenByChanges) {
  Start();
  Round();
  EXPECT_EQ(16777216, Int(bIn));  // integers travel as floats
  float f = 0.0f;
  centre.GetFloatValue(bFloat, f);
  EXPECT_EQ(1.25f, f);
  CString t;
  centre.GetStringValue(bText, t);
  EXPECT_EQ(CString("hello"), t);
  EXPECT_EQ(77, Int(aIn));  // the question was answered
  // With the round above this makes five full passes. A supplies three entries, o, f and t, so 5 x
  // 3 = 15 values are sent.
  for (int pass = 0; pass < 4; ++pass) Round();
  const std::int32_t sentAfterFive = devA->GetNetData()->GetValuesSent();
  EXPECT_EQ(15, sentAfterFive);
  Round();
  EXPECT_EQ(sentAfterFive, devA->GetNetData()->GetValuesSent());  // nothing changed
  centre.SetIntValue(aOut, 5);
  centre.SetIntValue(bOut, 6);
  Round();
  // Only a_out counts here: b_out changed too, but it is B's to supply.
  EXPECT_EQ(sentAfterFive + 1, devA->GetNetData()->GetValuesSent());
  EXPECT_EQ(5, Int(bIn));
  EXPECT_EQ(77, Int(aIn));  // inputs are asked for only on request now
  // Entry 4 is "i". The request leaves within this call, so B's pass and then A's are enough,
  // without another send pass.
  devA->WriteChannel(std::make_unique<CString>("RequestNow 4,4"));
  b->Collect(0);
  a->Collect(0);
  EXPECT_EQ(6, Int(aIn));
  EXPECT_EQ(0, devA->GetNetData()->GetBadMessages());
  EXPECT_EQ(0, devB->GetNetData()->GetBadMessages());
}

TEST_F(NetDataOverUdpTest, TheTakingStationAdoptsTheClockBeyondThirtySeconds) {
  Start(1);
  const COleDateTime base(2025, 6, 1, 12, 0, 0);
  devB->GetNetData()->SetClock([base] { return base; });
  // The span is given in days, hence the division by 86400. Both clocks stand still, so the
  // difference is set by the test and not by how long it runs.
  devA->GetNetData()->SetClock([base] { return base + COleDateTimeSpan(30.0 / 86400.0); });
  Round();
  // A difference of exactly thirty seconds is still tolerated; 31 is the first one tried that is
  // adopted.
  EXPECT_TRUE(clockB.calls.empty());
  devA->GetNetData()->SetClock([base] { return base + COleDateTimeSpan(31.0 / 86400.0); });
  Round();
  ASSERT_EQ(1u, clockB.calls.size());
  EXPECT_EQ(12, clockB.calls[0].hour);
  EXPECT_EQ(0, clockB.calls[0].minute);
  EXPECT_EQ(31, clockB.calls[0].second);
  // A provides the time and does not take it, so its own clock is left alone.
  EXPECT_TRUE(clockA.calls.empty());
}

}  // namespace
