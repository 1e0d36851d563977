// The script device on a real collection thread with a loaded data centre:
// attach order, the first collection only initialising, the write commands
// and exchange rules, the enabled flag during runs, and the stop order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "devices/DevCollectThread.h"
#include "devices/DevTestStreams.h"
#include "devscript/DevScript.h"
#include "os/DynamicLibrary.h"
#include "os/Messages.h"
#include "os/Path.h"
#include "rtdb/CenterData.h"
#include "rtdb/ChannelLink.h"
#include "script/ScriptFlags.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "script/ThreadCollect.h"
#include "support/DataCentreBuilder.h"
#include "support/DevScriptCode.h"
#include "support/ScriptDeviceWriter.h"
#include "support/ThreadSignalHost.h"

namespace {

// Globals: what each procedure leaves behind.
enum Global { kInits, kCollects, kWrites, kExits, kWriteChannel, kInitSet, kInitGet, kBound };

std::vector<BYTE> Code(const DsCode& c) { return c.Bytes().vec(); }

bool LoadDevice(CDevObj& device, const TestScriptDevice& spec) {
  CDevFactory factory;
  CDevLoadContext context(factory);
  auto in = Reading(spec.Bytes());
  return device.LoadStream(*in, context);
}

DsCode Count(Global g) {
  DsCode c = DsCode::Procedure();
  c.I("MODEI").I("LDGLBI", g).LDCI(1).I("ADD").I("STGLBI", g).I("MODEF");
  return c;
}

// channel := value (226); its answer dropped into a global.
DsCode& SetChannel(DsCode& c, std::int32_t channel, float value) {
  return c.LDCINT(channel).I("MODEF").LDCF(value).CALLB(226);
}

class DevScriptDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetProgramDirectoryForTests(CString(VEXO_FAKE_PORTIO_DIR));
    DataCentreBuilder b;
    inInt = b.AddInteger("InInt", 10);
    inFloat = b.AddFloat("InFloat", 1.5f);
    out = b.AddFloat("Out", 4.0f);
    text = b.AddString("Text", "abc");
    b.Build(centre);
    SetCenterData(&centre);
  }
  void TearDown() override {
    Stop();
    SetCenterData(nullptr);
    SetProgramDirectoryForTests(CString());
  }

  TestScriptDevice Spec() {
    TestScriptDevice d;
    d.base.name = "Script";
    d.base.period = 0;
    d.base.channelNames = {"a", "b", "c", "d"};
    d.base.channelDataIds = {inInt, inFloat, out, text};
    d.base.channelKinds = {1, 2, -2, 3};
    d.base.setting2 = 4;
    d.classes = {0, 0, 0, 0};
    d.channelNames = {"InInt", "InFloat", "Out", "Text"};
    d.multiples = {1, 1, 1, 1};
    d.globals = {{"inits", 1, 0}, {"collects", 1, 0}, {"writes", 1, 0}, {"exits", 1, 0},
                 {"channel", 1, 0}, {"initSet", 1, 0}, {"initGet", 2, 0}, {"bytes", 15, 6}};
    DsCode init = Count(kInits);
    // During "InitDevice" the run tables are not sized yet.
    SetChannel(init, 0, 5.0f).I("STGLBI", kInitSet);
    init.LDCINT(1).CALLB(231).I("STGLBF", kInitGet).END();
    DsCode collect = Count(kCollects);
    SetChannel(collect, 0, 3.7f);
    collect.END();
    DsCode write = Count(kWrites);
    write.CALLB(230).I("STGLBI", kWriteChannel).END();
    DsCode exit = Count(kExits);
    exit.END();
    d.events = {{"InitDevice", Code(init)}, {"CollectData", Code(collect)}, {"SingleChanWrite", Code(write)},
                {"ExitDevice", Code(exit)}};
    return d;
  }

  void Start(const TestScriptDevice& spec) {
    device = std::make_shared<CDevScript>();
    ASSERT_TRUE(LoadDevice(*device, spec));
    thread = CDevCollectThread::Create(device, &host, THREAD_PRIORITY_NORMAL);
    ASSERT_NE(nullptr, thread);
    thread->ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, host.done.Wait(10000));
    thread->ResumeThread();
    ASSERT_TRUE(Handled([&] { return !device->IsInitPending(); })) << "the initialisation message";
  }
  // True once the condition holds after the thread has handled all that was
  // posted to it: the device's state is read only between its requests.
  bool Handled(const std::function<bool()>& condition) {
    return WaitUntil([&] { return DrainRequests(*thread) && condition(); });
  }
  void Stop() {
    if (thread == nullptr) return;
    std::unique_ptr<CThreadCollect> running = std::move(thread);
    EXPECT_TRUE(CThreadCollect::StopAndJoin(running, 10000));
  }
  // Posts a request and waits until the thread has handled it.
  void Collect() {
    const std::int32_t before = G(kCollects);
    ASSERT_TRUE(::PostThreadMessage(thread->m_nThreadID, CDevObj::kCollectMessage, device->GetMessageParam(), 0));
    ASSERT_TRUE(DrainRequests(*thread));
    ASSERT_EQ(before + 1, G(kCollects));
  }
  void Write(const char* command) {
    thread->GetDoneEvent().ResetEvent();
    auto text = std::make_unique<CString>(command);
    ASSERT_TRUE(::PostThreadMessage(thread->m_nThreadID, WMD_DEVICE_WRITE, device->GetMessageParam(),
                                    reinterpret_cast<LPARAM>(text.release())));
    ASSERT_EQ(WAIT_OBJECT_0, thread->GetDoneEvent().Wait(10000));
  }
  std::int32_t G(Global g) { return device->Globals().Cell(g)->m_nValue; }
  float Float(std::int32_t id) {
    float v = 0.0f;
    centre.GetFloatValue(id, v);
    return v;
  }
  std::int32_t Int(std::int32_t id) {
    std::int32_t v = 0;
    centre.GetIntValue(id, v);
    return v;
  }

  CCenterData centre;
  std::int32_t inInt = 0, inFloat = 0, out = 0, text = 0;
  CThreadSignalHost host;
  std::shared_ptr<CDevScript> device;
  std::unique_ptr<CDevCollectThread> thread;
};

