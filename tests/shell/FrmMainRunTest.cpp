// The main frame's run states: the start and its undo steps, the stop and
// the exit right, security modes, and a close while a run is active.
#include <gtest/gtest.h>

#include "FrmMainTestSupport.h"
#include "common/MainWindowMessages.h"
#include "graphics/ObjModelInst.h"
#include "os/Dispatch.h"
#include "rtdb/ObjModelNode.h"
#include "shell/FrmMainObjModel.h"
#include "shell/RuntimeApp.h"
#include "rtdb/CentreTestSupport.h"
#include "script/CodeBlock.h"
#include "script/OpCodes.h"
#include "script/RunStartFailure.h"
#include "shell/FrmMainRunWiring.h"
#include "shell/DevDoc.h"
#include "shell/DevFramework.h"
#include "storage/StorageDiskBase.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageItem.h"
#include "support/DeviceStreamBuilder.h"
#include "support/CodeWords.h"
#include "support/StrategyImageWriter.h"

namespace frm_test {
namespace {

class FrmMainRunTest : public FrameFixture {
protected:
  // A run of a project whose exit needs a right of group slot 2, checked
  // on leaving.
  void RunWithAnExitRight() {
    CreateFrame();
    CtrlDocSpec spec;
    spec.securityMode = 0;  // right checked on leaving
    spec.exitRights = 4;
    PutProject(spec);
    StartRunning();
  }
};

CByteArray ToArray(const StgyByteVector& v) {
  CByteArray a;
  a.vec().assign(v.begin(), v.end());
  return a;
}

// A project as a download leaves it: control entry with two windows, data
// objects, strategies and the marker.
void PutFullProject(FrameFixture& f, C0FrmMain& frame, const CtrlDocSpec& spec) {
  using centre_test::ObjectRecordSpec;
  ObjectRecordSpec level;
  level.name = "Level";
  level.type = 2;
  level.dataId = 0;
  level.initialText = "12.5";
  ObjectRecordSpec count;
  count.name = "Count";
  count.type = 1;
  count.dataId = 1;
  count.initialText = "7";
  ASSERT_EQ(0, frame.WriteStorageEntry(CString("VEXO_DATACENTRE"), centre_test::DataCentreEntry(1, {level, count})));
  StrategyImageWriter strategies;
  StgyBlockSpec block;
  block.name = "startup";
  block.number = 3;
  strategies.AddBlock(block);
  ASSERT_EQ(0, frame.WriteStorageEntry(CString("VEXO_STGY"), ToArray(strategies.Build())));
  ASSERT_EQ(0, frame.WriteStorageEntry(CString("VEXO_CTRLDOC"), CtrlDocEntry(spec)));
  ASSERT_EQ(0, frame.WriteStorageEntry(CString("VEXO_DEV"), CTestBytes().I32(0).I32(0).Array()));
  ASSERT_EQ(0, frame.WriteStorageEntry(CString(C0FrmMain::kDownloadMarkerEntry), CTestBytes().Byte(0x4F).Array()));
  (void)f;
}

CtrlDocSpec TwoWindows() {
  CtrlDocSpec spec;
  spec.refreshPeriod = 20;
  spec.blinkPeriod2 = 0;
  spec.startupIds = {2, 9};
  spec.windows = {{1, "Overview", "VEXO_WND_1"}, {2, "Pumps", "VEXO_WND_2"}};
  return spec;
}

TEST_F(FrmMainRunTest, StartRunsThePartsInOrderAndReachesRunningOnAProjectInTheContainer) {
  CreateFrame(/*useOwnScheduler=*/true);
  PutFullProject(*this, *m_frame, TwoWindows());

  EXPECT_EQ(m_frame->OnStartRun(), 0);
  EXPECT_EQ(m_parts->calls, (Calls{"LoadProject", "LoadCenterData", "StartScheduler"}));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  EXPECT_TRUE(m_frame->IsSecondTimerSet());

  // What the parts read from the container.
  CCenterData& centre = m_frame->GetCenterData();
  EXPECT_EQ(centre.GetObjectCount(), 2);
  float level = 0;
  EXPECT_EQ(centre.GetFloatValue(centre.FindDataId(CString("Level")), level), 0u);
  EXPECT_FLOAT_EQ(level, 12.5f);
  EXPECT_EQ(m_frame->GetWindowCount(), 2);
  EXPECT_EQ(m_frame->FindWindowIdByName(CString("pumps")), 2);
  EXPECT_TRUE(m_frame->GetWindowEntryName(1) == "VEXO_WND_1");
  std::int32_t state = -1;
  ASSERT_TRUE(m_frame->GetWindowTableFlag(2, state));
  EXPECT_EQ(state, CWindowTable::kStateClosed);
  // The periods were corrected before the run's animation.
  ASSERT_NE(m_frame->GetCtrlDoc(), nullptr);
  EXPECT_EQ(m_frame->GetCtrlDoc()->m_nRefreshPeriod, 50);
  EXPECT_EQ(m_frame->GetCtrlDoc()->m_nBlinkPeriod2, 100);
  // Security mode 2: neither a login at the start nor a right on leaving.
  EXPECT_EQ(m_dialogs.logins, 0);
  EXPECT_EQ(m_frame->GetStyle() & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);

  // Without a cover window the start-up windows are opened: those the
  // window table holds, in order.
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, m_frame->GetSafeHwnd(), WMU_OPEN_START_WINDOW, WMU_OPEN_START_WINDOW, PM_REMOVE));
  DispatchMessage(&msg);
  ASSERT_TRUE(PeekMessage(&msg, m_frame->GetSafeHwnd(), WMU_OPEN_WINDOW, WMU_OPEN_WINDOW, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessage(&msg, m_frame->GetSafeHwnd(), WMU_OPEN_WINDOW, WMU_OPEN_WINDOW, PM_REMOVE));

  // A second start while running does nothing.
  m_parts->calls.clear();
  m_frame->OnStartRun();
  EXPECT_TRUE(m_parts->calls.empty());

  // The stop runs its steps in order and everything of the run is released.
  EXPECT_EQ(m_frame->OnStopRun(), 0);
  EXPECT_EQ(m_parts->calls, (Calls{"Logout(quiet)", "StopScheduler", "CloseCenterData", "CloseRunDatabase"}));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_FALSE(m_frame->IsSecondTimerSet());
  EXPECT_EQ(centre.GetObjectCount(), 0);
  EXPECT_TRUE(m_frame->GetOpenWindows().empty());
  EXPECT_EQ(GetCenterData(), &centre);
  EXPECT_EQ(GetMainFrame(), m_frame.get());
  // A stop while idle changes nothing.
  m_parts->calls.clear();
  EXPECT_EQ(m_frame->OnStopRun(), -1);
  EXPECT_TRUE(m_parts->calls.empty());
}

struct FailCase {
  const char* failing;
  std::int32_t securityMode;
  Calls expected;
  // The box the failed start shows (UTF-8), none when null: the parts that
  // stand in here for the data centre and the scheduler say nothing
  // themselves.
  const char* box;
};

class FrmMainStartFailureTest : public FrameFixture, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FrmMainStartFailureTest, EachFailingStepUndoesExactlyWhatWasDone) {
  const FailCase& c = GetParam();
  CreateFrame();
  CtrlDocSpec spec;
  spec.securityMode = c.securityMode;
  PutProject(spec);
  m_parts->failing.insert(c.failing);

