// The set-point curve as an object: its 0x503B stream record, its run entry
// and shared buffer across windows, its zones, properties and methods, with
// the real run manager under the real run scheduler.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <thread>

#include "controls/ArchiveLoadFuzz.h"
#include "controls/ControlArchive.h"
#include "curves/CurveFiles.h"
#include "curves/CurvesTestSupport.h"
#include "curves/DrawPlanPicRun.h"
#include "curves/RegisterCurves.h"
#include "curves/PlanCurveRecord.h"
#include "curves/PlanRecipeChooseDlg.h"
#include "curves/PlanRecipeDlg.h"
#include "curves/PlanRunTestSupport.h"
#include "curves/RtCurveTestSupport.h"
#include "graphics/ObjRecords.h"
#include "os/Archive.h"
#include "os/Encoding.h"
#include "os/FileFaults.h"
#include "os/MessageBox.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "ui/VirtualKeys.h"
#include "ui/WindowTestSupport.h"
#include "widgets/CtrlCommon.h"
#include "widgets/DlgTestSupport.h"

namespace {

using planrec::PlanRecord;

class PlanCurveTest : public rtcurve::PicRunTest {
protected:
  PlanCurveTest() : data(centre, engine, nullptr), host(data, context), scheduler(host), managers(scheduler) {
    EXPECT_TRUE(doc.run.faces.Set<IPlanRunManagerSource>(&managers));
  }
  void SetUp() override {
    dir.SetUpDir();
    EXPECT_TRUE(RegisterCurveClasses());
    g_pRunScheduler = &scheduler;
    GetHeadlessMessageBoxes().Reset();
  }
  void TearDown() override {
    GetHeadlessMessageBoxes().Reset();
    if (scheduler.IsRunning()) scheduler.StopRun();
    g_pRunScheduler = nullptr;
    dir.TearDownDir();
  }
  std::unique_ptr<CDrawPlanPic_Run> LoadPlan(const PlanRecord& r, IDrawDocument* d = nullptr) {
    auto stream = ReadingStream(r.Bytes());
    CGraphReader in(*stream);
    std::unique_ptr<CDrawObj> obj = LoadDrawObject(in, d ? d : &doc);
    EXPECT_EQ(in.Fault(), "");
    auto* plan = dynamic_cast<CDrawPlanPic_Run*>(obj.get());
    if (!plan) return nullptr;
    obj.release();
    return std::unique_ptr<CDrawPlanPic_Run>(plan);
  }
  struct Dir : CurvesDirTest {
    void SetUpDir() { SetUp(); }
    void TearDownDir() { TearDown(); }
    void TestBody() override {}
  } dir;
  CRecipeDataOnCenterData data;
  CStrategyContext context;
  planrun::PlanHost host;
  CRunScheduler scheduler;
  planrun::SchedulerPlanRunManagers managers;
};

TEST_F(PlanCurveTest, TheStreamLoadsEveryItem) {
  PlanRecord r;
  r.pic.span = 0;
  r.pic.spanUnit = 1;
  r.pic.hideGrid = 0;
  auto plan = LoadPlan(r);
  ASSERT_NE(plan, nullptr);
  EXPECT_FLOAT_EQ(plan->m_fSpan, 60.0f);
  EXPECT_EQ(plan->m_bHideGrid, 0);  // item 15 = 0: the grid is shown
  EXPECT_EQ(plan->m_items.OutputPeriod, 200);
  ASSERT_EQ(plan->m_items.Profiles.Recipes.size(), 2u);
  EXPECT_EQ(plan->m_items.Profiles.Recipes[1].Name, CString("Cool"));
  EXPECT_EQ(plan->m_items.Profiles.OutputName, CString("f"));
  EXPECT_EQ(plan->m_items.KeySuffix, CString("Window1"));
  EXPECT_EQ(plan->RunName(), CString("Curve0_Window1"));
  EXPECT_EQ(plan->m_nListFlags, 3);
  EXPECT_EQ(plan->m_bInitialised, 1);
  EXPECT_NE(plan->GetBuffer(), nullptr);
}

TEST_F(PlanCurveTest, WithoutAManagerNoRunOperationHappens) {
  auto plan = LoadPlan(PlanRecord());
  std::int32_t on = 5;
  EXPECT_EQ(plan->GetRunning(on), 0);
  plan->OnZone(CDrawPlanPic_Run::kZoneRunBox);
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
  EXPECT_FALSE(plan->AdvanceView());
}

TEST_F(PlanCurveTest, AReopenedWindowFindsItsEntryAndBuffer) {
  scheduler.StartRun();
  auto first = LoadPlan(PlanRecord());
  GetHeadlessMessageBoxes().QueueAnswer(IDYES);
  first->OnZone(CDrawPlanPic_Run::kZoneRunBox);
  std::int32_t on = 0;
  ASSERT_EQ(first->GetRunning(on), 1);
  EXPECT_EQ(on, 1);
  CurveSampleBuffer* buffer = first->GetBuffer();
  const std::int32_t key = first->m_run.Key();
  first.reset();  // the window closes: the run goes on
  doc.counter = 0;
  auto again = LoadPlan(PlanRecord());
  EXPECT_EQ(again->GetBuffer(), buffer);
  EXPECT_EQ(again->m_run.Key(), key);
  ASSERT_EQ(again->GetRunning(on), 1);
  EXPECT_EQ(on, 1);
  auto twin = LoadPlan(PlanRecord());
  EXPECT_EQ(twin->m_run.Key(), key);
}

TEST_F(PlanCurveTest, ZoomZones) {
  auto plan = LoadPlan(PlanRecord());
  plan->m_view.XZoom = -1;
  plan->OnZone(4);
  EXPECT_FLOAT_EQ(plan->m_view.XZoom, 2.0f);
  plan->m_view.XZoom = 1;
  plan->OnZone(5);
  EXPECT_FLOAT_EQ(plan->m_view.XZoom, -2.0f);
  plan->m_view.YZoom = 1;
  plan->OnZone(9);
  EXPECT_FLOAT_EQ(plan->m_view.YZoom, 1.0f);
}

// Sets a property; true when the curve took the value.
bool SetProp(CDrawPlanPic_Run& plan, std::uint32_t id, float v, std::int32_t type = 2) {
  CObjPropRecord p;
  p.nPropId = id;
  p.fValue = v;
  p.nValue = static_cast<std::int32_t>(v);
  p.nType = type;
  plan.SetProperty(&p);
  return p.bHandled != 0;
}

TEST_F(PlanCurveTest, SpanProperties) {
  PlanRecord r;
  r.pic.spanUnit = 1;
  r.pic.span = 5;
  auto plan = LoadPlan(r);
  EXPECT_FALSE(SetProp(*plan, 17, 1.0f));
  plan->m_bHasSpanCode = 1;
  EXPECT_TRUE(SetProp(*plan, 17, 2.0f));
  EXPECT_FLOAT_EQ(plan->m_fSpan, 120.0f);
  EXPECT_EQ(plan->m_bHasSpanCode, 0);
  EXPECT_TRUE(SetProp(*plan, 18, 3, 1));
  EXPECT_FLOAT_EQ(plan->m_fSpan, 120.0f * 60 * 24);
  EXPECT_FALSE(SetProp(*plan, 15, 65535, 1));
  EXPECT_EQ(plan->m_items.OutputPeriod, 200);
  EXPECT_TRUE(SetProp(*plan, 15, 500.7f));
  EXPECT_EQ(plan->m_items.OutputPeriod, 500);
}

// Runs one method with integer or float arguments; the result cells.
std::vector<CScriptValue> Call(CDrawPlanPic_Run& plan, std::int32_t method, const std::vector<CScriptValue>& args,
                               CScriptTemps* temps = nullptr) {
  CScriptStackStorage<32, 4> storage;
  CScriptStack& stack = storage.Stack();
  for (const auto& a : args) stack.Push(a);
  CObjMethodRecord rec;
  rec.nMethod = method;
  rec.pStack = &stack;
  rec.pTemps = temps;
  plan.CallMethod(&rec);
  std::vector<CScriptValue> out;
  CScriptValue c;
  while (stack.GetDepth() > 0 && stack.Pop(c)) out.push_back(c);
  return out;
}

TEST_F(PlanCurveTest, ZoomAndRecipeMethods) {
  auto plan = LoadPlan(PlanRecord());
  Call(*plan, 14, {CScriptValue::Float(0.0f)});
  EXPECT_FLOAT_EQ(plan->m_view.XZoom, 1.0f);
  auto out = Call(*plan, 15, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].AsFloat(), 0.0f);
  out = Call(*plan, 28, {CScriptValue::Int(2), CScriptValue::Int(f)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].AsInt(), 0);
  EXPECT_FLOAT_EQ(Float(f), 90.0f);
  CString name("COOL");
  out = Call(*plan, 9, {CScriptValue::String(&name)});
  EXPECT_EQ(plan->m_items.Profiles.CurRecipe, 1);
}

}  // namespace