TEST_F(DevScriptDeviceTest, AttachRunsInitDeviceBeforeTheTablesAreSizedAndLinksTheChannels) {
  Start(Spec());
  EXPECT_EQ(1, G(kInits));
  EXPECT_EQ(-1, G(kInitSet)) << "SetChannelValue refused before InitRun";
  EXPECT_EQ(0.0f, device->Globals().Cell(kInitGet)->m_fValue);
  EXPECT_EQ(6, device->Globals().Cell(kBound)->m_arrBytes.GetSize()) << "globals sized at attach";
  ASSERT_EQ(4u, device->Links().size());
  for (const auto& link : device->Links()) EXPECT_NE(nullptr, link);
  EXPECT_TRUE(device->IsPrepared());
  EXPECT_EQ(4u, device->RunValues().size());
  EXPECT_EQ(4, device->GetFirstClass1()) << "no class-1 channel";
  // No parent: the port-I/O library was loaded and opened.
  EXPECT_EQ(7, device->Serial().GetPortIoHandle());
}

TEST_F(DevScriptDeviceTest, ACollectionWritesWhatTheProcedureChangedAndOnlyThat) {
  Start(Spec());
  // The output channel was attached write-at-once: its write command ran
  // "SingleChanWrite" with channel 2.
  ASSERT_TRUE(Handled([&] { return G(kWrites) >= 1; }));
  EXPECT_EQ(3, G(kWriteChannel)) << "230 answers the channel plus one";
  // Nobody has read the input's object since the link's first check (used
  // by that write): masked out, nothing written.
  Collect();
  std::int32_t v = 0;
  {
    CSingleLock lock(&centre.GetDataLock(), TRUE);
    centre.GetIntValueLocked(inInt, v);  // a look that marks nothing
  }
  EXPECT_EQ(10, v);
  // Read by someone (a display): collected and written.
  EXPECT_EQ(10, Int(inInt));
  Collect();
  EXPECT_EQ(3, Int(inInt)) << "3.7 truncated";
  EXPECT_EQ(1.5f, Float(inFloat)) << "not set by the procedure: not written";
  EXPECT_EQ(4.0f, Float(out)) << "an output channel is never written";
  // Setting the input to the value just read writes nothing: the data
  // object changed meanwhile keeps the value.
  centre.SetIntValue(inInt, 3);
  Collect();
  EXPECT_EQ(3, Int(inInt));
  EXPECT_EQ(1, device->CollectMask()[0]);
  EXPECT_FLOAT_EQ(3.0f, device->PreviousValues()[0]);
}

