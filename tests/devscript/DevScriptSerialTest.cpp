// The script device's serial operations on a pseudo-terminal pair: the
// master end is the field device. End patterns, counts, time-outs that give
// what came, the not-open codes of a closed line, a missing line that fails
// as a failed system call, and waits that end when the thread stops.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "devscript/DevScriptSerial.h"
#include "os/SerialPort.h"
#include "ports/DevHalTcpip.h"
#include "support/ThreadSignalHost.h"

namespace {

// Runs each serial operation against a real terminal line and checks its return code, the bytes it
// delivers and the bytes left in the queue. The fixture opens the terminal pair, opens the line on
// the slave end and binds line and stop flag to the object under test, while the tests act as the
// device through the master descriptor. Send returns once the bytes are queued, so a following
// read does not depend on timing. Where a call writes and then waits for a reply, a second thread
// plays the device. The last groups of tests cover a closed line, no line at all and a stopping
// thread.
CByteArray Bytes(const std::string& s) {
  CByteArray a;
  for (char c : s) a.Add(static_cast<BYTE>(c));
  return a;
}

// The length is passed along, so zero bytes inside the data are kept and do not end the string.
std::string Text(const CByteArray& a) { return std::string(reinterpret_cast<const char*>(a.GetData()), a.GetSize()); }

class DevScriptSerialTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The pair has to be open before its slave path can be used to open the line.
    ASSERT_TRUE(pty.Open());
    ASSERT_TRUE(line.Open(CString(pty.GetSlavePath().c_str())));
    serial.BindLine(&line);
    serial.SetStopFlag(&stop);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(pty.GetMasterDescriptor(), bytes.data(), bytes.size()));
    // The check looks at the whole queue, so it proves that these bytes arrived only if the queue
    // was empty before.
    ASSERT_TRUE(WaitUntil([&] { return line.GetQueuedInput() >= static_cast<int>(bytes.size()); }));
  }
  // What the device wrote, once at least n bytes came.
  std::string Received(std::size_t n) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
      pollfd p{pty.GetMasterDescriptor(), POLLIN, 0};
      // Polling in slices of 10 ms lets the loop look at its deadline even when nothing arrives.
      // After ten seconds it gives back what it has, and the caller's comparison then fails
      // instead of hanging.
      if (::poll(&p, 1, 10) <= 0) continue;
      char buffer[256];
      const ssize_t r = ::read(pty.GetMasterDescriptor(), buffer, sizeof buffer);
      if (r > 0) got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
  }
  bool MasterHasInput(int waitMs) {
    pollfd p{pty.GetMasterDescriptor(), POLLIN, 0};
    return ::poll(&p, 1, waitMs) > 0;
  }

  CPseudoTerminal pty;
  CSerialPort line;
  std::atomic<bool> stop{false};
  // Members are destroyed in reverse order, so this object goes before the line and the flag it
  // points to.
  CDevScriptSerial serial;
};

TEST_F(DevScriptSerialTest, ReadUntilStopsAtThePatternAndLeavesTheRestQueued) {
  Send("AB\r\nC");
  CByteArray out;
  // The pattern counts as part of the result: two letters and two pattern bytes make 4, and the C
  // behind them stays queued for the next read.
  EXPECT_EQ(4, serial.SerialReadUntil(out, Bytes("\r\n"), 2, 1000));
  EXPECT_EQ("AB\r\n", Text(out));
  EXPECT_EQ(1, line.GetQueuedInput());
  BYTE b = 0;
  EXPECT_EQ(0, serial.SerialReadByte(b, 100));
  EXPECT_EQ('C', b);
}

TEST_F(DevScriptSerialTest, ReadUntilWithNothingComingAnswersTheOutputsSizeAfterTheTimeOut) {
  CByteArray out;
  EXPECT_EQ(0, serial.SerialReadUntil(out, Bytes("\r"), 1, 30));
  out = Bytes("xy");
  // Nothing arrives, yet the answer is 2, because the result is the size of the output including
  // the "xy" it already held. A caller that wants only the new bytes must pass an empty array.
  EXPECT_EQ(2, serial.SerialReadUntil(out, Bytes("\r"), 1, 30)) << "the output is appended to";
  EXPECT_EQ(-3, serial.SerialReadUntil(out, Bytes("\r"), -1, 30));
  EXPECT_EQ(-1, serial.SerialReadUntil(out, CByteArray(), 0, 30));
}

TEST_F(DevScriptSerialTest, ReadCountTakesWhatCameWithinTheTimeOut) {
  CByteArray out;
  EXPECT_EQ(-1, serial.SerialReadCount(out, 0, 30)) << "count 0, empty queue";
  EXPECT_EQ(-3, serial.SerialReadCount(out, -1, 30));
  Send("\x01\x02");
  // Two of the four bytes came before the time-out. The call gives these two and their count, not
  // an error code.
  EXPECT_EQ(2, serial.SerialReadCount(out, 4, 50));
  EXPECT_EQ(std::string("\x01\x02"), Text(out));
  BYTE b = 0;
  EXPECT_EQ(-1, serial.SerialReadByte(b, 20)) << "nothing queued";
}

