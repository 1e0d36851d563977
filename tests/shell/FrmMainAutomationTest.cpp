// The frame's automation: installed over a loaded data centre, the ProgID
// creates the automation object, which reads and writes data by name, lists
// the window table's names and the strategy blocks, runs expressions on the
// run's engine and answers for the devices; after Uninstall the ProgID
// creates nothing. The centre's login runs the real dialog.
#include "shell/FrmMainAutomation.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "widgets/CtrlCommon.h"
#include "os/Dispatch.h"
#include "widgets/DlgTestSupport.h"
#include "os/ScopedTimeZone.h"
#include "os/Time.h"
#include "rtdb/AutomationCentre.h"
#include "rtdb/CenterData.h"
#include "rtdb/CenterDataAutomationSource.h"
#include "userdlg/LoginDlg.h"
#include "userdlg/LoginDlgLogic.h"
#include "userdlg/UserDialogProvider.h"
#include "userdlg/UserDlgTestSupport.h"
#include "script/CenterDataAccess.h"
#include "script/ScriptTestSupport.h"
#include "script/StrategyBlock.h"
#include "script/StrategyBlocks.h"
#include "script/ScriptFlags.h"
#include "script/ThreadCollect.h"
#include "script/ThreadTestSupport.h"
#include "shell/DevDocDevice.h"
#include "storage/ContainerTestSupport.h"
#include "support/DataCentreBuilder.h"

