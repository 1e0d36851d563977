#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "HostLinkTestSupport.h"
#include "hostlink/LinkFrameCodec.h"
#include "hostlink/LinkMessage.h"

using namespace hostlink_test;

namespace {

struct SeenFrame {
  std::uint32_t code;
  Bytes payload;
};

// Records the frames the parser accepts instead of building commands, and
// checks each against the frame rules on its own.
class RecordingChannel : public QueueChannel {
public:
  using QueueChannel::QueueChannel;
  std::vector<SeenFrame> seen;
  int invalid = 0;

protected:
  void OnLinkFrame(const BYTE* frame, std::uint32_t n) override {
    const Bytes payload(frame + 16, frame + 16 + n);
    const std::uint32_t length = frame[2] | (frame[3] << 8) | (frame[4] << 16) | (static_cast<std::uint32_t>(frame[5]) << 24);
    const bool ok = frame[0] == 0xFA && frame[1] == 0xFA && length == n && n <= 0x800000 && frame[6] == frame[7] &&
                    frame[6] == Xor(payload) && frame[16 + n] == 0xFB && frame[17 + n] == 0xFB;
    if (!ok) ++invalid;
    const std::uint32_t code = frame[8] | (frame[9] << 8) | (frame[10] << 16) | (static_cast<std::uint32_t>(frame[11]) << 24);
    seen.push_back({code, payload});
  }
};

class FrameParserTest : public ::testing::Test {
protected:
  void SetUp() override { channel = manager.CreateChannel<RecordingChannel>(); channel->SetActive(true); }

  // Feeds each chunk and polls once after it.
  void FeedAndPoll(const std::vector<Bytes>& chunks) {
    for (const Bytes& c : chunks) {
      channel->Feed(c);
      manager.PollActive(channel);
    }
  }
  std::vector<std::uint32_t> Codes() const {
    std::vector<std::uint32_t> codes;
    for (const SeenFrame& f : channel->seen) codes.push_back(f.code);
    return codes;
  }

  CLinkManager manager;
  RecordingChannel* channel = nullptr;
};

struct ParserCase {
  const char* name;
  std::vector<Bytes> chunks;               // each fed, then one poll
  std::vector<std::uint32_t> expectCodes;  // frames accepted, in order
  size_t expectLeft;                       // input bytes still held
};

Bytes Frame(std::uint32_t code, const std::string& payload) { return GoodFrame(code, Text(payload)); }

std::vector<ParserCase> ParserCases() {
  const Bytes a = Frame(0x10002, "alpha");
  const Bytes b = Frame(0x10014, "bravo!");
  const Bytes badCheck = RawFrame(0x10004, Text("xyz"), 0x11, 0x11);  // equal, but not the XOR
  const Bytes unequalCheck = RawFrame(0x10004, Text("xyz"), Xor(Text("xyz")), 0x00);
  const Bytes badEnd = RawFrame(0x10004, Text("xyz"), Xor(Text("xyz")), Xor(Text("xyz")), 0, {0xFB, 0xFC});
  const Bytes tooLong = Cat({{0xFA, 0xFA}, Le32(0x800001)});
  // A stray start mark that claims 40 payload bytes: the frame `a` inside
  // those 58 bytes goes down with it; `b` after them is taken.
  const Bytes stray = Cat({{0xFA, 0xFA}, Le32(40), {0x00, 0x00}});
  const size_t strayRest = 58 - stray.size() - a.size();
  return {
      {"one frame", {a}, {0x10002}, 0},
      {"noise before a frame", {Cat({{0x01, 0xFA, 0x00, 'n', 0xFB, 0xFA, 0x07}, a})}, {0x10002}, 0},
      // A noise byte 0xFA right before a frame pairs with its first mark byte:
      // the false start claims 0x5FA payload bytes (FA 05 00 00) and holds
      // everything up until they have come.
      {"0xFA right before a frame", {Cat({{0xFA}, a, b})}, {}, 48},
      {"frame split over three reads",
       {Bytes(a.begin(), a.begin() + 3), Bytes(a.begin() + 3, a.begin() + 17), Bytes(a.begin() + 17, a.end())},
       {0x10002},
       0},
      {"two frames in one read", {Cat({a, b})}, {0x10002, 0x10014}, 0},
      {"check equal but not the payload XOR", {Cat({badCheck, b})}, {0x10014}, 0},
      {"check bytes unequal", {Cat({unequalCheck, b})}, {0x10014}, 0},
      {"bad end mark drops the claimed frame", {Cat({badEnd, b})}, {0x10014}, 0},
      {"length above the limit drops six bytes", {Cat({tooLong, b})}, {0x10014}, 0},
      {"stray start mark holds up later frames",
       {Cat({stray, a}), Cat({Bytes(strayRest, 0x55), b})},
       {0x10014},
       0},
      {"fewer than 18 bytes wait", {Bytes(a.begin(), a.begin() + 17)}, {}, 17},
      {"empty payload", {GoodFrame(0x10002)}, {0x10002}, 0},
      {"reserved word is ignored", {GoodFrame(0x10002, Text("r"), 0xDEADBEEF)}, {0x10002}, 0},
      {"unknown code still a frame", {GoodFrame(0x1000F), GoodFrame(0x10010)}, {0x1000F, 0x10010}, 0},
  };
}

}  // namespace

