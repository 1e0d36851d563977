/*
 * Tests the protocol that keeps a table of data objects in step with a peer: outputs are sent with
 * their values, inputs are asked for. The fixture fills a data centre, loads a device on a fake
 * link from the bytes of spec, and fixes the clock so that messages can be compared byte for byte.
 * Send passes leave their messages in Dispatch().written; receive passes take theirs from
 * Dispatch().toRead and change the centre, and an answer goes to written again. Tests must change
 * spec before Start, because the device is built from it there.
 */
#include "devices/NetDataProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "devices/CommProtocol.h"
#include "support/ProtocolTestKit.h"
#include "os/Encoding.h"
#include "rtdb/CenterData.h"
#include "support/DataCentreBuilder.h"

namespace {

// A date value counts days, so the tests below turn seconds into it by dividing by 86400.
const double kNow = COleDateTime(2024, 5, 6, 7, 8, 9).operator DATE();

// The record count of a "NetDataCLT": after the name (14 bytes), the time
// word and the time.
std::int32_t RecordCount(const CByteArray& message) {
  // Offset 26 is 14 bytes of name (length word and ten letters), 4 of time word and 8 of time.
  std::int32_t n = 0;
  std::memcpy(&n, message.GetData() + 26, 4);
  return n;
}

// Builds the 30 bytes in front of the first record. The count is written as given, so a test can
// claim more records than follow.
CTestBytes ClientHeader(std::int32_t timeWord, double time, std::int32_t count) {
  CTestBytes b;
  b.Str("NetDataCLT").I32(timeWord);
  F64(b, time).I32(count);
  return b;
}

// Entries 1 to 3 are outputs (integer, float, string), 4 and 5 inputs
// (integer, string); entry 6 an output read only (type -2); the status entry
// has its own integer object.
class NetDataProtocolTest : public ::testing::Test {
protected:
  CCenterData centre;
  std::int32_t status = -1, oi = -1, of = -1, os = -1, ii = -1, is = -1, ro = -1, stat = -1;
  TestNetData spec;
  // The link owns the device and the device owns the protocol. The two plain pointers below dangle
  // once the link is reset, and net already does after StopRun.
  std::unique_ptr<CFakeLinkParent> link;
  CDevCommProtocol* device = nullptr;
  CDevNetDataProtocol* net = nullptr;
  CRecordingClockSetter clock;

