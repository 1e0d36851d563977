// The history synchronisation under a link device against a station that
// plays the peer database: the records come from a run database on a real
// storage container, read by the main window's handler on this (the UI)
// thread.
#include <gtest/gtest.h>

#include "devices/CommProtocol.h"
#include "devices/HisSyncProtocol.h"
#include "support/ProtocolTestKit.h"
#include "devices/ValuePackIo.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Messages.h"
#include "ports/LinkDeviceTestKit.h"
#include "rtdb/CenterData.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseOnDiskSet.h"
#include "storage/RunDatabaseTestSupport.h"
#include "storage/StorageStartup.h"
#include "support/DataCentreBuilder.h"

namespace {

constexpr std::int32_t kT0 = 1700000000;
constexpr std::int32_t kPeerType = 95;

// The peer database: creates the tables it is asked for with the range
// [kT0 - 10 s, kT0 + 1 day], confirms every block and notes the end.
class CPeerDatabase : public CDevObj, public ILinkProtocolDevice {
public:
  std::int32_t GetDevType() const override { return kPeerType; }
  CString GetPeerDeviceName() const override { return "HisA"; }
  void TickFromParent(std::uint32_t) override {}
  // Acts only on argument 1. The child claims the link's dispatch object before reading from it.
  // Values come out in the order they were written, so the name is read first and picks the
  // branch.
  std::int32_t Collect(std::int32_t argument) override {
    if (argument != 1) return 0;
    auto& link = dynamic_cast<ILinkDevice*>(GetParent())->GetLinkDispatch();
    link.SetOwner(*this);
    CByteArray data;
    if (link.Read(data, 10, 1) != 0) return 0;
    CValuePackReader in(data);
    CString name;
    in.Text(name);
    CValuePackWriter out;
    if (name == "CQ") {
      ++creates;
      std::int32_t tables = 0;
      in.Int(tables);
      // Dates count in days, so adding 1.0 gives one day. The start lies 10 seconds before the
      // first stored record, which puts records at kT0 to kT0 + 299 inside the range.
      const double from = static_cast<double>(COleDateTime(static_cast<std::int64_t>(kT0 - 10)));
      const double to = from + 1.0;
      out.Text("CR").Int(tables).Int(0).Int(0);
      // The starts for the whole set of tables come first and the ends follow, not pairs per
      // table.
      for (int t = 0; t < tables; ++t) out.Date(from).Date(0.0).Int(0).Int(0);
      for (int t = 0; t < tables; ++t) out.Date(to).Date(0.0).Int(0).Int(0);
    } else if (name == "TQ") {
      std::int32_t table = 0, total = 0, rows = 0;
      in.Int(table);
      in.Int(total);
      in.Int(rows);
      // The total counts from zero: it is the index of the block's last row, so a first block of
      // 128 rows brings 127.
      totals.push_back(total);
      rowsReceived += rows;
      // Each row: time (date), milliseconds, the float and the integer.
      for (int r = 0; r < rows; ++r) {
        double time = 0.0;
        std::int32_t ms = 0, n = 0;
        float level = 0.0f;
        in.Date(time);
        in.Int(ms);
        in.Float(level);
        in.Int(n);
        counts.push_back(n);
      }
      out.Text("TR").Int(table).Int(total);
    } else if (name == "END") {
      // The end gets no reply, so this branch returns before the write. The flag stops the loops
      // in the tests.
      ended = true;
      return 0;
    } else {
      return 0;
    }
    const CByteArray bytes = out.Bytes();
    link.Write(bytes.GetData(), bytes.GetSize(), 2000, 0);
    return 0;
  }