namespace {

class PlanCurveDrawTest : public PlanCurveTest {
protected:
  PlanCurveDrawTest() : surface(400, 160), dc(&surface) {}
  void Paint(CDrawPlanPic_Run& plan) {
    font.calls.clear();
    dc.FillSolidRect(0, 0, 400, 160, 0x808080);
    plan.Draw(&dc, nullptr);
  }
  // A curve of a started run, its run started by a click on the run box
  // that the operator confirms.
  std::unique_ptr<CDrawPlanPic_Run> StartedPlan() {
    scheduler.StartRun();
    auto plan = LoadPlan(PlanRecord());
    Paint(*plan);
    viewHost.mouse = POINT{40, 130};
    GetHeadlessMessageBoxes().QueueAnswer(IDYES);
    plan->Update(ctltest::FakeView(), 11111);
    return plan;
  }
  bool Drew(const char* utf8) const {
    for (const auto& c : font.calls)
      if (c.text == GbkFromUtf8(utf8).str()) return true;
    return false;
  }
  ctltest::FixedTestFont font;
  ctltest::FakeHost viewHost{&doc.run};
  CSurface surface;
  CDC dc;
};

TEST_F(PlanCurveDrawTest, LayoutOfA160PixelObjectWithoutAManager) {
  auto plan = LoadPlan(PlanRecord());
  Paint(*plan);
  EXPECT_EQ(plan->m_layout.Chart, CRect(0, 0, 400, 120));
  // Labels "10000" in 5-pixel cells, + 6; the run box is " 运行 " wide.
  EXPECT_EQ(plan->m_nYLabelWidth, 31);
  EXPECT_EQ(plan->m_layout.RunBox, CRect(31, 124, 61, 137));
  EXPECT_TRUE(Drew("运行时间：0时0分0秒"));
  EXPECT_FALSE(Drew("运行"));
  EXPECT_FALSE(Drew("输出"));
  // No status box: the strip keeps the background there.
  EXPECT_EQ(dc.GetPixel(32, 125), 0x808080u);
}

TEST_F(PlanCurveDrawTest, AClickOnTheRunBoxAsksAndStartsTheRun) {
  scheduler.StartRun();
  auto plan = LoadPlan(PlanRecord());
  Paint(*plan);
  EXPECT_TRUE(Drew("运行"));
  EXPECT_TRUE(Drew("输出"));
  viewHost.mouse = POINT{40, 130};
  GetHeadlessMessageBoxes().QueueAnswer(IDYES);
  plan->Update(ctltest::FakeView(), 11111);
  const auto boxes = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GbkFromUtf8("是否启动运行?"));
  std::int32_t on = 0;
  ASSERT_EQ(plan->GetRunning(on), 1);
  EXPECT_EQ(on, 1);
  Paint(*plan);
  EXPECT_TRUE(Drew("停止"));
  EXPECT_TRUE(Drew("非控"));
  EXPECT_EQ(dc.GetPixel(32, 125), 0x0000FFu);
}

