// Two copies of the real runtime program, each in its own program
// directory, keep a network data table in step over UDP links on loopback:
// runtime A's link on 127.0.0.1, runtime B's on 127.0.0.2, each naming the
// other as its remote station. The protocol devices under the links mirror
// float data objects both ways; the links publish their byte counts into
// float data objects (NetFlowIn, NetFlowOut, sent by a cyclic strategy); a
// cyclic strategy writes every data object into an ini file of the program
// directory, where the test reads them. A datagram from a third address is
// dropped, not counted as received, and reported. Loopback only; every wait
// is bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EmptyProjectSupport.h"
#include "RuntimeProcess.h"
#include "os/Socket.h"
#include "hostlink/HostLinkClient.h"
#include "support/CodeWords.h"
#include "support/DeviceStreamBuilder.h"
#include "support/ProtocolTestKit.h"

namespace {

using namespace runtime_process;

constexpr std::int32_t kLinkType = 33;
constexpr std::int32_t kLinkPort = 160;

// The data objects of each runtime, by id.
enum DataIds : std::int32_t { kTick = 0, kOut, kIn, kPeerTick, kFlowIn, kFlowOut, kObjectCount };
const char* const kObjectNames[kObjectCount] = {"tick", "out", "in", "peer_tick", "flow_in", "flow_out"};

struct Station {
  std::string link;      // the link device's name
  std::string local;     // its address
  std::string remote;    // the other station's address
  std::string netName;   // the network data table's own name
  std::string peerName;  // the other table's name
  float out = 0.0f;      // the initial value of "out"
  // Entries 1 and 2 hold this station's outputs, 3 and 4 its inputs, or the
  // other way round; an entry goes to the peer's entry of the same index.
  bool outputsFirst = true;
};

CByteArray DataCentre(const Station& s) {
  std::vector<centre_test::ObjectRecordSpec> records;
  for (std::int32_t id = 0; id < kObjectCount; ++id) {
    centre_test::ObjectRecordSpec r;
    r.name = kObjectNames[id];
    r.type = 2;  // float
    r.dataId = id;
    r.bound1 = -1.0e9f;
    r.bound2 = 1.0e9f;
    std::ostringstream initial;
    initial << (id == kOut ? s.out : 0.0f);
    r.initialText = initial.str();
    records.push_back(r);
  }
  return centre_test::DataCentreEntry(kObjectCount - 1, records);
}

CByteArray DeviceEntry(const Station& s) {
  TestNetData table;
  table.localName = s.netName;
  table.peerName = s.peerName;
  table.period = 200;
  // Direction 1 is an output, 0 an input; type 2 a float.
  const std::int32_t first = s.outputsFirst ? 1 : 0;
  const std::int32_t second = 1 - first;
  table.entries = {{"status", 0, 1, 0, -1},
                   {"e1", first, 2, 1, s.outputsFirst ? kOut : kIn},
                   {"e2", first, 2, 2, s.outputsFirst ? kTick : kPeerTick},
                   {"e3", second, 2, 3, s.outputsFirst ? kIn : kOut},
                   {"e4", second, 2, 4, s.outputsFirst ? kPeerTick : kTick}};
  TestDeviceBase link;
  link.name = s.link;
  link.description = "";
  link.period = 100;
  link.children.emplace_back(CDevCommProtocol::kTypeId,
                             ProtocolDeviceBytes(s.netName, CDevCommProtocol::kNetData, table.Bytes()));
  CTestBytes bytes = link.Bytes();
  TestDeviceBase::Texts(bytes, {"1", "2", "3"});
  TestDeviceBase::Texts(bytes, {s.remote, s.local, std::to_string(kLinkPort)});
  TestDeviceBase::Texts(bytes, {"", "", ""});
  return CTestBytes().I32(1).I32(kLinkType).Raw(bytes).I32(0).Array();
}

void Text(Code& code, const std::string& text) { code.NewString().Op(OP_AppendText).Text(text); }

stgyimg::TriggerBase Cyclic(std::int32_t number, std::int32_t strategy) {
  stgyimg::TriggerBase base;
  base.number = number;
  base.strategy = strategy;
  base.kind = 2;  // cyclic
  return base;
}

stgyimg::TriggerLoopSpec Every(std::int32_t milliseconds) {
  stgyimg::TriggerLoopSpec spec;
  spec.period = milliseconds;
  return spec;
}

StgyByteVector Program(const Code& body) {
  const CByteArray program = Statements(body);
  return StgyByteVector(program.vec().begin(), program.vec().end());
}

// Every 500 ms the link is told again where to publish its byte counts
// (the same command again changes nothing; a cyclic strategy needs no start
// strategy block); every 100 ms "tick" goes up by one and every data object
// is written to "values.ini".
CByteArray Strategies(const Station& s) {
  StrategyImageWriter image;
  StgyBlockSpec flows;
  flows.number = 1;
  flows.name = "flows";
  // The device commands go through the script's device built-in (24), as a
  // write without waiting for the answer (0x106).
  Code commands;
  for (const char* command : {"NetFlowIn flow_in", "NetFlowOut flow_out"}) {
    Text(commands, s.link);
    commands.PushI(0x106);
    Text(commands, command);
    commands.Call(24).Op(OP_Discard);
  }
  flows.rows.push_back(StgyRow({stgyimg::ConnSpc()}, stgyimg::FuncProg(Program(commands))));
  image.AddBlock(flows);
  Code body;
  body.ReadFloat(kTick).PushF(1.0f).Op(OP_Add).StoreFloat(kTick);
  for (std::int32_t id = 0; id < kObjectCount; ++id) {
    Text(body, "C:\\values.ini");
    Text(body, "V");
    Text(body, kObjectNames[id]);
    body.PushI(id).Call(117).Op(OP_Discard);
  }
  StgyBlockSpec cyclic;
  cyclic.number = 2;
  cyclic.name = "values";
  cyclic.rows.push_back(StgyRow({stgyimg::ConnSpc()}, stgyimg::FuncProg(Program(body))));
  image.AddBlock(cyclic);
  image.AddTrigger(stgyimg::TriggerLoop(Cyclic(1, 1), Every(500)));
  image.AddTrigger(stgyimg::TriggerLoop(Cyclic(2, 2), Every(100)));
  return empty_project::ToArray(image.Build());
}

// The values of "values.ini" by key; a key still being written is missing.
std::map<std::string, float> ReadValues(const fs::path& file) {
  std::map<std::string, float> values;
  std::istringstream in(ReadWhole(file));
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    const std::string value = line.substr(eq + 1);
    char* end = nullptr;
    const float f = std::strtof(value.c_str(), &end);
    if (end != value.c_str()) values[key] = f;
  }
  return values;
}

