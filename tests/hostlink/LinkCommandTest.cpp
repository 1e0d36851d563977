#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "HostLinkTestSupport.h"
#include "hostlink/HostLinkSettings.h"
#include "hostlink/LinkMessage.h"
#include "hostlink/LinkMsgCommands.h"
#include "os/Clock.h"
#include "os/Messages.h"
#include "storage/SectorExtent.h"
#include "support/DurabilitySteps.h"

using namespace hostlink_test;

namespace {

class LinkCommandTest : public ::testing::Test, protected LinkTestBed {
protected:
  void SetUp() override {
    SetDownloadPending(false);
    manager = std::make_unique<CLinkManager>(&host, settings);
    channel = manager->CreateChannel<QueueChannel>();
    channel->SetActive(true);
  }
  void TearDown() override { SetDownloadPending(false); }

  // Sends the frames and polls once; the frames the runtime wrote in answer
  // (each Write call is one frame).
  std::vector<Bytes> Send(const Bytes& frames) {
    channel->writes.clear();
    channel->Feed(frames);
    manager->PollActive(channel);
    return channel->writes;
  }
  std::vector<Bytes> Command(std::uint32_t code, const Bytes& payload = {}) { return Send(GoodFrame(code, payload)); }

  Bytes Entry(const char* name) { return container.Read(name); }

  CHostLinkSettings settings;
  std::unique_ptr<CLinkManager> manager;
  QueueChannel* channel = nullptr;
};

Bytes SettingsBlock(const std::string& massPath = "") {
  return Cat({Le32(1024), Le32(8192), Le32(65536), Str(massPath), Le32(1024), Le32(2048), Le32(30), Le32(500), Le32(5)});
}

Bytes BeginPayload(const std::string& massPath = "") { return Cat({Str(""), Block(SettingsBlock(massPath))}); }

Bytes EndPayload() { return Cat({Str(""), Block({})}); }

Bytes Packed(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes z(size);
  EXPECT_EQ(compress(z.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
  z.resize(size);
  return Cat({Text("VEXOZIPE"), Le32(static_cast<std::uint32_t>(data.size())),
              Le32(static_cast<std::uint32_t>(data.size())), z});
}

Bytes Pattern(size_t n) {
  Bytes b(n);
  std::uint32_t x = 12345;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = static_cast<std::uint8_t>(x >> 16);
  }
  return b;
}

}  // namespace

// --- acknowledgements and replies ------------------------------------------------

TEST_F(LinkCommandTest, AckOnlyCommandsGetExactlyOneAcknowledgement) {
  const struct {
    std::uint32_t code;
    Bytes payload;
  } cases[] = {
      {0x10002, {}},
      {0x1000A, Block(Text("ignored"))},
      {0x1000E, Le32(77)},
      {0x10012, Cat({Str("s"), Le32(3), Le32(0), Text("abc")})},
      {0x10014, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Command(c.code, c.payload), std::vector<Bytes>({AckFrame(c.code)}));
  }
}

TEST_F(LinkCommandTest, AcknowledgementIsByteExact) {
  // 01 00 01 00 code, 00000000, then the code and the program directory.
  const std::string dirText = GetAppDirectory().str();
  const Bytes payload = Cat({Le32(0x10002), Le32(static_cast<std::uint32_t>(dirText.size())), Text(dirText)});
  const Bytes expected = Cat({{0xFA, 0xFA}, Le32(static_cast<std::uint32_t>(payload.size())), {Xor(payload), Xor(payload)},
                              {0x01, 0x00, 0x01, 0x00}, {0, 0, 0, 0}, payload, {0xFB, 0xFB}});
  EXPECT_EQ(Command(0x10002), std::vector<Bytes>({expected}));
}

TEST_F(LinkCommandTest, HelloAndCodesWithoutCommandAreNotAnswered) {
  for (std::uint32_t code : {0x10001u, 0x10009u, 0x1000Bu, 0x1000Fu, 0x10010u, 0x10016u, 0x20001u}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(Command(code, Cat({Le32(5), Str("x")})).empty());
  }
  EXPECT_EQ(channel->GetInputSize(), 0u);
}

TEST_F(LinkCommandTest, VersionReplyIsByteExactAndPrecedesTheAck) {
  // "VEXO 嵌入版 5.5  ( 10.0000 )" in GBK, two blanks before the parenthesis.
  const Bytes text = Cat({Text("VEXO "), {0xC7, 0xB6, 0xC8, 0xEB, 0xB0, 0xE6}, Text(" 5.5  ( 10.0000 )")});
  const Bytes reply = GoodFrame(0x10011, Cat({Le32(static_cast<std::uint32_t>(text.size())), text}));
  EXPECT_EQ(Command(0x10011, Text("anything")), std::vector<Bytes>({reply, AckFrame(0x10011)}));
}

TEST_F(LinkCommandTest, CpuTypeReplyIsByteExact) {
  const Bytes reply = {0xFA, 0xFA, 0x07, 0, 0, 0, 0x55, 0x55, 0x15, 0x00, 0x01, 0x00, 0, 0, 0, 0,
                       0x03, 0, 0, 0, 'X', '8', '6', 0xFB, 0xFB};
  EXPECT_EQ(Command(0x10015), std::vector<Bytes>({reply, AckFrame(0x10015)}));
}

TEST_F(LinkCommandTest, StopWhileIdleAnswersAnEmptyStopFrameFirst) {
  const Bytes emptyStop = {0xFA, 0xFA, 0, 0, 0, 0, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0xFB, 0xFB};
  EXPECT_EQ(Command(0x10003), std::vector<Bytes>({emptyStop, AckFrame(0x10003)}));
  EXPECT_EQ(host.stopRequests, 1);
}

TEST_F(LinkCommandTest, StopWhileRunningOnlyAcknowledges) {
  host.runState = 2;
  host.stopStaysRunning = true;  // the posted stop has not run yet
  EXPECT_EQ(Command(0x10003), std::vector<Bytes>({AckFrame(0x10003)}));
  EXPECT_EQ(host.stopRequests, 1);
}

TEST_F(LinkCommandTest, SeveralCommandsInOneReadAnswerInOrder) {
  const auto out = Send(Cat({GoodFrame(0x10015), GoodFrame(0x10002), GoodFrame(0x10014)}));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[1], AckFrame(0x10015));
  EXPECT_EQ(out[2], AckFrame(0x10002));
  EXPECT_EQ(out[3], AckFrame(0x10014));
}