// The measured samples of a running set-point curve after the calendar clock
// was set back an hour: the buffer starts a new run at the new time and the
// curve shows from the newest sample, not from one taken before the step.
TEST_F(PlanCurveDrawTest, ACalendarClockSetBackShowsTheNewRunOfSamples) {
  auto plan = StartedPlan();
  CurveSampleBuffer& b = *plan->GetBuffer();
  for (int s = 0; s < 10; ++s) {
    RunFor(1000);
    plan->AdvanceView();
  }
  ASSERT_GT(plan->m_nShownIndex, 0);
  const std::int32_t head = b.m_nHead;
  clock.SetNow(GetClockSeconds() - 3600, GetClockTime().milliseconds);
  RunFor(3000);
  ASSERT_EQ(b.m_nTail, head) << "a new run after the step";
  EXPECT_TRUE(plan->AdvanceView());
  EXPECT_EQ(plan->m_nShownIndex, b.LastIndex());
  scheduler.StopRun();
}

TEST_F(PlanCurveDrawTest, APressedButtonIsDrawnSunkenUntilTheRelease) {
  auto plan = LoadPlan(PlanRecord());
  Paint(*plan);
  const CRect b = plan->m_layout.Buttons[3];
  viewHost.mouse = POINT{b.left + 2, b.top + 2};
  plan->Update(ctltest::FakeView(), 22222);
  EXPECT_EQ(plan->m_bButtonPressed[3], 1);
  plan->Update(ctltest::FakeView(), 33333);
  EXPECT_EQ(plan->m_bButtonPressed[3], 0);
}

}  // namespace