TEST_F(DevScriptSerialTest, WriteReadCountRefusesCountsBelowOneWithoutWriting) {
  CByteArray out;
  EXPECT_EQ(-5, serial.SerialWriteReadCount(Bytes("Q"), 1, out, 0, 100));
  EXPECT_EQ(-5, serial.SerialWriteReadCount(Bytes("Q"), 0, out, 3, 100));
  // Both refused calls had a request to send, so a silent master shows that the counts are checked
  // before anything is written.
  EXPECT_FALSE(MasterHasInput(20));
  // A scripted reply: the request goes out whole, the reply comes back.
  std::thread peer([&] {
    Received(2);
    (void)!::write(pty.GetMasterDescriptor(), "OK!", 3);
  });
  EXPECT_EQ(3, serial.SerialWriteReadCount(Bytes("Q?"), 2, out, 3, 2000));
  peer.join();
  EXPECT_EQ("OK!", Text(out));
}

TEST_F(DevScriptSerialTest, WriteReadUntilTextWritesAndReadsToTheTerminator) {
  std::thread peer([&] {
    Received(3);
    (void)!::write(pty.GetMasterDescriptor(), "12.5\rZ", 6);
  });
  CString out;
  EXPECT_EQ(5, serial.SerialWriteReadUntilText(CString("R?\r"), out, CString("\r"), 2000));
  peer.join();
  EXPECT_EQ(CString("12.5\r"), out);
  // An empty terminator: -4 as soon as a byte is queued; 0 after the time-out
  // without one.
  ASSERT_TRUE(WaitUntil([&] { return line.GetQueuedInput() == 1; }));
  // The Z behind the terminator is still queued and would make the next call answer -4, so it is
  // removed first.
  line.Purge(true, true);
  EXPECT_EQ(0, serial.SerialWriteReadUntilText(CString("x"), out, CString(), 30));
  // This shows that the request is sent even with an empty terminator. It also takes the byte off
  // the master end, otherwise the next peer would answer to this old x and not to the new one.
  EXPECT_EQ("x", Received(1));
  std::thread again([&] {
    Received(1);
    (void)!::write(pty.GetMasterDescriptor(), "y", 1);
  });
  EXPECT_EQ(-4, serial.SerialWriteReadUntilText(CString("x"), out, CString(), 2000));
  again.join();
}

TEST_F(DevScriptSerialTest, WritesAndSingleBytesGoOutByteForByte) {
  // The length argument decides, not the size of the array: three of the four bytes go out, and
  // the D never reaches the master.
  EXPECT_EQ(3, serial.SerialWrite(Bytes("ABCD"), 3));
  EXPECT_EQ(-3, serial.SerialWrite(Bytes("AB"), 0));
  // Success is 0 here, while SerialWrite answers the number of bytes written.
  EXPECT_EQ(0, serial.WriteSerialByte(0x7E));
  EXPECT_EQ(std::string("ABC\x7E"), Received(4));
  Send("zz");
  EXPECT_EQ(0, serial.PurgeReceive());
  EXPECT_EQ(0, line.GetQueuedInput());
  EXPECT_EQ(0, serial.PurgeBoth());
  EXPECT_EQ(0, serial.PurgeSend());
}

TEST_F(DevScriptSerialTest, TheGettersReportTheLineSettings) {
  SerialLineSettings s;
  s.baudRate = 19200;
  s.stopBits = 1;  // 1.5 stop bits
  ASSERT_TRUE(line.SetSettings(s));
  EXPECT_EQ(19200, serial.GetSerialBaudRate());
  EXPECT_EQ(8, serial.GetSerialByteSize());
  EXPECT_EQ(0, serial.GetSerialParity());
  EXPECT_EQ(1, serial.GetSerialStopBits());
  // A pseudo-terminal keeps the parity it is given where it can.
  s.parity = 2;
  if (line.SetSettings(s)) {
    EXPECT_EQ(2, serial.GetSerialParity());
  }
  // Parity goes back to 0 so that a refusal below can only come from the rate. The line may accept
  // 76800, but the getter knows only its listed rates and answers -1.
  s.parity = 0;
  s.baudRate = 76800;
  if (!line.SetSettings(s)) GTEST_SKIP() << "this terminal takes no 76800 baud";
  EXPECT_EQ(-1, serial.GetSerialBaudRate()) << "not one of the listed rates";
}