  m_frame->OnStartRun();
  EXPECT_EQ(m_parts->calls, c.expected);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_FALSE(m_frame->IsSecondTimerSet());
  const auto boxes = Boxes();
  if (c.box != nullptr) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text == GbkFromUtf8(c.box));
    EXPECT_NE(boxes[0].style & MB_ICONSTOP, 0u);
  } else {
    EXPECT_TRUE(boxes.empty());
  }
  // The next start runs normally.
  m_parts->failing.clear();
  m_parts->calls.clear();
  m_frame->OnStartRun();
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FrmMainStartFailureTest,
    ::testing::Values(
        FailCase{"LoadProject", 2, {"LoadProject"}, "工程数据VEXO_CTRLDOC无法读出（已损坏），运行不能启动，请重新下载工程"},
        FailCase{"LoadCenterData", 2,
                 {"LoadProject", "LoadCenterData", "StopScheduler", "CloseCenterData", "CloseRunDatabase"}, nullptr},
        FailCase{"Login", 1, {"LoadProject", "LoadCenterData", "Login", "CloseCenterData", "CloseRunDatabase"},
                 "用户未授权，退出系统"},
        FailCase{"CheckRight", 3,
                 {"LoadProject", "LoadCenterData", "Login", "CheckRight", "CloseCenterData", "CloseRunDatabase"},
                 "用户未授权，退出系统"},
        FailCase{"StartScheduler", 2,
                 {"LoadProject", "LoadCenterData", "StartScheduler", "StopScheduler", "CloseCenterData",
                  "CloseRunDatabase"},
                 nullptr}));

// A float expression of one constant, word by word.
StgyByteVector ConstantExpression(float value) {
  CTestBytes e;
  e.I32(static_cast<std::int32_t>(SCRIPT_FLOAT_MARK)).I32(static_cast<std::int32_t>(ScriptOpWord(OP_PushFloatAsMode)));
  e.F32(value).I32(static_cast<std::int32_t>(ScriptOpWord(OP_End)));
  return e.vec();
}