namespace {

// End to end: the click starts the run, the window closes, and the run
// manager's own thread goes on writing set points into the output object.
TEST_F(PlanCurveDrawTest, TheRunWritesWhileTheWindowIsClosed) {
  auto plan = StartedPlan();
  plan.reset();
  // Liveness only: a generous bound on the tick thread's first writes.
  for (int i = 0; i < 500 && Float(f) < 10.0f; ++i) {
    clock.Advance(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(Float(f), 10.0f);
  scheduler.StopRun();
}

}  // namespace

namespace {

TEST_F(PlanCurveDrawTest, RunRelativeLabelsStartAtZeroAndAreNeverNegative) {
  scheduler.StartRun();
  PlanRecord r;
  r.pic.xMode = 1;
  r.pic.labelFormat = 0;  // total seconds
  r.pic.span = 60;
  auto plan = LoadPlan(r);
  plan->SetRunning(1);
  Paint(*plan);
  const std::int32_t band = plan->m_layout.Chart.bottom - plan->m_nXLabelHeight;
  std::vector<std::string> labels;
  for (const auto& c : font.calls)
    if (c.rect.top == band) labels.push_back(c.text);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "0");
  for (const auto& l : labels) EXPECT_NE(l.front(), '-') << l;
  // Four major divisions of 60 s: 0, 15, 30, 45, 60.
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "15", "30", "45", "60"}));
}

}  // namespace

namespace {

TEST_F(PlanCurveTest, AProfileFileReplacesTheProjectsProfiles) {
  CPlanProfileSet file;
  CPlanRecipe r;
  r.Name = "FromFile";
  r.Times = {0, 10};
  r.Values = {1, 2};
  file.Recipes.push_back(r);
  file.CurRecipe = 0;
  file.UpperLimit = 77;
  file.OutputName = "g";
  ASSERT_EQ(file.SaveRecipeFile("Curve0", "Window1"), 1);
  auto plan = LoadPlan(PlanRecord());
  ASSERT_EQ(plan->m_items.Profiles.Recipes.size(), 1u);
  EXPECT_EQ(plan->m_items.Profiles.Recipes[0].Name, CString("FromFile"));
  EXPECT_FLOAT_EQ(plan->m_items.Profiles.UpperLimit, 77);
  EXPECT_EQ(plan->m_items.Profiles.OutputName, CString("g"));
}

// A real-time curve and a set-point curve whose pen texts and curve numbers
// meet on one buffer name share the buffer, with what each does to it.
TEST_F(PlanCurveTest, ARealTimeAndASetPointCurveOnOneBuffer) {
  rtcurve::PicRecord rt;
  auto pic = rtcurve::LoadPic(rt.Bytes(), &doc);
  ASSERT_NE(pic, nullptr);
  rtcurve::TestDocument other(&registry);
  auto plan = LoadPlan(PlanRecord(), &other);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->GetBufferName(), pic->GetBufferName());
  CurveSampleBuffer* shared = pic->GetBuffer();
  EXPECT_EQ(plan->GetBuffer(), shared);
  // Without a run the set-point curve switches the sampling off, for the
  // real-time curve too.
  EXPECT_EQ(shared->m_bActive, 1);
  plan->AdvanceView();
  EXPECT_EQ(shared->m_bActive, 0);
  // Going, it leaves its origin and its sub-second start where the
  // real-time curve keeps origin and scale.
  plan->m_view.Origin = 1234;
  plan->m_view.OriginFraction = 0.25f;
  plan.reset();
  EXPECT_EQ(shared->m_nSavedOrigin, 1234);
  EXPECT_FLOAT_EQ(shared->m_fSavedScale, 0.25f);
  // The real-time curve that goes last writes its own view over it.
  pic.reset();
  EXPECT_NE(shared->m_fSavedScale, 0.25f);
}

}  // namespace

