/*
 * Turns the bytes of a strategy entry into blocks and triggers. LoadStrategyEntry clears both
 * outputs, reads the blocks and then the triggers from one stream, and afterwards ties the
 * triggers to the blocks. Platform exceptions and failed allocations are logged and reported
 * through the status, not passed on to the caller.
 */
#include "script/StrategyEntry.h"

#include <memory>
#include <new>

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "os/Collections.h"
#include "os/Exceptions.h"
#include "script/StgyStream.h"
#include "script/StrategyBlock.h"
#include "script/StrategyBlocks.h"
#include "script/Trigger.h"
#include "script/TriggerLists.h"

namespace {

// Reads the blocks; false when an unknown code stopped the reading (the
// block it was met in is dropped: it is not complete).
bool ReadBlocks(CByteStream& stream, CStrategyBlocks& blocks) {
  const std::int32_t count = stgy::ReadInt(stream);
  for (std::int32_t i = 0; i < count && !stgy::AtEnd(stream); ++i) {
    auto block = std::make_unique<CStrategyBlock>();
    if (!block->LoadFromStream(stream)) return false;
    blocks.Add(std::move(block));
  }
  return true;
}

// Reads the triggers; false when an unknown trigger code stopped the reading.
bool ReadTriggers(CByteStream& stream, CTriggerLists& triggers) {
  const std::int32_t count = stgy::ReadInt(stream);
  // The count comes from the entry itself, so AtEnd ends the loop when the data runs out first.
  for (std::int32_t i = 0; i < count && !stgy::AtEnd(stream); ++i) {
    std::unique_ptr<CTriggerObj> trigger = CreateTrigger(stgy::ReadInt(stream));
    if (!trigger) return false;
    trigger->LoadFromStream(stream);
    triggers.all.push_back(std::move(trigger));
  }
  return true;
}

}  // namespace

StrategyLoadStatus LoadStrategyEntry(const CByteArray& entry, CStrategyBlocks& blocks, CTriggerLists& triggers,
                                     IStgyDataAccess* watchData) {
  // The triggers go before the blocks they are tied to. Both are emptied even when the entry is
  // empty, so nothing of an earlier load remains.
  triggers.RemoveAll();
  blocks.RemoveAll();
  if (entry.IsEmpty()) return StrategyLoadStatus::kEmpty;

  StrategyLoadStatus status = StrategyLoadStatus::kLoaded;
  try {
    CByteStream stream;
    stream.WriteBytes(entry);
    stream.Finish();
    stream.SetMode(0);
    // The short circuit matters: after an unknown code in a block the stream is out of step, so
    // the trigger count must not be read from it.
    if (!ReadBlocks(stream, blocks) || !ReadTriggers(stream, triggers)) status = StrategyLoadStatus::kUnknownCode;
  } catch (const CException& e) {
    LogException(e);
    status = StrategyLoadStatus::kException;
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
    status = StrategyLoadStatus::kException;
  }

  // Runs after a failed read as well, so that the triggers already read are still bound and
  // sorted. An exception here replaces an earlier kUnknownCode with kException.
  try {
    // Binding comes first because it drops triggers without a block, which are then neither sorted
    // nor marked.
    triggers.BindToBlocks(blocks);
    triggers.SortByKind();
    if (watchData) triggers.MarkWatchedData(*watchData);
  } catch (const CException& e) {
    LogException(e);
    status = StrategyLoadStatus::kException;
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
    status = StrategyLoadStatus::kException;
  }
  return status;
}