namespace {

using Args = std::vector<CDispVariant>;

// A failed dispatch call is reported with the member's name but does not stop the test; the caller
// then gets the result as the call left it. Property reads pass DISPATCH_PROPERTYGET, method calls
// rely on the default flag.
CDispVariant Call(IDispatchObject& object, const char* name, Args args, std::uint16_t flags = DISPATCH_METHOD) {
  CDispVariant result;
  EXPECT_EQ(S_OK, InvokeByName(object, name, flags, args, &result)) << name;
  return result;
}

// The type is checked before l is read, because a variant of another type keeps its value in
// another field. A mismatch is reported, yet l is still returned.
std::int32_t CallLong(IDispatchObject& object, const char* name, Args args) {
  const CDispVariant r = Call(object, name, std::move(args));
  EXPECT_EQ(VT_I4, r.GetType()) << name;
  return r.l;
}

// What the answer means depends on the operation: in the tests below operation 3 gives the
// device's state and operation 6 the value the device set for the write, while 0 also stands for a
// request that could not be carried out.
std::int32_t SetDevice(IDispatchObject& object, const char* device, std::int32_t operation, const char* parameter) {
  return CallLong(object, "SetDevice",
                  {CDispVariant::Text(device), CDispVariant::Long(operation), CDispVariant::Text(parameter)});
}

// RunExpress with the first `size` bytes of the code.
std::int32_t RunExpress(IDispatchObject& object, const CByteArray& code, int size, CDispVariant& out, int kind) {
  // The array holds the whole code whatever the size argument says, so a test can announce fewer
  // bytes than it passes, as the cut-short case does with GetSize() - 4.
  auto bytes = std::make_shared<CSafeArray>(VT_UI1, code.GetSize());
  for (int i = 0; i < code.GetSize(); ++i) bytes->Bytes()[i] = code[i];
  // The long returned is only the status, 0 or 1 in these tests. The expression's value comes back
  // through out, whose type follows the kind: 2 gives VT_R4 and 3 gives VT_BSTR.
  return CallLong(object, "RunExpress", {CDispVariant::Array(bytes), CDispVariant::Long(size),
                                         CDispVariant::RefVariant(&out), CDispVariant::Long(kind)});
}

// A device of the document; linked ones also carry a run flag.
class FakeDevice : public IDocDevice {
public:
  FakeDevice(const char* name, std::int32_t id, bool enabled) : m_name(name), m_id(id), m_enabled(enabled) {}
  std::int32_t GetDevType() const override { return 1; }
  const CString& GetName() const override { return m_name; }
  bool SerializeStream(CByteStream&) override { return false; }
  const char* GetRuntimeClassName() const override { return "FakeDevice"; }
  void SerializeArchive(CArchive&) override {}
  int GetChildCount() const override { return 0; }
  IDocDevice* GetChild(int) const override { return nullptr; }
  IDocDevice* FindChildByName(const CString&) const override { return nullptr; }
  // It has no children, so it can match only itself; FindDeviceById below relies on the null to go
  // on to the next device.
  IDocDevice* FindById(std::int32_t id) override { return id == m_id ? this : nullptr; }
  bool HasCollectThread() const override { return false; }
  void RequestCollectStop() override {}
  bool WaitCollectThread(std::uint32_t) override { return true; }
  void DetachCollectThread() override {}
  void ClearCollectThread() override {}
  bool StartCollectThread(C0DocDev&) override { return false; }
  void SetRunFlag() override {}
  bool GetEnabled() const override { return m_enabled; }
  void SetEnabled(bool enabled) override { m_enabled = enabled; }
  std::int32_t EditProperties() override { return 0; }

private:
  CString m_name;
  std::int32_t m_id;
  bool m_enabled;
};

class LinkedDevice final : public FakeDevice, public IFrmAutomationDeviceLink {
public:
  LinkedDevice(const char* name, std::int32_t id, bool enabled, bool running)
      : FakeDevice(name, id, enabled), m_running(running) {}
  bool GetRunFlag() const override { return m_running; }
  WPARAM GetThreadParam() override { return reinterpret_cast<WPARAM>(this); }
  // With no thread to hand a request to, SetDevice answers 0 for Valve, although GetDeviceState
  // counts it as running from the run flag alone.
  CThreadCollect* GetServingThread() override { return nullptr; }
  CThreadCollect* GetPeriodThread() override { return nullptr; }
  std::int32_t GetAnswerValue() const override { return 0; }
  void SetAnswerValue(std::int32_t) override {}

private:
  bool m_running;
};

class FakeDevices final : public IFrmDeviceLookup {
public:
  IDocDevice* FindDeviceByName(const CString& name) override {
    for (IDocDevice* d : list) {
      // Case is ignored, which lets the tests find Valve as "valve" and Fan as "FAN". The first
      // match in list order wins.
      if (d->GetName().CompareNoCase(name) == 0) return d;
    }
    return nullptr;
  }
  IDocDevice* FindDeviceById(std::int32_t id) override {
    for (IDocDevice* d : list) {
      if (IDocDevice* found = d->FindById(id)) return found;
    }
    return nullptr;
  }
  // Not owned: a device must stay alive as long as a lookup can reach it. The fixture's three are
  // its members; a test that adds its own declares it before the automation that looks it up.
  std::vector<IDocDevice*> list;
};

std::unique_ptr<CStrategyBlock> Block(const char* name) {
  auto block = std::make_unique<CStrategyBlock>();
  block->SetName(name);
  return block;
}

class FrmAutomationTest : public ::testing::Test {
protected:
  // Members are initialised in the order of their declaration, so centre, access and builtins
  // exist before the engine that is built on them. Declaring the engine earlier would hand it
  // objects not yet constructed.
  FrmAutomationTest() : access(centre), engine(access, builtins) {}

  void SetUp() override {
    DataCentreBuilder b;
    // The returned numbers serve expression code and direct reads from the centre, while the
    // automation finds the same data by name. The three entries make up the 3 expected of
    // VexoDataNum.
    level = b.AddFloat("Level", 1.25f, 0.0f, 100.0f);
    count = b.AddInteger("Count", 7, -3, 10);
    note = b.AddString("Note", "hi");
    b.Build(centre);
    blocks.Add(Block("Start"));
    blocks.Add(Block("Pumps"));
    devices.list = {&plain, &linked, &stopped};
  }

  std::unique_ptr<CFrmAutomation> Make() {
    CFrmAutomationLinks links;
    // The lambda reads the fixture's windows at call time through this, so the automation must not
    // outlive the fixture; the tests keep it as a local.
    links.windowNameAt = [this](std::int32_t index, CString& name) {
      // With the two names set below, 0 and 1 are accepted while 2 and -1 return false and leave
      // name untouched; GetWindowName then answers an empty text.
      if (index < 0 || static_cast<size_t>(index) >= windows.size()) return false;
      name = windows[static_cast<size_t>(index)];
      return true;
    };
    links.devices = &devices;
    // A null scheduler is a state the members must cope with: SetStgy then answers 1 even for a
    // block that exists, such as Pumps.
    links.scheduler = [] { return static_cast<CRunScheduler*>(nullptr); };
    links.strategies = &blocks;
    links.engine = &engine;
    return std::make_unique<CFrmAutomation>(centre, std::move(links));
  }