  void SetUp() override {
    DataCentreBuilder b;
    status = b.AddInteger("status", 7);
    oi = b.AddInteger("oi", 7);
    of = b.AddFloat("of", 2.5f);
    os = b.AddString("os", "abc");
    ii = b.AddInteger("ii", 0);
    is = b.AddString("is", "");
    ro = b.AddFloat("ro", 1.0f);
    // No table entry refers to this object; the protocol finds it by its name and writes its pass
    // statistics there.
    stat = b.AddString("VEXO_DEBUG_NETDATA_STAT", "");
    b.Build(centre);
    SetCenterData(&centre);
    // Each entry gives name, direction (1 for output), type, the index used on the wire when
    // sending, and the object. Sent records carry that fourth number, such as 12 for entry 2,
    // while received records address the table position, such as 4 for "e4".
    spec.entries = {{"s", 0, 1, 0, status}, {"e1", 1, 1, 11, oi}, {"e2", 1, 2, 12, of}, {"e3", 1, 3, 13, os},
                    {"e4", 0, 1, 14, ii},   {"e5", 0, 3, 15, is}, {"e6", 1, -2, 16, ro}};
  }
  void TearDown() override {
    link.reset();
    SetCenterData(nullptr);
  }
  void Start() {
    link = LoadFakeLink({ProtocolDeviceBytes("dev", CDevCommProtocol::kNetData, spec.Bytes())});
    ASSERT_NE(nullptr, link);
    device = dynamic_cast<CDevCommProtocol*>(link->GetChild(0));
    ASSERT_NE(nullptr, device);
    net = device->GetNetData();
    ASSERT_NE(nullptr, net);
    // The fixed clock and the recording setter go in before the run starts, so no pass uses the
    // real time or changes the system clock.
    net->SetClock([] { return COleDateTime(kNow); });
    device->SetClockSetter(&clock);
    link->AttachThread(nullptr);
  }
  CFakeLinkDispatch& Dispatch() { return link->dispatch; }
  std::int32_t Int(std::int32_t id) {
    // -99 remains if the object cannot be read, which keeps a failed read apart from a real 0.
    std::int32_t v = -99;
    centre.GetIntValue(id, v);
    return v;
  }
  CString Text(std::int32_t id) {
    CString v;
    centre.GetStringValue(id, v);
    return v;
  }
  // Goes through the device, so a device that is not running may skip the pass and leave the
  // message queued.
  void Receive(const CTestBytes& message) {
    Dispatch().toRead.push_back(message.Array());
    device->Collect(CDevCommProtocol::kReceiveMode);
  }
  // The protocol's own receive pass, without the device's skipped-pass rule.
  std::int32_t ReceiveNow(const CTestBytes& message) {
    Dispatch().toRead.push_back(message.Array());
    return net->ReceivePass();
  }
};

TEST_F(NetDataProtocolTest, LoadTakesNamePeerPeriodAndKeepsTheSecondTimeWords) {
  spec.period = 250;
  spec.takesTime = 1;
  spec.providesTime = 1;
  Start();
  EXPECT_EQ(CString("NetA"), device->GetName());
  EXPECT_EQ(CString("NetB"), device->GetPeerDeviceName());
  EXPECT_EQ(250, device->GetSendPeriod());
  EXPECT_EQ(0, device->GetCollectPeriod());
  // Seven entries were stored, but the status entry at position 0 is not counted.
  EXPECT_EQ(6, net->GetEntryCount());
  // Stored again, the form is the bytes it was read from, except that both
  // copies of the time words now hold the kept ones.
  CByteStream out(1);
  net->StoreStream(out);
  out.Finish();
  TestNetData expected = spec;
  CTestBytes bytes = expected.Bytes();
  std::vector<BYTE> want = bytes.vec();
  // The first copies (7, 7) become the kept values (1, 1).
  const size_t firstCopy = 4 + 4 + 4 + 1 + 4 + 4 + 4 + 4 + 4;
  want[firstCopy] = 1;
  want[firstCopy + 4] = 1;
  ASSERT_NE(nullptr, out.GetDataOrNull());
  EXPECT_EQ(want, out.GetDataOrNull()->vec());
}

TEST_F(NetDataProtocolTest, DividerDecidesEnabledAndSkipsTheFirstPasses) {
  spec.divider = 0;
  Start();
  // A divider of 0 disables the device altogether.
  EXPECT_EQ(0, device->GetEnabled());
  TearDown();
  SetUp();
  spec.divider = 3;
  Start();
  EXPECT_EQ(1, device->GetEnabled());
  EXPECT_EQ(1, Int(status));  // initialised with a link
  // The divider is a delay at the start, not a rate: with 3, two passes are skipped and then every
  // pass sends, so four passes give two messages.
  for (int pass = 0; pass < 2; ++pass) device->Collect(CDevCommProtocol::kSendMode);
  EXPECT_TRUE(Dispatch().written.empty());
  device->Collect(CDevCommProtocol::kSendMode);
  device->Collect(CDevCommProtocol::kSendMode);
  EXPECT_EQ(2u, Dispatch().written.size());
}

TEST_F(NetDataProtocolTest, FirstPassSendsEverythingInTheHandWrittenForm) {
  Start();
  device->Collect(CDevCommProtocol::kSendMode);
  ASSERT_EQ(1u, Dispatch().written.size());
  CTestBytes want = ClientHeader(0, kNow, 5);
  // An output goes out as index, negated type and value, with the integer 7 as a float. An input
  // goes out as index and positive type without a value, which is a question. Entry 6 with type -2
  // is left out, hence five records.
  want.I32(11).I32(-1).F32(7.0f).I32(12).I32(-2).F32(2.5f).I32(13).I32(-3).Str("abc");
  want.I32(14).I32(1).I32(15).I32(3);
  EXPECT_EQ(want.vec(), Dispatch().written[0].vec());
  // A run starts with five full passes; one is used up here.
  EXPECT_EQ(4, net->GetResendCounter());
  EXPECT_EQ(GbkFromUtf8("[调试]输出3次,输入0次"), Text(stat));
}

TEST_F(NetDataProtocolTest, FiveFullPassesThenOnlyChangesAndAFailedWriteRestoresTheCounter) {
  Start();
  for (int pass = 0; pass < 5; ++pass) device->Collect(CDevCommProtocol::kSendMode);
  ASSERT_EQ(5u, Dispatch().written.size());
  for (const CByteArray& m : Dispatch().written) EXPECT_EQ(5, RecordCount(m));
  device->Collect(CDevCommProtocol::kSendMode);
  EXPECT_EQ(5u, Dispatch().written.size());  // nothing changed, nothing asked
  centre.SetFloatValue(of, 3.5f);
  // Makes the next write fail. The message is still recorded, with only the changed output in it.
  Dispatch().writeResults = {4};
  device->Collect(CDevCommProtocol::kSendMode);
  ASSERT_EQ(6u, Dispatch().written.size());
  CTestBytes changed = ClientHeader(0, kNow, 1);
  changed.I32(12).I32(-2).F32(3.5f);
  EXPECT_EQ(changed.vec(), Dispatch().written[5].vec());
  // The peer may have missed the change, so the counter goes back to 5 and the next pass sends the
  // whole table again.
  EXPECT_EQ(5, net->GetResendCounter());
  device->Collect(CDevCommProtocol::kSendMode);
  EXPECT_EQ(5, RecordCount(Dispatch().written[6]));
}

TEST_F(NetDataProtocolTest, IntegersTravelAsFloats) {
  // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold, so the peer gets
  // 16777216.
  centre.SetIntValue(oi, 16777217);
  Start();
  device->Collect(CDevCommProtocol::kSendMode);
  ASSERT_EQ(1u, Dispatch().written.size());
  float sent = 0.0f;
  // The value follows the 30-byte header, the index and the type word.
  std::memcpy(&sent, Dispatch().written[0].GetData() + 30 + 8, 4);
  EXPECT_EQ(16777216.0f, sent);
}

struct RangeCase {
  const char* command;
  std::vector<std::int32_t> marked;  // outputs with request flag 1
};

TEST_F(NetDataProtocolTest, RangeCommands) {
  // A table of 5 entries, all outputs.
  spec.entries = {{"s", 0, 1, 0, status}, {"a", 1, 1, 1, oi}, {"b", 1, 1, 2, oi},
                  {"c", 1, 1, 3, oi},     {"d", 1, 1, 4, oi}, {"e", 1, 1, 5, oi}};
  Start();
  // A range is cut to the table, so "3,7" marks 3 to 5 and "0-2" marks 1 and 2. Case, blanks
  // around the comma and '-' as separator do not matter. A reversed range, a single number or none
  // marks nothing, and "request" leaves outputs alone.
  const RangeCase cases[] = {{"send 3,7", {3, 4, 5}},  {"send 7,3", {}},      {"SEND 0-2", {1, 2}},
                             {"send 4", {}},           {"send  ", {}},        {"send 2 , 3", {2, 3}},
                             {"request 1,5", {}},      {"SetHandTime 5", {}}, {"VEXO_DEBUG_PING", {}}};
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.command);
    device->WriteChannel(std::make_unique<CString>(c.command));
    for (std::int32_t e = 1; e <= 5; ++e) {
      const bool want = std::find(c.marked.begin(), c.marked.end(), e) != c.marked.end();
      EXPECT_EQ(want ? 1 : 0, net->GetRequestFlag(e)) << e;
    }
    // A pass sends the marked outputs and clears their marks.
    device->Collect(CDevCommProtocol::kSendMode);
    // The cleared marks also let the next command start from an empty table.
    for (std::int32_t e = 1; e <= 5; ++e) EXPECT_EQ(0, net->GetRequestFlag(e));
  }
}