TEST_F(FrmMainRunTest, TheDataCentreLoadFillsTheInstanceTreeAndTypeRootThatTheAutomationNamesGoThrough) {
  CreateFrame(/*useOwnScheduler=*/true);
  CObjModelNode types;
  CObjModelNode deviceTypes;
  m_frame->SetTypeRoots(&types, &deviceTypes);
  PutFullProject(*this, *m_frame, TwoWindows());
  m_frame->OnStartRun();
  ASSERT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  auto* root = dynamic_cast<CObjModelInst*>(m_frame->GetCenterData().GetObjModelRoot());
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->m_strName == "root");
  EXPECT_EQ(root->GetContext(), &m_frame->GetObjModel()->Context());
  // The entry's type node (ids and attributes 1 to 5) is the first type root.
  EXPECT_EQ(types.m_nId, 1);
  EXPECT_EQ(types.m_nAttr1, 2);
  // Stream-loaded descriptions have no names: no property has a number.
  std::shared_ptr<IDispatchObject> automation;
  ASSERT_EQ(S_OK, CreateDispatchObject("QuorinRun.DataCentre", automation));
  CDispVariant value = CDispVariant::Long(5);
  std::vector<CDispVariant> args{CDispVariant::Text("Count"), CDispVariant::Text("Value"),
                                 CDispVariant::RefVariant(&value)};
  CDispVariant result;
  ASSERT_EQ(S_OK, InvokeByName(*automation, "GetDataProperty", DISPATCH_METHOD, args, &result));
  EXPECT_EQ(result.l, -3);
  // With a named description in the integer type the look-up finds it.
  CObjModelNode integer;
  integer.m_nId = 22;
  integer.m_arrProps.resize(1);
  integer.m_arrProps[0].m_strName = "Value";
  types.m_arrChildren.push_back(integer);
  ASSERT_EQ(S_OK, InvokeByName(*automation, "GetDataProperty", DISPATCH_METHOD, args, &result));
  EXPECT_EQ(result.l, 0);
  EXPECT_EQ(value.GetType(), VT_I4);
  EXPECT_EQ(value.l, 7);
  m_frame->OnStopRun();
}

TEST_F(FrmMainRunTest, TheStartStrategyRunsOnTheRunsEngineAgainstTheLoadedData) {
  CreateFrame(/*useOwnScheduler=*/true);
  PutFullProject(*this, *m_frame, TwoWindows());
  // Strategy 5, started by the start trigger: Count = 42.
  stgyimg::FuncDataSpec assign;
  assign.value = ConstantExpression(42.0f);
  assign.dataId = 1;
  assign.dataType = 1;
  assign.assign = 1;
  StgyBlockSpec block;
  block.name = "start";
  block.number = 5;
  block.rows = {StgyRow({stgyimg::ConnSpc()}, stgyimg::FuncData(assign))};
  // Start strategies run only in a project of at least three blocks, as
  // the editor makes them (the third one enabled).
  StgyBlockSpec other;
  other.name = "other";
  StrategyImageWriter strategies;
  other.number = 1;
  strategies.AddBlock(other);
  other.number = 2;
  strategies.AddBlock(other);
  strategies.AddBlock(block);
  // Strategy 6, run on request: Count = 9.
  assign.value = ConstantExpression(9.0f);
  block.name = "on request";
  block.number = 6;
  block.rows = {StgyRow({stgyimg::ConnSpc()}, stgyimg::FuncData(assign))};
  strategies.AddBlock(block);
  stgyimg::TriggerBase start;
  start.strategy = 5;
  strategies.AddTrigger(stgyimg::TriggerStart(start));
  Put("VEXO_STGY", ToArray(strategies.Build()));

  m_frame->OnStartRun();
  ASSERT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  CCenterData& centre = m_frame->GetCenterData();
  std::int32_t count = 0;
  EXPECT_TRUE(PumpUntil([&] { return centre.GetIntValue(1, count) == 0 && count == 42; }));
  EXPECT_TRUE(m_frame->GetScheduler().IsStartStrategyDone());
  // A strategy run asked of the main window goes to the scheduler's pool.
  m_frame->PostMessage(WMU_RUN_STRATEGY, 6, 0);
  EXPECT_TRUE(PumpUntil([&] { return centre.GetIntValue(1, count) == 0 && count == 9; }));
  m_frame->OnStopRun();
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
}

// A strategy's device function reaches a device of the run's device document
// on its collection thread.
TEST_F(FrmMainRunTest, AStrategysDeviceFunctionSwitchesTimesAndRestartsADeviceOfTheRun) {
  CreateFrame(/*useOwnScheduler=*/true);
  PutFullProject(*this, *m_frame, TwoWindows());
  TestDriverDevice meter;
  meter.base.name = "Meter";
  meter.base.enabled = 0;
  meter.base.period = 1000;
  Put("VEXO_DEV", CTestBytes().I32(1).I32(TestDriverDevice::kType).Raw(meter.Bytes()).I32(0).Array());
  StgyBlockSpec other;
  other.name = "other";
  StrategyImageWriter strategies;
  other.number = 1;
  strategies.AddBlock(other);
  StgyBlockSpec block;
  block.name = "devices";
  block.number = 6;
  block.rows = {StgyRow({stgyimg::ConnSpc()}, stgyimg::FuncDev(" meter ", 0, 0, "")),
                StgyRow({stgyimg::ConnSpc()}, stgyimg::FuncDev("Meter", 4, 250, ""))};
  strategies.AddBlock(block);
  // Start: the main window ends the device's thread for the property edit
  // and gives it a new one.
  block.number = 7;
  block.rows = {StgyRow({stgyimg::ConnSpc()}, stgyimg::FuncDev("Meter", 2, 0, ""))};
  strategies.AddBlock(block);
  Put("VEXO_STGY", ToArray(strategies.Build()));

  m_frame->OnStartRun();
  ASSERT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  C0DocDev* doc = GetDevDoc();
  ASSERT_NE(doc, nullptr);
  auto* view = dynamic_cast<CDocDevObj*>(doc->FindDeviceByName("Meter"));
  ASSERT_NE(view, nullptr);
  CDevObj& device = view->Device();
  ASSERT_TRUE(PumpUntil([&] { return device.GetThreadId() != 0 && device.GetCollectThread() != nullptr; }));
  EXPECT_EQ(device.GetEnabled(), 0);
  m_frame->PostMessage(WMU_RUN_STRATEGY, 6, 0);
  EXPECT_TRUE(PumpUntil([&] { return device.GetCollectPeriod() == 250; }));
  EXPECT_EQ(device.GetEnabled(), 1);
  const DWORD firstThread = device.GetThreadId();
  m_frame->PostMessage(WMU_RUN_STRATEGY, 7, 0);
  EXPECT_TRUE(PumpUntil([&] { return device.GetThreadId() != 0 && device.GetThreadId() != firstThread; }));
  EXPECT_EQ(device.GetEnabled(), 1) << "held disabled only during the edit";
  m_frame->OnStopRun();
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
}

