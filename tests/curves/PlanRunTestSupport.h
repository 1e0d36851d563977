// Shared by the tests that run set-point runs under the real run
// scheduler: a host with no strategies, devices or windows whose run manager
// is the real one over a data centre with a float object "out".
#pragma once

#include <gtest/gtest.h>

#include <atomic>

#include "curves/CurvesTestSupport.h"
#include "curves/PlanRunManager.h"
#include "curves/RecipeStore.h"
#include "graphics/DrawObj.h"
#include "graphics/RunContext.h"
#include "os/Thread.h"
#include "rtdb/CenterData.h"
#include "script/BuiltinTable.h"
#include "script/RunScheduler.h"
#include "script/ScriptEngine.h"
#include "script/ScriptTestSupport.h"
#include "script/StrategyContext.h"
#include "support/DataCentreBuilder.h"
#include "support/QuietRunHost.h"

namespace planrun {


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

// The set-point curves' way to the run manager of the scheduler's run.
class SchedulerPlanRunManagers final : public IPlanRunManagerSource {
public:
  explicit SchedulerPlanRunManagers(CRunScheduler& scheduler) : m_scheduler(scheduler) {}
  CPlanRunManager* GetCurrentPlanRunManager() override {
    return dynamic_cast<CPlanRunManager*>(m_scheduler.GetPlanRunManager());
  }

private:
  CRunScheduler& m_scheduler;
};

// A document of no objects whose run context carries the scheduler's
// managers; `owner` belongs to it, the owner of the links of the tests.
class PlanRunDocument final : public CObject, public IDrawDocument {
public:
  explicit PlanRunDocument(CRunScheduler& scheduler) : m_managers(scheduler) {
    EXPECT_TRUE(run.faces.Set<IPlanRunManagerSource>(&m_managers));
    owner.m_pDocument = this;
  }
  ~PlanRunDocument() override { owner.m_pDocument = nullptr; }
  PlanRunDocument(const PlanRunDocument&) = delete;
  PlanRunDocument& operator=(const PlanRunDocument&) = delete;
  std::int32_t GetDrawObjectCount() const override { return 0; }
  CDrawObj* GetDrawObjectAt(std::int32_t) const override { return nullptr; }
  CDrawView* GetDrawView() const override { return nullptr; }
  const CRunContext* GetRunContext() const override { return &run; }

  CRunContext run;
  CDrawObj owner;

private:
  SchedulerPlanRunManagers m_managers;
};

class PlanRunFixture : public CurvesDirTest {
protected:
  PlanRunFixture()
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
  PlanRunDocument doc{scheduler};
  std::int32_t output = 0;
};

}  // namespace planrun