class CRuntimeStation {
public:
  CRuntimeStation(const Station& station, std::int32_t portOffset) : m_station(station) {
    std::ofstream(m_dir.File("System.ini"), std::ios::binary)
        << "[HostLink]\r\nPort=0\r\n[Link]\r\nUdpPortOffset=" << portOffset << "\r\n";
  }

  // Starts the program, downloads the project and starts the run.
  void Launch() {
    ASSERT_TRUE(m_dir.Ready());
    ASSERT_TRUE(m_runtime.Start(m_dir.Program(), {}, "offscreen", Output()));
    std::uint16_t port = 0;
    WaitFor([&] { return !m_runtime.Running() || (port = HostLinkPort(Output())) != 0; }, Millis(30000));
    ASSERT_NE(port, 0) << ReadWhole(Output());
    m_client = CHostLinkClient::ConnectTcp("127.0.0.1", port);
    ASSERT_NE(m_client, nullptr);
    m_client->SetAnswerTimeout(15000);
    std::vector<std::pair<CString, CByteArray>> entries;
    for (const auto& entry : empty_project::Entries()) {
      const std::string name = entry.first;
      CByteArray bytes = entry.second;
      if (name == "VEXO_DEV") bytes = DeviceEntry(m_station);
      if (name == "VEXO_DATACENTRE") bytes = DataCentre(m_station);
      if (name == "VEXO_STGY") bytes = Strategies(m_station);
      entries.emplace_back(CString(name), bytes);
    }
    ASSERT_TRUE(m_client->DownloadProject(entries));
    ASSERT_TRUE(m_client->StartRun());
  }
  void StopRun() { ASSERT_TRUE(m_client->StopRun()); }
  int Stop() {
    m_client.reset();
    return m_runtime.Stop();
  }

