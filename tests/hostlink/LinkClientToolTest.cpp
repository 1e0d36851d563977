// The command-line client of the host link (vexo_link) against a link on a
// polling thread of its own: its command line, a folder download, run start
// and stop, and its exit status when something fails.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HostLinkTestSupport.h"
#include "hostlink/HostLink.h"
#include "hostlink/HostLinkSettings.h"
#include "hostlink/LinkClientTool.h"
#include "hostlink/LinkSocketChannel.h"
#include "os/Socket.h"
#include "support/ScopedTempDir.h"

using namespace hostlink_test;

namespace {

class LinkClientToolTest : public ::testing::Test, protected LinkTestBed {
protected:
  void SetUp() override {
    SetDownloadPending(false);
    CHostLinkSettings settings;
    settings.socketPort = 0;
    manager = std::make_unique<CLinkManager>(&host, settings);
    auto* channel = static_cast<CLinkSocketChannel*>(CreateHostLinkChannel(*manager));
    CString failure;
    ASSERT_TRUE(OpenHostLinkChannel(*channel, failure));
    port = std::to_string(channel->GetListenPort());
    polling = std::make_unique<PollingThread>(*manager);
  }
  void TearDown() override {
    polling.reset();
    manager.reset();
    SetDownloadPending(false);
  }

  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "vexo_link");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    out.str("");
    err.str("");
    return RunLinkClientTool(static_cast<int>(argv.size()), argv.data(), out, err);
  }

  std::unique_ptr<CLinkManager> manager;
  std::unique_ptr<PollingThread> polling;
  std::string port;
  std::ostringstream out;
  std::ostringstream err;
};

}  // namespace

TEST_F(LinkClientToolTest, AWrongCommandLineIsRefusedWithTheUsage) {
  dir.WriteText("empty/.keep/x", "");  // a folder whose only file lies below it
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "no command"},
      {{"launch"}, "unknown command launch"},
      {{"download"}, "download needs one FOLDER"},
      {{"download", "a", "b"}, "download needs one FOLDER"},
      {{"start", "now"}, "start takes no argument"},
      {{"--port"}, "--port needs a value"},
      {{"--port", "0", "start"}, "not a value for --port: 0"},
      {{"--port", "65536", "start"}, "not a value for --port: 65536"},
      {{"--port", "12x", "start"}, "not a value for --port: 12x"},
      {{"--timeout", "0", "start"}, "not a value for --timeout: 0"},
      {{"--timeout", "3601", "start"}, "not a value for --timeout: 3601"},
      {{"--verbose", "start"}, "unknown option --verbose"},
      {{"download", dir.File("missing")}, "is not a folder"},
      {{"download", dir.File("empty")}, "holds no files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("usage: vexo_link"), std::string::npos);
  }
  // Nothing reached the link.
  EXPECT_EQ(host.startRequests, 0);
  EXPECT_FALSE(IsDownloadPending());
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(out.str().find("usage: vexo_link"), 0u);
}

TEST_F(LinkClientToolTest, DownloadSendsEveryFileOfTheFolderAsAnEntryAndEndsTheDownload) {
  container.disks.WriteEntry("OLD_ENTRY", ToArray(Text("from before")), 0);
  dir.WriteText("project/VEXO_CTRLDOC", "control");
  dir.WriteText("project/VEXO_WND_1", std::string(5000, 'w'));  // travels packed
  dir.WriteText("project/sub/IGNORED", "below the folder");
  dir.WriteText("single/VEXO_STGY", "strategies");
  ASSERT_EQ(Run({"--port", port, "download", dir.File("single")}), 0) << err.str();
  EXPECT_EQ(out.str(), "vexo_link: 1 entry downloaded to the runtime in " + dir.Path() + "\n");
  ASSERT_EQ(Run({"--host", "127.0.0.1", "--port", port, "download", dir.File("project")}), 0) << err.str();
  EXPECT_EQ(out.str(), "vexo_link: 2 entries downloaded to the runtime in " + dir.Path() + "\n");
  EXPECT_TRUE(err.str().empty());
  polling->Stop();
  EXPECT_EQ(container.Read("VEXO_CTRLDOC"), Text("control"));
  EXPECT_EQ(container.Read("VEXO_WND_1"), Text(std::string(5000, 'w')));
  EXPECT_TRUE(container.Read("IGNORED").empty());
  // The project was cleared first, and the download ended.
  EXPECT_TRUE(container.Read("OLD_ENTRY").empty());
  EXPECT_TRUE(container.Read("VEXO_STGY").empty());
  EXPECT_EQ(container.Read("filedownloadok"), Bytes({0x4F}));
  EXPECT_FALSE(IsDownloadPending());
  EXPECT_TRUE(dir.Exists("VexoE.ini"));
}

