// The host link of the real runtime program, started headless as a child
// process in a program directory of its own (System.ini: the link on a free
// port, which the program names on standard error), tried from outside as a
// configuration PC and as a hostile peer would: the single-instance lock
// file over the link, a connection cut in the middle of a frame, fifty
// clients at once, a burst of requests nobody reads followed by SIGTERM, a
// port that another runtime holds, and the command-line client vexo_link.
// Loopback only; every wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EmptyProjectSupport.h"
#include "RuntimeProcess.h"
#include "os/Encoding.h"
#include "os/Path.h"
#include "os/Socket.h"
#include "hostlink/HostLinkClient.h"
#include "rtdb/RtdbTypes.h"
#include "support/CodeWords.h"
#include "support/PageHeaderReader.h"
#include "support/ScopedTempDir.h"

namespace {

using namespace runtime_process;

constexpr std::uint32_t kHello = 0x10001;
constexpr std::uint32_t kFileData = 0x10005;
constexpr std::uint32_t kGetFile = 0x10006;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

CByteArray Noise(size_t n, std::uint32_t seed) {
  CByteArray bytes;
  bytes.SetSize(static_cast<int>(n));
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes[static_cast<int>(i)] = static_cast<BYTE>(seed >> 24);
  }
  return bytes;
}

CByteArray GetFilePayload(const std::string& name) {
  CByteArray payload;
  CHostLinkClient::PutString(payload, CString(name));
  return payload;
}

// The name a 0x10005 reply carries.
std::string ReplyName(const HostLinkFrame& frame) {
  if (frame.payload.GetSize() < 4) return std::string();
  const BYTE* p = frame.payload.GetData();
  const std::uint32_t n = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  if (n > static_cast<std::uint32_t>(frame.payload.GetSize() - 4)) return std::string();
  return std::string(reinterpret_cast<const char*>(p + 4), n);
}

// The empty project with one data group, "Tank" (an integer member
// "count"), saved every second by the run.
std::vector<std::pair<const char*, CByteArray>> SavedGroupProject() {
  centre_test::ObjectRecordSpec group;
  group.dataId = 0;
  group.type = rtdb::kTypeGroup;
  group.name = "Tank";
  group.saveMode = 1;
  group.savePeriod = 1;
  group.members = {1};
  centre_test::ObjectRecordSpec count;
  count.dataId = 1;
  count.type = rtdb::kTypeInteger;
  count.name = "count";
  auto entries = empty_project::Entries();
  for (auto& entry : entries) {
    if (std::string(entry.first) == "VEXO_DATACENTRE") entry.second = centre_test::DataCentreEntry(1, {group, count}, 1);
  }
  return entries;
}

// The empty project with a cyclic strategy that once, the first time it
// runs, writes "dialog.ini" into the program directory and opens the
// user-window manager: a dialog in front of the main window that nobody
// answers on the offscreen driver.
std::vector<std::pair<const char*, CByteArray>> DialogProject() {
  centre_test::ObjectRecordSpec shown;
  shown.dataId = 0;
  shown.type = rtdb::kTypeFloat;
  shown.name = "shown";
  Code once;
  once.PushF(1.0f).StoreFloat(0);
  for (const char* text : {"C:\\dialog.ini", "D", "shown"}) once.NewString().Op(OP_AppendText).Text(text);
  once.PushI(0).Call(117).Op(OP_Discard);
  once.Call(50).Op(OP_Discard);
  Code body;
  // shown < 0.5, else past the part run once.
  body.ReadFloat(0).PushF(0.5f).Op(OP_Less).Op(OP_JumpIfFalse).Int(1 + once.WordCount()).Append(once);
  const CByteArray program = Statements(body);
  StgyBlockSpec block;
  block.number = 1;
  block.name = "dialog";
  block.rows.push_back(StgyRow({stgyimg::ConnSpc()}, stgyimg::FuncProg(program.vec())));
  StrategyImageWriter image;
  image.AddBlock(block);
  stgyimg::TriggerBase cyclic;
  cyclic.strategy = 1;
  cyclic.kind = 2;
  stgyimg::TriggerLoopSpec every;
  every.period = 100;
  image.AddTrigger(stgyimg::TriggerLoop(cyclic, every));
  auto entries = empty_project::Entries();
  for (auto& entry : entries) {
    const std::string name = entry.first;
    if (name == "VEXO_DATACENTRE") entry.second = centre_test::DataCentreEntry(0, {shown});
    if (name == "VEXO_STGY") entry.second = empty_project::ToArray(image.Build());
  }
  return entries;
}

class HostLinkRuntimeTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(BuildDir() / "vexo_runtime")) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
    m_dir = MakeProgramDirectory("first");
  }
  void TearDown() override { m_dirs.clear(); }

  // A fresh program directory with a copy of the runtime and System.ini
  // putting the host link on a free port (or on `port`).
  fs::path MakeProgramDirectory(const std::string& tag, std::uint16_t port = 0) {
    m_dirs.push_back(std::make_unique<ScopedTempDir>("hostlinkruntime_" + tag + "_"));
    const fs::path dir = m_dirs.back()->Path();
    fs::copy_file(BuildDir() / "vexo_runtime", dir / "vexo_runtime");
    WriteText(dir / "System.ini", "[HostLink]\r\nPort=" + std::to_string(port) + "\r\n");
    return dir;
  }

  // Starts the runtime of the directory; the port its link listens on, 0
  // when it did not come up.
  static std::uint16_t StartRuntime(RuntimeProcess& runtime, const fs::path& dir) {
    if (!runtime.Start(dir / "vexo_runtime", {}, "offscreen", dir / "output.txt")) return 0;
    std::uint16_t port = 0;
    WaitFor([&] { return !runtime.Running() || (port = HostLinkPort(dir / "output.txt")) != 0; }, Millis(30000));
    return port;
  }

  static std::unique_ptr<CHostLinkClient> Connect(std::uint16_t port) {
    std::unique_ptr<CHostLinkClient> client = CHostLinkClient::ConnectTcp("127.0.0.1", port);
    if (client) client->SetAnswerTimeout(15000);
    return client;
  }

  // Whether a new connection to the port is answered.
  static bool Serves(std::uint16_t port) {
    auto client = Connect(port);
    CString cpu;
    return client != nullptr && client->GetCpuType(cpu) && cpu == "X86";
  }

  // Runs vexo_link from the build folder with the arguments; its exit code
  // (-1 when it did not end within the time) and its output.
  int RunLinkTool(const std::vector<std::string>& args, std::string* output = nullptr) {
    RuntimeProcess tool;
    const fs::path file = m_dir / "vexo_link_output.txt";
    if (!tool.Start(BuildDir() / "vexo_link", args, "offscreen", file)) return -1;
    const int code = tool.WaitExit(Millis(60000));
    if (output) *output = ReadText(file);
    return code;
  }

  // A folder of the project's entries, one file each, for vexo_link.
  fs::path WriteProjectFolder(const std::vector<std::pair<const char*, CByteArray>>& entries) const {
    const fs::path project = m_dir / "project";
    fs::create_directories(project);
    for (const auto& entry : entries) {
      WriteText(project / entry.first, std::string(reinterpret_cast<const char*>(entry.second.GetData()),
                                                   static_cast<size_t>(entry.second.GetSize())));
    }
    return project;
  }

  fs::path m_dir;
  std::vector<std::unique_ptr<ScopedTempDir>> m_dirs;
};

}  // namespace

