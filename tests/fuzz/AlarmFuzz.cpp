// The entry "VEXO_ALARMINFO" (the alarm settings) as a run start of the data centre
// reads it, beside the other entries of the example project.
#include "CentreBed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::CentreBed bed;
  bed.Run("VEXO_ALARMINFO", data, size);
  return 0;
}
