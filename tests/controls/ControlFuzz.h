// Damaged copies of a control's record, loaded and driven as a window would
// (support/DrawEntryFuzz.h), with a control host that answers everything.
#pragma once

#include <string>

#include "ControlHarness.h"
#include "graphics/DrawEntryFuzz.h"

namespace ctltest {

inline void FuzzControlRecord(const std::string& name, const CTestBytes& record, std::uint32_t seed,
                              int randomMutants = 150) {
  RegisterControlClasses();
  FakeHost host;
  drawfuzz::FuzzOneRecord(name, record, seed, randomMutants);
}

}  // namespace ctltest
