// The serial transport against a scripted peer on the master end of a
// pseudo-terminal pair: sharing by port number, every transaction mode with
// its codes, the stop, the write step and the line setters.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <future>
#include <string>
#include <vector>

#include "os/Archive.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "ports/HalComm.h"
#include "ports/PtyPeer.h"
#include "support/ThreadSignalHost.h"

using porttest::PeerStep;
using porttest::PtyPeer;

namespace {

// Exercises CHalComm over a pseudo-terminal whose far end a PtyPeer plays, checking return codes,
// the data left in the buffer and the bytes on the wire. The fixture registers settings for one
// port, takes the transport from the registration and configures it, so a fixture test starts on
// an open line. Exchanges mostly go through Transact, which takes the request in a byte array and
// leaves the reply in the same array. Tests that need a blocked call run it with std::async and
// release it with StopAll. Teardown stops the peer before it unregisters the settings.
constexpr int kPort = 5;

std::string Text(const CByteArray& a) { return std::string(a.vec().begin(), a.vec().end()); }

CByteArray Bytes(const std::string& s) {
  CByteArray a;
  a.Append(reinterpret_cast<const BYTE*>(s.data()), static_cast<int>(s.size()));
  return a;
}

struct RecordingSink final : IPortStatusSink {
  void ShowStatus(const CString& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    texts.push_back(text);
  }
  // Returns a copy made under the lock, so a test can walk through it even if another thread is
  // still adding texts.
  std::vector<CString> Texts() {
    std::lock_guard<std::mutex> lock(mutex);
    return texts;
  }
  std::mutex mutex;
  std::vector<CString> texts;
};

CHalCfgComm SettingsOn(int port, int baudIndex = 6) {
  CHalCfgComm s;
  s.m_nPort = port;
  s.m_nBaudIndex = baudIndex;
  return s;
}

class HalCommTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(peer.IsOk());
    settings = SettingsOn(kPort);
    registration = static_cast<CHalCfgComm*>(registry.Register(settings));
    ASSERT_NE(registration, nullptr);
    hal = dynamic_cast<CHalComm*>(registration->GetTransport());
    ASSERT_NE(hal, nullptr);
    ASSERT_EQ(hal->Configure(*registration), 0);
    ASSERT_TRUE(hal->IsOpen());
  }
  void TearDown() override {
    peer.Stop();
    FakeClock clock;  // the settle after the close passes at once
    ScopedClockForTests useClock(clock);
    // GoogleTest runs TearDown even after an ASSERT in SetUp has failed, so the registration may
    // still be null. Once this call returns, hal must not be used: the transport goes with its
    // last client.
    if (registration != nullptr) registry.Unregister(registration);
  }

  // The number in the name must agree with kPort. Declared first, the peer is destroyed last,
  // after the registry and whatever transport it still holds.
  PtyPeer peer{"COM5"};
  CComPortRegistry registry;
  CHalCfgComm settings;
  CHalCfgComm* registration = nullptr;
  CHalComm* hal = nullptr;
};

}  // namespace

TEST(HalCfgCommTest, DefaultsBaudTableAndEquality) {
  CHalCfgComm a;
  EXPECT_EQ(a.m_nReservedSize, 512);
  EXPECT_EQ(a.m_nPort, 2);
  EXPECT_EQ(a.m_nBaudIndex, 6);
  EXPECT_EQ(a.m_nRedialWait, 60);
  // Pairs of index and expected rate. 15 and -1 lie outside the table and fall back to 9600, the
  // rate of the default index 6.
  const std::pair<int, unsigned> table[] = {{0, 110},     {3, 1200},     {6, 9600},  {7, 14400}, {10, 56000},
                                            {11, 57600},  {14, 256000},  {15, 9600}, {-1, 9600}};
  for (const auto& row : table) EXPECT_EQ(CHalCfgComm::BaudRateOfIndex(row.first), row.second) << row.first;
  CHalCfgComm b;
  // The two numbers differ in letter case alone, and the settings must still compare equal.
  a.m_strPhone = "12ab";
  b.m_strPhone = "12AB";
  RecordingSink sink;
  b.m_pStatusSink = &sink;  // the sink is not compared
  EXPECT_TRUE(a.IsEqual(b));
  b.m_nRedialWait = 61;
  EXPECT_FALSE(a.IsEqual(b));
  // Copying a back removes the redial difference, so the next comparison fails on the RTS tail
  // alone.
  b = a;
  b.m_nRtsTail = 1;
  EXPECT_FALSE(a.IsEqual(b));
}

