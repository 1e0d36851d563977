// Damaged copies of a control's record, loaded and driven as a window would
// (support/DrawEntryFuzz.h), with a control host that answers everything.
#pragma once

#include <string>

#include "ControlHarness.h"
#include "graphics/DrawEntryFuzz.h"

namespace ctltest {

inline void FuzzControlRecord(const std::string& name, const CTestBytes& record, std::uint32_t seed) {
  RegisterControlClasses();
  FakeHost host;
  drawfuzz::Runner runner(seed);
  const drawfuzz::Tally tally = runner.Run({{name, record}}, 150);
  EXPECT_GT(tally.loaded, 0) << name;
  EXPECT_GT(tally.refused, 0) << name;
}

}  // namespace ctltest
