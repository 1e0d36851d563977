#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "platform/Collections.h"
#include "platform/CString.h"
#include "platform/Path.h"
#include "shell/DevDoc.h"
#include "shell/DevDocDevice.h"
#include "storage/StorageDiskSet.h"
#include "DocBaseTestDisk.h"

namespace {

// A device whose body is: string name, int32 id, int32 n, n child bodies.
class FakeDevice : public IDocDevice {
public:
  explicit FakeDevice(std::int32_t type) : m_type(type) {}
  std::int32_t GetDevType() const override { return m_type; }
  const CString& GetName() const override { return m_name; }
  bool SerializeStream(CByteStream& s) override {
    if (s.IsStoring()) {
      s.WriteString(m_name);
      s.WriteInt32(m_id);
      s.WriteInt32(static_cast<std::int32_t>(m_children.size()));
      for (auto& c : m_children) c->SerializeStream(s);
      return true;
    }
    s.ReadString(m_name);
    std::int32_t n = 0;
    if (!s.ReadInt32(m_id) || !s.ReadInt32(n) || n < 0 || n > 100) return false;
    for (std::int32_t i = 0; i < n; ++i) {
      m_children.push_back(std::make_unique<FakeDevice>(m_type));
      if (!m_children.back()->SerializeStream(s)) return false;
    }
    return true;
  }
  int GetChildCount() const override { return static_cast<int>(m_children.size()); }
  IDocDevice* GetChild(int i) const override { return m_children[static_cast<size_t>(i)].get(); }
  IDocDevice* FindChildByName(const CString& name) const override {
    for (auto& c : m_children) {
      if (c->GetName() == name) return c.get();
    }
    return nullptr;
  }
  IDocDevice* FindById(std::int32_t id) override {
    if (m_id == id) return this;
    for (auto& c : m_children) {
      if (IDocDevice* f = c->FindById(id)) return f;
    }
    return nullptr;
  }
  bool HasCollectThread() const override { return thread; }
  void RequestCollectStop() override { *log += "stop" + std::to_string(m_id) + ";"; }
  bool WaitCollectThread(std::uint32_t ms) override {
    *log += "wait" + std::to_string(m_id) + "=" + std::to_string(ms) + ";";
    if (ends) thread = false;
    return ends;
  }
  void DetachCollectThread() override {
    *log += "detach" + std::to_string(m_id) + ";";
    thread = false;
  }