// --- entries ------------------------------------------------------------------------

TEST_F(LinkCommandTest, GetFileOf2048BytesIsSentUnpacked) {
  const Bytes data = Pattern(2048);
  ASSERT_EQ(container.disks.WriteEntry("E2048", ToArray(data), 0), 0);
  const auto out = Command(0x10006, Str("E2048"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], GoodFrame(0x10005, Cat({Str("E2048"), Block(data)})));
  EXPECT_EQ(out[1], AckFrame(0x10006));
}

TEST_F(LinkCommandTest, GetFileOf2049BytesIsSentPacked) {
  const Bytes data = Pattern(2049);
  ASSERT_EQ(container.disks.WriteEntry("E2049", ToArray(data), 0), 0);
  const auto out = Command(0x10006, Str("E2049"));
  ASSERT_EQ(out.size(), 2u);
  const Bytes& f = out[0];
  const Bytes head = Cat({Str("E2049")});
  ASSERT_GT(f.size(), 16 + head.size() + 4 + 16 + 2);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), f.begin() + 16));
  const size_t block = 16 + head.size() + 4;
  EXPECT_EQ(Bytes(f.begin() + static_cast<std::ptrdiff_t>(block), f.begin() + static_cast<std::ptrdiff_t>(block + 16)),
            Cat({Text("VEXOZIPE"), Le32(2049), Le32(2049)}));
  Bytes inflated(2049);
  uLongf size = 2049;
  ASSERT_EQ(uncompress(inflated.data(), &size, f.data() + block + 16, static_cast<uLong>(f.size() - block - 16 - 2)),
            Z_OK);
  EXPECT_EQ(inflated, data);
  EXPECT_EQ(out[1], AckFrame(0x10006));
}

TEST_F(LinkCommandTest, GetFileOfAMissingEntryAnswersAnEmptyBlock) {
  EXPECT_EQ(Command(0x10006, Str("NOPE")),
            std::vector<Bytes>({GoodFrame(0x10005, Cat({Str("NOPE"), Block({})})), AckFrame(0x10006)}));
}

TEST_F(LinkCommandTest, FileDataIsStoredAsReceivedPackedOrNot) {
  const Bytes window = Pattern(5000);
  EXPECT_EQ(Command(0x10005, Cat({Str("VEXO_WND_7"), Block(Packed(window))})), std::vector<Bytes>({AckFrame(0x10005)}));
  EXPECT_EQ(Command(0x10005, Cat({Str("VEXO_STGY"), Block(Text("plain"))})), std::vector<Bytes>({AckFrame(0x10005)}));
  EXPECT_EQ(Entry("VEXO_WND_7"), window);  // the facade unpacks what was stored packed
  EXPECT_EQ(Entry("VEXO_STGY"), Text("plain"));
}

TEST_F(LinkCommandTest, PayloadFieldsThatDoNotFitReadAsEmpty) {
  // The block claims more bytes than follow: stored as an empty entry.
  EXPECT_EQ(Command(0x10005, Cat({Str("SHORT"), Le32(100), Text("abc")})), std::vector<Bytes>({AckFrame(0x10005)}));
  int result = -1;
  EXPECT_TRUE(container.Read("SHORT", 0, &result).empty());
  EXPECT_EQ(result, 0);
  // A name whose count runs past the end: no name, nothing stored, no ack.
  EXPECT_TRUE(Command(0x10005, Cat({Le32(50), Text("abc")})).empty());
}

TEST_F(LinkCommandTest, FailedEntryWriteIsNotAcknowledgedAndSpoilsTheDownload) {
  ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
  container.disk0->failWrites = true;
  EXPECT_TRUE(Command(0x10005, Cat({Str("VEXO_CTRLDOC"), Block(Text("doc"))})).empty());
  container.disk0->failWrites = false;
  EXPECT_EQ(Command(0x10005, Cat({Str("VEXO_STGY"), Block(Text("s"))})), std::vector<Bytes>({AckFrame(0x10005)}));
  // The end is refused: no marker, starts stay blocked.
  EXPECT_TRUE(Command(0x1000D, EndPayload()).empty());
  int result = -1;
  container.Read("filedownloadok", 0, &result);
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(IsDownloadPending());
  Command(0x10004);
  EXPECT_EQ(host.startRequests, 0);
  // A new download that goes well completes.
  ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
  ASSERT_EQ(Command(0x10005, Cat({Str("VEXO_CTRLDOC"), Block(Text("doc"))})), std::vector<Bytes>({AckFrame(0x10005)}));
  EXPECT_EQ(Command(0x1000D, EndPayload()), std::vector<Bytes>({AckFrame(0x1000D)}));
  EXPECT_EQ(Entry("filedownloadok"), Bytes({0x4F}));
  EXPECT_FALSE(IsDownloadPending());
}