TEST_F(FrameParserTest, Cases) {
  for (const ParserCase& c : ParserCases()) {
    SCOPED_TRACE(c.name);
    CLinkManager m;
    auto* ch = m.CreateChannel<RecordingChannel>();
    ch->SetActive(true);
    for (const Bytes& chunk : c.chunks) {
      ch->Feed(chunk);
      m.PollActive(ch);
    }
    std::vector<std::uint32_t> codes;
    for (const SeenFrame& f : ch->seen) codes.push_back(f.code);
    EXPECT_EQ(codes, c.expectCodes);
    EXPECT_EQ(ch->GetInputSize(), c.expectLeft);
    EXPECT_EQ(ch->invalid, 0);
  }
}

// A frame over the limit is refused with a line naming its size and the
// limit. Start marks inside what follows its header (its payload) are not
// said again; once a frame has been taken, the next refusal is.
TEST_F(FrameParserTest, AFrameOverTheLimitIsSaidWithItsSizeAndTheLimit) {
  const Bytes over = Cat({{0xFA, 0xFA}, Le32(0x800001), {0x00, 0x00}, Le32(0x10005), Le32(0)});
  const Bytes inside = Cat({{0xFA, 0xFA}, Le32(0x900000), Bytes(12, 0x33)});
  const Bytes later = Cat({{0xFA, 0xFA}, Le32(0xFFFFFFFF), Bytes(12, 0x44)});
  testing::internal::CaptureStderr();
  FeedAndPoll({Cat({over, inside, Frame(0x10002, "a")}), Cat({later, Frame(0x10014, "b")})});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Codes(), (std::vector<std::uint32_t>{0x10002, 0x10014}));
  EXPECT_EQ(said,
            "vexo_runtime: a host-link frame of 8388609 payload bytes (command 0x10005) was refused: a frame "
            "carries at most 8388608 bytes; its command is not carried out\n"
            "vexo_runtime: a host-link frame of 4294967295 payload bytes (command 0x44444444) was refused: a frame "
            "carries at most 8388608 bytes; its command is not carried out\n");
}

// A poll with nothing sent (the fuzzer's empty input): the channel reads no
// byte and nothing is parsed or answered.
TEST_F(FrameParserTest, APollWithNothingSentReadsNothing) {
  manager.PollActive(channel);
  FeedAndPoll({Bytes{}});
  EXPECT_TRUE(channel->seen.empty());
  EXPECT_TRUE(channel->writes.empty());
  EXPECT_EQ(channel->taken, 0u);
}

TEST_F(FrameParserTest, StrayStartMarkHoldsUntilItsClaimedBytesArrive) {
  const Bytes good = GoodFrame(0x10002, Text("later"));
  FeedAndPoll({Cat({{0xFA, 0xFA}, Le32(100), {0, 0}, Bytes(10, 0x20)}), good});
  EXPECT_TRUE(channel->seen.empty());  // 18 + 100 bytes claimed, fewer here
  FeedAndPoll({Bytes(118, 0x20), good});
  ASSERT_EQ(Codes(), std::vector<std::uint32_t>({0x10002}));
}