  bool thread = false;
  bool ends = true;
  std::string* log = nullptr;

private:
  std::int32_t m_type;
  CString m_name;
  std::int32_t m_id = 0;
  std::vector<std::unique_ptr<FakeDevice>> m_children;
};

struct FakeFactory : IDeviceFactory {
  std::unique_ptr<IDocDevice> CreateDevice(std::int32_t type) override {
    if (type != 28 && type != 40) return nullptr;
    return std::make_unique<FakeDevice>(type);
  }
  void StopAllPorts() override { log += "ports;"; }
  std::string log;
};

struct Bytes {
  std::vector<std::uint8_t> v;
  Bytes& i32(std::int32_t x) {
    const auto u = static_cast<std::uint32_t>(x);
    for (int s = 0; s < 32; s += 8) v.push_back(static_cast<std::uint8_t>(u >> s));
    return *this;
  }
  Bytes& str(const std::string& s) {
    i32(static_cast<std::int32_t>(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
};

// Two top-level devices: "Com1" (id 1) with child "Plc" (id 2) and
// grandchild "Deep" (id 3); "Script" (id 4). One text pair.
Bytes TwoDevices() {
  Bytes b;
  b.i32(2);
  b.i32(28).str("Com1").i32(1).i32(1).str("Plc").i32(2).i32(1).str("Deep").i32(3).i32(0);
  b.i32(40).str("Script").i32(4).i32(0);
  b.i32(1).str("k").str("v");
  return b;
}

class DevDocTest : public ::testing::Test {
protected:
  void SetUp() override {
    char templ[] = "/tmp/devdoctestXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    m_dir = templ;
    SetProgramDirectoryForTests(ToSystemPath(m_dir));
  }
  void TearDown() override {
    SetProgramDirectoryForTests("");
    std::filesystem::remove_all(m_dir);
  }
  void WriteDevFile(const Bytes& b) {
    std::ofstream f(m_dir + "/DevInfo.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.v.data()), static_cast<std::streamsize>(b.v.size()));
  }
  std::vector<std::uint8_t> ReadDevFile() {
    std::ifstream f(m_dir + "/DevInfo.bin", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  std::string m_dir;
  FakeFactory factory;
};

}  // namespace

TEST_F(DevDocTest, EmptyFileLoadsAnEmptyList) {
  WriteDevFile(Bytes().i32(0).i32(0));
  C0DocDev doc(factory);
  EXPECT_TRUE(doc.LoadDevices(nullptr));
  EXPECT_EQ(doc.GetDeviceCount(), 0);
}

TEST_F(DevDocTest, NoFileAndNoEntryFails) {
  C0DocDev doc(factory);
  EXPECT_FALSE(doc.LoadDevices(nullptr));
  EXPECT_EQ(doc.GetLastLoadStatus(), C0DocDev::LoadStatus::noData);
}

TEST_F(DevDocTest, LookupsByNameAndId) {
  WriteDevFile(TwoDevices());
  C0DocDev doc(factory);
  ASSERT_TRUE(doc.LoadDevices(nullptr));
  EXPECT_EQ(GetDevDoc(), &doc);
  ASSERT_EQ(doc.GetDeviceCount(), 2);
  EXPECT_EQ(doc.FindDeviceByName("plc"), doc.GetDevice(0)->GetChild(0));
  EXPECT_EQ(doc.FindDeviceByNameExact("plc"), nullptr);
  EXPECT_EQ(doc.FindDeviceByNameExact("Plc"), doc.GetDevice(0)->GetChild(0));
  EXPECT_EQ(doc.FindDeviceByName("SCRIPT"), doc.GetDevice(1));
  // A grandchild is found by id only.
  EXPECT_EQ(doc.FindDeviceByName("Deep"), nullptr);
  EXPECT_EQ(doc.FindDeviceByNameExact("Deep"), nullptr);
  ASSERT_NE(doc.FindDeviceById(3), nullptr);
  EXPECT_TRUE(doc.FindDeviceById(3)->GetName() == "Deep");
  EXPECT_EQ(doc.FindDeviceById(9), nullptr);
  ASSERT_EQ(doc.GetTextPairsFirst().GetSize(), 1);
  EXPECT_TRUE(doc.GetTextPairsSecond()[0] == "v");
}

TEST_F(DevDocTest, SaveRoundTripsTheFileBytes) {
  const Bytes original = TwoDevices();
  WriteDevFile(original);
  {
    C0DocDev doc(factory);
    ASSERT_TRUE(doc.LoadDevices(nullptr));
    ASSERT_TRUE(doc.SaveDevInfo());
  }
  EXPECT_EQ(ReadDevFile(), original.v);
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/DevInfo.bin.tmp"));
  C0DocDev again(factory);
  EXPECT_TRUE(again.LoadDevices(nullptr));
  EXPECT_EQ(again.GetDeviceCount(), 2);
  EXPECT_EQ(GetDevDoc(), &again);
}

TEST_F(DevDocTest, BadFilesGiveAClearStatus) {
  const struct {
    Bytes bytes;
    C0DocDev::LoadStatus status;
  } cases[] = {
      {Bytes().i32(1).i32(99).str("X"), C0DocDev::LoadStatus::unknownDeviceType},
      {Bytes().i32(2).i32(28).str("A").i32(1).i32(0), C0DocDev::LoadStatus::truncated},
      {Bytes().i32(-3), C0DocDev::LoadStatus::truncated},
      {Bytes().i32(0).i32(0x7FFFFFFF), C0DocDev::LoadStatus::truncated},
  };
  for (const auto& c : cases) {
    WriteDevFile(c.bytes);
    C0DocDev doc(factory);
    EXPECT_FALSE(doc.LoadDevices(nullptr));
    EXPECT_EQ(doc.GetLastLoadStatus(), c.status);
  }
}

TEST_F(DevDocTest, StopDevicesWakesPortsAsksAllThenDetachesTheStuckOne) {
  WriteDevFile(TwoDevices());
  C0DocDev doc(factory);
  ASSERT_TRUE(doc.LoadDevices(nullptr));
  std::string log;
  auto* d1 = static_cast<FakeDevice*>(doc.GetDevice(0));
  auto* d4 = static_cast<FakeDevice*>(doc.GetDevice(1));
  d1->log = d4->log = &log;
  d1->thread = d4->thread = true;
  d1->ends = false;
  EXPECT_TRUE(doc.StopDevices());
  EXPECT_EQ(factory.log, "ports;");
  EXPECT_EQ(log, "stop1;stop4;wait1=10000;detach1;wait4=10000;");
  EXPECT_EQ(doc.GetDetachedThreadCount(), 1);
  EXPECT_FALSE(d1->HasCollectThread());
}

TEST_F(DevDocTest, ContainerEntryStandsInForAMissingFile) {
  doctest_support::Container c;
  CByteArray entry;
  for (auto b : TwoDevices().v) entry.Add(b);
  ASSERT_EQ(c.disks.WriteEntry("VEXO_DEV", entry, 0), 0);
  C0DocDev doc(factory);
  ASSERT_TRUE(doc.LoadDevices(&c.disks));
  EXPECT_EQ(doc.GetDeviceCount(), 2);

  // A device file, once saved, takes precedence over the entry.
  WriteDevFile(Bytes().i32(0).i32(0));
  C0DocDev fromFile(factory);
  ASSERT_TRUE(fromFile.LoadDevices(&c.disks));
  EXPECT_EQ(fromFile.GetDeviceCount(), 0);
}