// The client learns of a run from its own stop request (answered without
// the empty 0x10003 while the run is still on) and waits until the run is
// idle before it clears the project; an idle runtime is asked once.
TEST_F(LinkClientToolTest, ADownloadIntoARunningRuntimeStopsTheRunFirstAndSaysSo) {
  dir.WriteText("single/VEXO_STGY", "strategies");
  host.postsStops = true;
  host.runState = 1;
  ASSERT_EQ(Run({"--port", port, "download", dir.File("single")}), 0) << err.str();
  EXPECT_EQ(out.str(),
            "vexo_link: a run was on: the runtime stopped its run for the download; vexo_link start starts it "
            "again\n"
            "vexo_link: 1 entry downloaded to the runtime in " + dir.Path() + "\n");
  EXPECT_EQ(host.stopRequests.load(), 2);
  EXPECT_EQ(host.changeStops.load(), 0) << "the clear came before the run was idle";
  EXPECT_EQ(host.runState.load(), kRunStateIdle);

  ASSERT_EQ(Run({"--port", port, "download", dir.File("single")}), 0) << err.str();
  EXPECT_EQ(out.str(), "vexo_link: 1 entry downloaded to the runtime in " + dir.Path() + "\n");
  EXPECT_EQ(host.stopRequests.load(), 3);
}

// A file name that is not UTF-8, or holds a character that GBK cannot
// hold, names no entry: the whole download is refused before anything is
// sent, with status 2 and the name shown byte for byte.
TEST_F(LinkClientToolTest, AFileNameThatNamesNoEntryRefusesTheDownloadBeforeAnythingIsSent) {
  const struct {
    std::string name;
    const char* shown;
  } cases[] = {
      {"VEXO_WND_\xFF\xFE", "VEXO_WND_\\xFF\\xFE"},
      {"T\xE6\xB8", "T\\xE6\\xB8"},                      // a UTF-8 sequence cut short
      {"VEXO_\xF0\x9F\x98\x80", "VEXO_\\xF0\\x9F\\x98\\x80"},  // a character without a GBK form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ScopedTempDir folder("vexo_link_names_");
    std::ofstream(folder.Path() / "VEXO_CTRLDOC", std::ios::binary) << "control";
    std::ofstream(folder.Path() / c.name, std::ios::binary) << "window";
    EXPECT_EQ(Run({"--port", port, "download", folder.Path().string()}), 2);
    EXPECT_NE(err.str().find(std::string("the file name \"") + c.shown + "\""), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("nothing was sent"), std::string::npos) << err.str();
    EXPECT_TRUE(out.str().empty()) << out.str();
  }
  // Nothing reached the link: no stop, no clear, no entry.
  EXPECT_EQ(host.stopRequests.load(), 0);
  EXPECT_FALSE(IsDownloadPending());
  polling->Stop();
  int result = -1;
  container.Read("VEXO_CTRLDOC", 0, &result);
  EXPECT_EQ(result, 2);

  // A name of Chinese text is GBK on the link and stored under it.
  ScopedTempDir folder("vexo_link_names_");
  std::ofstream(folder.Path() / "\xE6\xB8\xA9\xE5\xBA\xA6", std::ios::binary) << "temperature";
  polling = std::make_unique<PollingThread>(*manager);
  ASSERT_EQ(Run({"--port", port, "download", folder.Path().string()}), 0) << err.str();
  polling->Stop();
  EXPECT_EQ(container.Read("\xCE\xC2\xB6\xC8"), Text("temperature"));
}

TEST_F(LinkClientToolTest, StartAndStopAskTheFrameAndSayWhatItAnswered) {
  ASSERT_EQ(Run({"--port", port, "start"}), 0) << err.str();
  EXPECT_EQ(out.str(), "vexo_link: run start requested\n");
  EXPECT_EQ(host.startRequests.load(), 1);
  ASSERT_EQ(Run({"--port", port, "stop"}), 0) << err.str();
  EXPECT_EQ(out.str(), "vexo_link: the run is stopped\n");
  EXPECT_EQ(host.stopRequests.load(), 1);
}

// A stop request that only closes the dialogs open at the panel leaves the
// run going (the frame stops it on the next request): vexo_link asks again
// until the run is idle, and says that it was on. A run that stays on is
// not called stopped.
TEST_F(LinkClientToolTest, StopAsksAgainUntilTheRunHasEndedAndSaysWhenItDidNot) {
  host.postsStops = true;
  host.runState = 1;
  ASSERT_EQ(Run({"--port", port, "stop"}), 0) << err.str();
  EXPECT_EQ(out.str(), "vexo_link: a run was on: the runtime has stopped it\n");
  EXPECT_EQ(host.stopRequests.load(), 2);
  EXPECT_EQ(host.runState.load(), kRunStateIdle);

  host.stopStaysRunning = true;
  host.runState = 1;
  EXPECT_EQ(Run({"--port", port, "--timeout", "1", "stop"}), 3);
  EXPECT_TRUE(out.str().empty()) << out.str();
  EXPECT_EQ(err.str(),
            "vexo_link: the run is still on after 1 s of stop requests: the panel may be asking for the exit right, "
            "or a dialog there keeps opening again\n");
  EXPECT_GT(host.stopRequests.load(), 3);
}