TEST_F(HostLinkRuntimeTest, TheLockFileCannotBeDeletedOrReplacedOverTheLinkSoASecondRuntimeStillEnds) {
  RuntimeProcess runtime;
  const std::uint16_t port = StartRuntime(runtime, m_dir);
  ASSERT_NE(port, 0) << ReadText(m_dir / "output.txt");
  auto client = Connect(port);
  ASSERT_NE(client, nullptr);
  client->SetAnswerTimeout(1000);
  const CString appDir = ToSystemPath(m_dir.string());
  for (const CString& path : {CString("VEXOCE_1.2.lock"), appDir + "\\vexoce_1.2.LOCK"}) {
    SCOPED_TRACE(path.str());
    EXPECT_FALSE(client->DeleteFile(path));
    EXPECT_FALSE(client->SendDriverFile(path, Noise(8, 5)));
  }
  EXPECT_TRUE(fs::exists(m_dir / "VEXOCE_1.2.lock"));

  // A second runtime in the same directory finds the lock held and ends.
  RuntimeProcess second;
  ASSERT_TRUE(second.Start(m_dir / "vexo_runtime", {}, "offscreen", m_dir / "second.txt"));
  EXPECT_NE(second.WaitExit(Millis(30000)), -1) << "a second runtime runs beside the first";
  ASSERT_TRUE(runtime.Running());
  client.reset();
  EXPECT_TRUE(Serves(port));
  EXPECT_EQ(runtime.Stop(), 0);
}

TEST_F(HostLinkRuntimeTest, AConnectionCutInTheMiddleOfAFrameLeavesTheLinkServingTheNextDownload) {
  RuntimeProcess runtime;
  const std::uint16_t port = StartRuntime(runtime, m_dir);
  ASSERT_NE(port, 0) << ReadText(m_dir / "output.txt");

  // 100 KB of a 600 KB entry, then the connection goes.
  CByteArray payload;
  CHostLinkClient::PutString(payload, CString("VEXO_WND_1"));
  CHostLinkClient::PutBlock(payload, Noise(600 * 1024, 1));
  const CByteArray frame = CHostLinkClient::Frame(kFileData, payload);
  {
    CSocket cut;
    ASSERT_TRUE(cut.CreateTcp());
    ASSERT_TRUE(cut.Connect({kLoopbackIPv4, port}, 5000));
    ASSERT_EQ(cut.Send(frame.GetData(), 100 * 1024, 5000), 100 * 1024);
  }

  // The command-line client downloads a folder of entries and is answered.
  const fs::path project = m_dir / "project";
  fs::create_directory(project);
  WriteText(project / "VEXO_CTRLDOC", "control document");
  const CByteArray window = Noise(5000, 2);
  WriteText(project / "VEXO_WND_1", std::string(reinterpret_cast<const char*>(window.GetData()), 5000));
  std::string output;
  ASSERT_EQ(RunLinkTool({"--port", std::to_string(port), "download", project.string()}, &output), 0) << output;
  EXPECT_NE(output.find("2 entries downloaded"), std::string::npos) << output;

  auto client = Connect(port);
  ASSERT_NE(client, nullptr);
  CByteArray back;
  ASSERT_TRUE(client->GetFile("VEXO_WND_1", back));
  EXPECT_EQ(back, window);
  ASSERT_TRUE(client->GetFile("VEXO_CTRLDOC", back));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.GetData()), static_cast<size_t>(back.GetSize())),
            "control document");
  EXPECT_EQ(client->GetBadFrameCount(), 0);
  EXPECT_EQ(runtime.Stop(), 0);
}

