// The strategy entry ("VEXO_STGY") as a run start reads it.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "script/StrategyBlocks.h"
#include "script/StrategyEntry.h"
#include "script/TriggerLists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CStrategyBlocks blocks;
  CTriggerLists triggers;
  LoadStrategyEntry(fuzz::ToArray(data, size), blocks, triggers, nullptr);
  return 0;
}