// An entry that would not read back as it came is refused where it is
// stored: one packed with an unpacked size that is not below 10240000 bytes
// (every reader would take its packed bytes for plain ones), and one whose
// packed data does not unpack. It is not acknowledged (the no-op after it
// is), standard error names it and says why, nothing of it is stored, and
// the download cannot end.
TEST_F(LinkCommandTest, AnEntryThatCannotBeReadBackIsRefusedWhereItIsStoredAndSaysWhy) {
  const Bytes packed = Packed(Pattern(3000));
  Bytes pastLimit = packed;
  for (size_t at : {8u, 12u}) {
    const Bytes length = Le32(10240000);
    std::copy(length.begin(), length.end(), pastLimit.begin() + static_cast<std::ptrdiff_t>(at));
  }
  Bytes corrupt = packed;
  corrupt[20] ^= 0xFF;
  const struct {
    const char* name;
    Bytes data;
    const char* says;
  } cases[] = {
      {"VEXO_DATACENTRE", pastLimit,
       "vexo_runtime: the entry VEXO_DATACENTRE from the host link was not stored: it came packed, and its unpacked "
       "size, 10240000 bytes, is not below the 10240000 bytes a packed entry may have, so it could not be read "
       "back; the download cannot end\n"},
      {"VEXO_WND_1", corrupt,
       "vexo_runtime: the entry VEXO_WND_1 from the host link was not stored: it came packed, but its data does not "
       "unpack to the 3000 bytes it declares; the download cannot end\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
    testing::internal::CaptureStderr();
    const auto answers = Send(Cat({GoodFrame(0x10005, Cat({Str(c.name), Block(c.data)})), GoodFrame(0x10002)}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.says);
    EXPECT_EQ(answers, std::vector<Bytes>({AckFrame(0x10002)}));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Command(0x1000D, EndPayload()).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vexo_runtime: the download from the host link did not end: a command of it was not carried out\n");
    EXPECT_TRUE(IsDownloadPending());
    int result = -1;
    container.Read(c.name, 0, &result);
    EXPECT_EQ(result, 2);
  }
  // The same packed data under lengths that tell the truth is stored.
  ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
  EXPECT_EQ(Command(0x10005, Cat({Str("VEXO_DATACENTRE"), Block(packed)})), std::vector<Bytes>({AckFrame(0x10005)}));
  EXPECT_EQ(Command(0x1000D, EndPayload()), std::vector<Bytes>({AckFrame(0x1000D)}));
  EXPECT_EQ(Entry("VEXO_DATACENTRE"), Pattern(3000));
}

// An entry that does not fit disk 0 is answered at once: no
// acknowledgement (the no-op after it is answered), and standard error says
// that the disk is full and by how much: an entry of n bytes takes
// n / 1008 + 1 sectors. The project from before keeps its sectors until the
// download has ended, and the line says how many.
TEST_F(LinkCommandTest, AnEntryThatOverflowsDiskZeroIsAnsweredAtOnceWithHowMuchIsMissing) {
  // 200000 / 1008 + 1 = 199 sectors.
  ASSERT_EQ(container.disks.WriteEntry("VEXO_WND_1", ToArray(Pattern(200000)), 0), 0);
  ASSERT_EQ(Command(0x10008), std::vector<Bytes>({AckFrame(0x10008)}));
  ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
  const std::uint64_t free = CountSectors(container.disk0->GetFreeList());
  // (free + 9) * 1008 bytes take free + 10 sectors.
  const size_t size = static_cast<size_t>(free + 9) * 1008;
  testing::internal::CaptureStderr();
  const auto answers = Send(Cat({GoodFrame(0x10005, Cat({Str("VEXO_WND_2"), Block(Pattern(size))})), GoodFrame(0x10002)}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vexo_runtime: the entry VEXO_WND_2 from the host link was not stored: container disk 0 (VexoE.Dat) is "
            "full: its " + std::to_string(size) + " bytes take " + std::to_string(free + 10) + " sectors and " +
                std::to_string(free) +
                " are free, 10 sectors (10080 bytes) too few, and the project from before keeps 199 sectors until "
                "the download has ended; the download cannot end\n");
  EXPECT_EQ(answers, std::vector<Bytes>({AckFrame(0x10002)}));
  // Nothing was taken for it, and an entry that takes every free sector is
  // stored: a new entry needs room for its bytes once, not twice.
  EXPECT_EQ(CountSectors(container.disk0->GetFreeList()), free);
  EXPECT_EQ(Command(0x10005, Cat({Str("VEXO_WND_3"), Block(Pattern((free - 1) * 1008))})),
            std::vector<Bytes>({AckFrame(0x10005)}));
}

TEST_F(LinkCommandTest, FailedMarkerWriteIsNotAcknowledgedAndKeepsStartsBlocked) {
  ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
  container.disk0->failWrites = true;
  EXPECT_TRUE(Command(0x1000D, EndPayload()).empty());
  container.disk0->failWrites = false;
  EXPECT_TRUE(IsDownloadPending());
  int result = -1;
  container.Read("filedownloadok", 0, &result);
  EXPECT_EQ(result, 2);
}

TEST_F(LinkCommandTest, FailedMarkerDeleteAtTheBeginIsNotAcknowledgedAndTheDownloadCannotEnd) {
  ASSERT_EQ(container.disks.WriteEntry("filedownloadok", ToArray({0x4F}), 0), 0);
  container.disk0->failWrites = true;  // the directory without the marker cannot be committed
  EXPECT_TRUE(Command(0x1000C, BeginPayload()).empty());
  container.disk0->failWrites = false;
  EXPECT_TRUE(IsDownloadPending());
  EXPECT_TRUE(Command(0x1000D, EndPayload()).empty());
  EXPECT_TRUE(IsDownloadPending());
}

TEST_F(LinkCommandTest, FailedDeleteOfTheOldRetainedValuesAtTheEndIsNotAcknowledgedAndKeepsTheDownloadOpen) {
  ASSERT_EQ(container.disks.WriteEntry("SaveInfo.bin", ToArray(Text("retained")), 1), 0);
  // The clear leaves the old project's state until its download ends.
  ASSERT_EQ(Command(0x10008), std::vector<Bytes>({AckFrame(0x10008)}));
  ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
  EXPECT_EQ(container.Read("SaveInfo.bin", 1), Text("retained"));
  container.disk1->failWrites = true;
  EXPECT_TRUE(Command(0x1000D, EndPayload()).empty());
  container.disk1->failWrites = false;
  EXPECT_TRUE(IsDownloadPending());
  int result = -1;
  container.Read("filedownloadok", 0, &result);
  EXPECT_EQ(result, 2);
  // The download is still open: its end again completes it.
  EXPECT_EQ(Command(0x1000D, EndPayload()), std::vector<Bytes>({AckFrame(0x1000D)}));
  EXPECT_FALSE(IsDownloadPending());
  container.Read("SaveInfo.bin", 1, &result);
  EXPECT_EQ(result, 2);
}

// --- download bracket ------------------------------------------------------------------

TEST_F(LinkCommandTest, DownloadBeginAndEnd) {
  ASSERT_EQ(container.disks.WriteEntry("filedownloadok", ToArray({0x4F}), 0), 0);

  EXPECT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
  EXPECT_TRUE(IsDownloadPending());
  EXPECT_EQ(host.cacheClears, 1);
  int result = -1;
  container.Read("filedownloadok", 0, &result);
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(dir.Exists("VexoE.ini"));
  EXPECT_EQ(host.projectFolderCleans, 0);  // cleaned only at the end

  EXPECT_EQ(Command(0x1000D, EndPayload()), std::vector<Bytes>({AckFrame(0x1000D)}));
  EXPECT_FALSE(IsDownloadPending());
  EXPECT_EQ(Entry("filedownloadok"), Bytes({0x4F}));
  // The folders themselves are the main frame's (FrmMainHostLinkTest).
  EXPECT_EQ(host.projectFolderCleans, 1);
}

TEST_F(LinkCommandTest, ADownloadCommitsItsEntriesOnceAtItsEnd) {
  ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
  const int before = container.disk0->directoryCommits;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "VEXO_WND_" + std::to_string(i);
    ASSERT_EQ(Command(0x10005, Cat({Str(name), Block(Text("window " + std::to_string(i)))})),
              std::vector<Bytes>({AckFrame(0x10005)}));
  }
  EXPECT_EQ(container.disk0->directoryCommits, before);
  EXPECT_EQ(Command(0x1000D, EndPayload()), std::vector<Bytes>({AckFrame(0x1000D)}));
  // One commit puts the entries and the marker on the disk together.
  EXPECT_EQ(container.disk0->directoryCommits, before + 1);
  EXPECT_EQ(Entry("VEXO_WND_39"), Text("window 39"));
  EXPECT_EQ(Entry("filedownloadok"), Bytes({0x4F}));
}

TEST_F(LinkCommandTest, ABeginAfterAClearOrABeginGoesOnWithTheOpenDownloadAndNothingIsCommittedBeforeItsEnd) {
  ASSERT_EQ(container.disks.WriteEntry("VEXO_CTRLDOC", ToArray(Text("old doc")), 0), 0);
  const int before = container.disk0->directoryCommits;
  ASSERT_EQ(Command(0x10008), std::vector<Bytes>({AckFrame(0x10008)}));
  ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
  ASSERT_EQ(Command(0x10005, Cat({Str("VEXO_STGY"), Block(Text("first"))})), std::vector<Bytes>({AckFrame(0x10005)}));
  ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
  ASSERT_EQ(Command(0x10005, Cat({Str("VEXO_WND_1"), Block(Text("w"))})), std::vector<Bytes>({AckFrame(0x10005)}));
  EXPECT_EQ(container.disk0->directoryCommits, before) << "a part of the download reached the file";
  EXPECT_EQ(Command(0x1000D, EndPayload()), std::vector<Bytes>({AckFrame(0x1000D)}));
  // Read as a restart reads the file.
  ASSERT_EQ(container.disks.RevertDisk(0), 0);
  EXPECT_EQ(Entry("VEXO_STGY"), Text("first"));
  EXPECT_EQ(Entry("VEXO_WND_1"), Text("w"));
  EXPECT_EQ(Entry("filedownloadok"), Bytes({0x4F}));
  int result = -1;
  container.Read("VEXO_CTRLDOC", 0, &result);
  EXPECT_EQ(result, 2) << "the clear did not reach the file with the download";
}

// A download whose client is gone (its connection closed, the client quiet
// for the time-out, or the runtime ending before the end came) is dropped
// whole: read as a restart reads the file, disk 0 holds the old project
// with its marker, the old project's retained values and state files are
// there, starts are allowed again and start the old project.
TEST_F(LinkCommandTest, ADownloadWhoseClientIsGoneIsDroppedWholeAndTheOldProjectStarts) {
  enum class Gone { closed, quiet, runtimeEnds };
  const struct {
    Gone how;
    bool clearFirst;
  } cases[] = {{Gone::closed, true}, {Gone::closed, false}, {Gone::quiet, true},
               {Gone::quiet, false}, {Gone::runtimeEnds, true}, {Gone::runtimeEnds, false}};
  FakeClock clock(0, 0, 5000);
  SetClockForTests(&clock);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how == Gone::closed ? "connection closed" : c.how == Gone::quiet ? "client quiet"
                                                                                               : "runtime ends") +
                 (c.clearFirst ? ", clear first" : ", no clear"));
    if (!manager) SetUp();
    ASSERT_EQ(container.disks.WriteEntry("VEXO_CTRLDOC", ToArray(Text("old doc")), 0), 0);
    ASSERT_EQ(container.disks.WriteEntry("VEXO_WND_1", ToArray(Text("old window")), 0), 0);
    ASSERT_EQ(container.disks.WriteEntry("filedownloadok", ToArray({0x4F}), 0), 0);
    ASSERT_EQ(container.disks.WriteEntry("SaveInfo.bin", ToArray(Text("retained")), 1), 0);
    dir.WriteText("UserInfo.bin", "users");
    if (c.clearFirst) {
      ASSERT_EQ(Command(0x10008), std::vector<Bytes>({AckFrame(0x10008)}));
    }
    ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
    for (const char* name : {"VEXO_CTRLDOC", "VEXO_WND_2", "VEXO_STGY"}) {
      ASSERT_EQ(Command(0x10005, Cat({Str(name), Block(Text("new"))})), std::vector<Bytes>({AckFrame(0x10005)}));
    }
    switch (c.how) {
      case Gone::closed:
        manager->OnLinkPeerGone(*channel);
        break;
      case Gone::quiet:
        clock.Advance(CLinkManager::kDownloadTimeoutMs - 1);
        manager->PollActive(channel);
        EXPECT_TRUE(IsDownloadPending()) << "dropped before the time-out";
        clock.Advance(1);
        manager->PollActive(channel);
        break;
      case Gone::runtimeEnds:
        manager.reset();
        break;
    }
    EXPECT_FALSE(IsDownloadPending());
    ASSERT_EQ(container.disks.RevertDisk(0), 0);
    EXPECT_EQ(Entry("VEXO_CTRLDOC"), Text("old doc"));
    EXPECT_EQ(Entry("VEXO_WND_1"), Text("old window"));
    EXPECT_EQ(Entry("filedownloadok"), Bytes({0x4F}));
    int result = -1;
    container.Read("VEXO_WND_2", 0, &result);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(container.Read("SaveInfo.bin", 1), Text("retained"));
    EXPECT_TRUE(dir.Exists("UserInfo.bin"));
    const int startsBefore = host.startRequests;
    if (manager) {
      EXPECT_EQ(Command(0x10004), std::vector<Bytes>({AckFrame(0x10004)}));
    } else {
      host.RequestStartRun();
    }
    EXPECT_EQ(host.startRequests, startsBefore + 1);
    EXPECT_EQ(host.startedWith, Text("old doc"));
    host.runState = kRunStateIdle;
  }
  ResetClockForTests();
}