TEST_F(HostLinkRuntimeTest, FiftyClientsAtOnceEachGetOnlyTheirOwnAnswers) {
  RuntimeProcess runtime;
  const std::uint16_t port = StartRuntime(runtime, m_dir);
  ASSERT_NE(port, 0) << ReadText(m_dir / "output.txt");

  // Each client asks for an entry of its own name; the runtime serves one
  // connection at a time, so a client whose connection is replaced before
  // its answer connects again. Every frame a client receives must be the
  // answer to its own question.
  constexpr int kClients = 50;
  std::atomic<int> foreign{0};
  std::atomic<int> answered{0};
  const auto deadline = Clock::now() + std::chrono::seconds(90);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      const std::string name = "ENTRY_" + std::to_string(i);
      while (Clock::now() < deadline) {
        std::unique_ptr<CHostLinkClient> client = CHostLinkClient::ConnectTcp("127.0.0.1", port, 5000);
        if (!client || !client->SendCommand(kGetFile, GetFilePayload(name))) {
          std::this_thread::sleep_for(Millis(20));
          continue;
        }
        bool replied = false;
        HostLinkFrame f;
        while (client->ReceiveFrame(f, 10000)) {
          if (f.code == kFileData && ReplyName(f) == name) {
            replied = true;
          } else if (f.code == kHello && f.payload.GetSize() >= 4 && f.payload[0] == 0x06 && f.payload[1] == 0x00 &&
                     f.payload[2] == 0x01 && f.payload[3] == 0x00 && replied) {
            ++answered;
            return;
          } else {
            ++foreign;
          }
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(foreign.load(), 0);
  EXPECT_EQ(answered.load(), kClients);

  // The link still serves a download.
  auto client = Connect(port);
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->DownloadProject({{"VEXO_CTRLDOC", Noise(100, 3)}}));
  EXPECT_EQ(runtime.Stop(), 0);
}

TEST_F(HostLinkRuntimeTest, UnreadRepliesToABurstOfRequestsDoNotKeepSigtermWaiting) {
  RuntimeProcess runtime;
  const std::uint16_t port = StartRuntime(runtime, m_dir);
  ASSERT_NE(port, 0) << ReadText(m_dir / "output.txt");
  {
    auto client = Connect(port);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->SendEntry("BIG", Noise(1024 * 1024, 4)));
  }
  // Twenty requests for the 1 MB entry (which does not pack), and nobody
  // reads the replies.
  CSocket deaf;
  ASSERT_TRUE(deaf.CreateTcp());
  ASSERT_TRUE(deaf.Connect({kLoopbackIPv4, port}, 5000));
  CByteArray burst;
  const CByteArray request = CHostLinkClient::Frame(kGetFile, GetFilePayload("BIG"));
  for (int i = 0; i < 20; ++i) burst.Append(request.GetData(), request.GetSize());
  ASSERT_EQ(deaf.Send(burst.GetData(), burst.GetSize(), 5000), burst.GetSize());
  // The runtime has taken the burst once its replies come in (and are left
  // unread).
  ASSERT_TRUE(WaitFor([&] { return deaf.WaitReadable(0); }, Millis(60000)));
  ASSERT_TRUE(runtime.Running());
  // It ends on SIGTERM by itself, well within the bound (it used to wait
  // 10 s for every reply that did not fit).
  EXPECT_EQ(runtime.Stop(Millis(10000)), 0) << "the runtime had to be killed";
}

TEST_F(HostLinkRuntimeTest, ASecondRuntimeOnATakenPortDoesNotRunWithoutItsLink) {
  RuntimeProcess first;
  const std::uint16_t port = StartRuntime(first, m_dir);
  ASSERT_NE(port, 0) << ReadText(m_dir / "output.txt");
  const fs::path other = MakeProgramDirectory("second", port);
  RuntimeProcess second;
  ASSERT_TRUE(second.Start(other / "vexo_runtime", {}, "offscreen", other / "output.txt"));
  EXPECT_NE(second.WaitExit(Millis(30000)), -1) << "the second runtime runs without a link";
  EXPECT_EQ(HostLinkPort(other / "output.txt"), 0);
  EXPECT_TRUE(Serves(port)) << "the first lost its link";
  EXPECT_EQ(first.Stop(), 0);
}