TEST_F(DevScriptDeviceTest, TheDevicesOwnWritesDoNotComeBackButOthersStillReachIt) {
  TestScriptDevice spec = Spec();
  // The procedure sets the output channel's data object through an input
  // link of its own: channel 1 is an input on "InFloat", which is also
  // written by others.
  Start(spec);
  ASSERT_TRUE(Handled([&] { return G(kWrites) >= 1; }));
  const std::int32_t writes = G(kWrites);
  Collect();
  Collect();
  EXPECT_EQ(writes, G(kWrites)) << "the device's own writes of channel 0 came back as no command";
  // A value set on the linked output by someone else reaches the device.
  centre.SetFloatValue(out, 9.0f);
  ASSERT_TRUE(Handled([&] { return G(kWrites) == writes + 1; }));
  EXPECT_EQ(3, G(kWriteChannel));
  ASSERT_TRUE(Handled([&] { return device->RunValues()[2] == 9.0f; }));
}

TEST_F(DevScriptDeviceTest, WriteCommandsParseOrAreRejected) {
  Start(Spec());
  ASSERT_TRUE(Handled([&] { return G(kWrites) >= 1; }));
  std::int32_t writes = G(kWrites);
  Write("VEXO_WRITE(3=1.5)");
  EXPECT_EQ(++writes, G(kWrites));
  EXPECT_EQ(4, G(kWriteChannel));
  for (const char* bad : {"VEXO_WRITE(3=)", "VEXO_WRITE(=1)", "VEXO_WRITE 3=1", "VEXO_WRITE(3)", "VEXO_WRITE(4=1)",
                          "VEXO_WRITE(x=1)", "VEXO_WRITE(-1=2)"}) {
    Write(bad);
    EXPECT_EQ(writes, G(kWrites)) << bad;
    EXPECT_EQ(1, device->WriteChannel(std::make_unique<CString>(bad))) << bad;
  }
  // Another text is ignored (0) but the exchange around it still runs.
  EXPECT_EQ(0, device->WriteChannel(std::make_unique<CString>("X VEXO_WRITE(3=1)")));
  EXPECT_EQ(writes, G(kWrites));
}

TEST_F(DevScriptDeviceTest, TheEnabledFlagIsClearWhileAProcedureRuns) {
  TestScriptDevice spec = Spec();
  DsCode slow = Count(kCollects);
  slow.I("MODEF").LDCF(300.0f).CALLB(55).END();
  spec.events[1] = {"CollectData", Code(slow)};
  Start(spec);
  device->SetEnabled(1);
  ASSERT_TRUE(::PostThreadMessage(thread->m_nThreadID, CDevObj::kCollectMessage, device->GetMessageParam(), 0));
  // The procedure runs for 300 ms with the flag clear.
  EXPECT_TRUE(WaitUntil([&] { return device->GetEnabled() == 0; })) << "cleared for the run";
  EXPECT_TRUE(WaitUntil([&] { return device->GetEnabled() == 1; })) << "restored afterwards";
  ASSERT_TRUE(DrainRequests(*thread));
  EXPECT_EQ(1, G(kCollects));
}

TEST_F(DevScriptDeviceTest, TheStopDetachesRunsExitDeviceAndClosesThePorts) {
  Start(Spec());
  CDynamicLibrary library;
  ASSERT_TRUE(library.Load(CString(VEXO_FAKE_PORTIO)));
  auto closed = reinterpret_cast<std::int32_t (*)()>(library.Symbol("ClosedCount"));
  ASSERT_NE(nullptr, closed);
  const std::int32_t before = closed();
  Stop();
  EXPECT_EQ(1, G(kExits));
  EXPECT_TRUE(device->Links().empty());
  EXPECT_EQ(before + 1, closed());
  EXPECT_EQ(0, device->Serial().GetPortIoHandle());
  EXPECT_TRUE(device->IsRunning()) << "the base stop is not called: the run flag stays";
  // Detached: a value set now posts nothing to the gone thread.
  EXPECT_EQ(0u, centre.SetFloatValue(out, 1.0f));
}

TEST(DevScriptDeviceNoThreadTest, TheFirstCollectOnlyInitialisesAndBadCodeRunsNothing) {
  TestScriptDevice spec;
  spec.base.channelNames = {"a"};
  spec.base.channelDataIds = {-1};
  spec.base.channelKinds = {1};
  spec.base.setting2 = 1;
  spec.classes = {1};
  spec.channelNames = {"a"};
  spec.multiples = {1};
  spec.globals = {{"n", 1, 0}};
  DsCode count = Count(kInits);
  count.END();
  spec.events = {{"CollectData", Code(count)}, {"InitDevice", {1, 2, 3}}};
  CDevScript device;
  ASSERT_TRUE(LoadDevice(device, spec));
  SetProgramDirectoryForTests(CString(VEXO_FAKE_PORTIO_DIR));
  device.AttachThread(nullptr);  // "InitDevice" of three bytes runs nothing
  EXPECT_TRUE(device.IsInitPending());
  device.Collect(0);
  EXPECT_EQ(0, device.Globals().Cell(0)->m_nValue) << "the first collection only initialised";
  EXPECT_FALSE(device.IsInitPending());
  device.Collect(0);
  EXPECT_EQ(1, device.Globals().Cell(0)->m_nValue);
  EXPECT_EQ(0, device.GetFirstClass1());
  EXPECT_EQ(1, device.SetFlags()[0]) << "a channel at or past the first class 1 keeps its flag";
  device.StopRun();
  SetProgramDirectoryForTests(CString());
}