// A cyclic strategy of a stored entry, as a configuration editor writes it,
// runs on its timer once the run has started: every 20 ms its one row (an
// always-true condition and a program) adds the integer Running to the
// integer Seconds. With Running at 0 the counter stays; set to 1 it counts.
TEST_F(FrmMainRunTest, ACyclicStrategyOfTheStoredEntryCountsItsDataObjectDuringTheRun) {
  CreateFrame(/*useOwnScheduler=*/true);
  PutFullProject(*this, *m_frame, TwoWindows());
  using centre_test::ObjectRecordSpec;
  ObjectRecordSpec seconds;
  seconds.name = "Seconds";
  seconds.type = 1;
  seconds.dataId = 0;
  ObjectRecordSpec running = seconds;
  running.name = "Running";
  running.dataId = 1;
  Put("VEXO_DATACENTRE", centre_test::DataCentreEntry(1, {seconds, running}));
  Code body;
  body.Op(OP_ModeInt).ReadInt(0).ReadInt(1).Op(OP_Add).StoreInt(0);
  const CByteArray program = Statements(body);
  StgyBlockSpec block;
  block.name = "count";
  block.number = 4;
  block.rows = {StgyRow({stgyimg::ConnSpc()}, stgyimg::FuncProg(program.vec()))};
  stgyimg::TriggerBase trigger;
  trigger.strategy = 4;
  trigger.kind = 2;  // loop, cyclic mode
  stgyimg::TriggerLoopSpec every;
  every.period = 20;
  StrategyImageWriter strategies;
  strategies.AddBlock(block);
  strategies.AddTrigger(stgyimg::TriggerLoop(trigger, every));
  Put("VEXO_STGY", ToArray(strategies.Build()));

  m_frame->OnStartRun();
  ASSERT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  CCenterData& centre = m_frame->GetCenterData();
  std::int32_t count = -1;
  // Running is 0: the strategy runs and adds nothing.
  Pump(100);
  ASSERT_EQ(centre.GetIntValue(0, count), 0u);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(centre.SetIntValue(1, 1), 0u);
  EXPECT_TRUE(PumpUntil([&] { return centre.GetIntValue(0, count) == 0 && count >= 3; })) << count;
  m_frame->OnStopRun();
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
}

TEST_F(FrmMainRunTest, ARealSchedulerFailureKillsTheSecondTimer) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  m_scheduler.startResult = false;
  m_frame->OnStartRun();
  EXPECT_EQ(m_scheduler.starts, 1);
  EXPECT_EQ(m_scheduler.stops, 1);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_FALSE(m_frame->IsSecondTimerSet());
  // No 1-second work is left behind.
  Pump(1200);
  EXPECT_EQ(m_frame->GetSecondTicks(), 0u);
}