TEST_F(LinkCommandTest, ADownloadGoingOnIsNotDroppedAndAGoneClientOfAnotherChannelDropsNothing) {
  FakeClock clock(0, 0, 5000);
  SetClockForTests(&clock);
  ASSERT_EQ(Command(0x10008), std::vector<Bytes>({AckFrame(0x10008)}));
  ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
  for (int i = 0; i < 3; ++i) {
    clock.Advance(CLinkManager::kDownloadTimeoutMs - 1);
    const std::string name = "VEXO_WND_" + std::to_string(i);
    ASSERT_EQ(Command(0x10005, Cat({Str(name), Block(Text("w"))})), std::vector<Bytes>({AckFrame(0x10005)}));
  }
  QueueChannel other(manager.get());
  manager->OnLinkPeerGone(other);
  EXPECT_TRUE(IsDownloadPending());
  EXPECT_EQ(Command(0x1000D, EndPayload()), std::vector<Bytes>({AckFrame(0x1000D)}));
  EXPECT_EQ(Entry("VEXO_WND_2"), Text("w"));
  ResetClockForTests();
}

TEST_F(LinkCommandTest, ADownloadWhoseBatchCannotCommitIsNotCompleteAndKeepsWhatItStored) {
  Command(0x1000C, BeginPayload());
  Command(0x10005, Cat({Str("VEXO_STGY"), Block(Text("stored"))}));
  const int before = container.disk0->directoryCommits;
  container.disk0->failWrites = true;
  const auto unanswered = Command(0x1000D, EndPayload());
  container.disk0->failWrites = false;
  EXPECT_TRUE(unanswered.empty());
  EXPECT_EQ(container.disk0->directoryCommits, before);
  EXPECT_TRUE(IsDownloadPending());
  // The next download's end commits it, marker and all.
  Command(0x1000C, BeginPayload());
  EXPECT_EQ(Command(0x1000D, EndPayload()), std::vector<Bytes>({AckFrame(0x1000D)}));
  EXPECT_EQ(Entry("VEXO_STGY"), Text("stored"));
  EXPECT_EQ(Entry("filedownloadok"), Bytes({0x4F}));
}

