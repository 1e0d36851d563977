// The serial-port functions of scripts and the serial link, over
// pseudo-terminal pairs: the port's device is the slave end, the test plays
// the far side of the line on the master end.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <filesystem>

#include "HostLinkTestSupport.h"
#include "hostlink/LinkSerialChannel.h"
#include "os/Clock.h"
#include "os/SerialPort.h"
#include "support/ScopedTempDir.h"

using namespace hostlink_test;

namespace {

// The far side of a line: what it writes on the master end of a
// pseudo-terminal, and everything it receives there within the time.
void WriteFarSide(int master, const Bytes& b) {
  ASSERT_EQ(::write(master, b.data(), b.size()), static_cast<ssize_t>(b.size()));
}

Bytes ReadFarSide(int master, size_t want, int timeoutMs) {
  Bytes got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    std::uint8_t buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) got.insert(got.end(), buf, buf + n);
  }
  return got;
}

// Polls the serial link until the far side has received `want` bytes (at
// most 5 s); what it received.
Bytes PollForAnswer(CLinkManager& m, CLinkChannel* link, int master, size_t want) {
  Bytes got;
  WaitUntil([&] {
    m.PollActive(link);
    const Bytes more = ReadFarSide(master, want - got.size(), 5);
    got.insert(got.end(), more.begin(), more.end());
    return got.size() >= want;
  }, 5000);
  return got;
}

// Polls the link until its input holds `count` bytes (at most 5 s).
bool PollUntilHeld(CLinkManager& m, CLinkChannel* link, size_t count) {
  return WaitUntil([&] {
    m.PollActive(link);
    return link->GetInputSize() == count;
  }, 5000);
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class LinkSerialPortTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Open());
    SetSerialPortMap({{"COM5", pty.GetSlavePath()}, {"COM30", "/nonexistent/tty"}});
  }
  void TearDown() override { SetSerialPortMap({}); }

  void FarSideWrite(const Bytes& b) { WriteFarSide(pty.GetMasterDescriptor(), b); }
  Bytes FarSideRead(size_t want, int timeoutMs = 2000) { return ReadFarSide(pty.GetMasterDescriptor(), want, timeoutMs); }
  // Waits until the port has the bytes queued.
  void WaitQueued(CLinkManager& m, int count) {
    ASSERT_TRUE(WaitUntil([&] {
      const CLinkSerialChannel* ch = m.GetPortChannel(5);
      return ch && m.PortGetInputCount(5) >= count;
    }));
  }

  CPseudoTerminal pty;
};

}  // namespace

TEST_F(LinkSerialPortTest, WriteStringSendsTheBytesAndOneZero) {
  CLinkManager m;
  EXPECT_EQ(m.PortWriteString(5, "AB"), 0);
  EXPECT_EQ(FarSideRead(3), Bytes({0x41, 0x42, 0x00}));
  EXPECT_EQ(m.PortWriteByte(5, 0x0D), 0);
  EXPECT_EQ(FarSideRead(1), Bytes({0x0D}));  // raw line: no CR translation
}

TEST_F(LinkSerialPortTest, ReadStringTakesUpToTheZeroAndKeepsTheRest) {
  CLinkManager m;
  ASSERT_NE(m.GetPortChannel(5), nullptr);
  FarSideWrite({0x41, 0x00, 0x42});
  WaitQueued(m, 3);
  CString text;
  EXPECT_EQ(m.PortReadString(5, text), 0);
  EXPECT_EQ(text, "A");
  EXPECT_EQ(m.PortGetInputCount(5), 1);
  int byte = -7;
  EXPECT_EQ(m.PortReadByte(5, byte), 0);
  EXPECT_EQ(byte, 0x42);
  byte = -7;
  EXPECT_EQ(m.PortReadByte(5, byte), 0);
  EXPECT_EQ(byte, -7);  // nothing buffered: out unchanged
  FarSideWrite({'x', 'y'});
  WaitQueued(m, 2);
  EXPECT_EQ(m.PortReadString(5, text), 0);
  EXPECT_EQ(text, "xy");  // no zero byte: everything buffered
  EXPECT_EQ(m.PortGetInputCount(5), 0);
}

