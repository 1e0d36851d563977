/*
 * Owns the loaded triggers and sorts them for the scheduler. Once the all list is filled, the
 * order is BindToBlocks, SortByKind, then MarkWatchedData, which goes through the sorted event
 * list. The sorted lists hold bare pointers into the all list, so they must be refilled or emptied
 * whenever triggers are deleted.
 */
#include "script/TriggerLists.h"

#include <algorithm>

#include "script/StrategyBlocks.h"
#include "script/Trigger.h"
#include "script/TriggerAlarm.h"
#include "script/TriggerEvent.h"
#include "script/TriggerLoop.h"
#include "script/StgyDataAccess.h"

CTriggerLists::CTriggerLists() = default;
CTriggerLists::~CTriggerLists() = default;

void CTriggerLists::ClearSorted() {
  alarm.clear();
  event.clear();
  key.clear();
  cyclic.clear();
  timed.clear();
  start.clear();
  exit.clear();
  user.clear();
  interrupt.clear();
}

void CTriggerLists::RemoveAll() {
  // The bare pointers go before the triggers they point to.
  ClearSorted();
  all.clear();
}

// Run once per load: it replaces the strategy number by an index, which a second run would look up
// as a number.
void CTriggerLists::BindToBlocks(const CStrategyBlocks& blocks) {
  for (std::unique_ptr<CTriggerObj>& trigger : all) {
    const int index = blocks.FindIndex(trigger->m_strategy);
    if (index >= 0) trigger->m_strategy = index;
    else trigger.reset();
  }
  // The loop only empties the pointers, so that erasing does not disturb it; the remaining
  // triggers keep their order.
  all.erase(std::remove(all.begin(), all.end(), nullptr), all.end());
}

void CTriggerLists::SortByKind() {
  ClearSorted();
  for (const std::unique_ptr<CTriggerObj>& owned : all) {
    CTriggerObj* trigger = owned.get();
    switch (trigger->m_kind) {
      case STGY_KIND_START: start.push_back(trigger); break;
      case STGY_KIND_EXIT: exit.push_back(trigger); break;
      case STGY_KIND_LOOP:
        // The kind comes from the stream and may not fit the class, hence the checked cast.
        if (auto* loop = dynamic_cast<CTriggerLoop*>(trigger)) (loop->IsCyclic() ? cyclic : timed).push_back(loop);
        break;
      case STGY_KIND_USER: user.push_back(trigger); break;
      case STGY_KIND_EVENT:
        if (auto* e = dynamic_cast<CTriggerEvent*>(trigger)) event.push_back(e);
        break;
      case STGY_KIND_ALARM:
        if (auto* a = dynamic_cast<CTriggerAlarm*>(trigger)) alarm.push_back(a);
        break;
      case STGY_KIND_KEY:
        if (auto* k = dynamic_cast<CTriggerKey*>(trigger)) key.push_back(k);
        break;
      case STGY_KIND_INTERRUPT:
        if (auto* i = dynamic_cast<CTriggerInterrupt*>(trigger)) {
          if (!i->IsReservedNumber()) interrupt.push_back(i);
        }
        break;
      default: break;
    }
  }
}

void CTriggerLists::MarkWatchedData(IStgyDataAccess& data) {
  // An object watched by several triggers appears here once for each of them.
  std::vector<std::int32_t> watched;
  for (CTriggerEvent* trigger : event) trigger->Watch(watched, data);
  data.MarkChangeNotify(watched);
}

CTriggerKey* CTriggerLists::FindKeyTrigger(std::int32_t keyCode, IStgyRightsCheck* rights) const {
  for (CTriggerKey* trigger : key) {
    // A trigger refused for lack of rights does not end the search; a later one with the same key
    // may accept.
    if (trigger->Accepts(keyCode, rights)) return trigger;
  }
  return nullptr;
}
