/*
 * Runs the modem link against an emulated modem and telephone network on a fake clock. A link with
 * a blank number arms its modem to answer, and one with a number dials; both happen through passes
 * or direct calls to Dial. The cases cover the property table and port settings, the results of
 * dialling, the escape coding that keeps "+++" off the line, and a full exchange between two links
 * with a dropped carrier. Others cover the limits on writing, stop requests and the DIAL and
 * HANGUP commands. In a call between two links the answering one must be armed before the other
 * dials.
 */
#include "ports/DevCommModem.h"

#include <gtest/gtest.h>

#include "os/Clock.h"
#include "os/Encoding.h"
#include "ports/FakeModemLine.h"
#include "ports/LinkDeviceTestKit.h"
#include "script/ThreadCollect.h"

namespace {

// A modem link on a modem emulation, whose waits pump the other links.
class CTestModemLink : public CPumpingLink<CDevCommModem> {
public:
  // Borrowed from the line that the link owns, so it is valid only while the link keeps that line.
  CFakeModemLine* modem = nullptr;
};

// Loads a link with its six properties in table order: port, baud rate, data bits, parity, stop
// bits and the number to dial. ownNumber is where the telephone network finds this modem, and an
// empty dialNumber makes an answering link. Returns null when the load fails.
std::unique_ptr<CTestModemLink> LoadModemLink(CFakeTelephone& telephone, const std::string& ownNumber,
                                              const std::string& name, const std::vector<std::string>& children,
                                              const std::string& dialNumber) {
  auto link = LoadLinkDevice<CTestModemLink>(name, children,
                                             {"0 - COM1", "8 - 38400", "3 - 8", "0 - ", "0 - 1", dialNumber});
  if (!link) return nullptr;
  auto modem = std::make_unique<CFakeModemLine>(telephone, ownNumber);
  // The pointer is taken before the move, which leaves the unique_ptr empty.
  link->modem = modem.get();
  link->SetLine(std::move(modem));
  return link;
}

std::unique_ptr<CString> Command(const char* text) { return std::make_unique<CString>(text); }

// The telephone belongs to the fixture and so outlives the links, which are locals of the cases
// and whose modems refer to it. The clock stands before its scope, so that the scope ends first.
class DevCommModemTest : public ::testing::Test {
protected:
  FakeClock clock{4000000, 0, 1000};
  ScopedClockForTests scoped{clock};
  CFakeTelephone telephone;
};

TEST_F(DevCommModemTest, DefaultTable) {
  CDevCommModem link;
  ASSERT_EQ(6, link.GetPropertyNames().GetSize());
  EXPECT_EQ(CString("2 - COM3"), link.GetPropertyValue(0));
  EXPECT_EQ(CString("8 - 38400"), link.GetPropertyValue(1));
  // The labels are held in GBK while the source text is UTF-8, so they are converted before the
  // comparison.
  EXPECT_EQ(CString("3 - 8") + GbkFromUtf8("位"), link.GetPropertyValue(2));
  EXPECT_EQ(CString("0 - ") + GbkFromUtf8("无校验"), link.GetPropertyValue(3));
  EXPECT_EQ(CString("0"), link.GetPropertyValue(5));
  EXPECT_EQ(GbkFromUtf8("电话号码(留空为拨入方)"), link.GetPropertyNames()[5]);
  EXPECT_EQ(37, link.GetDevType());
  EXPECT_EQ(1, link.GetMaxWindow());
  std::int32_t budget = 10;
  // The modem link stretches a time budget tenfold, from 10 to 100.
  link.ScaleBudget(budget);
  EXPECT_EQ(100, budget);
}

TEST_F(DevCommModemTest, PortAndLineSettingsFollowTheTableIndex) {
  struct Case {
    const char* port;
    const char* baud;
    const char* size;
    const char* parity;
    const char* stop;
    const char* name;
    std::uint32_t rate;
    int bits;
    int parityCode;
    int stopCode;
  };
  // The number in front picks the setting and the label does not decide: "8 - 38400" gives 19200,
  // and "12" works without a label. Port index 7 is COM8, as ports count from 1. Baud index 20
  // gives 9600.
  const Case cases[] = {
      {"0 - COM1", "8 - 38400", "3 - 8", "0 - ", "0 - 1", "COM1", 19200, 8, 0, 0},
      {"7 - COM8", "12", "2 - 7", "1 - ", "1 - 2", "COM8", 115200, 7, 1, 2},
      {"1", "20", "0 - 5", "2 - ", "5", "COM2", 9600, 8, 2, 1},
  };
  for (const Case& c : cases) {
    auto link = LoadModemLink(telephone, "9", "M", {}, "");
    link->SetPropertyValue(0, c.port);
    link->SetPropertyValue(1, c.baud);
    link->SetPropertyValue(2, c.size);
    link->SetPropertyValue(3, c.parity);
    link->SetPropertyValue(4, c.stop);
    link->modem->settings.stopBits = 1;  // kept when property 5 names no code
    ASSERT_EQ(0, link->OpenPort()) << c.name;
    // A second open of an open port is refused.
    EXPECT_EQ(-1, link->OpenPort());
    EXPECT_EQ(CString(c.name), link->modem->openedNames.back());
    EXPECT_EQ(c.rate, link->modem->settings.baudRate) << c.name;
    EXPECT_EQ(c.bits, link->modem->settings.byteSize) << c.name;
    EXPECT_EQ(c.parityCode, link->modem->settings.parity) << c.name;
    EXPECT_EQ(c.stopCode, link->modem->settings.stopBits) << c.name;
  }
}

TEST_F(DevCommModemTest, AnsweringLinkArmsTheModemAndWaitsForCarrier) {
  // A number of one space counts as blank, so the link answers instead of dialling.
  auto link = LoadModemLink(telephone, "200", "M", {}, " ");
  ASSERT_EQ(0, link->AttachThread(nullptr));
  link->Collect(0);
  EXPECT_EQ((std::vector<std::string>{"AT", "ATM1", "ATS0=1"}), link->modem->commands);
  // Armed is not connected: the line is up only once a call brings a carrier.
  EXPECT_FALSE(link->IsLineUp());
  EXPECT_EQ(1, link->modem->autoAnswer);
  link->StopRun();
}

TEST_F(DevCommModemTest, DialResults) {
  auto answerer = LoadModemLink(telephone, "555", "B", {}, "");
  answerer->AttachThread(nullptr);
  // With no number to call, Dial arms the modem, so that 555 answers below.
  answerer->Dial();
  auto caller = LoadModemLink(telephone, "100", "A", {}, "555");
  ASSERT_EQ(0, caller->OpenPort());
  EXPECT_EQ(0, caller->Dial());
  EXPECT_TRUE(caller->modem->carrier);
  // Ends the first call, so that the busy case starts without a carrier.
  caller->modem->DropCarrier();
  caller->modem->busyNumber = "555";
  EXPECT_EQ(-1, caller->Dial());
  caller->modem->busyNumber.clear();
  // The modem gives no reply at all, so Dial must give up after the first "AT" and not go on to
  // the long wait for a connection.
  caller->modem->dead = true;
  const std::uint32_t before = ::GetTickCount();
  EXPECT_EQ(-1, caller->Dial());
  EXPECT_LT(::GetTickCount() - before, 1000u);  // "AT" is given 200 ms
  // A dial that gets no final word waits its 60 s and fails.
  caller->modem->dead = false;
  caller->SetPropertyValue(5, "777");
  telephone.numbers.erase("777");
  EXPECT_EQ(-1, caller->Dial());
}

TEST_F(DevCommModemTest, EscapesRoundTripAndSplitReads) {
  // The escape marks themselves are the hard input: the text "{}0" has to travel as "{}00", or the
  // decoder would turn it into "{}".
  const std::string samples[] = {"{}0", "{}1", "+++", "{}", "{", "}", "++++", "{+++}", "a{}b+++c{}1{}0", "+{}+"};
  for (const std::string& bare : samples) {
    // A stream on the line ends with a frame's end marker, never inside an
    // escape.
    const std::string sample = bare + "000002";
    CByteArray bytes;
    bytes.vec().assign(sample.begin(), sample.end());
    CDevCommModem::EncodeEscapes(bytes);
    const std::string encoded(bytes.vec().begin(), bytes.vec().end());
    // A raw "+++" could make the modem leave data mode, so it may not appear in encoded bytes.
    EXPECT_EQ(std::string::npos, encoded.find("+++")) << sample;
    // Every split into two reads decodes to the same bytes.
    for (size_t cut = 0; cut <= encoded.size(); ++cut) {
      CByteArray first, second, carry;
      first.vec().assign(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(cut));
      // An escape cut by the end of the read goes into carry instead of the output: "{}1" cut
      // before the 1 leaves "{}" there. The caller must put carry in front of the next bytes, as
      // the lines below do.
      CDevCommModem::DecodeEscapes(first, carry);
      second.vec() = carry.vec();
      second.vec().insert(second.vec().end(), encoded.begin() + static_cast<std::ptrdiff_t>(cut), encoded.end());
      CDevCommModem::DecodeEscapes(second, carry);
      EXPECT_TRUE(carry.IsEmpty()) << sample << " " << cut;
      std::string joined(first.vec().begin(), first.vec().end());
      joined.append(second.vec().begin(), second.vec().end());
      EXPECT_EQ(sample, joined) << sample << " " << cut;
    }
  }
  // The decoder by hand: "{}0" -> "{}", "{}1" -> "+++", a raw "+++" stays.
  CByteArray bytes = CTestBytes().Raw("x{}0y{}1z+++{}").Array();
  CByteArray carry;
  CDevCommModem::DecodeEscapes(bytes, carry);
  EXPECT_EQ(std::string("x{}y+++z+++"), std::string(bytes.vec().begin(), bytes.vec().end()));
  // The last two characters may be the start of an escape, so they wait in carry for the next
  // read.
  EXPECT_EQ(std::string("{}"), std::string(carry.vec().begin(), carry.vec().end()));
}

TEST_F(DevCommModemTest, TwoModemLinksExchangeAndSurviveACarrierDrop) {
  CLinkPeers peers;
  auto b = LoadModemLink(telephone, "555", "B", {"p2"}, "");
  auto a = LoadModemLink(telephone, "100", "A", {"p1"}, "555");
  // Lets each link run the other one while it waits, which a single thread needs for a dialogue
  // between them.
  peers.links = {a.get(), b.get()};
  a->peers = b->peers = &peers;
  auto* p1 = dynamic_cast<CTestProtocolChild*>(a->GetChild(0));
  auto* p2 = dynamic_cast<CTestProtocolChild*>(b->GetChild(0));
  p1->peer = "p2";
  p2->peer = "p1";
  p2->answer = true;
  ASSERT_EQ(0, b->AttachThread(nullptr));
  ASSERT_EQ(0, a->AttachThread(nullptr));
  // Must come before the pass of a: a modem that is not armed would not answer the call.
  b->Collect(0);  // arms
  a->Collect(0);  // dials
  ASSERT_TRUE(a->modem->carrier);
  ASSERT_TRUE(b->modem->carrier);
  // Payloads holding the escapes and the modem's escape sequence.
  const std::string payload = "start{}0 {}1 +++ {} {+++} ++++ end" + std::string(1500, '+');
  ASSERT_EQ(0, p1->Say(payload));
  b->Collect(0);
  ASSERT_EQ(1u, p2->received.size());
  EXPECT_EQ(payload, p2->received[0]);
  a->Collect(0);
  ASSERT_EQ(1u, p1->received.size());
  EXPECT_EQ("re:" + payload, p1->received[0]);
  // The emulation counts "+++" that reach it unescaped; neither side may send one, in message or
  // answer.
  EXPECT_EQ(0, a->modem->rawEscapes);
  EXPECT_EQ(0, b->modem->rawEscapes);
  EXPECT_GT(a->GetBytesSent(), 1500);
  EXPECT_GT(b->GetBytesReceived(), 1500);

  // The far end hangs up: the caller redials at its next check, the
  // answering side re-arms.
  b->modem->DropCarrier();
  // The far end is checked first, so that it is armed again when the caller redials. Its check
  // returns true although its line is not up: waiting for a call is no failure.
  EXPECT_TRUE(b->CheckLine());
  EXPECT_FALSE(b->IsLineUp());
  EXPECT_EQ("ATS0=1", b->modem->commands.back());
  EXPECT_TRUE(a->CheckLine());
  EXPECT_TRUE(a->modem->carrier);
  EXPECT_TRUE(a->IsLineUp());
  EXPECT_EQ("ATDT555", a->modem->commands.back());
  ASSERT_EQ(0, p1->Say("again"));
  b->Collect(0);
  EXPECT_EQ("again", p2->received.back());

  // Stopping hangs up and closes the port, after which the port number reads -1.
  a->StopRun();
  EXPECT_FALSE(a->IsPortOpen());
  EXPECT_EQ(-1, a->GetPortNumber());
  EXPECT_EQ("ATH0", a->modem->commands.back());
  b->StopRun();
}

TEST_F(DevCommModemTest, WritesWithoutCarrierAreDropped) {
  // There is no number to dial and nobody calls, so the modem stays armed without a carrier.
  auto link = LoadModemLink(telephone, "100", "A", {}, "");
  ASSERT_EQ(0, link->AttachThread(nullptr));
  link->Collect(0);
  const size_t before = link->modem->commands.size();
  const std::int32_t sent = link->GetBytesSent();  // the commands count too
  link->WriteBytes(CTestBytes().Raw("data").Array(), "1");
  EXPECT_EQ(sent, link->GetBytesSent());
  EXPECT_EQ(before, link->modem->commands.size());
  CByteArray bytes = CTestBytes().Raw("x").Array();
  link->ClosePort();
  // A write to a closed port has its own code, -1004, unlike the silent drop of WriteBytes without
  // a carrier.
  EXPECT_EQ(-1004, link->WritePort(bytes));
}

TEST_F(DevCommModemTest, AWriteTheLineDoesNotTakeEndsAtItsBound) {
  auto link = LoadModemLink(telephone, "100", "A", {}, "");
  ASSERT_EQ(0, link->OpenPort());
  // The line takes no bytes from here on, so only the time limit can end the write.
  link->modem->stuck = true;
  CByteArray bytes = CTestBytes().Fill('x', 100).Array();
  const std::uint32_t start = ::GetTickCount();
  EXPECT_EQ(-6, link->WritePort(bytes));
  // The buffer is emptied even though the write failed, so the same bytes are not left for another
  // try.
  EXPECT_TRUE(bytes.IsEmpty());
  // The bound on the fake clock: 2000 ms and 5 ms per byte, and no more.
  const std::uint32_t took = ::GetTickCount() - start;
  // For 100 bytes the limit is 2000 + 100 * 5 = 2500 ms; the 100 ms above it leave room for the
  // last wait step.
  EXPECT_GT(took, 2500u);
  EXPECT_LT(took, 2600u);
  EXPECT_EQ(0, link->GetBytesSent());
}

TEST_F(DevCommModemTest, AStopEndsAWrite) {
  auto link = LoadModemLink(telephone, "100", "A", {}, "");
  ASSERT_EQ(0, link->OpenPort());
  CByteArray bytes = CTestBytes().Fill('x', 1000).Array();
  g_bStopDevices.store(1);
  // The stop has a code of its own, different from the -6 of a write that ran out of time.
  EXPECT_EQ(-1005, link->WritePort(bytes));
  g_bStopDevices.store(0);
  CString reply;
  // A stop ends a command too, unless the command ignores stops.
  g_bStopDevices.store(1);
  EXPECT_FALSE(link->Command("AT", 200, reply));
  EXPECT_TRUE(link->Command("AT", 200, reply, true));
  // The flag is global and has to be cleared for the cases that follow.
  g_bStopDevices.store(0);
  EXPECT_GE(reply.Find("OK"), 0);
}

TEST_F(DevCommModemTest, DialAndHangupCommands) {
  auto answerer = LoadModemLink(telephone, "555", "B", {}, "");
  answerer->AttachThread(nullptr);
  answerer->Dial();
  auto other = LoadModemLink(telephone, "666", "C", {}, "");
  other->AttachThread(nullptr);
  other->Dial();
  auto link = LoadModemLink(telephone, "100", "A", {}, "555");
  ASSERT_EQ(0, link->AttachThread(nullptr));
  link->Collect(0);
  ASSERT_TRUE(answerer->modem->carrier);
  // Does three things in turn: stores the new number in the table, ends the call to 555 and
  // connects to 666.
  link->WriteChannel(Command("DIAL(666)"));
  EXPECT_EQ(CString("666"), link->GetPropertyValue(5));
  EXPECT_FALSE(answerer->modem->carrier);
  EXPECT_TRUE(other->modem->carrier);
  const size_t count = link->modem->commands.size();
  // The same number while its call is up: no command is sent, as a redial would break a working
  // connection. The lower case shows that the spelling of the command is free.
  link->WriteChannel(Command("dial(666)"));
  EXPECT_EQ(count, link->modem->commands.size());
  EXPECT_EQ(1, link->GetEnabled());
  // Clears the stored number as well, so the link becomes an answering one and ends by arming its
  // modem.
  link->WriteChannel(Command("HANGUP"));
  EXPECT_EQ(CString(""), link->GetPropertyValue(5));
  EXPECT_FALSE(other->modem->carrier);
  EXPECT_EQ("ATS0=1", link->modem->commands.back());
  // Text that is no modem command must pass without effect; here the id stays at -1.
  link->WriteChannel(Command("NetFlowOut nothing"));
  EXPECT_EQ(-1, link->GetNetFlowOutId());
}

}  // namespace
