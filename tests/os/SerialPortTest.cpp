// Serial lines over pseudo-terminal pairs: the port opens the slave end,
// the test is the far side on the master end.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "os/CString.h"
#include "os/SerialPort.h"

namespace {

// Maps COM4 to the slave end of a fresh pseudo-terminal for each test; the Far helpers act as the
// device at the other end of the line.
class SerialPortTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pty.Open());
    SetSerialPortMap({{"COM4", pty.GetSlavePath()}});
  }
  // The port map outlives the fixture, so it is emptied for the next test.
  void TearDown() override { SetSerialPortMap({}); }
  void FarWrite(const std::string& s) {
    ASSERT_EQ(::write(pty.GetMasterDescriptor(), s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // Polls at most 100 times for 20 ms, about two seconds, and returns what arrived. That may be
  // less or more than asked for, so the caller compares the whole string.
  std::string FarRead(size_t want) {
    std::string got;
    for (int i = 0; i < 100 && got.size() < want; ++i) {
      pollfd p{pty.GetMasterDescriptor(), POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(pty.GetMasterDescriptor(), buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // Bytes may take a moment to cross the pair, so tests wait here before a read that does not wait
  // itself. Gives up after about a second.
  bool WaitQueued(CSerialPort& port, int n) {
    for (int i = 0; i < 200; ++i) {
      if (port.GetQueuedInput() >= n) return true;
      ::usleep(5000);
    }
    return false;
  }

  CPseudoTerminal pty;
};

}  // namespace

TEST(SerialPortNames, ResolveThroughTheMapOrTheDefaultDevice) {
  // The key com3 serves COM3, so case does not count, and COM8 leads to COM2, which resolves in
  // turn to its default device. Defaults number from 0: COM12 is ttyS11.
  SetSerialPortMap({{"com3", "/dev/ttyUSB0"}, {"COM8", "COM2"}});
  const struct {
    const char* name;
    const char* device;
  } cases[] = {{"\\\\.\\COM3", "/dev/ttyUSB0"}, {"COM3", "/dev/ttyUSB0"}, {"COM1", "/dev/ttyS0"},
               {"\\\\.\\COM12", "/dev/ttyS11"}, {"COM8", "/dev/ttyS1"},   {"/dev/pts/7", "/dev/pts/7"},
               {"LPT1", ""},                    {"COM", ""},              {"COMx", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveSerialDevice(c.name), c.device);
  }
  SetSerialPortMap({});
}

TEST_F(SerialPortTest, RawBytesPassBothWaysUnchanged) {
  CSerialPort port;
  ASSERT_TRUE(port.Open("\\\\.\\COM4"));
  EXPECT_EQ(port.GetDevicePath(), pty.GetSlavePath());
  // The length is given because the first byte is zero. A terminal not in raw mode could translate
  // the line ends or act on 0x03, 0x11 and 0x13.
  const std::string bytes("\x00\r\n\x03\x11\x13\xFF", 7);
  EXPECT_EQ(port.Write(bytes.data(), 7), 7);
  EXPECT_EQ(FarRead(7), bytes);
  FarWrite(bytes);
  ASSERT_TRUE(WaitQueued(port, 7));
  EXPECT_EQ(port.GetQueuedInput(), 7);
  SerialTimeouts immediate;
  // This interval makes a read return at once with what is queued; the second read below then
  // gives 0, not an error.
  immediate.readInterval = 0xFFFFFFFFu;
  ASSERT_TRUE(port.SetTimeouts(immediate));
  char buf[16];
  EXPECT_EQ(port.Read(buf, 16), 7);
  EXPECT_EQ(std::string(buf, 7), bytes);
  EXPECT_EQ(port.Read(buf, 16), 0);
}

TEST_F(SerialPortTest, ReadWaitsAtMostTheTotalTimeOut) {
  CSerialPort port;
  ASSERT_TRUE(port.Open("COM4"));
  SerialTimeouts t;
  // Eight bytes are asked for and two are there, so the read runs to the 80 ms limit. The checks
  // allow 60 for timer slack and 2000 for a busy machine.
  t.readTotalConstant = 80;
  ASSERT_TRUE(port.SetTimeouts(t));
  FarWrite("ab");
  ASSERT_TRUE(WaitQueued(port, 2));
  char buf[8];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Read(buf, 8), 2);  // fewer than asked: the time ran out
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 60);
  EXPECT_LT(ms, 2000);
}

TEST_F(SerialPortTest, SettingsAreAppliedAndReadBack) {
  CSerialPort port;
  ASSERT_TRUE(port.Open("COM4"));
  // A pseudo-terminal takes rates, stop bits and XON/XOFF; it always
  // carries 8 data bits without parity.
  const SerialLineSettings cases[] = {
      {9600, 8, 0, 0, false, false, false},
      {19200, 8, 0, 2, false, false, false},
      {115200, 8, 0, 1, false, true, true},
      {14400, 8, 0, 0, false, false, false},  // a rate without a B-constant
      {256000, 8, 0, 2, false, false, false},
  };
  // One port runs through the rows in order, so flow control left on from the third row would show
  // in the fourth.
  for (const SerialLineSettings& c : cases) {
    SCOPED_TRACE(c.baudRate);
    ASSERT_TRUE(port.SetSettings(c));
    SerialLineSettings got;
    ASSERT_TRUE(port.GetSettings(got));
    EXPECT_EQ(got.baudRate, c.baudRate);
    EXPECT_EQ(got.byteSize, c.byteSize);
    EXPECT_EQ(got.parity, c.parity);
    EXPECT_EQ(got.stopBits, c.stopBits);
    EXPECT_EQ(got.xonXoffOut, c.xonXoffOut);
    EXPECT_EQ(got.xonXoffIn, c.xonXoffIn);
  }
}

TEST_F(SerialPortTest, ASettingTheDeviceDoesNotTakeIsRefusedAndChangesNothing) {
  CSerialPort port;
  ASSERT_TRUE(port.Open("COM4"));
  // Differs from the bad rows in rate and stop bits, so a partly applied setting is noticed.
  // tcsetattr reports success if any of the changes was made, so a refusal by the device may show
  // only on reading back.
  ASSERT_TRUE(port.SetSettings({19200, 8, 0, 2, false, false, false}));
  for (SerialLineSettings bad : {SerialLineSettings{9600, 9, 0, 0}, SerialLineSettings{9600, 8, 5, 0},
                                 SerialLineSettings{9600, 8, 0, 3}, SerialLineSettings{0, 8, 0, 0},
                                 SerialLineSettings{9600, 7, 0, 0},    // refused by the pseudo-terminal
                                 SerialLineSettings{9600, 8, 2, 0}}) {  // likewise
    EXPECT_FALSE(port.SetSettings(bad));
    SerialLineSettings after;
    ASSERT_TRUE(port.GetSettings(after));
    EXPECT_EQ(after.baudRate, 19200u);
    EXPECT_EQ(after.stopBits, 2);
    EXPECT_EQ(after.byteSize, 8);
  }
}

TEST_F(SerialPortTest, APortIsOpenedOnceAtATime) {
  CSerialPort a, b;
  ASSERT_TRUE(a.Open("COM4"));
  // The failed open must leave b usable, since it opens the port once a has closed it.
  EXPECT_FALSE(b.Open("COM4"));
  a.Close();
  EXPECT_TRUE(b.Open("COM4"));
}

TEST_F(SerialPortTest, MissingDevicesAndClosedPortsFail) {
  CSerialPort port;
  EXPECT_FALSE(port.Open("\\\\.\\COM200"));
  EXPECT_FALSE(port.Open("LPT1"));
  EXPECT_FALSE(port.Open("/dev/null"));  // no terminal
  char buf[2];
  // The port is still closed after three failed opens: -1 marks an error, while 0 would mean that
  // nothing arrived in time.
  EXPECT_EQ(port.Read(buf, 2), -1);
  EXPECT_EQ(port.Write("x", 1), -1);
  EXPECT_EQ(port.GetQueuedInput(), -1);
  SerialLineSettings s;
  EXPECT_FALSE(port.GetSettings(s));
}

TEST_F(SerialPortTest, WriteAfterTheFarSideHungUpFails) {
  CSerialPort port;
  ASSERT_TRUE(port.Open("COM4"));
  pty.Close();
  EXPECT_EQ(port.Write("abc", 3), -1);
}

TEST_F(SerialPortTest, AttachedMasterEndTalksToThePort) {
  CSerialPort port;
  ASSERT_TRUE(port.Open("COM4"));
  CSerialPort far;
  // The master descriptor passes to far, so FarRead and FarWrite, which take it from pty, are not
  // used in this test.
  ASSERT_TRUE(far.Attach(pty.ReleaseMaster()));
  EXPECT_EQ(far.Write("ping", 4), 4);
  ASSERT_TRUE(WaitQueued(port, 4));
  SerialTimeouts immediate;
  immediate.readInterval = 0xFFFFFFFFu;
  port.SetTimeouts(immediate);
  char buf[8];
  EXPECT_EQ(port.Read(buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "ping");
}
