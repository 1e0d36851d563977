// Reading the strategy entry "VEXO_STGY" at run start into the run's blocks
// and the scheduler's trigger lists.
//
// The entry: the block count and the blocks; the trigger count and the
// triggers, each its type code and its data. A type code that is not in its
// factory's table misaligns the rest of the entry, so the reading stops
// there, keeping the complete blocks and the triggers read before it. A cut
// entry reads as zeros past its end and so ends with empty remainders.
#pragma once

#include <cstdint>

class CByteArray;
class CStrategyBlocks;
class CTriggerLists;
class IStgyDataAccess;

constexpr const char* kStrategyEntryName = "VEXO_STGY";

enum class StrategyLoadStatus {
  kLoaded,         // read to its end
  kEmpty,          // a missing or empty entry: no strategies, no triggers
  kUnknownCode,    // stopped at a condition, function or trigger code not in the tables
  kException,      // a platform exception stopped the reading; what was built stays
};

// Empties the blocks and the lists, then reads the entry: the blocks; the
// triggers; ties each trigger to its block (dropping those whose number no
// block has); sorts them into the lists; and, when a data access is given,
// has the event triggers resolve and mark their data objects.
StrategyLoadStatus LoadStrategyEntry(const CByteArray& entry, CStrategyBlocks& blocks, CTriggerLists& triggers,
                                     IStgyDataAccess* watchData);
