/*
 * Runs the message exchange between two stations on a fake bus under a fake clock. A send cuts the
 * message into fragments and writes them in bursts that end with a question; the receiver gathers
 * fragments in slots, answers the question and queues the finished message for reading or for
 * dispatch to a child. Some tests let both stations talk over a bus that can lose, repeat, reorder
 * or damage data. Others feed hand-built frames to station b and inspect its slots, queue,
 * counters and answers.
 */
#include "ports/LinkExchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ports/LinkTestLine.h"
#include "support/ByteBuilder.h"

namespace {

// The same size and seed give the same bytes, so failures repeat. Bytes come from bit 16 upwards
// because the low bits of such a generator repeat after short periods.
CByteArray Pattern(int size, int seed) {
  CByteArray bytes;
  bytes.SetSize(size);
  std::uint32_t x = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
  for (int i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<BYTE>(x >> 16);
  }
  return bytes;
}

// The message bytes as the exchange builds them, for frames fed by hand.
CByteArray MessageBytes(const char* from, const char* to, const char* sourceDev, const char* targetDev,
                        std::int32_t tag, const std::string& data) {
  CTestBytes b;
  // The data has no length field and runs to the end. With one-letter names the head takes 8 + 4
  // bytes, so 1000 data bytes make 1012: one fragment of 512 and one of 500.
  b.Raw(from).Byte(0).Raw(to).Byte(0).Raw(sourceDev).Byte(0).Raw(targetDev).Byte(0).I32(tag).Raw(data);
  return b.Array();
}

CByteArray FrameBytes(const CCommFrame& frame) {
  CByteArray out;
  frame.AppendTo(out);
  return out;
}

CByteArray Fragment(const CByteArray& message, std::int32_t id, std::uint32_t count, std::uint32_t index,
                    const char* from = "A", const char* to = "B") {
  // The names in the frame are separate from those inside the message, so a test can make them
  // disagree. An index past the end gives an empty fragment.
  const int start = static_cast<int>(index) * 512;
  const int n = std::max(0, std::min(512, message.GetSize() - start));
  return FrameBytes(CCommFrame1(message.GetData() + start, n, id, count, index, from, to));
}

class LinkExchangeTest : public ::testing::Test {
protected:
  FakeClock clock{1000000, 0, 5000};
  ScopedClockForTests scoped{clock};
  CFakeBus bus;
  CFakeLinkLine a{bus, "A", "B"};
  CFakeLinkLine b{bus, "B", "A"};