namespace {

// The archive form, written by hand: the real-time curve's part with flags
// word 1 (bit 0: the grid is shown here), then the set-point items.
std::vector<BYTE> HandWrittenPlanCurve() {
  CTestBytes b;
  for (int k = 0; k < 4; ++k) b.I32(2).I32(0).I32(1).I32(0).I32(0x808080);
  b.I32(1).I32(0).F32(-50).F32(150);             // flags, XMode, provisional range
  b.I32(1).I32(0xFF).I32(1).Raw(ctltest::Font(10)).I32(0).I32(0);
  b.F32(0).F32(2).I32(1).I32(5).I32(0xFF0000).I32(1);  // span 2 in minutes
  b.Raw(ctltest::Font(10)).I32(0).I32(0);
  ArStr(b, "").I32(0);
  for (int k = 0; k < 6; ++k) {
    b.I32(k == 0 ? 1 : 0);
    ArStr(b, k == 0 ? "a" : "");
    b.I32(0).I32(0).I32(1).I32(0).I32(0xFF);
  }
  ArStr(b, "");
  b.I32(0).I32(0).I32(0);
  b.I32(300).I32(0).I32(0).I32(0).I32(0).I32(0).I32(1);
  ArStr(b, "Ramp").I32(0).I32(0).I32(2).F32(0).F32(1).F32(100).F32(2);
  b.F32(1).F32(2).F32(3).F32(4).I32(1).I32(1).I32(0);
  ArStr(b, "f");
  ArStr(b, "W9*");
  b.I32(1);
  // The whole object by its class name: the class tag, the base part, the
  // curve's own part.
  std::vector<BYTE> whole = archive_bytes::Cat({archive_bytes::NewClass("CDrawPlanPic_Run"), ctlarchive::BasePart()});
  whole.insert(whole.end(), b.vec().begin(), b.vec().end());
  return whole;
}

TEST_F(PlanCurveTest, TheArchiveFormLoadsWithoutRegistering) {
  scheduler.StartRun();
  ASSERT_TRUE(RegisterCurveClasses());
  const std::vector<BYTE> whole = HandWrittenPlanCurve();
  CArchive ar(whole.data(), whole.size());
  ar.m_pDocument = &doc;
  std::unique_ptr<CObject> obj = ar.ReadObject();
  auto* loaded = dynamic_cast<CDrawPlanPic_Run*>(obj.get());
  ASSERT_NE(loaded, nullptr);
  CDrawPlanPic_Run& plan = *loaded;
  EXPECT_EQ(ar.GetBytesLeft(), 0u);
  EXPECT_EQ(plan.m_rcPos, CRect(0, 0, 100, 50));
  EXPECT_EQ(plan.m_pDocument, &doc);
  EXPECT_EQ(plan.m_bHideGrid, 0);
  EXPECT_FLOAT_EQ(plan.m_fYMin, -50);
  EXPECT_FLOAT_EQ(plan.m_fYMax, 150);
  EXPECT_FLOAT_EQ(plan.m_fSpan, 120);
  EXPECT_EQ(plan.m_items.OutputPeriod, 300);
  ASSERT_EQ(plan.m_items.Profiles.Recipes.size(), 1u);
  EXPECT_EQ(plan.m_items.Profiles.Recipes[0].Name, CString("Ramp"));
  EXPECT_EQ(plan.m_items.KeySuffix, CString("W9"));
  EXPECT_EQ(plan.m_items.NoControlBar, 1);
  EXPECT_NE(plan.GetBuffer(), nullptr);
  // Neither the initialisation nor the registration follows the archive load.
  EXPECT_EQ(plan.m_bInitialised, 0);
  EXPECT_EQ(plan.m_run.Key(), -1);
  EXPECT_EQ(CPlanCurveRun::Manager(&doc.run)->GetEntryCount(), 0);
}

// Damaged copies of the whole object load or are refused; what loads draws
// and updates.
TEST_F(PlanCurveTest, DamagedArchivesLoadOrAreRefusedCleanly) {
  scheduler.StartRun();
  ASSERT_TRUE(RegisterCurveClasses());
  archfuzz::FuzzArchivedObject("CDrawPlanPic_Run", HandWrittenPlanCurve(), 0x5EED0B02u, 100, &doc);
}

}  // namespace