TEST(HalCommSharing, EqualPortNumbersShareOneTransportOthersGetTheirOwn) {
  CComPortRegistry registry;
  IPortSettings* a = registry.Register(SettingsOn(1, 6));
  IPortSettings* b = registry.Register(SettingsOn(1, 8));
  IPortSettings* c = registry.Register(SettingsOn(3, 6));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->GetTransport(), b->GetTransport());
  EXPECT_NE(a->GetTransport(), c->GetTransport());
  // Three registrations give two transports: both clients of port 1 share one although their baud
  // indexes differ (6 and 8), and port 3 has its own.
  EXPECT_EQ(registry.GetTransportCount(), 2);
  registry.Unregister(a);
  EXPECT_EQ(registry.GetTransportCount(), 2);
  registry.Unregister(b);  // the last client: the transport deletes itself
  EXPECT_EQ(registry.GetTransportCount(), 1);
  registry.Unregister(c);
  EXPECT_EQ(registry.GetTransportCount(), 0);
}

TEST(HalCommSharing, TwoRatesOnOnePortEachExchangeRunsAtItsOwnRate) {
  PtyPeer peer("COM5");
  ASSERT_TRUE(peer.IsOk());
  FakeClock clock;  // the one-second settle after each close passes at once
  ScopedClockForTests useClock(clock);
  CComPortRegistry registry;
  auto* slow = static_cast<CHalCfgComm*>(registry.Register(SettingsOn(kPort, 6)));
  auto* fast = static_cast<CHalCfgComm*>(registry.Register(SettingsOn(kPort, 8)));
  ASSERT_EQ(slow->GetTransport(), fast->GetTransport());
  auto* hal = dynamic_cast<CHalComm*>(slow->GetTransport());
  ASSERT_NE(hal, nullptr);
  // The peer answers each "?" with the rate the line runs at.
  auto rate = [&peer](const std::string&) { return std::to_string(peer.LineBaud()) + "\r"; };
  std::vector<PeerStep> steps;
  // One step for each of the four exchanges below. The reply is computed when the question
  // arrives, so it shows the rate in force during that exchange and not the one at scripting time.
  for (int i = 0; i < 4; ++i) steps.push_back({"?", "", 0, rate});
  peer.Script(steps);
  peer.Start();
  // The order covers a first use, a change up, a repeat at the same rate and a change back down,
  // all on the one shared transport.
  const std::pair<CHalCfgComm*, const char*> order[] = {{slow, "9600\r"}, {fast, "19200\r"}, {fast, "19200\r"},
                                                        {slow, "9600\r"}};
  for (const auto& step : order) {
    CByteArray data = Bytes("?");
    // Mode 0 counts the end character as part of the reply: "9600\r" gives 5 and "19200\r" gives
    // 6.
    EXPECT_EQ(hal->Transact(*step.first, data, 0, 0, '\r', 2000), static_cast<int>(strlen(step.second)));
    EXPECT_EQ(Text(data), step.second);
  }
  peer.Stop();
  registry.Unregister(slow);
  registry.Unregister(fast);
}

// One row of the mode table. The fields count, character and ms go to Transact unchanged, and
// their use depends on the mode: in the mode 6 rows ms is 0, count bounds the wait for the first
// byte and character is the gap, both in milliseconds. For a negative wantResult the data is not
// compared, so wantData has no effect there.
struct ModeCase {
  const char* name;
  std::string preload;   // sent by the peer before the exchange
  std::string request;
  std::string reply;     // the peer's answer to the request ("" none)
  int delayMs;
  int mode, count, character, ms;
  std::string wantData;
  int wantResult;
  std::string wantWire;  // what the peer received
};

