// The entries of an empty but complete project as the builders write them:
// the control entry without windows (no login at the start), no devices, no
// data objects, no strategies. A run of it starts and stops; the download
// marker is not among them.
#pragma once

#include <utility>
#include <vector>

#include "FrmMainTestSupport.h"
#include "rtdb/CentreTestSupport.h"
#include "support/StrategyImageWriter.h"

namespace empty_project {

inline CByteArray ToArray(const StgyByteVector& v) {
  CByteArray a;
  a.vec().assign(v.begin(), v.end());
  return a;
}

inline std::vector<std::pair<const char*, CByteArray>> Entries() {
  return {{"VEXO_CTRLDOC", frm_test::CtrlDocEntry(frm_test::CtrlDocSpec())},
          {"VEXO_DEV", CTestBytes().I32(0).I32(0).Array()},
          {"VEXO_DATACENTRE", centre_test::DataCentreEntry(0, {})},
          {"VEXO_STGY", ToArray(StrategyImageWriter().Build())}};
}

}  // namespace empty_project
