// Two network database devices, a requester and a provider, each with its
// own run database and storage, under real port devices: TCP/IP client and
// server over loopback, and a serial port device on a pseudo-terminal whose
// master end the provider holds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <sys/socket.h>
#include <unistd.h>

#include "common/ByteStream.h"
#include "common/MainWindowMessages.h"
#include "devices/DevPortParent.h"
#include "devices/DevRegistry.h"
#include "devices/NetDBAsync.h"
#include "os/Clock.h"
#include "os/Socket.h"
#include "ports/DevHalTcpip.h"
#include "ports/PortDevices.h"
#include "ports/PtyPeer.h"
#include "script/ThreadCollect.h"
#include "rtdb/CenterData.h"
#include "storage/RunDatabase.h"
#include "support/DataCentreBuilder.h"
#include "support/DeviceStreamBuilder.h"
#include "support/ThreadSignalHost.h"

namespace {

constexpr std::int32_t kT0 = 1700000000;
constexpr std::int32_t kLineParentType = 96;

// The group table of one runtime: its records by time, answered the way the
// storage answers the three requests.
struct MemoryStore {
  CRunDatabase database;
  std::map<std::int32_t, std::vector<BYTE>> records;
  int writes = 0;

  LRESULT operator()(UINT message, WPARAM wParam, LPARAM) {
    CExchangeSlot& slot = database.GetExchangeSlot(static_cast<int>(wParam));
    if (message == WMU_STORAGE_WRITE) {
      std::int32_t t = 0;
      std::memcpy(&t, slot.buffer.GetData(), 4);
      EXPECT_EQ(0u, records.count(t)) << "record " << t << " stored twice";
      records[t] = slot.buffer.vec();
      ++writes;
    } else if (message == WMU_STORAGE_LAST_TIME) {
      if (!records.empty()) slot.time = COleDateTime(static_cast<std::int64_t>(records.rbegin()->first));
    } else if (message == WMU_STORAGE_READ) {
      slot.buffer2.RemoveAll();
      CByteStream block(1);
      std::vector<BYTE> rows;
      std::int32_t count = 0;
      for (const auto& r : records) {
        if (COleDateTime(static_cast<std::int64_t>(r.first)) <= slot.startTime || count == 30) continue;
        rows.insert(rows.end(), r.second.begin(), r.second.end());
        ++count;
      }
      if (count == 0) return 1;
      block.WriteInt32(0);
      block.WriteString(CString("BEGIN"));
      block.WriteInt32(count);
      block.WriteString(CString("HEAD"));
      for (std::int32_t v : {4, 10, 1, 1, 2}) block.WriteInt32(v);
      block.WriteString(CString("HEAD"));
      block.Write(rows.data(), static_cast<std::int32_t>(rows.size()));
      block.WriteString(CString("END"));
      const std::int32_t length = block.GetPosition();
      block.Finish();
      slot.buffer2 = *block.GetDataOrNull();
      std::memcpy(slot.buffer2.GetData(), &length, 4);
    }
    return 1;
  }
};

std::vector<BYTE> Record(std::int32_t i) {
  CByteStream s(1);
  s.WriteInt32(kT0 + i);
  s.WriteInt32(i % 1000);
  s.WriteInt32(i);
  const float f = 0.25f * static_cast<float>(i);
  s.Write(&f, 4);
  s.Finish();
  return s.GetDataOrNull()->vec();
}

// A port device over the pseudo-terminal's master end, as the far runtime's
// serial port would give it.
class CLineParent final : public CDevObj, public IDevPortParent {
public:
  std::int32_t GetDevType() const override { return kLineParentType; }
  IDevPortParent* GetPortParent() override { return this; }
  std::int32_t OpenPort() override { return 0; }
  void FillDriverContext(VexoDriverContext& context) override {
    context.portKind = VEXO_PORT_SERIAL;
    context.portHandle = line;
  }
  void UseChildPhone(CDevObj&) override {}
  void Connect() override {}
  int line = -1;

protected:
  bool PostToThread(UINT, WPARAM, LPARAM) override { return true; }
};

class NetDBEndToEndTest : public ::testing::Test {
protected:
  CCenterData centre;
  CDevFactory factory;
  MemoryStore requesterStore, providerStore;
  std::unique_ptr<CDevObj> requesterRoot, providerRoot;