  // Goes through the registered ProgID and not through the automation, so it succeeds only between
  // Install and Uninstall. On failure the pointer stays null, hence the tests assert it before
  // use.
  static std::shared_ptr<IDispatchObject> Create() {
    std::shared_ptr<IDispatchObject> object;
    EXPECT_EQ(S_OK, CreateDispatchObject("QuorinRun.DataCentre", object));
    return object;
  }

  CCenterData centre;
  CCenterDataAccess access;
  CBuiltinTable builtins;
  CScriptEngine engine;
  CStrategyBlocks blocks;
  std::vector<CString> windows{CString("Main"), CString("Trend")};
  FakeDevice plain{"Pump", 1, true};
  LinkedDevice linked{"Valve", 2, true, true};
  LinkedDevice stopped{"Fan", 3, false, false};
  FakeDevices devices;
  std::int32_t level = 0, count = 0, note = 0;
};

TEST_F(FrmAutomationTest, InstalledTheProgIdCreatesObjectsOverTheCentre) {
  auto automation = Make();
  ASSERT_TRUE(automation->Install(CString("C:\\run\\VexoE.Dat"), CString("C:\\run\\SysInfo.Dat")));
  EXPECT_TRUE(automation->IsInstalled());
  // Asked in lower case on purpose: the ProgID is found whatever its case.
  EXPECT_EQ("{1D312306-1DBA-11D1-A313-0040333D97AD}", ClassIdOfProgId("quorinrun.datacentre"));
  auto first = Create();
  auto second = Create();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get()) << "a new object for every creation";

  EXPECT_EQ(3, Call(*first, "VexoDataNum", {}, DISPATCH_PROPERTYGET).l);
  EXPECT_STREQ("C:\\run\\VexoE.Dat", Call(*first, "VexoSetName", {}, DISPATCH_PROPERTYGET).text);
  EXPECT_STREQ("C:\\run\\SysInfo.Dat", Call(*second, "VexoSaveName", {}, DISPATCH_PROPERTYGET).text);

  // On success the answer tells the kind of data written: 2 for the float Level, 1 for the integer
  // Count, 3 for the string Note. An unknown name gives -1.
  EXPECT_EQ(2, CallLong(*first, "SetValueFromName", {CDispVariant::Text("level"), CDispVariant::Float(40.5f)}));
  float f = 0.0f;
  ASSERT_EQ(0u, centre.GetFloatValue(level, f));
  EXPECT_FLOAT_EQ(40.5f, f);
  CDispVariant v;
  // The second object reads what the first one wrote, which shows that both work on the one centre
  // and keep no values of their own. The 0 is the status; the value arrives in v.
  EXPECT_EQ(0, CallLong(*second, "GetValueFromName", {CDispVariant::Text("LEVEL"), CDispVariant::RefVariant(&v)}));
  ASSERT_EQ(VT_R4, v.GetType());
  EXPECT_FLOAT_EQ(40.5f, v.f);
  // A double written to an integer is cut, not rounded: 9.7 is read back as 9, where rounding
  // would give 10.
  EXPECT_EQ(1, CallLong(*first, "SetValueFromName", {CDispVariant::Text("Count"), CDispVariant::Double(9.7)}));
  EXPECT_EQ(0, CallLong(*first, "GetValueFromName", {CDispVariant::Text("Count"), CDispVariant::RefVariant(&v)}));
  EXPECT_EQ(VT_I4, v.GetType());
  EXPECT_EQ(9, v.l);
  EXPECT_EQ(-1, CallLong(*first, "SetValueFromName", {CDispVariant::Text("Missing"), CDispVariant::Long(1)}));
  EXPECT_EQ(3, CallLong(*first, "SetValueFromName", {CDispVariant::Text("Note"), CDispVariant::Text("new")}));
  CString text;
  // Read from the centre itself, so the check does not rest on the automation's own reading.
  ASSERT_EQ(0u, centre.GetStringValue(note, text));
  EXPECT_EQ(CString("new"), text);
}

