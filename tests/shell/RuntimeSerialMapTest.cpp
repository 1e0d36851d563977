// The serial-port map of "System.ini" applied by the real program: the
// runtime started with "/CS:3,115200" opens the device that "COM3" is
// mapped to (a pseudo-terminal here) and answers the host link on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "RuntimeProcess.h"
#include "os/Encoding.h"
#include "os/Path.h"
#include "os/SerialPort.h"
#include "hostlink/HostLinkClient.h"

namespace {

using namespace runtime_process;

// Another opener of the device: true once the runtime holds the line (it
// opens a port exclusively and locks it).
bool HeldByAnother(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;  // refused by the exclusive mode
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

void WritePortMap(const fs::path& dir, const std::string& mapping) {
  std::ofstream f(dir / "System.ini", std::ios::binary);
  f << GbkFromUtf8("[串口映射表]").c_str() << "\r\n" << mapping << "\r\n";
}

class RuntimeSerialMap : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Ready()) << "vexo_runtime is not built next to the test program";
    ASSERT_TRUE(pty.Open());
    // A descriptor of the line's own, to see the settings the runtime gives
    // it (taken before the runtime makes the line exclusive).
    slave = ::open(pty.GetSlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
  }
  void TearDown() override {
    if (slave >= 0) ::close(slave);
  }

  ProgramDirectory folder;
  CPseudoTerminal pty;
  int slave = -1;
  RuntimeProcess runtime;
};

TEST_F(RuntimeSerialMap, TheMappedPortCarriesTheHostLink) {
  WritePortMap(folder.Path(), "COM2=/nonexistent/tty\r\nCOM3= " + pty.GetSlavePath() + " ");
  ASSERT_TRUE(runtime.Start(folder.Program(), {"/CS:3,115200"}, "offscreen"));
  ASSERT_TRUE(WaitFor([&] { return !runtime.Running() || HeldByAnother(pty.GetSlavePath()); }, Millis(30000)));
  ASSERT_TRUE(runtime.Running()) << "the runtime ended at start-up";

  auto client = CHostLinkClient::AttachSerial(pty.ReleaseMaster());
  ASSERT_NE(client, nullptr);
  CString version;
  ASSERT_TRUE(client->GetVersion(version));
  EXPECT_EQ(version.GetLength(), 28);
  std::error_code ec;
  EXPECT_EQ(client->GetAckDirectory(), ToSystemPath(fs::canonical(folder.Path(), ec).string()));
  EXPECT_EQ(client->GetBadFrameCount(), 0);

  termios tio;
  ASSERT_EQ(::tcgetattr(slave, &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));

  EXPECT_EQ(runtime.Stop(), 0);
  EXPECT_FALSE(HeldByAnother(pty.GetSlavePath())) << "the line stays held after the end";
}

}  // namespace
