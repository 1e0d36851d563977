/*
 * Exercises a serial card link in two settings: over fake lines joined by one in-memory bus, and
 * over a pseudo-terminal through the real port code. A link is built from seven property texts,
 * handed a bus line when a bus is given, then opened with OpenPort or AttachThread before bytes
 * move. The fixture supplies the fake clock and the bus. With several links, each also needs the
 * shared peer list before it is attached, because its waits pump the others.
 */
#include "ports/DevCommMoxa.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/SerialPort.h"
#include "ports/FakeSerialBus.h"
#include "ports/LinkDeviceTestKit.h"

namespace {

// A multi-port card link on a shared bus, whose waits pump the other links.
class CTestMoxaLink : public CPumpingLink<CDevCommMoxa> {
public:
  // Not owned: it points at the line handed over in SetLine, so use it only while the link keeps
  // that line. It stays null when the link is loaded without a bus.
  CFakeBusLine* bus = nullptr;
};

std::unique_ptr<CTestMoxaLink> LoadMoxaLink(CFakeSerialBus* bus, const std::string& name,
                                            const std::vector<std::string>& children, const std::string& remote,
                                            const std::string& own, const std::string& port = "0 - COM1",
                                            const std::string& baud = "8 - 38400") {
  // The order is that of the property table: the remote station lands at index 5 and the own
  // station at index 6. Swapping the last two would still load, but would exchange the two
  // stations.
  auto link = LoadLinkDevice<CTestMoxaLink>(name, children, {port, baud, "3 - 8", "0 - ", "0 - 1", remote, own});
  if (link && bus) {
    auto line = std::make_unique<CFakeBusLine>(*bus);
    // The pointer must be taken before the move, which leaves line empty.
    link->bus = line.get();
    link->SetLine(std::move(line));
  }
  return link;
}

class DevCommMoxaTest : public ::testing::Test {
protected:
  FakeClock clock{5000000, 0, 1000};
  // Declared after the clock it installs, so it is destroyed first and the clock outlives its use.
  ScopedClockForTests scoped{clock};
  CFakeSerialBus bus;
};

TEST_F(DevCommMoxaTest, DefaultTableAndLinkValues) {
  CDevCommMoxa link;
  ASSERT_EQ(7, link.GetPropertyNames().GetSize());
  EXPECT_EQ(GbkFromUtf8("本地工作站地址号*"), link.GetPropertyNames()[6]);
  EXPECT_EQ(CString("0"), link.GetPropertyValue(6));
  EXPECT_EQ(CString(""), link.GetPropertyValue(5));
  const CString& bauds = link.GetPropertyOptions()[1];
  // The options are one joined text; what follows the last separator is the last option, here
  // index 13.
  EXPECT_EQ(CString("13 - 921600"), bauds.Mid(bauds.ReverseFind(CDevCommBase::kOptionSeparator) + 1));
  EXPECT_EQ(36, link.GetDevType());
  EXPECT_EQ(32, link.GetMaxWindow());
  EXPECT_EQ(50, link.GetPollStep());
}

TEST_F(DevCommMoxaTest, BaudRateByTableIndexNotLabel) {
  // The number before the dash picks the rate and the label is ignored: "13 - 921600" opens at
  // 128000. A bare index works too, even past the last listed option: "14" gives 256000 and "15"
  // gives 9600.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"13 - 921600", 128000}, {"10 - 115200", 56000}, {"8 - 38400", 19200}, {"14", 256000}, {"15", 9600}};
  for (const auto& [baud, rate] : cases) {
    auto link = LoadMoxaLink(&bus, "M", {}, "2", "1", "3 - COM4", baud);
    ASSERT_EQ(0, link->OpenPort()) << baud;
    EXPECT_EQ(rate, link->bus->settings.baudRate) << baud;
    EXPECT_EQ(CString("COM4"), link->bus->openedNames.back());
    // The port index counts from zero while the opened name counts from one, so 3 goes with COM4.
    EXPECT_EQ(3, link->GetPortNumber());
  }
}

TEST_F(DevCommMoxaTest, StationNumbersAreTrimmedTexts) {
  auto link = LoadMoxaLink(&bus, "M", {}, " 3 ", "\t1 ");
  CString own, remote;
  link->GetOwnAddress(own);
  link->GetRemoteAddress(remote);
  EXPECT_EQ(CString("1"), own);
  EXPECT_EQ(CString("3"), remote);
}

TEST_F(DevCommMoxaTest, AnEmptyOwnStationRefusesEveryWrite) {
  auto link = LoadMoxaLink(&bus, "M", {}, "2", "");
  ASSERT_EQ(0, link->AttachThread(nullptr));
  EXPECT_EQ(4, link->WriteMessage(reinterpret_cast<const BYTE*>("x"), 1, 2000, 0, "a", "b", ""));
  // WritePort skips the station check that makes WriteMessage return 4, so the empty own number
  // does not stop it.
  EXPECT_EQ(0, link->WritePort(CTestBytes().Raw("x").Array()));  // the line itself writes
  link->StopRun();
  EXPECT_EQ(-1, link->GetPortNumber());
  EXPECT_EQ(-1, link->WritePort(CTestBytes().Raw("x").Array()));
  CByteArray bytes;
  EXPECT_FALSE(link->ReadBytes(bytes));
}

TEST_F(DevCommMoxaTest, LineErrorEndsARead) {
  auto link = LoadMoxaLink(&bus, "M", {}, "2", "1");
  ASSERT_EQ(0, link->AttachThread(nullptr));
  link->bus->Receive("x");
  // The byte is already waiting when the error is raised. The failed read must not consume it: the
  // same 'x' comes back once the error is cleared.
  link->bus->lineError = true;
  CByteArray bytes;
  EXPECT_FALSE(link->ReadBytes(bytes));
  link->bus->lineError = false;
  EXPECT_TRUE(link->ReadBytes(bytes));
  EXPECT_EQ(std::vector<BYTE>{'x'}, bytes.vec());
}

TEST_F(DevCommMoxaTest, ThreeStationsOnOneLineAndTheThirdIgnoresForeignFrames) {
  CLinkPeers peers;
  auto one = LoadMoxaLink(&bus, "S1", {"p1"}, "2", "1");
  auto two = LoadMoxaLink(&bus, "S2", {"p2"}, "1", " 2 ");
  auto three = LoadMoxaLink(&bus, "S3", {"p1"}, "1", "3");
  peers.links = {one.get(), two.get(), three.get()};
  for (CTestMoxaLink* link : {one.get(), two.get(), three.get()}) {
    link->peers = &peers;
    ASSERT_EQ(0, link->AttachThread(nullptr));
  }
  auto* p1 = dynamic_cast<CTestProtocolChild*>(one->GetChild(0));
  auto* p2 = dynamic_cast<CTestProtocolChild*>(two->GetChild(0));
  auto* p3 = dynamic_cast<CTestProtocolChild*>(three->GetChild(0));
  p1->peer = "p2";
  p2->peer = "p1";
  p2->answer = true;
  ASSERT_EQ(0, p1->Say(std::string(20000, 'm')));
  // Station 2 collects first, because station 1 has a reply to fetch only after p2 has taken the
  // message and answered it.
  two->Collect(0);
  ASSERT_EQ(1u, p2->received.size());
  EXPECT_EQ(std::string(20000, 'm'), p2->received[0]);
  one->Collect(0);
  three->Collect(0);
  ASSERT_EQ(1u, p1->received.size());
  EXPECT_EQ("re:" + std::string(20000, 'm'), p1->received[0]);
  // Station 3 has a child of the same name as station 1's, yet takes nothing.
  EXPECT_TRUE(p3->received.empty());
  // Shows that station 3 did see the traffic and rejected it; without this, an empty list could
  // just mean that nothing reached it.
  EXPECT_GT(three->GetExchange().GetStats().foreignFrames, 0u);
  EXPECT_EQ(0u, three->GetExchange().GetQueueSize());
  for (CDevCommBase* link : peers.links) link->StopRun();
}

// The real serial port under the link, on a pseudo-terminal pair: frames go
// out on the line and bytes coming in reach the link.
TEST_F(DevCommMoxaTest, WritesAndReadsAPseudoTerminal) {
  CPseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  // The port map outlives the link, so it is emptied again at the end of the test.
  SetSerialPortMap({{"COM6", pty.GetSlavePath()}});
  auto link = LoadMoxaLink(nullptr, "M", {}, "2", "1", "5 - COM6", "8 - 38400");
  ASSERT_EQ(0, link->OpenPort());
  ASSERT_TRUE(link->IsPortOpen());
  const CByteArray out = CTestBytes().Raw("000001frame000002").Array();
  link->WriteBytes(out, "2");
  std::vector<BYTE> got(64);
  pollfd pfd{pty.GetMasterDescriptor(), POLLIN, 0};
  ASSERT_EQ(1, ::poll(&pfd, 1, 5000));
  const ssize_t n = ::read(pty.GetMasterDescriptor(), got.data(), got.size());
  ASSERT_EQ(out.GetSize(), n);
  EXPECT_TRUE(std::equal(out.vec().begin(), out.vec().end(), got.begin()));
  ASSERT_EQ(5, ::write(pty.GetMasterDescriptor(), "reply", 5));
  CByteArray in;
  for (int i = 0; i < 500 && in.IsEmpty(); ++i) {
    // A read with nothing waiting succeeds and leaves the array empty, so the loop retries up to
    // 500 times with real 2 ms sleeps, about one second in all.
    ASSERT_TRUE(link->ReadBytes(in));
    if (in.IsEmpty()) ::usleep(2000);
  }
  EXPECT_EQ(std::vector<BYTE>({'r', 'e', 'p', 'l', 'y'}), in.vec());
  link->StopRun();
  SetSerialPortMap({});
}

}  // namespace