  // Returns the exchange's result. In these tests 0 is delivered, 1 means the retries ran out, 4
  // is a refusal or the line's own stop, and 5 is a used-up budget or an interruption.
  std::int32_t Send(CFakeLinkLine& from, const CByteArray& data, std::int32_t tag = 1,
                    std::int32_t budget = 2000, const char* src = "devA", const char* dst = "devB") {
    return from.exchange.WriteMessage(data.GetData(), data.GetSize(), budget, tag, src, dst, "");
  }
  // Feeds bytes to a station and lets it process them.
  void Feed(CFakeLinkLine& to, const CByteArray& bytes) {
    to.inbox.push_back(bytes);
    // This step only takes frames in. Finished messages stay queued until a dispatch, so tests can
    // count them.
    to.exchange.ProcessReceived();
  }
  // Needs at least one written datagram. Parsing consumes its buffer, hence the copy. A frame that
  // is not an answer gives an empty list.
  std::vector<std::int32_t> LastAnswer(CFakeLinkLine& from) {
    CByteArray copy = from.written.back();
    auto frame = ParseCommFrames(copy);
    std::vector<std::int32_t> values;
    if (!frame || frame->GetKind() != CCommFrame::kAnswer) return values;
    for (int i = 0; i + 4 <= frame->GetBody().GetSize(); i += 4) {
      std::int32_t v = 0;
      std::memcpy(&v, frame->GetBody().GetData() + i, 4);
      values.push_back(v);
    }
    return values;
  }
};

TEST_F(LinkExchangeTest, MessagesOfManySizesArriveIntact) {
  for (int size : {1, 400, 490, 491, 5000, 100000, 400000}) {
    const CByteArray data = Pattern(size, size);
    ASSERT_EQ(0, Send(a, data)) << size;
    ASSERT_EQ(1u, b.exchange.GetQueueSize()) << size;
    const CCommMessage& m = *b.exchange.GetQueue().front();
    EXPECT_EQ(data, m.data) << size;
    EXPECT_EQ(CString("A"), m.sourceAddress);
    EXPECT_EQ(CString("B"), m.targetAddress);
    EXPECT_EQ(CString("devA"), m.sourceDevice);
    EXPECT_EQ(CString("devB"), m.targetDevice);
    EXPECT_EQ(1, m.tag);
    CByteArray out;
    CString from, device;
    // The device name matches without regard to case. The argument 1 leaves the message in the
    // queue, so the dispatch below still has one to drop.
    ASSERT_EQ(0, b.exchange.ReadMessage(out, 10, 1, "DEVB", from, device));
    EXPECT_EQ(data, out);
    b.exchange.DispatchReceived();  // no child: the message is dropped
    EXPECT_EQ(0u, b.exchange.GetQueueSize());
  }
  EXPECT_EQ(-1, a.exchange.GetCurrentMessageId());
}

// 494 + 18 bytes fill one 512-byte fragment exactly; one byte more needs a second. The burst then
// holds one frame more than that, the question.
TEST_F(LinkExchangeTest, FragmentCountFollowsTheMessageSize) {
  // Texts "A","B","devA","devB" with their zero bytes and the tag: 18 bytes.
  for (const auto& [data, fragments] : std::vector<std::pair<int, int>>{{494, 1}, {495, 2}}) {
    a.written.clear();
    ASSERT_EQ(0, Send(a, Pattern(data, 1)));
    const auto kinds = a.WrittenKinds();
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(fragments + 1, static_cast<int>(kinds.front().size())) << data;
    EXPECT_EQ(CCommFrame::kQuestion, kinds.front().back());
  }
}

TEST_F(LinkExchangeTest, WindowGrowsToTheLinkKindsLimit) {
  // The first burst has 10 fragments even where the limit is 1. The second has 80 under a limit of
  // 100, and lower limits cut it to 64, 32 or 1.
  for (const auto& [limit, second] : std::vector<std::pair<int, int>>{{64, 64}, {32, 32}, {1, 1}, {100, 80}}) {
    a.maxWindow = limit;
    a.written.clear();
    // The message needs 201 fragments, so the second burst is bounded by the window and not by
    // what is left to send.
    ASSERT_EQ(0, Send(a, Pattern(200 * 512, limit), 1, 100000)) << limit;
    const auto kinds = a.WrittenKinds();
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(11u, kinds[0].size()) << limit;  // 10 fragments and the question
    EXPECT_EQ(static_cast<size_t>(second + 1), kinds[1].size()) << limit;
    b.exchange.DispatchReceived();
  }
}

TEST_F(LinkExchangeTest, WindowHalvesWhenMostOfABurstIsLost) {
  // The second datagram is the second burst (the answers go the other way
  // through the same bus, so count only A's datagrams).
  int fromA = 0;
  // The hook sees datagrams from both stations and tells them apart by the source name of the
  // first frame. It parses a copy because parsing consumes the buffer.
  bus.hook = [&](int, CByteArray& bytes, bool&) {
    CByteArray copy = bytes;
    auto first = ParseCommFrames(copy);
    if (!first || first->GetSourceName() != CString("A")) return;
    if (++fromA != 2) return;
    // Damage the payload of 40 of the 64 fragments: each frame is 568 bytes.
    for (int f = 0; f < 40; ++f) bytes[f * 568 + 100] ^= 0xFF;
  };
  ASSERT_EQ(0, Send(a, Pattern(300 * 512, 3), 1, 100000));
  const auto kinds = a.WrittenKinds();
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(65u, kinds[1].size());
  // Only 24 of 64 fragments got through, so the window drops to 32; the question makes 33 frames.
  EXPECT_EQ(33u, kinds[2].size());
  EXPECT_EQ(40u, b.exchange.GetStats().frames.rejected[CCommFrameStats::kChecksum]);
}

TEST_F(LinkExchangeTest, LossyLineDeliversAndChildrenAnswerFromTheExchange) {
  bus.lossPercent = 10;
  bus.duplicatePercent = 10;
  bus.reorderPercent = 10;
  bus.corruptPercent = 10;
  int answered = 0;
  // Runs inside b's Exchange call, so the echo is a send nested in the dispatch. Returning true
  // claims the message, even when the read fails; false leaves it unclaimed.
  b.child = [&](const CString& name) {
    if (name.CompareNoCase("devB") != 0) return false;
    CByteArray in;
    CString fromStation, fromDevice;
    if (b.exchange.ReadMessage(in, 10, 0, "devB", fromStation, fromDevice) != 0) return true;
    // Echo the message back, reversed, to the sender.
    std::reverse(in.vec().begin(), in.vec().end());
    EXPECT_EQ(0, b.exchange.WriteMessage(in.GetData(), in.GetSize(), 100000, 1, "devB", fromDevice, fromStation));
    ++answered;
    return true;
  };
  for (int size : {1, 3000, 60000, 300000}) {
    const CByteArray data = Pattern(size, size + 1);
    ASSERT_EQ(0, Send(a, data, 1, 100000)) << size;
    b.exchange.Exchange();
    CByteArray back;
    CString station, device;
    ASSERT_EQ(0, a.exchange.ReadMessage(back, 1000, 1, "devA", station, device)) << size;
    std::reverse(back.vec().begin(), back.vec().end());
    EXPECT_EQ(data, back) << size;
    EXPECT_EQ(CString("B"), station);
    EXPECT_EQ(CString("devB"), device);
    // A read with argument 1 returns the oldest match and removes nothing. Without this drop the
    // next round would read the previous echo again.
    a.exchange.DispatchReceived();
  }
  EXPECT_EQ(4, answered);
  // These counts prove that the line really misbehaved; otherwise the test could pass on a clean
  // run.
  EXPECT_GT(bus.lost, 0);
  EXPECT_GT(bus.duplicated, 0);
  EXPECT_GT(bus.reordered, 0);
  EXPECT_GT(bus.corrupted, 0);
  EXPECT_GT(a.exchange.GetStats().frames.Total() + b.exchange.GetStats().frames.Total(), 0u);
}

// The budget is large enough that the retry limit ends the send, not time. Each try is one
// fragment and its question, kinds 1 and 2.
TEST_F(LinkExchangeTest, DeadLineRetriesALoneFragmentThreeTimes) {
  bus.lossPercent = 100;
  ASSERT_EQ(1, Send(a, Pattern(1, 1), 1, 1000000));
  const auto kinds = a.WrittenKinds();
  ASSERT_EQ(3u, kinds.size());
  for (const auto& k : kinds) EXPECT_EQ((std::vector<std::int32_t>{1, 2}), k);
}

TEST_F(LinkExchangeTest, DeadLineBudgetEndsWithTwoCancels) {
  bus.lossPercent = 100;
  // 2000 ms: two unanswered bursts of 100 steps of 10 ms use it up.
  ASSERT_EQ(5, Send(a, Pattern(1, 1), 1, 2000));
  const auto kinds = a.WrittenKinds();
  // Three datagrams go out before the two cancels, since two unanswered bursts must pass before
  // the budget is gone.
  ASSERT_EQ(5u, kinds.size());
  EXPECT_EQ((std::vector<std::int32_t>{8}), kinds[3]);
  EXPECT_EQ((std::vector<std::int32_t>{8}), kinds[4]);
  EXPECT_EQ(2u, a.exchange.GetStats().cancelsSent);
}

TEST_F(LinkExchangeTest, BudgetIsScaledByTheLink) {
  bus.lossPercent = 100;
  a.budgetScale = 10;  // as the modem link: 200 becomes 2000
  ASSERT_EQ(5, Send(a, Pattern(1, 1), 1, 200));
  EXPECT_EQ(5u, a.written.size());
}

// Each condition is set alone and reset before the next, so the result belongs to it. The line's
// own stop gives 4, the others 5, and no message id stays current.
TEST_F(LinkExchangeTest, InterruptionsEndASend) {
  bus.lossPercent = 100;
  a.writeWaiting = true;
  EXPECT_EQ(5, Send(a, Pattern(1, 1)));
  a.writeWaiting = false;
  a.controlOn = false;
  EXPECT_EQ(5, Send(a, Pattern(1, 1)));
  a.controlOn = true;
  a.stopRequested = true;
  EXPECT_EQ(5, Send(a, Pattern(1, 1)));
  a.stopRequested = false;
  a.ownStop = true;
  EXPECT_EQ(4, Send(a, Pattern(1, 1)));
  a.ownStop = false;
  EXPECT_EQ(-1, a.exchange.GetCurrentMessageId());
}

// An empty message counts as sent. The refusals come before anything reaches the line, and a
// missing remote address refuses even when the caller names a station.
TEST_F(LinkExchangeTest, WriteRefusals) {
  EXPECT_EQ(0, a.exchange.WriteMessage(nullptr, 0, 2000, 0, "x", "y", ""));
  EXPECT_TRUE(a.written.empty());
  a.remote = "";
  EXPECT_EQ(4, a.exchange.WriteMessage(reinterpret_cast<const BYTE*>("x"), 1, 2000, 0, "x", "y", "B"));
  a.remote = "B";
  a.ready = false;
  EXPECT_EQ(4, Send(a, Pattern(1, 1)));
  a.ready = true;
  a.lineOk = false;
  EXPECT_EQ(4, Send(a, Pattern(1, 1)));
  a.own = "";
  a.lineOk = true;
  EXPECT_EQ(4, Send(a, Pattern(1, 1)));
  EXPECT_TRUE(a.written.empty());
}

TEST_F(LinkExchangeTest, ScriptedAnswersMinusOneResendsAndMinusTwoEnds) {
  int questions = 0;
  // The script answers for b and assembles nothing. The first question gets -1, which makes a
  // resend everything; the second gets -2, which a takes as delivered.
  b.script = [&]() {
    CByteArray buffer;
    while (!b.inbox.empty()) {
      buffer.Append(b.inbox.front().GetData(), b.inbox.front().GetSize());
      b.inbox.pop_front();
    }
    while (auto f = ParseCommFrames(buffer)) {
      if (f->GetKind() != CCommFrame::kQuestion) continue;
      const std::int32_t value = ++questions == 1 ? -1 : -2;
      CCommFrame4 answer(reinterpret_cast<const BYTE*>(&value), 4, f->GetMessageId(), "B", "A");
      a.inbox.push_back(FrameBytes(answer));
    }
  };
  ASSERT_EQ(0, Send(a, Pattern(3 * 512, 1)));
  const auto kinds = a.WrittenKinds();
  ASSERT_EQ(2u, kinds.size());
  EXPECT_EQ(kinds[0], kinds[1]);  // every fragment again after -1
  // 3 * 512 + 18 bytes need four fragments, and the question makes five.
  EXPECT_EQ(5u, kinds[1].size());
}

// With index 1 held and index 0 missing the answer is 1. An unknown id gives -1 and a completed
// one -2, until twelve newer completed messages push it out and it counts as unknown again.
TEST_F(LinkExchangeTest, QuestionsAreAnsweredFromSlotsAndCompletedIds) {
  const CByteArray message = MessageBytes("A", "B", "s", "t", 1, std::string(1000, 'x'));
  Feed(b, Fragment(message, 77, 2, 1));
  Feed(b, FrameBytes(CCommFrame2(77, "A", "B")));
  EXPECT_EQ((std::vector<std::int32_t>{1}), LastAnswer(b));
  Feed(b, FrameBytes(CCommFrame2(78, "A", "B")));
  EXPECT_EQ((std::vector<std::int32_t>{-1}), LastAnswer(b));
  Feed(b, Fragment(message, 77, 2, 0));
  EXPECT_EQ(1u, b.exchange.GetQueueSize());
  Feed(b, FrameBytes(CCommFrame2(77, "A", "B")));
  EXPECT_EQ((std::vector<std::int32_t>{-2}), LastAnswer(b));
  // The answer swaps the names.
  CByteArray copy = b.written.back();
  auto answer = ParseCommFrames(copy);
  EXPECT_EQ(CString("B"), answer->GetSourceName());
  EXPECT_EQ(CString("A"), answer->GetTargetName());
  // Twelve more completed messages push 77 out of the list.
  for (int id = 100; id < 112; ++id) {
    Feed(b, Fragment(MessageBytes("A", "B", "s", "t", 1, "y"), id, 1, 0));
  }
  Feed(b, FrameBytes(CCommFrame2(77, "A", "B")));
  EXPECT_EQ((std::vector<std::int32_t>{-1}), LastAnswer(b));
}

// Twelve slots exist, so message 13 takes the one of message 1. Message 2 kept its slot and
// completes, which frees that slot for the late fragment of message 1.
TEST_F(LinkExchangeTest, ThirteenthMessageRecyclesTheFirstSlot) {
  const CByteArray message = MessageBytes("A", "B", "s", "t", 1, std::string(1000, 'x'));
  for (int id = 1; id <= 13; ++id) Feed(b, Fragment(message, id, 2, 0));
  EXPECT_EQ(1u, b.exchange.GetStats().recycledSlots);
  Feed(b, Fragment(message, 2, 2, 1));
  EXPECT_EQ(1u, b.exchange.GetQueueSize());
  // The first message lost its fragment: its second one claims a slot anew.
  Feed(b, Fragment(message, 1, 2, 1));
  EXPECT_EQ(1u, b.exchange.GetQueueSize());
  EXPECT_EQ(1u, b.exchange.GetStats().recycledSlots);  // a slot was free again
  Feed(b, Fragment(message, 13, 2, 1));
  EXPECT_EQ(2u, b.exchange.GetQueueSize());
}

// The fragment that arrives after the cancel starts a new slot holding index 1 only, so the
// message cannot complete.
TEST_F(LinkExchangeTest, CancelFreesTheSlot) {
  const CByteArray message = MessageBytes("A", "B", "s", "t", 1, std::string(1000, 'x'));
  Feed(b, Fragment(message, 5, 2, 0));
  Feed(b, FrameBytes(CCommFrame8(5, "A", "B")));
  for (const CCommRxSlot& slot : b.exchange.GetSlots()) EXPECT_TRUE(slot.IsFree());
  Feed(b, Fragment(message, 5, 2, 1));
  EXPECT_EQ(0u, b.exchange.GetQueueSize());
}

// The last content received for an index wins. Had the first fragment stayed, the data would begin
// with 500 z bytes.
TEST_F(LinkExchangeTest, RepeatedFragmentIsDroppedAndChangedOneReplaces) {
  const CByteArray good = MessageBytes("A", "B", "s", "t", 1, std::string(1000, 'x'));
  const CByteArray other = MessageBytes("A", "B", "s", "t", 1, std::string(1000, 'z'));
  Feed(b, Fragment(other, 9, 2, 0));
  Feed(b, Fragment(good, 9, 2, 0));  // different content: replaces
  Feed(b, Fragment(good, 9, 2, 0));  // the same again: dropped
  Feed(b, Fragment(good, 9, 2, 1));
  ASSERT_EQ(1u, b.exchange.GetQueueSize());
  EXPECT_EQ(std::string(1000, 'x'),
            std::string(b.exchange.GetQueue().front()->data.vec().begin(), b.exchange.GetQueue().front()->data.vec().end()));
}

// Two checks run in turn. The first frame names C and is dropped at once. The second names b,
// which matches B despite the case, but the message inside is for C.
TEST_F(LinkExchangeTest, ForeignFramesAndMessagesAreDropped) {
  Feed(b, Fragment(MessageBytes("A", "B", "s", "t", 1, "x"), 1, 1, 0, "A", "C"));
  EXPECT_EQ(1u, b.exchange.GetStats().foreignFrames);
  Feed(b, Fragment(MessageBytes("A", "C", "s", "t", 1, "x"), 2, 1, 0, "A", "b"));
  EXPECT_EQ(1u, b.exchange.GetStats().foreignMessages);
  EXPECT_EQ(0u, b.exchange.GetQueueSize());
}

TEST_F(LinkExchangeTest, MalformedMessagesAreDropped) {
  CTestBytes threeTexts;
  // The fourth text has no zero byte of its own, so it ends inside the tag's bytes and too few
  // remain for a tag. The other message has three bytes where the tag needs four.
  threeTexts.Raw("A").Byte(0).Raw("B").Byte(0).Raw("s").Byte(0).Raw("t").I32(1);
  CTestBytes noTag;
  noTag.Raw("A").Byte(0).Raw("B").Byte(0).Raw("s").Byte(0).Raw("t").Byte(0).Raw("abc");
  Feed(b, Fragment(threeTexts.Array(), 1, 1, 0));
  Feed(b, Fragment(noTag.Array(), 2, 1, 0));
  EXPECT_EQ(2u, b.exchange.GetStats().malformedMessages);
  EXPECT_EQ(0u, b.exchange.GetQueueSize());
  // An empty data part after the tag is a message.
  Feed(b, Fragment(MessageBytes("A", "B", "s", "t", 1, ""), 3, 1, 0));
  EXPECT_EQ(1u, b.exchange.GetQueueSize());
}

// The message has 6012 bytes in 12 fragments, while the cap of 4096 is filled by eight. It must
// not reach the queue, and the exchange must still work afterwards.
TEST_F(LinkExchangeTest, ReassemblyIsCapped) {
  b.exchange.SetReassemblyCap(4096);
  const CByteArray big = MessageBytes("A", "B", "s", "t", 1, std::string(6000, 'x'));
  const std::uint32_t count = (big.GetSize() + 511) / 512;
  for (std::uint32_t i = 0; i < count; ++i) Feed(b, Fragment(big, 4, count, i));
  EXPECT_GE(b.exchange.GetStats().cappedSlots, 1u);
  EXPECT_EQ(0u, b.exchange.GetQueueSize());
  // A message under the cap still completes.
  Feed(b, Fragment(MessageBytes("A", "B", "s", "t", 1, "small"), 5, 1, 0));
  EXPECT_EQ(1u, b.exchange.GetQueueSize());
}

TEST_F(LinkExchangeTest, TagZeroReplacesAndQueueLimits) {
  int id = 1;
  // A fresh id per message keeps the exchange from taking one for a repeat of another.
  auto queue = [&](const char* device, std::int32_t tag, const std::string& data) {
    Feed(b, Fragment(MessageBytes("A", "B", "s", device, tag, data), id++, 1, 0));
  };
  queue("t", 0, "old");
  queue("T", 0, "new");
  ASSERT_EQ(1u, b.exchange.GetQueueSize());
  EXPECT_EQ(std::vector<BYTE>({'n', 'e', 'w'}), b.exchange.GetQueue().front()->data.vec());
  queue("u", 1, "1");
  queue("u", 1, "2");
  EXPECT_EQ(3u, b.exchange.GetQueueSize());
  // 16 queued: a new tag-0 message pushes out the oldest tag-0 one.
  for (int i = 0; i < 13; ++i) queue(("d" + std::to_string(i)).c_str(), 1, "x");
  ASSERT_EQ(16u, b.exchange.GetQueueSize());
  // The only tag-0 message queued is the one holding "new", so it goes and the first message for u
  // becomes the front.
  queue("z", 0, "z");
  EXPECT_EQ(16u, b.exchange.GetQueueSize());
  EXPECT_EQ(CString("u"), b.exchange.GetQueue().front()->targetDevice);
  // At 160 the queue is emptied.
  for (int i = 0; i < 143; ++i) queue("v", 1, "x");
  EXPECT_EQ(159u, b.exchange.GetQueueSize());
  // The 160th message is lost together with the 159 before it.
  queue("v", 1, "x");
  EXPECT_EQ(0u, b.exchange.GetQueueSize());
  EXPECT_EQ(1u, b.exchange.GetStats().queueClears);
}

// Argument 1 returns the oldest match and leaves all three queued. Argument 0 returns the newest
// and leaves one. With no device name the read gives 3 although a message is still there.
TEST_F(LinkExchangeTest, ReadKeepsNewestOrAll) {
  for (int i = 0; i < 3; ++i) {
    Feed(b, Fragment(MessageBytes("A", "B", "s", "t", 1, std::string(1, static_cast<char>('0' + i))), 10 + i, 1, 0));
  }
  CByteArray out;
  CString station, device;
  ASSERT_EQ(0, b.exchange.ReadMessage(out, 10, 1, "t", station, device));
  EXPECT_EQ(std::vector<BYTE>{'0'}, out.vec());
  EXPECT_EQ(3u, b.exchange.GetQueueSize());
  ASSERT_EQ(0, b.exchange.ReadMessage(out, 10, 0, "t", station, device));
  EXPECT_EQ(std::vector<BYTE>{'2'}, out.vec());
  EXPECT_EQ(1u, b.exchange.GetQueueSize());
  EXPECT_EQ(3, b.exchange.ReadMessage(out, 10, 0, "", station, device));
}

TEST_F(LinkExchangeTest, ReadBudgetSteps) {
  CByteArray out;
  CString station = "keep", device = "keep";
  b.waits.clear();
  EXPECT_EQ(3, b.exchange.ReadMessage(out, 10, 0, "t", station, device));
  EXPECT_EQ(1, b.CountWaits(10));
  b.budgetScale = 10;
  b.waits.clear();
  EXPECT_EQ(3, b.exchange.ReadMessage(out, 10, 0, "t", station, device));
  // Each wait takes 2 from the budget, so 100 down to 10 makes 46 waits, while the unscaled budget
  // of 10 allows just one. A failed read leaves the output names untouched.
  EXPECT_EQ(46, b.CountWaits(10));  // 100, 98, ... while at least 10 is left
  EXPECT_EQ(CString("keep"), station);
  b.ready = false;
  EXPECT_EQ(3, b.exchange.ReadMessage(out, 10, 0, "t", station, device));
}

// The newest message is offered first. The one no child claims is counted and removed too, and the
// return value counts only the claimed one.
TEST_F(LinkExchangeTest, DispatchHandsTheNewestToItsChild) {
  std::vector<CString> collected;
  b.child = [&](const CString& name) {
    collected.push_back(name);
    return name == CString("t");
  };
  Feed(b, Fragment(MessageBytes("A", "B", "s", "t", 1, "1"), 1, 1, 0));
  Feed(b, Fragment(MessageBytes("A", "B", "s", "nobody", 1, "2"), 2, 1, 0));
  EXPECT_EQ(1, b.exchange.DispatchReceived());
  EXPECT_EQ((std::vector<CString>{"nobody", "t"}), collected);
  EXPECT_EQ(0u, b.exchange.GetQueueSize());
  EXPECT_EQ(1u, b.exchange.GetStats().unclaimedMessages);
  EXPECT_EQ(0, b.exchange.DispatchReceived());
}

// The hook looks at the first frame of a datagram, so a one-byte message adds its id once and
// answers add none. The id -1 is ruled out because it marks that no send is running.
TEST_F(LinkExchangeTest, MessageIdsDifferAndAreNeverZeroOrMinusOne) {
  std::vector<std::int32_t> ids;
  bus.hook = [&](int, CByteArray& bytes, bool&) {
    CByteArray copy = bytes;
    auto f = ParseCommFrames(copy);
    if (f && f->GetKind() == CCommFrame::kFragment) ids.push_back(f->GetMessageId());
  };
  for (int i = 0; i < 20; ++i) ASSERT_EQ(0, Send(a, Pattern(1, i)));
  ASSERT_EQ(20u, ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_NE(0, ids[i]);
    EXPECT_NE(-1, ids[i]);
    EXPECT_GE(ids[i], 0);
    if (i > 0) {
      EXPECT_NE(ids[i - 1], ids[i]);
    }
  }
}

}  // namespace
