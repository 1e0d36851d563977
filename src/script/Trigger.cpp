#include "script/Trigger.h"

#include "script/StgyStream.h"
#include "script/TriggerAlarm.h"
#include "script/TriggerEvent.h"
#include "script/TriggerLoop.h"

std::int32_t CTriggerObj::Confirm(IStgyDataAccess&) { return 1; }

void CTriggerObj::LoadFromStream(CByteStream& stream) {
  m_number = stgy::ReadInt(stream);
  m_strategy = stgy::ReadInt(stream);
  m_kind = stgy::ReadInt(stream);
  m_reserved = stgy::ReadInt(stream);
}

void CTriggerInterrupt::LoadFromStream(CByteStream& stream) {
  CTriggerObj::LoadFromStream(stream);
  m_interrupt = stgy::ReadInt(stream);
}

void CTriggerKey::LoadFromStream(CByteStream& stream) {
  CTriggerObj::LoadFromStream(stream);
  m_keyCode = stgy::ReadInt(stream);
  m_rightMask = static_cast<std::uint32_t>(stgy::ReadInt(stream));
}

bool CTriggerKey::Accepts(std::int32_t keyCode, IStgyRightsCheck* rights) const {
  if (keyCode != m_keyCode) return false;
  return rights ? rights->CheckRight(m_rightMask) : m_rightMask == 0;
}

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