TEST_F(NetDataProtocolTest, SendNowSendsTheMarkedOutputWithPendingQuestionsOnly) {
  Start();
  // Uses up the five full passes; otherwise every entry would be sent and the marks would make no
  // visible difference.
  for (int pass = 0; pass < 5; ++pass) device->Collect(CDevCommProtocol::kSendMode);
  Dispatch().written.clear();
  centre.SetIntValue(oi, 8);  // changed, but not part of the immediate pass
  // Only marks the question for input 4; nothing is written until the next send.
  device->WriteChannel(std::make_unique<CString>("request 4,4"));
  // Writes at once, without waiting for a Collect. Output 2 goes out although its value has not
  // changed.
  device->WriteChannel(std::make_unique<CString>("SendNow 2,2"));
  ASSERT_EQ(1u, Dispatch().written.size());
  CTestBytes want = ClientHeader(0, kNow, 2);
  want.I32(12).I32(-2).F32(2.5f).I32(14).I32(1);
  EXPECT_EQ(want.vec(), Dispatch().written[0].vec());
  // The changed output goes with the next regular pass.
  device->Collect(CDevCommProtocol::kSendMode);
  // One record only: the question for input 4 went out with the immediate message and is not
  // repeated.
  CTestBytes next = ClientHeader(0, kNow, 1);
  next.I32(11).I32(-1).F32(8.0f);
  ASSERT_EQ(2u, Dispatch().written.size());
  EXPECT_EQ(next.vec(), Dispatch().written[1].vec());
}