TEST(DevScriptDeviceNoThreadTest, AProcedureCallsTheDevicesCallableProcedures) {
  TestScriptDevice spec;
  spec.classes = {0};
  spec.globals = {{"n", 1, 0}};
  DsCode helper = DsCode::Procedure();
  helper.I("MODEI").LDCI(42).I("STGLBI", 0).END();
  DsCode collect = DsCode::Procedure();
  collect.CALLREF(3, 0).END();
  spec.callables = {{"Helper", Code(helper)}};
  spec.events = {{"CollectData", Code(collect)}};
  CDevScript device;
  ASSERT_TRUE(LoadDevice(device, spec));
  SetProgramDirectoryForTests(CString(VEXO_FAKE_PORTIO_DIR));
  device.AttachThread(nullptr);
  device.Collect(0);
  device.Collect(0);
  EXPECT_EQ(42, device.Globals().Cell(0)->m_nValue);
  device.StopRun();
  SetProgramDirectoryForTests(CString());
}

TEST(DevScriptDeviceNoThreadTest, AnExitDeviceThatNeverEndsIsEndedAfterItsTime) {
  TestScriptDevice spec;
  spec.globals = {{"n", 1, 0}};
  DsCode loop = Count(kInits);
  const std::uint32_t top = loop.Here();
  loop.JumpTo("JMP", top).END();
  spec.events = {{"ExitDevice", Code(loop)}};
  CDevScript device;
  ASSERT_TRUE(LoadDevice(device, spec));
  SetProgramDirectoryForTests(CString(VEXO_FAKE_PORTIO_DIR));
  device.AttachThread(nullptr);
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    device.StopRun();
    stopped = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }, 30000));
  stopper.join();
  EXPECT_EQ(1, device.Globals().Cell(0)->m_nValue) << "it ran";
  SetProgramDirectoryForTests(CString());
}

// A method of two integer parameters that keeps them in two globals.
TestScriptDevice WithMethod(TestScriptDevice d, std::uint16_t returnType) {
  DsCode method = DsCode::Procedure({{DSV_INT}, {DSV_INT}});
  method.I("MODEI").I("LDLOC", 0).I("STGLBI", kInitSet).I("LDLOC", 1).I("STGLBI", kWriteChannel).I("MODEF").END();
  d.methods = {{"Method", Code(method), returnType, {{"first", "", 3, 0}, {"second", "", 3, 0}}}};
  return d;
}

TEST_F(DevScriptDeviceTest, AQueuedCallAnswersAtOnceAndRunsLaterWithItsArgumentsInOrder) {
  Start(WithMethod(Spec(), DS_VT_BSTR));
  CStatementStack storage;
  CScriptStack& stack = storage.Stack();
  CScriptTemps temps;
  stack.PushInt(11);
  stack.PushInt(22);  // the topmost cell is the second parameter
  CDevRequest request;
  request.m_nMethod = 0;
  request.m_pStack = &stack;
  request.m_pTemps = &temps;
  bool answered = false;
  // From another thread than the test's and the device's.
  std::thread caller([&] { answered = device->ExecRequest(request); });
  caller.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(1, request.m_bDone);
  ASSERT_EQ(1, stack.GetDepth()) << "both arguments popped, the placeholder pushed";
  ASSERT_NE(nullptr, stack.Peek(0).AsString());
  EXPECT_EQ(CString("OK"), *stack.Peek(0).AsString());
  EXPECT_EQ(1, temps.GetCount()) << "the placeholder text belongs to the caller's temporaries";
  ASSERT_TRUE(Handled([&] { return G(kWriteChannel) == 22; }));
  EXPECT_EQ(11, G(kInitSet));
  // A method index equal to the number of methods: 0 and nothing pushed.
  request.m_nMethod = 1;
  EXPECT_FALSE(device->ExecRequest(request));
  EXPECT_EQ(0, request.m_bDone);
  EXPECT_EQ(1, stack.GetDepth());
}