TEST_F(DevScriptSerialTest, TextReadsTakeTheBytesUpToTheFirstZero) {
  // The explicit length keeps the zero byte, at which a plain literal would end.
  Send(std::string("ab\0cd", 5));
  CString out;
  // The result counts the five bytes taken from the line, while the text holds only the two before
  // the zero. The two numbers must not be used for each other.
  EXPECT_EQ(5, serial.ReadSerialText(out, 5, 100));
  EXPECT_EQ(CString("ab"), out);
  EXPECT_EQ(-1, serial.ReadSerialText(out, 0, 100));
  EXPECT_EQ(-1, serial.ReadSerialText(out, 3, 20)) << "nothing queued";
  Send("ok\n");
  EXPECT_EQ(3, serial.SerialReadUntilText(out, CString("\n"), 200));
  EXPECT_EQ(CString("ok\n"), out);
  EXPECT_EQ(-1, serial.SerialReadUntilText(out, CString(), 200));
}

TEST_F(DevScriptSerialTest, AClosedLineGivesTheNotOpenCodesFirst) {
  line.Close();
  CByteArray out;
  CString text;
  BYTE b = 0;
  // SerialWrite reports a closed line as -2, the other calls here as -1. On an open line the bad
  // length below gives -3 and the bad counts give -5, so the order of the checks decides the code.
  EXPECT_EQ(-2, serial.SerialWrite(Bytes("A"), 1));
  EXPECT_EQ(-1, serial.SerialReadByte(b, 10));
  EXPECT_EQ(-1, serial.SerialReadCount(out, 1, 10));
  EXPECT_EQ(-1, serial.SerialReadUntil(out, Bytes("\r"), -1, 10)) << "not open is found before the length";
  EXPECT_EQ(-1, serial.SerialWriteReadCount(Bytes("A"), 0, out, 0, 10)) << "before the count check";
  EXPECT_EQ(-1, serial.SerialWriteReadUntilText(CString("A"), text, CString("\r"), 10));
  EXPECT_EQ(-1, serial.WriteSerialByte(1));
  EXPECT_EQ(-1, serial.PurgeBoth());
  EXPECT_EQ(-1, serial.GetSerialBaudRate());
  EXPECT_EQ(-1, serial.GetSerialParity());
}

TEST(DevScriptSerialNoLineTest, WithoutASerialParentTheCallsFailAsASystemCallWould) {
  CDevScriptSerial serial;
  CByteArray out;
  BYTE b = 0;
  // Having no line differs from a closed one: this call gives -2 where a closed line gives -1, and
  // the baud rate below is 0 instead of -1.
  EXPECT_EQ(-2, serial.SerialReadByte(b, 10)) << "the queue cannot be read";
  EXPECT_EQ(-1, serial.SerialReadCount(out, 1, 10));
  EXPECT_EQ(-3, serial.SerialWrite(CByteArray(1), 1)) << "nothing written";
  EXPECT_EQ(0, serial.GetSerialBaudRate()) << "the state cannot be read";
  EXPECT_EQ(-1, serial.PurgeSend());
  EXPECT_EQ(0, serial.WriteParent(CByteArray(1))) << "no serial parent";
  EXPECT_EQ(0, serial.ReadParent(out));
  EXPECT_EQ(0, serial.SetBaudRateText(CString("9600")));
  EXPECT_EQ(0, serial.SetParityText(CString("5")));
}

TEST(DevScriptSerialNoLineTest, ATcpParentThatIsNotConnectedGivesNothingAndTakesNoSerialCalls) {
  CDevHalTcpip tcp;
  CDevScriptSerial serial;
  serial.BindParents(nullptr, &tcp);
  CByteArray out = Bytes("kept");
  // As with the pattern reads, the answer is the size of the array, so 4 means that "kept" is
  // still there and not that four bytes were received.
  EXPECT_EQ(4, serial.ReadParent(out)) << "the array as it was";
  EXPECT_EQ("kept", Text(out));
  EXPECT_EQ(0, serial.WriteParent(Bytes("x"))) << "only a serial parent sends";
  EXPECT_EQ(0, serial.SetStopBitsText(CString("1")));
  EXPECT_EQ(0, serial.GetSerialParity()) << "no serial line: the state cannot be read";
}

TEST_F(DevScriptSerialTest, ALongWaitEndsWhenTheThreadStops) {
  std::atomic<bool> done{false};
  int result = 1;
  std::thread waiter([&] {
    CByteArray out;
    // The time-out of 60 seconds is far beyond the 5 seconds allowed below, so only the stop flag
    // can end the wait in time. The test also holds if the flag is set before the read begins.
    result = serial.SerialReadUntil(out, Bytes("\r"), 1, 60000);
    done = true;
  });
  stop = true;
  EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 5000)) << "a silent peer does not hold the stop";
  waiter.join();
  // The plain int is read only after the join, so the two threads never use it at the same time.
  // It started as 1, so 0 is the call's own answer, the size of the empty output.
  EXPECT_EQ(0, result);
}

}  // namespace
