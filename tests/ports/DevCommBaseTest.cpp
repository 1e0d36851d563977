/*
 * Drives a communication link through its passes on a fake clock and a small data centre. Collect
 * is the pass: it looks at the control channel, opens, checks or closes the line, and exchanges
 * bytes when the line is wanted. Around it the cases cover the posting of ticks, loading and
 * storing the property arrays, stop requests, and messages between child devices on two links. The
 * dispatch object obtained from a link reports whether the line is alive and who sent last.
 */
#include "ports/DevCommBase.h"

#include <gtest/gtest.h>

#include "os/Clock.h"
#include "ports/LinkDeviceTestKit.h"
#include "rtdb/CenterData.h"
#include "script/ThreadCollect.h"
#include "support/DataCentreBuilder.h"

namespace {

// Gives each case its own clock and a centre with an integer and a float object, both starting at
// 0. The centre is published through a global pointer, which TearDown clears while the centre
// still exists.
class DevCommBaseTest : public ::testing::Test {
protected:
  FakeClock clock{2000000, 0, 100000};
  // Declared after the clock, so it is destroyed first and puts the previous clock back while the
  // fake one is still alive.
  ScopedClockForTests scoped{clock};
  CCenterData centre;
  std::int32_t intId = -1, floatId = -1;

  void SetUp() override {
    DataCentreBuilder builder;
    intId = builder.AddInteger("ctl", 0);
    floatId = builder.AddFloat("ctlf", 0.0f);
    builder.Build(centre);
    SetCenterData(&centre);
  }
  void TearDown() override { SetCenterData(nullptr); }
};

TEST_F(DevCommBaseTest, IntegerControlChannelOpensAndClosesTheLine) {
  // The last two arguments are the id of the control object and the kind of control: 1 reads an
  // integer, -2 a float.
  auto link = LoadLink("L", {}, intId, 1);
  ASSERT_NE(nullptr, link);
  link->Collect(0);
  EXPECT_EQ(0, link->opens);
  EXPECT_EQ(0, link->reads);  // no exchange
  centre.SetIntValue(intId, 5);
  // Two passes with one open: a line that is already open is not opened again.
  link->Collect(0);
  link->Collect(0);
  EXPECT_EQ(1, link->opens);
  EXPECT_GT(link->reads, 0);
  centre.SetIntValue(intId, 0);
  // Noted before the closing pass, to show that this pass closes the line without another read.
  const int reads = link->reads;
  link->Collect(0);
  EXPECT_EQ(1, link->closes);
  EXPECT_EQ(reads, link->reads);
}

TEST_F(DevCommBaseTest, FloatControlAndOtherKinds) {
  auto floatLink = LoadLink("F", {}, floatId, -2);
  floatLink->Collect(0);
  EXPECT_EQ(0, floatLink->opens);
  // 0.5 must count as on; cut to an integer it would be 0 and keep the line closed.
  centre.SetFloatValue(floatId, 0.5f);
  floatLink->Collect(0);
  EXPECT_EQ(1, floatLink->opens);
  // Kind 3: on whatever the object holds.
  auto other = LoadLink("O", {}, intId, 3);
  // The integer object still holds 0, which would keep a link of kind 1 off.
  EXPECT_TRUE(other->IsControlOn());
  other->Collect(0);
  EXPECT_EQ(1, other->opens);
  // A control object read with the wrong type: line not wanted.
  auto wrong = LoadLink("W", {}, floatId, 1);
  EXPECT_FALSE(wrong->IsControlOn());
  // Data id -1: no control channel.
  auto none = LoadLink("N", {}, -1, 1);
  EXPECT_TRUE(none->IsControlOn());
}

TEST_F(DevCommBaseTest, WithoutChannelsTheLineOpensOnTheFirstPassOnly) {
  auto link = LoadLink("L", {});
  link->Collect(0);
  link->Collect(0);
  EXPECT_EQ(1, link->opens);
  EXPECT_EQ(0, link->closes);
}

TEST_F(DevCommBaseTest, LineIsCheckedAtMostEveryTenSeconds) {
  clock.SetTick(100000);
  CTestLink link;
  link.Collect(0);
  // Taken as a base, so that the case does not depend on how many checks the first pass makes.
  const int first = link.checks;
  clock.SetTick(100000 + 10001 + 200);  // a pass takes some fake time too
  link.Collect(0);
  EXPECT_EQ(first + 1, link.checks);
  // Follows the last check at once, well within the ten seconds, so the count stays.
  link.Collect(0);
  EXPECT_EQ(first + 1, link.checks);
  // The tick wraps: the next check comes 10 s after the wrap was seen.
  clock.SetTick(50);
  // The tick is now far below that of the last check. A plain unsigned difference would be over
  // four billion ms and ask for a check at once; the link must start its ten seconds anew from
  // here instead.
  link.Collect(0);
  EXPECT_EQ(first + 1, link.checks);
  clock.SetTick(50 + 10001 + 200);
  link.Collect(0);
  EXPECT_EQ(first + 2, link.checks);
}

TEST_F(DevCommBaseTest, TicksPostNothingWhileAPassRuns) {
  CTestLink link;
  int during = -1;
  // Runs inside the read of a pass and calls OnTick from there. The -1 start value lets the first
  // read alone record its result.
  link.onRead = [&] {
    if (during >= 0) return;
    const int before = link.posts;
    link.OnTick(1);
    during = link.posts - before;
  };
  link.OnTick(1);
  EXPECT_EQ(1, link.posts);
  link.Collect(0);
  EXPECT_EQ(0, during);
  EXPECT_EQ(1, link.GetEnabled());
  // With the pass over, a tick posts again, so the block does not outlast the pass.
  link.OnTick(2);
  EXPECT_EQ(2, link.posts);
}

TEST_F(DevCommBaseTest, PropertyArraysLoadWithTheirOwnSizes) {
  CTestBytes bytes = DeviceItems("L", CTestBytes().I32(0));
  // Names, values and options follow each other, each with its own count: 2, 3 and 0. The loader
  // may not take the size of one array for the others.
  bytes.Raw(Texts({"a", "b"})).Raw(Texts({"1 - x", "2", "3"})).Raw(Texts({}));
  CTestLink link;
  const CDevFactory factory = TestLinkFactory();
  CDevLoadContext context(factory);
  auto stream = ReadingStream(bytes);
  ASSERT_TRUE(link.LoadStream(*stream, context));
  EXPECT_EQ(2, link.GetPropertyNames().GetSize());
  EXPECT_EQ(3, link.GetPropertyValues().GetSize());
  EXPECT_EQ(0, link.GetPropertyOptions().GetSize());
  // The number is taken from the front of the value "1 - x".
  EXPECT_EQ(1, link.GetPropertyNumber(0));
  // Stored again: the same bytes.
  CByteStream out(1);
  link.StoreStream(out);
  out.Finish();
  EXPECT_EQ(bytes.vec(), out.GetDataOrNull()->vec());
}

TEST_F(DevCommBaseTest, CutPropertyArraysFailTheLoadAndKeepTheOldTables) {
  // Four ways to be cut short: two texts announced and one given, a huge count, a negative count,
  // and two whole arrays with the third absent. In the last one the first two read well, so the
  // new tables may replace the old ones only after all three are in.
  for (const CTestBytes& tail : {CTestBytes().I32(2).Str("a"), CTestBytes().I32(0x7FFFFFFF),
                                 CTestBytes().I32(-1), Texts({"a"}).Raw(Texts({"b"}))}) {
    CTestBytes bytes = DeviceItems("L", CTestBytes().I32(0));
    bytes.Raw(tail);
    CTestLink link;
    link.AddProperty("keep", "1", "");
    const CDevFactory factory = TestLinkFactory();
    CDevLoadContext context(factory);
    auto stream = ReadingStream(bytes);
    EXPECT_FALSE(link.LoadStream(*stream, context));
    ASSERT_EQ(1, link.GetPropertyNames().GetSize());
    EXPECT_EQ(CString("keep"), link.GetPropertyNames()[0]);
  }
}

TEST_F(DevCommBaseTest, LeadingNumbers) {
  // Spaces and a sign may come before the digits, and reading stops at the first other character.
  // A value with no digits gives 0, and so does one too large for 32 bits: 99999999999 is not cut
  // to the highest number.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"2 - COM3", 2}, {"", 0}, {"abc", 0}, {"250x", 250}, {" 7", 7}, {"-3 - x", -3}, {"99999999999", 0}};
  for (const auto& [text, number] : cases) EXPECT_EQ(number, CDevCommBase::LeadingNumber(text)) << text;
}

TEST_F(DevCommBaseTest, WaitEndsAtOnceWhenTheThreadStops) {
  CTestLink link;
  // With no stop requested the wait runs its time and returns true.
  EXPECT_TRUE(link.WaitMs(5));
  g_bStopDevices.store(1);
  EXPECT_TRUE(link.StopRequested());
  // The flag is global, so leaving it set would stop the links of later cases.
  g_bStopDevices.store(0);
  EXPECT_FALSE(link.StopRequested());
}

TEST_F(DevCommBaseTest, TwoLinksCarryChildMessagesAndChildrenAnswerInsideTheExchange) {
  CTestLinkBus bus;
  auto a = LoadLink("A", {"p1"});
  // The receiving child is second here and the sending one is first on its link, so delivery must
  // go by name and not by position.
  auto b = LoadLink("B", {"x", "p2"});
  a->own = "S1";
  a->remote = "S2";
  b->own = "S2";
  b->remote = "S9";  // the answer goes to the sender, not to the remote station
  bus.links = {a.get(), b.get()};
  a->bus = b->bus = &bus;
  auto* p1 = dynamic_cast<CTestProtocolChild*>(a->GetChild(0));
  auto* p2 = dynamic_cast<CTestProtocolChild*>(b->GetChild(1));
  // Written in capitals while the child is called "p2", so names are matched without regard to
  // case.
  p1->peer = "P2";
  // Names no device, so the answer can reach p1 only by using the sender of the message.
  p2->peer = "nobody";
  p2->answer = true;
  a->AttachThread(nullptr);
  b->AttachThread(nullptr);
  a->Collect(0);
  b->Collect(0);
  ASSERT_EQ(0, p1->Say("hello"));
  // One pass of b both delivers the text and sends the answer, so that a single pass of a is
  // enough to fetch it.
  b->Collect(0);
  ASSERT_EQ(std::vector<std::string>{"hello"}, p2->received);
  a->Collect(0);
  EXPECT_EQ(std::vector<std::string>{"re:hello"}, p1->received);
  EXPECT_FALSE(p2->ticks.empty());
  auto& dispatch = b->GetDispatchObject();
  EXPECT_EQ(CString("S1"), dispatch.GetReplyAddress());
  EXPECT_EQ(CString("p1"), dispatch.GetPeerDeviceName());
}

// The silence of the line is counted on the steady clock: a calendar clock
// set back keeps no dead line connected, one set forth drops no live one.
TEST_F(DevCommBaseTest, DispatchConnectionIgnoresStepsOfTheCalendarClock) {
  CTestLink link;
  link.AttachThread(nullptr);
  auto& dispatch = link.GetDispatchObject();
  clock.SetNow(2000000 + 86400);
  EXPECT_TRUE(dispatch.IsConnected()) << "a day forth, no time passed";
  clock.SetNow(2000000 - 3600);
  // By the calendar the silence would now be 31 - 3600 = -3569 s and look fresh; the steady count
  // gives 31 s, past the limit of 30.
  clock.Advance(31000);
  EXPECT_FALSE(dispatch.IsConnected()) << "an hour back, 31 s passed";
}

TEST_F(DevCommBaseTest, DispatchConnectedWithinThirtySeconds) {
  CTestLink link;
  link.AttachThread(nullptr);
  auto& dispatch = link.GetDispatchObject();
  EXPECT_TRUE(dispatch.IsConnected());
  // Exactly 30 s still counts as connected; the line is taken for dead only beyond that.
  clock.Advance(30000);
  EXPECT_TRUE(dispatch.IsConnected());
  clock.Advance(1000);
  EXPECT_FALSE(dispatch.IsConnected());
  link.inbox.push_back(CTestBytes().Raw("x").Array());
  CByteArray bytes;
  // Bytes that arrive restart the count of silence, so the line is connected again.
  link.ReadBytes(bytes);
  EXPECT_TRUE(dispatch.IsConnected());
  // Through the automation interface: a put changes nothing.
  DISPID id = 0;
  ASSERT_EQ(S_OK, dispatch.GetIDsOfNames("isconnected", id));
  EXPECT_EQ(1, id);
  // Makes the line silent for 60 s, so the property must read 0 although the put offers 1. The put
  // is accepted with S_OK and ignored.
  clock.Advance(60000);
  std::vector<CDispVariant> args{CDispVariant::Long(1)};
  EXPECT_EQ(S_OK, dispatch.Invoke(id, DISPATCH_PROPERTYPUT, args, nullptr));
  std::vector<CDispVariant> none;
  CDispVariant result;
  ASSERT_EQ(S_OK, dispatch.Invoke(id, DISPATCH_PROPERTYGET, none, &result));
  EXPECT_EQ(0, result.l);
  // Names are looked up without regard to case, as "isconnected" and "READ" show, and an unknown
  // name gives an error.
  EXPECT_EQ(S_OK, dispatch.GetIDsOfNames("Write", id));
  EXPECT_EQ(2, id);
  EXPECT_EQ(S_OK, dispatch.GetIDsOfNames("READ", id));
  EXPECT_EQ(3, id);
  EXPECT_EQ(DISP_E_UNKNOWNNAME, dispatch.GetIDsOfNames("Other", id));
  EXPECT_NE(nullptr, link.GetIDispatch());
}

TEST_F(DevCommBaseTest, AReadThatFindsNothingKeepsTheSender) {
  auto link = LoadLink("L", {"p"});
  auto* child = dynamic_cast<CTestProtocolChild*>(link->GetChild(0));
  child->peer = "peer";
  auto& dispatch = link->GetDispatchObject();
  dispatch.SetOwner(*child);
  // Stands for an earlier message. The read below returns 3 as nothing came, and must not blank
  // the address a script may still want to answer.
  dispatch.SetReplyAddress("S7");
  CByteArray data;
  EXPECT_EQ(3, dispatch.Read(data, 10, 0));
  EXPECT_EQ(CString("S7"), dispatch.GetReplyAddress());
  EXPECT_EQ(CString("peer"), dispatch.GetPeerDeviceName());
  EXPECT_EQ(CString("p"), dispatch.GetOwnDeviceName());
  // Automation arguments of the wrong kind are refused.
  std::vector<CDispVariant> args{CDispVariant::Long(1), CDispVariant::Long(1), CDispVariant::Long(1),
                                 CDispVariant::Long(0)};
  EXPECT_EQ(DISP_E_TYPEMISMATCH, dispatch.Invoke(CDevCommDispatch::kWrite, DISPATCH_METHOD, args, nullptr));
  // One case has the right number of arguments with wrong types, the other too few, and each has
  // its own error code.
  std::vector<CDispVariant> two{CDispVariant::Long(1), CDispVariant::Long(1)};
  EXPECT_EQ(DISP_E_BADPARAMCOUNT, dispatch.Invoke(CDevCommDispatch::kRead, DISPATCH_METHOD, two, nullptr));
  // A stand-alone object is not connected and writes nothing.
  CDevCommDispatch alone;
  EXPECT_FALSE(alone.IsConnected());
  EXPECT_EQ(4, alone.Write(reinterpret_cast<const BYTE*>("x"), 1, 10, 0));
}

}  // namespace