namespace {

// The chooser and the editor that the set-point curve opens, driven in
// their own loops: a message posted to the panel (the main window) from the
// dialog's init hook runs the test's step for that dialog there.
class PlanCurveDialogTest : public PlanCurveDrawTest {
protected:
  struct Ui : dlgtest::UiFixture {
    void TestBody() override {}
    using UiFixture::SetUp;
    using UiFixture::TearDown;
  };
  // What a dialog saw of its owner when it came up.
  struct Seen {
    bool chooser;
    HWND owner;
    bool panelEnabled;
    bool openFlag;
  };

  void SetUp() override {
    PlanCurveDrawTest::SetUp();
    ui.SetUp();
    mainWindow = panel.MakeTop(testsupport::Rect(0, 0, 400, 300));
    SetMainWindowTarget(mainWindow);
    plan = LoadPlan(PlanRecord());
    ASSERT_NE(plan, nullptr);
    Paint(*plan);
    HookDialogs();
    panel.hook = [this](testsupport::TestWnd&, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
      if (message != WM_APP) return false;
      auto* d = dynamic_cast<CDialog*>(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
      if (d == nullptr) return true;
      seen.push_back({dynamic_cast<CPlanRecipeChooseDlg*>(d) != nullptr, ::GetWindow(d->GetSafeHwnd(), GW_OWNER),
                      ::IsWindowEnabled(mainWindow) != FALSE, plan->m_bDialogOpen});
      if (step) step(*d);
      return true;
    };
  }
  void TearDown() override {
    plan.reset();
    SetMainWindowTarget(nullptr);
    panel.DestroyWindow();
    ui.TearDown();
    PlanCurveDrawTest::TearDown();
  }
  void HookDialogs() {
    plan->SetDialogInitHook([this](CDialog& d) {
      ::PostMessage(mainWindow, WM_APP, reinterpret_cast<WPARAM>(d.GetSafeHwnd()), 0);
    });
  }
  // A click on the curve's select button, as the view reports it.
  void ClickSelect() {
    const CRect b = plan->m_layout.Buttons[11];
    viewHost.mouse = POINT{b.left + 2, b.top + 2};
    plan->Update(ctltest::FakeView(), kReasonClick);
  }

  Ui ui;
  testsupport::TestWnd panel;
  HWND mainWindow = nullptr;
  std::unique_ptr<CDrawPlanPic_Run> plan;
  std::vector<Seen> seen;
  std::function<void(CDialog&)> step;
};

// How a dialog ends: its buttons, Escape, the window system's close, and
// the answers that a stop requested under a dialog gives every dialog in
// front of the panel (No, then Cancel).
struct WayOut {
  const char* name;
  void (*end)(CDialog& dialog);
};

void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

// How the curve opens a dialog: its select button (method 0), or a script's
// chooser (10) or editor (11) method.
struct Opener {
  const char* name;
  bool chooser;
  int method;
};

void PrintTo(const Opener& o, std::ostream* os) { *os << o.name; }

class PlanCurveDialogEndTest : public PlanCurveDialogTest,
                               public ::testing::WithParamInterface<std::tuple<Opener, WayOut>> {
protected:
  void OpenIt() {
    const int method = std::get<0>(GetParam()).method;
    if (method == 0) ClickSelect();
    else Call(*plan, method, {});
  }
};

// Modal for the main window however it is opened, and gone with its open
// mark however it ends: the panel is enabled again and the next request
// opens the dialog again.
TEST_P(PlanCurveDialogEndTest, TheDialogIsModalForTheMainWindowAndOpensAgainAfterItsEnd) {
  const Opener& opener = std::get<0>(GetParam());
  step = [](CDialog& d) { std::get<1>(GetParam()).end(d); };
  OpenIt();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(plan->m_bDialogOpen);
  EXPECT_TRUE(::IsWindowEnabled(mainWindow));
  step = [](CDialog& d) { ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0); };
  OpenIt();
  ASSERT_EQ(seen.size(), 2u) << "opens again";
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].chooser, opener.chooser) << "dialog " << i;
    EXPECT_EQ(seen[i].owner, mainWindow) << "dialog " << i;
    EXPECT_FALSE(seen[i].panelEnabled) << "dialog " << i;
    EXPECT_TRUE(seen[i].openFlag) << "dialog " << i;
  }
  EXPECT_FALSE(plan->m_bDialogOpen);
  EXPECT_TRUE(::IsWindowEnabled(mainWindow));
}