TEST_F(HalCommTest, EveryModeAgainstAScriptedPeer) {
  // Modes 0 and 3 report a time-out as -11 and mode 1 as -20, while mode 2 merely pauses for ms
  // and returns 0 if nothing came. Mode 3 ends at whichever limit is met first: with a length of
  // 4, "AB\rCD" stops at the character and gives 3, "ABCDEF" stops at the length and gives 4.
  const ModeCase cases[] = {
      {"read to character cuts after it", "", "Q", "OK\r\nXY", 0, 0, 0, '\r', 1000, "OK\r", 3, "Q"},
      {"read to character, late reply", "", "Q", "AB\r", 40, 0, 0, '\r', 1000, "AB\r", 3, "Q"},
      {"read to character times out", "", "Q", "ABC", 0, 0, 0, '\r', 60, "", -11, "Q"},
      {"fixed length", "", "Q", "ABCDEF", 0, 1, 4, 0, 1000, "ABCD", 4, "Q"},
      {"fixed length times out", "", "Q", "AB", 0, 1, 4, 0, 60, "", -20, "Q"},
      {"fixed length 0 writes nothing", "", "Q", "", 0, 1, 0, 0, 100, "Q", 0, ""},
      {"fixed length above the limit", "", "Q", "", 0, 1, CHalComm::kMaxTransfer + 1, 0, 100, "Q", -1006, ""},
      {"write, pause, read all", "", "Q", "HELLO", 0, 2, 0, 0, 150, "HELLO", 5, "Q"},
      {"write, pause, nothing came", "", "Q", "", 0, 2, 0, 0, 30, "", 0, "Q"},
      {"character within the length", "", "Q", "AB\rCD", 0, 3, 4, '\r', 1000, "AB\r", 3, "Q"},
      {"length without the character", "", "Q", "ABCDEF", 0, 3, 4, '\r', 1000, "ABCD", 4, "Q"},
      {"character or length times out", "", "Q", "", 0, 3, 4, '\r', 60, "", -11, "Q"},
      {"character or length 0", "", "Q", "", 0, 3, 0, '\r', 60, "Q", 0, ""},
      {"write only", "", "PING", "", 0, 4, 0, 0, 0, "", 0, "PING"},
      {"write only, empty request", "", "", "", 0, 4, 0, 0, 0, "", 0, ""},
      {"read what is queued", "XYZ", "", "", 0, 5, 0, 0, 0, "XYZ", 3, ""},
      {"read what is queued, nothing", "", "", "", 0, 5, 0, 0, 0, "", 0, ""},
      {"character gap", "", "Q", "ABCDEFG", 0, 6, 500, 10, 0, "ABCDEFG", 7, "Q"},
      {"character gap, no first byte", "", "Q", "", 0, 6, 60, 10, 0, "", -11, "Q"},
      {"mode 7 does nothing", "", "Q", "", 0, 7, 0, 0, 0, "Q", 0, ""},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPeer& p = peer;
    p.Stop();
    (void)p.Drain();
    if (!c.preload.empty()) {
      p.Send(c.preload);
      // Bytes sent by the peer take a moment to reach the port. Mode 5 reads just what is queued,
      // so without this wait it could return fewer than the preloaded bytes.
      WaitUntil([&] { return hal->GetPort().GetQueuedInput() >= static_cast<int>(c.preload.size()); });
    }
    // The peer's record grows from case to case; remembering its length lets the check below look
    // at this case's bytes alone.
    const size_t before = p.Received().size();
    if (!c.reply.empty()) p.Script({{c.request, c.reply, c.delayMs, nullptr}});
    p.Start();
    CByteArray data = Bytes(c.request);
    EXPECT_EQ(hal->Transact(*registration, data, c.mode, c.count, c.character, c.ms), c.wantResult);
    if (c.wantResult >= 0) {
      EXPECT_EQ(Text(data), c.wantData);
    }
    if (!c.wantWire.empty()) {
      // Transact can return before the peer's thread has read the request, most easily in mode 4,
      // which awaits no reply. The wait comes before Stop so that the last bytes are still
      // recorded.
      EXPECT_TRUE(p.WaitReceived(before + c.wantWire.size()));
    }
    p.Stop();
    EXPECT_EQ(p.Received().substr(before), c.wantWire);
    // Whatever the peer still sends is not for the next case.
    CByteArray rest;
    hal->Transact(*registration, rest, 5, 0, 0, 0);
  }
}