TEST_F(FrmAutomationTest, WindowAndStrategyNamesComeFromTheFramesTables) {
  auto automation = Make();
  ASSERT_TRUE(automation->Install(CString(), CString()));
  auto object = Create();
  ASSERT_TRUE(object);
  EXPECT_STREQ("Main", Call(*object, "GetWindowName", {CDispVariant::Long(0)}).text);
  EXPECT_STREQ("Trend", Call(*object, "GetWindowName", {CDispVariant::Long(1)}).text);
  EXPECT_STREQ("", Call(*object, "GetWindowName", {CDispVariant::Long(2)}).text);
  EXPECT_STREQ("", Call(*object, "GetWindowName", {CDispVariant::Long(-1)}).text);
  // The table is read at each call: a new run's table is seen at once.
  windows.push_back(CString("Alarms"));
  EXPECT_STREQ("Alarms", Call(*object, "GetWindowName", {CDispVariant::Long(2)}).text);

  EXPECT_EQ(2, Call(*object, "VexoStgyNum", {}, DISPATCH_PROPERTYGET).l);
  // Blocks are numbered from 0 in the order SetUp added them. Past the last one, 2 here, the call
  // still succeeds and answers an empty text.
  EXPECT_STREQ("Start", Call(*object, "GetStgyName", {CDispVariant::Long(0)}).text);
  EXPECT_STREQ("Pumps", Call(*object, "GetStgyName", {CDispVariant::Long(1)}).text);
  EXPECT_STREQ("", Call(*object, "GetStgyName", {CDispVariant::Long(2)}).text);
  // No run scheduler: no block can run.
  EXPECT_EQ(1, CallLong(*object, "SetStgy", {CDispVariant::Text("Pumps")}));
}