TEST_F(LinkSerialPortTest, LineSettingsAreSetAndReadBack) {
  CLinkManager m;
  EXPECT_EQ(m.PortGetBaud(5), 57600);
  EXPECT_EQ(m.PortGetDataBits(5), 8);
  EXPECT_EQ(m.PortGetParity(5), 0);
  EXPECT_EQ(m.PortGetStopBits(5), 0);
  EXPECT_EQ(m.PortSetBaud(5, 9600), 0);
  EXPECT_EQ(m.PortSetStopBits(5, 2), 0);
  EXPECT_EQ(m.PortGetBaud(5), 9600);
  EXPECT_EQ(m.PortGetStopBits(5), 2);
  EXPECT_EQ(m.PortSetStopBits(5, 1), 0);
  EXPECT_EQ(m.PortGetStopBits(5), 1);
  EXPECT_EQ(m.PortSetDataBits(5, 8), 0);
  // Settings the line refuses: out of range, or (on a pseudo-terminal,
  // which carries 8 bits without parity) not taken by the device.
  EXPECT_EQ(m.PortSetParity(5, 9), -1);
  EXPECT_EQ(m.PortSetDataBits(5, 4), -1);
  EXPECT_EQ(m.PortSetDataBits(5, 7), -1);
  EXPECT_EQ(m.PortSetParity(5, 2), -1);
  EXPECT_EQ(m.PortGetDataBits(5), 8);
  EXPECT_EQ(m.PortGetParity(5), 0);
  EXPECT_EQ(m.PortGetBaud(5), 9600);
}

TEST_F(LinkSerialPortTest, PortsThatDoNotOpenAnswerMinusOne) {
  CLinkManager m;
  CString text = "stale";
  int byte = 3;
  EXPECT_EQ(m.PortWriteByte(30, 1), -1);
  EXPECT_EQ(m.PortReadByte(30, byte), -1);
  EXPECT_EQ(byte, 3);
  EXPECT_EQ(m.PortWriteString(30, "A"), -1);
  EXPECT_EQ(m.PortReadString(30, text), 0);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(m.PortGetInputCount(30), -1);
  EXPECT_EQ(m.PortSetBaud(30, 9600), -1);
  EXPECT_EQ(m.PortGetBaud(30), -1);
  EXPECT_EQ(m.PortGetParity(30), -1);
  // The failed port keeps its entry: the same channel every time.
  EXPECT_EQ(m.GetPortChannel(30), m.GetPortChannel(30));
}

TEST_F(LinkSerialPortTest, AnEleventhPortGetsNoChannel) {
  CLinkManager m;
  for (std::uint32_t port = 20; port < 30; ++port) ASSERT_NE(m.GetPortChannel(port), nullptr);
  EXPECT_EQ(m.GetPortChannel(5), nullptr);
  EXPECT_EQ(m.PortWriteByte(5, 1), -1);
  EXPECT_EQ(m.PortGetInputCount(5), -1);
  EXPECT_NE(m.GetPortChannel(20), nullptr);  // known ports still answer
}

TEST_F(LinkSerialPortTest, AFailedWriteIsReported) {
  CLinkManager m;
  ASSERT_NE(m.GetPortChannel(5), nullptr);
  pty.Close();  // the far side hangs up
  EXPECT_EQ(m.PortWriteByte(5, 0x55), -1);
  EXPECT_EQ(m.PortWriteString(5, "AB"), -1);
}

TEST_F(LinkSerialPortTest, ScriptsOnSeveralThreadsShareAPortSafely) {
  CLinkManager m;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&m] {
      for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(m.PortWriteByte(5, 0x31), 0);
        m.PortGetInputCount(5);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(FarSideRead(200).size(), 200u);
}

TEST_F(LinkSerialPortTest, ABurstLargerThanOneReadIsTakenInPieces) {
  // 1,000 bytes queued: more than the 260 one pending-input read asks for.
  // Each read takes what fits, so the buffer fills up over a few calls.
  CLinkManager m;
  ASSERT_NE(m.GetPortChannel(5), nullptr);
  Bytes burst(1000);
  for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<std::uint8_t>('a' + i % 26);
  FarSideWrite(burst);
  int calls = 0;
  ASSERT_TRUE(WaitUntil([&] {
    ++calls;
    return m.PortGetInputCount(5) == 1000;
  }));
  EXPECT_GE(calls, 4);  // at most 260 bytes a call
  CString text;
  m.PortReadString(5, text);
  EXPECT_EQ(Bytes(text.str().begin(), text.str().end()), burst);
}

TEST_F(LinkSerialPortTest, SerialLinkTakesABurstLargerThanOneReadChunk) {
  SetDownloadPending(false);
  CLinkManager m;
  auto* link = m.CreateChannel<CLinkSerialChannel>(5u, 115200u);
  link->SetActive(true);
  ASSERT_TRUE(link->IsPortOpen());
  FarSideWrite(Cat({GoodFrame(0x1000A, Block(Bytes(6000, 0x61))), GoodFrame(0x10002)}));
  const Bytes expect = Cat({AckFrame(0x1000A), AckFrame(0x10002)});
  EXPECT_EQ(PollForAnswer(m, link, pty.GetMasterDescriptor(), expect.size()), expect);
}

