/*
 * Exercises the device document C0DocDev with fake devices and a fake factory, through its stream
 * form (the device file or a container entry) and its archive form. Test bytes are written by
 * hand, loaded into a document, and checked through lookups or by saving and comparing the bytes
 * again. The fakes do no real work: they append short marks such as "stop1;" to a shared log, so
 * the order of the document's calls can be compared as one string. Edit and stop tests need that
 * log attached to the devices first, and flags on the fakes decide how a thread or dialog turns
 * out.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "os/Archive.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "os/Path.h"
#include "shell/DevDoc.h"
#include "shell/DevDocDevice.h"
#include "storage/StorageDiskSet.h"
#include "DocBaseTestDisk.h"
#include "support/ScopedTempDir.h"

namespace {

// A device whose body is: string name, int32 id, int32 n, n child bodies.
class FakeDevice : public IDocDevice {
public:
  explicit FakeDevice(std::int32_t type) : m_type(type) {}
  std::int32_t GetDevType() const override { return m_type; }
  const CString& GetName() const override { return m_name; }
  // The type code is not part of the body; the document's list carries it in front of a top-level
  // device. Reading appends to m_children without clearing them, so it expects a freshly made
  // device.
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
    // The checks run left to right, so n is tested after it has been read. The limits keep a
    // damaged count from driving the loop: -1 or 101 fails before a child is made.
    if (!s.ReadInt32(m_id) || !s.ReadInt32(n) || n < 0 || n > 100) return false;
    for (std::int32_t i = 0; i < n; ++i) {
      // A child body holds no type, so the child takes its parent's. In TwoDevices this makes
      // "Plc" and "Deep" type 28 like "Com1", and therefore not script devices.
      m_children.push_back(std::make_unique<FakeDevice>(m_type));
      if (!m_children.back()->SerializeStream(s)) return false;
    }
    return true;
  }
  // Has to match the name CreateDeviceByClass accepts and the one spelled out in ArchivedPair;
  // otherwise the written archive would not compare equal or load again.
  const char* GetRuntimeClassName() const override { return "CDevFake"; }
  // Archive fields: text name, int32 id, int32 n, n children's fields.
  void SerializeArchive(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteString(m_name);
      ar.WriteInt32(m_id);
      ar.WriteInt32(static_cast<std::int32_t>(m_children.size()));
      for (auto& c : m_children) c->SerializeArchive(ar);
      return;
    }
    m_name = ar.ReadString();
    m_id = ar.ReadInt32();
    const std::int32_t n = ar.ReadInt32();
    // Nothing is returned here, so the count is bounded rather than refused: a negative n reads no
    // child and a larger one stops after 100.
    for (std::int32_t i = 0; i < n && i < 100; ++i) {
      m_children.push_back(std::make_unique<FakeDevice>(m_type));
      m_children.back()->SerializeArchive(ar);
    }
  }
  int GetChildCount() const override { return static_cast<int>(m_children.size()); }
  IDocDevice* GetChild(int i) const override { return m_children[static_cast<size_t>(i)].get(); }
  // Looks one level down and does not descend, unlike FindById.
  IDocDevice* FindChildByName(const CString& name) const override {
    for (auto& c : m_children) {
      if (c->GetName() == name) return c.get();
    }
    return nullptr;
  }
  // Tests itself first, then goes depth first through the children, so an id is found at any
  // level. Id 3 is reached as Com1, Plc, Deep.
  IDocDevice* FindById(std::int32_t id) override {
    if (m_id == id) return this;
    for (auto& c : m_children) {
      if (IDocDevice* f = c->FindById(id)) return f;
    }
    return nullptr;
  }
  bool HasCollectThread() const override { return thread; }
  // The log pointer is dereferenced without a check here and in the other logging methods, so a
  // test must set it before the document stops or edits this device.
  void RequestCollectStop() override { *log += "stop" + std::to_string(m_id) + ";"; }
  // Returns at once and records the requested time instead of waiting. With ends false it reports
  // a timeout and leaves the thread flag set, which is how a stuck thread is played.
  bool WaitCollectThread(std::uint32_t ms) override {
    *log += "wait" + std::to_string(m_id) + "=" + std::to_string(ms) + ";";
    if (ends) thread = false;
    return ends;
  }
  void DetachCollectThread() override {
    *log += "detach" + std::to_string(m_id) + ";";
    thread = false;
  }
  // Leaves the thread flag alone; a successful wait has already cleared it.
  void ClearCollectThread() override { *log += "clear" + std::to_string(m_id) + ";"; }
  bool StartCollectThread(C0DocDev& doc) override {
    *log += "start" + std::to_string(m_id) + ";";
    startedFor = &doc;
    thread = startOk;
    return startOk;
  }
  void SetRunFlag() override { *log += "run" + std::to_string(m_id) + ";"; }
  bool GetEnabled() const override { return enabled; }
  void SetEnabled(bool on) override {
    *log += std::string(on ? "on" : "off") + std::to_string(m_id) + ";";
    enabled = on;
  }
  // onEdit runs before the rename, so a test can act while the dialog is open. The result is 1
  // when a new name was taken over and 0 when nothing changed.
  std::int32_t EditProperties() override {
    *log += "edit" + std::to_string(m_id) + ";";
    if (onEdit) onEdit();
    if (!newName.IsEmpty()) m_name = newName;
    return newName.IsEmpty() ? 0 : 1;
  }
  // Type 40 alone offers the script interface; other types answer null, which lets a test address
  // a device that exists but cannot take script calls.
  IScriptDevice* AsScriptDevice() override { return m_type == 40 ? &script : nullptr; }

  struct Script : IScriptDevice {
    bool ExecRequest(IDeviceCallRecord& record) override {
      calls.push_back(record.GetTargetDeviceName().str());
      return answer;
    }
    std::vector<std::string> calls;
    bool answer = true;
  } script;

  // The defaults describe a device without a thread whose waits and starts succeed; tests change
  // single flags to force another path.
  bool thread = false;
  bool ends = true;
  bool enabled = true;
  bool startOk = true;
  C0DocDev* startedFor = nullptr;
  CString newName;  // the dialog's change; empty: nothing changed
  std::function<void()> onEdit;
  std::string* log = nullptr;

private:
  std::int32_t m_type;
  CString m_name;
  std::int32_t m_id = 0;
  std::vector<std::unique_ptr<FakeDevice>> m_children;
};

// Null for an unknown code or class name is what leads the document to its unknownDeviceType and
// unknownClass results. A device made by class name gets type 28, since the name says nothing of a
// code.
struct FakeFactory : IDeviceFactory {
  std::unique_ptr<IDocDevice> CreateDevice(std::int32_t type) override {
    if (type != 28 && type != 40) return nullptr;
    return std::make_unique<FakeDevice>(type);
  }
  std::unique_ptr<IDocDevice> CreateDeviceByClass(const CString& name) override {
    if (name != "CDevFake") return nullptr;
    return std::make_unique<FakeDevice>(28);
  }
  void ResetDeviceIdCounter() override { log += "reset;"; }
  void StopAllPorts() override { log += "ports;"; }
  // Also written to the devices' log when one is attached, so that the moment of freeing can be
  // placed between the devices' own steps.
  void FreeUnusedLibraries() override {
    log += "free;";
    if (devLog) *devLog += "free;";
  }
  std::string log;
  std::string* devLog = nullptr;
};

// Builds stream bytes with chained calls. Integers are little-endian, and text is a 32-bit length
// followed by its characters: str("k") gives 01 00 00 00 6B.
struct Bytes {
  std::vector<std::uint8_t> v;
  Bytes& i32(std::int32_t x) {
    // Shifting the unsigned copy gives the two's complement bytes for negative values too: -3
    // becomes FD FF FF FF.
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
  // Type 28, then the nested bodies of name, id and child count. The child count 1 after "Com1"
  // announces "Plc", whose own 1 announces "Deep", whose 0 ends the chain.
  b.i32(28).str("Com1").i32(1).i32(1).str("Plc").i32(2).i32(1).str("Deep").i32(3).i32(0);
  b.i32(40).str("Script").i32(4).i32(0);
  b.i32(1).str("k").str("v");
  return b;
}

class DevDocTest : public ::testing::Test {
protected:
  // The program directory is pointed at a temporary folder, so the document's DevInfo.bin is the
  // one WriteDevFile and ReadDevFile use.
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("devdoctest");
    m_dir = m_temp->String();
    SetProgramDirectoryForTests(ToSystemPath(m_dir));
  }
  void TearDown() override {
    // The override is taken back before the folder is removed, so the program directory does not
    // name a deleted folder in between.
    SetProgramDirectoryForTests("");
    m_temp.reset();
  }
  void WriteDevFile(const Bytes& b) {
    std::ofstream f(m_dir + "/DevInfo.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.v.data()), static_cast<std::streamsize>(b.v.size()));
  }
  // A file that cannot be opened reads as an empty vector, so a missing file shows up as a failed
  // comparison.
  std::vector<std::uint8_t> ReadDevFile() {
    std::ifstream f(m_dir + "/DevInfo.bin", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  std::string m_dir;
  std::unique_ptr<ScopedTempDir> m_temp;
  FakeFactory factory;
};

}  // namespace

TEST_F(DevDocTest, EmptyFileLoadsAnEmptyList) {
  // Two counts of zero: no devices and no text pairs.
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
  // This lookup ignores case and the exact one does not; both cover top-level devices and their
  // direct children.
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

// The four cases are a type code the factory refuses, a count of 2 with bytes for one device, a
// negative device count, and a text pair count of 0x7FFFFFFF with nothing behind it. The last must
// fail on the missing bytes rather than be taken at its word.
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
  // "Plc" and "Deep" keep a null log, so this test relies on StopDevices addressing the top-level
  // devices alone.
  d1->log = d4->log = &log;
  d1->thread = d4->thread = true;
  d1->ends = false;
  EXPECT_TRUE(doc.StopDevices());
  EXPECT_EQ(factory.log, "ports;");
  // Both devices are asked to stop before the first wait, so their threads can wind down at the
  // same time. Com1 misses its 10000 ms and is detached, and the wait for Script still follows.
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
  // Zero devices instead of the entry's two shows that the file was read and the entry was passed
  // over.
  EXPECT_EQ(fromFile.GetDeviceCount(), 0);
}

namespace {

struct CallRecord : IDeviceCallRecord {
  // In name(name) the first is the member and the second the parameter. The member keeps its own
  // CString because GetTargetDeviceName returns a reference to it.
  explicit CallRecord(const char* name) : name(name) {}
  const CString& GetTargetDeviceName() const override { return name; }
  CString name;
};

// The two devices of TwoDevices with every fake writing into one log.
class DevDocEditTest : public DevDocTest {
protected:
  void SetUp() override {
    // The base set-up comes first because it creates the folder that the device file is written
    // to.
    DevDocTest::SetUp();
    WriteDevFile(TwoDevices());
    doc = std::make_unique<C0DocDev>(factory);
    ASSERT_TRUE(doc->LoadDevices(nullptr));
    // The casts hold because FakeFactory makes nothing but FakeDevice. The pointers are borrowed;
    // the document owns the tree.
    com = static_cast<FakeDevice*>(doc->GetDevice(0));
    plc = static_cast<FakeDevice*>(com->GetChild(0));
    deep = static_cast<FakeDevice*>(plc->GetChild(0));
    script = static_cast<FakeDevice*>(doc->GetDevice(1));
    for (FakeDevice* d : {com, plc, deep, script}) d->log = &log;
    factory.devLog = &log;
  }
  std::unique_ptr<C0DocDev> doc;
  FakeDevice* com = nullptr;
  FakeDevice* plc = nullptr;
  FakeDevice* deep = nullptr;
  FakeDevice* script = nullptr;
  std::string log;
};

}  // namespace

TEST_F(DevDocEditTest, ScriptCallsReachOnlyAScriptDeviceOfExactlyThatName) {
  CallRecord toScript("Script");
  EXPECT_TRUE(doc->CallScriptDeviceMethod(toScript));
  script->script.answer = false;
  EXPECT_FALSE(doc->CallScriptDeviceMethod(toScript));
  EXPECT_EQ(script->script.calls, (std::vector<std::string>{"Script", "Script"}));

  CallRecord otherCase("script");
  CallRecord notScript("Plc");
  CallRecord missing("Nothing");
  // The three calls fail for different reasons: the case of the name differs, the device has no
  // script interface, and no device has the name.
  for (CallRecord* r : {&otherCase, &notScript, &missing}) EXPECT_FALSE(doc->CallScriptDeviceMethod(*r));
  EXPECT_EQ(script->script.calls.size(), 2u);
  EXPECT_TRUE(plc->script.calls.empty());
}

TEST_F(DevDocEditTest, AChangedChildIsSavedAndItsTopLevelDeviceGetsANewThread) {
  com->thread = true;
  plc->newName = "Plc2";
  EXPECT_EQ(doc->EditDeviceProperties(plc), C0DocDev::EditOutcome::saved);
  // The run flag goes to the edited child (2), while the thread steps go to its top-level device
  // (1), which holds the thread. Libraries are freed once that thread is gone and before the
  // dialog opens. The wait is the largest 32-bit value, against 10000 in a run stop.
  EXPECT_EQ(log, "run2;off1;stop1;wait1=4294967295;clear1;free;edit2;start1;on1;");
  EXPECT_TRUE(com->enabled);
  EXPECT_EQ(com->startedFor, doc.get());

  // The device file holds the edited tree.
  Bytes expected;
  expected.i32(2);
  expected.i32(28).str("Com1").i32(1).i32(1).str("Plc2").i32(2).i32(1).str("Deep").i32(3).i32(0);
  expected.i32(40).str("Script").i32(4).i32(0);
  expected.i32(1).str("k").str("v");
  EXPECT_EQ(ReadDevFile(), expected.v);
}

TEST_F(DevDocEditTest, AnUnchangedDialogSavesNothingAndTheFlagComesBackAsItWas) {
  com->thread = true;
  com->enabled = false;
  EXPECT_EQ(doc->EditDeviceProperties(com), C0DocDev::EditOutcome::unchanged);
  // The first "off1" disables the device for the edit and the last one puts back the false it had
  // before; restoring a fixed true would log "on1" here.
  EXPECT_EQ(log, "run1;off1;stop1;wait1=4294967295;clear1;free;edit1;start1;off1;");
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/DevInfo.bin.tmp"));
  EXPECT_EQ(ReadDevFile(), TwoDevices().v);
}

TEST_F(DevDocEditTest, WithoutACollectionThreadNoDialogRuns) {
  EXPECT_EQ(doc->EditDeviceProperties(script), C0DocDev::EditOutcome::noThread);
  // The enabled flag is switched off and restored even though there is no thread; no stop, wait or
  // dialog comes in between.
  EXPECT_EQ(log, "run4;off4;on4;");
}

TEST_F(DevDocEditTest, AThreadThatOutlivesTheWaitIsLeftAndNoDialogRuns) {
  com->thread = true;
  com->ends = false;
  EXPECT_EQ(doc->EditDeviceProperties(plc), C0DocDev::EditOutcome::threadKept);
  // After the failed wait, clear, free, edit and start are all left out, because the old thread
  // may still be using the device and its library. Only the enabled flag is restored.
  EXPECT_EQ(log, "run2;off1;stop1;wait1=4294967295;on1;");
  // The run stop then ends it as every other thread.
  EXPECT_TRUE(com->HasCollectThread());
  log.clear();
  doc->StopDevices();
  // Script has no thread and is not asked to stop, hence no entries for 4.
  EXPECT_EQ(log, "stop1;wait1=10000;detach1;");
  EXPECT_EQ(doc->GetDetachedThreadCount(), 1);
}

TEST_F(DevDocEditTest, OnlyDevicesOfTheTreeAreTouched) {
  // A grandchild gets its run flag and nothing more.
  com->thread = true;
  // FindDeviceById would reach "Deep", but editing covers top-level devices and their direct
  // children.
  EXPECT_EQ(doc->EditDeviceProperties(deep), C0DocDev::EditOutcome::notFound);
  EXPECT_EQ(log, "run3;");
  // A device of no document, and none at all, are never used.
  FakeDevice stranger(28);
  std::string strangerLog;
  stranger.log = &strangerLog;
  EXPECT_EQ(doc->EditDeviceProperties(&stranger), C0DocDev::EditOutcome::notFound);
  EXPECT_EQ(doc->EditDeviceProperties(nullptr), C0DocDev::EditOutcome::notFound);
  EXPECT_EQ(strangerLog, "");
  EXPECT_EQ(log, "run3;");
}

TEST_F(DevDocEditTest, ARunStopDuringTheDialogStartsNoNewThread) {
  com->thread = true;
  // By the time the dialog runs, the wait has already ended Com1's thread, so this stop finds none
  // to end. The edit must notice on its own that the run was stopped and leave out the restart.
  com->onEdit = [this] { doc->StopDevices(); };
  EXPECT_EQ(doc->EditDeviceProperties(com), C0DocDev::EditOutcome::unchanged);
  EXPECT_EQ(log.find("start"), std::string::npos) << log;
  EXPECT_TRUE(com->enabled);
}

TEST_F(DevDocEditTest, AChangeThatCannotBeSavedKeepsTheOldFileAndTheRunGoesOn) {
  // A folder where the temporary file belongs cannot be written.
  std::filesystem::create_directory(m_dir + "/DevInfo.bin.tmp");
  com->thread = true;
  plc->newName = "Plc2";
  EXPECT_EQ(doc->EditDeviceProperties(plc), C0DocDev::EditOutcome::saveFailed);
  EXPECT_EQ(ReadDevFile(), TwoDevices().v);
  // A failed save must not leave the device without a collection thread, so the restart and the
  // enabled flag are looked for in the log.
  EXPECT_NE(log.find("start1;on1;"), std::string::npos) << log;
}

namespace {

// The archive form of a device list of two fakes, "Com1" (id 1) and "Two"
// (id 5): the count as a word, the first with a new-class tag, the second
// tagged with the class index 1.
std::vector<std::uint8_t> ArchivedPair() {
  // Count 2, the new-class tag FF FF, a schema word of 0, and the length 8 of the class name that
  // follows.
  std::vector<std::uint8_t> v = {0x02, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x08, 0x00};
  for (char c : std::string("CDevFake")) v.push_back(static_cast<std::uint8_t>(c));
  v.insert(v.end(), {0x04, 'C', 'o', 'm', '1', 0x01, 0, 0, 0, 0, 0, 0, 0});
  // The tag 0x8001 is 0x8000 with class index 1. Classes and objects share one numbering: the
  // class took 1 and "Com1" took 2. Text has a one-byte length here, not the four bytes of the
  // stream form.
  v.insert(v.end(), {0x01, 0x80, 0x03, 'T', 'w', 'o', 0x05, 0, 0, 0, 0, 0, 0, 0});
  return v;
}

CByteArray ToArray(const std::vector<std::uint8_t>& v) {
  CByteArray out;
  for (auto b : v) out.Add(b);
  return out;
}

}  // namespace

TEST_F(DevDocTest, DeviceListArchiveFormBothWays) {
  C0DocDev doc(factory);
  CArchive in(ToArray(ArchivedPair()));
  ASSERT_EQ(doc.SerializeDeviceList(in), C0DocDev::ArchiveStatus::ok);
  EXPECT_EQ(factory.log, "reset;");
  EXPECT_EQ(GetDevDoc(), &doc);
  ASSERT_EQ(doc.GetDeviceCount(), 2);
  EXPECT_TRUE(doc.GetDevice(0)->GetName() == "Com1");
  EXPECT_TRUE(doc.GetDevice(1)->GetName() == "Two");
  EXPECT_EQ(doc.FindDeviceById(5), doc.GetDevice(1));

  CArchive out;
  ASSERT_EQ(doc.SerializeDeviceList(out), C0DocDev::ArchiveStatus::ok);
  // Byte equality also checks that the writer names the class once and refers back to it for the
  // second device.
  EXPECT_EQ(out.GetBytes(), ArchivedPair());
}

TEST_F(DevDocTest, ABadDeviceListArchiveKeepsTheListItHad) {
  std::vector<std::uint8_t> unknown = ArchivedPair();
  // Eight bytes precede the class name, and offset 4 in it is the F; the name length stays valid,
  // so just the lookup fails.
  unknown[8 + 4] = 'X';  // "CDevXake"
  std::vector<std::uint8_t> repeated = ArchivedPair();
  // The second device takes 14 bytes: tag 2, text 1 + 3, id 4, child count 4. A bare 2, the index
  // of "Com1", replaces it.
  repeated.resize(repeated.size() - 14);
  repeated.insert(repeated.end(), {0x02, 0x00});  // the first object again
  std::vector<std::uint8_t> truncated = ArchivedPair();
  // Leaves one byte of the last child count, so the cut falls inside an integer.
  truncated.resize(truncated.size() - 3);
  // A count of 0xFFFE, 65534 devices, with two bytes behind it.
  const std::vector<std::uint8_t> tooMany = {0xFE, 0xFF, 0x00, 0x00};
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    C0DocDev::ArchiveStatus status;
  } cases[] = {
      {"unknown class", unknown, C0DocDev::ArchiveStatus::unknownClass},
      {"repeated object", repeated, C0DocDev::ArchiveStatus::repeatedObject},
      {"truncated", truncated, C0DocDev::ArchiveStatus::broken},
      {"count beyond the bytes", tooMany, C0DocDev::ArchiveStatus::broken},
  };
  WriteDevFile(TwoDevices());
  C0DocDev doc(factory);
  ASSERT_TRUE(doc.LoadDevices(nullptr));
  // One document goes through all the cases, so its list from the file has to survive each failure
  // in turn.
  for (const auto& c : cases) {
    CArchive in(ToArray(c.bytes));
    EXPECT_EQ(doc.SerializeDeviceList(in), c.status) << c.what;
    ASSERT_EQ(doc.GetDeviceCount(), 2) << c.what;
    EXPECT_TRUE(doc.GetDevice(0)->GetName() == "Com1") << c.what;
  }
}