TEST_F(FrmAutomationTest, ExpressionsRunOnTheRunsEngine) {
  auto automation = Make();
  ASSERT_TRUE(automation->Install(CString(), CString()));
  auto object = Create();
  ASSERT_TRUE(object);

  // Level still has its starting value 1.25, so the code works out 1.25 * 2 = 2.5.
  const CByteArray floatCode = FloatExpr(Code().ReadFloat(level).PushF(2.0f).Op(OP_Mul));
  CDispVariant out;
  EXPECT_EQ(0, RunExpress(*object, floatCode, floatCode.GetSize(), out, 2));
  ASSERT_EQ(VT_R4, out.GetType());
  EXPECT_FLOAT_EQ(2.5f, out.f);

  // Appends the literal "tank-" and then the text of the data object numbered note, which SetUp
  // set to "hi"; the result is "tank-hi".
  const CByteArray textCode =
      StringExpr(Code().Op(OP_AppendText).Text("tank-").Op(OP_AppendObjectText).Int(note).Int(0));
  EXPECT_EQ(0, RunExpress(*object, textCode, textCode.GetSize(), out, 3));
  ASSERT_EQ(VT_BSTR, out.GetType());
  EXPECT_STREQ("tank-hi", out.text);
  // Cut short, the code is refused by the engine.
  EXPECT_EQ(1, RunExpress(*object, textCode, textCode.GetSize() - 4, out, 3));
  // out still held "tank-hi" from the call before, so this also shows that a refused expression
  // clears the caller's variant instead of leaving an old result in it.
  EXPECT_TRUE(out.IsEmpty());

  // Zero words are no expression: 1 and no result.
  EXPECT_EQ(1, RunExpress(*object, CByteArray(8), 8, out, 2));
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(FrmAutomationTest, DevicesAnswerWhatTheDocumentAndTheirLinksKnow) {
  auto automation = Make();
  ASSERT_TRUE(automation->Install(CString(), CString()));
  auto object = Create();
  ASSERT_TRUE(object);
  struct Case {
    const char* name;
    std::int32_t state;
  };
  // Valve: enabled and running; Pump: enabled, its run flag unknown to the
  // document (not running); Fan: neither; an unknown name: 0.
  for (const Case& c : {Case{"valve", 1}, Case{"Pump", 2}, Case{"FAN", 4}, Case{"Boiler", 0}}) {
    EXPECT_EQ(c.state, CallLong(*object, "GetDeviceState", {CDispVariant::Text(c.name)})) << c.name;
  }
  // Looked up by the device's id and not by its place in the list: Valve has id 2 but stands at
  // index 1.
  EXPECT_STREQ("Valve", Call(*object, "GetDeviceName", {CDispVariant::Long(2)}).text);
  EXPECT_STREQ("", Call(*object, "GetDeviceName", {CDispVariant::Long(9)}).text);
  // Without a collection thread no request can be carried out: 0 at once.
  EXPECT_EQ(0, SetDevice(*object, "Valve", 6, "1"));
  EXPECT_EQ(0, SetDevice(*object, "Pump", 1, ""));
  EXPECT_EQ(0, SetDevice(*object, "Boiler", 3, ""));
  // The same device is the same view each time.
  EXPECT_EQ(automation->FindDeviceByName(CString("Valve")), automation->FindDeviceByName(CString("VALVE")));
}

TEST_F(FrmAutomationTest, WithoutTheFramesObjectsTheMembersAnswerTheirFailureCodes) {
  // No window table, no engine, no devices loaded, no run.
  g_StrategyBlocks.RemoveAll();
  CFrmAutomation automation(centre, CFrmAutomationLinks{});
  ASSERT_TRUE(automation.Install(CString(), CString()));
  auto object = Create();
  ASSERT_TRUE(object);
  EXPECT_STREQ("", Call(*object, "GetWindowName", {CDispVariant::Long(0)}).text);
  EXPECT_EQ(0, Call(*object, "VexoStgyNum", {}, DISPATCH_PROPERTYGET).l);
  EXPECT_EQ(0, CallLong(*object, "GetDeviceState", {CDispVariant::Text("Pump")}));
  CDispVariant out;
  const CByteArray code = FloatExpr(Code().PushF(1.0f));
  EXPECT_EQ(1, RunExpress(*object, code, code.GetSize(), out, 2)) << "no engine";
  CDispVariant property;
  // Level does exist in the centre here, and the answer is -3, distinct from the -1 that
  // SetValueFromName gives for a missing name.
  EXPECT_EQ(-3, CallLong(*object, "GetDataProperty", {CDispVariant::Text("Level"), CDispVariant::Text("Value"),
                                                      CDispVariant::RefVariant(&property)}));
}

TEST_F(FrmAutomationTest, UninstallAndDestructionRevokeTheProgId) {
  auto automation = Make();
  ASSERT_TRUE(automation->Install(CString(), CString()));
  auto kept = Create();
  ASSERT_TRUE(kept);
  automation->Uninstall();
  EXPECT_FALSE(automation->IsInstalled());
  std::shared_ptr<IDispatchObject> none;
  // After the revocation the call fails with the class-not-registered code and the out pointer
  // stays null.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateDispatchObject("QuorinRun.DataCentre", none));
  EXPECT_FALSE(none);
  EXPECT_EQ("", ClassIdOfProgId("QuorinRun.DataCentre"));
  // An object made before keeps working while the frame's automation lives.
  EXPECT_EQ(3, Call(*kept, "VexoDataNum", {}, DISPATCH_PROPERTYGET).l);

  // Installed again, then gone with its owner.
  ASSERT_TRUE(automation->Install(CString(), CString()));
  EXPECT_TRUE(Create());
  // kept is still held at this point but must not be called again, as an object works only while
  // the automation lives.
  automation.reset();
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateDispatchObject("QuorinRun.DataCentre", none));
}

// A device of the device framework: its collection thread carries out the
// automation interface's requests; a write answers with the value the device
// sets for it.
class ThreadedDevice final : public FakeDevice, public IFrmAutomationDeviceLink {
public:
  // m_collect gets a reference to a device whose later members are not built yet. That works
  // because its constructor only stores the reference.
  ThreadedDevice(const char* name, std::int32_t id) : FakeDevice(name, id, true), m_collect(*this) {}
  // The collection thread calls into m_collect and through it into the log and the answer, so it
  // has to end before these members go.
  ~ThreadedDevice() override { Stop(); }