TEST_F(LinkCommandTest, StartIsIgnoredFromDownloadBeginUntilItsEnd) {
  Command(0x1000C, BeginPayload());
  Command(0x10004);
  EXPECT_EQ(host.startRequests, 0);
  Command(0x1000D, EndPayload());
  EXPECT_EQ(Command(0x10004), std::vector<Bytes>({AckFrame(0x10004)}));
  EXPECT_EQ(host.startRequests, 1);
}

TEST_F(LinkCommandTest, ClearProjectEmptiesTheStoreAndBlocksStartsUntilADownloadEnds) {
  ASSERT_EQ(container.disks.WriteEntry("VEXO_CTRLDOC", ToArray(Text("doc")), 0), 0);
  ASSERT_EQ(container.disks.WriteEntry("SaveInfo.bin", ToArray(Text("retained")), 1), 0);
  ASSERT_EQ(container.disks.WriteEntry("KEEP", ToArray(Text("k")), 1), 0);
  for (const char* f : {"DevInfo.bin", "UserInfo.bin", "SaveInfo.bin", "other.bin"}) dir.WriteText(f, "x");

  EXPECT_EQ(Command(0x10008), std::vector<Bytes>({AckFrame(0x10008)}));
  int result = -1;
  container.Read("VEXO_CTRLDOC", 0, &result);
  EXPECT_EQ(result, 2);

  Command(0x10004);
  EXPECT_EQ(host.startRequests, 0);
  EXPECT_EQ(host.refusedStarts, 1);
  Command(0x1000C, BeginPayload());
  Command(0x10004);
  EXPECT_EQ(host.startRequests, 0);
  // The old project's retained values and state files go with the end.
  EXPECT_EQ(container.Read("SaveInfo.bin", 1), Text("retained"));
  EXPECT_TRUE(dir.Exists("UserInfo.bin"));
  EXPECT_EQ(Command(0x1000D, EndPayload()), std::vector<Bytes>({AckFrame(0x1000D)}));
  container.Read("SaveInfo.bin", 1, &result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(container.Read("KEEP", 1), Text("k"));
  EXPECT_FALSE(dir.Exists("DevInfo.bin"));
  EXPECT_FALSE(dir.Exists("UserInfo.bin"));
  EXPECT_FALSE(dir.Exists("SaveInfo.bin"));
  EXPECT_TRUE(dir.Exists("other.bin"));
  Command(0x10004);
  EXPECT_EQ(host.startRequests, 1);
}

// The alarm log is the plant's record: a clear and a download leave the
// alarm table with every record (on the file, as a restart reads it), and
// the next record is numbered on from the last.
TEST_F(LinkCommandTest, TheClearKeepsTheAlarmTableWithItsRecordsAndTheirNumberingGoesOn) {
  // As a run's start makes it.
  ASSERT_EQ(container.disks.CreateAlarmTable("VEXO_ALARM", 131072, 0, 16384, 65536, 0), 0);
  container.disks.CommitAll();
  // Alarm records in their stored layout: times, id, kind, three floats
  // (here as raw words), the object's name and the alarm text.
  auto record = [](std::uint32_t t) {
    return Cat({Le32(t), Le32(250), Le32(t - 5), Le32(0), Le32(0), Le32(0), Le32(0), Le32(0), Le32(7), Le32(4),
                Le32(0x42A30000), Le32(0x42A00000), Le32(0), Str("Tank"), Str("high " + std::to_string(t))});
  };
  std::vector<Bytes> stored;
  for (std::int32_t i = 0; i < 5; ++i) {
    stored.push_back(record(1700000000u + static_cast<std::uint32_t>(i)));
    std::int32_t number = -1;
    ASSERT_EQ(container.disks.WriteRecord("VEXO_ALARM", number, ToArray(stored.back()), 0), 0);
    ASSERT_EQ(number, i);
  }
  ASSERT_EQ(container.disks.WriteEntry("VEXO_CTRLDOC", ToArray(Text("old doc")), 0), 0);
  ASSERT_EQ(Command(0x10008), std::vector<Bytes>({AckFrame(0x10008)}));
  ASSERT_EQ(Command(0x1000C, BeginPayload()), std::vector<Bytes>({AckFrame(0x1000C)}));
  ASSERT_EQ(Command(0x10005, Cat({Str("VEXO_CTRLDOC"), Block(Text("new doc"))})),
            std::vector<Bytes>({AckFrame(0x10005)}));
  ASSERT_EQ(Command(0x1000D, EndPayload()), std::vector<Bytes>({AckFrame(0x1000D)}));

  // Read as the next run start after a restart reads it: the start keeps
  // the table it finds.
  ASSERT_EQ(container.disks.RevertDisk(0), 0);
  EXPECT_EQ(Entry("VEXO_CTRLDOC"), Text("new doc"));
  ASSERT_EQ(container.disks.CreateAlarmTable("VEXO_ALARM", 131072, 0, 16384, 65536, 0), 3);
  for (std::int32_t i = 0; i < 5; ++i) {
    CByteArray back;
    ASSERT_EQ(container.disks.ReadAlarmRecord("VEXO_ALARM", i, back, 0), 0) << "record " << i;
    EXPECT_EQ(back.vec(), stored[static_cast<size_t>(i)]) << "record " << i;
  }
  std::int32_t next = -1;
  ASSERT_EQ(container.disks.WriteRecord("VEXO_ALARM", next, ToArray(record(1700000100u)), 0), 0);
  EXPECT_EQ(next, 5);
}

// A clear or a download begin that comes while a run is on stops the run
// first and is answered with its acknowledgement alone, exactly as in an
// idle runtime (the empty 0x10003 answers only a stop request); while the
// run cannot be stopped it changes nothing and is not acknowledged.
TEST_F(LinkCommandTest, AClearOrADownloadBeginDuringARunStopsTheRunBeforeItChangesTheStore) {
  const struct {
    std::uint32_t code;
    Bytes payload;
    int runState;
    bool stopRefused;
    std::vector<Bytes> answers;
    bool changed;  // the marker entry is gone afterwards
  } cases[] = {
      {0x10008, {}, 1, false, {AckFrame(0x10008)}, true},
      {0x1000C, BeginPayload(), 1, false, {AckFrame(0x1000C)}, true},
      {0x10008, {}, kRunStateIdle, false, {AckFrame(0x10008)}, true},
      {0x1000C, BeginPayload(), kRunStateIdle, false, {AckFrame(0x1000C)}, true},
      {0x10008, {}, 1, true, {}, false},
      {0x1000C, BeginPayload(), 1, true, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " in run state " + std::to_string(c.runState) +
                 (c.stopRefused ? ", stop refused" : ""));
    SetDownloadPending(false);
    ASSERT_EQ(container.disks.WriteEntry("filedownloadok", ToArray({0x4F}), 0), 0);
    host.runState = c.runState;
    host.stopStaysRunning = c.stopRefused;
    const int stopsBefore = host.changeStops;
    EXPECT_EQ(Command(c.code, c.payload), c.answers);
    EXPECT_EQ(host.changeStops - stopsBefore, c.runState == kRunStateIdle ? 0 : 1);
    int result = -1;
    container.Read("filedownloadok", 0, &result);
    EXPECT_EQ(result, c.changed ? 2 : 0);
    EXPECT_EQ(IsDownloadPending(), c.changed);
    EXPECT_EQ(host.runState == kRunStateIdle, !c.stopRefused);
  }
}

TEST_F(LinkCommandTest, DownloadChangesAreAnnouncedToTheMainWindow) {
  struct Target : CMessageTarget {
    LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 1; }
  } target;
  const HWND hwnd = target.Create();
  const HWND previous = GetMainWindowTarget();
  SetMainWindowTarget(hwnd);
  Command(0x1000C, BeginPayload());
  Command(0x1000D, EndPayload());
  Command(0x10008);
  int seen = 0;
  MSG msg;
  while (PeekMessage(&msg, hwnd, WMU_DOWNLOAD_CHANGED, WMU_DOWNLOAD_CHANGED, PM_REMOVE)) {
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 0);
    ++seen;
  }
  EXPECT_EQ(seen, 3);
  SetMainWindowTarget(previous);
  target.Destroy();
}