  fs::path Output() const { return m_dir.File("output.txt"); }
  std::string Said() const { return ReadWhole(Output()); }
  std::map<std::string, float> Values() const { return ReadValues(m_dir.File("values.ini")); }
  // The key's value; a read that meets the file while the script rewrites
  // it is tried again for up to two seconds, then the key counts as -1.
  float Value(const char* key) const {
    for (int attempt = 0; attempt < 200; ++attempt) {
      const auto values = Values();
      const auto at = values.find(key);
      if (at != values.end()) return at->second;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1.0f;
  }
  std::string Describe() const {
    std::ostringstream out;
    for (const auto& v : Values()) out << v.first << "=" << v.second << " ";
    return out.str() + "\n" + Said();
  }

private:
  Station m_station;
  ProgramDirectory m_dir;
  RuntimeProcess m_runtime;
  std::unique_ptr<CHostLinkClient> m_client;
};

// One datagram of `size` bytes from `from` to the link port at `to`.
bool SendDatagram(const char* from, const char* to, std::uint16_t port, int size) {
  CSocket socket;
  SocketAddress local, target;
  if (!ParseIPv4(from, local.ip) || !ParseIPv4(to, target.ip)) return false;
  target.port = port;
  if (!socket.CreateUdp() || !socket.Bind(local)) return false;
  const std::vector<BYTE> junk(static_cast<size_t>(size), 0x5A);
  return socket.SendTo(junk.data(), size, target) == size;
}

TEST(LinkTwoRuntimeTest, TwoRuntimesMirrorFloatsOverUdpLinksAndDropAThirdStation) {
  if (!fs::exists(BuildDir() / "vexo_runtime")) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
  // Ports 101 to 199 are privileged: both runtimes move them by one offset,
  // different per test process.
  const std::int32_t offset = 30000 + static_cast<std::int32_t>(::getpid() % 20000);
  const auto linkPort = static_cast<std::uint16_t>(kLinkPort + offset);
  CRuntimeStation a({"LinkA", "127.0.0.1", "127.0.0.2", "NetA", "NetB", 12.5f, true}, offset);
  CRuntimeStation b({"LinkB", "127.0.0.2", "127.0.0.1", "NetB", "NetA", -7.25f, false}, offset);
  ASSERT_NO_FATAL_FAILURE(a.Launch());
  ASSERT_NO_FATAL_FAILURE(b.Launch());

  // Each side's outputs reach the other's inputs: the constant at once, the
  // counter also after the first five passes (changes only).
  EXPECT_TRUE(WaitFor([&] { return b.Value("in") == 12.5f && b.Value("peer_tick") >= 40.0f; }, Millis(60000)))
      << b.Describe();
  EXPECT_TRUE(WaitFor([&] { return a.Value("in") == -7.25f && a.Value("peer_tick") >= 40.0f; }, Millis(60000)))
      << a.Describe();
  // A counter is never ahead of its source.
  EXPECT_LE(b.Value("peer_tick"), a.Value("tick"));
  // Both links count what they send and receive.
  for (const CRuntimeStation* s : {&a, &b}) {
    EXPECT_GT(s->Value("flow_in"), 0.0f) << s->Describe();
    EXPECT_GT(s->Value("flow_out"), 0.0f) << s->Describe();
  }

  // B stops: A's line goes quiet, and its received count holds still.
  ASSERT_NO_FATAL_FAILURE(b.StopRun());
  float quiet = -1.0f;
  ASSERT_TRUE(WaitFor(
      [&] {
        const float before = a.Value("flow_in");
        const float tick = a.Value("tick");
        if (!WaitFor([&] { return a.Value("tick") >= tick + 10.0f; }, Millis(30000))) return false;
        quiet = a.Value("flow_in");
        return before == quiet && quiet > 0.0f;
      },
      Millis(30000)))
      << a.Describe();

  // A stranger's datagram is dropped and reported, not received.
  const std::string report =
      "vexo_runtime: link LinkA dropped 1 datagram(s) from other stations than 127.0.0.2, the last from 127.0.0.3";
  ASSERT_TRUE(SendDatagram("127.0.0.3", "127.0.0.1", linkPort, 100));
  EXPECT_TRUE(WaitFor([&] { return a.Said().find(report) != std::string::npos; }, Millis(30000))) << a.Describe();
  const float tick = a.Value("tick");
  ASSERT_TRUE(WaitFor([&] { return a.Value("tick") >= tick + 5.0f; }, Millis(30000)));
  EXPECT_EQ(quiet, a.Value("flow_in"));
  // The same datagram from the remote station's address is received.
  ASSERT_TRUE(SendDatagram("127.0.0.2", "127.0.0.1", linkPort, 100));
  EXPECT_TRUE(WaitFor([&] { return a.Value("flow_in") == quiet + 100.0f; }, Millis(30000))) << a.Describe();
  EXPECT_EQ(std::string::npos, a.Said().find("dropped 2 datagram(s)"));

  ASSERT_NO_FATAL_FAILURE(a.StopRun());
  EXPECT_EQ(0, a.Stop());
  EXPECT_EQ(0, b.Stop());
}

}  // namespace