  // Returns true only once the thread has attached itself, so requests sent afterwards find it in
  // service. It returns false if the thread cannot be created or does not attach within 5000 ms.
  bool Start(IRunThreadHost& host) {
    m_thread = std::make_unique<CThreadCollect>(&m_collect, &host);
    if (!m_thread->CreateThread(CREATE_SUSPENDED)) return false;
    m_thread->ResumeThread();
    // The device start resumes it a second time once it has set up.
    if (m_started.Wait(5000) != WAIT_OBJECT_0) return false;
    m_thread->ResumeThread();
    return true;
  }
  void Stop() {
    // Called by the test and again by the destructor; the check also covers a device that was
    // never started.
    if (m_thread) CThreadCollect::StopAndJoin(m_thread, 5000);
  }
  // Returns a copy made under the lock, since the collection thread may be appending at the same
  // moment.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }
  CThreadCollect* Thread() { return m_thread.get(); }

  bool GetRunFlag() const override { return true; }
  // Must be the address of m_collect and not of the ThreadedDevice, because FindServedDevice
  // compares the parameter with its own this; any other value finds no device.
  WPARAM GetThreadParam() override { return reinterpret_cast<WPARAM>(&m_collect); }
  CThreadCollect* GetServingThread() override { return m_thread.get(); }
  CThreadCollect* GetPeriodThread() override { return m_thread.get(); }
  std::int32_t GetAnswerValue() const override { return m_answer.load(); }
  void SetAnswerValue(std::int32_t value) override { m_answer.store(value); }

private:
  class CollectSide final : public ICollectDevice {
  public:
    explicit CollectSide(ThreadedDevice& owner) : m_owner(owner) {}
    ICollectDevice* FindServedDevice(WPARAM param) override {
      return param == reinterpret_cast<WPARAM>(this) ? this : nullptr;
    }
    int AttachThread(CThreadCollect*) override {
      // Releases Start, which waits for this before it resumes the thread the second time.
      m_owner.m_started.SetEvent();
      return 0;
    }
    void ClearThread() override {}
    void InitRun() override {}
    void Collect(int argument) override { m_owner.Log("Collect(" + std::to_string(argument) + ")"); }
    void CollectChild(ICollectDevice&, int) override {}
    void WriteChannel(std::unique_ptr<CString> text) override {
      m_owner.Log("Write(" + std::string(text->c_str()) + ")");
      // The text's length serves as an answer that is easy to predict: writing "12.5" stores 4,
      // which SetDevice then returns. It is set on the collection thread and read through
      // GetAnswerValue, hence the atomic.
      m_owner.m_answer.store(text->GetLength());
    }
    void WriteChild(ICollectDevice&, std::unique_ptr<CString>) override {}
    void SetPeriod(std::int32_t ms) override { m_owner.Log("SetPeriod(" + std::to_string(ms) + ")"); }
    void SetEnabled(bool on) override { m_owner.Log(on ? "Enable" : "Disable"); }
    void OnScriptCall(std::unique_ptr<CDeviceScriptCall>) override {}
    void StopRun() override {}
    std::int32_t GetCollectPeriod() const override { return 0; }
    void SetCollectPeriod(std::int32_t) override {}
    bool ChildrenOnParentThread() const override { return true; }
    bool ChildrenCollectedOnOwn() const override { return true; }
    int GetChildCount() const override { return 0; }
    ICollectDevice* GetChild(int) const override { return nullptr; }
    void OnTick(std::uint32_t) override {}

  private:
    ThreadedDevice& m_owner;
  };

  void Log(const std::string& call) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(call);
  }

  CollectSide m_collect;
  CEvent m_started{FALSE, TRUE};
  std::atomic<std::int32_t> m_answer{0};
  std::mutex m_lock;
  std::vector<std::string> m_calls;
  // Declared last so that it is destroyed first, before the collect side, the lock and the log
  // that the thread uses.
  std::unique_ptr<CThreadCollect> m_thread;
};