// --- program and driver files --------------------------------------------------------------

TEST_F(LinkCommandTest, ProgramFilesLandByTheirLastComponentUpperCased) {
  const struct {
    const char* name;
    const char* expectFile;  // below the program directory
  } cases[] = {
      {"sub\\dir/My.drv", "Drivers/MY.DRV"},
      {"..\\..\\evil.drv", "Drivers/EVIL.DRV"},
      {"/etc/cron.d/tool.exe", "TOOL.EXE"},
      {"MyDrvTool.exe", "MYDRVTOOL.EXE"},  // "DRV" inside the name is no driver
      {"C:\\Windows\\readme.txt", "README.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Command(0x10007, Cat({Str(c.name), Block(Text(c.name))})), std::vector<Bytes>({AckFrame(0x10007)}));
    EXPECT_EQ(dir.ReadText(c.expectFile), c.name);
  }
  EXPECT_FALSE(dir.Exists("Drivers/MYDRVTOOL.EXE"));
}

TEST_F(LinkCommandTest, PackedProgramFileIsWrittenUnpacked) {
  const Bytes data = Pattern(9000);
  EXPECT_EQ(Command(0x10007, Cat({Str("big.drv"), Block(Packed(data))})), std::vector<Bytes>({AckFrame(0x10007)}));
  const std::string written = dir.ReadText("Drivers/BIG.DRV");
  EXPECT_EQ(Bytes(written.begin(), written.end()), data);
}

TEST_F(LinkCommandTest, CorruptPackedProgramFileIsRefusedAndKeepsTheFileInPlace) {
  dir.WriteText("Drivers/OLD.DRV", "previous driver");
  Bytes bad = Packed(Pattern(3000));
  bad[bad.size() / 2] ^= 0xFF;
  bad[bad.size() - 1] ^= 0xFF;
  EXPECT_TRUE(Command(0x10007, Cat({Str("old.drv"), Block(bad)})).empty());
  EXPECT_EQ(dir.ReadText("Drivers/OLD.DRV"), "previous driver");
}

TEST_F(LinkCommandTest, AProgramFileThatCannotBeWrittenKeepsTheFileInPlace) {
  dir.WriteText("Drivers/OLD.DRV", "previous driver");
  // A folder where the new file is written first makes that write fail.
  std::filesystem::create_directories(dir.File("Drivers/OLD.DRV.tmp"));
  EXPECT_TRUE(Command(0x10007, Cat({Str("old.drv"), Block(Text("new driver"))})).empty());
  EXPECT_EQ(dir.ReadText("Drivers/OLD.DRV"), "previous driver");
}

// A program or driver file is on the disk for good when it is acknowledged:
// its data is synced before the rename names it and its folder after the
// rename; a "Drivers" folder made for it is synced into the program
// directory before anything is written into it.
TEST_F(LinkCommandTest, AProgramFileIsSyncedThenRenamedThenItsFolderIsSynced) {
  const std::string program = std::filesystem::path(dir.Path()).filename().string();
  const struct {
    const char* name;
    std::vector<std::string> steps;
  } cases[] = {
      {"new.drv",
       {"sync folder " + program, "write NEW.DRV.tmp", "sync NEW.DRV.tmp", "replace NEW.DRV", "sync folder Drivers"}},
      {"next.drv", {"write NEXT.DRV.tmp", "sync NEXT.DRV.tmp", "replace NEXT.DRV", "sync folder Drivers"}},
      {"tool.exe", {"write TOOL.EXE.tmp", "sync TOOL.EXE.tmp", "replace TOOL.EXE", "sync folder " + program}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFileOpLog log;
    EXPECT_EQ(Command(0x10007, Cat({Str(c.name), Block(Text("driver bytes"))})),
              std::vector<Bytes>({AckFrame(0x10007)}));
    EXPECT_EQ(DurabilitySteps(log, dir.Path()), c.steps);
  }
  EXPECT_EQ(dir.ReadText("Drivers/NEW.DRV"), "driver bytes");
}

// A sync that fails is a write that failed: no acknowledgement, and the
// file in place stays.
TEST_F(LinkCommandTest, AProgramFileWhoseSyncFailsIsNotAcknowledgedAndKeepsTheFileInPlace) {
  dir.WriteText("Drivers/OLD.DRV", "previous driver");
  ScopedFileFaults fault(FileFault{FileOp::Flush, "OLD.DRV.tmp", 1, 1, EIO});
  EXPECT_TRUE(Command(0x10007, Cat({Str("old.drv"), Block(Text("new driver"))})).empty());
  EXPECT_EQ(dir.ReadText("Drivers/OLD.DRV"), "previous driver");
  EXPECT_FALSE(dir.Exists("Drivers/OLD.DRV.tmp"));
}

TEST_F(LinkCommandTest, RefusedProgramFileNamesAreNotWritten) {
  dir.WriteText("VexoE.ini", "[RootStorage]\r\n");
  for (const char* name : {"", "..", ".", "dir\\", "VexoE.Dat", "sysinfo.dat", "VEXOE.INI", "System.ini",
                           "VEXOCE_1.2.lock", "VexoLink.sock", "hostlink_tests", "a:b", "x\x01y"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Command(0x10007, Cat({Str(name), Block(Text("payload"))})).empty());
  }
  EXPECT_EQ(dir.ReadText("VexoE.ini"), "[RootStorage]\r\n");
  EXPECT_FALSE(dir.Exists("VEXOE.DAT"));
  EXPECT_FALSE(dir.Exists("HOSTLINK_TESTS"));
}

TEST_F(LinkCommandTest, DeleteFileStaysInsideTheProgramDirectory) {
  const ScopedTempDir outsideDir("vexo_outside_");
  const std::string outside = outsideDir.String();
  std::ofstream(outside + "/victim.txt") << "keep";
  const std::string app = GetAppDirectory().str();
  dir.WriteText("Drivers/A.DRV", "a");
  dir.WriteText("notes.txt", "n");
  dir.WriteText("VexoE.ini", "ini");
  dir.WriteText("folder/inner.txt", "i");

  const struct {
    std::string path;
    bool acked;
  } cases[] = {
      {"Drivers\\a.drv", true},
      {app + "\\notes.txt", true},
      {"missing.txt", true},
      {"..\\" + outside.substr(outside.rfind('/') + 1) + "\\victim.txt", false},
      {ToSystemPath(outside).str() + "\\victim.txt", false},
      {app + "\\..\\x.txt", false},
      {"C:\\victim.txt", false},
      {"VexoE.ini", false},
      {"folder", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto out = Command(0x10013, Cat({Str(c.path), Le32(0)}));
    EXPECT_EQ(out.size(), c.acked ? 1u : 0u);
  }
  EXPECT_FALSE(dir.Exists("Drivers/A.DRV"));
  EXPECT_FALSE(dir.Exists("notes.txt"));
  EXPECT_TRUE(dir.Exists("VexoE.ini"));
  EXPECT_TRUE(dir.Exists("folder/inner.txt"));
  EXPECT_TRUE(std::filesystem::exists(outside + "/victim.txt"));
}

TEST_F(LinkCommandTest, TheInstanceLockFileIsNeitherDeletedNorWrittenInAnyForm) {
  dir.WriteText("VEXOCE_1.2.lock", "held");
  const std::string app = GetAppDirectory().str();
  for (const std::string& path : {std::string("VEXOCE_1.2.lock"), std::string("vexoce_1.2.LOCK"),
                                  app + "\\VEXOCE_1.2.lock", app + "\\\\VEXOCE_1.2.lock", app + "/vexoce_1.2.lock",
                                  std::string("\\\\VEXOCE_1.2.lock\\"), std::string("Drivers\\VEXOCE_1.2.lock")}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(Command(0x10013, Cat({Str(path), Le32(0)})).empty());
    // A program file of that name would be renamed over the lock file.
    EXPECT_TRUE(Command(0x10007, Cat({Str(path), Block(Text("payload"))})).empty());
  }
  EXPECT_EQ(dir.ReadText("VEXOCE_1.2.lock"), "held");
  EXPECT_FALSE(dir.Exists("VEXOCE_1.2.LOCK"));
  EXPECT_FALSE(dir.Exists("VEXOCE_1.2.LOCK.tmp"));
  // Its neighbours are still files a peer may delete.
  dir.WriteText("VEXOCE_1.2.log", "x");
  EXPECT_EQ(Command(0x10013, Cat({Str("VEXOCE_1.2.log"), Le32(0)})).size(), 1u);
  EXPECT_FALSE(dir.Exists("VEXOCE_1.2.log"));
}