INSTANTIATE_TEST_SUITE_P(
    OpenersAndWaysOut, PlanCurveDialogEndTest,
    ::testing::Combine(
        ::testing::Values(Opener{"SelectButton", true, 0}, Opener{"ChooserMethod", true, 10},
                          Opener{"EditorMethod", false, 11}),
        ::testing::Values(WayOut{"Ok", [](CDialog& d) { ::SendMessage(d.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0); }},
                          WayOut{"Cancel",
                                 [](CDialog& d) { ::SendMessage(d.GetDlgItemHwnd(IDCANCEL), BM_CLICK, 0, 0); }},
                          WayOut{"Escape", [](CDialog&) { ::PostMessage(::GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0); }},
                          WayOut{"Close", [](CDialog& d) { ::PostMessage(d.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
                          WayOut{"StopUnderTheDialog",
                                 [](CDialog& d) {
                                   ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, IDNO, 0);
                                   ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
                                 }})),
    [](const ::testing::TestParamInfo<std::tuple<Opener, WayOut>>& i) {
      return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
    });

// While the editor that a script opened is up, neither the select button
// (the view's timers go on in the dialog's loop) nor a script's chooser or
// editor method opens a second dialog of the curve.
TEST_F(PlanCurveDialogTest, NoSecondDialogOpensWhileTheEditorIsUp) {
  step = [this](CDialog& d) {
    if (seen.size() == 1) {
      ClickSelect();
      Call(*plan, 10, {});
      Call(*plan, 11, {});
    }
    ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
  };
  Call(*plan, 11, {});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].chooser);
  EXPECT_FALSE(plan->m_bDialogOpen);
}

// While the chooser is up the same; its own Edit button still opens the
// editor, over the chooser that owns it.
TEST_F(PlanCurveDialogTest, NoSecondDialogOpensWhileTheChooserIsUpButItsEditButtonOpensTheEditor) {
  HWND chooser = nullptr;
  step = [&](CDialog& d) {
    if (seen.size() == 1) {
      chooser = d.GetSafeHwnd();
      ClickSelect();
      Call(*plan, 10, {});
      Call(*plan, 11, {});
      if (seen.size() == 1) ::SendMessage(d.GetDlgItemHwnd(CPlanRecipeChooseDlg::kIdEdit), BM_CLICK, 0, 0);
    }
    ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
  };
  ClickSelect();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].chooser);
  EXPECT_FALSE(seen[1].chooser);
  EXPECT_EQ(seen[1].owner, chooser);
  EXPECT_FALSE(plan->m_bDialogOpen);
  EXPECT_TRUE(::IsWindowEnabled(mainWindow));
}

// The curve's profile file and the texts of its boxes.
CString ProfileFile() { return CPlanProfileSet::RecipeFilePath("Curve0", "Window1"); }
std::vector<std::uint8_t> ProfileFileBytes() {
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(ReadWholeFile(ProfileFile(), bytes), FileReadResult::kRead);
  return bytes;
}
void WriteProfileFile(const char* profileName) {
  CPlanProfileSet file;
  CPlanRecipe r;
  r.Name = profileName;
  r.Times = {0, 10};
  r.Values = {1, 2};
  file.Recipes.push_back(r);
  file.CurRecipe = 0;
  ASSERT_EQ(file.SaveRecipeFile("Curve0", "Window1"), 1);
}
CString FailureBox(const char* headline, int error) {
  return GbkFromUtf8(headline) + "\nCurve0_Window1.ppp: " + CString(std::strerror(error));
}

// How an operator's change of the profiles comes to be saved: the editor's
// OK and Yes, the chooser's OK and Yes on another profile, the editor that
// the chooser opens.
struct ProfileSave {
  const char* name;
  int method;
  bool overChooser;  // the box is owned by the chooser
  void (*step)(CDialog& dialog);
};

void PrintTo(const ProfileSave& p, std::ostream* os) { *os << p.name; }

void ChangeAndKeep(CDialog& editor) {
  GetHeadlessMessageBoxes().QueueAnswer(IDYES);
  ::SendMessage(editor.GetDlgItemHwnd(CPlanRecipeDlg::kIdAddPoint), BM_CLICK, 0, 0);
  ::SendMessage(editor.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0);
}

class PlanProfileSaveTest : public PlanCurveDialogTest, public ::testing::WithParamInterface<ProfileSave> {};