// The scheduler's start could not make a thread: it is said on standard
// error at once, the start is undone without opening the start windows it
// had asked for (neither in the stop's waits nor later), and the box comes
// once the runtime is idle again; a later start that succeeds shows nothing.
TEST_F(FrmMainRunTest, AStartThatCouldNotMakeAThreadIsUndoneAndSaysWhichInABox) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  m_scheduler.startResult = false;
  m_scheduler.duringStart = [&] {
    m_frame->PostMessage(WMU_OPEN_WINDOW, 1, 1);
    m_frame->PostMessage(WMU_OPEN_START_WINDOW, 0, 0);
    m_frame->PostMessage(WMU_OPEN_WINDOW, 2, 1);
    m_frame->GetRunWiring().ReportRunNotStarted(CRunStartFailure{RunPart::kDeviceTimer, -1, EAGAIN});
  };
  // The stop's waits serve the queue.
  m_scheduler.duringStop = [] { PumpMessages(1); };
  GetHeadlessMessageBoxes().Reset();
  ::testing::internal::CaptureStderr();
  m_frame->OnStartRun();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("vexo_runtime: the run was not started: the device timer thread (no thread or no memory for "
                     "its stack) could not be made"),
            std::string::npos)
      << err;
  EXPECT_EQ(m_parts->calls, (Calls{"LoadProject", "LoadCenterData", "StartScheduler", "StopScheduler",
                                   "CloseCenterData", "CloseRunDatabase"}));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  auto boxes = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GbkFromUtf8("内存或线程资源不足，运行未能启动：无法创建设备定时线程"));
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONSTOP));
  // The start windows it asked for stay shut, then and later.
  Pump(50);
  EXPECT_TRUE(m_frame->GetOpenWindows().empty());
  m_scheduler.duringStop = nullptr;

  m_scheduler.startResult = true;
  m_scheduler.duringStart = nullptr;
  m_frame->OnStartRun();
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  EXPECT_EQ(GetHeadlessMessageBoxes().GetRecords().size(), 1u);
}

// A settings file that cannot give its settings is said once at the run
// start, and the run starts on the default settings.
TEST_F(FrmMainRunTest, ARunStartSaysASettingsFileThatCannotBeReadAndGoesOn) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  WriteFile("VexoE.ini", "");
  ::testing::internal::CaptureStderr();
  m_frame->OnStartRun();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "vexo_runtime: the settings file " + m_dir +
                     "/VexoE.ini cannot be read (it holds no line): the run goes on with the default storage "
                     "settings\n");
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
}

TEST_F(FrmMainRunTest, AProjectWithoutItsControlEntryOrMarkerIsNotStartedAndSaysWhy) {
  CreateFrame();
  GetHeadlessMessageBoxes().Reset();
  // Marker but no control entry: the first step fails, nothing else runs,
  // and the start that did not happen says why, on standard error and in a
  // box.
  PutMarker();
  ::testing::internal::CaptureStderr();
  m_frame->OnStartRun();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vexo_runtime: the run was not started: the project entry VEXO_CTRLDOC cannot be read (it is missing or "
            "damaged); download the project again\n");
  EXPECT_EQ(m_parts->calls, (Calls{"LoadProject"}));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  const auto boxes = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GbkFromUtf8("工程数据VEXO_CTRLDOC无法读出（已损坏），运行不能启动，请重新下载工程"));

  // A control entry but a download that did not end: no step runs at all;
  // standard error says so (no box: a runtime without a project is the
  // state of every fresh program directory).
  m_parts->calls.clear();
  Put("VEXO_CTRLDOC", CtrlDocEntry(CtrlDocSpec{}));
  ASSERT_EQ(0, m_frame->GetDiskSet()->DeleteEntry(CString(C0FrmMain::kDownloadMarkerEntry), 0));
  const std::string noProject =
      "vexo_runtime: the run was not started: the container holds no complete project; download one first\n";
  ::testing::internal::CaptureStderr();
  m_frame->OnStartRun();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), noProject);
  EXPECT_TRUE(m_parts->calls.empty());
  // A marker of the wrong content counts as absent.
  Put(C0FrmMain::kDownloadMarkerEntry, CTestBytes().Byte(0x4F).Byte(0x4F).Array());
  ::testing::internal::CaptureStderr();
  m_frame->OnStartRun();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), noProject);
  EXPECT_TRUE(m_parts->calls.empty());
  EXPECT_EQ(m_scheduler.starts, 0);
  EXPECT_EQ(GetHeadlessMessageBoxes().GetRecords().size(), 1u);
}

TEST_F(FrmMainRunTest, AnOversizedDataCentreFailsTheLoadAndIsUndone) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  Put("VEXO_DATACENTRE", CTestBytes().I32(0).I32(1 << 21).I32(0).Array());
  GetHeadlessMessageBoxes().Reset();
  m_frame->OnStartRun();
  EXPECT_EQ(m_parts->calls,
            (Calls{"LoadProject", "LoadCenterData", "StopScheduler", "CloseCenterData", "CloseRunDatabase"}));
  EXPECT_EQ(m_scheduler.starts, 0);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  // The start that did not happen says why.
  const auto boxes = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GbkFromUtf8("工程数据VEXO_DATACENTRE无法读出（已损坏），运行不能启动，请重新下载工程"));
}

TEST_F(FrmMainRunTest, ADataCentreWhoseSectorsAreDamagedIsNotRunAndSaysWhy) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  centre_test::ObjectRecordSpec level;
  level.name = "Level";
  level.type = 2;
  level.initialText = "1";
  Put("VEXO_DATACENTRE", centre_test::DataCentreEntry(0, {level}));
  const SectorExtentList extents =
      m_frame->GetDiskSet()->GetDisk(0)->FindItem(CString("VEXO_DATACENTRE"))->GetExtents();
  ASSERT_FALSE(extents.empty());
  {
    // A payload byte of the entry's first sector, changed on the file.
    std::fstream file(m_dir + "/VexoE.Dat", std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(extents.front().first) * 1024 + 20);
    file.put('\x5A');
  }
  GetHeadlessMessageBoxes().Reset();
  m_frame->OnStartRun();
  EXPECT_EQ(m_parts->calls,
            (Calls{"LoadProject", "LoadCenterData", "StopScheduler", "CloseCenterData", "CloseRunDatabase"}));
  EXPECT_EQ(m_scheduler.starts, 0);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  const auto boxes = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GbkFromUtf8("工程数据VEXO_DATACENTRE无法读出（已损坏），运行不能启动，请重新下载工程"));
}