TEST_F(HalCommTest, StopAllEndsABlockedWaitAndLaterCallsReturnZero) {
  peer.Start();
  auto blocked = std::async(std::launch::async, [this] {
    CByteArray data = Bytes("WAIT");
    // The peer has no script and sends nothing back, so the four bytes cannot arrive. With a
    // time-out of 30 s, finishing within the 10 s allowed below must be the work of the stop.
    return hal->Transact(*registration, data, 1, 4, 0, 30000);
  });
  ASSERT_TRUE(peer.WaitReceived(4));  // the request is out: the wait runs
  registry.StopAll();
  ASSERT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(blocked.get(), -1005);
  CByteArray data = Bytes("AGAIN");
  // The stop stays in force: a write that would otherwise send five bytes returns 0 without
  // sending, and so does a new Configure. Neither repeats the -1005 of the interrupted wait.
  EXPECT_EQ(hal->Transact(*registration, data, 4, 0, 0, 0), 0);
  EXPECT_EQ(hal->Configure(*registration), 0);
  // Gives a stray byte time to reach the peer, since the next check is for something that must not
  // happen.
  Sleep(20);
  EXPECT_EQ(peer.Received(), "WAIT");  // nothing more went out
}

TEST_F(HalCommTest, ClosedPortAndPortNumberOutsideTheRange) {
  RecordingSink sink;
  for (int port : {255, -1}) {
    SCOPED_TRACE(port);
    CHalCfgComm bad = *registration;
    bad.m_nPort = port;
    bad.m_pStatusSink = &sink;
    // A new transport for each port number, built without the registry, so the refusal of one
    // cannot affect the other.
    CHalComm own;
    CByteArray data = Bytes("Q");
    EXPECT_EQ(own.Transact(bad, data, 1, 1, 0, 10), -1002);
    EXPECT_FALSE(own.IsOpen());
  }
  const std::vector<CString> texts = sink.Texts();
  ASSERT_FALSE(texts.empty());
  // Status texts are held in GBK, while the literal here is UTF-8, hence the conversion before
  // comparing.
  EXPECT_EQ(texts.front(), GbkFromUtf8("指定打开的端口不在1~255的范围内"));
  // This transport has not been configured and has no open port, which WriteRequest reports as
  // -1004.
  CHalComm closed;
  CByteArray request = Bytes("Q");
  EXPECT_EQ(closed.WriteRequest(request), -1004);
}

namespace {

// Modem lines that record RTS changes with the bytes the far side holds then.
struct RtsRecorder final : IModemLines {
  explicit RtsRecorder(int master) : master(master) {}
  bool GetModemStatus(CSerialPort&, std::uint32_t& bits) override {
    bits = 0;
    return true;
  }
  bool SetRts(CSerialPort&, bool on) override {
    // Bytes written before the drop are already in the terminal; a kernel
    // worker hands them to the master side, which a busy machine delays.
    if (!on) {
      // The poll returns as soon as a byte is readable, so 250 ms is the upper bound, reached when
      // nothing was written before the drop.
      pollfd p{master, POLLIN, 0};
      (void)::poll(&p, 1, 250);
    }
    int queued = 0;
    ::ioctl(master, FIONREAD, &queued);
    events.push_back(std::string(on ? "up@" : "down@") + std::to_string(queued));
    return true;
  }
  bool SetDtr(CSerialPort&, bool) override { return true; }
  int master;
  std::vector<std::string> events;
};

}  // namespace

TEST_F(HalCommTest, RtsIsRaisedBeforeAndDroppedAfterTheWrite) {
  auto recorder = std::make_shared<RtsRecorder>(peer.Master());
  hal->SetModemLines(recorder);
  registration->m_nRtsAroundWrites = 1;
  registration->m_nRtsLead = 0;  // raised to 1 ms when used
  registration->m_nRtsTail = 0;
  CByteArray data = Bytes("ABCDE");
  EXPECT_EQ(hal->Transact(*registration, data, 4, 0, 0, 0), 0);
  EXPECT_TRUE(data.IsEmpty());
  // Guards the iterator arithmetic below. Just the last two events are compared, because setting
  // up the line may change RTS as well.
  ASSERT_GE(recorder->events.size(), 2u);
  const std::vector<std::string> tail(recorder->events.end() - 2, recorder->events.end());
  // RTS rose with no byte at the far side and fell once all five of "ABCDE" were there.
  EXPECT_EQ(tail, (std::vector<std::string>{"up@0", "down@5"}));
  EXPECT_EQ(peer.Drain(), "ABCDE");
  EXPECT_EQ(hal->GetOwnSettings().m_nRtsLead, 1);
  EXPECT_EQ(hal->GetOwnSettings().m_nRtsTail, 1);
}

