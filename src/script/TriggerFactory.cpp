// The factory of the strategy triggers: the one place that knows every kind
// of trigger, kept beside the trigger base so the base depends on none of
// them.
#include "script/Trigger.h"
#include "script/TriggerAlarm.h"
#include "script/TriggerEvent.h"
#include "script/TriggerLoop.h"

std::unique_ptr<CTriggerObj> CreateTrigger(std::int32_t code) {
  switch (code) {
    case STGY_TRIGGER_USER: return std::make_unique<CTriggerUser>();
    case STGY_TRIGGER_START: return std::make_unique<CTriggerStart>();
    case STGY_TRIGGER_END: return std::make_unique<CTriggerEnd>();
    case STGY_TRIGGER_KEY: return std::make_unique<CTriggerKey>();
    case STGY_TRIGGER_LOOP: return std::make_unique<CTriggerLoop>();
    case STGY_TRIGGER_EVENT: return std::make_unique<CTriggerEvent>();
    case STGY_TRIGGER_ALARM: return std::make_unique<CTriggerAlarm>();
    case STGY_TRIGGER_INTERRUPT: return std::make_unique<CTriggerInterrupt>();
    default: return nullptr;
  }
}