TEST_F(FrmMainRunTest, RefusedExitRightKeepsTheRunAndTheUser) {
  RunWithAnExitRight();
  m_dialogs.groupMask = 1;

  EXPECT_EQ(m_frame->OnStopRun(), -1);
  EXPECT_EQ(m_parts->calls, (Calls{"Login", "CheckRight"}));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  EXPECT_TRUE(m_frame->IsSecondTimerSet());
  EXPECT_TRUE(m_frame->GetCenterData().GetCurrentUserName() == "operator");
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text == GbkFromUtf8("当前用户无权退出系统!"));
  EXPECT_NE(boxes[0].style & MB_ICONSTOP, 0u);

  // A cancelled login refuses too.
  m_dialogs.accept = false;
  m_parts->calls.clear();
  EXPECT_EQ(m_frame->OnStopRun(), -1);
  EXPECT_EQ(m_parts->calls, (Calls{"Login"}));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);

  // A user of the exit group may leave.
  m_dialogs.accept = true;
  m_dialogs.groupMask = 4 | 1;
  m_parts->calls.clear();
  EXPECT_EQ(m_frame->OnStopRun(), 0);
  EXPECT_EQ(m_parts->calls, (Calls{"Login", "CheckRight", "Logout(quiet)", "StopScheduler", "CloseCenterData",
                                   "CloseRunDatabase"}));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_FALSE(m_frame->GetExitNeedsRight());
  EXPECT_TRUE(m_frame->GetCenterData().GetCurrentUserName().IsEmpty());
}

// The refusal is a box of the application's title, as the application
// shows it.
TEST_F(FrmMainRunTest, TheRefusedExitBoxCarriesTheApplicationsTitle) {
  RunWithAnExitRight();
  m_dialogs.groupMask = 1;
  CRuntimeApp app;
  CShellServicesScope scope(&app);
  GetHeadlessMessageBoxes().Reset();
  EXPECT_EQ(m_frame->OnStopRun(), -1);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text == GbkFromUtf8("当前用户无权退出系统!"));
  EXPECT_TRUE(boxes[0].caption == GbkFromUtf8(kApplicationTitleUtf8));
}

TEST_F(FrmMainRunTest, CloseWhileRunningHonoursARefusedExitRight) {
  RunWithAnExitRight();
  const HWND hwnd = m_frame->GetSafeHwnd();

  m_dialogs.groupMask = 1;
  m_frame->SendMessage(WM_CLOSE);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_FALSE(m_frame->IsClosing());
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  EXPECT_EQ(m_scheduler.stops, 0);

  m_dialogs.groupMask = 4;
  m_frame->SendMessage(WM_CLOSE);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_EQ(m_scheduler.stops, 1);
  // A second close does nothing more.
  m_frame->OnStopRun(true);
  EXPECT_EQ(m_scheduler.stops, 1);
}