TEST_F(LinkSerialPortTest, SerialLinkDropsAPartialFrameAfterTwoSecondsOfSilenceAndAnswersTheNextCommand) {
  SetDownloadPending(false);
  FakeClock clock(0, 0, 5000);
  ScopedClockForTests useClock(clock);
  CLinkManager m;
  auto* link = m.CreateChannel<CLinkSerialChannel>(5u, 115200u);
  link->SetActive(true);
  ASSERT_TRUE(link->IsPortOpen());
  const int far = pty.GetMasterDescriptor();

  // A frame that comes slowly is kept: the silence counts from its last byte.
  const Bytes slow = GoodFrame(0x10002);
  FarSideWrite(Bytes(slow.begin(), slow.begin() + 10));
  ASSERT_TRUE(PollUntilHeld(m, link, 10));
  clock.Advance(1500);
  FarSideWrite(Bytes(slow.begin() + 10, slow.begin() + 14));
  ASSERT_TRUE(PollUntilHeld(m, link, 14));
  clock.Advance(1500);
  m.PollActive(link);
  EXPECT_EQ(link->GetInputSize(), 14u);
  FarSideWrite(Bytes(slow.begin() + 14, slow.end()));
  EXPECT_EQ(PollForAnswer(m, link, far, AckFrame(0x10002).size()), AckFrame(0x10002));

  // A frame cut off after half its 656 bytes: kept through 1999 ms of
  // silence, dropped at 2 s; the next command is answered at once.
  const Bytes cut = GoodFrame(0x1000A, Block(Bytes(634, 0x61)));
  FarSideWrite(Bytes(cut.begin(), cut.begin() + 328));
  ASSERT_TRUE(PollUntilHeld(m, link, 328));
  clock.Advance(1999);
  m.PollActive(link);
  EXPECT_EQ(link->GetInputSize(), 328u);
  clock.Advance(1);
  m.PollActive(link);
  EXPECT_EQ(link->GetInputSize(), 0u);
  FarSideWrite(GoodFrame(0x10002));
  EXPECT_EQ(PollForAnswer(m, link, far, AckFrame(0x10002).size()), AckFrame(0x10002));
}

// The port map names a link to a pseudo-terminal; the pseudo-terminal is
// closed and the link removed, then a new pair is made and the link points
// to it, as the device of a USB adapter goes and comes back under its name.
TEST(LinkSerialLineRecoveryTest, AHostLinkLineThatGoesAwayIsOpenedAgainWhenItIsBack) {
  SetDownloadPending(false);
  ScopedTempDir dir;
  const std::filesystem::path device = dir.File("ttyLink");
  SetSerialPortMap({{"COM7", device.string()}});
  auto line = std::make_unique<CPseudoTerminal>();
  ASSERT_TRUE(line->Open());
  std::filesystem::create_symlink(line->GetSlavePath(), device);
  testing::internal::CaptureStderr();
  {
    CLinkManager m;
    auto* link = m.CreateChannel<CLinkSerialChannel>(7u, 115200u);
    link->SetActive(true);
    ASSERT_TRUE(link->IsPortOpen());
    for (int round = 0; round < 3; ++round) {
      if (round > 0) {
        line.reset();
        std::filesystem::remove(device);
        for (int i = 0; i < 10; ++i) m.PollActive(link);  // missing all along
        EXPECT_FALSE(link->IsPortOpen());
        line = std::make_unique<CPseudoTerminal>();
        ASSERT_TRUE(line->Open());
        std::filesystem::create_symlink(line->GetSlavePath(), device);
        ASSERT_TRUE(WaitUntil([&] {
          m.PollActive(link);
          return link->IsPortOpen();
        }, 5000)) << round;
      }
      WriteFarSide(line->GetMasterDescriptor(), GoodFrame(0x10002));
      EXPECT_EQ(PollForAnswer(m, link, line->GetMasterDescriptor(), AckFrame(0x10002).size()), AckFrame(0x10002))
          << round;
    }
  }
  const std::string said = testing::internal::GetCapturedStderr();
  SetSerialPortMap({});
  // Once each time the line went, and once each time it came back.
  EXPECT_EQ(CountOf(said, "COM7 (" + device.string() + ") is missing"), 2u) << said;
  EXPECT_EQ(CountOf(said, "COM7 (" + device.string() + ") is open again"), 2u) << said;
}
