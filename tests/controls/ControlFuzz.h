// Damaged copies of a control's record, loaded and driven as a window would
// (support/DrawEntryFuzz.h), with a control host that answers everything.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "ControlHarness.h"
#include "graphics/DrawEntryFuzz.h"

namespace ctltest {

inline void FuzzControlRecord(const std::string& name, const CTestBytes& record, std::uint32_t seed,
                              int randomMutants = 150) {
  EXPECT_TRUE(RegisterControlClasses());
  CRunContext run;
  FakeHost host{&run};
  drawfuzz::Hooks hooks;
  hooks.document = [&run](CDrawView* view) { return std::make_unique<drawfuzz::FuzzDocument>(view, &run); };
  drawfuzz::FuzzOneRecord(name, record, seed, randomMutants, std::move(hooks));
}

}  // namespace ctltest