// A close (the window's, or SIGTERM's) that needs the exit right says on
// standard error that it waits for the login at the panel and what ends it,
// and a close that comes meanwhile that it still waits; a stop of the run
// alone says nothing of the kind.
TEST_F(FrmMainRunTest, ACloseThatNeedsTheExitRightSaysItWaitsAndWhatEndsIt) {
  RunWithAnExitRight();
  const HWND hwnd = m_frame->GetSafeHwnd();
  m_dialogs.groupMask = 1;
  m_dialogs.duringLogin = [&] { m_frame->SendMessage(WM_CLOSE); };
  testing::internal::CaptureStderr();
  m_frame->SendMessage(WM_CLOSE);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  EXPECT_NE(said.find("vexo_runtime: the close waits for the exit right: "), std::string::npos) << said;
  EXPECT_NE(said.find("a login with the right stops the run and the runtime closes"), std::string::npos) << said;
  EXPECT_NE(said.find("only SIGKILL ends the runtime"), std::string::npos) << said;
  EXPECT_NE(said.find("vexo_runtime: the close still waits for the exit right"), std::string::npos) << said;

  m_dialogs.duringLogin = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_EQ(m_frame->OnStopRun(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  m_dialogs.groupMask = 4;
  testing::internal::CaptureStderr();
  m_frame->SendMessage(WM_CLOSE);
  said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_NE(said.find("the close waits for the exit right"), std::string::npos) << said;
  EXPECT_EQ(said.find("still waits"), std::string::npos) << said;
}

TEST_F(FrmMainRunTest, StopDuringTheStartStrategyAsksForACloseAndTheStartGoesOn) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  m_scheduler.startStrategyDone = false;
  LRESULT nested = 0;
  m_scheduler.duringStart = [&] { nested = m_frame->OnStopRun(); };
  m_frame->OnStartRun();
  EXPECT_EQ(nested, -1);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  MSG msg;
  EXPECT_TRUE(PeekMessage(&msg, m_frame->GetSafeHwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
}

TEST_F(FrmMainRunTest, StopAfterTheStartStrategyEndsTheStartingRun) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  LRESULT nested = -2;
  m_scheduler.duringStart = [&] { nested = m_frame->OnStopRun(); };
  m_frame->OnStartRun();
  EXPECT_EQ(nested, 0);
  // The start does not turn the stopped run into a running one.
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_FALSE(m_frame->IsSecondTimerSet());
  EXPECT_EQ(m_scheduler.stops, 1);
}

TEST_F(FrmMainRunTest, CloseDuringTheStartStrategyWaitsAndThenCloses) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  const HWND hwnd = m_frame->GetSafeHwnd();
  m_scheduler.startStrategyDone = false;
  m_scheduler.duringStart = [&] { m_frame->SendMessage(WM_CLOSE); };
  m_frame->OnStartRun();
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  // Once the start strategy is done the retried close stops and closes.
  m_scheduler.startStrategyDone = true;
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
}

// The stop waits for the run's threads and pumps meanwhile: a close that
// comes up then (a signal, the operator) is carried out once the run is down.
TEST_F(FrmMainRunTest, CloseDuringTheStopIsCarriedOutOnceTheRunIsDown) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  const HWND hwnd = m_frame->GetSafeHwnd();
  m_frame->OnStartRun();
  ASSERT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  m_scheduler.duringStop = [&] { m_frame->SendMessage(WM_CLOSE); };
  EXPECT_EQ(m_frame->OnStopRun(), 0);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
  EXPECT_EQ(m_scheduler.stops, 1);
}

// What the stop's wait for the run's threads does meanwhile: it dispatches
// the messages that have come.
void DispatchQueued() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

// Each way a start reaches the frame while the stop waits for the run's
// threads: the skin's Run zone and the host link's start ask the frame
// directly, the view's start request and a start that was queued behind the
// stop arrive as messages.
struct StartDuringStopCase {
  const char* what;
  void (*ask)(C0FrmMain& frame);
};

class FrmMainStartDuringStopTest : public FrameFixture, public ::testing::WithParamInterface<StartDuringStopCase> {
protected:
  // Stops a run; while the stop waits for the run's threads the case's start
  // comes and is dispatched, then whatever else comes then.
  void StopWithTheStartDuring(const std::function<void()>& then) {
    CreateFrame();
    PutProject(CtrlDocSpec{});
    StartRunning();
    m_scheduler.duringStop = [&] {
      GetParam().ask(*m_frame);
      DispatchQueued();
      then();
    };
    EXPECT_EQ(m_frame->OnStopRun(), 0);
    EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
    m_scheduler.duringStop = nullptr;
  }
};

TEST_P(FrmMainStartDuringStopTest, AStartPostedWhileAStopIsUnderWayRunsOnceTheStopEnds) {
  StopWithTheStartDuring([&] {
    // Not inside the stop: the run's objects are still being closed.
    EXPECT_EQ(m_scheduler.starts, 1);
  });
  EXPECT_TRUE(PumpUntil([&] { return m_frame->GetRunState() == C0FrmMain::kRunning; }))
      << "the start was dropped";
  EXPECT_EQ(m_scheduler.starts, 2);
  EXPECT_EQ(m_scheduler.stops, 1);
}

// The host link's client asks for the stop again until the run is idle: a
// stop request that comes after the kept start drops it (the last request
// wins) and says so, instead of stopping the new run, or closing the
// runtime during its start strategy, at the client's next request.
TEST_P(FrmMainStartDuringStopTest, AStopRequestAfterTheStartDuringTheSameStopDropsTheStartAndSaysSo) {
  testing::internal::CaptureStderr();
  StopWithTheStartDuring([&] {
    m_frame->RequestStopRun();
    DispatchQueued();
  });
  DispatchQueued();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_EQ(m_scheduler.starts, 1);
  EXPECT_EQ(m_scheduler.stops, 1);
  EXPECT_NE(said.find("vexo_runtime: the run start asked for during the run stop is not made: a later stop request "
                      "came\n"),
            std::string::npos)
      << said;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, FrmMainStartDuringStopTest,
    ::testing::Values(StartDuringStopCase{"RequestStartRun", [](C0FrmMain& f) { f.RequestStartRun(); }},
                      StartDuringStopCase{"QueuedStart", [](C0FrmMain& f) { f.PostMessage(WMU_START_RUN); }},
                      StartDuringStopCase{"ViewStart", [](C0FrmMain& f) { f.PostMessage(WMU_VIEW_START); }}),
    [](const ::testing::TestParamInfo<StartDuringStopCase>& info) { return std::string(info.param.what); });

