// The watch that wakes a thread's message waits when a descriptor that the
// thread reads itself has something to read.
#include "os/DescriptorWatch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "os/Messages.h"
#include "os/MessageTestSupport.h"
#include "os/Sync.h"
#include "os/Thread.h"

using testsupport::WaitUntil;

namespace {

constexpr UINT kByteRead = WM_APP + 0x200;

// A pipe whose reading end does not block; closed at the end.
struct Pipe {
  Pipe() { ok = ::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0; }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int Reader() const { return fds[0]; }
  bool Write() const { return ::write(fds[1], "x", 1) == 1; }
  int Read() const {
    char buffer[16];
    int total = 0;
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) total += static_cast<int>(n);
    return total;
  }
  void CloseWriter() {
    ::close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
  bool ok = false;
};

// A thread that reads the pipe itself, as the screen backend reads its
// display: its poll source reads what is there, posts one message per byte
// to the thread and arms the watch again, and never asks for a poll on a
// time-out. The thread sleeps in GetMessage with no timer.
class SleepingReader final : public CWinThread, private IMessagePollSource {
public:
  explicit SleepingReader(const Pipe& pipe) : m_pipe(pipe) { m_bAutoDelete = FALSE; }
  BOOL InitInstance() override {
    SetThreadPollSource(this);
    m_watch = CDescriptorWatch::Start(m_pipe.Reader(), GetCurrentThreadId());
    ready.SetEvent();
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
      if (msg.message == kByteRead) ++bytes;
    }
    m_watch.reset();
    SetThreadPollSource(nullptr);
    return FALSE;
  }
  std::atomic<int> bytes{0};
  CEvent ready{FALSE, TRUE};

private:
  void Poll(bool /*block*/) override {
    for (int n = m_pipe.Read(); n > 0; --n) ::PostThreadMessage(GetCurrentThreadId(), kByteRead, 0, 0);
    if (m_watch) m_watch->Arm();
  }
  DWORD PollInterval() const override { return INFINITE; }

  const Pipe& m_pipe;
  std::unique_ptr<CDescriptorWatch> m_watch;
};

}  // namespace

TEST(DescriptorWatchTest, AThreadAsleepWithoutTimersWakesForEachByteOnItsDescriptor) {
  Pipe pipe;
  ASSERT_TRUE(pipe.ok);
  SleepingReader reader(pipe);
  ASSERT_TRUE(reader.CreateThread());
  ASSERT_EQ(reader.ready.Wait(5000), WAIT_OBJECT_0);
  for (int expected = 1; expected <= 3; ++expected) {
    ASSERT_TRUE(pipe.Write());
    EXPECT_TRUE(WaitUntil([&] { return reader.bytes.load() == expected; })) << expected;
  }
  ASSERT_TRUE(reader.PostThreadMessage(WM_QUIT, 0, 0));
  EXPECT_EQ(reader.WaitForEnd(5000), WAIT_OBJECT_0);
}

TEST(DescriptorWatchTest, OneWakeUntilArmedAgainWhileTheBytesStayUnread) {
  Pipe pipe;
  ASSERT_TRUE(pipe.ok);
  std::unique_ptr<CDescriptorWatch> watch = CDescriptorWatch::Start(pipe.Reader(), GetCurrentThreadId());
  ASSERT_NE(watch, nullptr);
  ASSERT_TRUE(pipe.Write());
  watch->Arm();
  ASSERT_TRUE(WaitUntil([&] { return watch->Wakes() >= 1; }));
  // Still readable, but not armed: no more wakes however long it stays so.
  EXPECT_EQ(watch->Wakes(), 1u);
  watch->Arm();
  EXPECT_TRUE(WaitUntil([&] { return watch->Wakes() == 2u; }));
  EXPECT_FALSE(watch->Failed());
}

TEST(DescriptorWatchTest, AHangUpEndsTheWatchAndWakesTheThreadOnce) {
  Pipe pipe;
  ASSERT_TRUE(pipe.ok);
  std::unique_ptr<CDescriptorWatch> watch = CDescriptorWatch::Start(pipe.Reader(), GetCurrentThreadId());
  ASSERT_NE(watch, nullptr);
  watch->Arm();
  pipe.CloseWriter();
  ASSERT_TRUE(WaitUntil([&] { return watch->Failed(); }));
  EXPECT_EQ(watch->Wakes(), 1u);
  watch->Arm();  // looks no more
  watch.reset();
}

TEST(DescriptorWatchTest, NoWatchForANegativeDescriptor) {
  EXPECT_EQ(CDescriptorWatch::Start(-1, GetCurrentThreadId()), nullptr);
}