  int creates = 0;
  int rowsReceived = 0;
  std::vector<std::int32_t> totals;
  std::vector<std::int32_t> counts;
  bool ended = false;
};

class HisSyncEndToEndTest : public rundbtest::ProgramDirectoryTest {
protected:
  // Members are destroyed from the last to the first: the links go before the bus they point to,
  // and the database before the adapter and disk set beneath it.
  CCenterData data;
  CStorageDiskSet set;
  std::unique_ptr<CRunDatabaseOnDiskSet> adapter;
  rundbtest::RecordHeapHost host{kT0, 0, {"G1"}};
  CRunDatabase database;
  std::unique_ptr<rundbtest::StorageRequestWindow> window;
  CTestLinkBus bus;
  std::unique_ptr<CTestLink> a, b;
  CDevCommProtocol* device = nullptr;
  CPeerDatabase* peer = nullptr;
  std::int32_t status = -1;

  void SetUp() override {
    rundbtest::ProgramDirectoryTest::SetUp();
    DataCentreBuilder builder;
    const std::int32_t level = builder.AddFloat("level", 0.0f);
    const std::int32_t count = builder.AddInteger("count", 0);
    status = builder.AddString("progress", "");
    const std::int32_t group = builder.AddGroup("G1", {level, count});
    builder.Build(data);
    SetCenterData(&data);
    centre.AddGroup("G1", {{"level", 2}, {"count", 1}});
    ASSERT_TRUE(StartStorageContainer(set));
    adapter = std::make_unique<CRunDatabaseOnDiskSet>(set);
    database.SetHost(&host);
    database.SetStorage(adapter.get());
    database.AllocIndexTable(1, 1);
    CStringArray members;
    members.Add(CString("level"));
    members.Add(CString("count"));
    database.AddObjectEntry(CString("G1"), members, {2, 1});
    database.SetUpDataTables(1);
    SetRunDatabase(&database);
    window = std::make_unique<rundbtest::StorageRequestWindow>(database, set);
    SetMainWindowTarget(window->Create());

    TestHisSync spec;
    spec.period = 0;
    // The names must cross: the synchronisation is told of Peer, the child on link B, while that
    // child names HisA, the device on link A.
    spec.peerName = "Peer";
    spec.tables = {{"G1", group}};
    spec.statusId = status;
    CTestBytes kidsA;
    kidsA.I32(1).I32(CDevCommProtocol::kTypeId).Raw(ProtocolDeviceBytes("HisA", CDevCommProtocol::kHisSync, spec.Bytes()));
    CTestBytes kidsB;
    kidsB.I32(1).I32(kPeerType).Raw(ChildItems("Peer"));
    a = Load("A", kidsA);
    b = Load("B", kidsB);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    a->own = "S1";
    a->remote = "S2";
    b->own = "S2";
    b->remote = "S1";
    bus.links = {a.get(), b.get()};
    // With the bus set, a waiting link lets the other process its frames, so a write can be
    // answered within this one thread.
    a->bus = b->bus = &bus;
    device = dynamic_cast<CDevCommProtocol*>(a->GetChild(0));
    peer = dynamic_cast<CPeerDatabase*>(b->GetChild(0));
    ASSERT_NE(nullptr, device);
    ASSERT_NE(nullptr, peer);
    device->GetHisSync()->SetSleeper([](std::uint32_t) {});
    a->AttachThread(nullptr);
    b->AttachThread(nullptr);
  }
  // Order matters. The links stop first, then the pump delivers what is still posted while the
  // window and database exist. The null checks cover a SetUp that an ASSERT ended early.
  void TearDown() override {
    if (a) a->StopRun();
    if (b) b->StopRun();
    PumpMessages(100);
    SetMainWindowTarget(nullptr);
    if (window) window->Destroy();
    SetRunDatabase(nullptr);
    database.Close();
    SetCenterData(nullptr);
    rundbtest::ProgramDirectoryTest::TearDown();
  }
  // The stream holds the base items with the children, then three lists for the link's one
  // property: names, values and options. Returns null when loading fails.
  std::unique_ptr<CTestLink> Load(const std::string& name, const CTestBytes& kids) {
    CTestBytes bytes = DeviceItems(name, kids);
    bytes.Raw(Texts({"1"})).Raw(Texts({"v"})).Raw(Texts({""}));
    CDevFactory factory;
    EXPECT_EQ(factory.Register(CDevCommProtocol::kTypeId, [] { return std::make_unique<CDevCommProtocol>(); }), CDevFactory::RegisterResult::added);
    EXPECT_EQ(factory.Register(kPeerType, [] { return std::make_unique<CPeerDatabase>(); }), CDevFactory::RegisterResult::added);
    CDevLoadContext context(factory);
    auto link = std::make_unique<CTestLink>();
    auto stream = ReadingStream(bytes);
    if (!link->LoadStream(*stream, context)) return nullptr;
    return link;
  }
  // The integer equals the record's index, so a gap or a wrong order shows at the peer. Record 9
  // has time kT0 + 9, 2 milliseconds, level 4.5 and count 9.
  void StoreRecords(int n) {
    for (int i = 0; i < n; ++i) {
      std::int32_t number = 0;
      const CByteArray record = CTestBytes().I32(kT0 + i).I32(i % 7).F32(0.5f * static_cast<float>(i)).I32(i).Array();
      ASSERT_EQ(0, set.WriteRecord(CString("G1"), number, record, 0));
    }
  }
  // One step of the device, the main window's turn, the peer's and the
  // device's receive.
  void Cycle() {
    device->Collect(CDevCommProtocol::kSendMode);
    PumpMessages(10);
    b->Collect(0);
    a->Collect(0);
  }
};

TEST_F(HisSyncEndToEndTest, StoredRecordsTravelInBlocksOf128WithRunningTotalsThenTheEnd) {
  StoreRecords(300);
  // The cap of 40 cycles turns a missing end into a failed test instead of a hang.
  for (int c = 0; c < 40 && !peer->ended; ++c) Cycle();
  EXPECT_EQ(1, peer->creates);
  // 300 records make blocks of 128, 128 and 44 rows, whose last indexes are 127, 255 and 299.
  EXPECT_EQ((std::vector<std::int32_t>{127, 255, 299}), peer->totals);
  ASSERT_EQ(300u, peer->counts.size());
  for (int i = 0; i < 300; ++i) EXPECT_EQ(i, peer->counts[static_cast<size_t>(i)]);
  EXPECT_TRUE(peer->ended);
  EXPECT_TRUE(device->GetHisSync()->IsFinished());
  CString progress;
  data.GetStringValue(status, progress);
  EXPECT_EQ(GbkFromUtf8("全部数据发送完毕"), progress);
  // The peer asks for another round and names the same range: it all
  // travels again.
  CValuePackWriter again;
  again.Text("sq");
  const CByteArray bytes = again.Bytes();
  auto& link = b->GetLinkDispatch();
  link.SetOwner(*peer);
  ASSERT_EQ(0, link.Write(bytes.GetData(), bytes.GetSize(), 2000, 0));
  a->Collect(0);
  EXPECT_FALSE(device->GetHisSync()->IsFinished());
  // Without this reset the loop would not run at all. The received counts are kept, hence 300 +
  // 300 below.
  peer->ended = false;
  for (int c = 0; c < 40 && !peer->ended; ++c) Cycle();
  EXPECT_EQ(2, peer->creates);
  EXPECT_EQ(600u, peer->counts.size());
}

// The synchronisation object is gone while its query still sits in the message queue, and the
// handler must cope with that when the pump reaches it.
TEST_F(HisSyncEndToEndTest, AStopWithAQueryQueuedIsClean) {
  StoreRecords(20);
  device->Collect(CDevCommProtocol::kSendMode);  // "CQ"
  b->Collect(0);
  a->Collect(0);
  ASSERT_EQ(1, device->GetHisSync()->GetPhase());
  device->Collect(CDevCommProtocol::kSendMode);  // the query is posted
  // No messages have been pumped since the post, so the query must still be waiting; otherwise the
  // stop would not meet the case under test.
  ASSERT_EQ(CHisSyncBlockQuery::kWaiting, device->GetHisSync()->GetQuery().GetState());
  a->StopRun();
  EXPECT_EQ(nullptr, device->GetHisSync());
  // The main window gets to the query only now.
  EXPECT_GE(PumpMessages(10), 1);
}

}  // namespace