TEST_F(NetDataProtocolTest, ClientMessageStoresValuesAndAnswersQuestions) {
  Start();
  CTestBytes m = ClientHeader(2, kNow, 4);
  // A negative type brings a value. Storing 41.9 in an integer object cuts off the fraction.
  m.I32(4).I32(-1).F32(41.9f);     // input 4 takes 41
  m.I32(5).I32(-3).Str("hello");   // input 5 takes the text
  m.I32(99);                       // outside the table: only its index is read
  // A positive type asks for a value. It still is read correctly after the unknown index 99,
  // because that record was skipped by exactly one word.
  m.I32(2).I32(2);                 // question for output 2
  Receive(m);
  EXPECT_EQ(41, Int(ii));
  EXPECT_EQ(CString("hello"), Text(is));
  ASSERT_EQ(1u, Dispatch().written.size());
  CTestBytes want;
  want.Str("NetDataAWS").I32(2);
  // The answer has no record count; it ends with -1111 in place of an index. It names the output
  // by its wire index 12 and gives the type as positive.
  F64(want, kNow).I32(12).I32(2).F32(2.5f).I32(-1111);
  EXPECT_EQ(want.vec(), Dispatch().written[0].vec());
  EXPECT_TRUE(device->IsRunning());
  EXPECT_EQ(2, net->GetValuesReceived());
}

TEST_F(NetDataProtocolTest, WrongDirectionDropsTheMessageWithoutApplying) {
  Start();
  CTestBytes m = ClientHeader(0, kNow, 2);
  // The first record is valid by itself, yet it must not be applied: values are stored only after
  // the whole message has been accepted.
  m.I32(4).I32(-1).F32(5.0f).I32(1).I32(-1).F32(9.0f);  // entry 1 is an output
  Receive(m);
  EXPECT_EQ(0, Int(ii));
  EXPECT_EQ(7, Int(oi));
  EXPECT_TRUE(Dispatch().written.empty());
  // The message is well formed, so it is dropped without counting as damaged.
  EXPECT_EQ(0, net->GetBadMessages());
}

TEST_F(NetDataProtocolTest, CutOrInflatedMessagesAreDroppedAndCounted) {
  Start();
  CTestBytes cut = ClientHeader(0, kNow, 2);
  cut.I32(4).I32(-1).F32(5.0f).I32(5).I32(-3).I32(100);  // text runs past the end
  // Called on the protocol directly, because after a failure the device would skip every second
  // pass and the following messages would wait in the queue.
  EXPECT_EQ(-1, ReceiveNow(cut));
  CTestBytes inflated = ClientHeader(0, kNow, 0x7FFFFFFF);
  // One record follows a count of 2147483647; the missing ones have to be noticed from the
  // message's length.
  inflated.I32(4).I32(-1).F32(6.0f);
  EXPECT_EQ(-1, ReceiveNow(inflated));
  // An answer without its closing -1111 counts as cut, even though its only record is complete.
  CTestBytes noEnd;
  noEnd.Str("NetDataAWS").I32(0);
  F64(noEnd, kNow).I32(4).I32(1).F32(3.0f);
  EXPECT_EQ(-1, ReceiveNow(noEnd));
  EXPECT_EQ(-1, ReceiveNow(CTestBytes().I32(50)));  // no name
  EXPECT_EQ(4, net->GetBadMessages());
  // Still 0, although three of the messages held a complete value for input 4.
  EXPECT_EQ(0, Int(ii));
  EXPECT_TRUE(Dispatch().written.empty());
  // The exchange goes on: a whole answer is applied.
  CTestBytes whole;
  whole.Str("NetDataAWS").I32(0);
  F64(whole, kNow).I32(4).I32(1).F32(3.0f).I32(5).I32(3).Str("t").I32(-1111);
  EXPECT_EQ(0, ReceiveNow(whole));
  EXPECT_EQ(3, Int(ii));
  EXPECT_EQ(CString("t"), Text(is));
}