TEST_F(HostLinkRuntimeTest, TheLinkClientLoadsAProjectFolderAndStartsAndStopsItsRun) {
  RuntimeProcess runtime;
  const std::uint16_t port = StartRuntime(runtime, m_dir);
  ASSERT_NE(port, 0) << ReadText(m_dir / "output.txt");
  const std::string portText = std::to_string(port);
  const fs::path project = WriteProjectFolder(empty_project::Entries());
  std::string output;
  ASSERT_EQ(RunLinkTool({"--port", portText, "download", project.string()}, &output), 0) << output;
  EXPECT_NE(output.find("4 entries downloaded to the runtime in " + m_dir.string()), std::string::npos) << output;

  // A run brings up the scheduler's worker threads; a stop ends them.
  const int idleThreads = runtime.SettledThreadCount(Millis(5000));
  ASSERT_GT(idleThreads, 0);
  ASSERT_EQ(RunLinkTool({"--port", portText, "start"}, &output), 0) << output;
  EXPECT_TRUE(WaitFor([&] { return runtime.ThreadCount() > idleThreads; }, Millis(30000)))
      << "no run started (threads stayed at " << idleThreads << ")";
  ASSERT_EQ(RunLinkTool({"--port", portText, "stop"}, &output), 0) << output;
  EXPECT_TRUE(WaitFor([&] { return runtime.ThreadCount() <= idleThreads; }, Millis(30000)));
  ASSERT_EQ(RunLinkTool({"--port", portText, "stop"}, &output), 0) << output;
  EXPECT_NE(output.find("the run is stopped"), std::string::npos) << output;
  EXPECT_EQ(runtime.Stop(), 0);

  // With no runtime on the port the client says so and fails.
  ASSERT_EQ(RunLinkTool({"--port", portText, "start"}, &output), 1) << output;
  EXPECT_NE(output.find("cannot connect"), std::string::npos) << output;
}

// A stop request that finds a dialog open only closes the dialog and the
// run goes on: vexo_link asks again until the run has ended, and says so
// only then.
TEST_F(HostLinkRuntimeTest, TheLinkClientsStopWithADialogUpSaysWhatHappened) {
  RuntimeProcess runtime;
  const std::uint16_t port = StartRuntime(runtime, m_dir);
  ASSERT_NE(port, 0) << ReadText(m_dir / "output.txt");
  const std::string portText = std::to_string(port);
  std::string output;
  ASSERT_EQ(RunLinkTool({"--port", portText, "download", WriteProjectFolder(DialogProject()).string()}, &output), 0)
      << output;
  ASSERT_EQ(RunLinkTool({"--port", portText, "start"}, &output), 0) << output;
  // The strategy is at its dialog: the main window takes the dialog's
  // request before the next tick reads the link.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(m_dir / "dialog.ini"); }, Millis(30000)))
      << ReadText(m_dir / "output.txt");

  ASSERT_EQ(RunLinkTool({"--port", portText, "stop"}, &output), 0) << output;
  EXPECT_EQ(output, "vexo_link: a run was on: the runtime has stopped it\n");
  // The run is over: the next stop request finds the runtime idle.
  auto client = Connect(port);
  ASSERT_NE(client, nullptr);
  bool idle = false;
  ASSERT_TRUE(client->StopRun(&idle));
  EXPECT_TRUE(idle) << "the run goes on after vexo_link said it stopped";
  EXPECT_EQ(runtime.Stop(), 0);
}

