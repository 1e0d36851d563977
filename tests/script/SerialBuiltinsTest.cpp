/*
 * Runs the serial built-ins against a pseudo terminal: the scripts use its slave end as COM3, and
 * the tests read and write the master end as the far device. COM7 maps to a path that does not
 * exist and stands for a port that cannot be opened. Data crosses the terminal with a delay, so
 * both directions are polled for a limited time.
 */
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "DataBuiltinsTestSupport.h"
#include "os/SerialPort.h"
#include "script/SerialBuiltins.h"

namespace {

class ChannelSource : public ISerialChannelSource {
public:
  ISerialChannels* GetChannels() override { return channels; }
  ISerialChannels* channels = nullptr;
};

class SerialBuiltinsTest : public BuiltinCallTest {
public:
  // The source still has no channels here; SetUp sets them later, so the built-ins must ask the
  // source when they are called.
  SerialBuiltinsTest() { RegisterSerialBuiltins(table, source); }
  void SetUp() override {
    ASSERT_TRUE(pty.Open());
    SetSerialPortMap({{"COM3", pty.GetSlavePath()}, {"COM7", "/nonexistent/vexo-tty"}});
    source.channels = &channels;
  }
  // The port map is not part of the fixture, so it is emptied to keep it from reaching later
  // tests.
  void TearDown() override { SetSerialPortMap({}); }

  std::string ReadFar(size_t want) {
    std::string got;
    // Gives up after 200 reads, about a second of waiting, and returns what has come; the caller's
    // comparison then fails.
    for (int i = 0; i < 200 && got.size() < want; ++i) {
      char buf[64];
      const ssize_t n = ::read(pty.GetMasterDescriptor(), buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
  }
  void WriteFar(const std::string& s) { ASSERT_EQ(static_cast<ssize_t>(s.size()), ::write(pty.GetMasterDescriptor(), s.data(), s.size())); }
  void WaitInput(int count) {
    for (int i = 0; i < 200; ++i) {
      // Polls built-in 209, the count of waiting bytes, which takes nothing from the input. A
      // timeout is not reported here.
      frame.stack.PushInt(3);
      if (CallInt(209) >= count) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  CPseudoTerminal pty;
  // Declared after pty, so the channels are destroyed before the terminal they use.
  CSerialPortChannels channels;
  ChannelSource source;
};

TEST_F(SerialBuiltinsTest, PortOpensWithDefaultsAndTakesSettings) {
  EXPECT_EQ(57600, Int(3).CallInt(201));
  EXPECT_EQ(8, Int(3).CallInt(202));
  EXPECT_EQ(0, Int(3).CallInt(203));
  EXPECT_EQ(0, Int(3).CallInt(204));
  // Built-ins 197 to 200 set what 201 to 204 read, in the same order. Only 9600 and 2 differ from
  // the defaults.
  EXPECT_EQ(0, Int(3).Int(9600).CallInt(197));
  EXPECT_EQ(0, Int(3).Int(8).CallInt(198));
  EXPECT_EQ(0, Int(3).Int(2).CallInt(199));
  EXPECT_EQ(0, Int(3).Int(0).CallInt(200));
  EXPECT_EQ(9600, Int(3).CallInt(201));
  EXPECT_EQ(8, Int(3).CallInt(202));
  EXPECT_EQ(2, Int(3).CallInt(203));
  EXPECT_EQ(0, Int(3).CallInt(204));
  EXPECT_EQ(-1, Int(3).Int(9).CallInt(198));
  EXPECT_EQ(-1, Int(3).Int(5).CallInt(200));
}

TEST_F(SerialBuiltinsTest, BytesAndTextsTravelOverThePseudoTerminal) {
  // Only the low byte is sent: 0x141 goes out as 0x41, the letter A.
  EXPECT_EQ(0, Int(3).Int(0x141).CallInt(205));
  EXPECT_EQ(5, Int(3).Text("hello").CallInt(207));
  EXPECT_EQ("Ahello", ReadFar(6));
  EXPECT_EQ(0, Int(3).CallInt(206)) << "no input reads as 0";
  EXPECT_EQ(0, Int(3).CallInt(209));
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end.
  WriteFar(std::string("\x00Zrest", 6));
  WaitInput(6);
  EXPECT_EQ(6, Int(3).CallInt(209));
  // 206 answers 0 both for a zero byte and for no input; only the count from 209 tells them apart.
  EXPECT_EQ(0, Int(3).CallInt(206)) << "a received zero byte";
  EXPECT_EQ('Z', Int(3).CallInt(206));
  EXPECT_EQ("rest", Int(3).CallText(208));
  EXPECT_EQ("", Int(3).CallText(208));
}

TEST_F(SerialBuiltinsTest, MissingPortsAndMissingManagerFail) {
  EXPECT_EQ(-1, Int(7).Int(9600).CallInt(197));
  EXPECT_EQ(-1, Int(7).CallInt(201));
  EXPECT_EQ(-1, Int(7).Int(1).CallInt(205));
  // Reading a byte has no error value: a port that cannot be opened looks like one without input.
  EXPECT_EQ(0, Int(7).CallInt(206));
  EXPECT_EQ(-1, Int(7).Text("x").CallInt(207));
  EXPECT_EQ(-1, Int(7).CallInt(209));
  source.channels = nullptr;
  EXPECT_EQ(-1, Int(3).CallInt(201));
  EXPECT_EQ(-1, Int(3).Text("x").CallInt(207));
  EXPECT_EQ("", Int(3).CallText(208));
  EXPECT_EQ(0, Int(3).CallInt(206));
}

}  // namespace