TEST_F(NetDataProtocolTest, DeviceNotRunningTriesEverySecondCall) {
  Start();
  Receive(CTestBytes().I32(50));  // fails: the device stops running
  EXPECT_FALSE(device->IsRunning());
  Receive(CTestBytes().Str("NetDataHand"));
  EXPECT_EQ(1u, Dispatch().toRead.size());  // the first call made no pass
  // The second call makes the pass, takes the queued message and, since that succeeds, sets the
  // device running again.
  device->Collect(CDevCommProtocol::kReceiveMode);
  EXPECT_TRUE(device->IsRunning());
  EXPECT_TRUE(Dispatch().toRead.empty());
}

TEST_F(NetDataProtocolTest, HandMessageSetsTheStatusEntry) {
  Start();
  // Start has already set the status to 1, so it is cleared first to make the effect of the
  // message visible.
  centre.SetIntValue(status, 0);
  Receive(CTestBytes().Str("NetDataHand"));
  EXPECT_EQ(1, Int(status));
}

struct ClockCase {
  double aheadSeconds;
  std::int32_t timeWord;
  std::int32_t takesTime;
  bool answer;  // a "NetDataAWS" rather than a "NetDataCLT"
  bool set;
};

TEST_F(NetDataProtocolTest, ClockIsAdoptedBeyondThirtySeconds) {
  // The limit is not symmetric: +31 sets the clock, but -31 does not and -32 does. This agrees
  // with DateToWholeSeconds, which turns -31 into -30 and -32 into -31. The other cases show which
  // time words are accepted: 1 in a client message, 2 in an answer when takesTime is 1, and none
  // when it is 0.
  const ClockCase cases[] = {{31, 1, 1, false, true},  {30, 1, 1, false, false}, {-32, 1, 2, false, true}, {-31, 1, 2, false, false},
                             {31, 3, 1, false, false}, {31, 2, 1, true, true},   {31, 2, 2, true, false},
                             {31, 1, 0, false, false}};
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.aheadSeconds);
    TearDown();
    SetUp();
    spec.takesTime = c.takesTime;
    // SetUp does not touch the recording setter, so calls of the case before would be counted
    // again.
    clock.calls.clear();
    Start();
    const double peer = kNow + c.aheadSeconds / 86400.0;
    CTestBytes m;
    if (c.answer) {
      m.Str("NetDataAWS").I32(c.timeWord);
      F64(m, peer).I32(-1111);
    } else {
      m = ClientHeader(c.timeWord, peer, 0);
    }
    Receive(m);
    ASSERT_EQ(c.set ? 1u : 0u, clock.calls.size());
    if (c.set) {
      const COleDateTime t(peer);
      EXPECT_EQ(t.GetSecond(), clock.calls[0].second);
      EXPECT_EQ(t.GetMinute(), clock.calls[0].minute);
    }
  }
}

TEST_F(NetDataProtocolTest, RefusedClockIsLoggedAndTheExchangeGoesOn) {
  spec.takesTime = 1;
  clock.accept = false;
  Start();
  CTestBytes m = ClientHeader(1, kNow + 100.0 / 86400.0, 1);
  m.I32(4).I32(-1).F32(12.0f);
  Receive(m);
  EXPECT_EQ(1u, clock.calls.size());
  // The record behind the refused time is still stored.
  EXPECT_EQ(12, Int(ii));
}