TEST_F(FrmAutomationTest, DeviceRequestsReachTheDevicesCollectionThread) {
  // Both stop flags are global; clearing them keeps a value left by an earlier test away from the
  // collection thread started here.
  g_bStopScripts = 0;
  g_bStopDevices = 0;
  // Declared before meter and so destroyed after it: the device's thread holds a pointer to this
  // host until it is stopped.
  FakeRunThreadHost host;
  ThreadedDevice meter("Meter", 5);
  devices.list.push_back(&meter);
  auto automation = Make();
  ASSERT_TRUE(automation->Install(CString(), CString()));
  auto object = Create();
  ASSERT_TRUE(object);
  // Before its thread runs, nothing can be asked of it.
  EXPECT_EQ(0, SetDevice(*object, "Meter", 1, ""));
  ASSERT_TRUE(meter.Start(host));

  EXPECT_EQ(1, CallLong(*object, "GetDeviceState", {CDispVariant::Text("meter")}));
  EXPECT_EQ(0, SetDevice(*object, "Meter", 2, ""));
  EXPECT_EQ(0, SetDevice(*object, "Meter", 5, "250"));
  // A write answers with the value the device set for it.
  EXPECT_EQ(4, SetDevice(*object, "Meter", 6, "12.5"));
  EXPECT_EQ(0, meter.Thread()->GetPendingWrites().load()) << "the handled write was taken off";
  // The state is still 1, enabled and running, despite the disabling request above: the collect
  // side only logs that request, and the device's own enabled flag stays true.
  EXPECT_EQ(1, SetDevice(*object, "Meter", 3, ""))
      << "operation 3 answers the state";
  EXPECT_EQ(1, SetDevice(*object, "Meter", 9, ""))
      << "an unknown operation";
  // The comparison is exact, so it also shows that the early operation 1 and the operations 3 and
  // 9 caused no call on the collect side.
  const std::vector<std::string> expected{"Disable", "SetPeriod(250)", "Write(12.5)"};
  EXPECT_EQ(expected, meter.Calls());
  meter.Stop();
  EXPECT_EQ(0, SetDevice(*object, "Meter", 4, ""))
      << "its thread has ended";
}

// --- The user dialogs ---------------------------------------------------------------

class FrmAutomationDialogTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    CUserTables* tables = nullptr;
    centre.GetUserTables(tables);
    // The two users are built in a throwaway session and then assigned into the tables the centre
    // itself hands out, so that its login finds them.
    userdlgtest::FakeSession filled;
    userdlgtest::FillTwoUsers(filled);
    *tables = filled.tables;
  }
  static void Press(CDialog& d, int id) { ::SendMessage(d.GetDlgItemHwnd(id), BM_CLICK, 0, 0); }
  // Types through the dialog's on-screen keys, whose ids run on from the first digit and the first
  // letter: 'C' is the letter key at offset 2. Only 0-9 and A-Z are possible; a lower-case 'a'
  // would land at offset 32, past the letters.
  static void Keys(CDialog& d, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
      Press(d, *p >= '0' && *p <= '9' ? logindlg::kFirstDigitKey + (*p - '0') : logindlg::kFirstLetterKey + (*p - 'A'));
    }
  }

  ScopedTimeZone tz{kTzShanghai};
  container_test::ScopedProgramDirectory programDir;
  CCenterData centre;
};

TEST_F(FrmAutomationDialogTest, TheCentresLoginReachesTheInstalledDialogs) {
  // Not installed: the centre has no dialogs and refuses the login.
  CFrmAutomation automation(centre, CFrmAutomationLinks{});
  EXPECT_FALSE(centre.Login());

  // A fixed time keeps the dialog independent of the day the test runs.
  automation.Dialogs().SetClock([] { return CTime(2026, 3, 4, 12, 0, 0); });
  int shown = 0;
  // Login returns only when the dialog has been closed, so the keys and OK must be pressed from
  // inside this hook; without it the test would wait for a user.
  automation.Dialogs().SetInitHook([&](CDialog& d) {
    ++shown;
    EXPECT_NE(dynamic_cast<CLoginDlg*>(&d), nullptr);
    Keys(d, "SECRET");
    Press(d, IDOK);
  });
  ASSERT_TRUE(automation.Install(CString(), CString()));
  EXPECT_TRUE(centre.Login());
  EXPECT_EQ(1, shown);
  // The hook picks no user and only types and confirms, so root is the one logged in by that entry
  // alone.
  EXPECT_STREQ("root", centre.GetCurrentUserName().c_str());

  // Uninstalled: no dialog is shown any more.
  automation.Uninstall();
  EXPECT_FALSE(centre.Login());
  // The count has not moved, so the login was refused without a dialog being opened.
  EXPECT_EQ(1, shown);
}

}  // namespace