// A download that comes while a run is on stops the run through its normal
// stop before the project is cleared: what the run stored stays, vexo_link
// says that the run was stopped, nothing runs on until the client starts
// the run again, and that run stores again.
TEST_F(HostLinkRuntimeTest, ADownloadDuringARunStopsTheRunFirstAndTheNextStartStoresAgain) {
  RuntimeProcess runtime;
  const std::uint16_t port = StartRuntime(runtime, m_dir);
  ASSERT_NE(port, 0) << ReadText(m_dir / "output.txt");
  const std::string portText = std::to_string(port);
  const fs::path project = WriteProjectFolder(SavedGroupProject());
  const std::string stoppedLine = "the runtime stopped its run for the download";
  std::string output;
  ASSERT_EQ(RunLinkTool({"--port", portText, "download", project.string()}, &output), 0) << output;
  EXPECT_EQ(output.find(stoppedLine), std::string::npos) << output;

  // The saved records as a reader of the data files finds them: the record
  // times.
  const std::string tank = (m_dir / "Data" / "Tank").string();
  auto stored = [&] { return page_header_reader::Int32sOfFolder(tank, 0); };
  ASSERT_EQ(RunLinkTool({"--port", portText, "start"}, &output), 0) << output;
  ASSERT_TRUE(WaitFor([&] { return stored().size() >= 3; }, Millis(30000)))
      << "the run stored " << stored().size() << " records";

  const std::vector<std::int32_t> before = stored();
  // The clear waits for the stop (a loaded machine may take a while).
  ASSERT_EQ(RunLinkTool({"--port", portText, "--timeout", "60", "download", project.string()}, &output), 0)
      << output;
  // The run stopped before the clear was acknowledged: no record is newer
  // than the download's end (however long the stop took).
  const auto downloadedAt = static_cast<std::int32_t>(std::time(nullptr));
  EXPECT_NE(output.find(stoppedLine), std::string::npos) << output;
  EXPECT_NE(output.find("4 entries downloaded"), std::string::npos) << output;
  // The client's own stop request stopped the run, and the client waited
  // for it before the clear: the clear found the runtime idle.
  EXPECT_EQ(ReadText(m_dir / "output.txt").find("the run was stopped for the project clear"), std::string::npos)
      << ReadText(m_dir / "output.txt");

  // Every record stored before the download is still there, and none
  // after it: the run is stopped.
  const std::vector<std::int32_t> after = stored();
  ASSERT_GE(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
  for (std::int32_t t : after) EXPECT_LE(t, downloadedAt);
  ASSERT_EQ(RunLinkTool({"--port", portText, "stop"}, &output), 0) << output;
  EXPECT_NE(output.find("the run is stopped"), std::string::npos) << output;

  // The client's start starts the run again, and it stores again.
  ASSERT_EQ(RunLinkTool({"--port", portText, "start"}, &output), 0) << output;
  EXPECT_TRUE(WaitFor([&] { return stored().size() >= after.size() + 2; }, Millis(30000)))
      << "after the new start " << stored().size() - after.size() << " records were stored";
  EXPECT_EQ(runtime.Stop(), 0);
}

namespace {

// A data-object entry of that many float objects with a name and two texts
// each, about 165 bytes an object: 63000 of them pass the 10240000 bytes a
// packed entry may unpack to (and pack to about 0.5 MB).
CByteArray LargeDataCentre(std::int32_t objects) {
  std::vector<centre_test::ObjectRecordSpec> records(static_cast<size_t>(objects));
  for (std::int32_t id = 0; id < objects; ++id) {
    centre_test::ObjectRecordSpec& r = records[static_cast<size_t>(id)];
    r.dataId = id;
    r.databaseId = 1000 + id;
    r.type = rtdb::kTypeFloat;
    r.name = "Tag_" + std::to_string(id);
    r.firstText = "Level of tank no. " + std::to_string(id % 500);
    r.secondText = "m3";
  }
  return centre_test::DataCentreEntry(objects - 1, records);
}

}  // namespace

// A data-object entry of 63000 objects, whose unpacked size passes the limit
// of a packed entry, is refused at once, with its reason, by the runtime
// (standard error) and by vexo_link (its message and status 1). (A project
// larger than disk 0 is refused the same way: LinkClientToolTest.)
TEST_F(HostLinkRuntimeTest, ADataCentreTooLargeToReadBackIsRefusedAtOnceWithItsReason) {
  RuntimeProcess runtime;
  const std::uint16_t port = StartRuntime(runtime, m_dir);
  ASSERT_NE(port, 0) << ReadText(m_dir / "output.txt");
  const std::string portText = std::to_string(port);

  auto entries = empty_project::Entries();
  for (auto& entry : entries) {
    if (std::string(entry.first) == "VEXO_DATACENTRE") entry.second = LargeDataCentre(63000);
  }
  const auto size = static_cast<unsigned long long>(entries[2].second.GetSize());
  ASSERT_GT(size, 10240000u);
  std::string output;
  // A time-out longer than the test's bound: the refusal must come at once.
  EXPECT_EQ(RunLinkTool({"--port", portText, "--timeout", "600", "download", WriteProjectFolder(entries).string()},
                        &output),
            1)
      << output;
  EXPECT_EQ(output, "vexo_link: the runtime refused the entry VEXO_DATACENTRE (not stored): its " + std::to_string(size) +
                        " bytes are not below the 10240000 bytes a packed entry may have, so the runtime could not "
                        "read it back\n");
  EXPECT_NE(ReadText(m_dir / "output.txt")
                .find("vexo_runtime: the entry VEXO_DATACENTRE from the host link was not stored: it came packed, and "
                      "its unpacked size, " + std::to_string(size) + " bytes, is not below the 10240000 bytes a "
                      "packed entry may have, so it could not be read back; the download cannot end\n"),
            std::string::npos)
      << ReadText(m_dir / "output.txt");

  EXPECT_EQ(runtime.Stop(), 0);
}

// A download whose client goes away after the clear and three entries is
// dropped whole: the project from before runs on the next start, also
// when the runtime ends by SIGTERM while a cut download is still open and
// is started again. (The cut download's entries are those of a project that
// saves nothing: had any of it been kept, no record would be stored.)
TEST_F(HostLinkRuntimeTest, ACutDownloadLeavesTheProjectFromBeforeRunningAlsoAfterSigtermAndARestart) {
  RuntimeProcess runtime;
  std::uint16_t port = StartRuntime(runtime, m_dir);
  ASSERT_NE(port, 0) << ReadText(m_dir / "output.txt");
  std::string output;
  ASSERT_EQ(RunLinkTool({"--port", std::to_string(port), "download", WriteProjectFolder(SavedGroupProject()).string()},
                        &output),
            0)
      << output;
  const std::string tank = (m_dir / "Data" / "Tank").string();
  auto stored = [&] { return page_header_reader::Int32sOfFolder(tank, 0).size(); };
  // A cut download: the clear, the begin and three entries, no end.
  auto cutDownload = [](std::uint16_t linkPort) {
    std::unique_ptr<CHostLinkClient> client = Connect(linkPort);
    bool ok = client && client->ClearProject() && client->BeginDownload(HostLinkStorageSettings());
    const auto entries = empty_project::Entries();
    for (size_t i = 0; ok && i < 3; ++i) ok = client->SendEntry(CString(entries[i].first), entries[i].second, true);
    return client != nullptr && ok ? std::move(client) : nullptr;
  };
  // The run goes (records are stored), then is stopped.
  auto runsAndStops = [&](std::uint16_t linkPort) {
    const size_t before = stored();
    if (RunLinkTool({"--port", std::to_string(linkPort), "start"}, &output) != 0) return false;
    const bool ran = WaitFor([&] { return stored() >= before + 2; }, Millis(30000));
    bool idle = false;
    WaitFor([&] {
      auto client = Connect(linkPort);
      return client && client->StopRun(&idle) && idle;
    }, Millis(30000));
    return ran && idle;
  };

  // The client closes its connection.
  ASSERT_NE(cutDownload(port), nullptr);
  EXPECT_TRUE(runsAndStops(port)) << "the project from before did not run after the cut download\n"
                                  << ReadText(m_dir / "output.txt");
  EXPECT_NE(ReadText(m_dir / "output.txt").find("the download from the host link was dropped (its client closed "
                                                "the connection)"),
            std::string::npos)
      << ReadText(m_dir / "output.txt");

  // The runtime ends while a cut download is open, and is started again.
  {
    std::unique_ptr<CHostLinkClient> open = cutDownload(port);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(runtime.Stop(), 0);
  }
  EXPECT_NE(ReadText(m_dir / "output.txt").find("the download from the host link was dropped (the runtime ends "
                                                "before the download did)"),
            std::string::npos)
      << ReadText(m_dir / "output.txt");
  RuntimeProcess again;
  port = StartRuntime(again, m_dir);
  ASSERT_NE(port, 0) << ReadText(m_dir / "output.txt");
  EXPECT_TRUE(runsAndStops(port)) << "the project from before did not run after SIGTERM and a restart\n"
                                  << ReadText(m_dir / "output.txt");
  EXPECT_EQ(again.Stop(), 0);
}