// A start that came while the exit right was asked for finds the run on
// when the right is refused: nothing more is started, also not by a later
// stop.
TEST_F(FrmMainRunTest, AStartWhileTheExitRightIsRefusedLeavesTheOneRun) {
  RunWithAnExitRight();
  m_dialogs.groupMask = 1;
  m_dialogs.duringLogin = [&] { m_frame->SendMessage(WMU_START_RUN); };
  EXPECT_EQ(m_frame->OnStopRun(), -1);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  m_dialogs.duringLogin = nullptr;
  m_dialogs.groupMask = 4;
  EXPECT_EQ(m_frame->OnStopRun(), 0);
  DispatchQueued();
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_EQ(m_scheduler.starts, 1);
}

// While the exit right is asked for, the frame is disabled under the login
// dialog: a stop request then leaves the login to decide, and still drops a
// start that came before it.
TEST_F(FrmMainRunTest, AStopRequestWhileTheExitRightIsAskedForDropsTheStartThatCameBefore) {
  RunWithAnExitRight();
  m_dialogs.groupMask = 4;
  m_dialogs.duringLogin = [&] {
    m_frame->SendMessage(WMU_START_RUN);
    m_frame->EnableWindow(FALSE);
    m_frame->RequestStopRun();
    m_frame->EnableWindow(TRUE);
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(m_frame->OnStopRun(), 0);
  m_dialogs.duringLogin = nullptr;
  DispatchQueued();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  EXPECT_EQ(m_scheduler.starts, 1);
  EXPECT_NE(said.find("not made: a later stop request came"), std::string::npos) << said;
}

// A start that came during the stop of the window's close is not made (the
// program ends) and says so; one that came before a download began is
// refused with the download's reason.
TEST_F(FrmMainRunTest, AStartDuringTheStopOfACloseOrBeforeADownloadSaysWhyItIsNotMade) {
  CreateFrame();
  PutProject(CtrlDocSpec{});
  StartRunning();
  const HWND hwnd = m_frame->GetSafeHwnd();
  m_scheduler.duringStop = [&] { m_frame->RequestStartRun(); };
  testing::internal::CaptureStderr();
  m_frame->SendMessage(WM_CLOSE);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(m_scheduler.starts, 1);
  EXPECT_NE(said.find("vexo_runtime: the run start asked for during the run stop is not made: the program is closing"),
            std::string::npos)
      << said;

  CreateFrame();
  PutProject(CtrlDocSpec{});
  StartRunning();
  // The host link's clear stops the run at once, and then opens the download.
  m_scheduler.duringStop = [&] { m_frame->RequestStartRun(); };
  ASSERT_EQ(m_frame->StopRunBeforeChange(), RunStopBeforeChange::stopped);
  SetDownloadPending(true);
  testing::internal::CaptureStderr();
  DispatchQueued();
  said = testing::internal::GetCapturedStderr();
  SetDownloadPending(false);
  EXPECT_EQ(m_frame->GetRunState(), C0FrmMain::kIdle);
  // One start of each frame.
  EXPECT_EQ(m_scheduler.starts, 2);
  EXPECT_NE(said.find("vexo_runtime: the run was not started: a download from the host link is open"),
            std::string::npos)
      << said;
}

struct ModeCase {
  std::int32_t mode;
  bool loginAtStart;
  bool exitNeedsRight;
};

class FrmMainSecurityModeTest : public FrameFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(FrmMainSecurityModeTest, ModeSetsTheTwoFlags) {
  CreateFrame();
  CtrlDocSpec spec;
  spec.securityMode = GetParam().mode;
  PutProject(spec);
  m_frame->OnStartRun();
  ASSERT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  EXPECT_EQ(m_frame->GetLoginAtStart(), GetParam().loginAtStart);
  EXPECT_EQ(m_frame->GetExitNeedsRight(), GetParam().exitNeedsRight);
  EXPECT_EQ(m_dialogs.logins, GetParam().loginAtStart ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, FrmMainSecurityModeTest,
                         ::testing::Values(ModeCase{0, false, true}, ModeCase{1, true, false},
                                           ModeCase{2, false, false}, ModeCase{3, true, true},
                                           ModeCase{7, false, false}));

TEST_F(FrmMainRunTest, TheSecondWorkRunsAgainAfterARestartAndChecksMemoryEveryThirtyTicks) {
  FakeSystem system;
  CSystemServicesScope systemScope(&system);
  CreateFrame();
  PutProject(CtrlDocSpec{});
  StartRunning();
  for (int i = 0; i < 29; ++i) m_frame->SendMessage(WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  EXPECT_EQ(m_frame->GetSecondTicks(), 29u);
  EXPECT_EQ(system.memoryQuestions, 0);
  m_frame->SendMessage(WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  EXPECT_EQ(system.memoryQuestions, 1);

  m_frame->OnStopRun();
  m_frame->SendMessage(WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  EXPECT_EQ(m_frame->GetSecondTicks(), 30u);

  StartRunning();
  m_frame->SendMessage(WM_TIMER, C0FrmMain::kSecondTimerId, 0);
  EXPECT_EQ(m_frame->GetSecondTicks(), 31u);
}

}  // namespace
}  // namespace frm_test