TEST_F(HalCommTest, LineSettersChangeTheOpenPortOnly) {
  EXPECT_EQ(peer.LineBaud(), 9600u);
  // Nine bit times at 9600 baud, about 0.94 ms. With two stop bits at 57600 the check below
  // expects eleven, about 0.19 ms.
  EXPECT_FLOAT_EQ(hal->GetCharTime(), 9.0f * 1000.0f / 9600.0f);
  EXPECT_EQ(hal->SetBaudRateText("57600"), 1);
  EXPECT_EQ(peer.LineBaud(), 57600u);
  EXPECT_EQ(hal->SetBaudRateText("12345"), 0);
  // The text must match a rate exactly: a trailing blank is enough for a refusal, and the line
  // stays at 57600.
  EXPECT_EQ(hal->SetBaudRateText("9600 "), 0);
  EXPECT_EQ(peer.LineBaud(), 57600u);
  EXPECT_EQ(hal->SetStopBitsText("2"), 1);
  EXPECT_FLOAT_EQ(hal->GetCharTime(), 11.0f * 1000.0f / 57600.0f);
  EXPECT_EQ(hal->SetStopBitsText("3"), 0);
  // SetParity reports success as 0 and failure as -1, unlike the text setters, which return 1 and
  // 0.
  EXPECT_EQ(hal->SetParity(0), 0);
  EXPECT_EQ(hal->SetParity(2), -1);  // a pseudo-terminal carries no parity
  // The own settings keep their values: the next configure with other
  // settings re-opens at the settings' rate.
  EXPECT_EQ(hal->GetOwnSettings().m_nBaudIndex, 6);
  CHalCfgComm other = *registration;
  other.m_nBaudIndex = 3;
  EXPECT_EQ(hal->Configure(other), 0);
  EXPECT_EQ(peer.LineBaud(), 1200u);
}

TEST_F(HalCommTest, AStalledWriteEndsAtTheStop) {
  // Nobody reads the far end: the line stops taking bytes once its buffers
  // are full, and the write step waits until the stop.
  CByteArray request;
  request.SetSize(CHalComm::kMaxTransfer);
  // The task works on request by reference. The future is declared after it and so destroyed
  // first, and its destructor waits for the task, so request stays alive even if an ASSERT leaves
  // the test early.
  auto writing = std::async(std::launch::async, [this, &request] {
    // WriteRequest is called directly here and not through Transact, so the task holds the port
    // lock itself for the whole write.
    CPortLock lock(*hal);
    return hal->WriteRequest(request);
  });
  // The outcome is stored and checked after StopAll, so the writer is released whether or not it
  // had stalled.
  const bool stalled = writing.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
  registry.StopAll();
  ASSERT_EQ(writing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(stalled);  // a pseudo-terminal holds far less than the limit
  EXPECT_EQ(writing.get(), -1005);
  EXPECT_TRUE(request.IsEmpty());
}

TEST(HalCfgCommTest, ArchiveFormAgainstHandWrittenBytes) {
  CHalCfgComm s;
  s.m_nPort = 3;
  s.m_nBaudIndex = 11;
  s.m_strPhone = "5551";
  s.m_nRedialWait = 7;
  CArchive out;
  s.Serialize(out);
  // Numbers are stored low byte first: 00 02 at the start is the reserved size 512, the port 3
  // stands at offset 8 and the baud index 11 at offset 16. The phone number follows at offset 32
  // as a length byte and its characters.
  std::vector<BYTE> expected = {0x00, 0x02, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                                11,   0,    0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                4,    '5',  '5', '5', '1'};
  // The seven remaining values take four bytes each, ending with the redial wait: 7 becomes 07 00
  // 00 00. That makes 37 + 28 = 65 bytes.
  for (std::int32_t v : {1, 0, 10, 10, 0, 3, 7}) {
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<BYTE>((v >> (8 * i)) & 0xFF));
  }
  EXPECT_EQ(out.GetBytes(), expected);
  CHalCfgComm back;
  CArchive in(expected.data(), expected.size());
  back.Serialize(in);
  EXPECT_TRUE(back.IsEqual(s));
  // A cut record leaves the settings as they were.
  CHalCfgComm kept;
  // One byte short, the record breaks off inside its last value, after all the others could be
  // read. The settings must still equal the defaults, so Serialize may not store fields as it
  // goes.
  CArchive cut(expected.data(), expected.size() - 1);
  EXPECT_THROW(kept.Serialize(cut), CArchiveException);
  EXPECT_TRUE(kept.IsEqual(CHalCfgComm()));
}
