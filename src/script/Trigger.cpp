/*
 * Loads the triggers' fields from the stream and matches keys. The stream has no field names, so
 * the read order is the format: the base part comes first, then the class's own fields.
 */
#include "script/Trigger.h"

#include "script/StgyStream.h"

std::int32_t CTriggerObj::Confirm(IStgyDataAccess&) { return 1; }

void CTriggerObj::LoadFromStream(CByteStream& stream) {
  m_number = stgy::ReadInt(stream);
  m_strategy = stgy::ReadInt(stream);
  // SortByKind goes by this value when choosing a list.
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