TEST_F(FrameParserTest, LengthOfExactlyTheLimitIsAccepted) {
  Bytes payload(0x800000, 0x5A);
  payload[12345] = 0x01;
  FeedAndPoll({GoodFrame(0x10005, payload)});
  ASSERT_EQ(channel->seen.size(), 1u);
  EXPECT_EQ(channel->seen[0].payload.size(), 0x800000u);
  EXPECT_EQ(channel->invalid, 0);
}

TEST_F(FrameParserTest, BurstBeyondTheInputLimitIsTakenOverSeveralPollsWithoutLoss) {
  // A frame of the largest length, noise before it and two small frames
  // after it: more than the input may hold at once. The rest waits in the
  // transport; every poll makes progress and nothing is dropped.
  const Bytes big = GoodFrame(0x10005, Bytes(0x800000, 0x33));
  const Bytes tail = Cat({GoodFrame(0x10002, Text("one")), GoodFrame(0x10014, Text("two"))});
  channel->Feed(Cat({Bytes(7, 0x00), big, tail}));
  for (int poll = 0; poll < 4 && channel->seen.size() < 3; ++poll) {
    manager.PollActive(channel);
    EXPECT_LE(channel->GetInputSize(), kMaxLinkInput);
  }
  EXPECT_EQ(Codes(), std::vector<std::uint32_t>({0x10005, 0x10002, 0x10014}));
  EXPECT_EQ(channel->GetInputSize(), 0u);
}

TEST_F(FrameParserTest, ManySmallFramesInOneReadAreAllTakenOverBoundedPolls) {
  Bytes stream;
  for (int i = 0; i < 500; ++i) stream = Cat({stream, GoodFrame(0x10002, Bytes(static_cast<size_t>(i % 37), 0x42))});
  channel->readLimit = 4096;
  FeedAndPoll({stream});
  // One poll takes its most frames; the rest waits in the input.
  EXPECT_EQ(channel->seen.size(), static_cast<size_t>(CLinkChannel::kMaxFramesPerPoll));
  EXPECT_EQ(channel->taken, stream.size());
  // Later polls take the rest although nothing new comes, never more than
  // the bound at a time.
  int polls = 1;
  while (channel->seen.size() < 500u && polls < 500) {
    const size_t before = channel->seen.size();
    EXPECT_EQ(manager.PollActive(channel), 0);
    EXPECT_LE(channel->seen.size() - before, static_cast<size_t>(CLinkChannel::kMaxFramesPerPoll));
    EXPECT_GT(channel->seen.size(), before);
    ++polls;
  }
  ASSERT_EQ(channel->seen.size(), 500u);
  EXPECT_EQ(polls, (500 + CLinkChannel::kMaxFramesPerPoll - 1) / CLinkChannel::kMaxFramesPerPoll);
  for (size_t i = 0; i < 500; ++i) EXPECT_EQ(channel->seen[i].payload.size(), i % 37) << i;
  EXPECT_EQ(channel->GetInputSize(), 0u);
  EXPECT_FALSE(channel->HasPendingLinkWork());
}

TEST_F(FrameParserTest, UnframedChannelKeepsBytesForThePortFunctions) {
  CLinkManager m;
  auto* ch = m.CreateChannel<RecordingChannel>();  // not made active: unframed
  ch->Feed(GoodFrame(0x10002, Text("x")));
  EXPECT_GT(m.PollActive(ch), 0);
  EXPECT_TRUE(ch->seen.empty());
  EXPECT_EQ(ch->GetInputSize(), 19u);
}

