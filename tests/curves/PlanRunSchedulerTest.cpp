// The real run manager under the run scheduler: made and started at the run
// start, ticking on its own periodic-call thread, stopped and deleted at the
// run stop. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include "curves/PlanRunTestSupport.h"
#include "os/Clock.h"
#include "os/Thread.h"

namespace {

using PlanRunSchedulerTest = planrun::PlanRunFixture;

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
