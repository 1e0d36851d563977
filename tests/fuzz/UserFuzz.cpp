// The entry "VEXO_GROUPUSER" (the users and groups) as a run start of the data centre
// reads it, beside the other entries of the example project.
#include "CentreBed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::CentreBed bed;
  bed.Run("VEXO_GROUPUSER", data, size);
  return 0;
}