// Random byte streams: noise, good frames, damaged frames, cut frames and
// huge lengths, fed in random pieces. The parser must never accept a frame
// that breaks the rules (checked on its own by the recording channel).
TEST_F(FrameParserTest, RandomStreamsNeverYieldABadFrame) {
  std::mt19937 rng(20240917);
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int accepted = 0;
  for (int round = 0; round < 200; ++round) {
    CLinkManager m;
    auto* ch = m.CreateChannel<RecordingChannel>();
    ch->SetActive(true);
    Bytes stream;
    const int segments = rnd(1, 30);
    for (int s = 0; s < segments; ++s) {
      Bytes payload(static_cast<size_t>(rnd(0, 300)));
      for (auto& v : payload) v = static_cast<std::uint8_t>(rnd(0, 255));
      Bytes frame = GoodFrame(static_cast<std::uint32_t>(0x10000 + rnd(0, 0x20)), payload,
                              static_cast<std::uint32_t>(rnd(0, 1 << 30)));
      switch (rnd(0, 6)) {
        case 0:  // noise, rich in marks
          for (int i = rnd(1, 40); i > 0; --i) frame = Cat({frame, {static_cast<std::uint8_t>(rnd(0, 3) ? 0xFA : rnd(0, 255))}});
          frame.erase(frame.begin(), frame.begin() + 18);
          break;
        case 1:  // a damaged byte anywhere
          frame[static_cast<size_t>(rnd(2, static_cast<int>(frame.size()) - 1))] ^= static_cast<std::uint8_t>(rnd(1, 255));
          break;
        case 2:  // cut short
          frame.resize(static_cast<size_t>(rnd(1, static_cast<int>(frame.size()) - 1)));
          break;
        case 3:  // a start mark with a huge length
          frame = Cat({{0xFA, 0xFA}, Le32(static_cast<std::uint32_t>(rnd(0x700000, 0x7FFFFFFF)))});
          break;
        default:
          break;
      }
      stream = Cat({stream, frame});
    }
    for (size_t at = 0; at < stream.size();) {
      const size_t n = std::min(stream.size() - at, static_cast<size_t>(rnd(1, 5000)));
      ch->Feed(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(at + n)));
      m.PollActive(ch);
      at += n;
    }
    EXPECT_EQ(ch->invalid, 0);
    accepted += static_cast<int>(ch->seen.size());
  }
  EXPECT_GT(accepted, 100);  // the stream's good frames do get through
}

// Frames of real commands whose check fails, in noise, through the real
// command factory: no command runs and nothing is answered.
TEST(FrameParserDispatch, DamagedCommandFramesRunNothing) {
  ScopedProgramDirectory dir;
  SetDownloadPending(false);
  QuietShell shell;
  CShellServicesScope scope(&shell);
  MemoryContainer container;
  FakeLinkHost host(&container.disks);
  CLinkManager m(&host);
  auto* ch = m.CreateChannel<QueueChannel>();
  ch->SetActive(true);
  std::mt19937 rng(7);
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::uint32_t codes[] = {0x10003, 0x10004, 0x10005, 0x10007, 0x10008, 0x1000C, 0x1000D, 0x10011, 0x10013};
  for (int round = 0; round < 300; ++round) {
    const std::uint32_t code = codes[rnd(0, 8)];
    Bytes payload = Cat({Str("VEXO_CTRLDOC"), Block(Bytes(static_cast<size_t>(rnd(0, 64)), 0x61))});
    const std::uint8_t x = Xor(payload);
    Bytes frame;
    switch (rnd(0, 2)) {
      case 0: frame = RawFrame(code, payload, static_cast<std::uint8_t>(x ^ rnd(1, 255)), static_cast<std::uint8_t>(x ^ rnd(1, 255))); break;
      case 1: frame = RawFrame(code, payload, x, static_cast<std::uint8_t>(x ^ 0x80)); break;
      default: frame = RawFrame(code, payload, x, x, 0, {0xFB, static_cast<std::uint8_t>(rnd(0, 0xFA))}); break;
    }
    Bytes noise(static_cast<size_t>(rnd(0, 20)));
    for (auto& v : noise) v = static_cast<std::uint8_t>(rnd(0, 1) ? 0xFA : rnd(0, 255));
    // Noise is kept from completing a frame of its own: no FB FB in it.
    for (size_t i = 1; i < noise.size(); ++i) if (noise[i] == 0xFB && noise[i - 1] == 0xFB) noise[i] = 0;
    ch->Feed(Cat({noise, frame}));
    m.PollActive(ch);
  }
  EXPECT_TRUE(ch->writes.empty());
  EXPECT_EQ(host.startRequests, 0);
  EXPECT_EQ(host.stopRequests, 0);
  int r = -1;
  container.Read("VEXO_CTRLDOC", 0, &r);
  EXPECT_EQ(r, 2);
  EXPECT_FALSE(dir.Exists("VexoE.ini"));
  EXPECT_FALSE(IsDownloadPending());
}