// On a full disk the save fails: the old file stays whole and a box over the
// dialog that saved (else the panel) says so, with the file and the reason.
TEST_P(PlanProfileSaveTest, AProfileSaveThatFailsShowsItsBox) {
  WriteProfileFile("Old");
  const std::vector<std::uint8_t> before = ProfileFileBytes();
  HWND chooser = nullptr;
  step = [&](CDialog& d) {
    if (dynamic_cast<CPlanRecipeChooseDlg*>(&d) != nullptr) chooser = d.GetSafeHwnd();
    GetParam().step(d);
  };
  {
    ScopedFileFaults full(FileFault{FileOp::Write, ".ppp", 1, 0, ENOSPC});
    Call(*plan, GetParam().method, {});
  }
  ASSERT_FALSE(seen.empty()) << "the dialog opened";
  const auto boxes = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_FALSE(boxes.empty());
  EXPECT_STREQ(FailureBox("分段点配方文件保存失败!", ENOSPC), boxes.back().text);
  EXPECT_TRUE(boxes.back().style & MB_ICONEXCLAMATION);
  EXPECT_EQ(boxes.back().owner, GetParam().overChooser ? chooser : mainWindow);
  EXPECT_EQ(ProfileFileBytes(), before) << "the old file is whole";
  EXPECT_FALSE(plan->m_bDialogOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PlanProfileSaveTest,
    ::testing::Values(ProfileSave{"EditorOkYes", 11, false, ChangeAndKeep},
                      ProfileSave{"ChooserOkYes", 10, false,
                                  [](CDialog& d) {
                                    GetHeadlessMessageBoxes().QueueAnswer(IDYES);
                                    ::SendMessage(d.GetDlgItemHwnd(CPlanRecipeChooseDlg::kIdList), LB_SETCURSEL, 1, 0);
                                    ::SendMessage(d.GetDlgItemHwnd(IDOK), BM_CLICK, 0, 0);
                                  }},
                      ProfileSave{"ChoosersEditor", 10, true,
                                  [](CDialog& d) {
                                    if (dynamic_cast<CPlanRecipeChooseDlg*>(&d) == nullptr) {
                                      ChangeAndKeep(d);
                                      return;
                                    }
                                    ::SendMessage(d.GetDlgItemHwnd(CPlanRecipeChooseDlg::kIdEdit), BM_CLICK, 0, 0);
                                    ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
                                  }}),
    [](const ::testing::TestParamInfo<ProfileSave>& i) { return std::string(i.param.name); });

// A profile file that cannot be read when the curve loads (no descriptor
// left) is neither written over by a save nor hidden behind the project's
// profiles: the dialogs read it again and, while it still cannot be read,
// say why instead of opening.
TEST_F(PlanCurveDialogTest, ADialogWhoseProfileFileCannotBeOpenedSaysWhy) {
  WriteProfileFile("FromFile");
  const std::vector<std::uint8_t> before = ProfileFileBytes();
  {
    ScopedFileFaults busy(FileFault{FileOp::Open, ".ppp", 1, 1, EMFILE});
    plan = LoadPlan(PlanRecord());
    ASSERT_NE(plan, nullptr);
  }
  HookDialogs();
  CString heat("Heat");
  Call(*plan, 9, {CScriptValue::String(&heat)});
  EXPECT_EQ(ProfileFileBytes(), before) << "a script's selection leaves the unread file alone";

  step = [](CDialog& d) { ::SendMessage(d.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0); };
  for (int method : {10, 11}) {
    SCOPED_TRACE(method);
    GetHeadlessMessageBoxes().Reset();
    {
      ScopedFileFaults busy(FileFault{FileOp::Open, ".ppp", 1, 0, EMFILE});
      Call(*plan, method, {});
    }
    EXPECT_TRUE(seen.empty()) << "no dialog";
    EXPECT_FALSE(plan->m_bDialogOpen);
    const auto boxes = GetHeadlessMessageBoxes().GetRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(FailureBox("分段点配方文件读取失败!", EMFILE), boxes[0].text);
    EXPECT_EQ(boxes[0].owner, mainWindow);
  }
  // Once it can be read the dialog opens on the file's profiles.
  GetHeadlessMessageBoxes().Reset();
  Call(*plan, 11, {});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
  ASSERT_EQ(plan->m_items.Profiles.Recipes.size(), 1u);
  EXPECT_EQ(plan->m_items.Profiles.Recipes[0].Name, CString("FromFile"));
}

}  // namespace
