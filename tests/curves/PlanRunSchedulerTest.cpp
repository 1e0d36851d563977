// The real run manager under the run scheduler: made and started at the run
// start, ticking on its own periodic-call thread, stopped and deleted at the
// run stop. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>

#include "curves/CurvesTestSupport.h"
#include "curves/PlanRunManager.h"
#include "curves/RecipeStore.h"
#include "os/Clock.h"
#include "os/Thread.h"
#include "rtdb/CenterData.h"
#include "script/BuiltinTable.h"
#include "script/RunScheduler.h"
#include "script/ScriptEngine.h"
#include "script/ScriptTestSupport.h"
#include "script/StrategyContext.h"
#include "support/DataCentreBuilder.h"
#include "support/QuietRunHost.h"

namespace {

class NoDevicesDoc final : public IRunDeviceDoc {
public:
  bool LoadDevices() override { return true; }
  int GetTopDeviceCount() const override { return 0; }
  CWinThread* CreateCollectThread(int, IRunThreadHost&) override { return nullptr; }
  void StopDevices() override {}
};

// A host with no strategies, no devices and no windows, whose run manager
// is the real one over the data centre.
class PlanHost final : public QuietSchedulerHost {
public:
  PlanHost(IRecipeData& data, const CStrategyContext& context) : m_data(data), m_context(context) {}
  std::unique_ptr<IRunDeviceDoc> CreateDeviceDocument() override { return std::make_unique<NoDevicesDoc>(); }
  std::unique_ptr<IPlanRunManager> CreatePlanRunManager() override {
    ++made;
    return std::make_unique<CPlanRunManager>(m_data);
  }
  void ReportThreadNotEnded(const char*) override { ++notEnded; }
  CStrategyContext GetStrategyContext() override { return m_context; }

  int made = 0;
  std::atomic<int> notEnded{0};

private:
  IRecipeData& m_data;
  const CStrategyContext& m_context;
};

class PlanRunSchedulerTest : public CurvesDirTest {
protected:
  PlanRunSchedulerTest()
      : engine(scriptData, table), data(centre, engine, nullptr), host(data, context), scheduler(host) {
    context.engine = &engine;
  }
  void SetUp() override {
    CurvesDirTest::SetUp();
    DataCentreBuilder b;
    output = b.AddFloat("out", 0.0f);
    b.Build(centre);
    g_pRunScheduler = &scheduler;
  }
  void TearDown() override {
    if (scheduler.IsRunning()) scheduler.StopRun();
    g_pRunScheduler = nullptr;
    CurvesDirTest::TearDown();
  }

  CCenterData centre;
  FakeScriptData scriptData;
  CBuiltinTable table;
  CScriptEngine engine;
  CRecipeDataOnCenterData data;
  CStrategyContext context;
  PlanHost host;
  CRunScheduler scheduler;
  std::int32_t output = 0;
};

TEST_F(PlanRunSchedulerTest, RunStartsTicksAndStops) {
  EXPECT_EQ(scheduler.GetPlanRunManager(), nullptr);
  scheduler.StartRun();
  auto* manager = dynamic_cast<CPlanRunManager*>(scheduler.GetPlanRunManager());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(host.made, 1);
  CPlanRecipe ramp;
  ramp.Times = {0, 1000};
  ramp.Values = {1, 1001};
  ramp.RebuildValidPoints();
  const std::int32_t key = manager->Register("curve_1", 100, nullptr);
  ASSERT_EQ(manager->StartRun(key, &ramp, "out"), 1);
  // Liveness only: the periodic thread writes within a generous bound.
  float value = 0;
  for (int i = 0; i < 500 && value < 1.0f; ++i) {
    Sleep(10);
    centre.GetFloatValue(output, value);
  }
  EXPECT_GE(value, 1.0f);
  scheduler.StopRun();
  EXPECT_EQ(scheduler.GetPlanRunManager(), nullptr);
  EXPECT_EQ(host.notEnded.load(), 0);
  EXPECT_TRUE(ExistsNative("DATA/PlanPic/PlanPicRunInfo.log"));

  // The next run reads the run back from its log.
  scheduler.StartRun();
  manager = dynamic_cast<CPlanRunManager*>(scheduler.GetPlanRunManager());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetEntryCount(), 1);
  EXPECT_EQ(manager->Register("CURVE_1", 100, nullptr), key);
  scheduler.StopRun();
}

}  // namespace