TEST_F(LinkClientToolTest, NoRuntimeOrNoAcknowledgementEndsWithStatusOne) {
  // A port with nothing listening.
  CSocket probe;
  ASSERT_TRUE(probe.CreateTcp());
  ASSERT_TRUE(probe.Bind({kLoopbackIPv4, 0}));
  SocketAddress free;
  ASSERT_TRUE(probe.GetLocalAddress(free));
  probe.Close();
  EXPECT_EQ(Run({"--port", std::to_string(free.port), "stop"}), 1);
  EXPECT_NE(err.str().find("cannot connect to the host link at 127.0.0.1:" + std::to_string(free.port)),
            std::string::npos)
      << err.str();

  // A container that refuses writes: the entry is not stored, so not
  // acknowledged, and the download does not end. The client knows it from
  // the answer to the no-op after the entry, at once.
  dir.WriteText("project/VEXO_CTRLDOC", "control");
  container.disk0->failWrites = true;
  EXPECT_EQ(Run({"--port", port, "--timeout", "5", "download", dir.File("project")}), 1);
  EXPECT_NE(err.str().find("the runtime refused the entry VEXO_CTRLDOC (not stored)"), std::string::npos)
      << err.str();
  // The client has gone: its download is dropped, the store is as before.
  EXPECT_TRUE(WaitUntil([] { return !IsDownloadPending(); }));
  container.disk0->failWrites = false;
}

// An entry the runtime refuses is named at once (not after the time-out:
// the no-op after it is answered first), with what the client can tell:
// an entry of 10240000 bytes or more cannot be read back once packed; for
// another the runtime's standard error says why. The status is 1.
// An entry whose frame would be over the link's limit (noise does not pack)
// refuses the download before anything is sent, named with the limit: the
// runtime would refuse the frame unread.
TEST_F(LinkClientToolTest, AnEntryTooLargeForAFrameRefusesTheDownloadBeforeAnythingIsSent) {
  const Bytes noise = UnpackableEntry(8500000, 3);
  ScopedTempDir folder("vexo_link_large_");
  std::ofstream(folder.Path() / "VEXO_CTRLDOC", std::ios::binary) << "control";
  std::ofstream(folder.Path() / "VEXO_WND_7", std::ios::binary)
      .write(reinterpret_cast<const char*>(noise.data()), static_cast<std::streamsize>(noise.size()));
  EXPECT_EQ(Run({"--port", port, "download", folder.Path().string()}), 2);
  const std::string said = err.str();
  EXPECT_EQ(said.find("vexo_link: the entry VEXO_WND_7 is too large for the host link: its 8500000 bytes make a "
                      "frame of "),
            0u)
      << said;
  EXPECT_NE(said.find(" bytes (packed as far as they pack), over the 8388608 bytes a frame may carry\n"
                      "vexo_link: nothing was sent; make the entry smaller and download again\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("VEXO_CTRLDOC"), std::string::npos) << said;
  EXPECT_TRUE(out.str().empty()) << out.str();
  EXPECT_EQ(host.stopRequests.load(), 0);
  EXPECT_FALSE(IsDownloadPending());
}

TEST_F(LinkClientToolTest, AnEntryTheRuntimeRefusesIsNamedAtOnceWithWhatTheClientCanTell) {
  // Noise does not pack: more than the whole disk 0 of 1024 sectors.
  const Bytes noise = UnpackableEntry(1100000, 7);
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"VEXO_DATACENTRE", std::string(10240000, '\0'),
       "vexo_link: the runtime refused the entry VEXO_DATACENTRE (not stored): its 10240000 bytes are not below the "
       "10240000 bytes a packed entry may have, so the runtime could not read it back\n"},
      {"VEXO_WND_1", std::string(noise.begin(), noise.end()),
       "vexo_link: the runtime refused the entry VEXO_WND_1 (not stored): its container has no room for its 1100000 "
       "bytes, or could not write them (the runtime's standard error says which, and by how much)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir folder("vexo_link_refused_");
    std::ofstream(folder.Path() / "VEXO_CTRLDOC", std::ios::binary) << "control";
    std::ofstream(folder.Path() / c.name, std::ios::binary) << c.bytes;
    EXPECT_EQ(Run({"--port", port, "--timeout", "5", "download", folder.Path().string()}), 1);
    EXPECT_EQ(err.str(), c.says);
    EXPECT_TRUE(out.str().empty()) << out.str();
    EXPECT_TRUE(WaitUntil([] { return !IsDownloadPending(); }));
  }
  polling->Stop();
  int result = -1;
  container.Read("VEXO_CTRLDOC", 0, &result);
  EXPECT_EQ(result, 2) << "a refused download was kept";
}