TEST_F(NetDataProtocolTest, TicksStartSendPassesAfterTheSendPeriod) {
  spec.period = 1000;
  Start();
  // With a period of 1000 the passes come at 1001 and, counted from there, at 2002. The ticks 999
  // and 1500 are too early.
  for (std::uint32_t tick : {0u, 999u, 1001u, 1500u, 2002u}) device->TickFromParent(tick);
  EXPECT_EQ(2u, Dispatch().written.size());  // at 1001 and at 2002
  // A tick count that wrapped starts again from 0.
  device->TickFromParent(5);
  EXPECT_EQ(2u, Dispatch().written.size());
  device->TickFromParent(1006);
  EXPECT_EQ(3u, Dispatch().written.size());
  // Disabled: no pass.
  device->SetEnabled(0);
  device->TickFromParent(5000);
  EXPECT_EQ(3u, Dispatch().written.size());
}

TEST_F(NetDataProtocolTest, StopDeletesTheProtocolAndLaterCallsAreHarmless) {
  Start();
  link->StopRun();
  // Only the device may be asked from here on, since net points to the deleted protocol.
  EXPECT_EQ(nullptr, device->GetNetData());
  EXPECT_TRUE(device->IsInitPending());
  device->Collect(CDevCommProtocol::kSendMode);
  device->Collect(CDevCommProtocol::kSendMode);
  device->WriteChannel(std::make_unique<CString>("send 1,2"));
  EXPECT_FALSE(device->IsRunning());
  EXPECT_TRUE(Dispatch().written.empty());
}

TEST(CommProtocolDevice, AnUnknownProtocolNumberNeverCommunicates) {
  // The second device follows directly in the stream, so it loads only if the first one consumed
  // just its own bytes.
  auto link = LoadFakeLink({ProtocolDeviceBytes("odd", 7, CTestBytes()), ProtocolDeviceBytes("next", 0, CTestBytes())});
  ASSERT_NE(nullptr, link);
  ASSERT_EQ(2, link->GetChildCount());  // nothing more was read for it
  auto* device = dynamic_cast<CDevCommProtocol*>(link->GetChild(0));
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(CString("odd"), device->GetName());
  EXPECT_EQ(CString("stored-peer"), device->GetPeerDeviceName());
  link->AttachThread(nullptr);
  EXPECT_FALSE(device->IsRunning());
  // Several calls, so that the rule of trying every second call cannot hide a pass.
  for (int i = 0; i < 4; ++i) device->Collect(CDevCommProtocol::kSendMode);
  device->WriteChannel(std::make_unique<CString>("reset"));
  EXPECT_FALSE(device->IsRunning());
  EXPECT_TRUE(link->dispatch.written.empty());
}

TEST(DateToWholeSeconds, TruncatesTowardZeroAfterTheSmallAddition) {
  // Half a day is 43200 seconds. The small addition lifts -43200 just above the whole number, and
  // cutting toward zero then gives -43199.
  EXPECT_EQ(-43199, DateToWholeSeconds(-0.5));
  EXPECT_EQ(43200, DateToWholeSeconds(0.5));
  // 31 / 86400 is not exact in binary; the addition keeps a product slightly below 31 from being
  // cut to 30.
  EXPECT_EQ(31, DateToWholeSeconds(31.0 / 86400.0));
  EXPECT_EQ(0, DateToWholeSeconds(0.0));
}

TEST_F(NetDataProtocolTest, LoadRefusesCutAndInflatedTables) {
  CTestBytes whole = spec.Bytes();
  // Three bytes short, so the last word of the stream cannot be read whole.
  std::vector<BYTE> cut(whole.vec().begin(), whole.vec().end() - 3);
  CDevNetDataProtocol p;
  auto s1 = ReadingStreamOf(CTestBytes().Raw(cut));
  EXPECT_FALSE(p.LoadStream(*s1));
  TestNetData big = spec;
  big.entries.resize(1);
  CTestBytes b = big.Bytes();
  std::vector<BYTE> bytes = b.vec();
  // The entry count (after two texts and the period) claims a huge table.
  const size_t countAt = 4 + 4 + 4 + 1 + 4;
  // Sets the count's high byte, which adds 268435456 entries. Loading has to fail on the missing
  // bytes and leave the table empty.
  bytes[countAt + 3] = 0x10;
  auto s2 = ReadingStreamOf(CTestBytes().Raw(bytes));
  EXPECT_FALSE(p.LoadStream(*s2));
  EXPECT_EQ(0, p.GetEntryCount());
}

}  // namespace