// A caller's request for a method of two parameters, with its arguments on
// the caller's stack.
struct TwoArgumentCall {
  TwoArgumentCall() {
    stack.PushInt(1);
    stack.PushInt(2);
    request.m_pStack = &stack;
    request.m_pTemps = &temps;
  }
  CStatementStack storage;
  CScriptStack& stack = storage.Stack();
  CScriptTemps temps;
  CDevRequest request;
};

// A call its thread drops instead of running (here: the run is stopping)
// gets the answer of a call that found no thread: 1, no placeholder, the
// done byte clear, and no wait for the full time.
TEST_F(DevScriptDeviceTest, ACallTheThreadDropsIsNotAnsweredAsQueued) {
  Start(WithMethod(Spec(), DS_VT_BSTR));
  TwoArgumentCall call;
  const std::int32_t before = G(kInitSet);
  g_bStopScripts = 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(device->ExecRequest(call.request));
  const auto waited = std::chrono::steady_clock::now() - start;
  g_bStopScripts = 0;
  EXPECT_EQ(0, call.request.m_bDone);
  EXPECT_EQ(0, call.stack.GetDepth()) << "the arguments were taken, no placeholder pushed";
  EXPECT_EQ(0, call.temps.GetCount());
  EXPECT_LT(waited, std::chrono::milliseconds(CDevScript::kCallWaitMs));
  EXPECT_EQ(before, G(kInitSet)) << "the method did not run";
}

TEST_F(DevScriptDeviceTest, AnIntegerMethodAnswersZero) {
  Start(WithMethod(Spec(), DS_VT_I4));
  TwoArgumentCall call;
  EXPECT_TRUE(device->ExecRequest(call.request));
  ASSERT_EQ(1, call.stack.GetDepth());
  EXPECT_EQ(SCRIPT_VT_INT, call.stack.Peek(0).GetType());
  EXPECT_EQ(0, call.stack.Peek(0).AsInt());
  EXPECT_EQ(0, call.temps.GetCount());
}

TEST(DevScriptQueuedCallTest, NoThreadOrNotPreparedQueuesNothingAndACallBeforeInitOnlyInitialises) {
  TestScriptDevice spec;
  spec.base.channelNames = {"a"};
  spec.base.channelDataIds = {-1};
  spec.base.channelKinds = {1};
  spec.base.setting2 = 1;
  spec.classes = {0};
  spec.channelNames = {"a"};
  spec.multiples = {1};
  spec.globals = {{"n", 1, 0}};
  DsCode method = Count(kInits);
  method.END();
  spec.methods = {{"M", Code(method), DS_VT_I4}};
  CDevScript device;
  ASSERT_TRUE(LoadDevice(device, spec));
  CStatementStack storage;
  CScriptStack& stack = storage.Stack();
  CScriptTemps temps;
  CDevRequest request;
  request.m_pStack = &stack;
  request.m_pTemps = &temps;
  EXPECT_TRUE(device.ExecRequest(request)) << "not prepared";
  EXPECT_EQ(0, request.m_bDone);
  EXPECT_EQ(0, stack.GetDepth());
  SetProgramDirectoryForTests(CString(VEXO_FAKE_PORTIO_DIR));
  device.AttachThread(nullptr);
  EXPECT_TRUE(device.ExecRequest(request)) << "prepared, but no collection thread";
  EXPECT_EQ(0, request.m_bDone);
  EXPECT_EQ(0, stack.GetDepth());
  // Taken before the initialisation: the tables are sized, the method does
  // not run, and the engine is freed (the sanitizer sees no leak).
  auto call = std::make_unique<CDevScriptCall>(std::make_unique<CDevScriptEngine>(&device));
  call->GetEngine()->m_code = device.Project().m_methods[0].m_code;
  device.OnScriptCall(std::move(call));
  EXPECT_FALSE(device.IsInitPending());
  EXPECT_EQ(0, device.Globals().Cell(0)->m_nValue);
  auto again = std::make_unique<CDevScriptEngine>(&device);
  again->m_code = device.Project().m_methods[0].m_code;
  EXPECT_EQ(1, device.RunScriptCall(std::move(again)));
  EXPECT_EQ(1, device.Globals().Cell(0)->m_nValue);
  EXPECT_EQ(0, device.RunScriptCall(nullptr));
  device.StopRun();
  SetProgramDirectoryForTests(CString());
}

}  // namespace