  void SetUp() override {
    DataCentreBuilder b;
    const std::int32_t n = b.AddInteger("n", 0);
    const std::int32_t f = b.AddFloat("f", 0.0f);
    b.AddGroup("G", {n, f});
    b.Build(centre);
    SetCenterData(&centre);
    EXPECT_TRUE(RegisterPortDevices(factory));
    EXPECT_TRUE(RegisterDriverDevices(factory));
    EXPECT_EQ(factory.Register(kLineParentType, [] { return std::make_unique<CLineParent>(); }), CDevFactory::RegisterResult::added);
    for (int i = 0; i < 45; ++i) providerStore.records[kT0 + i] = Record(i);
  }
  void TearDown() override {
    for (auto* root : {&requesterRoot, &providerRoot}) {
      if (*root) (*root)->StopRun();
      root->reset();
    }
    SetCenterData(nullptr);
  }
  static CTestBytes NetDbChild(const std::string& name, std::int32_t role) {
    TestDriverDevice d;
    d.base.name = name;
    d.driverName = "editor";
    CTestBytes bytes = d.Bytes();
    bytes.Str("G").I32(role);
    return bytes;
  }
  std::unique_ptr<CDevObj> Load(std::int32_t type, const CTestBytes& bytes) {
    CDevLoadContext context(factory);
    CByteStream stream(1);
    for (BYTE byte : bytes.vec()) stream.WriteByte(byte);
    stream.Finish();
    stream.SetMode(0);
    std::unique_ptr<CDevObj> root = factory.CreateDevice(type);
    if (!root || !root->LoadStream(stream, context)) return nullptr;
    return root;
  }
  static CDevNetDBAsync* Child(CDevObj& root) { return dynamic_cast<CDevNetDBAsync*>(root.GetChild(0)); }
  void Wire(CDevObj& root, MemoryStore& store) {
    CDevNetDBAsync* device = Child(root);
    ASSERT_NE(nullptr, device);
    device->SetRunDatabase(&store.database);
    device->SetSender([&store](UINT m, WPARAM w, LPARAM l) { return store(m, w, l); });
    device->SetSleeper([](std::uint32_t) {});
  }
  // Each runtime with its own storage, then attached (the provider first).
  void StartBoth() {
    ASSERT_NE(nullptr, providerRoot);
    ASSERT_NE(nullptr, requesterRoot);
    Wire(*providerRoot, providerStore);
    Wire(*requesterRoot, requesterStore);
    ASSERT_EQ(0, providerRoot->AttachThread(nullptr));
    ASSERT_EQ(0, requesterRoot->AttachThread(nullptr));
  }
  // Both runtimes' passes until the requester holds every record.
  void Exchange() {
    WaitUntil([&] {
      requesterRoot->Collect(0);
      providerRoot->Collect(0);
      return requesterStore.records.size() >= 45;
    });
  }
  void ExpectMirrored() {
    ASSERT_EQ(45u, requesterStore.records.size());
    EXPECT_EQ(45, requesterStore.writes);
    EXPECT_EQ(providerStore.records, requesterStore.records);
    EXPECT_EQ(0, Child(*requesterRoot)->GetBadPackets());
  }
};

CTestBytes TcpipPort(const CTestBytes& child, const char* local, int localPort, const char* remote, int remotePort,
                     int server) {
  TestDeviceBase base;
  base.name = server != 0 ? "Server" : "Client";
  base.children = {{CDevNetDBAsync::kTypeId, child}};
  CTestBytes bytes = base.Bytes();
  bytes.Str(local).Str(remote).I32(localPort).I32(remotePort).I32(1).I32(server);
  return bytes;
}

int FreePort() {
  CSocket probe;
  probe.CreateTcp();
  SocketAddress a;
  a.ip = kLoopbackIPv4;
  a.port = 0;
  probe.Bind(a);
  SocketAddress bound;
  probe.GetLocalAddress(bound);
  return bound.port;
}

TEST_F(NetDBEndToEndTest, OverTcpLoopbackTheRequesterStoresTheProvidersNewerRecordsOnce) {
  const int port = FreePort();
  providerRoot = Load(29, TcpipPort(NetDbChild("provider", 0), "127.0.0.1", port, "", 0, 1));
  requesterRoot = Load(29, TcpipPort(NetDbChild("requester", 1), "", 0, "127.0.0.1", port, 0));
  StartBoth();
  Exchange();
  ExpectMirrored();
  // Nothing newer afterwards: more passes store nothing again.
  for (int pass = 0; pass < 20; ++pass) {
    requesterRoot->Collect(0);
    providerRoot->Collect(0);
  }
  EXPECT_EQ(45, requesterStore.writes);
  EXPECT_LE(Child(*requesterRoot)->GetReceiveBuffer().GetSize(), 64);
}

TEST_F(NetDBEndToEndTest, OverAPseudoTerminalTheSerialRequesterStoresTheRecords) {
  porttest::PtyPeer line("COM7");
  ASSERT_TRUE(line.IsOk());
  TestDeviceBase base;
  base.name = "Line";
  base.children = {{CDevNetDBAsync::kTypeId, NetDbChild("requester", 1)}};
  CTestBytes bytes = base.Bytes();
  bytes.I32(0).I32(0);  // no child names or phone numbers
  for (std::int32_t v : {512, 0, 7, 0, 8, 1, 0, 0, 1, 0, 0, 0, 0, 3, 60, 0}) bytes.I32(v);  // COM7, 19200 baud
  bytes.Str("").I32(-1);
  requesterRoot = Load(28, bytes);
  ASSERT_NE(nullptr, requesterRoot);
  TestDeviceBase far;
  far.name = "Far";
  far.children = {{CDevNetDBAsync::kTypeId, NetDbChild("provider", 0)}};
  providerRoot = Load(kLineParentType, far.Bytes());
  ASSERT_NE(nullptr, providerRoot);
  static_cast<CLineParent&>(*providerRoot).line = line.Master();
  StartBoth();
  Exchange();
  ExpectMirrored();
}

// The main window of the test: it answers the storage requests on this
// thread, and only while this thread waits.
class CCountingMainWindow : public CMessageTarget {
public:
  LRESULT OnMessage(UINT message, WPARAM, LPARAM) override {
    if (message == WMU_STORAGE_LAST_TIME) ++served;
    return 1;
  }
  std::atomic<int> served{0};
};

TEST_F(NetDBEndToEndTest, AStopWhileTheDeviceWaitsInASentStorageRequestEnds) {
  InitUiThread();
  CCountingMainWindow window;
  SetMainWindowTarget(window.Create());
  int fds[2];
  ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  TestDeviceBase far;
  far.name = "Far";
  far.children = {{CDevNetDBAsync::kTypeId, NetDbChild("requester", 1)}};
  requesterRoot = Load(kLineParentType, far.Bytes());
  ASSERT_NE(nullptr, requesterRoot);
  static_cast<CLineParent&>(*requesterRoot).line = fds[0];
  Child(*requesterRoot)->SetRunDatabase(&requesterStore.database);
  // The device's own way to the main window, marked when a request sets out.
  std::atomic<bool> sending{false};
  Child(*requesterRoot)->SetSender([&sending](UINT m, WPARAM w, LPARAM l) {
    sending = true;
    return ::SendMessage(GetMainWindowTarget(), m, w, l);
  });
  auto thread = std::make_unique<CThreadCollect>(&requesterRoot->GetCollectDevice(), nullptr);
  ASSERT_TRUE(thread->CreateThread());
  thread->ResumeThread();
  // A pass of the run (the first initialises) sends its storage request to
  // this thread, which is not pumping. Each pass is let end, or send, before
  // the next is asked for, as a collect that arrives during a pass is
  // dropped.
  for (int pass = 0; pass < 5 && !sending; ++pass) {
    ASSERT_TRUE(::PostThreadMessage(thread->m_nThreadID, WMD_DEVICE_COLLECT, requesterRoot->GetMessageParam(), 0));
    const auto drained = PostDrainRequest(*thread);
    ASSERT_NE(nullptr, drained);
    ASSERT_TRUE(WaitUntil([&] { return sending || drained->load() != ScriptCallOutcome::queued; }));
  }
  ASSERT_TRUE(sending);
  EXPECT_EQ(0, window.served.load());
  // The stop waits for the thread and serves its request meanwhile.
  EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, 10000));
  EXPECT_GE(window.served.load(), 1);
  SetMainWindowTarget(nullptr);
  window.Destroy();
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
